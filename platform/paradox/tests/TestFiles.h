// Helpers for the engine's tests: the shared sample folders.
#pragma once

#include <filesystem>

namespace pdxtest {

inline std::filesystem::path SamplesDir() {
    return std::filesystem::path(ZT_SAMPLES_DIR);
}
inline std::filesystem::path ParadoxSamples() {
    return SamplesDir() / "paradox";
}
inline std::filesystem::path CorpusDir() {
    return SamplesDir() / "paradox-corpus";
}

#define PDX_REQUIRE_SAMPLES()                                                                      \
    do {                                                                                           \
        if (!std::filesystem::is_directory(pdxtest::ParadoxSamples()))                             \
            GTEST_SKIP() << "sample tables not found at " << pdxtest::ParadoxSamples();            \
    } while (0)

} // namespace pdxtest
