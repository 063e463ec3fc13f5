#include "plat/FolderNames.h"

#include "FolderEntries.h"
#include "PathText.h"
#include "plat/DeferredSync.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <map>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace plat {

namespace fs = std::filesystem;

namespace {

using TNames = std::shared_ptr<std::vector<std::string>>;

// Read straight from the folder's entries: an open, the reads and a close,
// which the engine pays at every open of a table.
TNames List(const fs::path& folder) {
    auto names = std::make_shared<std::vector<std::string>>();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return names;
    ForEachEntryAt(fd, [&](const char* name, unsigned char) { names->emplace_back(name); });
    ::close(fd);
    return names;
}

// Bumped in each forked child as it starts: a child's inotify instance is
// its parent's, shared, and it needs one of its own. A count kept so costs
// no call to the system at every look, as the process id would.
unsigned& ForksInChild() {
    static unsigned forks = 0;
    return forks;
}

void NoteForkInChild() {
    ++ForksInChild();
}

bool PrivateFolder(const fs::path& folder) {
    // Deferred syncs are asked for by a file inside the folder, whose path
    // is built only when some folder is deferred (an open asks at least
    // twice).
    return AnySyncDeferred() && IsSyncDeferred(folder / "_");
}

// The listings of the private folders looked at, each with a watch on its
// folder whose notices are taken in before every look.
class TWatchedListings {
public:
    ~TWatchedListings() { Close(); }

    TFolderNames Names(const fs::path& folder) {
        if (!Ready())
            return List(folder);
        TakeNotices();
        // A path absolute and normal is its own key, as most asked for are.
        std::string key = IsNormalAbsolute(folder.native()) ? folder.native()
                                                            : folder.lexically_normal().string();
        while (key.size() > 1 && key.back() == '/')
            key.pop_back();
        auto found = watches_.find(key);
        if (found == watches_.end()) {
            // The watch comes first: a change while the folder is listed
            // is noticed as well, and taken in again to no harm.
            const int watch =
                ::inotify_add_watch(fd_, folder.empty() ? "." : folder.c_str(),
                                    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
            if (watch < 0)
                return List(folder);
            found = watches_.emplace(std::move(key), watch).first;
        }
        TNames& names = listings_[found->second];
        if (!names)
            names = List(folder);
        return names;
    }

private:
    // An inotify instance of this process (a forked child does not share
    // its parent's: notices read by one would be lost to the other).
    bool Ready() {
        static const bool counted = ::pthread_atfork(nullptr, nullptr, NoteForkInChild) == 0;
        if (!counted)
            return false; // a child could not tell its instance from its parent's
        if (!started_ || forksSeen_ != ForksInChild()) {
            Close();
            started_ = true;
            forksSeen_ = ForksInChild();
            fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        }
        return fd_ >= 0;
    }

    void Close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        watches_.clear();
        listings_.clear();
    }

    void TakeNotices() {
        alignas(inotify_event) char buffer[16384];
        // A read hands over as many whole notices as the buffer takes: one
        // that left room for the longest notice found none waiting after
        // those, and no second read is asked to say so.
        constexpr ssize_t kLongestNotice = sizeof(inotify_event) + NAME_MAX + 1;
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                Take(*event);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
            if (n <= static_cast<ssize_t>(sizeof buffer) - kLongestNotice)
                return;
        }
    }

    void Take(const inotify_event& event) {
        if (event.mask & IN_Q_OVERFLOW) {
            // Notices were lost: every folder is listed again.
            for (auto& [watch, names] : listings_)
                names.reset();
            return;
        }
        if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
            // The folder is gone from its place: a look there watches anew.
            ::inotify_rm_watch(fd_, event.wd);
            listings_.erase(event.wd);
            std::erase_if(watches_, [&](const auto& entry) { return entry.second == event.wd; });
            return;
        }
        const auto found = listings_.find(event.wd);
        if (found == listings_.end() || !found->second || event.len == 0)
            return;
        TNames& names = found->second;
        // A listing being walked stays as it was.
        if (names.use_count() > 1)
            names = std::make_shared<std::vector<std::string>>(*names);
        const std::string name(event.name);
        const auto at = std::find(names->begin(), names->end(), name);
        if ((event.mask & (IN_CREATE | IN_MOVED_TO)) && at == names->end())
            names->push_back(name);
        else if ((event.mask & (IN_DELETE | IN_MOVED_FROM)) && at != names->end())
            names->erase(at);
    }

    bool started_ = false;
    unsigned forksSeen_ = 0;
    int fd_ = -1;
    std::map<std::string, int> watches_; // folder -> its watch (folders may share one)
    std::map<int, TNames> listings_;     // watch -> the folder's names
};

} // namespace

bool FolderNamesKept(const fs::path& folder) {
    return PrivateFolder(folder);
}

TFolderNames KeptFolderNames(const fs::path& folder) {
    if (!PrivateFolder(folder))
        return nullptr;
    static TWatchedListings listings;
    return listings.Names(folder);
}

TFolderNames FolderNames(const fs::path& folder) {
    TFolderNames kept = KeptFolderNames(folder);
    return kept ? kept : List(folder);
}

} // namespace plat
