// The descriptors of the engine's lock files (PDXENGINE.LCK) through which
// the opens of this module take their lock bytes.
//
// The locks are open-file-description locks: opens are told apart by their
// descriptions, and two locks of one description on one byte merge, so that
// unlocking either drops both. In a folder of the user's, every open (every
// store, and every look before one) opens the lock file for itself, as
// before, and closing it drops whatever it still held.
//
// In a folder this process holds alone (one whose syncs it defers, see
// plat/DeferredSync.h: the temporary copy and the staging folder), the lock
// file is opened once and that descriptor is shared by every open of this
// module there until the folder is let go: forgotten (plat::ForgetFolderTree,
// as a project closes or the staging folder is published), moved or removed
// (the folder's notices), or no longer held. Its opens stay apart as if each
// had a description of its own: each byte's holders are counted here, a lock
// that another open here holds the other way is refused here, as the system
// would refuse it, and the shared description holds each byte the strongest
// way any open here holds it, from its first holder to its last. Other
// processes, and the other modules of this process (each has its own copy
// of the engine, and its own descriptor), thus see exactly the bytes they
// saw before. Before the descriptor is handed out again, the folder's
// notices must show the lock file standing as it was when opened; else it
// is let go and the file opened anew.
#pragma once

#include <plat/Files.h>

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace pdx {

struct THeldLockFile;

// One open's use of its folder's lock file: a value that names the
// descriptor (and, in a held folder, the open among those sharing it);
// copies name the same. Opened by Open, let go by Close.
class TLockFile {
public:
    TLockFile() = default;
    // A descriptor opened elsewhere, used as it is (never shared).
    TLockFile(int fd, bool writable) : fd_(fd), writable_(writable) {}

    // The folder's lock file for one open's locks, created when create and
    // absent; opened only for reading where it cannot be written; none
    // (Valid false) without one. In a held folder the descriptor kept there
    // is handed out once the folder's notices show the file standing as
    // opened.
    static TLockFile Open(const std::filesystem::path& folder, bool create);
    // The same where the caller knows whether the folder is held
    // (plat::FolderNamesKept) and asks StandsAsOpened itself as soon as it
    // has looked at the folder's names (which takes the notices in), before
    // it relies on anything found under the file's locks. Folder is the text
    // of the folder's path.
    static TLockFile OpenToCheck(std::string_view folder, bool create, bool held);
    // Whether the lock file is still the one at its folder's path, as the
    // notices taken in last show it; where not, the descriptor is let go
    // (closed with its last open) and the next Open opens the file anew.
    bool StandsAsOpened() const;
    // Releases every byte this open holds and lets the descriptor go (closed
    // unless other opens in a held folder still use it). Leaves it invalid.
    void Close();

    bool Valid() const { return fd_ >= 0; }
    // Opened for writing: exclusive locks can be taken through it.
    bool Writable() const { return writable_; }

    // Takes byte as kind without waiting; false when another open (here or
    // elsewhere) holds it the other way.
    bool TryLock(plat::TLockKind kind, std::int64_t byte) const;
    void Unlock(std::int64_t byte) const;
    // Whether another open holds byte so that kind could not be taken.
    bool LockedByOther(plat::TLockKind kind, std::int64_t byte) const;

private:
    static TLockFile Open(std::string_view folder, bool create, bool held, bool check);

    int fd_ = -1;
    bool writable_ = false;
    THeldLockFile* held_ = nullptr; // the shared descriptor of a held folder
    std::uint64_t open_ = 0;        // this open among those sharing it
};

} // namespace pdx
