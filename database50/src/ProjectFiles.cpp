#include "ProjectFiles.h"

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <unistd.h>

namespace db50 {

namespace {

bool SameNameIgnoringCase(const std::string& A, const std::string& B) {
    return A.size() == B.size() &&
           std::equal(A.begin(), A.end(), B.begin(), [](unsigned char a, unsigned char b) {
               return std::tolower(a) == std::tolower(b);
           });
}

} // namespace

std::filesystem::path ResolveProjectFile(const std::filesystem::path& Folder,
                                         const std::string& Name) {
    std::filesystem::path exact = Folder / Name;
    std::error_code error;
    if (std::filesystem::exists(exact, error))
        return exact;
    for (std::filesystem::directory_iterator it(Folder, error), end; !error && it != end;
         it.increment(error)) {
        if (SameNameIgnoringCase(it->path().filename().string(), Name))
            return it->path();
    }
    return exact;
}

void SyncFolder(const std::filesystem::path& Folder) {
    const int fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace db50
