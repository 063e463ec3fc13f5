// What this process still holds of the folders it looked at, read from
// /proc/self: a unit done with a folder leaves none of it standing.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace ztsupport {

// The folder watches that stand in this process, in every module's watch
// instance (each library keeps its own): the system lists them per instance
// in the instance's fdinfo, one "inotify wd:" line each. A watch still
// standing when the process ends holds its exit up until the system has
// retired it.
inline int StandingWatches() {
    namespace fs = std::filesystem;
    int watches = 0;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(fd.path(), error) != "anon_inode:inotify")
            continue;
        std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
        for (std::string line; std::getline(info, line);)
            watches += line.starts_with("inotify wd:") ? 1 : 0;
    }
    return watches;
}

// The descriptors of the engine's lock files that stand in this process.
inline int OpenLockFiles() {
    namespace fs = std::filesystem;
    int files = 0;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        files +=
            fs::read_symlink(fd.path(), error).string().find("/PDXENGINE.LCK") != std::string::npos
                ? 1
                : 0;
    }
    return files;
}

} // namespace ztsupport
