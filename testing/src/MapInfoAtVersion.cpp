/*
 * Writes each model's MAPINFO.DAT the way the version update would have made it. The project's MAP
 * rows are first copied into a temporary table with the 1016 MAP layout. Each copied row is then
 * written as a 1017 file. RaiseMapInfoToVersion replays every later step on that file, up to the
 * version asked for.
 */
#include "testing/MapInfoAtVersion.h"

#include <dbup/Catalogue.h>
#include <dbup/Db_UpdUtils.h>
#include <dbup/MapInfo.h>
#include <pdx/Table.h>
#include <plat/Files.h>

#include <atomic>
#include <string>

namespace testing50 {

namespace fs = std::filesystem;

void RaiseMapInfoToVersion(const fs::path& fileName, std::int32_t methodId, std::int32_t version) {
    // Steps run in ascending order; a version below 1018 runs none and leaves the 1017 file
    // untouched. For 1026, layout changes happen at 1022, 1025 and 1026, and stamps at 1018
    // through 1026.
    for (std::int32_t next = 1018; next <= version; ++next) {
        switch (next) {
        case 1022:
            dbup50::ExtendMapInfo1022(fileName);
            break;
        case 1025:
            dbup50::InsertMapInfoField(fileName);
            break;
        case 1026:
            dbup50::InsertMapInfoVersionText(fileName);
            break;
        case 1027:
            if (dbup50::HasSizeCalculation(methodId))
                dbup50::ConvertSizeCalculationFile(fileName);
            break;
        default:
            break;
        }
        // Every step stamps after its change, so the file ends stamped with version itself.
        dbup50::SetMapInfoVersion(fileName, next);
    }
}

void WriteMapInfoFiles(const fs::path& folder, std::int32_t version) {
    // The rows as the 1016 MAP held them, in a table of their own outside
    // the project.
    static std::atomic<int> counter{0};
    // The process-wide atomic counter gives each call its own source folder, even when calls run
    // at once.
    const fs::path source = plat::ProcessTempFolder() / ("mapinfo-" + std::to_string(counter++));
    fs::create_directories(source);
    {
        const dbup50::TTableLayout* layout = dbup50::LayoutAt("MAP", 1016);
        pdx::TTable old;
        old.SetDatabaseName(source);
        old.SetTableName("MAP");
        pdx::CreateTableFromDefs(old, layout->Fields, layout->Indexes);
        old.Open();

        pdx::TTable map;
        map.SetDatabaseName(folder);
        map.SetTableName("MAP");
        map.SetReadOnly(true);
        map.Open();
        for (map.First(); !map.Eof(); map.Next()) {
            old.Append();
            // Only columns the 1016 layout also has are copied; newer MAP columns are dropped.
            for (int i = 0; i < map.FieldCount(); ++i)
                if (old.FindFieldIndex(map.Fields(i).FieldName()) >= 0)
                    dbup50::CopyFieldValue(map.Fields(i),
                                           old.FieldByName(map.Fields(i).FieldName()));
            old.Post();
        }

        for (old.First(); !old.Eof(); old.Next()) {
            const std::int32_t mapId = old.FieldByName("MAPID").AsInteger();
            const fs::path fileName = dbup50::MapInfoFile(folder, mapId);
            fs::create_directories(fileName.parent_path());
            dbup50::WriteMapInfo1017(fileName.parent_path(), old);
            RaiseMapInfoToVersion(fileName, old.FieldByName("METHODID").AsInteger(), version);
        }
    }
    // The tables close at the end of the block above, before their folder is removed.
    fs::remove_all(source);
}

} // namespace testing50
