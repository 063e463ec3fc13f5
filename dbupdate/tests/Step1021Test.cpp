// The step to data version 1021 on projects at 1020: kid rows go and their
// owners are numbered, grids with too few points go with their rows, source
// and road blocks widen, model folders are cleared, and a failure leaves
// the project at 1020.
#include "UpdateStepFixture.h"
#include <FileBytes.h>
#include <LeBytes.h>
#include <dbup/Catalogue.h>
#include <dbup/Db_UpdUtils.h>
#include <dbup/UpdateTo1021.h>
#include <testing/ProjectAtVersion.h>
#include <testing/TableRows.h>
#include <testing/VersionContent1019.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace dbup50;
using namespace testing50;

// The tables the step rebuilds. The layout test expects each of them at the 1021 layout with no
// temporary table left behind. The failure test expects each to keep its old rows and its 1020
// layout.
const char* const kRebuilt[] = {"ATTRIBS", "DBID", "ELEMENT", "MAPELM", "MAP",
                                "GEO",     "PNT",  "MAPATTR", "LINKS"};

// Each byte is first plus its index, so every byte of a block differs from the others. That shows
// exactly which slice of a block ends up where after repacking. For example, Bytes(3, 'A') gives
// "ABC".
std::string Bytes(std::size_t size, char first) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(first + static_cast<char>(i));
    return bytes;
}

// Each test starts from a fresh project at 1020 with two models, 3 and 4, which use different
// methods. Some expectations below (road blocks, point limits) depend on which model a row is in.
class Step1021 : public dbup50::testing::UpdateStepTest {
protected:
    // Models 3 (method 514) and 4 (method 258).
    void SetUp() override { MakeProjectAtVersion(dir_.Path(), 1020, {{514, 258}}); }

    // Runs only the step whose source version is 1020.
    void Run() { RunStep(1020); }

    // Rows of table keyed by the texts of the fields keys.
    std::map<std::string, TRowText> Rows(const std::string& table,
                                         std::initializer_list<const char*> keys) const {
        // Fields are joined with "/", so MAPID 3 and ELMID 10 give "3/10". The std::map orders
        // keys as text, which fixes the order of the expected lists below. A later row with the
        // same key replaces an earlier one.
        std::map<std::string, TRowText> rows;
        for (TRowText& row : ReadRows(dir_.Path(), table)) {
            std::string key;
            for (const char* field : keys)
                key += (key.empty() ? "" : "/") + row[field];
            rows[key] = row;
        }
        return rows;
    }
};

// Kids are numbered per model as consecutive negative ranges. In model 3, owner 10 takes -1..-12,
// 20 takes -13..-17, 30 takes -18..-23 and 40 takes -24..-30, so model 3's LASTKID is -30. Model 4
// starts again at -1.
TEST_F(Step1021, KidRowsGoAndOwnersAreNumberedPerModel) {
    // Rows 60, 61 and 62 have no CompTot and do not appear among the kept rows afterwards. Grids
    // 11 and 13 of model 4 have CompTot 4 and 0, below the limit of five, and are dropped. Grid 10
    // of model 4, with exactly 5, stays.
    std::vector<TPlacedElement> elements = {
        {.MapId = 3, .ElmId = 10, .Type = 800, .GeoId = 100, .CompTot = 12},
        {.MapId = 3, .ElmId = 20, .Type = 1600, .GeoId = 101, .CompTot = 2},
        {.MapId = 3, .ElmId = 30, .Type = 2000, .GeoId = 102, .CompTot = 0},
        {.MapId = 3, .ElmId = 40, .Type = 2900, .GeoId = 103, .CompTot = 7},
        {.MapId = 3, .ElmId = 50, .Type = 100, .GeoId = 104, .CompTot = 9},
        {.MapId = 3, .ElmId = 60, .Type = 1900, .GeoId = 105},
        {.MapId = 3, .ElmId = 61, .Type = 2100, .GeoId = 105},
        {.MapId = 3, .ElmId = 62, .Type = 2800, .GeoId = 106},
        {.MapId = 4, .ElmId = 10, .Type = 800, .GeoId = 100, .CompTot = 5},
        {.MapId = 4,
         .ElmId = 11,
         .Type = 800,
         .GeoId = 300,
         .CompTot = 4,
         .AttribId = 7,
         .Block = "grid block"},
        {.MapId = 4, .ElmId = 12, .Type = 100, .GeoId = 300},
        {.MapId = 4,
         .ElmId = 13,
         .Type = 800,
         .GeoId = 301,
         .CompTot = 0,
         .AttribId = 8,
         .Block = "grid block"},
    };
    // Twelve points for grid 10 of model 3, matching its CompTot of 12. These rows leave MAPELM,
    // and their geometries 200..211 leave GEO.
    for (std::int32_t i = 0; i < 12; ++i)
        elements.push_back(
            {.MapId = 3, .ElmId = 1000 + i, .Type = 900, .GeoId = 200 + i, .CompId = 10});
    AddPlacedElements(dir_.Path(), elements);
    // Links from the dropped grids 11 and 13 go. The link from the kept element 12 to grid 11
    // stays. The link from element 0 of model 3 goes with that element's row.
    AddLink(dir_.Path(), 4, 11, 0, 12);
    AddLink(dir_.Path(), 4, 12, 0, 11);
    AddLink(dir_.Path(), 4, 13, 0, 12);
    AddLink(dir_.Path(), 3, 0, 0, 10);
    AppendRows(dir_.Path(), "MAPELM", {{{"MAPID", 3}, {"ELMID", 0}, {"ELMTYPE", 100}}});
    // After the step, ELEMENT row -5 is gone while row 0 remains.
    AppendRows(dir_.Path(), "ELEMENT", {{{"ELMID", -5}}, {{"ELMID", 0}}});
    Run();

    const auto mapElm = Rows("MAPELM", {"MAPID", "ELMID"});
    std::vector<std::string> kept;
    for (const auto& [key, row] : mapElm)
        kept.push_back(key + " " + row.at("FIRSTKID") + " " + row.at("KIDCNT"));
    // Kid counts are not always copied from CompTot. Types 1600 and 2000 end with 5 and 6 although
    // their CompTot is 2 and 0. Rows without kids get FIRSTKID 0 and KIDCNT 0.
    EXPECT_EQ(kept, (std::vector<std::string>{"3/10 -1 12", "3/20 -13 5", "3/30 -18 6",
                                              "3/40 -24 7", "3/50 0 0", "4/10 -1 5", "4/12 0 0"}));
    const auto map = Rows("MAP", {"MAPID"});
    EXPECT_EQ(map.at("3").at("LASTKID"), "-30");
    EXPECT_EQ(map.at("4").at("LASTKID"), "-5");
    // MAP rows without kids get LASTKID 0. The other MAP fields (method, description) carry over
    // unchanged.
    EXPECT_EQ(map.at("1").at("LASTKID"), "0");
    EXPECT_EQ(map.at("4").at("METHODID"), "258");
    EXPECT_EQ(map.at("2").at("DESC"), "Version");

    // Geometry of the kids and of the dropped grids goes, unless a kept
    // element uses it.
    std::vector<std::string> geometries;
    for (const auto& [key, row] : Rows("GEO", {"GEOID"}))
        geometries.push_back(key);
    // GEO 300 survives because the kept element 12 shares it with the dropped grid 11. GEO 301
    // belonged only to grid 13 and goes.
    EXPECT_EQ(geometries, (std::vector<std::string>{"100", "101", "102", "103", "104", "300"}));
    EXPECT_EQ(Rows("PNT", {"GEOID", "NUMBER"}).size(), 12u);

    // The dropped grids take their element, attributes and links along;
    // a link to one of them from a kept element stays.
    const auto element = Rows("ELEMENT", {"ELMID"});
    EXPECT_FALSE(element.contains("11"));
    EXPECT_FALSE(element.contains("13"));
    EXPECT_FALSE(element.contains("-5"));
    EXPECT_TRUE(element.contains("0"));
    EXPECT_TRUE(element.contains("1000")) << "kid elements keep their rows";
    // Attributes 7 and 8 belonged to the dropped grids and were the only attributes, so both
    // attribute tables end empty.
    EXPECT_EQ(Rows("MAPATTR", {"MAPID", "ELMID"}).size(), 0u);
    EXPECT_EQ(Rows("ATTRIBS", {"ATTRIBID"}).size(), 0u);
    const auto links = Rows("LINKS", {"MAPID", "ELMID"});
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links.at("4/12").at("LINKID"), "11");
    // One log line per dropped grid, in element order. The point count quoted matches the grid's
    // CompTot.
    EXPECT_EQ(
        database_.RunLog.Lines(),
        (std::vector<std::string>{"Grid 11 of model 4 left out: it has 4 points, fewer than 5",
                                  "Grid 13 of model 4 left out: it has 0 points, fewer than 5"}));
}

// Blocks of types 600 and 1700 gain the first 48 of the 178 level bytes. Road blocks of type 1400
// are zero-padded to 93 bytes only in model 3. Grid blocks get no levels.
TEST_F(Step1021, SourceAndRoadBlocksWiden) {
    const std::string levels = Bytes(178, 'A');
    const std::string block72 = Bytes(72, '\x10');
    AddPlacedElements(
        dir_.Path(),
        {
            {.MapId = 3,
             .ElmId = 1,
             .Type = 600,
             .AttribId = 1,
             .Block = block72,
             .Levels = levels},
            {.MapId = 3,
             .ElmId = 2,
             .Type = 1700,
             .AttribId = 2,
             .Block = block72,
             .Levels = levels},
            {.MapId = 3,
             .ElmId = 3,
             .Type = 1700,
             .AttribId = 3,
             .Block = Bytes(80, '\x20'),
             .Levels = levels},
            {.MapId = 3, .ElmId = 4, .Type = 1400, .AttribId = 4, .Block = Bytes(60, '\x30')},
            {.MapId = 4, .ElmId = 5, .Type = 1400, .AttribId = 5, .Block = Bytes(60, '\x30')},
            {.MapId = 4,
             .ElmId = 6,
             .Type = 1700,
             .AttribId = 6,
             .Block = "short",
             .Levels = "tiny"},
            {.MapId = 4,
             .ElmId = 7,
             .Type = 800,
             .CompTot = 9,
             .AttribId = 7,
             .Block = "grid block",
             .Levels = levels},
        });
    AppendRows(dir_.Path(), "ATTRIBS", {{{"ATTRIBID", 9}, {"ATTRSIZE", 3}, {"ATTRBLOB", "abc"}}});
    Run();

    const auto attribs = Rows("ATTRIBS", {"ATTRIBID"});
    // Attribute 9 has no MAPELM row referring to it, so it is dropped, leaving the seven
    // referenced attributes.
    ASSERT_EQ(attribs.size(), 7u) << "attribute 9 is referred to by no row";
    EXPECT_EQ(attribs.at("1").at("ATTRBLOB"), block72 + levels.substr(0, 48));
    EXPECT_EQ(attribs.at("1").at("ATTRSIZE"), "120");
    // A 72-byte type 1700 block is repacked. Bytes 3..7, 42..43 and 66..71 are dropped, so 3 + 34
    // + 4 + 18 = 59 bytes remain; with 48 level bytes the size is 107.
    const std::string packed = block72.substr(0, 3) + block72.substr(8, 34) +
                               block72.substr(44, 4) + block72.substr(48, 18);
    ASSERT_EQ(packed.size(), 59u);
    EXPECT_EQ(attribs.at("2").at("ATTRBLOB"), packed + levels.substr(0, 48));
    EXPECT_EQ(attribs.at("2").at("ATTRSIZE"), "107");
    // An 80-byte type 1700 block is kept whole: 80 + 48 = 128.
    EXPECT_EQ(attribs.at("3").at("ATTRSIZE"), "128");
    EXPECT_EQ(attribs.at("4").at("ATTRBLOB"), Bytes(60, '\x30') + std::string(33, '\0'));
    EXPECT_EQ(attribs.at("4").at("ATTRSIZE"), "93");
    EXPECT_EQ(attribs.at("5").at("ATTRBLOB"), Bytes(60, '\x30'));
    EXPECT_EQ(attribs.at("5").at("ATTRSIZE"), "60");
    // A block of unusual length is kept as is. Levels shorter than 48 bytes are zero-filled: 4 +
    // 44 = 48.
    EXPECT_EQ(attribs.at("6").at("ATTRBLOB"),
              "short" + std::string("tiny") + std::string(44, '\0'));
    EXPECT_EQ(attribs.at("7").at("ATTRBLOB"), "grid block");
    EXPECT_EQ(attribs.at("7").at("ATTRSIZE"), "10");
}

TEST_F(Step1021, ModelFoldersAreClearedAndEveryTableRebuilt) {
    const fs::path folder = ModelFolderOf(dir_.Path(), 3);
    // The builder's model folders hold the group table and the result tables.
    for (const char* name : {"group.bak", "grid.bgr", "notes.txt", "OldGroups.txt"})
        AddModelFile(dir_.Path(), 3, name);
    const std::string mapInfo = ReadFileBytes(folder / "MAPINFO.DAT");
    fs::create_directory(folder / "sub");
    WriteFileBytes(folder / "sub" / "resgd.db", "deeper");
    Run();

    const std::vector<std::string> group = {"GROUP.DB", "GROUP.MB", "GROUP.PX", "GROUP.VAL"};
    std::vector<std::string> expected = group;
    expected.insert(expected.end(),
                    {"MAPINFO.DAT", "OldGroups.txt", pdx::kEngineLockFile, "group.bak"});
    EXPECT_EQ(FileNamesIn(folder), expected);
    EXPECT_TRUE(fs::exists(folder / "sub" / "resgd.db"));
    // Only bytes 11..14 change, to 1021 little-endian; every other byte of the file is the old
    // one.
    EXPECT_EQ(ReadFileBytes(folder / "MAPINFO.DAT"),
              mapInfo.substr(0, 11) + Le32(1021) + mapInfo.substr(15));
    std::vector<std::string> other = group;
    other.insert(other.end(), {"MAPINFO.DAT", pdx::kEngineLockFile});
    // Model 4 had no extra files, so it ends with just the group table, MAPINFO.DAT and the lock
    // file.
    EXPECT_EQ(FileNamesIn(ModelFolderOf(dir_.Path(), 4)), other);

    // The identity row gets the new version; its name, sort code and empty flag carry over.
    const TRowText dbid = ReadRows(dir_.Path(), "DBID").at(0);
    EXPECT_EQ(dbid.at("DBVRS"), "1021");
    EXPECT_EQ(dbid.at("EMPTY"), "0");
    EXPECT_EQ(dbid.at("NAME"), "Project at 1020");
    EXPECT_EQ(dbid.at("DBSRT"), "ZT01");
    for (const char* table : kRebuilt) {
        ExpectLayout(table, 1021);
        EXPECT_FALSE(TableExists(TempTableName(table))) << table;
    }
}

// Unlike the earlier tables, this one fails in the middle of the step, so the checks below cover
// rollback of everything already changed.
TEST_F(Step1021, FailureLeavesTheProjectAt1020) {
    // A damaged PNT whose row lacks the node number the new table requires:
    // the step fails at its last but one table.
    static constexpr pdx::TFieldDefRec kLoose[] = {
        {0, "GEOID", pdx::ftInteger, 0, true}, {1, "NUMBER", pdx::ftSmallint, 0, false},
        {2, "X", pdx::ftInteger, 0, false},    {3, "Y", pdx::ftInteger, 0, false},
        {4, "M", pdx::ftInteger, 0, false},    {5, "H", pdx::ftInteger, 0, false},
    };
    pdx::TTable pnt;
    pnt.SetDatabaseName(dir_.Path());
    pnt.SetTableName("PNT");
    // Recreates PNT with NUMBER not required, so a row without it can be stored before the step
    // runs.
    pdx::CreateTableFromDefs(pnt, kLoose, LayoutAt("PNT", 1020)->Indexes);
    AddPlacedElements(dir_.Path(), {{.MapId = 3,
                                     .ElmId = 10,
                                     .Type = 800,
                                     .GeoId = 100,
                                     .CompTot = 12,
                                     .AttribId = 1,
                                     .Block = "grid"}});
    AppendRows(dir_.Path(), "PNT", {{{"GEOID", 100}}});
    // Snapshots all nine tables, not just PNT, since every one must be back as it was.
    std::map<std::string, std::vector<TRowText>> before;
    for (const char* table : kRebuilt)
        before[table] = ReadRows(dir_.Path(), table);

    // After the throw, every rebuilt table must hold its old rows and its 1020 layout, with no
    // temporary table left.
    EXPECT_ANY_THROW(Run());
    for (const char* table : kRebuilt) {
        EXPECT_EQ(ReadRows(dir_.Path(), table), before[table]) << table;
        EXPECT_FALSE(TableExists(TempTableName(table))) << table;
        ExpectLayout(table, 1020);
    }
}

} // namespace
