#include "morvane/StagingFolder.h"

#include <plat/DeferredSync.h>
#include <plat/Exceptions.h>
#include <plat/FileFaults.h>
#include <plat/Files.h>
#include <plat/FolderNames.h>
#include <plat/Settings.h>
#include <plat/SystemError.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace morvane {

namespace {

constexpr char kPrefix[] = ".~update-";
constexpr char kOwnerName[] = ".~owner";
// The project's identity table, whose files make a folder a project.
constexpr char kIdentityTable[] = "DBID";

// The number of this process's next run. Each run of a process builds in a
// folder of its own: the table engine keeps what it read of a closed
// table's files by their path, and a later project in the same place must
// not be taken for it.
int& NextRun() {
    static int run = 1;
    return run;
}

// The process id in a staging folder's name ".~update-PID-RUN", or 0 when it
// is none.
int OwnerId(const std::string& name) {
    const std::size_t prefix = sizeof kPrefix - 1;
    const std::size_t dash = name.find('-', prefix);
    if (name.compare(0, prefix, kPrefix) != 0 || dash == std::string::npos || dash == prefix ||
        dash - prefix > 9 || dash + 1 == name.size() ||
        name.find_first_not_of("0123456789", dash + 1) != std::string::npos)
        return 0;
    int pid = 0;
    for (std::size_t i = prefix; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}

struct TOwner {
    bool Present = false; // the owner file exists
    bool Held = false;    // a live run holds its lock
    std::string Target;
    // The names its run was moving up into Target, in their order; only
    // when the list stands whole (its empty name at the end).
    bool Moving = false;
    std::vector<std::string> Names;
};

// The owner file's text: the target, then, once the run moves up, a NUL
// before each name to move and a last NUL that ends the list.
void ParseOwner(const std::string& text, TOwner& owner) {
    const std::size_t end = text.find('\0');
    owner.Target = text.substr(0, end);
    if (end == std::string::npos || text.size() < end + 2 || text.back() != '\0' ||
        text[text.size() - 2] != '\0')
        return;
    for (std::size_t at = end + 1; at + 1 < text.size();) {
        const std::size_t next = text.find('\0', at);
        owner.Names.push_back(text.substr(at, next - at));
        at = next + 1;
    }
    // Only entries of the staging folder itself are moved: a list that names
    // anything else is no list a run wrote, and the folder is removed whole.
    owner.Moving = std::all_of(owner.Names.begin(), owner.Names.end(), [](const std::string& name) {
        return !name.empty() && name != "." && name != ".." && name != kOwnerName &&
               name.find('/') == std::string::npos;
    });
    if (!owner.Moving)
        owner.Names.clear();
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

TOwner ReadOwner(const fs::path& folder) {
    TOwner owner;
    const int fd = ::open((folder / kOwnerName).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return owner;
    owner.Present = true;
    owner.Held = plat::RangeLockedByOther(fd, plat::TLockKind::Exclusive);
    ParseOwner(ReadAll(fd), owner);
    ::close(fd);
    return owner;
}

// Whether the staging folder was left by a run that ended: nobody holds its
// owner lock, and it has an owner file or its process is gone.
bool IsOrphaned(const fs::path& folder, int pid) {
    const TOwner owner = ReadOwner(folder);
    return !owner.Held && (owner.Present || !plat::ProcessExists(pid));
}

bool Exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Moves up what is left of a project whose run ended while moving it into
// the target (the staging folder's parent), in the listed order; where one
// entry cannot go, those already up go back and the staging folder goes
// whole. The clean-up holds the owner lock (fd) throughout.
TUnfinishedPublish FinishMovingUp(const fs::path& folder, int fd, const TOwner& owner) {
    const fs::path target = folder.parent_path();
    TUnfinishedPublish publish{target, TUnfinishedPublish::TOutcome::Completed, {}};
    int reason = 0;
    for (const std::string& name : owner.Names) {
        const bool staged = Exists(folder / name);
        const bool placed = Exists(target / name);
        if (!staged && placed)
            continue;
        // An entry that is gone from both cannot be made whole again, and a
        // name taken in the target is not the run's to replace.
        reason = !staged ? ENOENT : placed ? EEXIST : 0;
        if (reason != 0 || !plat::RenameFile(folder / name, target / name)) {
            reason = reason != 0 ? reason : errno;
            break;
        }
    }
    if (reason == 0) {
        ::unlink((folder / kOwnerName).c_str());
        ::close(fd);
        ::rmdir(folder.c_str());
        plat::SyncFolderEntries(target);
        return publish;
    }
    publish.Reason = plat::SystemErrorText(reason);
    bool back = true;
    for (const std::string& name : owner.Names)
        if (!Exists(folder / name) && Exists(target / name))
            back = plat::RenameFile(target / name, folder / name) && back;
    ::close(fd);
    publish.Outcome =
        back ? TUnfinishedPublish::TOutcome::RolledBack : TUnfinishedPublish::TOutcome::Left;
    if (back) {
        std::error_code error;
        fs::remove_all(folder, error);
        plat::SyncFolderEntries(target);
    }
    return publish;
}

// Removes the staging folder of an ended run, or finishes (or undoes) its
// move up into the target, which it then adds to unfinished. Answers whether
// the folder is gone.
bool EndOrphaned(const fs::path& folder, std::vector<TUnfinishedPublish>& unfinished) {
    const int fd = ::open((folder / kOwnerName).c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0 && !plat::TryLockRange(fd, plat::TLockKind::Exclusive)) {
        ::close(fd); // another start-up is at it
        return false;
    }
    TOwner owner;
    if (fd >= 0)
        ParseOwner(ReadAll(fd), owner);
    if (owner.Moving && fs::path(owner.Target) == folder.parent_path()) {
        unfinished.push_back(FinishMovingUp(folder, fd, owner));
        return unfinished.back().Outcome != TUnfinishedPublish::TOutcome::Left;
    }
    if (fd >= 0)
        ::close(fd);
    std::error_code error;
    fs::remove_all(folder, error);
    return !Exists(folder);
}

// Writes all of text to fd; false with errno set.
bool WriteText(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::pair<plat::ui::TStandardKind, std::string>
UnfinishedPublishMessage(const TUnfinishedPublish& publish) {
    const std::string text = "Een vorige update werd afgebroken terwijl het nieuwe project in " +
                             publish.Target.string() + " werd gezet. ";
    switch (publish.Outcome) {
    case TUnfinishedPublish::TOutcome::Completed:
        return {plat::ui::TStandardKind::Information, text + "Het project is nu voltooid."};
    case TUnfinishedPublish::TOutcome::RolledBack:
        return {plat::ui::TStandardKind::Error, text + "Het project kon niet worden voltooid (" +
                                                    publish.Reason +
                                                    "); de folder is weer zoals hij was."};
    case TUnfinishedPublish::TOutcome::Left:
        break;
    }
    return {plat::ui::TStandardKind::Error,
            text + "Het project kon niet worden voltooid (" + publish.Reason +
                "); bij de volgende start wordt het opnieuw geprobeerd."};
}

TStagingFolder::~TStagingFolder() {
    ReleaseOwner();
}

fs::path TStagingFolder::For(const fs::path& target, int processId) {
    std::error_code error;
    const fs::path name = kPrefix + std::to_string(processId) + "-" + std::to_string(NextRun());
    return fs::is_directory(target, error) ? target / name : target.parent_path() / name;
}

int TStagingFolder::RemoveStale(const fs::path& target,
                                std::vector<TUnfinishedPublish>& unfinished) {
    int live = 0;
    std::vector<fs::path> stale;
    std::error_code error;
    for (const fs::path& place : {target, target.parent_path()}) {
        if (!fs::is_directory(place, error))
            continue;
        for (const plat::TFileEntry& entry : plat::ListFolder(place, std::string(kPrefix) + "*")) {
            const int pid = OwnerId(entry.Name);
            const fs::path folder = place / entry.Name;
            if (!entry.Directory || pid == 0 || pid == ::getpid() || fs::is_symlink(folder, error))
                continue;
            if (IsOrphaned(folder, pid))
                stale.push_back(folder);
            else if (const TOwner owner = ReadOwner(folder);
                     owner.Held && owner.Target == target.string())
                live = pid;
        }
    }
    for (const fs::path& folder : stale)
        EndOrphaned(folder, unfinished);
    return live;
}

fs::path TStagingFolder::ListEntry() {
    return plat::ConfigFolder() / "staging" / std::to_string(::getpid());
}

TStagingFolder::TOrphans TStagingFolder::RemoveOrphaned() {
    TOrphans orphans;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(plat::ConfigFolder() / "staging", error)) {
        const fs::path folder = fs::read_symlink(entry.path(), error);
        const int pid = OwnerId(folder.filename().string());
        if (error || pid == 0 || pid == ::getpid())
            continue;
        if (fs::is_directory(fs::symlink_status(folder, error)) && IsOrphaned(folder, pid) &&
            EndOrphaned(folder, orphans.Unfinished))
            ++orphans.Removed;
        if (!fs::exists(fs::symlink_status(folder, error)))
            fs::remove(entry.path(), error);
    }
    return orphans;
}

void TStagingFolder::Make(const fs::path& target) {
    const fs::path path = For(target, ::getpid());
    ++NextRun();
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (!error && !fs::create_directory(path, error) && !error)
        error = std::make_error_code(std::errc::file_exists);
    if (error)
        throw plat::Exception(plat::SystemErrorText(error));
    path_ = path;
    target_ = target;
    synced_ = false;
    ownerFd_ = ::open((path_ / kOwnerName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (ownerFd_ < 0 || !plat::TryLockRange(ownerFd_, plat::TLockKind::Exclusive) ||
        !WriteText(ownerFd_, target.string())) {
        const std::string reason = plat::SystemErrorText(errno);
        Remove();
        throw plat::Exception(reason);
    }
    // The list is a courtesy to later start-ups: a run goes on without it.
    const fs::path entry = ListEntry();
    fs::create_directories(entry.parent_path(), error);
    fs::remove(entry, error);
    fs::create_symlink(path_, entry, error);
}

bool TStagingFolder::TargetIsFree() const {
    std::error_code error;
    if (path_.parent_path() != target_)
        return !fs::exists(target_, error) ||
               (fs::is_directory(target_, error) && fs::is_empty(target_, error) && !error);
    for (const auto& entry : fs::directory_iterator(target_, error))
        if (entry.path() != path_)
            return false;
    return !error;
}

void TStagingFolder::Sync() {
    synced_ = false;
    plat::SyncFolderTree(path_, kOwnerName);
    synced_ = true;
}

bool TStagingFolder::Publish() {
    if (!TargetIsFree()) {
        errno = ENOTEMPTY;
        return false;
    }
    const bool inside = path_.parent_path() == target_;
    if (!(inside ? MoveEntriesUp() : plat::RenameFile(path_, target_)))
        return false;
    // The lock is held until the project stands under its name.
    ::unlink(((inside ? path_ : target_) / kOwnerName).c_str());
    ReleaseOwner();
    if (inside)
        ::rmdir(path_.c_str());
    plat::SyncFolderEntries(inside ? target_ : target_.parent_path());
    // Nothing is looked up under the staging folder's name any more.
    plat::ForgetFolderTree(path_);
    path_.clear();
    return true;
}

// Each entry but the owner file moves up into the target; when one cannot,
// those moved go back, so that the target is as it was.
bool TStagingFolder::MoveEntriesUp() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(path_, error))
        if (entry.path().filename() != kOwnerName)
            names.push_back(entry.path().filename().string());
    if (error) {
        errno = error.value();
        return false;
    }
    // The identity table moves last, its data file the very last: until that
    // stands, no project opens in the target, so a run killed half-way never
    // leaves one that does.
    const auto rank = [](const std::string& name) {
        const fs::path file(name);
        if (!plat::SameFileName(file.stem().string(), kIdentityTable))
            return 0;
        return plat::SameFileName(file.extension().string(), ".DB") ? 2 : 1;
    };
    std::stable_sort(names.begin(), names.end(),
                     [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    if (!NoteMoving(names))
        return false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (plat::RenameFile(path_ / names[i], target_ / names[i]))
            continue;
        const int reason = errno;
        // The target was free: what cannot go back is removed from it.
        for (std::size_t j = 0; j < i; ++j)
            if (!plat::RenameFile(target_ / names[j], path_ / names[j]))
                fs::remove_all(target_ / names[j], error);
        errno = reason;
        return false;
    }
    return true;
}

// Only a folder synced whole may be finished by a clean-up: without the list
// an ended run's staging folder is removed, as one still being written.
bool TStagingFolder::NoteMoving(const std::vector<std::string>& names) {
    if (!synced_)
        return true;
    std::string list;
    for (const std::string& name : names)
        list += '\0' + name;
    list += std::string(2, '\0');
    if (::lseek(ownerFd_, 0, SEEK_END) < 0 || !WriteText(ownerFd_, list))
        return false;
    if (plat::InjectedFileFault(plat::TFileStep::Sync, path_ / kOwnerName) != 0 ||
        ::fdatasync(ownerFd_) != 0)
        return false;
    return true;
}

void TStagingFolder::Remove() {
    ReleaseOwner();
    if (path_.empty())
        return;
    std::error_code error;
    fs::remove_all(path_, error);
    path_.clear();
}

void TStagingFolder::ReleaseOwner() {
    if (ownerFd_ < 0)
        return;
    ::close(ownerFd_);
    ownerFd_ = -1;
    std::error_code error;
    fs::remove(ListEntry(), error);
}

} // namespace morvane
