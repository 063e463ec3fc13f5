/*
 * Creates a project folder laid out as one data version. It makes every catalogued table for that
 * version, writes one DBID row and a MAP tree of area, version and variants, then creates the
 * model-folder tables for each map. One counter hands out the ids: area 1, version 2, and variants
 * from 3 on, one for each entry of options.VariantMethods. For example, two methods give variants
 * 3 and 4, and model folders for ids 1 to 4. Map info files are written only from version 1017 on.
 * AddLink appends one LINKS row through the shared row helpers.
 */
#include "testing/ProjectAtVersion.h"

#include "testing/MapInfoAtVersion.h"
#include "testing/TableRows.h"
#include <dbup/Catalogue.h>
#include <dbup/Db_upd.h>
#include <pdx/Table.h>
#include <qarn/ModelFolder.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace testing50 {

namespace fs = std::filesystem;

namespace {

// Fails before anything is written when the catalogue lacks the DBID or MAP layout for the
// version, since both tables are filled below.
void CheckCatalogued(std::int32_t version) {
    if (!dbup50::LayoutAt("DBID", version) || !dbup50::LayoutAt("MAP", version))
        throw std::invalid_argument("No table layouts for data version " + std::to_string(version));
}

void AddMap(pdx::TTable& map, std::int32_t id, std::int32_t parent, std::int16_t type,
            std::int32_t method, const std::string& description) {
    map.Append();
    map.FieldByName("MAPID").SetAsInteger(id);
    map.FieldByName("PARENTID").SetAsInteger(parent);
    map.FieldByName("MAPTYPE").SetAsInteger(type);
    map.FieldByName("DESC").SetAsString(description);
    // METHODID is set only when the table has that column, so the same helper serves layouts
    // without it.
    if (map.FindFieldIndex("METHODID") >= 0)
        map.FieldByName("METHODID").SetAsInteger(method);
    map.Post();
}

} // namespace

TVersionProject MakeProjectAtVersion(const fs::path& folder, std::int32_t version,
                                     const TVersionProjectOptions& options) {
    CheckCatalogued(version);
    for (const std::string& name : dbup50::TablesAt(version)) {
        const dbup50::TTableLayout* layout = dbup50::LayoutAt(name, version);
        pdx::TTable table;
        table.SetDatabaseName(folder);
        table.SetTableName(name);
        pdx::CreateTableFromDefs(table, layout->Fields, layout->Indexes);
    }

    pdx::TTable dbid;
    dbid.SetDatabaseName(folder);
    dbid.SetTableName("DBID");
    dbid.Open();
    dbid.Append();
    dbid.FieldByName("NAME").SetAsString("Project at " + std::to_string(version));
    dbid.FieldByName("DBSRT").SetAsString("ZT01");
    // A normal project, from the version on whose identity has a kind.
    if (dbid.FindFieldIndex("DBTYPE") >= 0)
        dbid.FieldByName("DBTYPE").SetAsInteger(1);
    dbid.FieldByName("DBVRS").SetAsInteger(version);
    dbid.Post();
    dbid.Close();

    TVersionProject made;
    pdx::TTable map;
    map.SetDatabaseName(folder);
    map.SetTableName("MAP");
    map.Open();
    // The counter is shared by all three map kinds, so variant ids follow straight after the
    // version id with no gaps.
    std::int32_t next = 1;
    made.AreaId = next++;
    AddMap(map, made.AreaId, 0, 0, 0, "Area");
    made.VersionId = next++;
    AddMap(map, made.VersionId, made.AreaId, 1, 0, "Version");
    for (std::int32_t method : options.VariantMethods) {
        made.VariantIds.push_back(next);
        // Each variant is named after its own id, so the first variant is Variant 3.
        AddMap(map, next, made.VersionId, 2, method, "Variant " + std::to_string(next));
        ++next;
    }
    map.Close();
    // Runs over every id the counter handed out, area and version included, not only the variants.
    for (std::int32_t id = 1; id < next; ++id) {
        const fs::path modelFolder = ModelFolderPath(folder, id);
        fs::create_directories(modelFolder);
        for (const std::string& name :
             dbup50::TablesAt(version, dbup50::TTableScope::ModelFolder)) {
            const dbup50::TTableLayout* layout =
                dbup50::LayoutAt(name, version, dbup50::TTableScope::ModelFolder);
            pdx::TTable table;
            table.SetDatabaseName(modelFolder);
            table.SetTableName(name);
            pdx::CreateTableFromDefs(table, layout->Fields, layout->Indexes);
        }
    }
    if (version >= 1017)
        WriteMapInfoFiles(folder, version);
    return made;
}

fs::path ModelFolderPath(const fs::path& folder, std::int32_t mapId) {
    return folder / qarn::ModelFolderName(mapId);
}

void AddLink(const fs::path& folder, std::int32_t mapId, std::int32_t elmId, std::int32_t index,
             std::int32_t linkId) {
    AppendRows(folder, "LINKS",
               {{{"MAPID", mapId}, {"ELMID", elmId}, {"INDEX", index}, {"LINKID", linkId}}});
}

} // namespace testing50
