// Where a project keeps a model's files: a folder in the project folder named
// after the model id, the same in both project formats ("000000FF.MAP" for
// model 255), and in 5.0 the print files beside it. Names copied from Windows
// may be spelt in another letter case.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace qarn {

// Matches every model folder of a project folder (Windows wildcard rules).
inline constexpr const char* kModelFolderMask = "*.MAP";

// The model id as eight upper-case hexadecimal digits, as the names of its
// files begin.
std::string ModelIdHex(std::int32_t mapId);

// The model id as eight upper-case hexadecimal digits followed by ".MAP".
std::string ModelFolderName(std::int32_t mapId);

// The model's folder inside projectFolder, spelt as on disk where it (or the
// project folder) exists in another letter case, else as ModelFolderName
// gives it.
std::filesystem::path ModelFolder(const std::filesystem::path& projectFolder, std::int32_t mapId);

// Matches the model's print files in the project folder: the model id as
// eight upper-case hexadecimal digits with an extension ".p" and two more
// characters ("0000000A.P01" for model 10), in any letter case.
std::string PrintFileMask(std::int32_t mapId);

} // namespace qarn
