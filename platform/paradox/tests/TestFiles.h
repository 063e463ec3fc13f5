// Helpers for the engine's tests: the sample folders.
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

// The samples travel with the repository (testing/data/samples): one that is
// missing fails the test, so that a run without them never passes unseen.
#define PDX_REQUIRE_SAMPLE(path)                                                                   \
    ASSERT_TRUE(std::filesystem::exists(path)) << "sample not found: " << (path)
#define PDX_REQUIRE_SAMPLES() PDX_REQUIRE_SAMPLE(pdxtest::ParadoxSamples())

} // namespace pdxtest
