#include "db51/Opd_Pdx.h"

#include "RegisterTable.h"
#include "contracts/db51/ModelInfo.h"
#include "contracts/db51/db_intf.h"
#include "db51/Id_Pdx.h"
#include "db51/PdxDefs.h"
#include "plat/Exceptions.h"
#include "plat/Files.h"
#include "plat/Stream.h"
#include "plat/Text.h"
#include "plat/ui/MessagePresenter.h"
#include "qarn/L_Identity.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace db51 {

namespace {

constexpr const char* kLockFile = "DBID.lck";
constexpr const char* kInfoFile = "DBID.nfo";
// A holder that releases while we open its file makes us start again on the
// new file; more rounds than this mean the folder is being fought over.
constexpr int kLockAttempts = 20;

// True while file is still the file named name: the holder deletes the lock
// file before it releases its lock, so a lock taken on a file that is gone
// or replaced guards nothing.
bool StillNamed(const plat::TFileLock& file, const fs::path& name) {
    struct stat opened {};
    struct stat named {};
    if (fstat(file.Handle(), &opened) != 0 || stat(name.c_str(), &named) != 0)
        return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Replaces the file's contents with bytes: written over what it held, then
// cut to their length. A file emptied first and written anew would be
// flushed to the disk as it closes (the file system's guard for a file
// rewritten in place), which costs a lock file that is never synced
// milliseconds at every open of the project.
bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
}

} // namespace

std::string LockDateTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%d-%m-%Y %H:%M:%S", &local);
    return text;
}

TDBLockFile::TDBLockFile() = default;

TDBLockFile::~TDBLockFile() {
    Unlock();
}

void TDBLockFile::SetProject(const fs::path& folder) {
    Unlock();
    projectFolder_ = folder;
    lockFileName_ = plat::ResolveForCreate(folder / kLockFile);
}

fs::path TDBLockFile::InfoFileName() const {
    return plat::ResolveForCreate(projectFolder_ / kInfoFile);
}

bool TDBLockFile::Lock() {
    Unlock();
    std::error_code ec;
    if (projectFolder_.empty() || !fs::is_directory(projectFolder_, ec))
        return false;
    std::unique_ptr<plat::TFileLock> file = TakeLockFile();
    if (!file)
        return false;
    if (!WriteHolder(*file)) {
        // Nobody can learn who holds a lock file without contents; give it up.
        fs::remove(lockFileName_, ec);
        ShowCannotCreate();
        return false;
    }
    lockStream_ = std::move(file);
    held_ = true;
    return true;
}

std::unique_ptr<plat::TFileLock> TDBLockFile::TakeLockFile() {
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        std::unique_ptr<plat::TFileLock> file;
        bool heldByOther = false;
        try {
            file = std::make_unique<plat::TFileLock>(lockFileName_);
            if (!file->TryLock(plat::TLockKind::Exclusive)) {
                // Not held by anyone: a read-only lock file takes no write lock.
                heldByOther = file->LockedByOther(plat::TLockKind::Exclusive);
                file.reset();
            }
        } catch (const plat::Exception&) {
            // A folder that cannot take the file, or a file system without locks.
            file.reset();
        }
        if (!file) {
            if (heldByOther)
                ShowHolder();
            else
                ShowCannotCreate();
            return nullptr;
        }
        if (StillNamed(*file, lockFileName_))
            return file;
    }
    ShowCannotCreate();
    return nullptr;
}

bool TDBLockFile::WriteHolder(plat::TFileLock& file) {
    plat::TMemoryStream contents;
    streamer_.SetStream(&contents);
    streamer_.WriteString(plat::Utf8ToCp1252(qarn::Identity().UserName));
    streamer_.WriteString(LockDateTimeText());
    if (streamer_.Error() || !WriteAll(file.Handle(), contents.Bytes()))
        return false;
    // Without the information file others only miss the holder's name.
    const int info = ::open(InfoFileName().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (info >= 0) {
        WriteAll(info, contents.Bytes());
        ::close(info);
    }
    return true;
}

void TDBLockFile::Unlock() {
    if (!held_)
        return;
    // Delete while the lock is still ours, so that the file is never deleted
    // under another holder; a session waiting on the old file sees it gone.
    std::error_code ec;
    fs::remove(lockFileName_, ec);
    lockStream_.reset();
    held_ = false;
}

void TDBLockFile::ShowHolder() {
    std::string user;
    std::string time;
    try {
        plat::TFileStream info(InfoFileName(), plat::fmOpenRead);
        qarn::TBinaryStreamer reader;
        reader.SetStream(&info);
        reader.ReadString(user);
        if (reader.ReadString(time))
            return;
    } catch (const plat::Exception&) {
        return;
    }
    plat::ui::MessagePresenter().ShowStandardMessage(
        plat::ui::TStandardKind::Information,
        plat::Format("Project is locked. Opened by user %s at %s",
                     {plat::Cp1252ToUtf8(user), plat::Cp1252ToUtf8(time)}));
}

void TDBLockFile::ShowCannotCreate() {
    plat::ui::MessagePresenter().ShowStandardMessage(
        plat::ui::TStandardKind::Error,
        plat::Format("Cannot create lock file %s", {lockFileName_.string()}));
}

// --- TOpenDBTable ---------------------------------------------------------------

namespace {

constexpr std::size_t kNameLength = 10;
constexpr std::size_t kPathLength = 255;

} // namespace

TOpenDBTable::TOpenDBTable(TDataTypesbaseInterface* database)
    : database_(database), ownUser_(RegisterText(qarn::Identity().UserName, kNameLength)),
      ownMachine_(RegisterText(qarn::Identity().ComputerName, kNameLength)) {
    table_.SetDatabaseName(database->GetProjectPath());
    table_.SetTableName("OPENDB");
}

void TOpenDBTable::CreateTable() {
    pdx::CreateTableFromDefs(table_, kOpenDbFieldDefs, kOpenDbIndexDefs);
}

void TOpenDBTable::OpenTable() {
    OpenRegisterTable(table_, kOpenDbFieldDefs, kOpenDbIndexDefs);
}

void TOpenDBTable::CloseTable() {
    CloseRegisterTable(table_);
}

void TOpenDBTable::FlushTable() {
    FlushRegisterTable(table_);
}

void TOpenDBTable::RefreshTable() {
    RefreshRegisterTable(table_);
}

void TOpenDBTable::DeleteTable() {
    DeleteRegisterTable(table_);
}

void TOpenDBTable::RegisterSession(const fs::path& path) {
    StoreRecord({ownUser_, ownMachine_, Now(), RegisterText(path.string(), kPathLength)});
}

void TOpenDBTable::StoreRecord(const TOpenDbRecord& record) {
    if (table_.FindKey({record.UserName, record.Machine})) {
        table_.Edit();
    } else {
        table_.Insert();
        table_.FieldByName("USERNAME").SetAsString(record.UserName);
        table_.FieldByName("MACHINE").SetAsString(record.Machine);
    }
    table_.FieldByName("DATETIME").SetAsDateTime(record.DateTime);
    table_.FieldByName("PATH").SetAsString(record.Path);
    table_.Post();
}

TOpenDbRecord TOpenDBTable::ReadRecord() {
    TOpenDbRecord record;
    record.UserName = table_.FieldByName("USERNAME").AsString();
    record.Machine = table_.FieldByName("MACHINE").AsString();
    record.Path = table_.FieldByName("PATH").AsString();
    if (table_.FieldByName("DATETIME").IsNull()) {
        record.DateTime = Now();
        table_.Edit();
        table_.FieldByName("DATETIME").SetAsDateTime(record.DateTime);
        table_.Post();
    } else {
        record.DateTime = table_.FieldByName("DATETIME").AsDateTime();
    }
    return record;
}

bool TOpenDBTable::FindOwnEntry() {
    for (table_.First(); !table_.Eof(); table_.Next())
        if (table_.FieldByName("USERNAME").AsString() == ownUser_ &&
            table_.FieldByName("MACHINE").AsString() == ownMachine_)
            return true;
    return false;
}

bool TOpenDBTable::IsOpenByMe() {
    return FindOwnEntry();
}

bool TOpenDBTable::CanOpen() {
    table_.First();
    switch (database_->GetDatabaseType()) {
    case kProjectNormal:
        return true;
    case kProjectCompressed:
    case kProjectWorkingCopy:
        return table_.IsEmpty();
    default:
        return false;
    }
}

bool TOpenDBTable::RegisterIfFree(const fs::path& path) {
    if (!CanOpen())
        return false;
    RegisterSession(path);
    return true;
}

void TOpenDBTable::RemoveEntries(const std::string& user, const std::string& machine) {
    table_.SetRange({user, machine}, {user, machine});
    while (!table_.Eof())
        table_.Delete();
    table_.CancelRange();
}

fs::path TOpenDBTable::GetMyPath() {
    if (!FindOwnEntry())
        return {};
    return fs::path(plat::Cp1252ToUtf8(table_.FieldByName("PATH").AsString()));
}

} // namespace db51
