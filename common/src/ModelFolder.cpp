#include "qarn/ModelFolder.h"

#include <plat/Files.h>
#include <plat/Text.h>

namespace qarn {

std::string ModelIdHex(std::int32_t mapId) {
    return plat::IntToHex(static_cast<std::uint32_t>(mapId), 8);
}

std::string ModelFolderName(std::int32_t mapId) {
    return ModelIdHex(mapId) + ".MAP";
}

std::string PrintFileMask(std::int32_t mapId) {
    return ModelIdHex(mapId) + ".p??";
}

std::filesystem::path ModelFolder(const std::filesystem::path& projectFolder, std::int32_t mapId) {
    return plat::ResolveForCreate(projectFolder / ModelFolderName(mapId));
}

} // namespace qarn
