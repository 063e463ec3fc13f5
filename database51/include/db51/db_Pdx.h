// The project object of the 5.1 library: one object stands for one project
// folder. TZtWorkDatabase connects to a folder, creates, opens, closes,
// verifies and repairs the project's tables and answers the identity queries;
// TDataTypesbase, the object the program receives, adds the project lock, the
// version gate, compressed projects with their working copy, and the dialogs.
//
// Operations that the program calls never let an exception out: they answer
// failure instead (False, -1, null or an empty value); Close answers False
// when closing was interrupted (a compressed project whose write-back
// failed). The model operations are in db_Models.cpp, copies between
// projects in db_Exchange.cpp, compressed projects and their working copies
// in db_Compress.cpp; a packing removes only files that the saved archive
// was found to hold (qarn/L_ProjectArchive.h, as in the 5.0 library). A
// damaged table found while opening shows the verify-and-repair dialog
// installed with SetRepairDialog (the Qt form of db51_ui, a script in tests)
// and tries the open once more. The version gate (db51/VersionGate.h) loads
// the outside update module from the program folder; the tests build two
// stand-in modules.
//
// A failed write is sticky on the project object: from the first write in
// the project's folder that fails (a file of a table, the identity table's
// id blocks, a register, an ini file; plat/FailedWrites.h), whichever call
// made it and whoever caught the error, every later OpenModel, CloseModel,
// AddModel, CreateNewDatabase and Close answers failure, until the object
// connects to a project again. The first such answer shows the file and the
// system's reason once. So a record held back and lost inside a later step
// (a blob table's late appends, a register's courtesy write) never leaves a
// project that its caller takes for whole.
#pragma once

#include "contracts/db51/db_intf.h"
#include "db51/TableDatabase.h"
#include "plat/FailedWrites.h"
#include "qarn/SafeClass.h"
#include "repair/RepairForm.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace repair {
class TParadoxRepair;
}

namespace db51 {

class TCtlTable;
class TDBLockFile;
class TElmTable;
class TElmTableSlots;
class TGrpTable;
class TIdTable;
class TMapTable;
class TMesTable;
class TOpenDBTable;
class TOpenMapTable;

using TLogEvent = std::function<void(const std::string& text)>;

class TZtWorkDatabase : public TDataTypesbaseInterface, public repair::TRepairDatabase {
public:
    explicit TZtWorkDatabase(std::string name);
    ~TZtWorkDatabase() override;

    std::string GetDatabaseName() override;
    std::filesystem::path GetProjectPath() override;
    void Release() override;
    std::filesystem::path GetDatabasePath() override;
    void Disconnect() override;
    bool IsConnected() override;
    bool Open(const std::filesystem::path& path) override;
    bool Close() override;
    void SaveDebugInfo(const std::filesystem::path& fileName) override;
    std::int32_t GetNextId() override;
    void UpdateLastId(std::int32_t id) override;

    TCtlTableInterface* GetCtlTable() override;
    TElmTableInterface* GetElmTable() override;
    TGrpTableInterface* GetGrpTable() override;
    TMapTableInterface* GetMapTable() override;
    TMesTableInterface* GetMesTable() override;
    TOpenMapTableInterface* GetOpenMapTable() override;
    std::string GetDescription() override;
    std::int32_t GetDatabaseId() override;
    std::int32_t GetDatabaseVersion() override;
    std::int32_t GetDatabaseType() override;
    bool CreateNewDatabase(const std::filesystem::path& path,
                           const std::string& description) override;
    bool Compress(const std::filesystem::path& path) override;
    void ImportDatabase() override;
    void ExportDatabase(std::int32_t mapId) override;
    void Repair() override;
    void ArchiveDB() override;
    void FlushTables() override;
    bool InstallDemoProject(const std::filesystem::path& zipFile,
                            std::filesystem::path& folder) override;
    bool SelectOpen(const std::filesystem::path& folder) override;

    bool IsModelFree(std::int32_t mapId) override;
    bool OpenModel(std::int32_t mapId) override;
    bool CloseModel(std::int32_t mapId) override;
    std::int32_t AddModel(TMapInfo& mapInfo) override;
    std::int32_t CopyModel(std::int32_t mapId) override;
    bool CopyModels(qarn::TLongIntListCom& ids) override;
    bool MoveModel(std::int32_t mapId, std::int32_t parentId) override;
    bool MoveModels(qarn::TLongIntListCom& ids, std::int32_t parentId) override;
    bool DeleteModel(std::int32_t mapId) override;
    bool DeleteModels(qarn::TLongIntListCom& ids) override;
    bool IsModelOpen(std::int32_t mapId) override;
    std::filesystem::path GetModelFolder(std::int32_t mapId) override;

    // Connects to the project folder path under the engine database name
    // alias (empty: the object's name) and makes the identity table object.
    // False when already connected; engine errors pass on.
    virtual bool Connect(const std::filesystem::path& path, const std::string& alias = {});
    // Makes the table objects afresh (after freeing those there were).
    virtual void CreateTables();
    virtual void FreeTables();
    // Verifies and repairs the project's tables, packs them and logs the
    // statistics; answers whether every table could be verified.
    virtual bool VerifyAndRepair(const std::filesystem::path& path);

    // The verify-and-repair dialog's view of this object.
    void SetOnLog(repair::TLogEvent onLog) override { OnLog = std::move(onLog); }
    bool VerifyAndRepair(const std::string& projectPath) override;

    void OpenTables();
    void CloseTables();
    // Sends text to OnLog, or when that is not set and text is not empty, to
    // the status line.
    void Log(const std::string& text);

    // Model locks of the active project, each id known to the model table;
    // at the first refusal the ids locked by this call are unlocked again.
    bool LockModels(const std::vector<std::int32_t>& ids);
    void UnlockModels(const std::vector<std::int32_t>& ids);
    // The model and every model of its branch.
    bool LockModelTree(std::int32_t mapId);
    void UnlockModelTree(std::int32_t mapId);
    // Copies the tables, files and sub-tree of srcId into the new entry dstId.
    void CopyModelTree(std::int32_t srcId, std::int32_t dstId);
    // The model's ini sections and files without its results.
    void CopyModelFiles(std::int32_t srcId, std::int32_t dstId);
    // The model folder with everything in it and the model's ini sections.
    void DeleteModelFiles(std::int32_t mapId);

    // Copies the branch of mapId (0: every entry of the model tree) into the
    // other project object target, after the chain of folders above it: each
    // entry's record, and of each model its groups, its items (new ids,
    // links and exchange bookkeeping, through TElementExporter) and its
    // control values. Either the whole branch arrives or, when anything
    // fails, target is left as it was: what the copy made there is deleted
    // and the item ids it drew are given back where target's identity table
    // allows; then the failure is raised.
    void CopyModelToDatabase(std::int32_t mapId, TDataTypesbaseInterface& target);
    // A new list (the caller's) of the names of the entries "*.MAP" of
    // database's working project folder, folders and files, hidden ones left out.
    static qarn::TZtStringList* GetModelFolderNames(TDataTypesbaseAbstract& database);

    // Where the active project's item-id counter stands; none while it has
    // no identity table.
    std::optional<TIdMark> MarkItemIds();
    // Gives back the item ids drawn since mark, as far as the identity table
    // allows; only for ids that nothing stored keeps.
    void ReturnItemIdsSince(const TIdMark& mark);

    // The first write in the project's folder (or the working copy's) that
    // failed since the object last connected: the file and the system's
    // reason, else the reason of a failure the element table's slots
    // answered; empty while there is none.
    std::string WriteFailure() const;

    // The identity table while connected; null otherwise.
    TIdTable* IdTable() const { return idTable_.get(); }
    TMapTable* MapTable() const { return mapTable_.get(); }
    TCtlTable* CtlTable() const { return ctlTable_.get(); }
    TElmTable* ElmTable() const { return elmTable_.get(); }
    TGrpTable* GrpTable() const { return grpTable_.get(); }
    TMesTable* MesTable() const { return mesTable_.get(); }
    TOpenMapTable* OpenMapTable() const { return openMapTable_.get(); }

    TLogEvent OnLog;

    // The engine database name the object was made with.
    const std::string& Name() const { return name_; }

protected:
    // The object whose identity and tables answer the queries: this one, or
    // the working copy of an open compressed project.
    TZtWorkDatabase& Active() { return *activeDatabase_; }
    void SetActive(TZtWorkDatabase* database) { activeDatabase_ = database ? database : this; }

    // The operations that belong to TDataTypesbase raise here.
    [[noreturn]] void Abstract(const char* operation) const;

    // The project's tables opened, retried once after a successful repair of
    // a damaged table; False after the user was told why not.
    bool OpenProjectTables();
    // The verify-and-repair dialog for this project in mode.
    bool ShowRepairForm(int mode);
    // Whether a write has failed (WriteFailure); the first time it has,
    // shows why. Never raises.
    bool WritesFailed();
    // Disconnect, for a project about to be opened anew at once in the same
    // folder: what the module keeps of the folder (its listings, their
    // watches, the engine's lock file) stays for that open.
    void DisconnectToReopen();

private:
    class TRegisterScope;
    struct TTargetCopy;

    struct TConnection {
        std::string Name;
        std::filesystem::path Path;
    };

    std::string name_;
    void DeleteGroupData(std::int32_t mapId, std::int32_t groupId);
    // The identity table that draws item ids; raises while disconnected.
    TIdTable& ActiveIdTable();
    // Ids of every model below mapId, each followed by its own sub-tree.
    std::vector<std::int32_t> BranchBelow(std::int32_t mapId);
    // Whether mapId is branchId or lies below it.
    bool LiesInBranch(std::int32_t mapId, std::int32_t branchId);
    // The steps of CopyModelToDatabase; copy notes what they made in the target.
    std::int32_t CopyAncestors(std::int32_t mapId, TTargetCopy& copy);
    void CopyBranch(std::int32_t mapId, std::int32_t parentInTarget, TTargetCopy& copy);
    void CopyModelData(std::int32_t mapId, std::int32_t newId, TTargetCopy& copy);
    std::int32_t AddToTarget(const TMapInfo& record, std::int32_t parentId, TTargetCopy& copy);
    // Deletes what the copy made in the target; answers whether nothing of it is left.
    static bool UndoTargetCopy(TTargetCopy& copy);
    bool OpenModelTables(std::int32_t mapId);
    void CloseModelTables(std::int32_t mapId);
    void DeleteOneModel(std::int32_t mapId);
    // The project's own ini file, "Zantor.ini" in the working folder.
    std::filesystem::path ProjectIniFile();
    void RunVerifyAndRepair();

    TProjectTableDatabase tableDatabase_{*this};
    std::optional<TConnection> connection_;
    std::unique_ptr<TIdTable> idTable_;
    TZtWorkDatabase* activeDatabase_;
    std::unique_ptr<TMapTable> mapTable_;
    std::unique_ptr<TCtlTable> ctlTable_;
    std::unique_ptr<TGrpTable> grpTable_;
    std::unique_ptr<TElmTable> elmTable_;
    // The element table as GetElmTable hands it to other deliverables.
    std::unique_ptr<TElmTableSlots> elmSlots_;
    std::unique_ptr<TMesTable> mesTable_;
    std::unique_ptr<TOpenMapTable> openMapTable_;
    // Kept from Connect until the next Connect, so that a failure noted while
    // disconnecting still reaches Close.
    std::unique_ptr<plat::TFailedWriteWatch> writeWatch_;
    // The reason of the first failure that a slot of the element table
    // answered since Connect, which fails the project's writes as a failed
    // write does.
    std::string slotFailure_;
    bool writeFailureShown_ = false;
    bool keepFolder_ = false; // while DisconnectToReopen disconnects
};

class TDataTypesbase : public TZtWorkDatabase {
public:
    explicit TDataTypesbase(std::string name);
    ~TDataTypesbase() override;

    std::filesystem::path GetProjectPath() override;
    void Disconnect() override;
    bool Open(const std::filesystem::path& path) override;
    bool Close() override;
    void SaveDebugInfo(const std::filesystem::path& fileName) override;
    std::int32_t GetDatabaseId() override;
    std::int32_t GetDatabaseVersion() override;
    std::int32_t GetDatabaseType() override;
    bool CreateNewDatabase(const std::filesystem::path& path,
                           const std::string& description) override;
    bool Compress(const std::filesystem::path& path) override;
    void ImportDatabase() override;
    void ExportDatabase(std::int32_t mapId) override;
    void Repair() override;
    void ArchiveDB() override;
    bool SelectOpen(const std::filesystem::path& folder) override;
    bool Connect(const std::filesystem::path& path, const std::string& alias = {}) override;
    bool VerifyAndRepair(const std::filesystem::path& path) override;

    // Unpacks a compressed project into path (empty: in place).
    bool Decompress(const std::filesystem::path& path);

private:
    // Whether a connected object's project may be opened by its data version.
    static bool PassVersionGate(TZtWorkDatabase& database);
    // The open of a compressed project through its working copy.
    bool OpenCompressed();
    // Packs the working copy back into the archive and removes it.
    void CloseCompressed();
    // A new empty folder in the module temp folder for a working copy, kept
    // after a crash while the register in registerFile names it.
    static std::filesystem::path NewWorkFolder(const std::filesystem::path& registerFile);
    // Packs the project files of filesFolder into archiveFolder's archive;
    // True only when the saved archive holds every file gathered, which are
    // then the packed files.
    bool CompressFolder(const std::filesystem::path& filesFolder,
                        const std::filesystem::path& archiveFolder);
    // Unpacks archiveFolder's archive into targetFolder; False when an item
    // failed (why, in decompressFailure_) or the archive is empty.
    bool DecompressInto(const std::filesystem::path& targetFolder,
                        const std::filesystem::path& archiveFolder);
    // The description the progress of packing names; empty without a project.
    std::string ArchiveDescription();
    // Close that lets errors pass.
    void CloseProject();

    std::filesystem::path workFolder_;
    // Why the last DecompressInto failed, as the user is told.
    std::string decompressFailure_;
    // The files the last packing put into the archive, below its folder.
    std::vector<std::filesystem::path> packedFiles_;
    std::unique_ptr<TZtWorkDatabase> workCopy_;
    std::unique_ptr<TDBLockFile> lockFile_;
    std::unique_ptr<TOpenDBTable> openDbTable_;
    // Keeps this session's entry in the register when disconnecting: a
    // working copy that could not be written back stays reachable.
    bool keepRegistration_ = false;
};

// Reads the name of the project in folder: True when its identity table has
// exactly one record. A missing table answers False; other engine errors pass.
bool ReadProjectName(const std::filesystem::path& folder, std::string& name);

// --- The verify-and-repair dialog ---------------------------------------------

// Shows the verify-and-repair dialog for Database (the project in
// ProjectPath) in Mode: 1 while a damaged project is being opened, 2 on the
// user's request. Answers whether the repair succeeded.
using TRepairDialog = std::function<bool(repair::TRepairDatabase& database,
                                         const std::filesystem::path& projectPath, int mode)>;
// Installs the dialog (the Qt form, or a script in tests); empty removes it.
void SetRepairDialog(TRepairDialog dialog);

// --- The library's debug list -------------------------------------------------

// Lines kept for a debug log; SaveDebugInfo appends them to a file.
qarn::TZtStringList& DebugList();
// Writes the debug list to fileName, or, when that is empty, to a new file
// "Debug_yyyy-mm-dd_hhmm_ss.zzz.txt" in the process's temporary folder;
// answers the file written. Raises when it cannot be written.
std::filesystem::path SaveDebugList(const std::filesystem::path& fileName = {});

} // namespace db51
