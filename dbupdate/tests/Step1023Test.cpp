// The step to data version 1023 on projects at 1022: the identity row
// carried over, placements without type or geometry removed, and the kid
// numbering tested and, when broken, made anew with the results deleted.
#include "UpdateStepFixture.h"
#include "UpdateTestSupport.h"
#include <FileBytes.h>
#include <LeBytes.h>
#include <ScratchDir.h>
#include <dbup/Db_UpdUtils.h>
#include <dbup/UpdateTo1023.h>
#include <qarn/DataVersions.h>
#include <testing/ProjectAtVersion.h>
#include <testing/TableRows.h>
#include <testing/VersionContent1019.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace dbup50;
using namespace testing50;

// Each test starts from a project at 1022 whose MAP holds area 1, folder 2 and models 3 and 4.
class Step1023 : public dbup50::testing::UpdateStepTest {
protected:
    // Area 1, folder 2 and models 3 and 4.
    void SetUp() override { MakeProjectAtVersion(dir_.Path(), 1022, {{514, 258}}); }

    // Runs only the step whose source version is 1022.
    void Run() { RunStep(1022); }

    // Model 3 holds rows with 4, 0 and 2 kids in key order, model 4 one with
    // 3; the first kid ids are given.
    void AddOwners(std::int32_t first, std::int32_t third, std::int32_t fourth) {
        // AddOwners(-1, -5, -1) with LASTKID -6 for model 3 and -3 for model 4 is consistent. Row
        // 3/10 holds -1..-4, row 3/12 holds -5..-6, and row 4/10 holds -1..-3.
        AddPlacedElements(
            dir_.Path(),
            {
                {.MapId = 3, .ElmId = 10, .Type = 800, .GeoId = 1, .FirstKid = first, .KidCnt = 4},
                {.MapId = 3, .ElmId = 11, .Type = 100, .GeoId = 2},
                {.MapId = 3, .ElmId = 12, .Type = 2900, .GeoId = 3, .FirstKid = third, .KidCnt = 2},
                {.MapId = 4, .ElmId = 10, .Type = 800, .GeoId = 1, .FirstKid = fourth, .KidCnt = 3},
            });
    }

    // One "map/elm firstkid kidcnt" string per MAPELM row, in the order ReadRows returns them.
    std::vector<std::string> Kids() const {
        std::vector<std::string> kids;
        for (const TRowText& row : ReadRows(dir_.Path(), "MAPELM"))
            kids.push_back(row.at("MAPID") + "/" + row.at("ELMID") + " " + row.at("FIRSTKID") +
                           " " + row.at("KIDCNT"));
        return kids;
    }

    // The LASTKID text of each MAP row in read order, covering area, folder and both models.
    std::vector<std::string> LastKids() const {
        std::vector<std::string> kids;
        for (const TRowText& row : ReadRows(dir_.Path(), "MAP"))
            kids.push_back(row.at("LASTKID"));
        return kids;
    }

    // Result files in the project folder, a model folder and below it.
    void AddResultFiles() {
        // Of these files, RESULTS.TXT and Trans.db are removed by a renumbering, while notes.txt
        // stays.
        WriteFileBytes(dir_ / "RESULTS.TXT", "r");
        WriteFileBytes(dir_ / "Trans.db", "t");
        WriteFileBytes(dir_ / "notes.txt", "n");
        // In the model folder, grid.BGR goes while keep.txt and the file under deeper stay.
        AddModelFile(dir_.Path(), 3, "grid.BGR");
        AddModelFile(dir_.Path(), 3, "keep.txt");
        fs::create_directories(ModelFolderOf(dir_.Path(), 3) / "deeper");
        WriteFileBytes(ModelFolderOf(dir_.Path(), 3) / "deeper" / "resgd.db", "d");
    }
};

TEST_F(Step1023, BrokenNumberingIsMadeAnewAndTheResultsGo) {
    // The first row has kids but no first kid id.
    AddOwners(0, -9, -3);
    // These last kid ids fit rows 3/12 and 4/10, so only the zero first kid of 3/10 makes the
    // numbering broken.
    SetLastKid(dir_.Path(), 3, -9);
    SetLastKid(dir_.Path(), 4, -3);
    AddResultFiles();
    Run();

    EXPECT_EQ(Kids(),
              (std::vector<std::string>{"3/10 -1 4", "3/11 0 0", "3/12 -5 2", "4/10 -1 3"}));
    // Renumbering writes LASTKID 0 to the area and folder rows. The consistent test shows they
    // stay empty when no renumbering happens.
    EXPECT_EQ(LastKids(), (std::vector<std::string>{"0", "0", "-6", "-3"}));
    EXPECT_FALSE(fs::exists(dir_ / "RESULTS.TXT"));
    EXPECT_FALSE(fs::exists(dir_ / "Trans.db"));
    EXPECT_TRUE(fs::exists(dir_ / "notes.txt"));
    const fs::path model = ModelFolderOf(dir_.Path(), 3);
    EXPECT_EQ(FileNamesIn(model),
              (std::vector<std::string>{"GROUP.DB", "GROUP.MB", "GROUP.PX", "GROUP.VAL",
                                        "MAPINFO.DAT", pdx::kEngineLockFile, "keep.txt"}));
    EXPECT_TRUE(fs::exists(model / "deeper" / "resgd.db"));
}

// With numbering consistent, the step still drops placements of type 0 or geometry 0. It leaves
// the result files and the MAP rows untouched.
TEST_F(Step1023, ConsistentNumberingKeepsTheResults) {
    AddOwners(-1, -5, -1);
    SetLastKid(dir_.Path(), 3, -6);
    SetLastKid(dir_.Path(), 4, -3);
    AddPlacedElements(dir_.Path(), {{.MapId = 3, .ElmId = 20, .Type = 0, .GeoId = 5},
                                    {.MapId = 4, .ElmId = 21, .Type = 100, .GeoId = 0}});
    AddResultFiles();
    const std::vector<std::string> before = FileNamesIn(ModelFolderOf(dir_.Path(), 3));
    Run();

    EXPECT_EQ(Kids(),
              (std::vector<std::string>{"3/10 -1 4", "3/11 0 0", "3/12 -5 2", "4/10 -1 3"}));
    EXPECT_EQ(LastKids(), (std::vector<std::string>{"", "", "-6", "-3"}));
    EXPECT_EQ(FileNamesIn(ModelFolderOf(dir_.Path(), 3)), before);
    EXPECT_TRUE(fs::exists(dir_ / "Trans.db"));

    // Bytes 11..14 of MAPINFO.DAT hold the data version as little-endian.
    EXPECT_EQ(ReadFileBytes(ModelFolderOf(dir_.Path(), 3) / "MAPINFO.DAT").substr(11, 4),
              Le32(1023));
    const TRowText dbid = ReadRows(dir_.Path(), "DBID").at(0);
    EXPECT_EQ(dbid.at("DBVRS"), "1023");
    EXPECT_EQ(dbid.at("EMPTY"), "0");
    EXPECT_EQ(dbid.at("NAME"), "Project at 1022");
    EXPECT_EQ(dbid.at("DBSRT"), "ZT01");
    ExpectLayout("DBID", 1023);
    EXPECT_FALSE(TableExists("NDBID"));
}

// Calls NeedsKidRenumbering directly on one owner row per case.
TEST_F(Step1023, NumberingTest) {
    struct TCase {
        const char* Name;
        std::int32_t FolderLastKid; // MAP row 2, a folder
        std::int32_t ModelLastKid;  // MAP row 3, a model
        std::int32_t FirstKid;      // its only row with kids
        std::int32_t KidCnt;
        bool Broken;
    };
    // A folder with a non-zero LASTKID, kids with no first id, and a first id of -5 beyond the
    // model's last id of -4 all count as broken. A count of zero or below with no first id does
    // not.
    const TCase cases[] = {
        {"consistent", 0, -4, -1, 4, false},
        {"a folder with a last kid id", -3, -4, -1, 4, true},
        {"kids without a first kid id", 0, -4, 0, 4, true},
        {"a first kid id beyond the last one", 0, -4, -5, 4, true},
        {"no kids and no first kid id", 0, 0, 0, 0, false},
        {"negative kid count without a first kid id", 0, 0, 0, -2, false},
    };
    database_.Path = dir_.Path();
    for (const TCase& c : cases) {
        {
            pdx::TTable mapElm;
            mapElm.SetDatabaseName(dir_.Path());
            mapElm.SetTableName("MAPELM");
            mapElm.Open();
            mapElm.EmptyTable();
        }
        AddPlacedElements(dir_.Path(), {{.MapId = 3,
                                         .ElmId = 10,
                                         .Type = 800,
                                         .GeoId = 1,
                                         .FirstKid = c.FirstKid,
                                         .KidCnt = c.KidCnt}});
        SetLastKid(dir_.Path(), 2, c.FolderLastKid);
        SetLastKid(dir_.Path(), 3, c.ModelLastKid);
        auto map = OpenExclusiveTable("MAP");
        auto elm = OpenExclusiveTable("MAPELM");
        // Both tables must be inactive after the check.
        EXPECT_EQ(NeedsKidRenumbering(*map, *elm), c.Broken) << c.Name;
        EXPECT_FALSE(map->Active());
        EXPECT_FALSE(elm->Active());
    }
}

// With MAPELM deleted the step throws; the version stays 1022 and no new identity table is left.
TEST_F(Step1023, FailureLeavesTheProjectAt1022) {
    pdx::TTable mapElm;
    mapElm.SetDatabaseName(dir_.Path());
    mapElm.SetTableName("MAPELM");
    mapElm.DeleteTable();
    EXPECT_ANY_THROW(Run());
    EXPECT_EQ(DataVersion(), 1022);
    EXPECT_FALSE(TableExists("NDBID"));
}

// The real steps from 1018 on, one after the other through the driver, on
// a project with groups, road-surface lists, a grid with its points, a road
// and a line source.
TEST(Steps1019To1023, AProjectAt1018ReachesTheLastVersionInOneRun) {
    TScratchDir dir("dbup-1018-run");
    // Here model 3 uses method 258 and model 4 uses method 514, the reverse of the single-step
    // tests.
    MakeProjectAtVersion(dir.Path(), 1018, {{258, 514}});
    AddProjectGroups(dir.Path(), {{3, 11, 0, "Roads", "a", {}}, {4, 12, 0, "Grids", "", {}}});
    TRoadSurfaceRecord surface;
    surface.SurfaceId = 1;
    AddMapMet(dir.Path(), 3, 0, 1, RoadSurfaceBytes(surface));
    // A road on surface 3 with one intensity and one speed set; the remaining fields keep their
    // defaults.
    TRoadBlock road;
    road.SurfaceNumber = 3;
    road.Intensities[1][0] = 500;
    road.Speeds = {0, 80, 0, 0};
    std::vector<TPlacedElement> elements = {
        {.MapId = 3,
         .ElmId = 1,
         .Type = 1400,
         .GeoId = 1,
         .GroupId = 11,
         .AttribId = 1,
         .Block = RoadBlockBytes(road),
         .Levels = std::string(178, '\0')},
        {.MapId = 3,
         .ElmId = 2,
         .Type = 1700,
         .GeoId = 2,
         .AttribId = 2,
         .Block = std::string(72, '\x11'),
         .Levels = std::string(178, '\x22')},
        {.MapId = 4,
         .ElmId = 3,
         .Type = 800,
         .GeoId = 3,
         .GroupId = 12,
         .AttribId = 3,
         .Block = std::string(20, '\x33')},
    };
    // Six points keep grid 3 above the five-point limit of the 1021 step, so its row stays with
    // KIDCNT 6. The point rows themselves leave MAPELM.
    for (std::int32_t i = 0; i < 6; ++i)
        elements.push_back(
            {.MapId = 4, .ElmId = 10 + i, .Type = 900, .GeoId = 10 + i, .GroupId = 1, .CompId = 3});
    AddPlacedElements(dir.Path(), elements);

    // Installs a scripted message presenter, so any message the run shows is recorded; the test
    // requires none.
    plat::ui::TScriptedMessagePresenter presenter;
    plat::ui::TScopedMessagePresenter installed(presenter);
    dbup50::testing::TRecordingStatusLine status;
    // Starts from an error outcome, so a run that never sets it fails the check.
    TUpdateOutcome outcome = uoOtherError;
    {
        TZantorDatabase database;
        TRunningUpdate running(database);
        SetProjectPath(database, dir.Path());
        database.StatusLine = &status;
        outcome = RunUpdate(database);
    }
    EXPECT_EQ(outcome, uoUpdated);
    EXPECT_TRUE(presenter.Shown().empty());
    EXPECT_EQ(dbup50::testing::ReadVersion(dir.Path()), qarn::kLastDataVersion50);
    // Project group 11 ends up as the first row of model 3's own GROUP table.
    EXPECT_EQ(ReadRows(ModelFolderOf(dir.Path(), 3), "GROUP").at(0).at("DESCR"), "Roads");
    std::map<std::string, TRowText> placements;
    for (TRowText& row : ReadRows(dir.Path(), "MAPELM"))
        placements[row["MAPID"] + "/" + row["ELMID"]] = row;
    ASSERT_TRUE(placements.contains("4/3"));
    EXPECT_EQ(placements.at("4/3").at("KIDCNT"), "6");
    EXPECT_FALSE(placements.contains("4/10"));
}

} // namespace
