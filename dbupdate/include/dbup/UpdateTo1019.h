// The step from data version 1018 to 1019: the groups of each model move
// into a GROUP table in its model folder, the road-surface lists of MAPMET
// are converted, grid attribute blocks grow to 21 bytes, roads of the
// methods 258 and 770 get spectra from the standard surfaces (and lose
// their model's results), and the points of each grid are numbered.
//
// The steps to 1019 .. 1023 find a model folder whatever the letter case of
// its name (qarn/ModelFolder.h) and delete a model's result tables whatever
// the case of their files (DeleteModelResults). Where the run holds MAP
// exclusively (the steps to 1021 and 1022) the model files are stamped
// through that open table (StampMapInfoFiles); the step to 1022 changes the
// layout first, then stamps. The road data of 1019 is dbup/Data1019.h.
#pragma once

#include "dbup/Db_upd.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace dbup50 {

void UpdateTo1019(const std::filesystem::path& projectPath, TTableList& tables);

// The 21-byte block of a grid: the first 20 bytes of the old block (zero
// bytes where it is shorter) and a byte 0.
std::string ConvertGridAttribute(const std::string& block);
// A road's block with its spectra computed from the standard surfaces.
std::string ConvertRoadAttribute(const std::string& block, bool isMethod258);
// A road's LWBLOB (178 bytes; an empty one stays empty, a shorter one is
// taken with zero bytes): row 0 without levels, rows 1 to 4 the block's
// spectra wherever they held a level.
std::string ConvertRoadLevels(const std::string& levels, const std::string& block);

} // namespace dbup50
