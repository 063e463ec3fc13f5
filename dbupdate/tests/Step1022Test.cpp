// The step to data version 1022 on projects at 1021: the identity row
// carried over, every model-information file in the 1022 layout, and the
// placements without type or geometry removed from the MAPELM the run holds.
#include "UpdateStepFixture.h"
#include <FileBytes.h>
#include <LeBytes.h>
#include <testing/ProjectAtVersion.h>
#include <testing/TableRows.h>
#include <testing/VersionContent1019.h>

#include <gtest/gtest.h>

#include <map>

namespace {

namespace fs = std::filesystem;
using namespace dbup50;
using namespace testing50;

class Step1022 : public dbup50::testing::UpdateStepTest {
protected:
    // Area 1, folder 2, models 3 and 4.
    void SetUp() override { MakeProjectAtVersion(dir_.Path(), 1021, {{514, 258}}); }

    fs::path MapInfo(std::int32_t model) const {
        return ModelFolderOf(dir_.Path(), model) / "MAPINFO.DAT";
    }
};

TEST_F(Step1022, ModelInformationGetsTheSettingsOfTheNewLayout) {
    std::map<std::int32_t, std::string> before;
    for (std::int32_t model = 1; model <= 4; ++model)
        before[model] = ReadFileBytes(MapInfo(model));
    RunStep(1021);

    const std::string settings("\x01\x00\x00"
                               "\x88\x13\x00\x00"
                               "\x28\x00\x00\x00"
                               "\x7B\x14\xAE\x47\xE1\x7A\xA4\x3F",
                               19);
    for (std::int32_t model = 1; model <= 4; ++model) {
        const std::string& old = before[model];
        const std::string now = ReadFileBytes(MapInfo(model));
        EXPECT_EQ(now, old.substr(0, 11) + Le32(1022) + old.substr(15, 362 - 15) + settings +
                           old.substr(367))
            << model;
    }

    const TRowText dbid = Rows("DBID").at(0);
    EXPECT_EQ(dbid.at("DBVRS"), "1022");
    EXPECT_EQ(dbid.at("EMPTY"), "0");
    EXPECT_EQ(dbid.at("NAME"), "Project at 1021");
    EXPECT_EQ(dbid.at("DBSRT"), "ZT01");
    ExpectLayout("DBID", 1022);
    EXPECT_FALSE(TableExists("NDBID"));
}

TEST_F(Step1022, PlacementsWithoutTypeOrGeometryGo) {
    AddPlacedElements(
        dir_.Path(),
        {
            {.MapId = 3, .ElmId = 10, .Type = 100, .GeoId = 1},
            {.MapId = 3, .ElmId = 11, .Type = 0, .GeoId = 2},
            {.MapId = 3, .ElmId = 12, .Type = 100, .GeoId = 0},
            {.MapId = 4, .ElmId = 13, .Type = 800, .GeoId = 3, .FirstKid = -1, .KidCnt = 6},
        });
    const std::vector<TRowText> before = Rows("MAPELM");
    RunStep(1021);
    EXPECT_EQ(Rows("MAPELM"), (std::vector<TRowText>{before[0], before[3]}));
}

// Whether a row goes is told by a walk of MAPELM before the deletion: an
// unplaced row last in key order still goes, and without one MAPELM's
// files stay as they were.
TEST_F(Step1022, AnUnplacedRowLastInKeyOrderGoes) {
    AddPlacedElements(dir_.Path(), {{.MapId = 3, .ElmId = 10, .Type = 100, .GeoId = 1},
                                    {.MapId = 4, .ElmId = 13, .Type = 800, .GeoId = 3}});
    const std::vector<TRowText> placed = Rows("MAPELM");
    AddPlacedElements(dir_.Path(), {{.MapId = 4, .ElmId = 99, .Type = 800, .GeoId = 0}});
    ASSERT_EQ(Rows("MAPELM").back().at("ELMID"), "99");
    RunStep(1021);
    EXPECT_EQ(Rows("MAPELM"), placed);
}

TEST_F(Step1022, WithEveryRowPlacedMapelmStaysAsItWas) {
    AddPlacedElements(dir_.Path(), {{.MapId = 3, .ElmId = 10, .Type = 100, .GeoId = 1},
                                    {.MapId = 4, .ElmId = 13, .Type = 800, .GeoId = 3}});
    std::map<std::string, std::string> before;
    for (const auto& entry : fs::directory_iterator(dir_.Path()))
        if (entry.path().stem() == "MAPELM")
            before[entry.path().filename().string()] = ReadFileBytes(entry.path());
    ASSERT_FALSE(before.empty());
    RunStep(1021);
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(ReadFileBytes(dir_ / name), bytes) << name;
}

TEST_F(Step1022, FailureLeavesTheProjectAt1021) {
    // A file of model 4 at another version cannot take the new layout.
    const std::string old = ReadFileBytes(MapInfo(4));
    WriteFileBytes(MapInfo(4), old.substr(0, 11) + Le32(1019) + old.substr(15));
    AddPlacedElements(dir_.Path(), {{.MapId = 3, .ElmId = 11, .Type = 0, .GeoId = 2}});
    EXPECT_ANY_THROW(RunStep(1021));
    EXPECT_EQ(DataVersion(), 1021);
    EXPECT_FALSE(TableExists("NDBID"));
    EXPECT_EQ(Rows("MAPELM").size(), 1u);
}

} // namespace
