// A fresh project folder for a test, removed afterwards.
#pragma once

#include <ScratchDir.h>

#include <filesystem>

namespace db51::test {

class TTempProject {
public:
    // The folder with a trailing delimiter, as project objects answer it.
    const std::filesystem::path& Path() const { return path_; }

private:
    TScratchDir scratch_{"db51"};
    const std::filesystem::path path_ = scratch_.Path() / "";
};

} // namespace db51::test
