/*
 * Writes hand-made rows straight into the tables of a project folder, using the TableRows helpers.
 * AddMethodSplitContent spreads rows keyed by map and method id over many tables for a project
 * with exactly two variants. The other functions each add one narrow piece: changed MAP fields, a
 * road with an attribute block, rectangular buildings, or a variant with its own group, period and
 * measurement. Each function opens and closes the tables it touches.
 */
#include "testing/VersionContent1012.h"

#include <pdx/Table.h>

#include <stdexcept>
#include <vector>

namespace testing50 {

namespace fs = std::filesystem;

namespace {

using TRow = std::vector<TCell>;
using C = TMethodSplitContent;

// The hour levels, corrections and band levels of an old attribute row.
TRow HourAttribute() {
    static const char* const kHours[] = {
        "HOUR01", "HOUR02", "HOUR03", "HOUR04", "HOUR05", "HOUR06", "HOUR07", "HOUR08",
        "HOUR09", "HOUR10", "HOUR11", "HOUR12", "HOUR13", "HOUR14", "HOUR15", "HOUR16",
        "HOUR17", "HOUR18", "HOUR19", "HOUR20", "HOUR21", "HOUR22", "HOUR23", "HOUR24"};
    // ATTRSIZE 2 matches the two-byte ATTRBLOB. The 24 hour columns follow the band and correction
    // fields, each set to 100, giving a row of 31 cells.
    TRow row = {{"ATTRIBID", C::kHourAttrib},
                {"DESC", std::string("Weg 1")},
                {"ATTRSIZE", 2},
                {"ATTRBLOB", std::string("AB")},
                {"F31", -31},
                {"F1000", 7000},
                {"F8000", 8000}};
    for (const char* hour : kHours)
        row.push_back({hour, 100});
    return row;
}

} // namespace

void AddMethodSplitContent(const fs::path& folder, const TVersionProject& made) {
    // Variants a and b are the first and second of exactly two; any other count throws before
    // anything is written.
    if (made.VariantIds.size() != 2)
        throw std::invalid_argument("The method-split content needs a project with two variants");
    const std::int32_t area = made.AreaId;
    const std::int32_t version = made.VersionId;
    const std::int32_t a = made.VariantIds[0];
    const std::int32_t b = made.VariantIds[1];
    // One date-time value shared by every OPENMAP row below.
    const double opened = 45000.5;

    // The building has rows under the version map and under variant a for method 514, and a has a
    // second building row for 1282. The grid is attached in a and the road in b. Every ATTRIBID
    // used here gets an ATTRIBS row further down.
    AppendRows(
        folder, "MAPATTR",
        {{{"MAPID", version},
          {"ELMID", C::kBuilding},
          {"METHODID", 514},
          {"ATTRIBID", C::kHourAttrib}},
         {{"MAPID", a}, {"ELMID", C::kBuilding}, {"METHODID", 514}, {"ATTRIBID", C::kHourAttrib}},
         {{"MAPID", a},
          {"ELMID", C::kBuilding},
          {"METHODID", 1282},
          {"ATTRIBID", C::kMethod1282Attrib}},
         {{"MAPID", a}, {"ELMID", C::kGrid}, {"METHODID", 514}, {"ATTRIBID", C::kHourAttrib}},
         {{"MAPID", b}, {"ELMID", C::kRoad}, {"METHODID", 514}, {"ATTRIBID", C::kVariantBAttrib}}});
    // Variant a links its building to its grid under method 514; b's road links to element 13
    // under method 770.
    AppendRows(
        folder, "LINKS",
        {{{"MAPID", a},
          {"METHODID", 514},
          {"ELMID", C::kBuilding},
          {"INDEX", 0},
          {"LINKID", C::kGrid}},
         {{"MAPID", b}, {"METHODID", 770}, {"ELMID", C::kRoad}, {"INDEX", 0}, {"LINKID", 13}}});
    auto openRow = [&](std::int32_t mapId, std::int32_t method) {
        return TRow{{"MAPID", mapId},
                    {"METHODID", method},
                    {"USERNAME", std::string("piet")},
                    {"MACHINE", std::string("PC1")},
                    {"DATETIME", opened},
                    {"OPENTYPE", 1}};
    };
    // The area is opened under two methods and variant a under 1282, all with the same user,
    // machine and moment.
    AppendRows(folder, "OPENMAP", {openRow(area, 514), openRow(area, 1282), openRow(a, 1282)});
    // SIZE equals the length of the ATTRIB text: 2 for VS and 4 for SPEC.
    AppendRows(folder, "CALCSPEC",
               {{{"MAPID", version}, {"METHODID", 514}, {"SIZE", 2}, {"ATTRIB", std::string("VS")}},
                {{"MAPID", a}, {"METHODID", 514}, {"SIZE", 4}, {"ATTRIB", std::string("SPEC")}}});

    // Both of a's elements use group 5, which MAPGRP defines below for a, with geometry ids 1 and
    // 2.
    AppendRows(folder, "MAPELM",
               {{{"MAPID", a},
                 {"ELMID", C::kBuilding},
                 {"GEOID", 1},
                 {"GROUPID", 5},
                 {"COMPID", 0},
                 {"ELMTYPE", 100}},
                {{"MAPID", a},
                 {"ELMID", C::kGrid},
                 {"GEOID", 2},
                 {"GROUPID", 5},
                 {"COMPID", 0},
                 {"ELMTYPE", 800}}});
    // The second group row belongs to C::kUnknownModel and fills only GROUPID and D0.
    AppendRows(
        folder, "MAPGRP",
        {{{"MAPID", a}, {"GROUPID", 5}, {"PARENTID", 0}, {"MEMO", std::string("Groep")}, {"D0", 7}},
         {{"MAPID", C::kUnknownModel}, {"GROUPID", 1}, {"D0", 9}}});
    // Category 3 is linked to a, and the CONTROL row ties it to group 5 and the building.
    AppendRows(folder, "MAPCAT", {{{"MAPID", a}, {"CATID", 3}}});
    AppendRows(folder, "CONTROL",
               {{{"MAPID", a},
                 {"CATID", 3},
                 {"GRPID", 5},
                 {"ELMID", C::kBuilding},
                 {"DESC", std::string("Toets")},
                 {"DBA_0", 250}}});
    AppendRows(folder, "PERIOD",
               {{{"MAPID", a},
                 {"INDEX", 0},
                 {"LONGNAME", std::string("Dag")},
                 {"SHRTNAME", std::string("D")},
                 {"START", 7},
                 {"STOP", 19},
                 {"CALCTYPE", 1}}});
    AppendRows(folder, "MEASRMNT",
               {{{"MESID", C::kMeasurement},
                 {"MAPID", a},
                 {"DESC", std::string("Meting")},
                 {"F1000", 6500}}});
    // The two attributes besides the hour one are empty, with ATTRSIZE 0 and no blob.
    AppendRows(folder, "ATTRIBS",
               {HourAttribute(),
                {{"ATTRIBID", C::kMethod1282Attrib}, {"ATTRSIZE", 0}},
                {{"ATTRIBID", C::kVariantBAttrib}, {"ATTRSIZE", 0}}});
    // NOTRANS, ALLTRANS and TRANS each get one row: a under 514, a under 1282 with ALLTRANS set,
    // and b under 514 with the road as source.
    AppendRows(folder, "NOTRANS", {{{"MAPID", a}, {"METHODID", 514}}});
    AppendRows(folder, "ALLTRANS", {{{"MAPID", a}, {"METHODID", 1282}, {"ALLTRANS", 1}}});
    AppendRows(folder, "TRANS",
               {{{"MAPID", b},
                 {"METHODID", 514},
                 {"RECID", 20},
                 {"SRCID", C::kRoad},
                 {"F500", 4200},
                 {"CORRECT", 3}}});
}

// Finds the model's MAP row by key and edits it in place. An unknown id throws before any change,
// and an unknown field name cancels the edit and throws through SetFields.
void SetModelFields(const fs::path& folder, std::int32_t mapId,
                    std::initializer_list<TCell> cells) {
    pdx::TTable map;
    map.SetDatabaseName(folder);
    map.SetTableName("MAP");
    map.Open();
    if (!map.FindKey({mapId}))
        throw std::invalid_argument("No model " + std::to_string(mapId));
    map.Edit();
    SetFields(map, cells);
    map.Post();
}

// Adds one element of type 1400 whose GEOID equals its element id and links it to attribId. The
// block is stored as that attribute with ATTRSIZE equal to its length, so an empty block gives
// size 0.
void AddRoadAttribute(const fs::path& folder, std::int32_t mapId, std::int32_t elmId,
                      std::int32_t attribId, const std::string& block) {
    AppendRows(folder, "MAPELM",
               {{{"MAPID", mapId}, {"ELMID", elmId}, {"GEOID", elmId}, {"ELMTYPE", 1400}}});
    AppendRows(folder, "MAPATTR", {{{"MAPID", mapId}, {"ELMID", elmId}, {"ATTRIBID", attribId}}});
    AppendRows(folder, "ATTRIBS",
               {{{"ATTRIBID", attribId},
                 {"ATTRSIZE", static_cast<std::int32_t>(block.size())},
                 {"ATTRBLOB", block}}});
}

void AddBuildings1011(const fs::path& folder, const std::vector<TBuilding1011>& buildings) {
    // Rows are collected per table and then appended one table at a time, so each table is opened
    // once however many buildings there are. An empty list still opens every table and appends
    // nothing.
    std::vector<TRow> element, mapelm, geo, pnt, mapattr, attribs;
    for (const TBuilding1011& building : buildings) {
        // Each building's element id also serves as its geometry id and attribute id.
        const std::int32_t id = building.ElmId;
        element.push_back({{"ELMID", id}, {"SHNAME", "B" + std::to_string(id)}});
        mapelm.push_back({{"MAPID", building.MapId},
                          {"ELMID", id},
                          {"GEOID", id},
                          {"GROUPID", 0},
                          {"COMPID", 0},
                          {"ELMTYPE", 100}});
        geo.push_back({{"GEOID", id}, {"SHAPE", 3}, {"COUNT", 4}});
        // Each building is a 5000 by 3000 rectangle from its X and Y corner. X 1000 and Y 2000
        // give (1000,2000), (6000,2000), (6000,5000) and (1000,5000).
        const std::int32_t corners[4][2] = {{building.X, building.Y},
                                            {building.X + 5000, building.Y},
                                            {building.X + 5000, building.Y + 3000},
                                            {building.X, building.Y + 3000}};
        // Points are numbered 0 to 3 in corner order, all with M 0 and H 900.
        for (std::int32_t n = 0; n < 4; ++n)
            pnt.push_back({{"GEOID", id},
                           {"NUMBER", n},
                           {"X", corners[n][0]},
                           {"Y", corners[n][1]},
                           {"M", 0},
                           {"H", 900}});
        mapattr.push_back({{"MAPID", building.MapId},
                           {"ELMID", id},
                           {"METHODID", building.Method},
                           {"ATTRIBID", id}});
        attribs.push_back({{"ATTRIBID", id}, {"ATTRSIZE", 0}});
    }
    AppendRows(folder, "ELEMENT", element);
    AppendRows(folder, "MAPELM", mapelm);
    AppendRows(folder, "GEO", geo);
    AppendRows(folder, "PNT", pnt);
    AppendRows(folder, "MAPATTR", mapattr);
    AppendRows(folder, "ATTRIBS", attribs);
}

void AddUnnamedVariant(const std::filesystem::path& folder, std::int32_t mapId,
                       std::int32_t versionId) {
    // Adds a type 2 map under versionId with a generated description. It also adds group 8, one
    // period at index 0 with only a long name, and measurement 2, each row filling only a few
    // columns.
    AppendRows(folder, "MAP",
               {{{"MAPID", mapId},
                 {"PARENTID", versionId},
                 {"MAPTYPE", 2},
                 {"DESC", "Variant " + std::to_string(mapId)}}});
    AppendRows(folder, "MAPGRP", {{{"MAPID", mapId}, {"GROUPID", 8}, {"D0", 1}}});
    AppendRows(folder, "PERIOD",
               {{{"MAPID", mapId}, {"INDEX", 0}, {"LONGNAME", std::string("Nacht")}}});
    AppendRows(folder, "MEASRMNT", {{{"MESID", 2}, {"MAPID", mapId}, {"F1000", 5100}}});
}

} // namespace testing50
