// A 5.0 project at an older data version, as the version update finds it:
// every project table of that version made through the engine from the
// version update's layout catalogue, the identity row at that version and a
// small model tree (an area, a version below it and its variants, each with
// its model folder and, from the version on that has them, its model tables
// and its MAPINFO.DAT).
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace testing50 {

struct TVersionProjectOptions {
    // Variants below the one version; each gets its own calculation method
    // where the version's MAP has a METHODID.
    std::vector<std::int32_t> VariantMethods = {514};
};

// What was made.
struct TVersionProject {
    std::int32_t AreaId = 0;
    std::int32_t VersionId = 0;
    std::vector<std::int32_t> VariantIds;
};

// Makes the project in folder (which must exist) at version, 1011 to 1031.
// Raises std::invalid_argument for any other version.
TVersionProject MakeProjectAtVersion(const std::filesystem::path& folder, std::int32_t version,
                                     const TVersionProjectOptions& options = {});

// The folder of model mapId in the project folder ("XXXXXXXX.MAP").
std::filesystem::path ModelFolderPath(const std::filesystem::path& folder, std::int32_t mapId);

// A LINKS row of model mapId: element elmId's link number index points at
// linkId.
void AddLink(const std::filesystem::path& folder, std::int32_t mapId, std::int32_t elmId,
             std::int32_t index, std::int32_t linkId);

} // namespace testing50
