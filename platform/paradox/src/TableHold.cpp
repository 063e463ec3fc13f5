#include "FileLatch.h"
#include "Journal.h"
#include <pdx/Table.h>
#include <pdx/TableHold.h>
#include <plat/Files.h>
#include <plat/FolderNames.h>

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

std::vector<fs::path> TTableHold::UnfinishedWriteFiles() const {
    const fs::path journal = JournalPath(dbFile_);
    std::error_code ec;
    if (!fs::exists(journal, ec))
        return {};
    std::vector<fs::path> files{journal};
    const std::string prefix = dbFile_.stem().string() + ".";
    const fs::path folder = dbFile_.parent_path();
    const plat::TFolderNames names = plat::FolderNames(folder);
    for (const std::string& name : *names)
        if (name.size() > prefix.size() &&
            plat::SameFileName(name.substr(0, prefix.size()), prefix) &&
            name.find(".~", prefix.size()) != std::string::npos)
            files.push_back(folder / name);
    return files;
}

} // namespace pdx
