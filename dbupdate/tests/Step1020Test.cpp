// The step to data version 1020 on projects at 1019: grid points take
// their grid's group, the results of the models where one moved go, and
// MAPELM is rebuilt with its rows and six indexes.
#include "UpdateStepFixture.h"
#include <FileBytes.h>
#include <LeBytes.h>
#include <dbup/Catalogue.h>
#include <dbup/UpdateTo1020.h>
#include <testing/ProjectAtVersion.h>
#include <testing/TableRows.h>
#include <testing/VersionContent1019.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace dbup50;
using namespace testing50;

class Step1020 : public dbup50::testing::UpdateStepTest {
protected:
    // Models 3, 4 and 5.
    void SetUp() override { MakeProjectAtVersion(dir_.Path(), 1019, {{514, 514, 514}}); }

    void Run() { RunStep(1019); }

    std::map<std::pair<std::int32_t, std::int32_t>, std::string> Groups() const {
        std::map<std::pair<std::int32_t, std::int32_t>, std::string> groups;
        for (const TRowText& row : ReadRows(dir_.Path(), "MAPELM"))
            groups[{std::stoi(row.at("MAPID")), std::stoi(row.at("ELMID"))}] = row.at("GROUPID");
        return groups;
    }

    bool HasResults(std::int32_t model) const {
        return HasTable(ModelFolderOf(dir_.Path(), model), "RESSD");
    }
};

TEST_F(Step1020, GridPointsTakeTheirGridsGroup) {
    AddPlacedElements(dir_.Path(),
                      {
                          // Model 3: two points move into group 7, one is there already.
                          {.MapId = 3, .ElmId = 7, .Type = 800, .GroupId = 7},
                          {.MapId = 3, .ElmId = 30, .Type = 900, .GroupId = 3, .CompId = 7},
                          {.MapId = 3, .ElmId = 31, .Type = 900, .GroupId = 3, .CompId = 7},
                          {.MapId = 3, .ElmId = 32, .Type = 900, .GroupId = 7, .CompId = 7},
                          {.MapId = 3, .ElmId = 33, .Type = 600, .GroupId = 1, .CompId = 7},
                          // Model 4: a point already in its grid's group, and one
                          // naming grid 7, which is a grid only in model 3.
                          {.MapId = 4, .ElmId = 8, .Type = 800, .GroupId = 5},
                          {.MapId = 4, .ElmId = 7, .Type = 100, .GroupId = 2},
                          {.MapId = 4, .ElmId = 40, .Type = 900, .GroupId = 5, .CompId = 8},
                          {.MapId = 4, .ElmId = 41, .Type = 900, .GroupId = 1, .CompId = 7},
                          // Model 5: the last row of the table moves.
                          {.MapId = 5, .ElmId = 60, .Type = 800, .GroupId = 9},
                          {.MapId = 5, .ElmId = 61, .Type = 900, .GroupId = 0, .CompId = 60},
                      });
    const std::vector<TRowText> before = ReadRows(dir_.Path(), "MAPELM");
    Run();

    auto groups = Groups();
    EXPECT_EQ(groups.at({3, 30}), "7");
    EXPECT_EQ(groups.at({3, 31}), "7");
    EXPECT_EQ(groups.at({3, 32}), "7");
    EXPECT_EQ(groups.at({3, 33}), "1");
    EXPECT_EQ(groups.at({4, 40}), "5");
    EXPECT_EQ(groups.at({4, 41}), "1");
    EXPECT_EQ(groups.at({5, 61}), "9");

    // Every other value is the old one.
    std::vector<TRowText> after = ReadRows(dir_.Path(), "MAPELM");
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        after[i]["GROUPID"] = before[i].at("GROUPID");
        EXPECT_EQ(after[i], before[i]) << i;
    }
    ExpectLayout("MAPELM", 1020);
    EXPECT_FALSE(TableExists("NMAPELM"));
    EXPECT_EQ(DataVersion(), 1020);
    EXPECT_EQ(ReadFileBytes(ModelFolderOf(dir_.Path(), 3) / "MAPINFO.DAT").substr(11, 4),
              Le32(1020));

    EXPECT_FALSE(HasResults(3));
    EXPECT_TRUE(HasResults(4));
    EXPECT_FALSE(HasResults(5));
    for (std::int32_t model : {3, 5}) {
        const fs::path folder = ModelFolderOf(dir_.Path(), model);
        for (const char* table : {"RESGD", "RESGO", "RESSO"})
            EXPECT_FALSE(HasTable(folder, table)) << table;
        EXPECT_TRUE(HasTable(folder, "TRANS"));
    }
}

TEST_F(Step1020, FailureLeavesTheProjectAt1019) {
    // A damaged MAPELM whose row lacks its element id, which the new table
    // requires: the copy fails half-way.
    static constexpr pdx::TFieldDefRec kLoose[] = {
        {0, "MAPID", pdx::ftInteger, 0, true},    {1, "ELMID", pdx::ftInteger, 0, false},
        {2, "GEOID", pdx::ftInteger, 0, false},   {3, "GROUPID", pdx::ftInteger, 0, false},
        {4, "COMPID", pdx::ftInteger, 0, false},  {5, "ELMTYPE", pdx::ftSmallint, 0, false},
        {6, "COMPCNT", pdx::ftInteger, 0, false}, {7, "COMPTOT", pdx::ftInteger, 0, false},
    };
    pdx::TTable mapElm;
    mapElm.SetDatabaseName(dir_.Path());
    mapElm.SetTableName("MAPELM");
    pdx::CreateTableFromDefs(mapElm, kLoose, LayoutAt("MAPELM", 1019)->Indexes);
    AddPlacedElements(dir_.Path(),
                      {{.MapId = 3, .ElmId = 7, .Type = 800, .GroupId = 7},
                       {.MapId = 3, .ElmId = 30, .Type = 900, .GroupId = 3, .CompId = 7}});
    AppendRows(dir_.Path(), "MAPELM", {{{"MAPID", 4}, {"ELMTYPE", 100}}});
    const std::vector<TRowText> before = ReadRows(dir_.Path(), "MAPELM");

    EXPECT_ANY_THROW(Run());
    EXPECT_EQ(DataVersion(), 1019);
    EXPECT_EQ(ReadRows(dir_.Path(), "MAPELM"), before);
    EXPECT_FALSE(TableExists("NMAPELM"));
}

} // namespace
