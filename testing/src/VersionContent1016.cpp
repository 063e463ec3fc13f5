/*
 * Seeds a model database folder with test content by writing rows straight into its tables.
 * AddElements1015 numbers new geometries after the GEOID already stored last. Attribute blocks and
 * a model's calculation block go in as blobs. The identity row is changed in place through
 * EditRow. OldRoadSurface and OldBuiltInSurfaces build fixed-size byte records, laid out field by
 * field, for tests that plant such blocks.
 */
#include "testing/VersionContent1016.h"

#include <pdx/Table.h>

#include <cstring>
#include <stdexcept>

namespace testing50 {

namespace {

namespace fs = std::filesystem;

// Edits the first row of the table name in folder (FindKey key when given) with edit.
template <typename TEdit>
void EditRow(const fs::path& folder, const std::string& name, const pdx::TKey& key, TEdit edit) {
    // Opens the table anew on each call. An empty key picks the first row; otherwise FindKey must
    // land on the row, or invalid_argument names the table. The callback's field changes are
    // stored by Post.
    pdx::TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.Open();
    if (key.empty())
        table.First();
    else if (!table.FindKey(key))
        throw std::invalid_argument(name + " has no such row");
    table.Edit();
    edit(table);
    table.Post();
}

// Returns one past the GEOID of the row that Last() reaches, or 1 for an empty GEO table; e.g. a
// last GEOID of 41 gives 42.
std::int32_t NextGeoId(const fs::path& folder) {
    pdx::TTable geo;
    geo.SetDatabaseName(folder);
    geo.SetTableName("GEO");
    geo.SetReadOnly(true);
    geo.Open();
    if (geo.IsEmpty())
        return 1;
    geo.Last();
    return geo.FieldByName("GEOID").AsInteger() + 1;
}

// Writes a length-prefixed string: one byte holding the length at offset, then the text's bytes
// right after it, with no terminator.
void PutShortString(std::string& rec, std::size_t offset, const std::string& text) {
    rec[offset] = static_cast<char>(text.size());
    std::memcpy(rec.data() + offset + 1, text.data(), text.size());
}

} // namespace

void AddElements1015(const fs::path& folder, const std::vector<TElement1015>& elements) {
    // Each map placement below takes the next geoId, so one element on maps 3 and 5 with a start
    // of 42 gets geometries 42 and 43, each with its own single point.
    std::int32_t geoId = NextGeoId(folder);
    for (const TElement1015& element : elements) {
        // One ELEMENT row per element, however many maps it is placed on.
        AppendRows(folder, "ELEMENT",
                   {{{"ELMID", element.ElmId},
                     {"SHNAME", element.ShortName},
                     {"LGNAME", "Long " + element.ShortName},
                     {"EXTERNAL", "EXT" + std::to_string(element.ElmId)},
                     {"DBASEID", 77}}});
        for (std::int32_t mapId : element.Maps) {
            AppendRows(folder, "MAPELM",
                       {{{"MAPID", mapId},
                         {"ELMID", element.ElmId},
                         {"GEOID", geoId},
                         {"GROUPID", 4},
                         {"COMPID", element.CompId},
                         {"ELMTYPE", element.Type}}});
            AppendRows(folder, "GEO", {{{"GEOID", geoId}, {"SHAPE", 1}, {"COUNT", 1}}});
            AppendRows(folder, "PNT",
                       {{{"GEOID", geoId},
                         {"NUMBER", 0},
                         {"X", element.X},
                         {"Y", element.Y},
                         {"M", 0},
                         {"H", element.H}}});
            // A zero AttribId skips the MAPATTR link for that placement.
            if (element.AttribId != 0)
                AppendRows(
                    folder, "MAPATTR",
                    {{{"MAPID", mapId}, {"ELMID", element.ElmId}, {"ATTRIBID", element.AttribId}}});
            ++geoId;
        }
    }
}

void AddAttribute1015(const fs::path& folder, std::int32_t attribId, const std::string& block) {
    AppendRows(folder, "ATTRIBS",
               {{{"ATTRIBID", attribId},
                 {"DESC", "Attribute " + std::to_string(attribId)},
                 {"ATTRSIZE", static_cast<std::int32_t>(block.size())},
                 {"ATTRBLOB", block}}});
}

void SetIdentity1015(const fs::path& folder, std::int32_t lastComp, std::int32_t dbType,
                     const std::string& archive) {
    EditRow(folder, "DBID", {}, [&](pdx::TTable& dbid) {
        dbid.FieldByName("LASTCOMP").SetAsInteger(lastComp);
        dbid.FieldByName("DBTYPE").SetAsInteger(dbType);
        dbid.FieldByName("ARCHIVE").SetAsString(archive);
    });
}

void SetCalcSpecification1015(const fs::path& folder, std::int32_t mapId,
                              const std::string& block) {
    // Finds the MAP row keyed by mapId and stores the block along with its byte count in SIZE.
    EditRow(folder, "MAP", {mapId}, [&](pdx::TTable& map) {
        map.FieldByName("SIZE").SetAsInteger(static_cast<std::int32_t>(block.size()));
        map.FieldByName("ATTRIB").SetAsBlob(block);
    });
}

std::string OldRoadSurface(std::int32_t surfaceId, const std::string& shortName,
                           const std::string& longName, std::uint8_t speedLaw, double term,
                           std::uint8_t flag) {
    // Layout of the 351 bytes: id at 0 (4 bytes), shortName at 4, longName at 15, speedLaw at 61,
    // and 36 copies of term as 8-byte doubles over 62 to 349, with flag at 350. Unwritten bytes
    // stay zero.
    std::string rec(351, '\0');
    std::memcpy(rec.data(), &surfaceId, 4);
    PutShortString(rec, 4, shortName);
    PutShortString(rec, 15, longName);
    rec[61] = static_cast<char>(speedLaw);
    for (std::size_t i = 0; i < 36; ++i)
        std::memcpy(rec.data() + 62 + 8 * i, &term, 8);
    rec[350] = static_cast<char>(flag);
    return rec;
}

std::string OldBuiltInSurfaces() {
    // Five records with ids 1 to 5, back to back, so the result is 5 × 351 = 1755 bytes.
    std::string list;
    for (std::int32_t id = 1; id <= 5; ++id)
        list += OldRoadSurface(id, "*Old" + std::to_string(id), "*Old surface", 0, 1.0, 1);
    return list;
}

} // namespace testing50
