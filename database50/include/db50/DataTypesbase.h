// The 5.0 project object that the library hands to the program: opens a
// project after checking its lock, identity, type and data version (bringing
// an older 5.0 project up to date through the version-update library first),
// closes it, and answers the identity queries. Every operation the program
// calls catches its own failures: an error is shown through the message front
// end and answered as a failure, so nothing raised here reaches the program.
//
// A normal project opened from inside a program's temporary folder (the
// update run's copy, made without its result files) opens its models without
// result tables, since nothing reads them there, and is not remembered as
// the last project; a compressed project's working copy and every project
// elsewhere open as before.
//
// Compressed projects (src/Compressed.cpp): the object packs the data files
// into "DBID.ZAN" with the common zip kit and opens such a project through a
// plain TZtWorkDatabase on a private working folder in the module temporary
// folder (prepared by CopyDatabaseInfo: type 3, the owner's identity, an
// empty register). While the copy serves, the table getters and model
// operations are the copy's, GetProjectPath answers the working folder, and
// the object's own identity table is reached with UseOwnPath set. A packing
// first checks that the saved archive holds every gathered file with its
// size; only then are the packed files removed, and only those (a model
// folder holding anything else stays). A failed write-back keeps the working
// copy and this session's register entry. Unpacking goes through the zip
// kit's safe extraction, so an item that would leave the target folder fails
// it. The archive's names and file steps, the packing with its check and the
// decompress-again question are shared with the 5.1 library
// (qarn/L_ProjectArchive.h), and so is the zip progress on either library's
// status line (qarn/ZipProgress.h).
#pragma once

#include "db50/WorkDb.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace db50 {

class TDataTypesbase : public TZtWorkDatabase {
public:
    explicit TDataTypesbase(std::string name);
    ~TDataTypesbase() override;

    void GetProjectPath(std::filesystem::path& path) override;
    void Release() override;
    bool Open(const std::filesystem::path& path) override;
    void Close() override;
    void GetDescription(std::string& text) override;
    std::int32_t GetDatabaseId() override;
    std::int32_t GetDatabaseVersion() override;
    std::int32_t GetDatabaseType() override;
    bool CreateNewDatabase(const std::filesystem::path& path,
                           const std::string& description) override;
    bool OpenModel(std::int32_t mapId, std::int32_t mode) override;
    bool CloseModel(std::int32_t mapId) override;
    std::int32_t AddModel(TMapInfo* mapInfo) override;
    bool VerifyAndRepair(const std::filesystem::path& path) override;
    // Copies the models of a project the user picks into this one.
    void ImportDatabase() override;
    // Copies the branch of model mapId into a project the user picks or
    // creates.
    void ExportDatabase(std::int32_t mapId) override;
    // The verify-and-repair dialog for the open project; while disconnected
    // the project selection for a repair.
    void Repair() override;
    // The project selection dialog starting at folder: the project chosen is
    // opened (created, compressed or decompressed on the user's request).
    bool SelectOpen(const std::filesystem::path& folder) override;
    // The project selection dialog starting at folder: the project chosen is
    // verified and repaired.
    bool SelectRepair(const std::filesystem::path& folder) override;

    // While a compressed project is open, its working copy serves the tables
    // and the model operations.
    TCtlTableInterface* GetCtlTable() override;
    TElmTableInterface* GetElmTable() override;
    TGrpTableInterface* GetGrpTable() override;
    TMapTableInterface* GetMapTable() override;
    TMesTableInterface* GetMesTable() override;
    TMapMethodTableInterface* GetMapMethodTable() override;
    TOpenMapTableInterface* GetOpenMapTable() override;
    bool IsModelFree(std::int32_t mapId, std::int32_t mode) override;
    bool ReleaseModel(std::int32_t mapId, std::int32_t mode) override;
    std::int32_t CopyModel(std::int32_t mapId, bool copyResults) override;
    bool CopyModels(qarn::TLongIntListCom* ids, bool copyResults) override;
    bool MoveModel(std::int32_t mapId, std::int32_t parentId) override;
    bool MoveModels(qarn::TLongIntListCom* ids, std::int32_t parentId) override;
    bool DeleteModel(std::int32_t mapId) override;
    bool DeleteModels(qarn::TLongIntListCom* ids) override;
    bool IsModelOpen(std::int32_t mapId) override;
    void FlushTables() override;
    std::uint8_t GetLastError() override;

    // Packs a normal project (the connected one, or the one in path) into
    // its archive "DBID.ZAN"; with a compressed project open and path its
    // working folder, writes the working copy back into the archive.
    bool Compress(const std::filesystem::path& path) override;
    // Unpacks a compressed project: in place when path is empty or its own
    // folder (the project becomes normal again), else into path.
    bool Decompress(const std::filesystem::path& path);
    // Packs the files of filesFolder into the archive of archiveFolder; True
    // only when the saved archive holds every file gathered.
    bool CompressFolder(const std::filesystem::path& filesFolder,
                        const std::filesystem::path& archiveFolder);
    // Unpacks the archive of archiveFolder into targetFolder; True when every
    // item was extracted, else why not in decompressFailure_.
    bool DecompressInto(const std::filesystem::path& targetFolder,
                        const std::filesystem::path& archiveFolder);
    // The working copy of the open compressed project; null otherwise.
    TZtWorkDatabase* WorkingCopy() const { return workCopy_.get(); }
    const std::filesystem::path& WorkingFolder() const { return workFolder_; }

    // Where the version-update library is looked for: the folder of the
    // system's libraries (this library's own) unless set otherwise.
    std::filesystem::path ModuleFolder;
    // While set, GetProjectPath answers the object's own folder even with a
    // working copy open.
    bool UseOwnPath = false;

private:
    bool OpenProject(const std::filesystem::path& path);
    bool CreateProject(const std::filesystem::path& path, const std::string& description);
    // Records Folder as the last project folder of the product ini, unless
    // it lies in this process's temporary folder (a working copy).
    void RememberProjectFolder();
    // Models open without their result tables. For a normal project in a
    // program's temporary folder: a copy that program reads once and throws
    // away (the update program's working copy), where nothing reads results.
    void LeaveOutModelResults();

    // The working copy while it serves the open compressed project.
    TZtWorkDatabase* Served() const;
    bool OpenCompressed();
    void CloseCompressed();
    // Refusals and failures of OpenCompressed end the session here: this
    // session's register entry is removed when unregister is set, a working
    // folder made for this open goes.
    void EndCompressedOpen(bool unregister);
    void UnregisterSession();
    bool CompressProject(const std::filesystem::path& path);
    bool DecompressProject(const std::filesystem::path& path);
    // Makes a new working folder in the module's temporary folder, kept
    // after a crash while the register in registerFile names it.
    void MakeWorkFolder(const std::filesystem::path& registerFile);
    bool VersionCheckOfWorkFolder();

    std::unique_ptr<TZtWorkDatabase> workCopy_;
    // The temporary file the working folder is named after; empty when the
    // working folder is one an earlier session of this user left.
    std::filesystem::path workTempFile_;
    std::filesystem::path workFolder_;
    // Why the last DecompressInto failed, as the user is told.
    std::string decompressFailure_;
    // The description of the project being packed or unpacked.
    std::string archiveDescription_;
    // The files the last packing put into the archive, below its folder.
    std::vector<std::filesystem::path> packedFiles_;
};

} // namespace db50
