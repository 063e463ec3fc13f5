// Compressed projects: the project's data files packed into "DBID.ZAN" in its
// folder. Such a project is opened through a working copy unpacked into a
// folder of its own and packed back when it closes.
#include "DatabaseDir.h"
#include "db51/HostStatusLine.h"
#include "db51/Id_Pdx.h"
#include "db51/ModelFolder.h"
#include "db51/Opd_Pdx.h"
#include "db51/db_Pdx.h"
#include "pdx/Errors.h"
#include "pdx/Table.h"
#include "plat/Files.h"
#include "plat/ScopeExit.h"
#include "plat/Text.h"
#include "plat/ui/MessagePresenter.h"
#include "pzip/ZipKit.h"
#include "qarn/L_Busy.h"
#include "qarn/L_FileUtils.h"
#include "qarn/L_MsgDlg.h"
#include "qarn/L_ProjectArchive.h"
#include "qarn/L_Zip.h"
#include <qarn/ModelFolder.h>
#include <qarn/ZipProgress.h>

#include <algorithm>
#include <initializer_list>
#include <system_error>

namespace fs = std::filesystem;

namespace db51 {
namespace {

using qarn::ArchiveFile;
using qarn::AskDecompressAgain;
using qarn::Exists;
using qarn::RemoveFile;
using qarn::RenameFile;
using qarn::TArchiveName;
using qarn::WorkingArchiveFile;

// What a compressed project keeps in its archive.
const std::vector<std::string> kArchiveMasks = {"*.BTB",      "*.DB",  "*.VAL", "*.MB",
                                                "*.PX",       "*.XG?", "*.YG?", "*.BGR",
                                                "Zantor.ini", "*.prn", "*.eid", "GROUNDINFO.DAT"};

// Strip drive, remove dots, recurse.
constexpr std::uint8_t kArchiveStoreFlags = 13;

bool MatchesAny(const std::string& name, std::initializer_list<const char*> masks) {
    return std::any_of(masks.begin(), masks.end(), [&](const char* mask) {
        return pzip::TZipKit::MatchesFileMask(name, mask);
    });
}

// Of the files the archive now holds (paths below the packed folder), the
// ones the packing removes: in the folder itself the blob tables and the
// project's ini, and for a project packed into its own archive also the
// measurement table and the open-model register; below it whatever lies in
// a "*.MAP" model folder. The identity table and the open-project register
// stay beside the archive.
bool IsRemovedOncePacked(const fs::path& relative, bool intoArchive) {
    if (relative.has_parent_path())
        return pzip::TZipKit::MatchesFileMask(relative.begin()->string(), qarn::kModelFolderMask);
    const std::string name = relative.filename().string();
    return MatchesAny(name, {"*.BTB", "Zantor.ini"}) ||
           (intoArchive && MatchesAny(name, {"MEASRMNT.*", "OPENMAP.*"}));
}

void ShowMessageString(const std::string& message) {
    qarn::MessageStr(message);
}

} // namespace

bool ReadProjectName(const fs::path& folder, std::string& name) {
    try {
        pdx::TTable table;
        table.SetDatabaseName(folder);
        table.SetTableName("DBID");
        table.Open();
        const bool one = table.RecordCount() == 1;
        if (one) {
            table.First();
            name = table.FieldByName("NAME").AsString();
        }
        table.Close();
        return one;
    } catch (const pdx::EDBEngineError& error) {
        if (error.Category() == pdx::ecOSError)
            return false;
        throw;
    }
}

std::string TDataTypesbase::ArchiveDescription() {
    const std::string description = GetDescription();
    return description == "[no project]" ? std::string() : description;
}

bool TDataTypesbase::CompressFolder(const fs::path& filesFolder, const fs::path& archiveFolder) {
    qarn::TBusyGuard busy;
    packedFiles_.clear();
    qarn::TZipProgress progress(HostStatusLine(),
                                plat::Format("Compressing project %s...", {ArchiveDescription()}));
    auto packed = qarn::PackProjectFiles(filesFolder, archiveFolder, kArchiveMasks,
                                         [&](int percent) { progress.Step(percent); });
    if (!packed)
        return false;
    packedFiles_ = std::move(*packed);
    return true;
}

bool TDataTypesbase::DecompressInto(const fs::path& targetFolder, const fs::path& archiveFolder) {
    decompressFailure_ = qarn::kCheckTempSpace;
    const fs::path archive = ArchiveFile(archiveFolder);
    const fs::path working = WorkingArchiveFile(archiveFolder);
    if (!Exists(working) && !Exists(archive)) {
        plat::ui::MessagePresenter().ShowStandardMessage(
            plat::ui::TStandardKind::Error,
            plat::Format("Compressed project file %s or %s could not be found",
                         {archive.string(), working.string()}));
        return false;
    }
    qarn::TBusyGuard busy;
    const std::string description = ArchiveDescription();
    TArchiveName restore(archiveFolder);
    if (Exists(archive)) {
        RemoveFile(working);
        RenameFile(archive, working);
    }
    qarn::TQARNZipKit kit;
    kit.SetBaseDirectory(targetFolder);
    kit.OpenArchive(working);
    qarn::TZipProgress progress(HostStatusLine(), kit,
                                plat::Format("Decompressing project %s...", {description}));
    if (kit.Count() == 0)
        return false;
    kit.SetStoreFlags(kArchiveStoreFlags);
    kit.ItemSizeLimit = qarn::kLargestProjectFile;
    kit.Include = {"*.*"};
    kit.ApplyMasks(2);
    kit.ExtractMasked();
    const bool extracted = kit.ExtractSuccess;
    if (!extracted)
        decompressFailure_ = kit.ExtractFailureText(archive);
    kit.CloseArchive();
    return extracted;
}

bool TDataTypesbase::Compress(const fs::path& path) {
    try {
        qarn::TBusyGuard busy;
        fs::path source;
        fs::path target;
        enum { kIntoArchive, kWriteBack, kRefused } mode;
        const bool connectedHere = !IsConnected();
        if (!connectedHere) {
            source = GetDatabasePath();
            target = path.empty() ? source : IncludeDelimiter(path);
            mode = GetDatabaseType() == kProjectCompressed &&
                           !plat::SameFileName(target.string(), source.string())
                       ? kWriteBack
                       : kRefused;
        } else {
            source = target = IncludeDelimiter(path);
            if (!Connect(target)) {
                Disconnect();
                return false;
            }
            mode = GetDatabaseType() == kProjectNormal ? kIntoArchive : kRefused;
        }
        bool compressed = false;
        const auto disconnect = plat::OnScopeExit([this, connectedHere] {
            if (connectedHere)
                Disconnect();
        });
        if (mode == kRefused) {
            ShowMessageString(
                "3|Compress Project|OK||Can't compress a project which is already compressed.");
        } else if (CompressFolder(target, source)) {
            // Only files the saved archive was found to hold are removed.
            const bool intoArchive = mode == kIntoArchive;
            if (intoArchive)
                IdTable()->SetProjectKind(kProjectCompressed);
            qarn::RemovePackedFiles(target, packedFiles_, [&](const fs::path& relative) {
                return IsRemovedOncePacked(relative, intoArchive);
            });
            if (intoArchive)
                WriteDatabaseDir(target);
            compressed = true;
        } else {
            ShowMessageString("3|Compress Project|OK|||||Compression failed.");
        }
        return compressed;
    } catch (...) {
        return false;
    }
}

bool TDataTypesbase::Decompress(const fs::path& path) {
    qarn::TBusyGuard busy;
    const bool connectedHere = !IsConnected();
    fs::path source;
    fs::path target;
    if (!connectedHere) {
        source = GetProjectPath();
        target = path.empty() ? source : path;
    } else {
        source = target = path;
        // A project that another session holds is left alone.
        if (!Connect(path)) {
            Disconnect();
            return false;
        }
    }
    const bool inPlace =
        plat::SameFileName(IncludeDelimiter(target).string(), IncludeDelimiter(source).string());
    bool decompressed = false;
    const auto disconnect = plat::OnScopeExit([this, connectedHere] {
        if (!connectedHere)
            return;
        try {
            Disconnect();
        } catch (...) {
            // The answer is the decompression's; closing the connection made
            // here is not part of it.
        }
    });
    if (IdTable()->GetDatabaseType() != kProjectCompressed) {
        ShowMessageString("3|Decompress Project|OK||Can't decompress a normal project.");
    } else if (DecompressInto(target, source)) {
        if (inPlace) {
            IdTable()->SetProjectKind(kProjectNormal);
            RemoveFile(ArchiveFile(source));
            WriteDatabaseDir(GetDatabasePath());
        }
        decompressed = true;
    } else {
        ShowMessageString("3|Decompress Project|OK||Decompression of the project failed. " +
                          decompressFailure_);
    }
    return decompressed;
}

fs::path TDataTypesbase::NewWorkFolder(const fs::path& registerFile) {
    const fs::path name = qarn::NewTempFileName("ZT");
    std::error_code error;
    fs::remove(name, error);
    fs::create_directories(name);
    // A session that crashes leaves its changes here, and its next open
    // offers them again; a project in a temporary folder has no next open.
    plat::MarkToOutliveProcess(name, registerFile);
    return name;
}

bool TDataTypesbase::OpenCompressed() {
    bool unpack = true;
    bool go = false;
    {
        openDbTable_->OpenTable();
        const auto close = plat::OnScopeExit([this] { openDbTable_->CloseTable(); });
        if (openDbTable_->CanOpen()) {
            workFolder_ = NewWorkFolder(openDbTable_->FileName());
            go = openDbTable_->RegisterIfFree(workFolder_.string());
        } else if (openDbTable_->IsOpenByMe()) {
            workFolder_ = openDbTable_->GetMyPath();
            std::string name;
            if (ReadProjectName(workFolder_, name)) {
                const int answer = AskDecompressAgain();
                go = answer == 0 || answer == 1;
                unpack = answer == 0;
            } else {
                ShowMessageString(
                    "3|Open Project|OK||Temporary project not found. Unable to open project.");
            }
        } else {
            ShowMessageString(
                "3|Open Project|Ok||Can't open project. Project in use at another workstation.");
        }
    }
    if (!go || (unpack && !Decompress(workFolder_)))
        return false;
    workCopy_ = std::make_unique<TZtWorkDatabase>("TMP" + Name());
    bool opened = false;
    if (workCopy_->Connect(workFolder_)) {
        workCopy_->IdTable()->SetProjectKind(kProjectWorkingCopy);
        workCopy_->IdTable()->CopyIdentity(*IdTable());
        if (PassVersionGate(*workCopy_)) {
            workCopy_->Disconnect();
            opened = workCopy_->Open(workFolder_);
        }
    }
    if (opened)
        SetActive(workCopy_.get());
    else
        workCopy_.reset();
    return opened;
}

void TDataTypesbase::CloseCompressed() {
    if (workCopy_ && workCopy_->IsConnected()) {
        IdTable()->SetProjectKind(kProjectCompressed);
        IdTable()->CopyIdentity(*workCopy_->IdTable());
        SetActive(this);
        workCopy_->Close();
        workCopy_.reset();
        // A failed write-back keeps this session's registration, so that the
        // working copy with the session's changes can be opened again.
        if (!Compress(workFolder_)) {
            keepRegistration_ = true;
            Disconnect();
            throw plat::Exception("The compressed project could not be written back from " +
                                  workFolder_.string());
        }
        // Everything of the working copy is in the archive now.
        qarn::DeleteFolderTree(workFolder_);
    }
    workCopy_.reset();
    std::error_code error;
    if (!workFolder_.empty() && fs::is_directory(workFolder_, error) &&
        qarn::IsFolderEmpty(workFolder_))
        qarn::RemoveFolder(workFolder_);
    workFolder_.clear();
    Disconnect();
}

} // namespace db51
