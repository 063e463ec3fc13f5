// The stamp of a file as the system describes it.
#pragma once

#include <pdx/DataFile.h>

#include <sys/stat.h>

namespace pdx {

// Device, inode, size and modification time of the file st describes.
inline TFileStamp FileStampOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

} // namespace pdx
