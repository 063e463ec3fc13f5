// What the fuzz targets share: a scratch folder per process, emptied for
// every input, and the split of one input into several files; and the
// stages of the Paradox table target, which its seeds (MakeSeeds.cpp) name.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fuzzsupport {

// What the Paradox table target does with the table of one input: the
// input's first byte picks one (modulo Count), so that an input costs one
// stage rather than all of them and every stage is reached over the inputs.
enum class TTableStage : std::uint8_t {
    Read,   // the data file read in runs, through a row pool, padded and from bytes
    Walk,   // opened by two spellings, read in every index order, and scanned
    Query,  // through local SQL; the byte also picks the field and comparison
    Change, // walked, then changed in place
    Copy,   // copied by its stored fields into an unkeyed table
    Keyed,  // streamed into a keyed table
    Count
};

// Where the inputs' files are written: a folder in memory where the system
// has one, so that the syncs every table write asks for cost nothing and a
// target spends its time on its inputs; else the system's temporary folder.
inline std::filesystem::path InputsBase() {
    const std::filesystem::path memory = "/dev/shm";
    std::error_code ec;
    if (std::filesystem::is_directory(memory, ec) && ::access(memory.c_str(), W_OK) == 0)
        return memory;
    return std::filesystem::temp_directory_path();
}

// The folder of this process, removed when the process ends. It holds the
// process's temporary folder too (TMPDIR, set once as it is made, before any
// input): the libraries' scratch tables (the repair's error tables, say) are
// written and synced there, in memory, rather than on the disk.
inline const std::filesystem::path& ProcessFolder() {
    struct TProcessFolder {
        std::filesystem::path Path = InputsBase() / ("zt-fuzz-" + std::to_string(::getpid()));
        TProcessFolder() {
            std::filesystem::create_directories(Path / "tmp");
            ::setenv("TMPDIR", (Path / "tmp").c_str(), 1);
        }
        ~TProcessFolder() {
            std::error_code ignored;
            std::filesystem::remove_all(Path, ignored);
        }
    };
    static const TProcessFolder folder;
    return folder.Path;
}

// A folder inside the process's folder, empty on every call. Its files are
// listed and removed with the system's own calls: the library's directory
// iterator makes a path of every entry, which the address sanitizer fills
// and holds back for every input. A folder in it is removed whole.
inline const std::filesystem::path& EmptyFolder() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path made = ProcessFolder() / "input";
        std::filesystem::create_directories(made);
        return made;
    }();
    DIR* const listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        throw std::system_error(errno, std::generic_category(), folder.string());
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || ::unlinkat(::dirfd(listing), entry->d_name, 0) == 0)
            continue;
        std::error_code ignored;
        std::filesystem::remove_all(folder / name, ignored);
    }
    ::closedir(listing);
    return folder;
}

// Written with one system call where it can be: a stream's buffer would be
// allocated (and, under the address sanitizer, filled) for every file. A
// file that cannot be written fails the run, which would otherwise go on
// with an input other than the one given.
inline void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), file.string());
    for (std::size_t at = 0; at < bytes.size();) {
        const ::ssize_t written = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : ENOSPC;
            ::close(fd);
            throw std::system_error(error, std::generic_category(), file.string());
        }
        at += static_cast<std::size_t>(written);
    }
    ::close(fd);
}

// One input holds several files: each as a 32-bit little-endian length and
// that many bytes (cut short where the input ends). Answers Count parts; a
// part the input does not reach is absent (Present false).
struct TPart {
    bool Present = false;
    std::string Bytes;
};

inline std::vector<TPart> SplitInput(const std::uint8_t* data, std::size_t size,
                                     std::size_t count) {
    std::vector<TPart> parts(count);
    std::size_t at = 0;
    for (TPart& part : parts) {
        if (size - at < 4)
            break;
        std::uint32_t length = 0;
        std::memcpy(&length, data + at, 4);
        at += 4;
        const std::size_t taken = std::min<std::size_t>(length, size - at);
        part.Present = true;
        part.Bytes.assign(reinterpret_cast<const char*>(data + at), taken);
        at += taken;
    }
    return parts;
}

// An input split into the files of table T (one part per extension, the data
// file first), written into an empty folder: that folder, or null when the
// input does not reach the data file.
template <std::size_t Count>
const std::filesystem::path* WriteTableInput(const std::uint8_t* data, std::size_t size,
                                             const char* const (&extensions)[Count]) {
    const std::vector<TPart> parts = SplitInput(data, size, Count);
    if (!parts[0].Present)
        return nullptr;
    const std::filesystem::path& folder = EmptyFolder();
    for (std::size_t i = 0; i < Count; ++i)
        if (parts[i].Present)
            WriteFile(folder / (std::string("T") + extensions[i]), parts[i].Bytes);
    return &folder;
}

} // namespace fuzzsupport
