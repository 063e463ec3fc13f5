// The step from data version 1015 to 1016: compound elements, receivers
// turned into compounds with a receiver point, road-surface records of 639
// bytes with twelve built-in surfaces, and the calculation specifications and
// attribute blocks of the methods 257, 258 and 259. Its phases (src/Step1016.h)
// are in src/Receivers1016.cpp, src/Specifications1016.cpp and
// src/RoadSurfaces1016.cpp.
//
// The step writes nothing outside the project: a working copy takes the
// smaller compound counter of the project named in ARCHIVE only when that is
// another folder holding a 5.0 project, and leaves it untouched. A receiver
// whose attribute record other rows use gets a record of its own, and the
// results of a receiver that got no point keep its id.
//
// A receiver that gets no receiver point (its first node, attribute link or
// element row is missing) stays a compound without components, with a line
// in the run log.
#pragma once

#include "dbup/Db_upd.h"

#include <filesystem>

namespace dbup50 {

void UpdateTo1016(const std::filesystem::path& folder, TTableList& tables);

} // namespace dbup50
