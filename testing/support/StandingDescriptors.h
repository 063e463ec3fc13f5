// What this process still holds of the folders it looked at, read from
// /proc/self: a unit done with a folder leaves none of it standing.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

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

// What the descriptors this process holds open refer to (a file's path, or
// the system's name for what is no file); the listing's own is among them.
inline std::vector<std::filesystem::path> OpenDescriptorTargets() {
    namespace fs = std::filesystem;
    std::vector<fs::path> targets;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        targets.push_back(fs::read_symlink(fd.path(), error));
    }
    return targets;
}

// How many descriptors this process holds open: a step that leaves the
// count as it found it has left none behind.
inline int OpenDescriptors() {
    return static_cast<int>(OpenDescriptorTargets().size());
}

// The descriptors of the engine's lock files that stand in this process.
inline int OpenLockFiles() {
    int files = 0;
    for (const std::filesystem::path& target : OpenDescriptorTargets())
        files += target.string().find("/PDXENGINE.LCK") != std::string::npos ? 1 : 0;
    return files;
}

} // namespace ztsupport
