/*
 * Opens a folder read-only and fsyncs it, so that changes to its entries reach the disk.
 */
#include "ProjectFiles.h"

#include <fcntl.h>
#include <unistd.h>

namespace db50 {

void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace db50
