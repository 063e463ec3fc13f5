// The step from data version 1020 to 1021: kid items lose their rows. The
// MAPELM row of an owner (grid, railway, receiver, type 2900) carries its
// first kid id and number of kids, and MAP.LASTKID the last kid id of each
// model. Nine tables are rebuilt without the kid rows and what only they
// used; source and road attribute blocks widen; model folders keep only
// their group tables and model-information file.
//
// MAPELM is built before ELEMENT, MAPATTR and LINKS, so that a grid dropped
// for fewer than five points takes its attribute links, its links and (when
// no kept placement names the element) its ELEMENT row along.
//
// A grid of fewer than five points, which the step leaves out with what only
// it used, is named in the run log.
#pragma once

#include "dbup/Db_upd.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace dbup50 {

void UpdateTo1021(const std::filesystem::path& projectPath, TTableList& tables);

// Element-type rules, by the type code div 100.
bool IsKidType(std::int32_t elementType);
bool IsKidOwnerType(std::int32_t elementType);
std::int32_t MinimumKidCount(std::int32_t elementType);

// Deletes every file of folder whose lower-case name contains neither
// "group" nor "mapinfo"; folders and the table engine's lock file stay.
void ClearModelFolder(const std::filesystem::path& folder);

// The block of a point or line source followed by the first 48 bytes of
// its LWBLOB (zero bytes where that is shorter); a line-source block of 72
// bytes is packed to 59 bytes first.
std::string WidenSourceBlock(const std::string& block, const std::string& levels,
                             bool isLineSource);
// The block of a road of method 514 followed by 33 zero bytes.
std::string WidenRoadBlock514(const std::string& block);

} // namespace dbup50
