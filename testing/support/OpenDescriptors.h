// The number of descriptors the process holds open, for tests that show a
// step leaves none behind.
#pragma once

#include <filesystem>

inline int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}
