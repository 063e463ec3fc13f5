#include "ModelTableFixture.h"
#include "RefusingTable.h"
#include "TempProject.h"
#include "contracts/db51/tb_abs.h"
#include "db51/ModelFolder.h"
#include "db51/Res_Pdx.h"
#include "plat/Exceptions.h"
#include "plat/Files.h"
#include "plat/ui/Headless.h"
#include <repair/ParadoxRepair.h>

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

TEST_F(ResTableTest, OpenMakesTheTablesWithAllTheirFilesAndHoldsTheModel) {
    TResTable results(database_);
    ASSERT_TRUE(results.OpenMap(kMap));
    for (const char* table : {"TRANS", "RESSD", "RESGD"})
        for (const char* extension : {".DB", ".PX", ".VAL", ".XG0", ".YG0"})
            EXPECT_TRUE(fs::exists(ModelFile(std::string(table) + extension)))
                << table << extension;
    EXPECT_FALSE(results.OpenMap(kMap)) << "a model is opened once";

    TResTable otherSession(database_);
    EXPECT_FALSE(otherSession.OpenMap(kMap)) << "the tables are held exclusively";
    results.CloseMap(kMap);
    EXPECT_TRUE(otherSession.OpenMap(kMap));
    EXPECT_TRUE(presenter_.StandardShown().empty());
}

TEST_F(ResTableTest, TransmissionsAndResultsRoundTrip) {
    TResTable results(database_);
    ASSERT_TRUE(results.OpenMap(kMap));
    results.WriteTransmission(Transmission(10, 0)); // no source: nothing written
    EXPECT_FALSE(HasTransmission(results, 10, 0));
    results.WriteTransmission(Transmission(10, 20));
    TTransmissionRec transmission;
    ASSERT_TRUE(results.ReadTransmission(kMap, 10, 20, transmission));
    EXPECT_EQ(transmission.Bands, Transmission(10, 20).Bands);
    EXPECT_EQ(transmission.Correction, 7);

    results.WriteSourceResult(SourceResult(10, 20));
    TSourceResultRec source{kMap, 10, 20, {}, 0};
    ASSERT_TRUE(results.ReadSourceResult(source));
    EXPECT_EQ(source.Levels, (qarn::TLevelSet{1, 2, 3, 4, 5, 0})) << "the sixth is not kept";
    EXPECT_EQ(source.Correction, 9);

    TGroupResultRec group{kMap, 10, 3, {11, 12, 13, 14, 15, 16}};
    results.WriteGroupResult(group);
    group.Levels = {21, 22, 23, 24, 25, 26};
    results.WriteGroupResult(group); // the same row again
    TGroupResultRec read{kMap, 10, 3, {}};
    ASSERT_TRUE(results.ReadGroupResult(read));
    EXPECT_EQ(read.Levels, group.Levels);
    results.CloseMap(kMap);

    pdx::TTable table;
    table.SetDatabaseName(project_.Path());
    table.SetTableName("0000001F.MAP/RESGD");
    table.Open();
    EXPECT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(table.FieldByName("LP0").AsInteger(), 25) << "period 0 is the fifth level";
    EXPECT_EQ(table.FieldByName("LI").AsInteger(), 26);
}

TEST_F(ResTableTest, DeletingBySourceRemovesExactlyThatSourcesRows) {
    TResTable results(database_);
    ASSERT_TRUE(results.OpenMap(kMap));
    for (std::int32_t receiver : {1, 2, 3})
        for (std::int32_t source : {5, 6}) {
            results.WriteTransmission(Transmission(receiver, source));
            results.WriteSourceResult(SourceResult(receiver, source));
        }
    results.DeleteSourceTransmissions(kMap, 5);
    results.DeleteSourceResults(kMap, 6);
    for (std::int32_t receiver : {1, 2, 3}) {
        EXPECT_FALSE(HasTransmission(results, receiver, 5));
        EXPECT_TRUE(HasTransmission(results, receiver, 6));
        EXPECT_TRUE(HasSourceResult(results, receiver, 5));
        EXPECT_FALSE(HasSourceResult(results, receiver, 6));
    }
    results.DeleteReceiverTransmissions(kMap, 2);
    results.DeleteReceiverResults(kMap, 3);
    EXPECT_FALSE(HasTransmission(results, 2, 6));
    EXPECT_TRUE(HasTransmission(results, 3, 6));
    EXPECT_FALSE(HasSourceResult(results, 3, 5));
    EXPECT_TRUE(HasSourceResult(results, 2, 5));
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

TEST_F(ResTableTest, MissingIndexFileIsMadeAgainAndTheRowsStay) {
    {
        TResTable results(database_);
        ASSERT_TRUE(results.OpenMap(kMap));
        results.WriteSourceResult(SourceResult(1, 2));
        results.WriteSourceResult(SourceResult(1, 3));
    }
    for (const char* lost : {"RESSD.XG0", "RESSD.PX"}) {
        ASSERT_TRUE(fs::remove(ModelFile(lost))) << lost;
        TResTable results(database_);
        ASSERT_TRUE(results.OpenMap(kMap)) << lost;
        EXPECT_TRUE(fs::exists(ModelFile(lost)));
        EXPECT_TRUE(HasSourceResult(results, 1, 2)) << lost;
        results.DeleteSourceResults(kMap, 3); // through the secondary index
        EXPECT_FALSE(HasSourceResult(results, 1, 3));
        results.WriteSourceResult(SourceResult(1, 3));
    }
    EXPECT_TRUE(presenter_.StandardShown().empty());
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

TEST_F(ResTableTest, FormerFormatKeepsPeriodZeroFirst) {
    TLibrarySelectIndexUi ui;
    restables::TMapResTable model(project_.Path(), kMap, {gridres::TResultFormat::Format50, false},
                                  ui);
    ASSERT_TRUE(model.Open(false));
    model.WriteGroupResult(1, 2, {10, 11, 12, 13, 14, 15});
    qarn::TLevelSet levels{};
    ASSERT_TRUE(model.ReadGroupResult(1, 2, levels));
    EXPECT_EQ(levels, (qarn::TLevelSet{10, 11, 12, 13, 14, 15}));
    pdx::TTable& table = model.Table(restables::TResultTableKind::GroupResults);
    EXPECT_EQ(table.FieldByName("LP0").AsInteger(), 10);
    EXPECT_EQ(table.FieldByName("LP4").AsInteger(), 14);
    EXPECT_EQ(table.FieldByName("LI").AsInteger(), 15);
}

TEST_F(ResTableTest, VerifyAndRegenerateEveryModelsTables) {
    {
        TResTable results(database_);
        ASSERT_TRUE(results.OpenMap(kMap));
        results.WriteTransmission(Transmission(1, 2));
    }
    repair::TParadoxRepair engine(project_.Path());
    TResTable results(database_);
    EXPECT_TRUE(results.VerifyResultTables(engine));
    EXPECT_TRUE(results.RegenerateResultTables(engine));
    ASSERT_TRUE(results.OpenMap(kMap));
    EXPECT_TRUE(HasTransmission(results, 1, 2));
}

TEST_F(ResTableTest, RefusedWritesReachTheCaller) {
    for (const auto kind :
         {restables::TResultTableKind::SourceResults, restables::TResultTableKind::GroupResults}) {
        pdx::TTable raw;
        raw.SetDatabaseName(project_.Path());
        raw.SetTableName("0000001F.MAP/" + std::string(restables::ResultTableName(kind)));
        CreateRefusingTable(raw, restables::ResultFieldDefs(kind),
                            restables::ResultIndexDefs(kind));
    }
    TResTable results(database_);
    ASSERT_TRUE(results.OpenMap(kMap));
    EXPECT_THROW(results.WriteSourceResult(SourceResult(1, 2)), pdx::EDBEngineError);
    EXPECT_FALSE(HasSourceResult(results, 1, 2));
    TGroupResultRec group{kMap, 1, 3, {1, 2, 3, 4, 5, 6}};
    EXPECT_THROW(results.WriteGroupResult(group), pdx::EDBEngineError);
    EXPECT_FALSE(results.ReadGroupResult(group));
}

TEST_F(ResTableTest, CopyMapRaisesWhenAFileCannotBeCopied) {
    TResTable results(database_);
    ASSERT_TRUE(results.OpenMap(kMap));
    results.WriteTransmission(Transmission(1, 2));
    // The target model has no folder to copy into.
    fs::remove_all(ModelFile("", kOtherMap));
    EXPECT_THROW(results.CopyMap(kMap, kOtherMap), plat::EFCreateError);
}

TEST_F(ResTableTest, EmptyingASharedTableWaitsABoundedTime) {
    // The library holds its result tables exclusively; the per-model core
    // also serves shared opens, whose emptying waits for the other session.
    TLibrarySelectIndexUi ui;
    const restables::TResultVariant variant{gridres::TResultFormat::Format51, true};
    restables::TMapResTable mine(project_.Path(), kMap, variant, ui);
    restables::TMapResTable other(project_.Path(), kMap, variant, ui);
    ASSERT_TRUE(mine.Open(false));
    ASSERT_TRUE(other.Open(false));
    mine.WriteSourceResult(1, 2, {1, 2, 3, 4, 5, 6}, 9);
    try {
        mine.ClearResults();
        FAIL() << "emptied a table another session has open";
    } catch (const pdx::EDBEngineError& e) {
        EXPECT_EQ(e.Category(), pdx::ecLockConflict);
    }
    qarn::TLevelSet levels{};
    std::int32_t correction = 0;
    EXPECT_TRUE(mine.ReadSourceResult(1, 2, levels, correction)) << "open again, rows kept";
    other.Close();
    mine.ClearResults();
    EXPECT_FALSE(mine.ReadSourceResult(1, 2, levels, correction));
}
