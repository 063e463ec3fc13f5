#include "FileLatch.h"
#include "TableFiles.h"
#include <pdx/Table.h>
#include <pdx/TableHold.h>

#include <fcntl.h>
#include <unistd.h>

namespace pdx {

namespace fs = std::filesystem;

TTableHold::TTableHold(const fs::path& dbFile) : dbFile_(dbFile) {
    fd_ = ::open((dbFile.parent_path() / kEngineLockFile).c_str(), O_RDONLY | O_CLOEXEC);
    try {
        latch_ = std::make_unique<TFileLatch>(fd_, LockByteOf(dbFile) + kWriteByteOffset,
                                              plat::TLockKind::Shared, dbFile);
    } catch (...) {
        if (fd_ >= 0)
            ::close(fd_);
        throw;
    }
}

TTableHold::~TTableHold() {
    latch_.reset();
    if (fd_ >= 0)
        ::close(fd_);
}

// Looked for as an open looks for a journal: the folder is listed only
// when one is there.
std::vector<fs::path> TTableHold::UnfinishedWriteFiles() const {
    const TTableFiles files(dbFile_);
    const fs::path journal = files.HasJournal() ? files.Find(".JNL") : fs::path();
    if (journal.empty())
        return {};
    std::vector<fs::path> left{journal};
    for (fs::path& file : files.TemporaryFiles())
        left.push_back(std::move(file));
    return left;
}

} // namespace pdx
