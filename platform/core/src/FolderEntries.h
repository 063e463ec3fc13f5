// A folder's entries read straight from the system: one open, a few reads of
// many entries each, and the type each entry gives of itself, without the
// look at every entry a listing through the standard library makes.
#pragma once

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/types.h>

namespace plat {

// Calls take(name, type) for each entry of the folder open as fd, without
// "." and "..": type is the entry's own (DT_DIR, DT_REG, DT_LNK, ...) or
// DT_UNKNOWN where the file system keeps none. False when a read failed; the
// entries read before it have been taken.
template <class Take> bool ForEachEntryAt(int fd, Take&& take) {
    alignas(dirent64) char buffer[32768];
    for (;;) {
        const ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                take(entry->d_name, entry->d_type);
            at += entry->d_reclen;
        }
    }
}

} // namespace plat
