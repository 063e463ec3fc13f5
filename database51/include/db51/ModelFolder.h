// The paths of a model's folder and files as the library's tables use them:
// folders with a trailing delimiter, found whatever their letter case.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace db51 {

// Answers path with a trailing path delimiter (an empty path stays empty).
std::filesystem::path IncludeDelimiter(const std::filesystem::path& path);
// The model's folder inside projectPath, with a trailing delimiter. A folder
// that exists under another letter case is answered as it is spelt.
std::filesystem::path ModelFolder(const std::filesystem::path& projectPath, std::int32_t mapId);
std::filesystem::path ModelFile(const std::filesystem::path& projectPath,
                                const std::string& fileName, std::int32_t mapId);
// Makes the model folder with every missing parent. Raises plat::Exception
// "Unable to create model folder %s" when it still does not exist.
void ForceModelFolder(const std::filesystem::path& projectPath, std::int32_t mapId);

} // namespace db51
