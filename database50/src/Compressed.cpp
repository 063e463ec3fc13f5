// Compressed 5.0 projects: the project's data files packed into "DBID.ZAN" in
// its folder, beside the identity table (type 2) and the open-project
// register. Such a project is opened through a working copy unpacked into a
// private working folder, and packed back when it closes.
#include "db50/DataTypesbase.h"
#include "db50/LibStatus.h"
#include "db50/Opd_Pdx.h"
#include "db50/VersionUpdate.h"
#include <pdx/Errors.h>
#include <plat/Files.h>
#include <plat/ScopeExit.h>
#include <plat/Text.h>
#include <plat/ui/MessagePresenter.h>
#include <qarn/L_Busy.h>
#include <qarn/L_FileUtils.h>
#include <qarn/L_Ini.h>
#include <qarn/L_MsgDlg.h>
#include <qarn/L_ProjectArchive.h>
#include <qarn/L_Zip.h>
#include <qarn/ModelFolder.h>
#include <qarn/ZipProgress.h>

#include <algorithm>
#include <system_error>

namespace db50 {

namespace fs = std::filesystem;

namespace {

using qarn::ArchiveFile;
using qarn::AskDecompressAgain;
using qarn::Exists;
using qarn::RemoveFile;
using qarn::RenameFile;
using qarn::TArchiveName;
using qarn::WorkingArchiveFile;

// What a compressed project keeps in its archive.
const std::vector<std::string> kArchiveMasks = {
    "*.DB",  "*.VAL",      "*.MB",  "*.PX",        "*.XG?",         "*.YG?",
    "*.BGR", "Zantor.ini", "*.P??", "MAPINFO.DAT", "GROUNDINFO.DAT"};

// Strip drive, remove dots, recurse.
constexpr std::uint8_t kArchiveStoreFlags = 13;

// Files of the project folder that the packing removes once they are in the
// archive: the tables' files, the print files, the background pictures and
// the project's ini.
const std::vector<std::string> kPackedProjectFiles = {
    "*.DB",  "*.VAL", "*.MB",  "*.PX",  "*.XG?", "*.YG?", "*.P0?", "*.P1?", "*.P2?",
    "*.P3?", "*.P4?", "*.P5?", "*.P6?", "*.P7?", "*.P8?", "*.P9?", "*.BGR", "Zantor.ini"};

// The identity table and the open-project register stay beside the archive
// of a compressed project.
const std::vector<std::string> kKeptBesideArchive = {"DBID.*", "OPENDB.*"};

bool SameFolder(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::weakly_canonical(a, error).lexically_normal() ==
           fs::weakly_canonical(b, error).lexically_normal();
}

bool MatchesAny(const std::string& name, const std::vector<std::string>& masks) {
    return std::any_of(masks.begin(), masks.end(), [&](const std::string& mask) {
        return pzip::TZipKit::MatchesFileMask(name, mask);
    });
}

// Of the files the archive now holds (paths below the packed folder), the
// ones the packing removes: in the folder itself the tables' files, the print
// files, the background pictures and the project's ini (with keepIdentity
// not the identity table and the register, which stay beside the archive);
// below it whatever lies in a "*.MAP" model folder.
bool IsRemovedOncePacked(const fs::path& relative, bool keepIdentity) {
    if (relative.has_parent_path())
        return pzip::TZipKit::MatchesFileMask(relative.begin()->string(), qarn::kModelFolderMask);
    const std::string name = relative.filename().string();
    return MatchesAny(name, kPackedProjectFiles) &&
           !(keepIdentity && MatchesAny(name, kKeptBesideArchive));
}

void ShowMessageString(const std::string& message) {
    qarn::MessageStr(message);
}

void WriteDatabaseDir(const fs::path& folder) {
    qarn::TIniFiles().WriteString("Directories", "DatabaseDir", folder.string(), qarn::imUser);
}

// The project object's own folder for the tables it reaches by its project
// folder (its identity table), also while a working copy serves it.
class TOwnPath {
public:
    explicit TOwnPath(TDataTypesbase& db) : db_(db), was_(db.UseOwnPath) { db_.UseOwnPath = true; }
    ~TOwnPath() { db_.UseOwnPath = was_; }
    TOwnPath(const TOwnPath&) = delete;
    TOwnPath& operator=(const TOwnPath&) = delete;

private:
    TDataTypesbase& db_;
    bool was_;
};

} // namespace

// --- archive ----------------------------------------------------------------------

bool TDataTypesbase::CompressFolder(const fs::path& filesFolder, const fs::path& archiveFolder) {
    qarn::TBusyGuard busy;
    packedFiles_.clear();
    qarn::TZipProgress progress(LibraryStatusLine(),
                                plat::Format("Compressing project %s...", {archiveDescription_}));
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
    TArchiveName restore(archiveFolder);
    if (Exists(archive)) {
        RemoveFile(working);
        RenameFile(archive, working);
    }
    qarn::TQARNZipKit kit;
    kit.SetBaseDirectory(targetFolder);
    kit.OpenArchive(working);
    qarn::TZipProgress progress(LibraryStatusLine(), kit,
                                plat::Format("Decompressing project %s...", {archiveDescription_}));
    if (kit.Count() == 0)
        return false;
    kit.SetStoreFlags(kArchiveStoreFlags);
    kit.ItemSizeLimit = qarn::kLargestProjectFile;
    kit.Include = {"*.*"};
    kit.ExtractMasked();
    const bool extracted = kit.ExtractSuccess;
    if (!extracted)
        decompressFailure_ = kit.ExtractFailureText(archive);
    kit.CloseArchive();
    return extracted;
}

// --- compress and decompress ------------------------------------------------------

bool TDataTypesbase::Compress(const fs::path& path) {
    try {
        return CompressProject(path);
    } catch (const std::exception& error) {
        qarn::MessageStrFmt("3|Compress Project|OK||%s",
                            {plat::TFormatArg(std::string(error.what()))});
        try {
            UnlockDatabase();
        } catch (const std::exception&) {
        }
        return false;
    }
}

bool TDataTypesbase::CompressProject(const fs::path& path) {
    ResetLastError();
    qarn::TBusyGuard busy;
    TOwnPath ownPath(*this);
    enum { kIntoArchive, kWriteBack, kRefused } mode;
    fs::path source;
    fs::path target;
    if (IsConnected()) {
        GetProjectPath(source);
        target = path.empty() ? source : path;
        const std::int32_t type = TZtWorkDatabase::GetDatabaseType();
        mode = type == ptNormal                                      ? kIntoArchive
               : type == ptCompressed && !SameFolder(target, source) ? kWriteBack
                                                                     : kRefused;
    } else {
        source = target = path;
        Connect(target);
        mode = TZtWorkDatabase::GetDatabaseType() == ptNormal ? kIntoArchive : kRefused;
    }
    if (mode == kRefused) {
        ShowMessageString(
            "3|Compress Project|OK||Can't compress a project which is already compressed.");
        Close();
        return false;
    }
    // The write-back leaves the project object connected to its own folder;
    // packing a normal project ends with the project closed.
    const auto finish = [&] {
        if (mode == kIntoArchive)
            TZtWorkDatabase::Close();
        UnlockDatabase();
    };
    if (!LockDatabase()) {
        ShowMessageString("3|Compress Project|OK|||||Can't compress project. Project in use at "
                          "another workstation.");
        finish();
        return false;
    }
    GetDescription(archiveDescription_);
    if (archiveDescription_ == "[no project]")
        archiveDescription_.clear();
    if (mode == kWriteBack) {
        if (workCopy_)
            workCopy_->Close();
    } else {
        bool alone = false;
        {
            TOpenDBTable openDb(this);
            openDb.OpenTable();
            alone = !openDb.IsOpenByOthers();
            if (alone)
                openDb.UnregisterSession();
            openDb.CloseTable();
        }
        if (!alone) {
            ShowMessageString("3|Compress Project|OK|||||Can't compress project. Project in use "
                              "at another workstation.");
            finish();
            return false;
        }
        // The project's tables are closed before their files are packed.
        CloseTables();
        GetIdTable()->Close();
    }
    if (!CompressFolder(target, source)) {
        ShowMessageString("3|Compress Project|OK|||||Compression failed.");
        finish();
        return false;
    }
    if (mode == kIntoArchive) {
        GetIdTable()->SetProjectKind(ptCompressed);
        GetIdTable()->Close();
        qarn::RemovePackedFiles(target, packedFiles_, [](const fs::path& relative) {
            return IsRemovedOncePacked(relative, true);
        });
        WriteDatabaseDir(source);
    } else {
        qarn::RemovePackedFiles(target, packedFiles_, [](const fs::path& relative) {
            return IsRemovedOncePacked(relative, false);
        });
    }
    finish();
    return true;
}

bool TDataTypesbase::Decompress(const fs::path& path) {
    try {
        return DecompressProject(path);
    } catch (const std::exception& error) {
        qarn::MessageStrFmt("3|Decompress Project|OK||%s",
                            {plat::TFormatArg(std::string(error.what()))});
        try {
            UnlockDatabase();
        } catch (const std::exception&) {
        }
        return false;
    }
}

bool TDataTypesbase::DecompressProject(const fs::path& path) {
    ResetLastError();
    qarn::TBusyGuard busy;
    TOwnPath ownPath(*this);
    if (IsConnected() &&
        (TZtWorkDatabase::GetDatabaseType() == ptNormal || (workCopy_ && workCopy_->IsConnected())))
        Close();
    fs::path source;
    fs::path target;
    if (IsConnected()) {
        GetProjectPath(source);
        target = path.empty() ? source : path;
    } else {
        source = target = path;
        Connect(path);
    }
    const bool inPlace = SameFolder(target, source);
    bool decompressed = false;
    if (TZtWorkDatabase::GetDatabaseType() != ptCompressed) {
        ShowMessageString("3|Decompress Project|OK||Can't decompress a normal project.");
    } else if (!LockDatabase()) {
        ShowMessageString("3|Decompress Project|OK||Can't decompress project. Project is locked "
                          "on another workstation.");
    } else {
        TOpenDBTable openDb(this);
        openDb.OpenTable();
        const auto release = plat::OnScopeExit([this, &openDb] {
            openDb.CloseTable();
            UnlockDatabase();
        });
        if (openDb.IsOpenByOthers()) {
            ShowMessageString("3|Decompress Project|OK||Can't decompress project. Project in use "
                              "at another workstation.");
        } else {
            GetDescription(archiveDescription_);
            if (archiveDescription_ == "[no project]")
                archiveDescription_.clear();
            GetIdTable()->Close();
            if (DecompressInto(target, source)) {
                if (inPlace) {
                    GetIdTable()->SetProjectKind(ptNormal);
                    GetIdTable()->Close();
                    RemoveFile(ArchiveFile(source));
                    WriteDatabaseDir(source);
                }
                decompressed = true;
            } else {
                ShowMessageString("3|Decompress Project|OK||Decompression of the project failed. " +
                                  decompressFailure_);
            }
        }
    }
    if (inPlace && IsConnected())
        Close();
    return decompressed;
}

// --- open and close ---------------------------------------------------------------

void TDataTypesbase::MakeWorkFolder(const fs::path& registerFile) {
    workTempFile_ = qarn::NewTempFileName("");
    workFolder_ =
        fs::absolute(qarn::GetModuleTempFolder() / (workTempFile_.stem().string() + ".WRK"));
    fs::create_directories(workFolder_);
    // A session that crashes leaves its changes here, and its next open
    // offers them again; a project in a temporary folder has no next open.
    plat::MarkToOutliveProcess(workFolder_, registerFile);
}

void TDataTypesbase::UnregisterSession() {
    try {
        TOpenDBTable openDb(this);
        openDb.OpenTable();
        openDb.UnregisterSession();
        openDb.CloseTable();
    } catch (const std::exception&) {
        // The stale entry offers this user the working copy at the next open.
    }
}

void TDataTypesbase::EndCompressedOpen(bool unregister) {
    workCopy_.reset();
    if (unregister)
        UnregisterSession();
    if (!workTempFile_.empty()) {
        qarn::DeleteFolderTree(workFolder_);
        RemoveFile(workTempFile_);
    }
    workTempFile_.clear();
    workFolder_.clear();
    TZtWorkDatabase::Close();
}

bool TDataTypesbase::VersionCheckOfWorkFolder() {
    const TVersionCheckSteps steps{[this] { return LockDatabase(); }, [this] { UnlockDatabase(); },
                                   [] { return static_cast<std::int32_t>(ptTemporary); },
                                   [this] { workCopy_->CheckModels(); }};
    return CheckProjectVersion(workFolder_, ReadDataVersion(workFolder_), steps, ModuleFolder);
}

bool TDataTypesbase::OpenCompressed() {
    bool unpack = true;
    bool go = false;
    {
        TOpenDBTable openDb(this);
        openDb.OpenTable();
        const auto close = plat::OnScopeExit([&openDb] { openDb.CloseTable(); });
        if (openDb.CanOpen(ptCompressed)) {
            MakeWorkFolder(openDb.FileName());
            go = openDb.RegisterIfFree(workFolder_, ptCompressed);
        } else if (openDb.IsOpenByMe()) {
            openDb.GetMyPath(workFolder_);
            std::string name;
            if (ReadProjectNameAt(workFolder_, name)) {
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
    if (!go) {
        EndCompressedOpen(false);
        return false;
    }
    try {
        if (unpack && !Decompress(workFolder_)) {
            EndCompressedOpen(true);
            return false;
        }
        auto copy = std::make_unique<TZtWorkDatabase>("TMP" + Name());
        if (!copy->CopyDatabaseInfo(*this, workFolder_)) {
            ShowMessageString("3|Open Project|OK||Unable to open temporary project.");
            EndCompressedOpen(unpack);
            return false;
        }
        workCopy_ = std::move(copy);
        if (!VersionCheckOfWorkFolder() || !workCopy_->Open(workFolder_)) {
            EndCompressedOpen(unpack);
            return false;
        }
        return true;
    } catch (...) {
        EndCompressedOpen(unpack);
        throw;
    }
}

void TDataTypesbase::CloseCompressed() {
    TOwnPath ownPath(*this);
    const bool connectedCopy = workCopy_ && workCopy_->IsConnected();
    if (connectedCopy) {
        // The project takes over the working copy's identity: its name, the
        // larger data version and the project id.
        GetIdTable()->CopyIdentity(*workCopy_->GetIdTable());
        GetIdTable()->Close();
        if (!Compress(workFolder_)) {
            // The working copy with this session's changes stays, and so does
            // the register entry that leads this user back to it.
            workCopy_.reset();
            workTempFile_.clear();
            workFolder_.clear();
            TZtWorkDatabase::Close();
            throw plat::Exception("The compressed project could not be written back; its working "
                                  "copy is kept.");
        }
    }
    workCopy_.reset();
    UnregisterSession();
    TZtWorkDatabase::Close();
    // What a written-back copy leaves in its folder is no part of the
    // project (the engine's lock files), and a folder made for this open
    // holds nothing else of value: either goes whole. A folder an earlier
    // session left goes only when it is empty.
    std::error_code error;
    if (connectedCopy || !workTempFile_.empty())
        qarn::DeleteFolderTree(workFolder_);
    else if (!workFolder_.empty() && fs::is_directory(workFolder_, error) &&
             qarn::IsFolderEmpty(workFolder_))
        qarn::RemoveFolder(workFolder_);
    if (!workTempFile_.empty())
        RemoveFile(workTempFile_);
    workTempFile_.clear();
    workFolder_.clear();
}

// --- what the working copy serves --------------------------------------------------

TZtWorkDatabase* TDataTypesbase::Served() const {
    return workCopy_ && workCopy_->IsConnected() ? workCopy_.get() : nullptr;
}

} // namespace db50
