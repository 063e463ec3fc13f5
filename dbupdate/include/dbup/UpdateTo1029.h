// The step from data version 1028 to 1029: stored road surfaces renumbered
// (records whose last byte is set are removed, the others numbered 1000 up),
// the 24 hourly values of point and line sources replaced by five period
// levels of their model, the surface references of roads renumbered alike
// and buildings of methods 258, 259 and 1282 turned into barriers.
#pragma once

#include "dbup/Data1029.h"
#include "dbup/Db_upd.h"

#include <cstddef>
#include <string>

namespace dbup50 {

void UpdateTo1029(const std::filesystem::path& folder, TTableList& tables);

inline constexpr std::size_t kRoadSurfaceRecordSize = 639;

// The INFO of a stored road-surface row: every whole 639-byte record whose
// last byte is 0, its number (int32 at offset 0) raised by 1000; a tail
// shorter than a record is left out.
std::string ConvertRoadSurfaces(const std::string& info);
// 103-byte point-source record -> 65 bytes with the five period levels.
std::string ConvertPointSourceRecord(const std::string& record, TPeriod& periods);
// 115-byte line-source record -> 58 bytes with the five period levels.
std::string ConvertLineSourceRecord(const std::string& record, TPeriod& periods);
// A road record of size bytes (265 or 409) with its surface number (int32 at
// offset 3) renumbered: at least 1, above 12 raised by 1000. A shorter
// record is filled up with zero bytes, a longer one keeps its tail.
std::string ConvertRoadRecord(const std::string& record, std::size_t size);

} // namespace dbup50
