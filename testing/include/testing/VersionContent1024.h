// Content for the steps to 1024 and 1026 in a project at 1021 to 1025: slope
// edges (type 1000) and other elements of model MapId on shared and unshared
// geometries, with the nodes of each.
//
// Geometry 1: a slope edge (element 10) and a building (element 11), nodes
// (M, H) = (1200, 300) and (1250, 310). Geometry 2: two slope edges
// (elements 12 and 14), node (500, 20). Geometry 3: a road (element 13),
// node (700, null H). Geometry 4: no element, no nodes.
#pragma once

#include <cstdint>
#include <filesystem>

namespace testing50 {

inline constexpr std::int32_t kSlopeEdgeType = 1000;
inline constexpr std::int32_t kBuildingType = 1100;
inline constexpr std::int32_t kRoadType = 2100;

void AddSlopeEdgeContent(const std::filesystem::path& folder, std::int32_t version,
                         std::int32_t mapId);

} // namespace testing50
