// A fresh, empty folder under the system's temporary folder for one test,
// removed with everything in it when the test is done, also what the test
// made read-only. Its name is unique across processes and runs, so tests
// running in parallel never share one.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <unistd.h>

class TScratchDir {
public:
    explicit TScratchDir(const std::string& prefix = "zt-scratch") {
        std::random_device rd;
        do
            path_ = std::filesystem::temp_directory_path() /
                    (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        while (!std::filesystem::create_directory(path_));
    }
    ~TScratchDir() {
        namespace fs = std::filesystem;
        std::error_code ec;
        // Each folder is made writable before the walk enters it.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        for (fs::recursive_directory_iterator it(path_, ec), end; !ec && it != end;
             it.increment(ec)) {
            std::error_code ignored;
            if (!it->is_symlink(ignored))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(path_, ec);
    }
    TScratchDir(const TScratchDir&) = delete;
    TScratchDir& operator=(const TScratchDir&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};
