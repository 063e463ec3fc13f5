// The model-information files of a project at an older data version, made the
// way the version update made them: written at 1017 from a row of the 1016
// MAP table, then stamped and changed by every step up to the version.
#pragma once

#include <cstdint>
#include <filesystem>

namespace testing50 {

// Brings fileName, written at 1017 for a model of methodId, to version
// (1017 to 1031) through every later step's stamp and layout change.
void RaiseMapInfoToVersion(const std::filesystem::path& fileName, std::int32_t methodId,
                           std::int32_t version);

// Writes MAPINFO.DAT at version into the model folder of every row of the
// project's MAP table, from its columns that the 1016 MAP also has.
void WriteMapInfoFiles(const std::filesystem::path& folder, std::int32_t version);

} // namespace testing50
