/*
 * Tests TMapTable, which keeps the model tree in the MAP table (id, parent, type, description),
 * five period rows per model in PERIOD, and per-model header and ground files in a folder named by
 * qarn::ModelFolderName. Each test starts from a created and opened table in a fresh project
 * folder. Helpers insert MAP and PERIOD rows directly through pdx::TTable to build trees, cycles
 * and partial period sets that AddMap would not produce, and they read rows back the same way to
 * check what was stored. The tests cover id allocation, the header file as the source of fields
 * beyond the row, period rounding and defaults, tree walks and their cycle handling, negative kid
 * ids, deletion, import lookup and export to a second database.
 */
#include "TableTestSupport.h"
#include "db50/Id_Pdx.h"
#include "db50/Map_Pdx.h"
#include "qarn/ReleasePtr.h"
#include <pdx/Table.h>
#include <plat/Stream.h>
#include <qarn/L_IdList.h>
#include <qarn/L_Identity.h>
#include <qarn/ModelFolder.h>

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <vector>

using namespace db50;
using db50::testing::TFolderDatabase;
namespace fs = std::filesystem;

namespace {

// Holds only the MAP columns that InsertRows sets.
struct TRow {
    std::int32_t MapId;
    std::int32_t ParentId;
    std::uint8_t MapType;
    std::string Desc;
};

using db50::testing::Ids;

// Takes ownership of the list the table returned, so callers pass the call's result straight in;
// it yields (MapId, Name) pairs in the list's order.
std::vector<std::pair<std::int32_t, std::string>> Items(TMapList* list) {
    qarn::TReleasePtr<TMapList> owned(list);
    std::vector<std::pair<std::int32_t, std::string>> items;
    for (int i = 0; i < owned->Count(); ++i)
        items.emplace_back(owned->GetItem(i)->MapId, owned->GetItem(i)->Name);
    return items;
}

// A period record whose entries are told apart by their names and offsets.
TPeriodInfo Periods(const std::string& mark, double offset) {
    TPeriodInfo periods{};
    // Builds five entries, where entry i gets START i, STOP i + 10, OFFSET offset + i and CALCTYPE
    // i + 1, so Periods("P", 5.0) has offsets 5.0 to 9.0.
    for (int i = 0; i < 5; ++i) {
        TPeriodEntry& entry = periods.Entries[i];
        entry.SetShortName(mark + std::to_string(i));
        entry.SetLongName("Period " + mark + std::to_string(i));
        entry.START = static_cast<std::uint8_t>(i);
        entry.STOP = static_cast<std::uint8_t>(i + 10);
        entry.OFFSET = offset + i;
        entry.CALCTYPE = static_cast<std::uint8_t>(i + 1);
    }
    return periods;
}

class MapTable : public db50::testing::TProjectFolderTest {
protected:
    void SetUp() override {
        TProjectFolderTest::SetUp();
        qarn::SetProductIdentity("V5.05");
        database_ = std::make_unique<TFolderDatabase>(folder_);
        table_ = std::make_unique<TMapTable>(database_.get());
        table_->CreateTable();
        table_->OpenTable();
    }
    void TearDown() override {
        table_.reset();
        TProjectFolderTest::TearDown();
    }

    // Adds a map through AddMap, which picks the id and writes the header file and periods, and
    // returns the new id.
    std::int32_t Add(std::int32_t parentId, std::uint8_t mapType, const std::string& desc) {
        TMapInfo info;
        info.PARENTID = parentId;
        info.MAPTYPE = mapType;
        info.DESC = desc;
        info.METHODID = 1282;
        return table_->AddMap(&info);
    }

    // MAP rows written directly, without header files or periods.
    void InsertRows(const std::vector<TRow>& rows) {
        pdx::TTable map;
        map.SetDatabaseName(folder_);
        map.SetTableName("MAP");
        map.Open();
        for (const TRow& row : rows) {
            map.Insert();
            map.FieldByName("MAPID").SetAsInteger(row.MapId);
            map.FieldByName("PARENTID").SetAsInteger(row.ParentId);
            map.FieldByName("MAPTYPE").SetAsInteger(row.MapType);
            map.FieldByName("DESC").SetAsString(row.Desc);
            map.Post();
        }
    }

    // The stored PERIOD rows of mapId as (INDEX, SHRTNAME, OFFSET).
    std::vector<std::tuple<int, std::string, int>> PeriodRows(std::int32_t mapId) {
        pdx::TTable period;
        period.SetDatabaseName(folder_);
        period.SetTableName("PERIOD");
        period.Open();
        // Ranging on the first key field keeps only mapId's rows; the expectations show them
        // coming back in INDEX order.
        period.SetRange({mapId}, {mapId});
        std::vector<std::tuple<int, std::string, int>> rows;
        for (period.First(); !period.Eof(); period.Next())
            rows.emplace_back(period.FieldByName("INDEX").AsInteger(),
                              period.FieldByName("SHRTNAME").AsString(),
                              period.FieldByName("OFFSET").AsInteger());
        return rows;
    }

    // Reads IMPDATE as it is stored in the row, bypassing the conversion TMapTable applies on
    // save.
    double StoredImpDate(std::int32_t mapId) {
        pdx::TTable map;
        map.SetDatabaseName(folder_);
        map.SetTableName("MAP");
        map.Open();
        EXPECT_TRUE(map.FindKey({mapId}));
        return map.FieldByName("IMPDATE").AsDateTime();
    }

    fs::path ModelFolder(std::int32_t mapId) { return folder_ / qarn::ModelFolderName(mapId); }

    std::unique_ptr<TFolderDatabase> database_;
    std::unique_ptr<TMapTable> table_;
};

TEST_F(MapTable, AddMapTakesTheIdAfterTheHighestAndSkipsTakenIds) {
    // An empty table has no maps, and the first id handed out is 1.
    EXPECT_FALSE(table_->HasMaps());
    EXPECT_EQ(Add(0, mtTopMap, "first"), 1);

    InsertRows({{2, 0, mtTopMap, "two"}, {9, 0, mtTopMap, "nine"}});
    // The next id follows the highest one, 9, rather than filling the gap left after 2.
    EXPECT_EQ(Add(0, mtTopMap, "next"), 10);

    // Past the largest id the count starts again at 1, and every taken id is
    // refused by the key and skipped.
    InsertRows({{std::numeric_limits<std::int32_t>::max(), 0, mtTopMap, "last"}});
    // After the largest int32 id, counting wraps to 1; ids 1 and 2 are taken, so 3 is used.
    EXPECT_EQ(Add(0, mtTopMap, "wrapped"), 3);
    std::string name;
    table_->GetMapName(3, name);
    EXPECT_EQ(name, "wrapped");
}

TEST_F(MapTable, AddMapMakesTheModelFolderHeaderAndPeriods) {
    // A stale folder of a deleted model is replaced, not reused.
    fs::create_directories(ModelFolder(1));
    std::ofstream(ModelFolder(1) / "stale.txt") << "old";

    TMapInfo info;
    info.DESC = "Model";
    info.MAPTYPE = mtModel;
    info.PARENTID = 7;
    info.METHODID = 1282;
    info.MAPID = 55; // not used for the new model
    info.RESPONS = "Someone";
    info.Periods = Periods("P", 5.0);
    info.Periods.Entries[1].OFFSET = 2.996;  // rounds to 300
    info.Periods.Entries[2].OFFSET = -0.504; // rounds to -50
    // AddMap returns the new id and leaves info.MAPID as it was given.
    const std::int32_t id = table_->AddMap(&info);
    ASSERT_EQ(id, 1);
    EXPECT_EQ(info.MAPID, 55);

    // The new header file replaces the stale folder's contents.
    EXPECT_TRUE(fs::exists(ModelFolder(1) / "MAPINFO.DAT"));
    EXPECT_FALSE(fs::exists(ModelFolder(1) / "stale.txt"));
    EXPECT_TRUE(table_->MapInfoFileExists(1));

    using TPeriodRow = std::tuple<int, std::string, int>;
    // Offsets are stored as rounded hundredths: 5.0 + 3 = 8.0 gives 800, 2.996 gives 299.6 rounded
    // to 300, and -0.504 gives -50.4 rounded to -50.
    EXPECT_EQ(PeriodRows(1),
              (std::vector<TPeriodRow>{
                  {0, "P0", 500}, {1, "P1", 300}, {2, "P2", -50}, {3, "P3", 800}, {4, "P4", 900}}));

    bool found = false;
    qarn::TReleasePtr<TMapInfo> read(table_->GetMapInfo(1, found));
    EXPECT_TRUE(found);
    EXPECT_EQ(read->MAPID, 1);
    EXPECT_EQ(read->DESC, "Model");
    EXPECT_EQ(read->PARENTID, 7);
    EXPECT_EQ(read->MAPTYPE, mtModel);
    EXPECT_EQ(read->METHODID, 1282);
    EXPECT_EQ(read->RESPONS, "Someone"); // from the header file
    EXPECT_EQ(read->Periods.Entries[0].ShortName(), "P0");
    EXPECT_EQ(read->Periods.Entries[4].LongName(), "Period P4");
    EXPECT_EQ(read->Periods.Entries[3].START, 3);
    EXPECT_EQ(read->Periods.Entries[3].STOP, 13);
    EXPECT_EQ(read->Periods.Entries[3].CALCTYPE, 4);
    // Reading divides by 100, so the stored 300 comes back as 3.0 and -50 as -0.5.
    EXPECT_DOUBLE_EQ(read->Periods.Entries[1].OFFSET, 3.0);
    EXPECT_DOUBLE_EQ(read->Periods.Entries[2].OFFSET, -0.5);
    EXPECT_EQ(table_->GetMethodId(1), 1282);
    EXPECT_EQ(table_->GetMapType(1), mtModel);
}

TEST_F(MapTable, ImportDateZeroIsAddedAsIsButSavedAsTheNoDateValue) {
    const std::int32_t id = Add(0, mtTopMap, "top");
    // When a map is added, an IMPDATE of 0 is stored as 0.
    EXPECT_EQ(StoredImpDate(id), 0.0);

    bool found = false;
    qarn::TReleasePtr<TMapInfo> info(table_->GetMapInfo(id, found));
    info->IMPDATE = 0;
    info->DESC = "renamed";
    info->LOCKED = 1;
    info->Periods = Periods("S", 1.0);
    // Saving with IMPDATE 0 stores 2.75 instead, while a non-zero date is stored unchanged, as the
    // last check shows.
    table_->SaveMapInfo(id, info.get());
    EXPECT_DOUBLE_EQ(StoredImpDate(id), 2.75);

    qarn::TReleasePtr<TMapInfo> read(table_->GetMapInfo(id, found));
    EXPECT_EQ(read->DESC, "renamed");
    EXPECT_EQ(read->LOCKED, 1);
    EXPECT_EQ(read->Periods.Entries[2].ShortName(), "S2");

    info->IMPDATE = 45000.5;
    table_->SaveMapInfo(id, info.get());
    EXPECT_DOUBLE_EQ(StoredImpDate(id), 45000.5);
}

TEST_F(MapTable, MissingHeaderFileGivesDefaultsWithTheRowsFields) {
    const std::int32_t id = Add(0, mtModel, "model");
    {
        bool found = false;
        qarn::TReleasePtr<TMapInfo> info(table_->GetMapInfo(id, found));
        info->RESPONS = "kept in the header";
        table_->SaveMapInfo(id, info.get());
    }
    // The header file is removed after RESPONS was saved into it, so the rest of the test sees
    // only the MAP row.
    fs::remove(ModelFolder(id) / "MAPINFO.DAT");
    std::vector<std::uint8_t> errors;
    // OnLastError collects each error code the table reports from here on.
    table_->OnLastError = [&](std::uint8_t code) { errors.push_back(code); };

    bool found = true;
    qarn::TReleasePtr<TMapInfo> info(table_->GetMapInfo(id, found));
    EXPECT_FALSE(found);
    // Even with found false, the info carries the row's fields, while the header-only RESPONS
    // falls back to empty.
    EXPECT_EQ(info->MAPID, id);
    EXPECT_EQ(info->DESC, "model");
    EXPECT_EQ(info->MAPTYPE, mtModel);
    EXPECT_EQ(info->METHODID, 1282);
    EXPECT_EQ(info->RESPONS, "");
    EXPECT_FALSE(table_->MapInfoFileExists(id));
    // OpenMap also fails without the header file.
    EXPECT_FALSE(table_->OpenMap(id, 1));
    // The calls above report code 4 twice.
    EXPECT_EQ(errors, (std::vector<std::uint8_t>{4, 4}));

    // Saving needs the header file: nothing is written.
    info->DESC = "not saved";
    table_->SaveMapInfo(id, info.get());
    std::string name;
    table_->GetMapName(id, name);
    EXPECT_EQ(name, "model");
}

TEST_F(MapTable, ModelObjectsAreOpenedOnceAndReportTheirLock) {
    const std::int32_t id = Add(0, mtModel, "model");
    std::string reason = "x";
    // For a model that is not open, IsMapLocked returns true and clears reason.
    EXPECT_TRUE(table_->IsMapLocked(id, reason)); // not open
    EXPECT_EQ(reason, "");

    ASSERT_TRUE(table_->OpenMap(id, 1));
    EXPECT_FALSE(table_->OpenMap(id, 1));
    // Once the model is open and unlocked, IsMapLocked returns false.
    EXPECT_FALSE(table_->IsMapLocked(id, reason));

    bool found = false;
    qarn::TReleasePtr<TMapInfo> info(table_->GetMapInfo(id, found));
    info->LOCKED = 1;
    info->LOCKRS = "Calculating";
    // The saved LOCKED flag and LOCKRS reason reach the open model object, which now reports the
    // lock.
    table_->SaveMapInfo(id, info.get());
    EXPECT_TRUE(table_->IsMapLocked(id, reason));
    EXPECT_EQ(reason, "Calculating");
    table_->CloseMap(id);
    // After CloseMap the model can be opened again, here with a different second argument.
    EXPECT_TRUE(table_->OpenMap(id, 2));
}

TEST_F(MapTable, MarkMapChangedStampsTheHeader) {
    qarn::Identity().UserName = "a-rather-long-user";
    const std::int32_t id = Add(0, mtModel, "model");
    // MarkMapChanged writes the current user name, cut to ten characters ("a-rather-l"), and a
    // change date into the header.
    table_->MarkMapChanged(id);
    bool found = false;
    qarn::TReleasePtr<TMapInfo> info(table_->GetMapInfo(id, found));
    EXPECT_EQ(info->CHABY, "a-rather-l");
    EXPECT_GT(info->CHADATE, 40000.0);
}

TEST_F(MapTable, PeriodsAreMatchedByModelAndIndex) {
    InsertRows({{1, 0, mtModel, "short"}, {2, 0, mtModel, "next"}});
    // Model 2 gets all five rows before model 1's partial rows are inserted, so the later save of
    // model 1 can be shown to leave model 2 alone.
    table_->SavePeriodInfo(2, Periods("N", 3.0));
    // Model 1 holds only the rows with INDEX 0 and 3.
    {
        pdx::TTable period;
        period.SetDatabaseName(folder_);
        period.SetTableName("PERIOD");
        period.Open();
        for (const int index : {0, 3}) {
            period.Insert();
            period.FieldByName("MAPID").SetAsInteger(1);
            period.FieldByName("INDEX").SetAsInteger(index);
            period.FieldByName("SHRTNAME").SetAsString("S" + std::to_string(index));
            period.FieldByName("OFFSET").SetAsInteger(250);
            period.Post();
        }
    }
    TPeriodInfo defaults{};
    // Model 99 has no PERIOD rows, so GetPeriodInfo returns false and fills in default entries,
    // whose short names are not empty.
    EXPECT_FALSE(table_->GetPeriodInfo(99, defaults)); // no rows: the defaults
    EXPECT_FALSE(defaults.Entries[1].ShortName().empty());

    TPeriodInfo read{};
    // Model 1 has rows only for indexes 0 and 3: those entries come from the rows (OFFSET 250 read
    // as 2.5), the other three take the defaults, and the call still returns true.
    EXPECT_TRUE(table_->GetPeriodInfo(1, read));
    EXPECT_EQ(read.Entries[0].ShortName(), "S0");
    EXPECT_EQ(read.Entries[3].ShortName(), "S3");
    EXPECT_DOUBLE_EQ(read.Entries[3].OFFSET, 2.5);
    for (const int missing : {1, 2, 4})
        EXPECT_EQ(read.Entries[missing].ShortName(), defaults.Entries[missing].ShortName())
            << missing;

    // Saving the short entry completes its rows and leaves the next model's alone.
    table_->SavePeriodInfo(1, Periods("F", 0.0));
    using TPeriodRow = std::tuple<int, std::string, int>;
    // All five rows now exist for model 1: the two old ones are updated and the three missing ones
    // added, with offsets (0.0 + i) * 100.
    EXPECT_EQ(PeriodRows(1),
              (std::vector<TPeriodRow>{
                  {0, "F0", 0}, {1, "F1", 100}, {2, "F2", 200}, {3, "F3", 300}, {4, "F4", 400}}));
    EXPECT_EQ(PeriodRows(2),
              (std::vector<TPeriodRow>{
                  {0, "N0", 300}, {1, "N1", 400}, {2, "N2", 500}, {3, "N3", 600}, {4, "N4", 700}}));
}

TEST_F(MapTable, TreeListsAndFullNames) {
    // T1 (top) > F (folder) > M1, M2 (models); T1 > M0; folder G with parent 0;
    // T2 (top) > M3.
    InsertRows({{1, 0, mtTopMap, "T1"},
                {2, 1, mtFolder, "F"},
                {3, 2, mtModel, "M1"},
                {4, 2, mtModel, "M2"},
                {5, 1, mtModel, "M0"},
                {6, 0, mtFolder, "G"},
                {7, 0, mtTopMap, "T2"},
                {8, 7, mtModel, "M3"}});
    using TItems = std::vector<std::pair<std::int32_t, std::string>>;
    // GetTopMaps lists only top maps, while GetFolders and GetModels list direct children of one
    // type; parent 0 finds G, a folder without a parent.
    EXPECT_EQ(Items(table_->GetTopMaps()), (TItems{{1, "T1"}, {7, "T2"}}));
    EXPECT_EQ(Items(table_->GetFolders(1)), (TItems{{2, "F"}}));
    EXPECT_EQ(Items(table_->GetModels(1)), (TItems{{5, "M0"}}));
    EXPECT_EQ(Items(table_->GetModels(2)), (TItems{{3, "M1"}, {4, "M2"}}));
    EXPECT_EQ(Items(table_->GetFolders(0)), (TItems{{6, "G"}}));
    // GetChildren lists each direct child of any type.
    EXPECT_EQ(Items(table_->GetChildren(1)), (TItems{{2, "F"}, {5, "M0"}}));

    // GetMapTreeIds lists all descendants without the start id, so 0 yields every map and a leaf
    // such as 3 yields none.
    EXPECT_EQ(Ids(table_->GetMapTreeIds(1)), (std::vector<std::int32_t>{2, 3, 4, 5}));
    EXPECT_EQ(Ids(table_->GetMapTreeIds(0)), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(Ids(table_->GetMapTreeIds(3)).empty());

    // GetRootId follows parents up to a map whose parent is 0; a top map is its own root, and an
    // unknown id gives 0.
    EXPECT_EQ(table_->GetRootId(3), 1);
    EXPECT_EQ(table_->GetRootId(1), 1);
    EXPECT_EQ(table_->GetRootId(99), 0);
    // Full names join the map's name, for models also the parent's name, and the root's name with
    // " - ", so a top map repeats its own name.
    const std::vector<std::pair<std::int32_t, std::string>> names = {
        {3, "M1 - F - T1"}, {2, "F - T1"}, {1, "T1 - T1"}, {8, "M3 - T2 - T2"}};
    for (const auto& [id, expected] : names) {
        std::string name;
        table_->GetMapFullName(id, name);
        EXPECT_EQ(name, expected) << id;
    }
}

TEST_F(MapTable, ParentCyclesEndTheWalks) {
    // 1 and 2 are each other's parent; 3 is its own parent; 4 hangs below 1.
    InsertRows(
        {{1, 2, mtFolder, "A"}, {2, 1, mtFolder, "B"}, {3, 3, mtModel, "C"}, {4, 1, mtModel, "D"}});
    // The walk stops at a repeated id: from 1 it reaches 2, whose parent 1 was already seen, so 2
    // is reported, and 3 reports itself.
    EXPECT_EQ(table_->GetRootId(1), 2);
    EXPECT_EQ(table_->GetRootId(4), 2);
    EXPECT_EQ(table_->GetRootId(3), 3);
    std::string name;
    table_->GetMapFullName(4, name);
    // D's parent is A (1) and its root is B (2).
    EXPECT_EQ(name, "D - A - B");
    table_->GetMapFullName(3, name);
    EXPECT_EQ(name, "C - C - C");

    // The descendants of 1 are 2 and, below 1 again, 4; meeting 1 a second time ends the walk, and
    // 3's loop onto itself yields nothing.
    EXPECT_EQ(Ids(table_->GetMapTreeIds(1)), (std::vector<std::int32_t>{2, 4}));
    EXPECT_EQ(Ids(table_->GetMapTreeIds(3)), std::vector<std::int32_t>{});
}

TEST_F(MapTable, ReserveKidIdsCountsDownFromTheLastKid) {
    const std::int32_t id = Add(0, mtModel, "model");
    // Kid ids are negative and count down from the stored last kid, so each call continues where
    // the previous one stopped.
    EXPECT_EQ(Ids(table_->ReserveKidIds(id, 3)), (std::vector<std::int32_t>{-1, -2, -3}));
    EXPECT_EQ(table_->GetLastKid(id), -3);
    EXPECT_EQ(Ids(table_->ReserveKidIds(id, 2)), (std::vector<std::int32_t>{-4, -5}));
    // A count of 0 or an unknown model yields no list and leaves the last kid at -5.
    EXPECT_EQ(table_->ReserveKidIds(id, 0), nullptr);
    EXPECT_EQ(table_->ReserveKidIds(99, 2), nullptr);
    EXPECT_EQ(table_->GetLastKid(id), -5);

    TMapInfo info;
    // AddMapWithLastKid sets the new model's last kid to the given value.
    EXPECT_EQ(table_->GetLastKid(table_->AddMapWithLastKid(&info, -40)), -40);
}

TEST_F(MapTable, DeleteMapRemovesRowsAndFiles) {
    const std::int32_t keep = Add(0, mtModel, "keep");
    const std::int32_t gone = Add(0, mtModel, "gone");
    // Ground info with layer 1 valid is saved into the model folder and then read back.
    qarn::TReleasePtr<TGroundInfo> ground(new TGroundInfo(gone));
    ground->SetLayer1Valid(true);
    table_->SaveGroundInfo(gone, ground.get());
    ASSERT_TRUE(fs::exists(ModelFolder(gone) / "GROUNDINFO.DAT"));
    qarn::TReleasePtr<TGroundInfo> loaded(table_->LoadGroundInfo(gone));
    EXPECT_TRUE(loaded->Layer1Valid());

    // DeleteMap removes the model's period rows, header and ground files, and MAP row, while the
    // other model keeps its five periods.
    table_->DeleteMap(gone);
    EXPECT_TRUE(PeriodRows(gone).empty());
    EXPECT_EQ(PeriodRows(keep).size(), 5u);
    EXPECT_FALSE(fs::exists(ModelFolder(gone) / "MAPINFO.DAT"));
    EXPECT_FALSE(fs::exists(ModelFolder(gone) / "GROUNDINFO.DAT"));
    EXPECT_EQ(Items(table_->GetModels(0)).size(), 1u);
    // Loading the ground info of a deleted model still returns an object, with layer 1 not valid.
    EXPECT_FALSE(table_->LoadGroundInfo(gone)->Layer1Valid());
    // Deleting the same id a second time must not throw.
    table_->DeleteMap(gone); // nothing left: no error
}

TEST_F(MapTable, FindImportedMapByOriginAndImportDate) {
    TIdTable identity(database_.get());
    identity.CreateTable("Project");
    const std::int32_t own = identity.GetDatabaseId();
    // For this project's own database id, the original id 12 is returned as is, even with no
    // matching row.
    EXPECT_EQ(table_->FindImportedMap(own, 12, 0.0), 12);

    for (const double date : {100.0, 200.0, 300.0}) {
        TMapInfo info;
        info.DBASEID = own + 1;
        info.ORGMAPID = 12;
        info.IMPDATE = date;
        table_->AddMap(&info);
    }
    // Imported maps match on origin database and original map id, and the exact date 200 finds the
    // second one added (id 2).
    EXPECT_EQ(table_->FindImportedMap(own + 1, 12, 200.0), 2);
    // No map has the date 999, and the test expects id 3, whose date 300 is the latest.
    EXPECT_EQ(table_->FindImportedMap(own + 1, 12, 999.0), 3);
    // No map came from original id 13, so the result is 0.
    EXPECT_EQ(table_->FindImportedMap(own + 1, 13, 200.0), 0);
}

TEST_F(MapTable, ExportPeriodsWritesTheTargetsPeriods) {
    const std::int32_t id = Add(0, mtModel, "model");
    table_->SavePeriodInfo(id, Periods("E", 2.0));

    const fs::path targetFolder = folder_ / "target";
    fs::create_directories(targetFolder);
    TFolderDatabase targetDatabase(targetFolder);
    TMapTable target(&targetDatabase);
    target.CreateTable();
    target.OpenTable();
    // ExportPeriods copies the model's period rows into target under id 40; target has no MAP row
    // for 40, yet GetPeriodInfo still finds them.
    table_->ExportPeriods(id, 40, target);
    TPeriodInfo read{};
    EXPECT_TRUE(target.GetPeriodInfo(40, read));
    EXPECT_EQ(read.Entries[4].ShortName(), "E4");
    // Entry 4 had offset 2.0 + 4 = 6.0, and it reads back unchanged from the target.
    EXPECT_DOUBLE_EQ(read.Entries[4].OFFSET, 6.0);
}

} // namespace
