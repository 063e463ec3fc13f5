// The step to data version 1019 on projects at 1018: model group tables,
// road-surface lists, grid and road attribute blocks, the results of the
// road methods, grid point numbering, and a failure that leaves 1018.
#include "UpdateStepFixture.h"
#include <FileBytes.h>
#include <LeBytes.h>
#include <dbup/UpdateTo1019.h>
#include <pdx/Errors.h>
#include <plat/Text.h>
#include <testing/ProjectAtVersion.h>
#include <testing/TableRows.h>
#include <testing/VersionContent1019.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

namespace fs = std::filesystem;
using namespace dbup50;
using namespace testing50;

using TLevelRows = std::array<std::array<std::int16_t, 9>, 5>;

// Makes a row of nine band levels, all set to the given value.
std::array<std::int16_t, 9> Row(std::int16_t value) {
    std::array<std::int16_t, 9> row{};
    row.fill(value);
    return row;
}

// Reads a level from a levels blob: after a 58-byte head come rows of nine two-byte bands, 18
// bytes each, with bands counted from 1. For example, row 1, band 4 sits at 58+18+6 = 82. memcpy
// reads the value in the machine's byte order.
std::int16_t LevelAt(const std::string& levels, int row, int band) {
    std::int16_t value = 0;
    std::memcpy(&value, levels.data() + 58 + 18 * row + 2 * (band - 1), 2);
    return value;
}

class Step1019 : public dbup50::testing::UpdateStepTest {
protected:
    // Models 3 (method 258), 4 (770) and 5 (1282).
    void SetUp() override { MakeProjectAtVersion(dir_.Path(), 1018, {{258, 770, 1282}}); }

    // Runs the update step on the project, which the fixture built at 1018.
    void Run() { RunStep(1018); }

    // Rows of a table by a key field's text.
    std::map<std::string, TRowText> RowsBy(const fs::path& folder, const std::string& table,
                                           const std::string& key) const {
        // A later row with the same key text replaces an earlier one, so duplicate keys collapse
        // to one entry.
        std::map<std::string, TRowText> rows;
        for (TRowText& row : ReadRows(folder, table))
            rows[row[key]] = row;
        return rows;
    }
};

TEST_F(Step1019, GroupsMoveIntoTheirModelFolders) {
    // Model 5 reuses group id 11, so a group id only has to be unique within its model.
    AddProjectGroups(dir_.Path(), {
                                      {3, 11, 0, "Roads", "a", {9, 1, 2, 3, 4}},
                                      {3, 12, 11, "Main roads", "line 1\r\nline 2", {}},
                                      {3, 13, 11, "", "", {}},
                                      {5, 11, 0, "Roads", "", {0, 5, 6, 7, 8}},
                                  });
    Run();

    const auto groups = RowsBy(ModelFolderOf(dir_.Path(), 3), "GROUP", "GROUPID");
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups.at("11").at("DESCR"), "Roads");
    // The memo gains a trailing CRLF, even when it already holds line breaks.
    EXPECT_EQ(groups.at("11").at("MEMO"), "a\r\n");
    EXPECT_EQ(groups.at("11").at("PARENTID"), "0");
    // "1" and "4" joined give "14": D1 to D4 take the second to fifth values of the list, so the
    // list's first value is none of them.
    EXPECT_EQ(groups.at("11").at("D1") + groups.at("11").at("D4"), "14");
    EXPECT_EQ(groups.at("12").at("DESCR"), "Main roads");
    EXPECT_EQ(groups.at("12").at("PARENTID"), "11");
    EXPECT_EQ(groups.at("12").at("MEMO"), "line 1\r\nline 2\r\n");
    EXPECT_EQ(groups.at("13").at("DESCR"), "");
    const auto other = RowsBy(ModelFolderOf(dir_.Path(), 5), "GROUP", "GROUPID");
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other.at("11").at("D2"), "6");
    // Model 4 had no groups, but its folder still gets an empty GROUP table.
    EXPECT_TRUE(ReadRows(ModelFolderOf(dir_.Path(), 4), "GROUP").empty());

    // The project's GROUP and MAPGRP tables are dropped once their rows have moved.
    EXPECT_FALSE(TableExists("GROUP"));
    EXPECT_FALSE(TableExists("MAPGRP"));
    EXPECT_EQ(DataVersion(), 1019);
    ExpectLayout("ATTRIBS", 1019);
    ExpectLayout("MAPMET", 1019);
    // Every model's MAPINFO.DAT gets version 1019 at bytes 11 to 14, models 1 and 2 included.
    for (std::int32_t model = 1; model <= 5; ++model)
        EXPECT_EQ(ReadFileBytes(ModelFolderOf(dir_.Path(), model) / "MAPINFO.DAT").substr(11, 4),
                  Le32(1019))
            << model;
}

TEST_F(Step1019, RoadSurfaceListsAreConvertedAndOtherRowsCopied) {
    TRoadSurfaceRecord flagged;
    flagged.SurfaceId = 1;
    flagged.SpeedTerm[2] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    TRoadSurfaceRecord unflagged = flagged;
    unflagged.SurfaceId = 2;
    // The two records differ in SurfaceId and in SurfaceFlag, which is cleared here; the rest is
    // the same.
    unflagged.SurfaceFlag = 0;
    const std::string list = RoadSurfaceBytes(flagged) + RoadSurfaceBytes(unflagged);
    const std::string other = "\x01\x02\x00\x03 other method info";
    AddMapMet(dir_.Path(), 3, 0, 2, list);
    // Only the row whose INFO holds road-surface records is rewritten; the other row must come
    // through byte for byte, with its SIZE of 77.
    AddMapMet(dir_.Path(), 3, 3, 77, other);
    Run();

    const std::vector<TRowText> rows = ReadRows(dir_.Path(), "MAPMET");
    ASSERT_EQ(rows.size(), 2u);
    TRoadSurfaceRecord converted = flagged;
    // In a flagged record, the first three entries of SpeedTerm[2] become zero; the unflagged
    // record is left as it was.
    converted.SpeedTerm[2] = {0, 0, 0, 4, 5, 6, 7, 8, 9};
    // SIZE stays the record count.
    EXPECT_EQ(rows[0].at("SIZE"), "2");
    EXPECT_EQ(rows[0].at("INFO"), RoadSurfaceBytes(converted) + RoadSurfaceBytes(unflagged));
    EXPECT_EQ(rows[1].at("SIZE"), "77");
    EXPECT_EQ(rows[1].at("INFO"), other);
}

TEST_F(Step1019, GridAndRoadBlocksAreConverted) {
    const std::string gridBlock = "twenty bytes of grid";
    // -20000 stands for "no level" throughout these checks; row 3 starts with none.
    const TLevelRows levels = {Row(5000), Row(100), Row(200), Row(-20000), Row(300)};
    const std::string lw = RoadLevelBytes(levels, "head of the levels");
    TRoadBlock road;
    road.SurfaceNumber = 3;
    // Only category 2, column 1 has traffic, so only the first column spectrum gets computed
    // levels.
    road.Intensities[1][0] = 500; // category 2, column 1
    road.Speeds = {0, 80, 0, 0};
    // The preset spectrum of 4321 is replaced when the surface is known and kept for the unknown
    // surface 40.
    road.Spectra[0] = Row(4321);
    TRoadBlock unknown = road;
    unknown.SurfaceNumber = 40;
    AddPlacedElements(
        dir_.Path(),
        {
            {.MapId = 3, .ElmId = 20, .Type = 800, .AttribId = 1, .Block = gridBlock, .Levels = lw},
            {.MapId = 3,
             .ElmId = 21,
             .Type = 1400,
             .AttribId = 2,
             .Block = RoadBlockBytes(road),
             .Levels = lw},
            {.MapId = 3,
             .ElmId = 22,
             .Type = 1400,
             .AttribId = 3,
             .Block = RoadBlockBytes(unknown),
             .Levels = lw},
            {.MapId = 4,
             .ElmId = 23,
             .Type = 1400,
             .AttribId = 4,
             .Block = RoadBlockBytes(road),
             .Levels = lw},
            {.MapId = 5,
             .ElmId = 24,
             .Type = 1400,
             .AttribId = 5,
             .Block = RoadBlockBytes(road),
             .Levels = lw},
            {.MapId = 5,
             .ElmId = 25,
             .Type = 600,
             .AttribId = 6,
             .Block = "point source",
             .Levels = lw},
        });
    Run();

    const auto attribs = RowsBy(dir_.Path(), "ATTRIBS", "ATTRIBID");
    ASSERT_EQ(attribs.size(), 6u);
    // The grid block gains one trailing zero byte, so its 20 bytes give an ATTRSIZE of 21.
    EXPECT_EQ(attribs.at("1").at("ATTRBLOB"), gridBlock + std::string(1, '\0'));
    EXPECT_EQ(attribs.at("1").at("ATTRSIZE"), "21");
    EXPECT_EQ(attribs.at("1").at("LWBLOB"), lw);
    // DESC is made from the attribute id.
    EXPECT_EQ(attribs.at("1").at("DESC"), "Attribute 1");

    // Column 1 carries category 2 at 80 km/h on surface 3; see the emission
    // cases of the road data tests for how these levels were worked out.
    const std::array<std::int16_t, 9> column1 = {-20000, 8176,  9796,  10336, 10606,
                                                 11376,  10806, 10036, 9316};
    TRoadBlock computed = road;
    computed.Spectra = {column1, Row(-20000), Row(-20000), Row(-20000)};
    EXPECT_EQ(attribs.at("2").at("ATTRBLOB"), RoadBlockBytes(computed));
    // 267 is the byte size of a road block.
    EXPECT_EQ(attribs.at("2").at("ATTRSIZE"), "267");
    // The road in model 4 (method 770) gets the same spectrum 3000 lower; entries at -20000 stay
    // as they are.
    for (auto& level : computed.Spectra[0])
        if (level != -20000)
            level = static_cast<std::int16_t>(level - 3000);
    EXPECT_EQ(attribs.at("4").at("ATTRBLOB"), RoadBlockBytes(computed));
    EXPECT_EQ(attribs.at("3").at("ATTRBLOB"), RoadBlockBytes(unknown));
    // The road in model 5 (method 1282) keeps its block and its levels unchanged.
    EXPECT_EQ(attribs.at("5").at("ATTRBLOB"), RoadBlockBytes(road));
    EXPECT_EQ(attribs.at("5").at("LWBLOB"), lw);
    // The block of a non-road, non-grid element is copied as it is.
    EXPECT_EQ(attribs.at("6").at("ATTRBLOB"), "point source");

    // Row 0 loses its levels; rows 1 to 4 take the block's column spectra
    // where they held a level.
    const std::string converted = attribs.at("2").at("LWBLOB");
    // The converted blob has 178 bytes and keeps the 58-byte head unchanged.
    ASSERT_EQ(converted.size(), 178u);
    EXPECT_EQ(converted.substr(0, 58), lw.substr(0, 58));
    for (int band = 1; band <= 9; ++band) {
        EXPECT_EQ(LevelAt(converted, 0, band), -20000);
        EXPECT_EQ(LevelAt(converted, 1, band), column1[static_cast<std::size_t>(band - 1)]);
        EXPECT_EQ(LevelAt(converted, 2, band), -20000);
        EXPECT_EQ(LevelAt(converted, 3, band), -20000);
    }
    // Even with the unknown surface, row 0 loses its levels, and row 1 takes the block's column
    // spectrum, here the preset 4321.
    const std::string kept = attribs.at("3").at("LWBLOB");
    EXPECT_EQ(LevelAt(kept, 0, 4), -20000);
    EXPECT_EQ(LevelAt(kept, 1, 4), 4321);
}

// An attribute that a grid and a road both use is converted as the grid's
// and loses its levels; a road without levels keeps none, and its size is
// the old row's.
TEST_F(Step1019, AGridsRoadLosesItsLevelsAndARoadWithoutLevelsHasNone) {
    const std::string gridBlock = "twenty bytes of grid";
    const std::string lw = RoadLevelBytes({Row(100), Row(200), Row(300), Row(400), Row(500)});
    TRoadBlock unknown;
    unknown.SurfaceNumber = 40;
    AddPlacedElements(
        dir_.Path(),
        {
            {.MapId = 3, .ElmId = 30, .Type = 800, .AttribId = 7, .Block = gridBlock, .Levels = lw},
            {.MapId = 3, .ElmId = 31, .Type = 1400, .AttribId = 7},
            {.MapId = 4,
             .ElmId = 32,
             .Type = 1400,
             .AttribId = 8,
             .Block = RoadBlockBytes(unknown)},
        });
    Run();

    const auto attribs = RowsBy(dir_.Path(), "ATTRIBS", "ATTRIBID");
    // Attribute 7 appears once, converted as the grid's.
    ASSERT_EQ(attribs.size(), 2u);
    EXPECT_EQ(attribs.at("7").at("ATTRBLOB"), gridBlock + std::string(1, '\0'));
    EXPECT_EQ(attribs.at("7").at("ATTRSIZE"), "21");
    // The grid's attribute ends up without levels, even though grid element 30 had some.
    EXPECT_EQ(attribs.at("7").at("LWBLOB"), "");
    EXPECT_EQ(attribs.at("8").at("ATTRBLOB"), RoadBlockBytes(unknown));
    // For a road without levels, ATTRSIZE is the size of the old block.
    EXPECT_EQ(attribs.at("8").at("ATTRSIZE"), std::to_string(RoadBlockBytes(unknown).size()));
    EXPECT_EQ(attribs.at("8").at("LWBLOB"), "");
}

TEST_F(Step1019, ResultsOfTheRoadMethodsAreDeletedWhateverTheirCase) {
    // The builder's model tables are RESGD, RESGO, RESSD, RESSO and TRANS.
    AddModelFile(dir_.Path(), 3, "resso.mb");
    AddModelFile(dir_.Path(), 4, "ResGd.Val");
    Run();
    for (std::int32_t model : {3, 4}) {
        const fs::path folder = ModelFolderOf(dir_.Path(), model);
        for (const char* table : {"RESGD", "RESGO", "RESSD", "RESSO"})
            EXPECT_FALSE(HasTable(folder, table)) << table << " of model " << model;
        EXPECT_TRUE(HasTable(folder, "TRANS"));
        // No file whose name starts with res, in any case, is left in the folder.
        for (const std::string& name : FileNamesIn(folder))
            EXPECT_FALSE(plat::SameText(name.substr(0, 3), "res")) << name;
    }
    // Model 5, with method 1282, keeps all of its result tables and TRANS.
    for (const char* table : {"RESGD", "RESGO", "RESSD", "RESSO", "TRANS"})
        EXPECT_TRUE(HasTable(ModelFolderOf(dir_.Path(), 5), table)) << table;
}

TEST_F(Step1019, GridPointsAreNumberedWithinTheirGridAndModel) {
    std::vector<TPlacedElement> elements = {
        {.MapId = 3, .ElmId = 7, .Type = 800},
        {.MapId = 4, .ElmId = 7, .Type = 800},
    };
    // Grid 7 has four points in model 3 and two in model 4; model 5 gets one point but has no grid
    // 7.
    for (std::int32_t id = 30; id < 34; ++id)
        elements.push_back({.MapId = 3, .ElmId = id, .Type = 900, .CompId = 7});
    for (std::int32_t id = 40; id < 42; ++id)
        elements.push_back({.MapId = 4, .ElmId = id, .Type = 900, .CompId = 7});
    elements.push_back({.MapId = 5, .ElmId = 50, .Type = 900, .CompId = 7});
    AddPlacedElements(dir_.Path(), elements);
    Run();

    std::map<std::pair<std::string, std::string>, TRowText> rows;
    for (TRowText& row : ReadRows(dir_.Path(), "MAPELM"))
        rows[{row["MAPID"], row["ELMID"]}] = row;
    // COMPTOT counts the points of each grid within its own model.
    EXPECT_EQ(rows.at({"3", "7"}).at("COMPTOT"), "4");
    EXPECT_EQ(rows.at({"4", "7"}).at("COMPTOT"), "2");
    for (std::int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(rows.at({"3", std::to_string(30 + i)}).at("COMPCNT"), std::to_string(i));
    EXPECT_EQ(rows.at({"4", "41"}).at("COMPCNT"), "1");
    // A point whose model has no matching grid is left without a COMPCNT.
    EXPECT_EQ(rows.at({"5", "50"}).at("COMPCNT"), "");
}

TEST_F(Step1019, FailureLeavesTheProjectAt1018) {
    AddProjectGroups(dir_.Path(), {{3, 11, 0, "Roads", "", {}}});
    AddMapMet(dir_.Path(), 3, 3, 1, "x");
    AddPlacedElements(dir_.Path(),
                      {{.MapId = 3, .ElmId = 20, .Type = 800, .AttribId = 1, .Block = "grid"}});
    // The attribute queries need MAPATTR: without it the step fails after
    // the road-surface lists were copied.
    pdx::TTable mapAttr;
    mapAttr.SetDatabaseName(dir_.Path());
    mapAttr.SetTableName("MAPATTR");
    mapAttr.DeleteTable();

    // The step throws because MAPATTR is missing.
    EXPECT_ANY_THROW(Run());
    EXPECT_EQ(DataVersion(), 1018);
    // The working tables NATTRIBS and NMAPMET are removed.
    for (const char* table : {"NATTRIBS", "NMAPMET"})
        EXPECT_FALSE(TableExists(table)) << table;
    // The project's group tables are still in place with their rows.
    EXPECT_EQ(ReadRows(dir_.Path(), "MAPGRP").size(), 1u);
    EXPECT_EQ(ReadRows(dir_.Path(), "GROUP").size(), 1u);
    // MAPMET keeps its old INFO, even though the copy of the lists had already been made.
    EXPECT_EQ(ReadRows(dir_.Path(), "MAPMET")[0].at("INFO"), "x");
    EXPECT_EQ(ReadRows(dir_.Path(), "ATTRIBS")[0].at("ATTRBLOB"), "grid");
    // ATTRIBS keeps its 1018 layout.
    ExpectLayout("ATTRIBS", 1018);
}

} // namespace
