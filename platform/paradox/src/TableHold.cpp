/*
 * Holds a table against writers. The folder's engine lock file is opened on first use, and each
 * hold keeps a shared latch on its table's write byte for its lifetime. It also names the files an
 * interrupted write left behind.
 */
#include "FileLatch.h"
#include "TableFiles.h"
#include <pdx/Table.h>
#include <pdx/TableHold.h>

#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace pdx {

namespace fs = std::filesystem;

TFolderLockFile::TFolderLockFile(fs::path folder) : folder_(std::move(folder)) {}

TFolderLockFile::~TFolderLockFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

int TFolderLockFile::Get() {
    // A failed open leaves fd_ negative, so the next call tries again.
    if (fd_ < 0)
        fd_ = ::open((folder_ / kEngineLockFile).c_str(), O_RDONLY | O_CLOEXEC);
    return fd_;
}

TTableHold::TTableHold(TFolderLockFile& lockFile, const fs::path& dbFile)
    : dbFile_(dbFile), latch_(std::make_unique<TFileLatch>(TLockFile(lockFile.Get(), false),
                                                           LockByteOf(dbFile) + kWriteByteOffset,
                                                           plat::TLockKind::Shared, dbFile)) {}

TTableHold::~TTableHold() = default;

// Looked for as an open looks for a journal: the folder is listed only
// when one is there.
std::vector<fs::path> TTableHold::UnfinishedWriteFiles() const {
    const TTableFiles files(dbFile_);
    // HasJournal can check the disk without listing the folder, so the folder is listed only when
    // a journal is there.
    const fs::path journal = files.HasJournal() ? files.Find(".JNL") : fs::path();
    if (journal.empty())
        return {};
    std::vector<fs::path> left{journal};
    for (fs::path& file : files.TemporaryFiles())
        left.push_back(std::move(file));
    return left;
}

} // namespace pdx
