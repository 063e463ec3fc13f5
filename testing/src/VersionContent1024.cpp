#include "testing/VersionContent1024.h"

#include "testing/TableRows.h"
#include <dbup/Catalogue.h>

#include <stdexcept>
#include <string>

namespace testing50 {

// Writes slope-edge test content for one model at data versions 1021 to 1025, and throws
// invalid_argument for any other version. Five MAPELM rows use geometries 1 to 3: elements 10 and
// 11 share geometry 1, and elements 12 and 14 share geometry 2. Geometry 4 has no element and no
// points. GEO rows get a ZDEF cell only when that version's GEO layout has more than three fields.
void AddSlopeEdgeContent(const std::filesystem::path& folder, std::int32_t version,
                         std::int32_t mapId) {
    if (version < 1021 || version > 1025)
        throw std::invalid_argument("No slope-edge content at data version " +
                                    std::to_string(version));
    // Builds one MAPELM row for mapId with FIRSTKID and KIDCNT both zero.
    const auto element = [mapId](std::int32_t id, std::int32_t geoId, std::int32_t type) {
        return std::vector<TCell>{{"MAPID", mapId},  {"ELMID", id},   {"GEOID", geoId},
                                  {"ELMTYPE", type}, {"FIRSTKID", 0}, {"KIDCNT", 0}};
    };
    AppendRows(folder, "MAPELM",
               {element(10, 1, kSlopeEdgeType), element(11, 1, kBuildingType),
                element(12, 2, kSlopeEdgeType), element(13, 3, kRoadType),
                element(14, 2, kSlopeEdgeType)});
    std::vector<std::vector<TCell>> geometries = {
        {{"GEOID", 1}, {"SHAPE", 2}, {"COUNT", 2}},
        {{"GEOID", 2}, {"SHAPE", 1}, {"COUNT", 1}},
        {{"GEOID", 3}, {"SHAPE", 1}, {"COUNT", 1}},
        {{"GEOID", 4}, {"SHAPE", 2}, {"COUNT", 0}},
    };
    // A height definition that no step may keep.
    const dbup50::TTableLayout* geo = dbup50::LayoutAt("GEO", version);
    if (geo->Fields.size() > 3)
        for (auto& row : geometries)
            row.push_back({"ZDEF", 7});
    AppendRows(folder, "GEO", geometries);
    // Geometry 3's single point carries no H cell.
    AppendRows(folder, "PNT",
               {{{"GEOID", 1}, {"NUMBER", 1}, {"X", 0}, {"Y", 0}, {"M", 1200}, {"H", 300}},
                {{"GEOID", 1}, {"NUMBER", 2}, {"X", 100}, {"Y", 0}, {"M", 1250}, {"H", 310}},
                {{"GEOID", 2}, {"NUMBER", 1}, {"X", 5}, {"Y", 5}, {"M", 500}, {"H", 20}},
                {{"GEOID", 3}, {"NUMBER", 1}, {"X", 9}, {"Y", 9}, {"M", 700}}});
}

} // namespace testing50
