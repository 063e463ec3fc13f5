#include "plat/DeferredSync.h"

#include "PathText.h"
#include "plat/Exceptions.h"
#include "plat/FileFaults.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace plat {

namespace {

constexpr char kVariable[] = "ZT_DEFERRED_SYNC";
constexpr char kSeparator = '\n';
// Between a deferred folder and the name it is published as.
constexpr char kPublishedSeparator = '\t';

[[noreturn]] void RaiseUnflushed(const fs::path& path, int error) {
    throw EWriteError("Cannot flush \"" + path.string() + "\". " + std::strerror(error));
}

// An open file or folder of a tree being synced; closed when it goes.
class TSyncTarget {
public:
    TSyncTarget(fs::path path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~TSyncTarget() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TSyncTarget(TSyncTarget&& other) noexcept
        : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}
    TSyncTarget(const TSyncTarget&) = delete;
    TSyncTarget& operator=(const TSyncTarget&) = delete;
    TSyncTarget& operator=(TSyncTarget&&) = delete;

    const fs::path& Path() const { return path_; }

    // Asks the system to start writing the file's data back, so that the
    // files of a tree reach the disk together rather than one fsync after
    // the other. Only a hint: a refusal leaves it all to Sync.
    void StartWriteback() const {
        if (InjectedFileFault(TFileStep::WritebackHint, path_) == 0)
            ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    // Raises EWriteError when the data cannot be confirmed on the disk.
    void Sync() const {
        if (InjectedFileFault(TFileStep::Sync, path_) != 0 || ::fsync(fd_) != 0)
            RaiseUnflushed(path_, errno);
    }

private:
    fs::path path_;
    int fd_;
};

// The errno of an open that failed, 0 when the open succeeded.
int OpenForSync(const fs::path& path, bool folder, std::vector<TSyncTarget>& opened) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return errno;
    opened.emplace_back(path, fd);
    return 0;
}

// Files held open at once while a tree is synced: a project of many models
// has far more files than a process may keep open.
constexpr std::size_t kSyncBatch = 256;

// Syncs the files and folders of paths (a folder's entry true) in their order
// a batch at a time: each batch's files are opened and their writeback
// started, then each is synced. Raises for the first of paths that cannot be
// opened or synced, as syncing them one by one would.
void SyncInBatches(const std::vector<std::pair<fs::path, bool>>& paths) {
    for (std::size_t start = 0; start < paths.size(); start += kSyncBatch) {
        const std::size_t end = std::min(paths.size(), start + kSyncBatch);
        std::vector<TSyncTarget> opened;
        opened.reserve(end - start);
        int openError = 0;
        std::size_t i = start;
        for (; i < end && openError == 0; ++i)
            openError = OpenForSync(paths[i].first, paths[i].second, opened);
        for (std::size_t k = 0; k < opened.size(); ++k)
            if (!paths[start + k].second)
                opened[k].StartWriteback();
        for (const TSyncTarget& target : opened)
            target.Sync();
        if (openError != 0)
            RaiseUnflushed(paths[i - 1].first, openError);
    }
}

void SyncPath(const fs::path& path, bool folder) {
    SyncInBatches({{path, folder}});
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
    std::vector<std::pair<fs::path, bool>> paths;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_symlink())
            continue;
        if (entry.is_directory())
            paths.emplace_back(entry.path(), true);
        else if (entry.is_regular_file())
            paths.emplace_back(entry.path(), false);
    }
    paths.emplace_back(folder, true);
    SyncInBatches(paths);
}

void SyncFolderEntries(const fs::path& folder) {
    try {
        SyncPath(folder, true);
    } catch (const EWriteError&) {
        // The rename itself has been made; only its durability is unconfirmed.
    }
}

} // namespace plat
