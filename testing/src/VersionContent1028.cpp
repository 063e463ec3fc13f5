/*
 * Adds element, attribute, period and file content to a model database folder for tests.
 * AddElements first gathers the rows for each table across all elements. It then appends them one
 * table at a time, MAPELM before GEO, PNT and MAPATTR. The other functions append one row per item
 * or write small files into a model's folder.
 */
#include "testing/VersionContent1028.h"

#include "testing/TableRows.h"

#include <cstdio>
#include <fstream>

namespace testing50 {

namespace fs = std::filesystem;

void AddElements(const fs::path& folder, const std::vector<TElementContent>& elements) {
    std::vector<std::vector<TCell>> mapElm;
    std::vector<std::vector<TCell>> geo;
    std::vector<std::vector<TCell>> pnt;
    std::vector<std::vector<TCell>> mapAttr;
    for (const TElementContent& e : elements) {
        mapElm.push_back({{"MAPID", e.MapId},
                          {"ELMID", e.ElmId},
                          {"GEOID", e.GeoId},
                          {"ELMTYPE", e.Type},
                          {"FIRSTKID", 0},
                          {"KIDCNT", 0}});
        // An element without nodes still gets its MAPELM row with its GeoId, but no GEO or PNT
        // rows.
        if (!e.Nodes.empty()) {
            geo.push_back({{"GEOID", e.GeoId},
                           {"SHAPE", std::int32_t{e.Shape}},
                           {"COUNT", static_cast<std::int32_t>(e.Nodes.size())}});
            // Points are numbered from 0 in node order, and COUNT holds the node total.
            for (std::size_t i = 0; i < e.Nodes.size(); ++i)
                pnt.push_back({{"GEOID", e.GeoId},
                               {"NUMBER", static_cast<std::int32_t>(i)},
                               {"X", e.Nodes[i].X},
                               {"Y", e.Nodes[i].Y},
                               {"M", e.Nodes[i].M},
                               {"H", e.Nodes[i].H}});
        }
        // A zero AttribId leaves the element without a MAPATTR link.
        if (e.AttribId != 0)
            mapAttr.push_back({{"MAPID", e.MapId}, {"ELMID", e.ElmId}, {"ATTRIBID", e.AttribId}});
    }
    AppendRows(folder, "MAPELM", mapElm);
    AppendRows(folder, "GEO", geo);
    AppendRows(folder, "PNT", pnt);
    AppendRows(folder, "MAPATTR", mapAttr);
}

void AddAttributeRecord(const fs::path& folder, std::int32_t attribId, const std::string& bytes) {
    AppendRows(folder, "ATTRIBS",
               {{{"ATTRIBID", attribId},
                 {"ATTRSIZE", static_cast<std::int32_t>(bytes.size())},
                 {"ATTRBLOB", bytes}}});
}

void AddPeriods(const fs::path& folder, const std::vector<TPeriodContent>& periods) {
    std::vector<std::vector<TCell>> rows;
    for (const TPeriodContent& p : periods)
        rows.push_back({{"MAPID", p.MapId},
                        {"INDEX", p.Index},
                        {"LONGNAME", p.LongName},
                        {"SHRTNAME", p.ShortName},
                        {"START", p.Start},
                        {"STOP", p.Stop},
                        {"OFFSET", p.Offset},
                        {"CALCTYPE", p.CalcType}});
    AppendRows(folder, "PERIOD", rows);
}

void AddModelFiles(const fs::path& folder, std::int32_t mapId,
                   const std::vector<std::string>& names) {
    const fs::path modelFolder = ModelFolderPath(folder, mapId);
    // Creates the folder when it is missing. Each named file gets the single character "x",
    // replacing any earlier content.
    fs::create_directories(modelFolder);
    for (const std::string& name : names)
        std::ofstream(modelFolder / name) << "x";
}

} // namespace testing50
