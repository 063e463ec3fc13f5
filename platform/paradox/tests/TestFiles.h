// Helpers for the engine's tests: the shared sample folder and scratch folders.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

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

// A fresh folder under $TMPDIR, removed with everything in it at the end.
class TScratchDir {
public:
    TScratchDir() {
        auto base = std::filesystem::temp_directory_path();
        std::random_device rd;
        for (;;) {
            path_ = base / ("pdxtest-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
            if (std::filesystem::create_directory(path_))
                break;
        }
    }
    ~TScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace pdxtest
