// A fresh project folder for a test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace db51::test {

class TTempProject {
public:
    TTempProject() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("db51_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" +
                 info->name() + "_" + std::to_string(Counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        path_ += "/";
    }
    ~TTempProject() { std::filesystem::remove_all(path_); }
    TTempProject(const TTempProject&) = delete;
    TTempProject& operator=(const TTempProject&) = delete;

    // The folder with a trailing delimiter, as project objects answer it.
    const std::filesystem::path& Path() const { return path_; }

private:
    static inline int Counter = 0;
    std::filesystem::path path_;
};

} // namespace db51::test
