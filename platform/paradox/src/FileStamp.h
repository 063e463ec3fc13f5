// What tells one state of a file from another: every write changes its size
// or modification time, and a file put in its place has another inode.
#pragma once

#include <string>
#include <sys/stat.h>

namespace pdx {

// Device, inode, size and modification time of the file st describes.
inline std::string FileStampOf(const struct stat& st) {
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
           std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

} // namespace pdx
