// Files and folders as the system expects them on a Windows file system:
// case-insensitive lookup of project files, Windows wildcards, folder listings
// with attributes, the process's temporary folder and file locks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// --- Names -----------------------------------------------------------------

// Compares two UTF-8 file names the way Windows does: letters of ASCII and of
// Latin-1 compare without regard to case.
bool SameFileName(std::string_view a, std::string_view b);
// The form of name that SameFileName compares: two names are the same file
// name exactly when these are equal (a key for many names at once).
std::u32string FoldedFileName(std::string_view name);

// Windows wildcard match of name against mask, without regard to case: '*'
// matches any run of characters, '?' one character (or none at the end of the
// name or before a '.'), and a '.' followed only by wildcards also matches the
// end of a name, so "*.*" matches names without a dot too.
bool MatchesMask(std::string_view name, std::string_view mask);

// The text of folder / name for a relative name, as the path would spell
// it, made without taking a path apart: for names handed to the system.
std::string JoinedPathText(const std::filesystem::path& folder, std::string_view name);
// The same for the text of the folder's path.
std::string JoinedPathText(std::string_view folder, std::string_view name);

// --- Case-insensitive resolver ---------------------------------------------

// The existing path whose components equal path's without regard to case, or
// nothing. Where a folder holds several entries that differ only by case, the
// one spelt exactly as asked wins, else the first in sorted (byte) order.
std::optional<std::filesystem::path> ResolveExisting(const std::filesystem::path& path);

// The entry of folder (taken as spelled) that name denotes without regard to
// case, chosen among several as ResolveExisting chooses, or nothing.
std::optional<std::string> FindEntryNoCase(const std::filesystem::path& folder,
                                           const std::string& name);

// Answers path with its longest existing leading part resolved as
// ResolveExisting does and the rest kept as given: where a file that may not
// exist yet is to be read or made inside a project folder.
std::filesystem::path ResolveForCreate(const std::filesystem::path& path);
// The same, telling whether all of it exists (as ResolveExisting finds it).
std::filesystem::path ResolveForCreate(const std::filesystem::path& path, bool& exists);

// --- Folder listings -------------------------------------------------------

struct TFileEntry {
    std::string Name; // as on disk
    bool Directory = false;
    bool Hidden = false;   // the name starts with '.'
    bool ReadOnly = false; // the owner may not write it
    bool Special = false;  // neither a file nor a folder (a named pipe, a device), links followed
    std::int64_t Size = 0;
    std::filesystem::file_time_type ModifyTime;
};

// How much a listing tells of each entry. Kinds fills in Name, Directory,
// Hidden and Special alone, from what the folder's entries say of themselves:
// an entry is looked at only where they do not say (a link, which is
// followed, or a file system that keeps no kinds). Full looks at every entry
// for its size, time and write permission as well.
enum class TListDetail { Kinds, Full };

// The entries of folder (without "." and "..") whose names match mask, sorted
// by name. A missing folder lists nothing; an unreadable one raises plat::Exception.
// A folder that keeps its listing (plat/FolderNames.h) answers from it.
std::vector<TFileEntry> ListFolder(const std::filesystem::path& folder, std::string_view mask = "*",
                                   TListDetail detail = TListDetail::Full);

// --- Copies and renames ------------------------------------------------------

// Copies source into the new file target (which must not exist yet), with
// source's permission bits and modification time. A copy that fails at any
// point (a full disk, a failed write, time or close) removes what it wrote of
// target and answers false with errno telling why, so that no partial file
// stays behind. A source that is no regular file (a named pipe, a device) is
// refused without waiting on it.
bool CopyToNewFile(const std::filesystem::path& source, const std::filesystem::path& target);

// Renames from to the path to (a file, or a folder onto a missing or empty
// folder) in one step of the file system; answers false with errno telling why.
bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Puts the file from in the place of the file to, in one step as RenameFile
// does: the two names are exchanged, then from's name (the old file now) is
// removed. A rename that replaces a file makes ext4 write the new file's
// data out at once; the exchange does not, so that a file written without a
// sync (or synced already) replaces another without a wait on the disk.
// Where no exchange can be made (to is missing, the file system has none)
// the file is renamed. Answers false, with errno telling why, when neither
// is made; a leftover of from that cannot be removed is not a failure.
bool ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes path: a file or a link (never what it leads to), or a folder with
// everything in it, each entry taken from its folder's listing (one open and
// listing per folder, one removal per entry). A missing path is no failure;
// false when something stays.
bool RemoveTree(const std::filesystem::path& path);
// Removes what the folder holds as RemoveTree would, but for the entry named
// leftOut directly in it; the folder stays. A missing folder is no failure;
// false when something else stays.
bool EmptyFolderBut(const std::filesystem::path& folder, const std::string& leftOut);

// --- Temporary folder --------------------------------------------------------

// A folder under $TMPDIR (else /tmp) that belongs to this process and to this
// deliverable: made on first use, removed with its contents at exit or by
// RemoveProcessTempFolder. Its name carries the process id, and the process
// holds a lock on a file inside it for as long as it lives.
const std::filesystem::path& ProcessTempFolder();
void RemoveProcessTempFolder();

// Removes the temporary folders that processes left behind when they ended
// without removing them (killed, crashed): those whose process no longer
// exists, whose lock nobody holds and that hold no folder marked to outlive
// its process that is still wanted. Answers how many it removed.
int RemoveOrphanedTempFolders();

// Marks folder, made inside a temporary folder, as one that must outlive the
// process that made it: a working copy that a later session takes up again,
// found through the register file that names it (its name stored there as
// Windows-1252 bytes). The temporary folder that holds it stays, at the
// process's exit and after its crash, until the marked folder is removed or
// its register no longer holds its name; a register that cannot be read
// keeps it. A folder whose register lies in a temporary folder itself (a
// throwaway copy, which no later session opens) is not marked.
void MarkToOutliveProcess(const std::filesystem::path& folder,
                          const std::filesystem::path& registerFile);

// Whether path is, or lies inside, a temporary folder of any deliverable of
// any process (each deliverable keeps its own): the copies and work files
// made there are nobody's project folder.
bool IsInsideTempFolder(const std::filesystem::path& path);

// Whether a process with this id exists (a zombie counts until it is reaped).
bool ProcessExists(int processId);

// --- Locks -------------------------------------------------------------------

enum class TLockKind { Shared, Exclusive };

// Open-file-description locks on a range of an open file (length 0: to the
// end of the file, however long). They belong to the open file, not to the
// process: two opens in one process exclude each other as two processes do.
bool TryLockRange(int fd, TLockKind kind, std::int64_t start = 0, std::int64_t length = 0);
void UnlockRange(int fd, std::int64_t start = 0, std::int64_t length = 0);
// True when a lock of another open file would refuse kind on the range.
bool RangeLockedByOther(int fd, TLockKind kind, std::int64_t start = 0, std::int64_t length = 0);
// Whether another open file holds a lock on file, without creating it: false
// when the file does not exist; raises plat::Exception when it cannot be
// opened or tested.
bool FileLockHeld(const std::filesystem::path& file);

// A file opened for locking: the lock is released when the object goes.
// The file is created when absent and never deleted here.
class TFileLock {
public:
    explicit TFileLock(const std::filesystem::path& fileName); // raises EFOpenError
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    bool TryLock(TLockKind kind);
    void Unlock();
    bool LockedByOther(TLockKind kind) const;
    bool Locked() const { return locked_; }
    int Handle() const { return fd_; }

private:
    int fd_ = -1;
    bool locked_ = false;
};

} // namespace plat
