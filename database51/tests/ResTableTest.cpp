#include "ModelTableFixture.h"
#include "TempProject.h"
#include "contracts/db51/tb_abs.h"
#include "db51/ModelFolder.h"
#include "db51/Res_Pdx.h"
#include "plat/Exceptions.h"
#include "plat/Files.h"
#include "plat/ui/Headless.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace db51;
using db51::test::TTempProject;

namespace {

class ResTableTest : public ::testing::Test {
protected:
    ResTableTest() {
        ForceModelFolder(project_.Path(), kMap);
        ForceModelFolder(project_.Path(), kOtherMap);
    }

    fs::path ModelFile(const std::string& name, std::int32_t mapId = kMap) {
        return db51::ModelFile(project_.Path(), name, mapId);
    }
    static TTransmissionRec Transmission(std::int32_t receiver, std::int32_t source) {
        TTransmissionRec record;
        record.MapId = kMap;
        record.ReceiverId = receiver;
        record.SourceId = source;
        for (std::size_t i = 0; i < record.Bands.size(); ++i)
            record.Bands[i] = static_cast<std::int16_t>(receiver * 100 + source * 10 + i);
        record.Correction = 7;
        return record;
    }
    static TSourceResultRec SourceResult(std::int32_t receiver, std::int32_t source) {
        return {kMap, receiver, source, {1, 2, 3, 4, 5, 6}, 9};
    }
    bool HasTransmission(TResTable& table, std::int32_t receiver, std::int32_t source) {
        TTransmissionRec record;
        return table.ReadTransmission(kMap, receiver, source, record);
    }
    bool HasSourceResult(TResTable& table, std::int32_t receiver, std::int32_t source) {
        TSourceResultRec record{kMap, receiver, source, {}, 0};
        return table.ReadSourceResult(record);
    }

    static constexpr std::int32_t kMap = 0x1F;
    static constexpr std::int32_t kOtherMap = 0x20;
    TTempProject project_;
    db51::test::TTestDatabase database_{project_.Path()};
    plat::ui::TScriptedMessagePresenter presenter_;
    plat::ui::TScopedMessagePresenter scope_{presenter_};
};

} // namespace

TEST_F(ResTableTest, AModelIsOpenedOnceAndHeldExclusively) {
    TResTable results(database_);
    ASSERT_TRUE(results.OpenMap(kMap));
    EXPECT_FALSE(results.OpenMap(kMap)) << "a model is opened once";

    TResTable otherSession(database_);
    EXPECT_FALSE(otherSession.OpenMap(kMap)) << "the tables are held exclusively";
    results.CloseMap(kMap);
    EXPECT_TRUE(otherSession.OpenMap(kMap));
    EXPECT_TRUE(presenter_.StandardShown().empty());
}

TEST_F(ResTableTest, LevelsStandWithPeriodZeroAsTheFifth) {
    TResTable results(database_);
    ASSERT_TRUE(results.OpenMap(kMap));
    results.WriteGroupResult({kMap, 10, 3, {21, 22, 23, 24, 25, 26}});
    results.CloseMap(kMap);

    pdx::TTable table;
    table.SetDatabaseName(project_.Path());
    table.SetTableName("0000001F.MAP/RESGD");
    table.Open();
    EXPECT_EQ(table.FieldByName("LP0").AsInteger(), 25);
    EXPECT_EQ(table.FieldByName("LP1").AsInteger(), 21);
    EXPECT_EQ(table.FieldByName("LI").AsInteger(), 26);
}

TEST_F(ResTableTest, ClearResultsKeepsTransmissionsAndRemovesGridFiles) {
    TResTable results(database_);
    ASSERT_TRUE(results.OpenMap(kMap));
    results.WriteTransmission(Transmission(1, 2));
    results.WriteSourceResult(SourceResult(1, 2));
    results.WriteGroupResult({kMap, 1, 3, {1, 2, 3, 4, 5, 6}});
    TGridResultRec point{kMap, 40, 4, 2, 3, {1, 2, 3, 4, 5, 6}};
    ASSERT_TRUE(results.WriteGridResult(point));
    TGridResultRec other{kMap, 40, 4, 1, 3, {}};
    EXPECT_FALSE(results.ReadGridResult(other)) << "a point never written holds no result";
    TGridResultRec read{kMap, 40, 4, 2, 3, {}};
    ASSERT_TRUE(results.ReadGridResult(read));
    EXPECT_EQ(read.Levels, point.Levels);
    EXPECT_FALSE(plat::ListFolder(ModelFile(""), "*.BGR").empty());

    results.ClearResults(kMap);
    EXPECT_TRUE(HasTransmission(results, 1, 2));
    EXPECT_FALSE(HasSourceResult(results, 1, 2));
    TGroupResultRec group{kMap, 1, 3, {}};
    EXPECT_FALSE(results.ReadGroupResult(group));
    EXPECT_TRUE(plat::ListFolder(ModelFile(""), "*.BGR").empty());
    EXPECT_FALSE(results.ReadGridResult(read));

    results.ClearTransmissions(kMap);
    EXPECT_FALSE(HasTransmission(results, 1, 2));
    EXPECT_FALSE(results.WriteGridResult({kOtherMap, 1, 1, 0, 1, {}})) << "model not open";
}

TEST_F(ResTableTest, CopyMapCarriesTablesAndGridResults) {
    TResTable results(database_);
    ASSERT_TRUE(results.OpenMap(kMap));
    results.WriteTransmission(Transmission(1, 2));
    TGridResultRec point{kMap, 40, 4, 2, 3, {1, 2, 3, 4, 5, 6}};
    ASSERT_TRUE(results.WriteGridResult(point));
    results.CopyMap(kMap, kOtherMap);
    EXPECT_TRUE(HasTransmission(results, 1, 2)) << "the source stays open";

    ASSERT_TRUE(results.OpenMap(kOtherMap));
    TTransmissionRec transmission;
    EXPECT_TRUE(results.ReadTransmission(kOtherMap, 1, 2, transmission));
    TGridResultRec read{kOtherMap, 40, 4, 2, 3, {}};
    ASSERT_TRUE(results.ReadGridResult(read));
    EXPECT_EQ(read.Levels, point.Levels);

    results.DeleteMap(kOtherMap);
    EXPECT_FALSE(results.IsMapOpen(kOtherMap));
    for (const char* mask : {"TRANS.*", "RESSD.*", "RESGD.*", "*.BGR"})
        EXPECT_TRUE(plat::ListFolder(ModelFile("", kOtherMap), mask).empty()) << mask;
}

TEST_F(ResTableTest, CopyMapRaisesWhenAFileCannotBeCopied) {
    TResTable results(database_);
    ASSERT_TRUE(results.OpenMap(kMap));
    results.WriteTransmission(Transmission(1, 2));
    // The target model has no folder to copy into.
    fs::remove_all(ModelFile("", kOtherMap));
    EXPECT_THROW(results.CopyMap(kMap, kOtherMap), plat::EFCreateError);
}
