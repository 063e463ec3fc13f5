// The project lock: a 5.1 project is opened by one session at a time.
//
// The opening session holds the lock file "DBID.lck" beside the identity table
// with an exclusive open-file-description lock for as long as the project is
// open, and copies its contents (the holder's user name and the time) into
// "DBID.nfo", which others read to say who holds the project. The operating
// system drops the lock with the process, so a lock file left by a session
// that ended abnormally is taken over silently. Only the holder deletes the
// lock file; a session that finds the file replaced after taking its lock
// starts again on the new file.
#pragma once

#include "contracts/db51/tb_abs.h"
#include "db51/ProjectLevelTable.h"
#include "qarn/L_BinStreamer.h"
#include <pdx/Table.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace plat {
class TFileLock;
}

namespace db51 {

class TDataTypesbaseInterface;

class TDBLockFile {
public:
    TDBLockFile();
    ~TDBLockFile();
    TDBLockFile(const TDBLockFile&) = delete;
    TDBLockFile& operator=(const TDBLockFile&) = delete;

    // Releases a held lock and points the object at folder.
    void SetProject(const std::filesystem::path& folder);
    // Takes the project's lock. A project held by another session shows
    // "Project is locked. Opened by user ... at ..." (when the information
    // file can be read) and answers False; a folder that cannot take the lock
    // file shows "Cannot create lock file ..." and answers False.
    bool Lock();
    // Deletes the lock file and releases the lock; the information file stays.
    void Unlock();

    bool Held() const { return held_; }
    const std::filesystem::path& ProjectFolder() const { return projectFolder_; }
    const std::filesystem::path& LockFileName() const { return lockFileName_; }
    std::filesystem::path InfoFileName() const;

private:
    // Opens and locks the lock file; null when the lock was refused (after
    // its message).
    std::unique_ptr<plat::TFileLock> TakeLockFile();
    void ShowHolder();
    void ShowCannotCreate();
    // Writes the holder's name and the time into the locked file and its copy
    // into the information file; False when the lock file cannot take them.
    bool WriteHolder(plat::TFileLock& file);

    std::filesystem::path projectFolder_;
    std::filesystem::path lockFileName_;
    bool held_ = false;
    std::unique_ptr<plat::TFileLock> lockStream_;
    qarn::TBinaryStreamer streamer_;
};

// One entry of the open-project register: which working folder a user on a
// computer uses for a compressed project. Texts are stored bytes.
struct TOpenDbRecord {
    std::string UserName; // at most 10 characters
    std::string Machine;  // at most 10 characters
    double DateTime = 0;
    std::string Path; // at most 255 characters
};

// The open-project register OPENDB: one entry per user and computer. The
// table is opened exclusively around each use (OpenTable ... CloseTable).
class TOpenDBTable : public TProjectLevelTable<TZtTableAbstract> {
public:
    explicit TOpenDBTable(TDataTypesbaseInterface* database);

    void CreateTable() override;
    // Creates a missing table; opens it exclusively, waiting a little while
    // another session holds it, and then failing with the engine's error.
    void OpenTable() override;
    void CloseTable() override;
    void FlushTable() override;
    void RefreshTable() override;
    void DeleteTable() override;

    // Records that this user on this computer works in path.
    void RegisterSession(const std::filesystem::path& path);
    void StoreRecord(const TOpenDbRecord& record);
    // The current entry; an entry without a readable time is stamped now.
    TOpenDbRecord ReadRecord();
    bool IsOpenByMe();
    // A normal project may always be opened; a compressed project or its
    // working copy only while nobody is registered.
    bool CanOpen();
    bool RegisterIfFree(const std::filesystem::path& path);
    void RemoveEntries(const std::string& user, const std::string& machine);
    // The folder of this user's entry; empty when there is none.
    std::filesystem::path GetMyPath();
    // The file the register is stored in.
    std::filesystem::path FileName() const { return table_.FileName(); }

    const std::string& OwnUser() const { return ownUser_; }
    const std::string& OwnMachine() const { return ownMachine_; }

private:
    // Moves to this user's first entry; False when there is none.
    bool FindOwnEntry();

    TDataTypesbaseInterface* database_;
    pdx::TTable table_;
    std::string ownUser_;
    std::string ownMachine_;
};

// The current local date and time as the lock and information files carry it.
std::string LockDateTimeText();

} // namespace db51
