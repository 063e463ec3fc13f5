#include "plat/DeferredSync.h"

#include "PathText.h"
#include "plat/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace fs = std::filesystem;

namespace plat {

namespace {

constexpr char kVariable[] = "ZT_DEFERRED_SYNC";
constexpr char kSeparator = '\n';
// Between a deferred folder and the name it is published as.
constexpr char kPublishedSeparator = '\t';

void SyncPath(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        throw EWriteError("Cannot flush \"" + path.string() + "\". " + std::strerror(errno));
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0)
        throw EWriteError("Cannot flush \"" + path.string() + "\". " + std::strerror(error));
}

struct TDeferredFolder {
    std::string_view Folder;
    std::string_view PublishedAs; // empty: the folder keeps its name
};

// The folder of list (the variable's value) whose tree holds path
// (canonical), if any.
std::optional<TDeferredFolder> FolderHolding(std::string_view list, const std::string& path) {
    for (std::size_t start = 0; start < list.size();) {
        const std::size_t end = std::min(list.find(kSeparator, start), list.size());
        const std::string_view entry = list.substr(start, end - start);
        start = end + 1;
        const std::size_t split = std::min(entry.find(kPublishedSeparator), entry.size());
        const std::string_view folder = entry.substr(0, split);
        if (LiesInTree(path, folder))
            return TDeferredFolder{folder, entry.substr(std::min(split + 1, entry.size()))};
    }
    return std::nullopt;
}

} // namespace

TDeferredSyncScope::TDeferredSyncScope() {
    if (const char* value = std::getenv(kVariable))
        previous_ = value;
}

TDeferredSyncScope::~TDeferredSyncScope() {
    if (previous_)
        ::setenv(kVariable, previous_->c_str(), 1);
    else
        ::unsetenv(kVariable);
}

void DeferSyncIn(const fs::path& folder, const fs::path& publishedAs) {
    std::string list;
    if (const char* value = std::getenv(kVariable))
        list = value;
    if (!list.empty())
        list += kSeparator;
    list += CanonicalText(folder);
    if (!publishedAs.empty())
        list += kPublishedSeparator + CanonicalText(publishedAs);
    ::setenv(kVariable, list.c_str(), 1);
}

bool AnySyncDeferred() {
    const char* list = std::getenv(kVariable);
    return list != nullptr && *list != '\0';
}

bool IsSyncDeferred(const fs::path& file) {
    // No folder deferred, most runs: nothing to compare the path with.
    const char* list = std::getenv(kVariable);
    if (list == nullptr || *list == '\0')
        return false;
    return FolderHolding(list, CanonicalText(file)).has_value();
}

fs::path PublishedPath(const fs::path& file) {
    const char* list = std::getenv(kVariable);
    if (list == nullptr)
        return file;
    const std::string path = CanonicalText(file);
    const std::optional<TDeferredFolder> folder = FolderHolding(list, path);
    if (!folder || folder->PublishedAs.empty())
        return file;
    return fs::path(folder->PublishedAs) / fs::path(path).lexically_relative(folder->Folder);
}

void SyncFolderTree(const fs::path& folder) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_symlink())
            continue;
        if (entry.is_directory())
            SyncPath(entry.path(), O_RDONLY | O_DIRECTORY);
        else if (entry.is_regular_file())
            SyncPath(entry.path(), O_RDONLY);
    }
    SyncPath(folder, O_RDONLY | O_DIRECTORY);
}

void SyncFolderEntries(const fs::path& folder) {
    try {
        SyncPath(folder, O_RDONLY | O_DIRECTORY);
    } catch (const EWriteError&) {
        // The rename itself has been made; only its durability is unconfirmed.
    }
}

} // namespace plat
