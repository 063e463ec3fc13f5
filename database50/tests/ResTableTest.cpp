/*
 * Tests TResTable, the results table of a model, against real table files in a scratch project
 * folder. The tests cover shared and exclusive opens of a model, where source and grid results are
 * stored, clearing results once a model has no transmissions left, exporting transmissions under
 * translated ids, and the error a failed copy raises. Each test builds a TFolderDatabase over the
 * fixture's folder and gives the table a point-count callback. A model is opened with OpenMap
 * before rows are written or read, and must be closed by every holder before an exclusive open
 * succeeds.
 */
#include "TableTestSupport.h"
#include "db50/Res_Pdx.h"
#include "plat/Exceptions.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace db50::testing {
namespace {

// The two model ids. SetUp makes a folder for each, named by the id in eight hex digits, so 0x1F
// becomes 0000001F.MAP.
constexpr std::int32_t kMap = 0x1F;
constexpr std::int32_t kTarget = 0x22;

class ResTable50Test : public TProjectFolderTest {
protected:
    // Both model folders must exist before any OpenMap. The copy test removes the target's folder
    // afterwards to make its copy fail.
    void SetUp() override {
        TProjectFolderTest::SetUp();
        fs::create_directories(folder_ / "0000001F.MAP");
        fs::create_directories(folder_ / "00000022.MAP");
    }

    // Point-count callback given to every TResTable. Each grid receiver is treated as having four
    // points, whatever its map and id. In the level test, a grid write with 3 in its third field
    // is accepted and one with 4 is refused.
    static std::int32_t FourPoints(std::int32_t, std::int32_t) { return 4; }

    // Fills every band with receiver + source, so a copied record can be matched to its original
    // by its bands. For example, receiver 2 with source 9 gives 11 in each band.
    static TTransmissionRec Transmission(std::int32_t mapId, std::int32_t receiver,
                                         std::int32_t source) {
        TTransmissionRec record;
        record.MapId = mapId;
        record.ReceiverId = receiver;
        record.SourceId = source;
        record.Bands.fill(static_cast<std::int16_t>(receiver + source));
        return record;
    }
};

// Opens with 1 as the second argument coexist on the same model. An open with 0 is refused while
// any of them holds it.
TEST_F(ResTable50Test, SharedOpensCoexistAndAnExclusiveOneIsRefused) {
    TFolderDatabase database(folder_);
    TResTable first(&database, FourPoints);
    TResTable second(&database, FourPoints);
    TResTable third(&database, FourPoints);
    ASSERT_TRUE(first.OpenMap(kMap, 1));
    EXPECT_TRUE(second.OpenMap(kMap, 1));
    EXPECT_FALSE(third.OpenMap(kMap, 0));
    // The test expects the 0-mode open to succeed only after both earlier holders have closed the
    // model.
    first.CloseMap(kMap);
    second.CloseMap(kMap);
    EXPECT_TRUE(third.OpenMap(kMap, 0));
}

TEST_F(ResTable50Test, LevelsStandWithPeriodZeroFirstAndAGridReceiverHasAsManyPointsAsKids) {
    TFolderDatabase database(folder_);
    TResTable results(&database, FourPoints);
    ASSERT_TRUE(results.OpenMap(kMap, 0));
    // The six source levels 10 to 15 are checked below straight from the RESSD file, where LI0
    // holds 10 and LI4 holds 14.
    results.WriteSourceResult({kMap, 1, 2, {10, 11, 12, 13, 14, 15}, 3});
    EXPECT_TRUE(results.WriteGridResult({kMap, 40, 3, 5, {1, 2, 3, 4, 5, 6}}));
    // Same receiver, but 4 in the third field is beyond the four points FourPoints grants, so the
    // write answers false.
    EXPECT_FALSE(results.WriteGridResult({kMap, 40, 4, 5, {1, 2, 3, 4, 5, 6}}));
    TGridResultRec point{kMap, 40, 3, 5, {}};
    ASSERT_TRUE(results.ReadGridResult(point));
    EXPECT_EQ(point.Levels, (qarn::TLevelSet{1, 2, 3, 4, 5, 6}));
    results.CloseMap(kMap);

    // Opened directly through the engine after CloseMap, so the stored fields are checked without
    // going through TResTable.
    pdx::TTable table;
    table.SetDatabaseName(folder_);
    table.SetTableName("0000001F.MAP/RESSD");
    table.Open();
    EXPECT_EQ(table.FieldByName("LI0").AsInteger(), 10);
    EXPECT_EQ(table.FieldByName("LI4").AsInteger(), 14);
}

TEST_F(ResTable50Test, ResultsWithoutTransmissionsAreClearedOnlyWhenNoneAreLeft) {
    TFolderDatabase database(folder_);
    TResTable results(&database, FourPoints);
    ASSERT_TRUE(results.OpenMap(kMap, 0));
    results.WriteTransmission(Transmission(kMap, 1, 2));
    results.WriteSourceResult({kMap, 1, 2, {10, 11, 12, 13, 14, 15}, 3});
    // One transmission is still present, so this clear must leave the source result readable.
    results.ClearResultsWithoutTransmissions(kMap);
    TSourceResultRec source{kMap, 1, 2, {}, 0};
    EXPECT_TRUE(results.ReadSourceResult(source));
    EXPECT_EQ(results.GetTransmissionCount(kMap), 1);

    // Once the transmissions are gone, the same clear removes the source result too.
    results.ClearTransmissions(kMap);
    results.ClearResultsWithoutTransmissions(kMap);
    EXPECT_FALSE(results.ReadSourceResult(source));
    EXPECT_EQ(results.GetTransmissionCount(kMap), 0);
}

TEST_F(ResTable50Test, ExportCopiesTransmissionsWithTranslatedIds) {
    TFolderDatabase database(folder_);
    TFolderDatabase targetDatabase(folder_);
    TResTable results(&database, FourPoints);
    TResTable target(&targetDatabase, FourPoints);
    ASSERT_TRUE(results.OpenMap(kMap, 0));
    ASSERT_TRUE(target.OpenMap(kTarget, 0));
    for (std::int32_t receiver : {1, 2, 3})
        results.WriteTransmission(Transmission(kMap, receiver, 9));

    // With neither OnTranslateId nor OnTargetResults set, the export writes no transmission to the
    // target.
    results.ExportMap(kMap, kTarget, 0, &targetDatabase); // no translation set: nothing
    EXPECT_EQ(target.GetTransmissionCount(kTarget), 0);

    // Ids are shifted by 100, so the record of receiver 2 and source 9 arrives as 102 and 109.
    results.OnTranslateId = [](std::int32_t id) { return id + 100; };
    // Picks the target table by database pointer. Any other database gets null.
    results.OnTargetResults = [&](TDataTypesbaseAbstract* other) {
        return other == &targetDatabase ? &target : nullptr;
    };
    results.ExportMap(kMap, kTarget, 0, &targetDatabase);
    EXPECT_EQ(target.GetTransmissionCount(kTarget), 3);
    TTransmissionRec record;
    ASSERT_TRUE(target.ReadTransmission(kTarget, 102, 109, record));
    EXPECT_EQ(record.Bands, Transmission(kMap, 2, 9).Bands);
}

TEST_F(ResTable50Test, ACopyThatCannotWriteAFileRaises) {
    TFolderDatabase database(folder_);
    TResTable results(&database, FourPoints);
    ASSERT_TRUE(results.OpenMap(kMap, 0));
    results.WriteTransmission(Transmission(kMap, 1, 2));
    // The target model has no folder to copy into.
    fs::remove_all(folder_ / "00000022.MAP");
    // CopyMap raises plat::EFCreateError when the target model's folder no longer exists.
    EXPECT_THROW(results.CopyMap(kMap, kTarget), plat::EFCreateError);
}

} // namespace
} // namespace db50::testing
