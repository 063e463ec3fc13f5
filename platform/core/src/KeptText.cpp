#include "plat/KeptText.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

struct TTextStamp {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{};
    timespec Changed{};

    bool operator==(const TTextStamp& other) const {
        const auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return Device == other.Device && Inode == other.Inode && Size == other.Size &&
               same(Modified, other.Modified) && same(Changed, other.Changed);
    }
};

TTextStamp StampOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// A file changed within this long before it is read may change again with
// the same stamp: the times a file system records advance by its clock's
// tick, not by the nanosecond.
constexpr std::chrono::seconds kSettledAfter{1};

bool Settled(const TTextStamp& stamp) {
    const auto latest = std::max(stamp.Modified.tv_sec, stamp.Changed.tv_sec);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(now).count() - latest >
           kSettledAfter.count();
}

// Files larger than this are read on every call, never kept.
constexpr off_t kMostKept = 1 << 20;
// Files kept at most: a session that reads many (a project's ini files
// among them) starts over rather than keep them all.
constexpr std::size_t kMostFiles = 16;

struct TKeptText {
    TTextStamp Stamp;
    std::string Text;
};

std::mutex& KeptLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::string, TKeptText>& Kept() {
    static std::map<std::string, TKeptText> kept;
    return kept;
}

} // namespace

std::string KeptFileText(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    const std::lock_guard<std::mutex> hold(KeptLock());
    auto kept = Kept().find(file.native());
    if (kept != Kept().end() && kept->second.Stamp == StampOf(st))
        return kept->second.Text;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    // The stamp of what is read, taken through the descriptor it is read
    // by: a file replaced after the look above is kept with its own stamp.
    std::string text;
    const bool stamped = ::fstat(fd, &st) == 0;
    char buffer[8192];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // A file that fails part way answers nothing, never a part of it.
            text.clear();
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    const TTextStamp stamp = StampOf(st);
    const bool whole = stamped && text.size() == static_cast<std::size_t>(st.st_size);
    if (whole && st.st_size <= kMostKept && Settled(stamp)) {
        if (kept == Kept().end() && Kept().size() >= kMostFiles)
            Kept().clear();
        Kept().insert_or_assign(file.native(), TKeptText{stamp, text});
    } else if (kept != Kept().end())
        Kept().erase(kept);
    return text;
}

} // namespace plat
