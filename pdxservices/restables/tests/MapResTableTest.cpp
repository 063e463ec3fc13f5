/*
 * Tests TMapResTable against real tables in a scratch project folder. It covers opening and
 * locking, file checks and repair on open, and the order each variant stores levels in. It also
 * covers reads, writes and deletes, emptying under a lock, and the project-wide verify and
 * regenerate. A scripted message presenter records what would be shown, so tests can check that no
 * error message appeared or that exactly one did.
 */
#include "restables/MapResTable.h"

#include "plat/Text.h"
#include "plat/ui/Headless.h"
#include "restables/ResDefs.h"
#include <FileFaults.h>
#include <RefusingTable.h>
#include <ScratchDir.h>
#include <pdx/Errors.h>
#include <repair/ParadoxRepair.h>

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace fs = std::filesystem;
using namespace restables;

namespace {

// Format 5.1 with file checks on; kVariant50 has them off, as the lost-file cases rely on.
constexpr TResultVariant kVariant51{gridres::TResultFormat::Format51, true};
constexpr TResultVariant kVariant50{gridres::TResultFormat::Format50, false};

// Selecting an index shows nothing here.
class TQuietSelectIndexUi : public pdx::TSelectIndexUi {
public:
    // Every hook does nothing; DeleteRange passes ui_ when it selects a secondary index.
    void BeginBusy() override {}
    void EndBusy() override {}
    std::string GetStatusText() override { return {}; }
    void SetStatusText(const std::string&) override {}
    void ShowMessage(const std::string&) override {}
};

class MapResTableTest : public ::testing::Test {
protected:
    // A model of the project with its folder made.
    std::int32_t NewModel() {
        // Map ids count up from 0x1F, so each call gives a new model folder in the same project.
        const std::int32_t mapId = nextMapId_++;
        fs::create_directories(Folder(mapId));
        return mapId;
    }
    fs::path Folder(std::int32_t mapId) const {
        // The folder of a map id: eight hex digits and .MAP, e.g. 0x1F gives 0000001F.MAP.
        return project_.Path() / (plat::IntToHex(static_cast<std::uint32_t>(mapId), 8) + ".MAP");
    }
    TMapResTable& Model(std::int32_t mapId, TResultVariant variant = kVariant51) {
        // Held by unique_ptr in models_, so the returned reference stays valid as more models are
        // added, and every model lasts until the fixture goes.
        return *models_.emplace_back(
            std::make_unique<TMapResTable>(project_.Path(), mapId, variant, ui_));
    }
    static bool HasSourceResult(TMapResTable& model, std::int32_t receiver, std::int32_t source) {
        qarn::TLevelSet levels{};
        std::int32_t correction = 0;
        return model.ReadSourceResult(receiver, source, levels, correction);
    }
    static bool HasTransmission(TMapResTable& model, std::int32_t receiver, std::int32_t source) {
        std::array<std::int16_t, 9> bands{};
        std::int16_t correction = 0;
        return model.ReadTransmission(receiver, source, bands, correction);
    }

    // Six distinct levels 10..15, so a stored value shows which slot it came from.
    static constexpr qarn::TLevelSet kLevels{10, 11, 12, 13, 14, 15};
    static constexpr std::array<std::int16_t, 9> kBands{1, 2, 3, 4, 5, 6, 7, 8, 9};
    TScratchDir project_;
    TQuietSelectIndexUi ui_;
    plat::ui::TScriptedMessagePresenter presenter_;
    // Messages shown during the test go to presenter_ while scope_ lives.
    plat::ui::TScopedMessagePresenter scope_{presenter_};
    std::vector<std::unique_ptr<TMapResTable>> models_;
    std::int32_t nextMapId_ = 0x1F;
};

} // namespace

TEST_F(MapResTableTest, AnOpenMakesEveryTableWithItsFilesAndAnExclusiveOpenHoldsTheModel) {
    const std::int32_t mapId = NewModel();
    TMapResTable& mine = Model(mapId);
    ASSERT_TRUE(mine.Open(true));
    for (const char* table : {"TRANS", "RESSD", "RESGD"})
        for (const char* extension : {".DB", ".PX", ".VAL", ".XG0", ".YG0"})
            EXPECT_TRUE(fs::exists(Folder(mapId) / (std::string(table) + extension)))
                << table << extension;

    // A second object on the same model folder acts as another session.
    TMapResTable& other = Model(mapId);
    EXPECT_FALSE(other.Open(true)) << "another session has the model";
    EXPECT_FALSE(other.Open(false)) << "no shared open beside an exclusive one";
    mine.Close();
    ASSERT_TRUE(other.Open(false));
    EXPECT_TRUE(Model(mapId).Open(false)) << "shared opens go together";
    EXPECT_FALSE(mine.Open(true)) << "an exclusive open waits for the shared ones to go";
    EXPECT_TRUE(presenter_.StandardShown().empty());
}

// A table the open made is looked at once the open is done: one that lost a
// file again by then (as on a network drive that drops new files) is named
// and removed, and the open fails.
TEST_F(MapResTableTest, AnOpenNamesATableItMadeThatLostAFileSinceAndFails) {
    const std::int32_t mapId = NewModel();
    const fs::path lost = Folder(mapId) / "TRANS.YG0";
    bool removed = false;
    // On its first step with an RESSD file, the callback deletes TRANS.YG0. That is a table the
    // open made before RESSD, so it had its files when made but is short when the open checks
    // them.
    const TFileFaults faults(0, [&](plat::TFileStep, const fs::path& file) {
        if (!removed && file.filename().string().starts_with("RESSD"))
            removed = fs::remove(lost);
        return false;
    });
    EXPECT_FALSE(Model(mapId).Open(true));
    EXPECT_TRUE(removed);
    ASSERT_EQ(presenter_.StandardShown().size(), 1u);
    // The list is what MissingFiles built, each name followed by a space.
    EXPECT_NE(presenter_.StandardShown()[0].second.find("(TRANS.YG0 )"), std::string::npos)
        << presenter_.StandardShown()[0].second;
    // The short table is removed together with its files.
    EXPECT_FALSE(fs::exists(Folder(mapId) / "TRANS.DB"));
}

TEST_F(MapResTableTest, EachVariantStoresTheLevelsInItsOwnOrder) {
    struct Case {
        TResultVariant Variant;
        // The stored LP0..LP4 (group) and LI0..LI4 (source) of kLevels.
        std::array<std::int32_t, 5> Periods;
    };
    // kLevels is 10..15; with 5.1, period 0 holds the fifth level, 14, and periods 1..4 hold
    // 10..13.
    const Case cases[] = {
        {kVariant51, {14, 10, 11, 12, 13}}, // period 0 is the fifth level
        {kVariant50, {10, 11, 12, 13, 14}}, // period 0 first
    };
    for (const Case& c : cases) {
        TMapResTable& model = Model(NewModel(), c.Variant);
        ASSERT_TRUE(model.Open(true));
        model.WriteGroupResult(1, 2, kLevels);
        model.WriteSourceResult(1, 2, kLevels, 9);

        qarn::TLevelSet group{};
        ASSERT_TRUE(model.ReadGroupResult(1, 2, group));
        EXPECT_EQ(group, kLevels);
        qarn::TLevelSet source{};
        std::int32_t correction = 0;
        ASSERT_TRUE(model.ReadSourceResult(1, 2, source, correction));
        // The source table keeps no sixth level, so that slot stays 0 as the caller left it.
        EXPECT_EQ(source, (qarn::TLevelSet{10, 11, 12, 13, 14, 0})) << "the sixth is not kept";
        EXPECT_EQ(correction, 9);

        pdx::TTable& groups = model.Table(TResultTableKind::GroupResults);
        pdx::TTable& sources = model.Table(TResultTableKind::SourceResults);
        ASSERT_TRUE(groups.FindKey({1, 2}));
        ASSERT_TRUE(sources.FindKey({1, 2}));
        for (int period = 0; period <= 4; ++period) {
            const std::string digit = std::to_string(period);
            EXPECT_EQ(groups.FieldByName("LP" + digit).AsInteger(), c.Periods[period]) << period;
            EXPECT_EQ(sources.FieldByName("LI" + digit).AsInteger(), c.Periods[period]) << period;
        }
        // The group's sixth level, 15, is in LI under either variant.
        EXPECT_EQ(groups.FieldByName("LI").AsInteger(), 15);
    }
}

TEST_F(MapResTableTest, TransmissionsRoundTripAndAWriteOfTheSamePairChangesItsRow) {
    TMapResTable& model = Model(NewModel());
    ASSERT_TRUE(model.Open(true));
    model.WriteTransmission(10, 0, kBands, 7); // no source: nothing is written
    model.WriteTransmission(0, 20, kBands, 7); // no receiver either
    EXPECT_EQ(model.TransmissionCount(), 0);

    model.WriteTransmission(10, 20, kBands, 7);
    std::array<std::int16_t, 9> bands{};
    std::int16_t correction = 0;
    ASSERT_TRUE(model.ReadTransmission(10, 20, bands, correction));
    EXPECT_EQ(bands, kBands);
    EXPECT_EQ(correction, 7);

    const std::array<std::int16_t, 9> changed{9, 8, 7, 6, 5, 4, 3, 2, 1};
    model.WriteTransmission(10, 20, changed, 8);
    // Rewriting the pair edits its row: still one row, now with the new values.
    EXPECT_EQ(model.TransmissionCount(), 1);
    ASSERT_TRUE(model.ReadTransmission(10, 20, bands, correction));
    EXPECT_EQ(bands, changed);
    EXPECT_EQ(correction, 8);
}

TEST_F(MapResTableTest, DeletingByReceiverOrSourceRemovesExactlyItsRows) {
    TMapResTable& model = Model(NewModel());
    ASSERT_TRUE(model.Open(true));
    // Six rows in each table: receivers 1..3 with sources 5 and 6.
    for (std::int32_t receiver : {1, 2, 3})
        for (std::int32_t source : {5, 6}) {
            model.WriteTransmission(receiver, source, kBands, 0);
            model.WriteSourceResult(receiver, source, kLevels, 0);
        }
    // By source through the secondary indexes: transmissions of source 5 and source results of
    // source 6 go.
    model.DeleteSourceTransmissions(5);
    model.DeleteSourceResults(6);
    for (std::int32_t receiver : {1, 2, 3}) {
        EXPECT_FALSE(HasTransmission(model, receiver, 5));
        EXPECT_TRUE(HasTransmission(model, receiver, 6));
        EXPECT_TRUE(HasSourceResult(model, receiver, 5));
        EXPECT_FALSE(HasSourceResult(model, receiver, 6));
    }
    // By receiver through the primary keys.
    model.DeleteReceiverTransmissions(2);
    model.DeleteReceiverResults(3);
    EXPECT_FALSE(HasTransmission(model, 2, 6));
    EXPECT_TRUE(HasTransmission(model, 3, 6));
    EXPECT_FALSE(HasSourceResult(model, 3, 5));
    EXPECT_TRUE(HasSourceResult(model, 2, 5));
}

TEST_F(MapResTableTest, AnOpenMakesALostFileAgainAndAnIndexFileFromTheTablesRows) {
    struct Case {
        const char* Lost;
        TResultVariant Variant;
        bool MadeAgain;
        bool RowsKept;
    };
    // Lost index files are written again with rows kept. The lost .VAL is not an index, so the
    // table is made anew without rows. The 5.0 variant leaves the file missing but opens the table
    // with its rows.
    const Case cases[] = {
        {"RESSD.XG0", kVariant51, true, true},
        {"RESSD.YG0", kVariant51, true, true},
        {"RESSD.PX", kVariant51, true, true},
        {"RESSD.VAL", kVariant51, true, false}, // not an index: the table is made anew
        {"RESSD.XG0", kVariant50, false, true}, // the 5.0 variant checks no files
    };
    for (const Case& c : cases) {
        const std::int32_t mapId = NewModel();
        {
            TMapResTable model(project_.Path(), mapId, c.Variant, ui_);
            ASSERT_TRUE(model.Open(true));
            model.WriteSourceResult(1, 2, kLevels, 0);
            model.WriteSourceResult(1, 3, kLevels, 0);
        }
        ASSERT_TRUE(fs::remove(Folder(mapId) / c.Lost)) << c.Lost;

        TMapResTable& model = Model(mapId, c.Variant);
        ASSERT_TRUE(model.Open(true)) << c.Lost;
        EXPECT_EQ(fs::exists(Folder(mapId) / c.Lost), c.MadeAgain) << c.Lost;
        EXPECT_EQ(HasSourceResult(model, 1, 2), c.RowsKept) << c.Lost;
        // Writing and then deleting through RESSDS shows the remade index files work.
        if (c.MadeAgain) {
            model.WriteSourceResult(1, 3, kLevels, 0);
            model.DeleteSourceResults(3); // through the secondary index
            EXPECT_FALSE(HasSourceResult(model, 1, 3)) << c.Lost;
        }
    }
    EXPECT_TRUE(presenter_.StandardShown().empty());
}

TEST_F(MapResTableTest, EmptyingASharedTableWaitsABoundedTimeForAnotherSession) {
    const std::int32_t mapId = NewModel();
    TMapResTable& mine = Model(mapId);
    TMapResTable& other = Model(mapId);
    ASSERT_TRUE(mine.Open(false));
    ASSERT_TRUE(other.Open(false));
    mine.WriteSourceResult(1, 2, kLevels, 9);
    // Both shared opens hold RESSD, so emptying it cannot get it exclusively. The retries are
    // bounded, then the lock conflict comes back with RESSD named in its last message.
    try {
        mine.ClearResults();
        FAIL() << "emptied a table another session has open";
    } catch (const pdx::EDBEngineError& e) {
        EXPECT_EQ(e.Category(), pdx::ecLockConflict);
        EXPECT_NE(e.Errors().back().Message.find("RESSD"), std::string::npos);
    }
    EXPECT_TRUE(HasSourceResult(mine, 1, 2)) << "the table is open again and kept its rows";
    other.Close();
    // With the other session gone, the exclusive open succeeds.
    mine.ClearResults();
    EXPECT_FALSE(HasSourceResult(mine, 1, 2));
}

TEST_F(MapResTableTest, ARefusedWriteReachesTheCallerAndLeavesNoRow) {
    const std::int32_t mapId = NewModel();
    for (const auto kind : {TResultTableKind::SourceResults, TResultTableKind::GroupResults}) {
        pdx::TTable raw;
        raw.SetDatabaseName(project_.Path());
        raw.SetTableName(Folder(mapId).filename().string() + "/" + ResultTableName(kind));
        // CreateRefusingTable makes the source and group tables in the model folder, so Open finds
        // and uses them instead of making its own.
        CreateRefusingTable(raw, ResultFieldDefs(kind), ResultIndexDefs(kind));
    }
    TMapResTable& model = Model(mapId);
    ASSERT_TRUE(model.Open(true));
    // The refused post reaches the caller as an engine error, and no row is left for that pair.
    EXPECT_THROW(model.WriteSourceResult(1, 2, kLevels, 9), pdx::EDBEngineError);
    EXPECT_FALSE(HasSourceResult(model, 1, 2));
    EXPECT_THROW(model.WriteGroupResult(1, 3, kLevels), pdx::EDBEngineError);
    qarn::TLevelSet levels{};
    EXPECT_FALSE(model.ReadGroupResult(1, 3, levels));
}

TEST_F(MapResTableTest, VerifyWritesTheLostIndexFilesOfEveryModelAndRegeneratePacksThem) {
    const std::int32_t whole = NewModel();
    const std::int32_t damaged = NewModel();
    // Each model gets one transmission and two source results.
    for (const std::int32_t mapId : {whole, damaged}) {
        TMapResTable model(project_.Path(), mapId, kVariant51, ui_);
        ASSERT_TRUE(model.Open(true));
        model.WriteTransmission(1, 2, kBands, 0);
        model.WriteSourceResult(1, 5, kLevels, 0);
        model.WriteSourceResult(1, 6, kLevels, 0);
    }
    // The damaged model loses every index file of RESSD and keeps only its data and .VAL files.
    for (const char* lost : {"RESSD.PX", "RESSD.XG0", "RESSD.YG0"})
        ASSERT_TRUE(fs::remove(Folder(damaged) / lost)) << lost;

    repair::TParadoxRepair engine(project_.Path());
    // Verify must write the lost index files back from the rows.
    EXPECT_TRUE(VerifyProjectResultTables(project_.Path(), engine));
    for (const char* lost : {"RESSD.PX", "RESSD.XG0", "RESSD.YG0"})
        EXPECT_TRUE(fs::exists(Folder(damaged) / lost)) << lost;
    // Regenerate then runs over every table of both models.
    EXPECT_TRUE(RegenerateProjectResultTables(project_.Path(), engine));

    for (const std::int32_t mapId : {whole, damaged}) {
        TMapResTable& model = Model(mapId);
        ASSERT_TRUE(model.Open(true));
        EXPECT_TRUE(HasTransmission(model, 1, 2));
        // Deleting source 5 goes through RESSDS, so it shows the secondary index is usable after
        // both passes.
        model.DeleteSourceResults(5); // through the secondary index
        EXPECT_FALSE(HasSourceResult(model, 1, 5));
        EXPECT_TRUE(HasSourceResult(model, 1, 6));
    }
    EXPECT_TRUE(presenter_.StandardShown().empty());
}
