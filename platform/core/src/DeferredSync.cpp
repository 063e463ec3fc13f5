#include "plat/DeferredSync.h"

#include "PathText.h"
#include "plat/Exceptions.h"
#include "plat/FileFaults.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <system_error>
#include <thread>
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
    // The errno the fault seam fails this sync with, 0 when it lets it run.
    int InjectedSyncFault() const { return InjectedFileFault(TFileStep::Sync, path_); }
    // The errno of an fsync that failed (the data cannot be confirmed on
    // the disk), 0 when it succeeded.
    int Sync() const { return ::fsync(fd_) == 0 ? 0 : errno; }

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

// Threads that sync a batch together, and the fewest targets worth them. An
// fsync of a file whose blocks another fsync's journal commit already took
// still waits for the disk to flush its cache: one after the other, a tree
// of tiny files pays a flush per file, while fsyncs asked together are
// served by the same commits and flushes.
constexpr std::size_t kSyncThreads = 8;
constexpr std::size_t kSyncTogether = 4;

// fsyncs the first count of targets, together on several threads when there
// are enough of them, and answers each one's errno (0: synced). Every sync
// has ended when it returns.
std::vector<int> SyncTogether(const std::vector<TSyncTarget>& targets, std::size_t count) {
    std::vector<int> errors(count, 0);
    if (count < kSyncTogether) {
        for (std::size_t k = 0; k < count; ++k)
            errors[k] = targets[k].Sync();
        return errors;
    }
    std::atomic<std::size_t> next{0};
    const auto syncSome = [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < count;)
            errors[k] = targets[k].Sync();
    };
    std::vector<std::thread> helpers;
    const std::size_t wanted = std::min(kSyncThreads, count) - 1;
    helpers.reserve(wanted);
    try {
        while (helpers.size() < wanted)
            helpers.emplace_back(syncSome);
    } catch (const std::system_error&) {
        // No thread to be had: the ones started and this one sync them all.
    }
    syncSome();
    for (std::thread& helper : helpers)
        helper.join();
    return errors;
}

// Syncs the files and folders of paths (a folder's entry true) a batch at a
// time: each batch's files are opened and their writeback started, then all
// of them are synced together. The fault seam is asked for each sync in the
// order of paths, up to the first it fails. Raises for the first of paths
// that cannot be opened or synced, as syncing them one by one would; a
// batch's syncs have all ended before it raises or goes on.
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
        std::size_t refused = 0;
        int refusal = 0;
        while (refused < opened.size() && (refusal = opened[refused].InjectedSyncFault()) == 0)
            ++refused;
        const std::vector<int> errors = SyncTogether(opened, refused);
        for (std::size_t k = 0; k < refused; ++k)
            if (errors[k] != 0)
                RaiseUnflushed(opened[k].Path(), errors[k]);
        if (refused < opened.size())
            RaiseUnflushed(opened[refused].Path(), refusal);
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
// (canonical), or that is path when itself, if any.
std::optional<TDeferredFolder> FolderHolding(std::string_view list, const std::string& path,
                                             bool itself = false) {
    for (std::size_t start = 0; start < list.size();) {
        const std::size_t end = std::min(list.find(kSeparator, start), list.size());
        const std::string_view entry = list.substr(start, end - start);
        start = end + 1;
        const std::size_t split = std::min(entry.find(kPublishedSeparator), entry.size());
        const std::string_view folder = entry.substr(0, split);
        if (LiesInTree(path, folder) || (itself && path == folder))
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
    const std::optional<TDeferredFolder> folder = FolderHolding(list, path, true);
    if (!folder || folder->PublishedAs.empty())
        return file;
    const fs::path inside = fs::path(path).lexically_relative(folder->Folder);
    // The deferred folder itself takes the published name.
    return inside == "." ? fs::path(folder->PublishedAs) : fs::path(folder->PublishedAs) / inside;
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
