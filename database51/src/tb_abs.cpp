#include "db51/tb_abs.h"

#include "plat/Exceptions.h"
#include "plat/Files.h"
#include "plat/Text.h"

#include <system_error>

namespace fs = std::filesystem;

namespace db51 {

fs::path IncludeDelimiter(const fs::path& path) {
    if (path.empty() || path.native().back() == fs::path::preferred_separator)
        return path;
    return fs::path(path.native() + fs::path::preferred_separator);
}

namespace {

std::string ModelFolderStem(std::int32_t mapId) {
    return plat::IntToHex(static_cast<std::uint32_t>(mapId), 8) + ".MAP";
}

} // namespace

std::string ModelFolderName(std::int32_t mapId) {
    return ModelFolderStem(mapId) + static_cast<char>(fs::path::preferred_separator);
}

fs::path ModelFolder(const fs::path& projectPath, std::int32_t mapId) {
    // Folders copied from Windows may be spelt in another letter case.
    return IncludeDelimiter(
        plat::ResolveForCreate(IncludeDelimiter(projectPath) / ModelFolderStem(mapId)));
}

fs::path ModelFile(const fs::path& projectPath, const std::string& fileName, std::int32_t mapId) {
    return ModelFolder(projectPath, mapId) / fileName;
}

void ForceModelFolder(const fs::path& projectPath, std::int32_t mapId) {
    const fs::path folder = ModelFolder(projectPath, mapId);
    std::error_code ec;
    if (fs::is_directory(folder, ec))
        return;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec))
        throw plat::Exception(plat::Format("Unable to create model folder %s", {folder.string()}));
}

} // namespace db51
