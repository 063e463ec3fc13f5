// The records in which the 5.0 element tables pass an element's topology row
// and its name row.
#pragma once

#include <cstdint>
#include <string>

namespace db50 {

// One MAPELM row: where an element of a model keeps its geometry, its group,
// its type and the range of its kid ids. All zeros for "no such element".
struct TElmTopRec {
    std::int32_t MapId = 0;
    std::int32_t ElmId = 0;
    std::int32_t GeoId = 0;
    std::int32_t GroupId = 0;
    std::uint16_t ItemType = 0;
    std::int32_t KidCount = 0;
    std::int32_t FirstKidId = 0;
    friend bool operator==(const TElmTopRec&, const TElmTopRec&) = default;
};

// One ELEMENT row without its ids (Windows-1252 bytes).
struct TElementRec {
    std::string ShortName; // at most 10 characters
    std::string LongName;  // at most 45 characters
    std::string External;  // at most 10 characters
    friend bool operator==(const TElementRec&, const TElementRec&) = default;
};

} // namespace db50
