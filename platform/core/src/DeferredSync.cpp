#include "plat/DeferredSync.h"

#include "FolderEntries.h"
#include "PathText.h"
#include "ProcessStamp.h"
#include "plat/Exceptions.h"
#include "plat/FileFaults.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace plat {

namespace {

// The deferred folders, stamped by the process that set them: one inherited
// from whoever started this process names folders of another run, whose
// files this process must sync as any others.
constexpr char kVariable[] = "ZT_DEFERRED_SYNC";
constexpr char kSeparator = '\n';
// Between a deferred folder and the name it is published as.
constexpr char kPublishedSeparator = '\t';

// Descriptors kept for the pass that syncs a published folder's tree, one
// per file: "<stamp>\n" then "<descriptor> <device> <inode>\n" for each.
constexpr char kOwedVariable[] = "ZT_OWED_SYNCS";
// Descriptors kept at most; a file beyond them is opened by the pass.
constexpr std::size_t kOwedAtMost = 256;

struct TOwedSync {
    int Fd = -1;
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const TOwedSync&) const = default;
};

std::string OwedEntry(dev_t device, ino_t inode) {
    return ' ' + std::to_string(device) + ' ' + std::to_string(inode) + '\n';
}

std::vector<TOwedSync> ParseOwed(const char* list) {
    std::vector<TOwedSync> owed;
    const std::optional<std::string_view> entries = StampedByThisProcess(list);
    if (!entries)
        return owed;
    const char* at = entries->data();
    const char* const end = at + entries->size();
    while (at < end) {
        TOwedSync entry;
        auto read = std::from_chars(at, end, entry.Fd);
        if (read.ec == std::errc() && read.ptr < end)
            read = std::from_chars(read.ptr + 1, end, entry.Device);
        if (read.ec == std::errc() && read.ptr < end)
            read = std::from_chars(read.ptr + 1, end, entry.Inode);
        if (read.ec != std::errc() || read.ptr == end || *read.ptr != '\n')
            break;
        owed.push_back(entry);
        at = read.ptr + 1;
    }
    return owed;
}

std::vector<TOwedSync> OwedSyncs() {
    return ParseOwed(std::getenv(kOwedVariable));
}

void SetOwedSyncs(const std::vector<TOwedSync>& owed) {
    if (owed.empty()) {
        ::unsetenv(kOwedVariable);
        return;
    }
    std::string list;
    for (const TOwedSync& entry : owed)
        list += std::to_string(entry.Fd) + OwedEntry(entry.Device, entry.Inode);
    SetProcessValue(kOwedVariable, list);
}

// Whether a lock, of any open of the file, lies on the file open as fd. A
// kept duplicate would hold its open's locks beyond the writer's close.
bool LockedAny(int fd) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    return ::fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
}

// Whether fd leaves the process most of the descriptors it may hold: one
// kept for a pass must never make a later open fail. The limit is read once.
bool LowDescriptor(int fd) {
    static const rlim_t limit = [] {
        struct rlimit limits {};
        return ::getrlimit(RLIMIT_NOFILE, &limits) == 0 ? limits.rlim_cur : 0;
    }();
    return limit == RLIM_INFINITY || static_cast<rlim_t>(fd) < limit / 2;
}

// Keeps a duplicate of fd for the pass that syncs its folder, unless the
// file has one kept already, is locked, or too many are kept.
void OweSync(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return;
    const std::optional<std::string_view> entries =
        StampedByThisProcess(std::getenv(kOwedVariable));
    const std::string entry = OwedEntry(info.st_dev, info.st_ino);
    if (entries && entries->find(entry) != std::string_view::npos)
        return;
    const auto kept = entries ? std::count(entries->begin(), entries->end(), '\n') : 0;
    if (static_cast<std::size_t>(kept) >= kOwedAtMost || ProcessStamp().empty() || LockedAny(fd))
        return;
    const int duplicate = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0)
        return;
    if (!LowDescriptor(duplicate)) {
        ::close(duplicate);
        return;
    }
    SetProcessValue(kOwedVariable,
                    std::string(entries.value_or("")) + std::to_string(duplicate) + entry);
}

[[noreturn]] void RaiseUnflushed(const fs::path& path, int error) {
    throw EWriteError("Cannot flush \"" + path.string() + "\". " + std::strerror(error));
}

// A file or folder of a tree being synced, open while its batch is synced
// (a folder from its listing on, where that open serves both; a file whose
// writer left a descriptor for the pass, through that one, which the pass
// closes); closed when it goes.
class TSyncTarget {
public:
    TSyncTarget(fs::path path, bool folder, int fd = -1, bool ownsFd = true)
        : path_(std::move(path)), folder_(folder), fd_(fd), ownsFd_(ownsFd) {}
    ~TSyncTarget() { Close(); }
    TSyncTarget(TSyncTarget&& other) noexcept
        : path_(std::move(other.path_)), folder_(other.folder_), fd_(std::exchange(other.fd_, -1)),
          ownsFd_(other.ownsFd_), writeback_(other.writeback_) {}
    TSyncTarget(const TSyncTarget&) = delete;
    TSyncTarget& operator=(const TSyncTarget&) = delete;
    TSyncTarget& operator=(TSyncTarget&&) = delete;

    const fs::path& Path() const { return path_; }

    // Opens it unless it is open already: the errno of an open that failed,
    // 0 when it is open.
    int Open() {
        if (fd_ < 0)
            fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | (folder_ ? O_DIRECTORY : 0));
        return fd_ < 0 ? errno : 0;
    }
    void Close() {
        const int fd = std::exchange(fd_, -1);
        if (fd >= 0 && ownsFd_)
            ::close(fd);
    }

    // Whether the file's writeback is to be started ahead of its sync
    // (StartWriteback), as the fault seam decides: asked in the order of a
    // tree's files, before the syncs run.
    void AskWriteback() {
        writeback_ = !folder_ && InjectedFileFault(TFileStep::WritebackHint, path_) == 0;
    }
    // Asks the system to start writing the file's data back, so that the
    // files of a tree reach the disk together rather than one fsync after
    // the other. Only a hint: a refusal leaves it all to Sync.
    void StartWriteback() const {
        if (writeback_)
            ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    // The errno the fault seam fails this sync with, 0 when it lets it run.
    int InjectedSyncFault() const { return InjectedFileFault(TFileStep::Sync, path_); }
    // The errno of an fsync that failed (the data cannot be confirmed on
    // the disk), 0 when it succeeded.
    int Sync() const { return ::fsync(fd_) == 0 ? 0 : errno; }

private:
    fs::path path_;
    bool folder_;
    int fd_;
    bool ownsFd_;
    bool writeback_ = false;
};

// The descriptors a pass over a tree finds kept for its files: each file
// the listing meets takes the one kept for its inode. All of them are
// closed, and taken off the list, when the pass ends, synced or not; so are
// those of files deleted since they were kept, which nothing lists any more.
// The others stay for the pass over their own tree.
class TOwedForPass {
public:
    TOwedForPass() : owed_(OwedSyncs()), taken_(owed_.size(), false) {}
    ~TOwedForPass() {
        if (owed_.empty())
            return;
        std::vector<TOwedSync> left;
        for (std::size_t i = 0; i < owed_.size(); ++i) {
            struct stat info {};
            if (taken_[i] || (::fstat(owed_[i].Fd, &info) == 0 && info.st_nlink == 0))
                ::close(owed_[i].Fd);
            else
                left.push_back(owed_[i]);
        }
        SetOwedSyncs(left);
    }
    TOwedForPass(const TOwedForPass&) = delete;
    TOwedForPass& operator=(const TOwedForPass&) = delete;

    bool Empty() const { return owed_.empty(); }

    // The descriptor kept for the file info describes, -1 when none.
    int Take(const struct stat& info) {
        for (std::size_t i = 0; i < owed_.size(); ++i)
            if (owed_[i].Inode == info.st_ino && owed_[i].Device == info.st_dev) {
                taken_[i] = true;
                return owed_[i].Fd;
            }
        return -1;
    }

private:
    std::vector<TOwedSync> owed_;
    std::vector<bool> taken_;
};

// Files held open at once while a tree is synced: a project of many models
// has far more files than a process may keep open.
constexpr std::size_t kSyncBatch = 256;
// Folders of a tree kept open from their listing to their sync; those beyond
// are opened a second time, for their sync.
constexpr std::size_t kKeptFolders = 128;

// Threads that sync a batch together, and the fewest targets worth them. An
// fsync of a file whose blocks another fsync's journal commit already took
// still waits for the disk to flush its cache: one after the other, a tree
// of tiny files pays a flush per file, while fsyncs asked together are
// served by the same commits and flushes.
constexpr std::size_t kSyncThreads = 8;
constexpr std::size_t kSyncTogether = 4;

// Starts the writeback of the count targets from first and fsyncs them,
// together on several threads when there are enough of them, and answers
// each one's errno (0: synced). Every thread starts writebacks while any is
// left to start, and only then syncs: the writebacks are all under way
// before the syncs wait for them. Every sync has ended when it returns.
std::vector<int> SyncTogether(const std::vector<TSyncTarget>& targets, std::size_t first,
                              std::size_t count) {
    std::vector<int> errors(count, 0);
    std::atomic<std::size_t> nextWriteback{0};
    std::atomic<std::size_t> nextSync{0};
    const auto syncSome = [&] {
        for (std::size_t k; (k = nextWriteback.fetch_add(1)) < count;)
            targets[first + k].StartWriteback();
        for (std::size_t k; (k = nextSync.fetch_add(1)) < count;)
            errors[k] = targets[first + k].Sync();
    };
    std::vector<std::thread> helpers;
    const std::size_t wanted = count < kSyncTogether ? 0 : std::min(kSyncThreads, count) - 1;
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

// Syncs targets a batch at a time: each batch's files and folders are
// opened (unless open already), then the files' writeback is started and
// all of them are synced together, and closed. The fault seam is asked for
// each file's writeback, then for each sync in the order of targets, up to
// the first it fails. Raises for the first of targets that cannot be opened
// or synced, as syncing them one by one would; a batch's syncs have all
// ended before it raises or goes on.
void SyncInBatches(std::vector<TSyncTarget>& targets) {
    for (std::size_t start = 0; start < targets.size(); start += kSyncBatch) {
        const std::size_t end = std::min(targets.size(), start + kSyncBatch);
        int openError = 0;
        std::size_t i = start;
        for (; i < end && openError == 0; ++i)
            openError = targets[i].Open();
        const std::size_t opened = i - start - (openError != 0 ? 1 : 0);
        for (std::size_t k = start; k < start + opened; ++k)
            targets[k].AskWriteback();
        std::size_t refused = 0;
        int refusal = 0;
        while (refused < opened && (refusal = targets[start + refused].InjectedSyncFault()) == 0)
            ++refused;
        const std::vector<int> errors = SyncTogether(targets, start, refused);
        for (std::size_t k = 0; k < refused; ++k)
            if (errors[k] != 0)
                RaiseUnflushed(targets[start + k].Path(), errors[k]);
        if (refused < opened)
            RaiseUnflushed(targets[start + refused].Path(), refusal);
        if (openError != 0)
            RaiseUnflushed(targets[i - 1].Path(), openError);
        for (std::size_t k = start; k < end; ++k)
            targets[k].Close();
    }
}

// Adds the files and folders under the folder open as fd (path) to targets,
// each folder before what it holds, but for a file named leftOut directly
// in it; links and special files are passed over. A file is synced through
// the descriptor owed keeps for it, if any. A folder is listed through a
// descriptor that is kept for its sync while fewer than kKeptFolders are
// kept (counted in kept). Raises when a folder cannot be opened or read.
void ListTree(int fd, const fs::path& path, const std::string& leftOut, TOwedForPass& owed,
              std::vector<TSyncTarget>& targets, std::size_t& kept) {
    struct TEntry {
        std::string Name;
        bool Folder;
        int OwedFd;
    };
    std::vector<TEntry> entries;
    const bool read = ForEachEntryAt(fd, [&](const char* name, unsigned char type) {
        struct stat info {};
        const bool looked = (type == DT_UNKNOWN || (type == DT_REG && !owed.Empty())) &&
                            ::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (looked)
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        if (type == DT_DIR)
            entries.push_back({name, true, -1});
        else if (type == DT_REG && name != leftOut)
            entries.push_back({name, false, looked ? owed.Take(info) : -1});
    });
    if (!read)
        RaiseUnflushed(path, errno);
    for (const auto& [name, folder, owedFd] : entries) {
        if (!folder) {
            // A kept descriptor is closed with the others when the pass ends.
            targets.emplace_back(path / name, false, owedFd, owedFd < 0);
            continue;
        }
        const int child =
            ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0)
            RaiseUnflushed(path / name, errno);
        const std::size_t listed = targets.size();
        targets.emplace_back(path / name, true, child);
        ListTree(child, path / name, {}, owed, targets, kept);
        if (kept < kKeptFolders)
            ++kept;
        else
            targets[listed].Close();
    }
}

void SyncPath(const fs::path& path, bool folder) {
    std::vector<TSyncTarget> targets;
    targets.emplace_back(path, folder);
    SyncInBatches(targets);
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

// The list of deferred folders this process set; none when it set none,
// whatever it inherited.
std::optional<std::string_view> DeferredList() {
    return StampedByThisProcess(std::getenv(kVariable));
}

} // namespace

TDeferredSyncScope::TDeferredSyncScope() {
    if (const char* value = std::getenv(kVariable))
        previous_ = value;
    if (const char* value = std::getenv(kOwedVariable))
        previousOwed_ = value;
}

TDeferredSyncScope::~TDeferredSyncScope() {
    if (previous_)
        ::setenv(kVariable, previous_->c_str(), 1);
    else
        ::unsetenv(kVariable);
    // What was kept since the scope began is for folders no longer deferred:
    // no pass will take it. What a pass took since is closed already.
    const std::vector<TOwedSync> owed = OwedSyncs();
    if (owed.empty())
        return;
    const std::vector<TOwedSync> before =
        ParseOwed(previousOwed_ ? previousOwed_->c_str() : nullptr);
    std::vector<TOwedSync> left;
    for (const TOwedSync& entry : owed)
        if (std::find(before.begin(), before.end(), entry) != before.end())
            left.push_back(entry);
        else
            ::close(entry.Fd);
    SetOwedSyncs(left);
}

void DeferSyncIn(const fs::path& folder, const fs::path& publishedAs) {
    std::string list = ProcessValue(kVariable).value_or("");
    if (!list.empty())
        list += kSeparator;
    list += CanonicalText(folder);
    if (!publishedAs.empty())
        list += kPublishedSeparator + CanonicalText(publishedAs);
    SetProcessValue(kVariable, list);
}

bool AnySyncDeferred() {
    const std::optional<std::string_view> list = DeferredList();
    return list && !list->empty();
}

namespace {

// The deferred folder whose tree holds path (or that is path, when itself),
// if any. No folder deferred, most runs: nothing to compare the path with.
std::optional<TDeferredFolder> DeferredFolderOf(const fs::path& path, bool itself = false) {
    const std::optional<std::string_view> list = DeferredList();
    if (!list || list->empty())
        return std::nullopt;
    return FolderHolding(*list, CanonicalText(path), itself);
}

} // namespace

bool IsSyncDeferred(const fs::path& file) {
    return DeferredFolderOf(file).has_value();
}

bool IsSyncDeferredInside(const fs::path& folder) {
    return DeferredFolderOf(folder, true).has_value();
}

bool DeferFileSync(int fd, const fs::path& file) {
    const std::optional<TDeferredFolder> folder = DeferredFolderOf(file);
    if (!folder)
        return false;
    // Only a folder built to be published is synced whole; a throwaway one
    // never is, and keeps nothing.
    if (!folder->PublishedAs.empty())
        OweSync(fd);
    return true;
}

fs::path PublishedPath(const fs::path& file) {
    const std::optional<std::string_view> list = DeferredList();
    if (!list)
        return file;
    const std::string path = CanonicalText(file);
    const std::optional<TDeferredFolder> folder = FolderHolding(*list, path, true);
    if (!folder || folder->PublishedAs.empty())
        return file;
    const fs::path inside = fs::path(path).lexically_relative(folder->Folder);
    // The deferred folder itself takes the published name.
    return inside == "." ? fs::path(folder->PublishedAs) : fs::path(folder->PublishedAs) / inside;
}

void SyncFolderTree(const fs::path& folder, const std::string& leftOut) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        RaiseUnflushed(folder, errno);
    // The folder is synced last, through the descriptor it was listed by.
    TSyncTarget root(folder, true, fd);
    TOwedForPass owed;
    std::vector<TSyncTarget> targets;
    std::size_t kept = 0;
    ListTree(fd, folder, leftOut, owed, targets, kept);
    targets.push_back(std::move(root));
    SyncInBatches(targets);
}

void SyncFolderEntries(const fs::path& folder) {
    try {
        SyncPath(folder, true);
    } catch (const EWriteError&) {
        // The rename itself has been made; only its durability is unconfirmed.
    }
}

} // namespace plat
