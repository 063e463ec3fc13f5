// The build's targets and the targets each links directly, read from the
// CMake file-API reply (codemodel-v2) in a build folder and from the dynamic
// sections of the binaries built there.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace layers {

struct TTarget {
    std::string Name;
    // CMake's kind: EXECUTABLE, STATIC_LIBRARY, UTILITY, ...
    std::string Type;
    // The folder of the CMakeLists.txt that defines it, relative to the tree.
    std::string Folder;
    // Its own sources relative to the tree; generated sources left out.
    std::vector<std::string> Sources;
    // The targets of the tree it links directly.
    std::vector<std::string> Links;
};

// Throws std::runtime_error when the folder holds no reply with a code model,
// or when a binary of the build is not built or cannot be read.
std::vector<TTarget> ReadCodeModel(const std::filesystem::path& buildFolder);

} // namespace layers
