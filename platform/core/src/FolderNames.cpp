#include "plat/FolderNames.h"

#include "FolderEntries.h"
#include "PathText.h"
#include "plat/DeferredSync.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <pthread.h>
#include <string>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace plat {

namespace fs = std::filesystem;

namespace {

using TNames = std::shared_ptr<std::vector<std::string>>;

// Read straight from the folder's entries: an open, the reads and a close,
// which the engine pays at every open of a table. Whole tells whether every
// entry was read.
TNames List(const fs::path& folder, bool* whole = nullptr) {
    auto names = std::make_shared<std::vector<std::string>>();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return names;
    const bool read =
        ForEachEntryAt(fd, [&](const char* name, unsigned char) { names->emplace_back(name); });
    ::close(fd);
    if (whole)
        *whole = read;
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

// Those told when a folder's tree is forgotten (TellWhenFolderTreeForgotten).
std::vector<void (*)(const std::string&)>& Tellers() {
    static std::vector<void (*)(const std::string&)> tellers;
    return tellers;
}

void TellForgotten(const std::string& folder) {
    for (const auto tell : Tellers())
        tell(folder);
}

bool PrivateFolder(const fs::path& folder) {
    // Asked many times over by every open, close and rename: the folder's
    // own text is compared, with no path built for a file inside it.
    return IsSyncDeferredInside(folder);
}

// The listings of the private folders looked at, each with a watch on its
// folder whose notices are taken in before every look. Each watch also
// keeps, by name, the number of the last notice that named an entry (its
// contents, times or place changed), so that whether a file changed since
// a mark is answered without a look at the file.
class TWatchedListings {
public:
    ~TWatchedListings() { Close(); }

    TFolderNames Names(const fs::path& folder) {
        TWatch* watch = Watched(folder);
        if (!watch)
            return List(folder);
        if (!watch->Names)
            watch->Names = List(folder);
        return watch->Names;
    }

    // Notices not taken in yet come after the mark: a change they tell of
    // is seen as one, though it may have come before.
    TFolderMark Mark(const fs::path& folder) {
        const TWatch* watch = Watched(folder, false);
        return watch ? TFolderMark{watch->Serial, notices_} : TFolderMark{};
    }

    bool Unchanged(const fs::path& folder, TFolderMark& mark, const std::vector<std::string>& names,
                   bool takeNotices) {
        const TWatch* watch = mark.Empty() ? nullptr : Watched(folder, takeNotices);
        if (!watch || watch->Serial != mark.Watch) {
            mark = {};
            return false;
        }
        for (const std::string& name : names) {
            const auto touched = watch->Touched.find(name);
            if (touched != watch->Touched.end() && touched->second > mark.Notice) {
                mark = {};
                return false;
            }
        }
        mark.Notice = notices_;
        return true;
    }

    bool Stands(const fs::path& folder, TFolderMark& mark, const std::string& name,
                bool takeNotices) {
        TWatch* watch = Watched(folder, takeNotices);
        if (!watch || watch->Serial != mark.Watch) {
            mark = {};
            return false;
        }
        const auto touched = watch->Touched.find(name);
        if (touched != watch->Touched.end() && touched->second > mark.Notice) {
            mark = {};
            return false;
        }
        // A removal takes the name out of those noticed: the listing tells.
        if (!watch->Names)
            watch->Names = List(folder);
        if (std::find(watch->Names->begin(), watch->Names->end(), name) == watch->Names->end()) {
            mark = {};
            return false;
        }
        mark.Notice = notices_;
        return true;
    }

    // An expectation on a watch about to go is never met: the move is then
    // taken as a change.
    void ExpectOwnMove(const fs::path& folder, const std::string& from, const std::string& to) {
        if (TWatch* watch = Watched(folder, false))
            watch->OwnMoves.emplace_back(from, to);
    }

    void ForgetOwnMove(const fs::path& folder, const std::string& from, const std::string& to) {
        if (TWatch* watch = Watched(folder, false))
            TakeOwnMove(*watch, from, to);
    }

    // Drops the watches of folder and of the folders below it, without a
    // look at the notices waiting (those of a dropped watch are passed over).
    void ForgetTree(const fs::path& folder) {
        const std::string key = KeyOf(folder);
        if (fd_ >= 0 && forksSeen_ == ForksInChild())
            DropTree(key);
        TellForgotten(key);
    }

private:
    struct TWatch {
        // Never the same for two watches, nor for one watch before and after
        // notices were lost: a mark holds it.
        std::uint64_t Serial = 0;
        TNames Names; // the folder's names, listed when first asked for
        // The number of the last notice naming each entry there; an entry
        // removed or moved away takes its name out.
        std::unordered_map<std::string, std::uint64_t> Touched;
        // This process's own moves about to be made there (from, to): the
        // file moved in keeps what was noticed of it under its old name.
        std::vector<std::pair<std::string, std::string>> OwnMoves;
    };

    // The watch of folder, with the notices waiting taken in first unless
    // not takeNotices; none where the system gives none.
    TWatch* Watched(const fs::path& folder, bool takeNotices = true) {
        if (!Ready())
            return nullptr;
        if (takeNotices)
            TakeNotices();
        std::string key = KeyOf(folder);
        auto found = watchOf_.find(key);
        if (found == watchOf_.end()) {
            // The watch comes first: a change while the folder is listed
            // is noticed as well, and taken in again to no harm.
            const int wd = ::inotify_add_watch(fd_, folder.empty() ? "." : folder.c_str(),
                                               IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                                   IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF |
                                                   IN_MOVE_SELF | IN_ONLYDIR);
            if (wd < 0)
                return nullptr;
            found = watchOf_.emplace(std::move(key), wd).first;
        }
        TWatch& watch = watches_[found->second];
        if (watch.Serial == 0)
            watch.Serial = ++serials_;
        return &watch;
    }

    static std::string KeyOf(const fs::path& folder) {
        // A path absolute and normal is its own key, as most asked for are.
        std::string key = IsNormalAbsolute(folder.native()) ? folder.native()
                                                            : folder.lexically_normal().string();
        while (key.size() > 1 && key.back() == '/')
            key.pop_back();
        return key;
    }

    // Removes the watches of the folder keyed top and of the folders below
    // it, under every key they have. The system retires a removed watch in
    // the background, while one still standing when the instance closes
    // holds the close up until it is retired (milliseconds): a tree no
    // longer looked at is best dropped as soon as that is known.
    void DropTree(const std::string& top) {
        std::vector<int> dropped;
        for (const auto& [key, wd] : watchOf_)
            if (key.compare(0, top.size(), top) == 0 &&
                (key.size() == top.size() || key[top.size()] == '/' || top == "/"))
                dropped.push_back(wd);
        for (const int wd : dropped) {
            if (watches_.erase(wd) != 0)
                ::inotify_rm_watch(fd_, wd);
            std::erase_if(watchOf_, [&](const auto& entry) { return entry.second == wd; });
        }
    }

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
        watchOf_.clear();
        watches_.clear();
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

    static bool TakeOwnMove(TWatch& watch, const std::string& from, const std::string& to) {
        const auto own =
            std::find(watch.OwnMoves.begin(), watch.OwnMoves.end(), std::pair{from, to});
        if (own == watch.OwnMoves.end())
            return false;
        watch.OwnMoves.erase(own);
        return true;
    }

    void Take(const inotify_event& event) {
        const std::pair<int, std::string> movedInBefore = std::exchange(movedTo_, {-1, {}});
        if (event.mask & IN_Q_OVERFLOW) {
            // Notices were lost: every folder is listed again, and no mark
            // taken before holds.
            for (auto& [wd, watch] : watches_)
                watch = TWatch{++serials_, nullptr, {}, {}};
            return;
        }
        if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
            // The folder is gone from its place, and with it the folders
            // below it (a folder moved takes them along, and their watches
            // would answer for whatever is made under their old names): a
            // look at any of them watches anew.
            std::vector<std::string> gone;
            for (const auto& [key, wd] : watchOf_)
                if (wd == event.wd)
                    gone.push_back(key);
            for (const std::string& key : gone) {
                DropTree(key);
                TellForgotten(key);
            }
            if (watches_.erase(event.wd) != 0)
                ::inotify_rm_watch(fd_, event.wd);
            return;
        }
        const auto found = watches_.find(event.wd);
        if (found == watches_.end() || event.len == 0)
            return;
        TWatch& watch = found->second;
        const std::string name(event.name);
        ++notices_;
        // An entry moved away at once after an entry was moved in under its
        // name: either the two names were exchanged (both entries stay) or
        // the entry moved in was moved on (its name is gone), which the
        // notices do not tell apart. The folder is listed afresh at the next
        // look, and the name counts as changed.
        const bool movedInThenAway = (event.mask & IN_MOVED_FROM) &&
                                     movedInBefore.first == event.wd &&
                                     movedInBefore.second == name;
        if (event.mask & IN_MOVED_TO)
            movedTo_ = {event.wd, name};
        if (movedInThenAway) {
            movedFrom_ = {event.wd, event.cookie, name, notices_};
            watch.Touched[name] = notices_;
            watch.Names = nullptr;
            return;
        }
        const bool gone = event.mask & (IN_DELETE | IN_MOVED_FROM);
        if (event.mask & IN_MOVED_FROM) {
            // The half of a move whose other half, next, may be this
            // process's own move.
            const auto touched = watch.Touched.find(name);
            movedFrom_ = {event.wd, event.cookie, name,
                          touched == watch.Touched.end() ? 0 : touched->second};
        }
        if (gone) {
            watch.Touched.erase(name);
        } else if ((event.mask & IN_MOVED_TO) && movedFrom_.Wd == event.wd &&
                   movedFrom_.Cookie == event.cookie && TakeOwnMove(watch, movedFrom_.Name, name)) {
            if (movedFrom_.Touched == 0)
                watch.Touched.erase(name);
            else
                watch.Touched[name] = movedFrom_.Touched;
        } else {
            watch.Touched[name] = notices_;
        }
        const bool come = event.mask & (IN_CREATE | IN_MOVED_TO);
        if (!watch.Names || (!gone && !come))
            return;
        TNames& names = watch.Names;
        const auto at = std::find(names->begin(), names->end(), name);
        if (come == (at != names->end()))
            return;
        // A listing being walked stays as it was.
        if (names.use_count() > 1)
            names = std::make_shared<std::vector<std::string>>(*names);
        if (come)
            names->push_back(name);
        else
            names->erase(std::find(names->begin(), names->end(), name));
    }

    bool started_ = false;
    unsigned forksSeen_ = 0;
    int fd_ = -1;
    std::uint64_t serials_ = 0;
    std::uint64_t notices_ = 0;
    // The last notice of an entry moved away: its name, and the number of
    // the last notice that named it before (0: none).
    struct TMovedFrom {
        int Wd = -1;
        std::uint32_t Cookie = 0;
        std::string Name;
        std::uint64_t Touched = 0;
    } movedFrom_;
    // The watch and name of the notice taken last when it told of an entry
    // moved in.
    std::pair<int, std::string> movedTo_{-1, {}};
    std::map<std::string, int> watchOf_; // folder -> its watch (folders may share one)
    std::map<int, TWatch> watches_;
};

TWatchedListings& Listings() {
    static TWatchedListings listings;
    return listings;
}

// Listings of folders that are not private, each kept with the state its
// folder was in when listed: the last few folders looked at.
class TStandingListings {
public:
    TFolderNames Find(const std::string& folder, const TFolderState& state) const {
        for (const TListing& listing : listings_)
            if (listing.Names && listing.State == state && listing.Folder == folder)
                return listing.Names;
        return nullptr;
    }

    void Keep(const std::string& folder, const TFolderState& state, TFolderNames names) {
        for (TListing& listing : listings_)
            if (listing.Names && listing.Folder == folder) {
                listing = {folder, state, std::move(names)};
                return;
            }
        listings_[next_] = {folder, state, std::move(names)};
        next_ = (next_ + 1) % listings_.size();
    }

    // Whether the folder's file system is one of a local disk or memory,
    // whose times are set by this machine's clock and read as set, kept to
    // the nanosecond where its inodes have room: asked once per device.
    bool OnLocalDisk(const fs::path& folder, std::uint64_t device) {
        const auto known = localByDevice_.find(device);
        if (known != localByDevice_.end())
            return known->second;
        struct statfs disk {};
        if (::statfs(folder.empty() ? "." : folder.c_str(), &disk) != 0)
            return false;
        constexpr std::array<unsigned long, 5> kLocal = {
            0xEF53,     // ext2, ext3, ext4
            0x58465342, // xfs
            0x9123683E, // btrfs
            0x01021994, // tmpfs
            0xF2F52010, // f2fs
        };
        const bool local = std::find(kLocal.begin(), kLocal.end(),
                                     static_cast<unsigned long>(disk.f_type)) != kLocal.end();
        localByDevice_.emplace(device, local);
        return local;
    }

private:
    struct TListing {
        std::string Folder;
        TFolderState State;
        TFolderNames Names;
    };
    std::array<TListing, 8> listings_;
    std::size_t next_ = 0;
    std::map<std::uint64_t, bool> localByDevice_;
};

TStandingListings& Standing() {
    static TStandingListings standing;
    return standing;
}

// Whether a folder whose entries last changed at (seconds, nanoseconds) was
// left alone long enough that a change from now on sets its modification
// time to another: the time a change sets lags the clock by less than a
// file system's granularity (a tick of the system's coarse clock, or a
// second on older disks). A time set back by hand (a copy keeping its
// source's times) counts as any other.
bool Settled(std::int64_t seconds, std::int64_t nanoseconds) {
    constexpr std::int64_t kSettleSeconds = 2;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return seconds < now.tv_sec - kSettleSeconds ||
           (seconds == now.tv_sec - kSettleSeconds && nanoseconds < now.tv_nsec);
}

} // namespace

bool OnLocalDisk(const fs::path& folder, std::uint64_t device) {
    return Standing().OnLocalDisk(folder, device);
}

bool FolderNamesKept(const fs::path& folder) {
    return PrivateFolder(folder);
}

TFolderNames KeptFolderNames(const fs::path& folder) {
    return PrivateFolder(folder) ? Listings().Names(folder) : nullptr;
}

TFolderMark MarkFolder(const fs::path& folder) {
    return PrivateFolder(folder) ? Listings().Mark(folder) : TFolderMark{};
}

bool UnchangedSince(const fs::path& folder, TFolderMark& mark,
                    const std::vector<std::string>& names, bool takeNotices) {
    if (mark.Empty())
        return false;
    return Listings().Unchanged(folder, mark, names, takeNotices);
}

bool EntryStandsSince(const fs::path& folder, TFolderMark& mark, const std::string& name,
                      bool takeNotices) {
    return !mark.Empty() && Listings().Stands(folder, mark, name, takeNotices);
}

void ForgetFolderTree(const fs::path& folder) {
    Listings().ForgetTree(folder);
}

void TellWhenFolderTreeForgotten(void (*tell)(const std::string& folder)) {
    Tellers().push_back(tell);
}

void RenameOwnEntry(const fs::path& folder, const std::string& from, const std::string& to,
                    std::error_code& ec) {
    const bool watched = PrivateFolder(folder);
    if (watched)
        Listings().ExpectOwnMove(folder, from, to);
    fs::rename(folder / from, folder / to, ec);
    if (ec && watched)
        Listings().ForgetOwnMove(folder, from, to);
}

TFolderNames FolderNames(const fs::path& folder) {
    TFolderNames kept = KeptFolderNames(folder);
    return kept ? kept : List(folder);
}

TFolderState TFolderState::Of(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev),
            static_cast<std::uint64_t>(st.st_ino),
            st.st_mtim.tv_sec,
            st.st_mtim.tv_nsec,
            st.st_ctim.tv_sec,
            st.st_ctim.tv_nsec};
}

TFolderNames FolderNames(const fs::path& folder, const TFolderState& state) {
    if (TFolderNames kept = KeptFolderNames(folder))
        return kept;
    // Asked before the listing: a change after it then comes later still.
    const bool settled = Settled(state.ModifySeconds, state.ModifyNanoseconds);
    bool whole = false;
    TFolderNames names = List(folder, &whole);
    if (whole && settled && Standing().OnLocalDisk(folder, state.Device))
        Standing().Keep(folder.native(), state, names);
    return names;
}

TFolderNames StandingFolderNames(const std::string& folder, const TFolderState& state) {
    return Standing().Find(folder, state);
}

} // namespace plat
