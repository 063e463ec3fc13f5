#include "plat/Files.h"

#include "FolderEntries.h"
#include "Utf8Decode.h"
#include "plat/Exceptions.h"
#include "plat/FailedWrites.h"
#include "plat/FileCopy.h"
#include "plat/FileFaults.h"
#include "plat/FolderNames.h"
#include "plat/ScopeExit.h"
#include "plat/Text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace plat {

// --- Names -----------------------------------------------------------------

namespace {

// The code point of name at i, folded to lower case (ASCII and Latin-1
// letters), i moved past it; bytes of malformed sequences stand for
// themselves.
char32_t NextFolded(std::string_view name, std::size_t& i) {
    const detail::TUtf8Sequence seq = detail::DecodeUtf8At(name, i);
    char32_t cp = seq.CodePoint;
    if (!seq.Valid) {
        // keep malformed bytes distinct from real characters
        cp = 0xDC00 + static_cast<unsigned char>(name[i]);
        i += 1;
    } else {
        i += static_cast<std::size_t>(seq.Length);
    }
    if ((cp >= 'A' && cp <= 'Z') || (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7))
        cp += 0x20;
    return cp;
}

} // namespace

std::u32string FoldedFileName(std::string_view name) {
    std::u32string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();)
        out += NextFolded(name, i);
    return out;
}

// Whether ASCII characters x and y are the same letter in either case, or
// the same character.
static bool SameAsciiChar(unsigned char x, unsigned char y) {
    return x == y || ((x | 0x20) == (y | 0x20) && (x | 0x20) >= 'a' && (x | 0x20) <= 'z');
}

// Compared character by character: the resolver compares every entry of a
// folder with the name it looks for. The last characters are compared
// first where both are ASCII (a byte below 0x80 is always a character of
// its own): names of one table's files differ in their extensions.
bool SameFileName(std::string_view a, std::string_view b) {
    if (!a.empty() && !b.empty()) {
        const auto x = static_cast<unsigned char>(a.back());
        const auto y = static_cast<unsigned char>(b.back());
        if (x < 0x80 && y < 0x80 && !SameAsciiChar(x, y))
            return false;
    }
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[j]);
        // ASCII on both sides, most names: no sequence to decode.
        if (x < 0x80 && y < 0x80) {
            if (!SameAsciiChar(x, y))
                return false;
            ++i;
            ++j;
        } else if (NextFolded(a, i) != NextFolded(b, j)) {
            return false;
        }
    }
    return i == a.size() && j == b.size();
}

std::string JoinedPathText(const fs::path& folder, std::string_view name) {
    return JoinedPathText(std::string_view(folder.native()), name);
}

std::string JoinedPathText(std::string_view base, std::string_view name) {
    std::string text;
    text.reserve(base.size() + 1 + name.size());
    text = base;
    if (!text.empty() && text.back() != '/')
        text += '/';
    text += name;
    return text;
}

bool MatchesMask(std::string_view name, std::string_view mask) {
    // The masks of whole listings take every name: no comparison is made.
    if (mask == "*" || mask == "*.*")
        return true;
    // The mask's leading characters up to its first wildcard or dot stand
    // for themselves: a name that does not begin with them, folded alike,
    // cannot match. A listing for one table's files passes over the rest of
    // the folder so, without the full comparison.
    for (std::size_t i = 0, j = 0;
         j < mask.size() && mask[j] != '*' && mask[j] != '?' && mask[j] != '.';)
        if (i == name.size() || NextFolded(name, i) != NextFolded(mask, j))
            return false;
    const std::u32string n = FoldedFileName(name);
    const std::u32string m = FoldedFileName(mask);
    const std::size_t lastDot = n.rfind(U'.');
    // matches[i][j]: n[i..] matches m[j..]; filled from the ends backwards.
    std::vector<std::vector<char>> matches(n.size() + 1, std::vector<char>(m.size() + 1, 0));
    matches[n.size()][m.size()] = 1;
    for (std::size_t j = m.size(); j-- > 0;) {
        const bool onlyWildcardsAfter = m.find_first_not_of(U"*?", j + 1) == std::u32string::npos;
        for (std::size_t i = n.size() + 1; i-- > 0;) {
            const bool atEnd = i == n.size();
            bool ok = false;
            switch (m[j]) {
            case U'*':
                // A '*' before a '.' stops short of the name's last dot, as
                // Windows does, so that "*." matches only names without one.
                ok = matches[i][j + 1] ||
                     (!atEnd && !(j + 1 < m.size() && m[j + 1] == U'.' && i == lastDot) &&
                      matches[i + 1][j]);
                break;
            case U'?':
                ok = (!atEnd && matches[i + 1][j + 1]) ||
                     ((atEnd || n[i] == U'.') && matches[i][j + 1]);
                break;
            case U'.':
                ok = (!atEnd && n[i] == U'.' && matches[i + 1][j + 1]) ||
                     (atEnd && onlyWildcardsAfter);
                break;
            default:
                ok = !atEnd && n[i] == m[j] && matches[i + 1][j + 1];
            }
            matches[i][j] = ok;
        }
    }
    return matches[0][0];
}

// --- Case-insensitive resolver ---------------------------------------------

namespace {

bool EntryExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// The entry of names (a folder's listing) that name denotes: name itself
// where it is an entry, else the first that matches it without regard to case.
std::optional<std::string> FindListedEntryNoCase(const TFolderNames& names,
                                                 const std::string& name) {
    if (std::find(names->begin(), names->end(), name) != names->end())
        return name;
    const std::string* found = nullptr;
    for (const std::string& entry : *names)
        if (SameFileName(entry, name) && (!found || entry < *found))
            found = &entry;
    if (!found)
        return std::nullopt;
    return *found;
}

// The listing of folder where it is kept between looks and answers whether
// name is there without a look at the entry ("." and ".." are in no
// listing); none otherwise.
TFolderNames ListingThatAnswers(const fs::path& folder, const fs::path& name) {
    if (folder.empty() || name.empty() || name == "." || name == "..")
        return nullptr;
    return KeptFolderNames(folder);
}

// Resolves the leading components of path; answers the resolved part and
// the components after it that did not resolve (empty when all did).
std::pair<fs::path, fs::path> ResolveLeading(const fs::path& path) {
    // The leading parts that exist as spelled (the whole path, or all but
    // its last part, as for a file about to be made) resolve to themselves:
    // one or two look-ups instead of one per folder on the way, for names
    // that a run resolves thousands of times. A folder that keeps its
    // listing answers for its entries without a look at the entry.
    const fs::path parent = path.parent_path();
    const fs::path last = path.filename();
    TFolderNames names = ListingThatAnswers(parent, last);
    if (!names && !path.empty() && EntryExists(path))
        return {path, {}};
    if (!parent.empty() && !last.empty()) {
        // A folder that lists entries exists: its listing, which the last
        // part is looked for in anyway, saves asking after the folder.
        if (!names)
            names = FolderNames(parent);
        if (!names->empty() || EntryExists(parent)) {
            if (const auto found = FindListedEntryNoCase(names, last.string()))
                return {parent / *found, {}};
            return {parent, last};
        }
    }
    fs::path resolved, rest;
    for (const fs::path& part : path) {
        const std::string name = part.string();
        if (!rest.empty()) {
            rest /= part;
        } else if (name.empty() || part == path.root_name() || part == path.root_directory() ||
                   name == "." || name == "..") {
            resolved /= part;
        } else if (const auto found = FindEntryNoCase(resolved, name)) {
            resolved /= *found;
        } else {
            rest = part;
        }
    }
    return {resolved, rest};
}

} // namespace

std::optional<std::string> FindEntryNoCase(const fs::path& folder, const std::string& name) {
    if (const TFolderNames kept = ListingThatAnswers(folder, name))
        return FindListedEntryNoCase(kept, name);
    if (EntryExists(folder / name))
        return name;
    return FindListedEntryNoCase(FolderNames(folder), name);
}

std::optional<fs::path> ResolveExisting(const fs::path& path) {
    auto [resolved, rest] = ResolveLeading(path);
    if (!rest.empty())
        return std::nullopt;
    return std::move(resolved);
}

fs::path ResolveForCreate(const fs::path& path) {
    bool exists = false;
    return ResolveForCreate(path, exists);
}

fs::path ResolveForCreate(const fs::path& path, bool& exists) {
    auto [resolved, rest] = ResolveLeading(path);
    exists = rest.empty();
    return exists ? std::move(resolved) : resolved / rest;
}

// --- Folder listings -------------------------------------------------------

namespace {

// Fills in entry's attributes from one look at path (links followed); a
// dangling link is described by the link itself, without a time.
void DescribeEntry(const fs::path& path, TFileEntry& entry) {
    entry.ModifyTime = fs::file_time_type::min();
    struct stat info {};
    const bool followed = ::stat(path.c_str(), &info) == 0;
    if (!followed && ::lstat(path.c_str(), &info) != 0)
        return;
    entry.Directory = S_ISDIR(info.st_mode);
    entry.Special = followed && !entry.Directory && !S_ISREG(info.st_mode);
    entry.ReadOnly = (info.st_mode & S_IWUSR) == 0;
    if (S_ISREG(info.st_mode))
        entry.Size = static_cast<std::int64_t>(info.st_size);
    if (followed)
        entry.ModifyTime =
            std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::nanoseconds>(
                std::chrono::seconds(info.st_mtim.tv_sec) +
                std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

// Fills in entry's kind from the type its folder entry gives (type), without
// a look at the entry where the folder keeps that type; false for a link,
// which is followed by the full look.
bool DescribeKind(int folderFd, const char* name, unsigned char type, TFileEntry& entry) {
    if (type == DT_UNKNOWN) {
        struct stat info {};
        if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        type = IFTODT(info.st_mode);
    }
    if (type == DT_LNK)
        return false;
    entry.Directory = type == DT_DIR;
    entry.Special = type != DT_REG && type != DT_DIR;
    return true;
}

std::vector<TFileEntry> SortedByName(std::vector<TFileEntry> entries) {
    std::sort(entries.begin(), entries.end(),
              [](const TFileEntry& a, const TFileEntry& b) { return a.Name < b.Name; });
    return entries;
}

// The entries of a held folder's kept listing (names) that match mask, each
// looked at alone: the listing keeps no kinds.
std::vector<TFileEntry> EntriesOfKept(const fs::path& folder, const std::vector<std::string>& names,
                                      std::string_view mask, TListDetail detail) {
    std::vector<TFileEntry> entries;
    for (const std::string& name : names) {
        if (!MatchesMask(name, mask))
            continue;
        TFileEntry entry;
        entry.Name = name;
        entry.Hidden = name.front() == '.';
        const fs::path path = folder / name;
        if (detail == TListDetail::Full || !DescribeKind(AT_FDCWD, path.c_str(), DT_UNKNOWN, entry))
            DescribeEntry(path, entry);
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

std::vector<TFileEntry> ListFolder(const fs::path& folder, std::string_view mask,
                                   TListDetail detail) {
    std::vector<TFileEntry> entries;
    // A folder this process holds alone keeps its listing up to date by the
    // notices of its changes: no second look at its entries is needed. An
    // empty one is listed again, so that a folder gone or unreadable answers
    // as below.
    if (const TFolderNames kept = KeptFolderNames(folder); kept && !kept->empty()) {
        return SortedByName(EntriesOfKept(folder, *kept, mask, detail));
    }
    // The entries straight from the system, each with the type it gives of itself.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR))
        return entries;
    const auto cannotRead = [&] {
        throw Exception("Cannot read folder " + folder.string() + ": " + std::strerror(errno));
    };
    if (fd < 0)
        cannotRead();
    const auto closeFolder = OnScopeExit([fd] { ::close(fd); });
    const bool read = ForEachEntryAt(fd, [&](const char* name, unsigned char type) {
        TFileEntry entry;
        entry.Name = name;
        if (!MatchesMask(entry.Name, mask))
            return;
        entry.Hidden = entry.Name.front() == '.';
        if (detail == TListDetail::Full || !DescribeKind(fd, name, type, entry))
            DescribeEntry(folder / entry.Name, entry);
        entries.push_back(std::move(entry));
    });
    if (!read)
        cannotRead();
    return SortedByName(std::move(entries));
}

// --- Copies and renames ------------------------------------------------------

namespace {

// The most one step of a copy moves, in the kernel or through a buffer.
constexpr std::size_t kCopyChunk = std::size_t{1} << 16;

// Writes all of count bytes, through the fault seam; false with errno set.
bool WriteAll(int fd, const char* data, std::size_t count, const fs::path& file) {
    while (count > 0) {
        if (InjectedFileFault(TFileStep::Write, file) != 0) {
            NoteFailedWrite(file, errno);
            return false;
        }
        const ssize_t n = ::write(fd, data, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            NoteFailedWrite(file, errno);
            return false;
        }
        data += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// The errors with which a kernel refuses copy_file_range between two files
// (across file systems, on an old kernel, on a file system without it), to
// which the copy answers by reading and writing itself.
bool KernelRefusesRangeCopy(int error) {
    return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP;
}

// Tells progress of a step that brought the copy to copied bytes; false,
// with errno ECANCELED, when it ends the copy.
bool GoOn(const TCopyProgress& progress, std::uint64_t copied, std::uint64_t size) {
    if (!progress || progress(copied, size))
        return true;
    errno = ECANCELED;
    return false;
}

// Copies the size bytes in held when opened to out inside the kernel while it
// takes the files; false with refused set when it refuses them, the offsets
// then just past what it copied (counted in copied).
bool CopyInKernel(int in, int out, off_t size, const fs::path& target,
                  const TCopyProgress& progress, std::uint64_t& copied, bool& refused) {
    refused = false;
    while (copied < static_cast<std::uint64_t>(size)) {
        // A fault the seam injects is taken as the kernel's own answer.
        const ssize_t n = InjectedFileFault(TFileStep::Write, target) != 0
                              ? -1
                              : ::copy_file_range(in, nullptr, out, nullptr, kCopyChunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            return true;
        if (n < 0) {
            refused = KernelRefusesRangeCopy(errno);
            if (!refused)
                NoteFailedWrite(target, errno);
            return false;
        }
        copied += static_cast<std::uint64_t>(n);
        if (!GoOn(progress, copied, static_cast<std::uint64_t>(size)))
            return false;
    }
    return true;
}

bool CopyOpenFileByChunks(int in, int out, off_t size, const fs::path& target,
                          const TCopyProgress& progress, std::uint64_t copied) {
    std::vector<char> chunk(kCopyChunk);
    for (;;) {
        const ssize_t n = ::read(in, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!WriteAll(out, chunk.data(), static_cast<std::size_t>(n), target))
            return false;
        copied += static_cast<std::uint64_t>(n);
        if (!GoOn(progress, copied, static_cast<std::uint64_t>(size)))
            return false;
    }
}

bool CopyOpenFile(int in, int out, off_t size, const fs::path& target,
                  const TCopyProgress& progress) {
    bool refused = false;
    std::uint64_t copied = 0;
    if (CopyInKernel(in, out, size, target, progress, copied, refused))
        return true;
    return refused && CopyOpenFileByChunks(in, out, size, target, progress, copied);
}

// The copy carries its source's modification time, as a copy on Windows
// does: what a file's date tells (the day a print was made) survives copies.
bool KeepModifyTime(int out, const struct stat& source) {
    const timespec times[2] = {{0, UTIME_OMIT}, source.st_mtim};
    return ::futimens(out, times) == 0;
}

} // namespace

bool CopyToNewFile(const fs::path& source, const fs::path& target) {
    return CopyToNewFile(source, target, nullptr);
}

bool CopyToNewFile(const fs::path& source, const fs::path& target, const TCopyProgress& progress) {
    // Not blocking: a named pipe is refused below, never waited on.
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return false;
    struct stat info {};
    const bool described = ::fstat(in, &info) == 0;
    if (!described || !S_ISREG(info.st_mode)) {
        const int error = described ? EINVAL : errno;
        ::close(in);
        errno = error;
        return false;
    }
    const int out =
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
    if (out < 0) {
        const int error = errno;
        NoteFailedWrite(target, error);
        ::close(in);
        errno = error;
        return false;
    }
    bool ok = CopyOpenFile(in, out, info.st_size, target, progress) && KeepModifyTime(out, info);
    int error = ok ? 0 : errno;
    ::close(in);
    // Some file systems report a full disk only when the file is closed.
    if (::close(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        // A copy ended on request is no failed write.
        if (error != ECANCELED)
            NoteFailedWrite(target, error);
        ::unlink(target.c_str());
        errno = error;
    }
    return ok;
}

bool RenameFile(const fs::path& from, const fs::path& to) {
    if (InjectedFileFault(TFileStep::Rename, to) == 0 && ::rename(from.c_str(), to.c_str()) == 0)
        return true;
    NoteFailedWrite(to, errno);
    return false;
}

bool ReplaceFile(const fs::path& from, const fs::path& to) {
    if (InjectedFileFault(TFileStep::Rename, to) != 0) {
        NoteFailedWrite(to, errno);
        return false;
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
        if (::unlink(from.c_str()) == 0 || errno != EISDIR)
            return true;
        // to was a folder, which a rename does not replace with a file: the
        // names go back.
        ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE);
        errno = EISDIR;
        NoteFailedWrite(to, errno);
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    NoteFailedWrite(to, errno);
    return false;
}

namespace {

bool RemoveFolderAt(int parent, const char* name);

// Empties the folder open as fd, but for an entry named leftOut (none when
// empty), and closes it; false when another entry stays.
bool EmptyFolderAt(int fd, const std::string& leftOut = {}) {
    std::vector<std::pair<std::string, unsigned char>> entries;
    bool ok = ForEachEntryAt(fd, [&](const char* name, unsigned char type) {
        if (name != leftOut)
            entries.emplace_back(name, type);
    });
    // The whole listing is taken before the first removal, which could
    // otherwise move entries still to be listed.
    for (const auto& [name, type] : entries) {
        if (type != DT_DIR && ::unlinkat(fd, name.c_str(), 0) == 0)
            continue;
        if (type == DT_DIR || errno == EISDIR)
            ok = RemoveFolderAt(fd, name.c_str()) && ok;
        else
            ok = ok && errno == ENOENT;
    }
    ::close(fd);
    return ok;
}

// Removes the folder name inside parent with its entries; a link there is
// not followed.
bool RemoveFolderAt(int parent, const char* name) {
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    const bool emptied = EmptyFolderAt(fd);
    return (::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT) && emptied;
}

} // namespace

bool RemoveTree(const fs::path& path) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
        return true;
    return errno == EISDIR && RemoveFolderAt(AT_FDCWD, path.c_str());
}

bool EmptyFolderBut(const fs::path& folder, const std::string& leftOut) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return fd < 0 ? errno == ENOENT : EmptyFolderAt(fd, leftOut);
}

// --- Temporary folder --------------------------------------------------------

namespace {

constexpr char kTempFolderPrefix[] = "zantor-";
// The file in a process's temporary folder that the process holds locked.
constexpr char kOwnerLockName[] = ".owner.lck";
// The file in a folder that must outlive the process that made it.
constexpr char kOutlivesProcessName[] = ".outlives-process";

struct TTempFolder {
    fs::path Path;
    pid_t Owner = 0;
    int LockFd = -1;
};

TTempFolder& TempFolderState() {
    static TTempFolder state;
    return state;
}

void RemoveAtExit() {
    RemoveProcessTempFolder();
}

fs::path TempBase() {
    const char* base = std::getenv("TMPDIR");
    return base && *base ? fs::path(base) : fs::path("/tmp");
}

// The process id in a temporary folder's name "zantor-PID-XXXXXX", or 0.
pid_t OwnerOfTempFolder(std::string_view name) {
    const std::size_t prefix = sizeof kTempFolderPrefix - 1;
    if (name.compare(0, prefix, kTempFolderPrefix) != 0)
        return 0;
    const std::size_t dash = name.find('-', prefix);
    if (dash == std::string::npos || dash == prefix || dash - prefix > 9)
        return 0;
    pid_t pid = 0;
    for (std::size_t i = prefix; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}

// Whether a process holds the folder's owner lock. The lock also guards a
// folder whose owner runs under another process id namespace or whose id was
// given to a new process.
bool OwnerLockHeld(const fs::path& folder) {
    try {
        return FileLockHeld(folder / kOwnerLockName);
    } catch (const Exception&) {
        return false;
    }
}

// A register file larger than this is not searched: its copy is kept.
constexpr std::uintmax_t kRegisterReadAtMost = 64 << 20;
// The longest folder name a register stores.
constexpr std::size_t kRegisteredNameAtMost = 255;

// Whether register (a file) holds the bytes of name; true also when it
// cannot be read or is too large to search, as it may hold them.
bool RegisterMayName(const fs::path& registerFile, const std::string& name) {
    const std::optional<fs::path> found = ResolveExisting(registerFile);
    std::error_code ec;
    const std::uintmax_t size = found ? fs::file_size(*found, ec) : 0;
    if (!found || ec || size > kRegisterReadAtMost)
        return true;
    std::string bytes(size, '\0');
    std::ifstream in(*found, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    return !in || bytes.find(name) != std::string::npos;
}

// Whether the folder marked by marker is still wanted: while its register
// may name it. A marker that names no register (made before markers named
// one) keeps its folder.
bool MarkedFolderWanted(const fs::path& marker) {
    std::string text;
    {
        std::ifstream in(marker, std::ios::binary);
        std::getline(in, text, '\0');
    }
    const std::size_t split = text.find('\n');
    if (split == std::string::npos || split == 0 || !text.ends_with('\n'))
        return true;
    const fs::path registerFile = text.substr(split + 1, text.size() - split - 2);
    const std::string registered = Utf8ToCp1252(std::string_view(text).substr(0, split));
    return registerFile.empty() ||
           RegisterMayName(registerFile, registered.substr(0, kRegisteredNameAtMost));
}

// Whether folder holds, at any depth, a folder marked to outlive its process
// that is still wanted.
bool HoldsLastingFolder(const fs::path& folder) {
    std::error_code ec;
    const auto options = fs::directory_options::skip_permission_denied;
    for (fs::recursive_directory_iterator it(folder, options, ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().filename() == kOutlivesProcessName && MarkedFolderWanted(it->path()))
            return true;
    // A folder that cannot be searched to the end may hold one.
    return static_cast<bool>(ec);
}

} // namespace

const fs::path& ProcessTempFolder() {
    TTempFolder& state = TempFolderState();
    if (!state.Path.empty() && state.Owner == getpid())
        return state.Path;
    std::string pattern =
        (TempBase() / (kTempFolderPrefix + std::to_string(getpid()) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw Exception("Cannot make a temporary folder " + pattern + ": " + std::strerror(errno));
    const bool first = state.Path.empty();
    state.Path = pattern;
    state.Owner = getpid();
    // A forked child's inherited descriptor is not this folder's.
    state.LockFd =
        ::open((state.Path / kOwnerLockName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (state.LockFd >= 0)
        TryLockRange(state.LockFd, TLockKind::Exclusive);
    if (first)
        std::atexit(RemoveAtExit);
    return state.Path;
}

void RemoveProcessTempFolder() {
    TTempFolder& state = TempFolderState();
    // A forked child inherits the name but not the folder: only its maker removes it.
    if (state.Path.empty() || state.Owner != getpid())
        return;
    if (!HoldsLastingFolder(state.Path))
        RemoveTree(state.Path);
    state.Path.clear();
    if (state.LockFd >= 0)
        ::close(state.LockFd);
    state.LockFd = -1;
}

bool IsInsideTempFolder(const fs::path& path) {
    if (path.empty())
        return false;
    std::error_code ec;
    fs::path full = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec)
        full = fs::absolute(path).lexically_normal();
    const fs::path base = fs::weakly_canonical(TempBase(), ec);
    const fs::path relative = full.lexically_relative(ec ? TempBase().lexically_normal() : base);
    if (relative.empty() || *relative.begin() == ".." || *relative.begin() == ".")
        return false;
    return OwnerOfTempFolder(relative.begin()->string()) != 0;
}

void MarkToOutliveProcess(const fs::path& folder, const fs::path& registerFile) {
    if (IsInsideTempFolder(registerFile))
        return;
    // Written whole under another name first: a marker stands only with the
    // register it names.
    const fs::path marker = folder / kOutlivesProcessName;
    const fs::path written = folder / (std::string(kOutlivesProcessName) + ".new");
    const int fd = ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw Exception("Cannot make " + marker.string() + ": " + std::strerror(errno));
    const std::string text = folder.string() + '\n' + fs::absolute(registerFile).string() + '\n';
    const bool whole = WriteAll(fd, text.data(), text.size(), written);
    const int error = errno;
    ::close(fd);
    if (!whole || ::rename(written.c_str(), marker.c_str()) != 0)
        throw Exception("Cannot make " + marker.string() + ": " +
                        std::strerror(whole ? errno : error));
}

bool ProcessExists(int processId) {
    if (processId <= 0)
        return false;
    return ::kill(processId, 0) == 0 || errno != ESRCH;
}

int RemoveOrphanedTempFolders() {
    // The base folder is shared with every other program: its entries are
    // read straight from the system, and only our temporary folders (by
    // name, folders themselves and not links) are looked at further.
    const fs::path base = TempBase();
    const int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::vector<std::pair<fs::path, pid_t>> folders;
    ForEachEntryAt(fd, [&](const char* name, unsigned char type) {
        const pid_t owner = OwnerOfTempFolder(name);
        if (owner == 0 || owner == getpid())
            return;
        struct stat info {};
        if (type == DT_DIR ||
            (type == DT_UNKNOWN && ::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISDIR(info.st_mode)))
            folders.emplace_back(base / name, owner);
    });
    ::close(fd);
    int removed = 0;
    for (const auto& [folder, owner] : folders) {
        if (ProcessExists(owner) || OwnerLockHeld(folder) || HoldsLastingFolder(folder))
            continue;
        std::error_code removeError;
        if (fs::remove_all(folder, removeError) > 0 && !removeError)
            ++removed;
    }
    return removed;
}

// --- Locks -------------------------------------------------------------------

namespace {

struct flock LockRecord(short type, std::int64_t start, std::int64_t length) {
    struct flock record {};
    record.l_type = type;
    record.l_whence = SEEK_SET;
    record.l_start = start;
    record.l_len = length;
    return record;
}

short LockType(TLockKind kind) {
    return kind == TLockKind::Shared ? F_RDLCK : F_WRLCK;
}

} // namespace

bool TryLockRange(int fd, TLockKind kind, std::int64_t start, std::int64_t length) {
    struct flock record = LockRecord(LockType(kind), start, length);
    if (fcntl(fd, F_OFD_SETLK, &record) == 0)
        return true;
    if (errno == EAGAIN || errno == EACCES || errno == EBADF)
        return false;
    throw Exception(std::string("Cannot lock a file: ") + std::strerror(errno));
}

void UnlockRange(int fd, std::int64_t start, std::int64_t length) {
    struct flock record = LockRecord(F_UNLCK, start, length);
    fcntl(fd, F_OFD_SETLK, &record);
}

bool RangeLockedByOther(int fd, TLockKind kind, std::int64_t start, std::int64_t length) {
    struct flock record = LockRecord(LockType(kind), start, length);
    if (fcntl(fd, F_OFD_GETLK, &record) != 0)
        throw Exception(std::string("Cannot test a file lock: ") + std::strerror(errno));
    return record.l_type != F_UNLCK;
}

bool FileLockHeld(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return false;
        throw Exception("Cannot open file \"" + file.string() + "\". " + std::strerror(errno));
    }
    const auto closeFile = OnScopeExit([fd] { ::close(fd); });
    // A probe for an exclusive lock meets every lock another open holds.
    return RangeLockedByOther(fd, TLockKind::Exclusive);
}

TFileLock::TFileLock(const fs::path& fileName) {
    fd_ = open(fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno == EACCES) // a read-only file can still carry shared locks
        fd_ = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        throw EFOpenError("Cannot open file \"" + fileName.string() + "\". " +
                          std::strerror(errno));
}

TFileLock::~TFileLock() {
    close(fd_);
}

bool TFileLock::TryLock(TLockKind kind) {
    if (!TryLockRange(fd_, kind))
        return false;
    locked_ = true;
    return true;
}

void TFileLock::Unlock() {
    UnlockRange(fd_);
    locked_ = false;
}

bool TFileLock::LockedByOther(TLockKind kind) const {
    return RangeLockedByOther(fd_, kind);
}

} // namespace plat
