#include "db51/ModelFolder.h"

#include "plat/Exceptions.h"
#include "plat/Text.h"
#include "qarn/ModelFolder.h"

#include <system_error>

namespace fs = std::filesystem;

namespace db51 {

fs::path IncludeDelimiter(const fs::path& path) {
    if (path.empty() || path.native().back() == fs::path::preferred_separator)
        return path;
    return fs::path(path.native() + fs::path::preferred_separator);
}

fs::path ModelFolder(const fs::path& projectPath, std::int32_t mapId) {
    return IncludeDelimiter(qarn::ModelFolder(IncludeDelimiter(projectPath), mapId));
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
