// The lock bytes a store takes in the table's folder: every open holds the
// table's own byte (TTableStore::Lock), and a second byte (TStoreLocks::WriteByte)
// is latched while the table's files are written or read.
#pragma once

#include "LockFiles.h"
#include <pdx/Errors.h>
#include <plat/Files.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <unistd.h>

namespace pdx {

// The byte of the lock file that stands for the table whose data file is
// dbFile: 1 + FNV-1a of its file name in capitals, modulo 2^30. The name is
// the path's text after its last delimiter (as path::filename takes it),
// read in place: every open asks for it.
inline std::int64_t LockByteOf(const std::filesystem::path& dbFile) {
    const std::string& text = dbFile.native();
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = text.rfind('/') + 1; i < text.size(); ++i)
        hash =
            (hash ^ static_cast<std::uint8_t>(std::toupper(static_cast<unsigned char>(text[i])))) *
            16777619u;
    return 1 + static_cast<std::int64_t>(hash % (1u << 30));
}

// The byte held while the table's files are written (exclusively) or read
// (shared) lies this far after the table's own byte.
inline constexpr std::int64_t kWriteByteOffset = std::int64_t{1} << 31;

[[noreturn]] inline void RaiseLocked(const std::filesystem::path& file) {
    RaiseEngineError(errTableLocked, "Table is busy or locked: " + file.string());
}

// Holds one byte of the lock file while it lives, waiting (a bounded time)
// while another open holds it the other way: exclusively while the table's
// files are written, shared while they are read. Without a lock file no
// other open writes the table.
class TFileLatch {
public:
    TFileLatch(const TLockFile& file, std::int64_t byte, plat::TLockKind kind,
               const std::filesystem::path& table) {
        if (!file.Valid())
            return;
        // A lock file opened only for reading carries no exclusive lock: it
        // waits until nobody else holds the byte.
        const bool hold = kind == plat::TLockKind::Shared || file.Writable();
        constexpr int kWaits = 30000; // milliseconds
        for (int waited = 0; hold ? !file.TryLock(kind, byte) : file.LockedByOther(kind, byte);
             ++waited) {
            if (waited >= kWaits)
                RaiseLocked(table);
            ::usleep(1000);
        }
        if (hold) {
            file_ = file;
            byte_ = byte;
        }
    }
    ~TFileLatch() {
        if (file_.Valid())
            file_.Unlock(byte_);
    }
    TFileLatch(const TFileLatch&) = delete;
    TFileLatch& operator=(const TFileLatch&) = delete;

private:
    TLockFile file_;
    std::int64_t byte_ = 0;
};

} // namespace pdx
