// A copy into a new file that reports its progress step by step
// (CopyToNewFile of plat/Files.h, which it is), so that a long copy can keep
// a window answering and be ended within a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace plat {

// Told after each step of a copy how many of the source's size bytes are
// copied; answers false to end the copy there.
using TCopyProgress = std::function<bool(std::uint64_t copied, std::uint64_t size)>;

// CopyToNewFile that reports each step to progress. A copy that progress
// ends removes what it wrote and answers false with errno ECANCELED; it is no
// failed write.
bool CopyToNewFile(const std::filesystem::path& source, const std::filesystem::path& target,
                   const TCopyProgress& progress);

} // namespace plat
