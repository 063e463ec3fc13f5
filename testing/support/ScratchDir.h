// A fresh, empty folder under the system's temporary folder for one test,
// removed with everything in it when the test is done. Its name is unique
// across processes and runs, so tests running in parallel never share one.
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
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TScratchDir(const TScratchDir&) = delete;
    TScratchDir& operator=(const TScratchDir&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};
