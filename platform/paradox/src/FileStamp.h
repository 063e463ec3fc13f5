// The stamp of a file as the system describes it.
#pragma once

#include <pdx/DataFile.h>

#include <cstdint>
#include <sys/stat.h>

namespace pdx {

// Has the stamps the engine takes show times rounded down to a multiple of
// nanoseconds (0: as the system gives them), as a file system of coarser
// times would keep them: tests reach that case on any disk with it. Set
// before the engine opens a table; a forked process takes it along.
void RoundFileStamps(std::int64_t nanoseconds);
std::int64_t FileStampRounding();

// Device, inode, size and modification time of the file st describes.
inline TFileStamp FileStampOf(const struct stat& st) {
    TFileStamp stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    if (const std::int64_t rounding = FileStampRounding(); rounding != 0) {
        constexpr std::int64_t kSecond = 1000000000;
        std::int64_t time = stamp.Seconds * kSecond + stamp.Nanoseconds;
        time -= time % rounding;
        stamp.Seconds = time / kSecond;
        stamp.Nanoseconds = time % kSecond;
    }
    return stamp;
}

} // namespace pdx
