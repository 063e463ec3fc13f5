#include "ProjectFiles.h"

#include <fcntl.h>
#include <unistd.h>

namespace db50 {

void SyncFolder(const std::filesystem::path& Folder) {
    const int fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace db50
