// Compressed 5.0 projects: the project's data files packed into "DBID.ZAN" in
// its folder, beside the identity table (type 2) and the open-project
// register. Such a project is opened through a working copy unpacked into a
// private working folder, and packed back when it closes.
#include "db50/DataTypesbase.h"
#include "db50/LibStatus.h"
#include "db50/Opd_Pdx.h"
#include "db50/VersionUpdate.h"

#include <algorithm>
#include <cctype>
#include <pdx/Errors.h>
#include <plat/Files.h>
#include <plat/Text.h>
#include <plat/ui/MessagePresenter.h>
#include <qarn/L_Busy.h>
#include <qarn/L_FileUtils.h>
#include <qarn/L_Ini.h>
#include <qarn/L_MsgDlg.h>
#include <qarn/L_ProjectArchive.h>
#include <qarn/L_Zip.h>
#include <set>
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

bool SameFolder(const fs::path& A, const fs::path& B) {
    std::error_code error;
    return fs::weakly_canonical(A, error).lexically_normal() ==
           fs::weakly_canonical(B, error).lexically_normal();
}

bool MatchesAny(const std::string& Name, const std::vector<std::string>& Masks) {
    return std::any_of(Masks.begin(), Masks.end(), [&](const std::string& Mask) {
        return pzip::TZipKit::MatchesFileMask(Name, Mask);
    });
}

std::string StoredKey(std::string Name) {
    std::replace(Name.begin(), Name.end(), '\\', '/');
    std::transform(Name.begin(), Name.end(), Name.begin(),
                   [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
    return Name;
}

// The zip kit's progress on the library's status line.
class TZipProgress {
public:
    TZipProgress(qarn::TQARNZipKit& Kit, const std::string& Caption)
        : StatusLine(LibraryStatusLine()) {
        if (!StatusLine)
            return;
        Handle = StatusLine->BeginProgress(Caption, 100, true);
        Kit.OnArchiveProgress = [this](int Percent) {
            StatusLine->StepProgress(Handle, Percent);
            qarn::ProcessPendingMessages();
        };
    }
    ~TZipProgress() {
        if (StatusLine)
            StatusLine->EndProgress(Handle);
    }
    TZipProgress(const TZipProgress&) = delete;
    TZipProgress& operator=(const TZipProgress&) = delete;

private:
    morvane::v50::TStatusLineIntf* StatusLine;
    std::int32_t Handle = 0;
};

// Whether the saved archive holds every gathered file, each with its size.
bool ArchiveHoldsAll(const fs::path& Archive, const fs::path& FilesFolder,
                     const std::vector<fs::path>& Gathered) {
    pzip::TZipKit check;
    check.OpenArchive(Archive);
    std::set<std::pair<std::string, std::int64_t>> stored;
    for (int i = 0; i < check.Count(); ++i)
        stored.emplace(StoredKey(check.Items(i).FileName), check.Items(i).UncompressedSize);
    check.CloseArchive();
    return std::all_of(Gathered.begin(), Gathered.end(), [&](const fs::path& Relative) {
        std::error_code error;
        const auto size = static_cast<std::int64_t>(fs::file_size(FilesFolder / Relative, error));
        return !error && stored.count({StoredKey(Relative.generic_string()), size}) == 1;
    });
}

// Removes Folder and the folders in it, deepest first, as far as they are empty.
void RemoveEmptyFolders(const fs::path& Folder) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(Folder, error))
        if (entry.is_directory(error) && !entry.is_symlink(error))
            RemoveEmptyFolders(entry.path());
    fs::remove(Folder, error); // only an empty folder goes
}

// Removes from Folder the files the archive now holds (Packed, paths below
// Folder) and the program's ini of the project; then the "*.MAP" model
// folders that are left empty. A file the archive does not hold is never
// removed, so a model folder holding one stays. With KeepIdentity the
// identity table and the register stay beside the archive.
void RemovePackedFiles(const fs::path& Folder, const std::vector<fs::path>& Packed,
                       bool KeepIdentity) {
    for (const fs::path& relative : Packed) {
        const bool topLevel = !relative.has_parent_path();
        const std::string name = relative.filename().string();
        if (topLevel && !MatchesAny(name, kPackedProjectFiles))
            continue;
        if (topLevel && KeepIdentity && MatchesAny(name, kKeptBesideArchive))
            continue;
        if (!topLevel && !pzip::TZipKit::MatchesFileMask(relative.begin()->string(), "*.MAP"))
            continue;
        RemoveFile(Folder / relative);
    }
    RemoveFile(Folder / "Kelvor.ini");
    for (const plat::TFileEntry& entry : plat::ListFolder(Folder, "*.MAP"))
        if (entry.Directory && !entry.Name.starts_with("."))
            RemoveEmptyFolders(Folder / entry.Name);
}

void ShowMessageString(const char* Message) {
    qarn::MessageStr(Message);
}

void WriteDatabaseDir(const fs::path& Folder) {
    qarn::TIniFiles().WriteString("Directories", "DatabaseDir", Folder.string(), qarn::imUser);
}

// The project object's own folder for the tables it reaches by its project
// folder (its identity table), also while a working copy serves it.
class TOwnPath {
public:
    explicit TOwnPath(TDataTypesbaseAbstract& ADb) : Db(ADb), Was(ADb.UseOwnPath) {
        Db.UseOwnPath = true;
    }
    ~TOwnPath() { Db.UseOwnPath = Was; }
    TOwnPath(const TOwnPath&) = delete;
    TOwnPath& operator=(const TOwnPath&) = delete;

private:
    TDataTypesbaseAbstract& Db;
    bool Was;
};

} // namespace

// --- archive ----------------------------------------------------------------------

bool TDataTypesbase::CompressFolder(const fs::path& FilesFolder, const fs::path& ArchiveFolder) {
    qarn::TBusyGuard busy;
    if (SameFolder(FilesFolder, ArchiveFolder))
        RemoveFile(ArchiveFile(ArchiveFolder));
    RemoveFile(WorkingArchiveFile(ArchiveFolder));
    TArchiveName restore(ArchiveFolder);
    RenameFile(ArchiveFile(ArchiveFolder), WorkingArchiveFile(ArchiveFolder));

    qarn::TQARNZipKit kit;
    kit.SetBaseDirectory(FilesFolder);
    kit.SetStoreFlags(kArchiveStoreFlags);
    kit.Include = kArchiveMasks;
    kit.OpenArchive(WorkingArchiveFile(ArchiveFolder));
    bool saved = false;
    {
        TZipProgress progress(kit, plat::Format("Compressing project %s...", {ArchiveDescription}));
        kit.ApplyMasks(1);
        kit.DeleteMasked();
        // The files gathered now are the ones the saved archive must hold.
        kit.ApplyMasks(0);
        PackedFiles = kit.GatheredFiles();
        kit.AddMaskedFiles();
        kit.Save();
        saved = true;
    }
    kit.CloseArchive();
    return saved && ArchiveHoldsAll(WorkingArchiveFile(ArchiveFolder), FilesFolder, PackedFiles);
}

bool TDataTypesbase::DecompressInto(const fs::path& TargetFolder, const fs::path& ArchiveFolder) {
    const fs::path archive = ArchiveFile(ArchiveFolder);
    const fs::path working = WorkingArchiveFile(ArchiveFolder);
    if (!Exists(working) && !Exists(archive)) {
        plat::ui::MessagePresenter().ShowStandardMessage(
            plat::ui::TStandardKind::Error,
            plat::Format("Compressed project file %s or %s could not be found",
                         {archive.string(), working.string()}));
        return false;
    }
    qarn::TBusyGuard busy;
    TArchiveName restore(ArchiveFolder);
    if (Exists(archive)) {
        RemoveFile(working);
        RenameFile(archive, working);
    }
    qarn::TQARNZipKit kit;
    kit.SetBaseDirectory(TargetFolder);
    kit.OpenArchive(working);
    TZipProgress progress(kit, plat::Format("Decompressing project %s...", {ArchiveDescription}));
    if (kit.Count() == 0)
        return false;
    kit.SetStoreFlags(kArchiveStoreFlags);
    kit.Include = {"*.*"};
    kit.ExtractMasked();
    const bool extracted = kit.ExtractSuccess;
    kit.CloseArchive();
    return extracted;
}

// --- compress and decompress ------------------------------------------------------

bool TDataTypesbase::Compress(const fs::path& Path) {
    try {
        return CompressProject(Path);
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

bool TDataTypesbase::CompressProject(const fs::path& Path) {
    ResetLastError();
    qarn::TBusyGuard busy;
    TOwnPath ownPath(*this);
    enum { kIntoArchive, kWriteBack, kRefused } mode;
    fs::path source;
    fs::path target;
    if (IsConnected()) {
        GetProjectPath(source);
        target = Path.empty() ? source : Path;
        const std::int32_t type = TZtWorkDatabase::GetDatabaseType();
        mode = type == ptNormal                                      ? kIntoArchive
               : type == ptCompressed && !SameFolder(target, source) ? kWriteBack
                                                                     : kRefused;
    } else {
        source = target = Path;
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
    GetDescription(ArchiveDescription);
    if (ArchiveDescription == "[no project]")
        ArchiveDescription.clear();
    if (mode == kWriteBack) {
        if (WorkCopy)
            WorkCopy->Close();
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
    PackedFiles.clear();
    if (!CompressFolder(target, source)) {
        ShowMessageString("3|Compress Project|OK|||||Compression failed.");
        finish();
        return false;
    }
    if (mode == kIntoArchive) {
        GetIdTable()->SetProjectKind(ptCompressed);
        GetIdTable()->Close();
        RemovePackedFiles(target, PackedFiles, true);
        WriteDatabaseDir(source);
    } else {
        RemovePackedFiles(target, PackedFiles, false);
    }
    finish();
    return true;
}

bool TDataTypesbase::Decompress(const fs::path& Path) {
    try {
        return DecompressProject(Path);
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

bool TDataTypesbase::DecompressProject(const fs::path& Path) {
    ResetLastError();
    qarn::TBusyGuard busy;
    TOwnPath ownPath(*this);
    if (IsConnected() &&
        (TZtWorkDatabase::GetDatabaseType() == ptNormal || (WorkCopy && WorkCopy->IsConnected())))
        Close();
    fs::path source;
    fs::path target;
    if (IsConnected()) {
        GetProjectPath(source);
        target = Path.empty() ? source : Path;
    } else {
        source = target = Path;
        Connect(Path);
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
        struct TRelease {
            TDataTypesbase& Db;
            TOpenDBTable& Register;
            ~TRelease() {
                Register.CloseTable();
                Db.UnlockDatabase();
            }
        } release{*this, openDb};
        if (openDb.IsOpenByOthers()) {
            ShowMessageString("3|Decompress Project|OK||Can't decompress project. Project in use "
                              "at another workstation.");
        } else {
            GetDescription(ArchiveDescription);
            if (ArchiveDescription == "[no project]")
                ArchiveDescription.clear();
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
                ShowMessageString("3|Decompress Project|OK||Decompression of the project failed. "
                                  "Please check available disk space in the TEMP directory");
            }
        }
    }
    if (inPlace && IsConnected())
        Close();
    return decompressed;
}

// --- open and close ---------------------------------------------------------------

void TDataTypesbase::MakeWorkFolder() {
    WorkTempFile = qarn::NewTempFileName("");
    WorkFolder =
        fs::absolute(qarn::GetModuleTempFolder() / (WorkTempFile.stem().string() + ".WRK"));
    fs::create_directories(WorkFolder);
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

void TDataTypesbase::EndCompressedOpen(bool Unregister) {
    WorkCopy.reset();
    if (Unregister)
        UnregisterSession();
    if (!WorkTempFile.empty()) {
        qarn::DeleteFolderTree(WorkFolder);
        RemoveFile(WorkTempFile);
    }
    WorkTempFile.clear();
    WorkFolder.clear();
    TZtWorkDatabase::Close();
}

bool TDataTypesbase::VersionCheckOfWorkFolder() {
    const TVersionCheckSteps steps{[this] { return LockDatabase(); }, [this] { UnlockDatabase(); },
                                   [] { return static_cast<std::int32_t>(ptTemporary); },
                                   [this] { WorkCopy->CheckModels(); }};
    return CheckProjectVersion(WorkFolder, ReadDataVersion(WorkFolder), steps, ModuleFolder);
}

bool TDataTypesbase::OpenCompressed() {
    bool unpack = true;
    bool go = false;
    {
        TOpenDBTable openDb(this);
        openDb.OpenTable();
        struct TClose {
            TOpenDBTable& Register;
            ~TClose() { Register.CloseTable(); }
        } close{openDb};
        if (openDb.CanOpen(ptCompressed)) {
            MakeWorkFolder();
            go = openDb.RegisterIfFree(WorkFolder, ptCompressed);
        } else if (openDb.IsOpenByMe()) {
            openDb.GetMyPath(WorkFolder);
            std::string name;
            if (ReadProjectNameAt(WorkFolder, name)) {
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
        if (unpack && !Decompress(WorkFolder)) {
            EndCompressedOpen(true);
            return false;
        }
        auto copy = std::make_unique<TZtWorkDatabase>("TMP" + Name());
        if (!copy->CopyDatabaseInfo(*this, WorkFolder)) {
            ShowMessageString("3|Open Project|OK||Unable to open temporary project.");
            EndCompressedOpen(unpack);
            return false;
        }
        WorkCopy = std::move(copy);
        if (!VersionCheckOfWorkFolder() || !WorkCopy->Open(WorkFolder)) {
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
    const bool connectedCopy = WorkCopy && WorkCopy->IsConnected();
    if (connectedCopy) {
        // The project takes over the working copy's identity: its name, the
        // larger data version and the project id.
        GetIdTable()->CopyIdentity(*WorkCopy->GetIdTable());
        GetIdTable()->Close();
        if (!Compress(WorkFolder)) {
            // The working copy with this session's changes stays, and so does
            // the register entry that leads this user back to it.
            WorkCopy.reset();
            WorkTempFile.clear();
            WorkFolder.clear();
            TZtWorkDatabase::Close();
            throw plat::Exception("The compressed project could not be written back; its working "
                                  "copy is kept.");
        }
    }
    WorkCopy.reset();
    UnregisterSession();
    TZtWorkDatabase::Close();
    // What a written-back copy leaves in its folder is no part of the
    // project (the engine's lock files), and a folder made for this open
    // holds nothing else of value: either goes whole. A folder an earlier
    // session left goes only when it is empty.
    std::error_code error;
    if (connectedCopy || !WorkTempFile.empty())
        qarn::DeleteFolderTree(WorkFolder);
    else if (!WorkFolder.empty() && fs::is_directory(WorkFolder, error) &&
             qarn::IsFolderEmpty(WorkFolder))
        qarn::RemoveFolder(WorkFolder);
    if (!WorkTempFile.empty())
        RemoveFile(WorkTempFile);
    WorkTempFile.clear();
    WorkFolder.clear();
}

// --- what the working copy serves --------------------------------------------------

TZtWorkDatabase* TDataTypesbase::Served() const {
    return WorkCopy && WorkCopy->IsConnected() ? WorkCopy.get() : nullptr;
}

} // namespace db50
