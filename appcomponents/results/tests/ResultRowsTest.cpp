// The rows of the table of results: which rows are collected and in which
// order, their levels by slot, the remainder line, the sort orders with the
// exchange sort's ties, the period choices and the text of a level cell.
#include "appc/ResultRows.h"

#include "ResultsFixture.h"
#include "appc/ModelInfo.h"
#include "appc/Period.h"
#include "appc/ResultsObject.h"
#include "contracts/db51/ModelInfo.h"
#include "qarn/L_FloatText.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

using appc::TSourceResult;
using resultstest::ReaderScript;

// Reader levels that tell the item and the slot apart: the item's level
// (set by the test, 5000 by default) plus 10 per reader index, for each band
// plus the band number.
class ResultRowsTest : public resultstest::ResultsProjectTest {
protected:
    // Scripted reader answers. For a level set (count 6), index i gets base + 10*i. For bands,
    // entry i gets base + 10 per block of nine plus i % 9, so with base 5000 entry 12 is 5013. The
    // correction is id % 100.
    ResultRowsTest() {
        ReaderScript().Answer = [this](const std::string&, std::int32_t id, std::int16_t* levels,
                                       int count, bool, std::int32_t* correction) {
            // An item with no entry in levelOf_ uses the base 5000.
            const int base = levelOf_.contains(id) ? levelOf_[id] : 5000;
            for (int i = 0; i < count; ++i)
                levels[i] = static_cast<std::int16_t>(count == 6 ? base + 10 * i
                                                                 : base + 10 * (i / 9) + i % 9);
            if (correction)
                *correction = id % 100;
            return true;
        };
    }
    // The table and results object go before the period is released, because the table was built
    // over *results_ and *period_.
    ~ResultRowsTest() override {
        table_.reset();
        results_.reset();
        if (period_)
            period_->Release();
    }
    // Builds the results object, the period and the rows table for method 258 over the fixture's
    // map. The table refers to the first two, which is why they are kept as members.
    appc::TResultRows& Table() {
        results_ = std::make_unique<appc::TZTResultsObject>(mapId_);
        period_ = new appc::TPeriod(mapId_, wrapper_->GetMapTable());
        table_ = std::make_unique<appc::TResultRows>(mapId_, 258, *results_, *period_, status_);
        return *table_;
    }
    static std::vector<std::int32_t> ItemIds(const appc::TResultRows& table) {
        std::vector<std::int32_t> ids;
        for (const TSourceResult& row : table.Rows)
            ids.push_back(row.ItemId);
        return ids;
    }

    std::map<std::int32_t, int> levelOf_;
    std::unique_ptr<appc::TZTResultsObject> results_;
    appc::TPeriod* period_ = nullptr;
    std::unique_ptr<appc::TResultRows> table_;
};

TEST_F(ResultRowsTest, ReceiverWithGroupsListsOwnSourcesThenSubGroups) {
    const std::int32_t b = AddGroup("Bravo");
    const std::int32_t c = AddGroup("Charlie");
    AddGroup("Delta", b);
    // Point sources come before roads, as the method lists its types.
    const std::int32_t road = AddItem(1400, 0, "Road");
    const std::int32_t s1 = AddItem(600, 0, "S1", 2.5);
    AddItem(100, 0, "House");
    AddItem(600, b, "InB");
    const std::int32_t s2 = AddItem(600, 0, "S2");
    const std::int32_t receiver = AddItem(2000, b, "R");

    appc::TResultRows& table = Table();
    table.Receiver = appc::TResultReceiver{receiver, b};
    table.CollectRows();
    // Only the main group's sources appear: point sources first, then the road. The house and
    // Bravo's own source are left out. The top-level groups Bravo and Charlie follow, but not
    // Delta, which lies under Bravo.
    EXPECT_EQ(ItemIds(table), (std::vector<std::int32_t>{s1, s2, road, b, c}));
    const TSourceResult& source = table.Rows[0];
    EXPECT_EQ(source.RowKind, appc::rkSource);
    EXPECT_EQ(source.Identification, "S1");
    EXPECT_EQ(source.Description, "Text of S1");
    EXPECT_DOUBLE_EQ(source.Height, 2.5);
    // Cm is the reader's correction, id % 100.
    EXPECT_EQ(source.Cm, s1 % 100);
    // Reader order sub-periods 1 ... 4, period set, immission; slots 1 ... 4, 0, 5.
    EXPECT_EQ(source.Levels, (appc::TSlotLevels{5040, 5000, 5010, 5020, 5030, 5050}));
    // Row numbers count from 1, so the fifth row has number 5.
    EXPECT_EQ(table.Rows[4].RowNumber, 5);
    // The receiver lies in Bravo: Charlie's row is not applicable to it.
    EXPECT_EQ(table.Rows[3].Identification, "Group");
    EXPECT_EQ(table.Rows[3].Description, "Bravo");
    EXPECT_EQ(table.Rows[3].Height, appc::kNoHeight);
    // Bravo holds the receiver, so its row gets group levels; slot 0 is the period set, reader
    // index 4, which is 5040.
    EXPECT_EQ(table.Rows[3].Levels[0], 5040);
    appc::TSlotLevels notApplicable;
    notApplicable.fill(-30000);
    EXPECT_EQ(table.Rows[4].Levels, notApplicable);
    EXPECT_EQ(table.Totals[0], 5040);
    // The progress text is set while the rows are collected and cleared to an empty text at the
    // end.
    EXPECT_EQ(status_.Texts.front(), "0:Retrieving results...");
    EXPECT_EQ(status_.Texts.back(), "0:");
}

TEST_F(ResultRowsTest, WithoutGroupsSubGroupsComeBeforeTheGroup) {
    const std::int32_t b = AddGroup("Bravo");
    const std::int32_t d = AddGroup("Delta", b);
    const std::int32_t c = AddGroup("Charlie");
    const std::int32_t inMain = AddItem(600, 0);
    const std::int32_t inC = AddItem(600, c);
    const std::int32_t inD = AddItem(600, d);
    const std::int32_t inB = AddItem(600, b);

    appc::TResultRows& table = Table();
    table.Receiver = appc::TResultReceiver{AddItem(2000, 0), 0};
    table.UseGroups = false;
    table.CollectRows();
    // With UseGroups false the rows are the sources themselves, not group rows. They come in the
    // order Bravo, Delta, Charlie, then the main group.
    EXPECT_EQ(ItemIds(table), (std::vector<std::int32_t>{inB, inD, inC, inMain}));
    // The receiver in the main group lies in none of the sub-groups.
    EXPECT_EQ(table.Rows[0].Levels[0], -30000);
    EXPECT_EQ(table.Rows[3].Levels[0], 5040);
}

TEST_F(ResultRowsTest, WithoutReceiverTheReceiverPointsOfTheGroup) {
    const std::int32_t b = AddGroup("Bravo");
    const std::int32_t c = AddGroup("Charlie");
    morvane::TElementData* inB = clienttest::MakeParent(0, 2, -1, 2000, 2100);
    inB->SetGroupId(b);
    inB->SetState(0x02);
    wrapper_->GetElmTable()->SaveItem(mapId_, inB);
    morvane::TElementData* inC = clienttest::MakeParent(0, 1, -1, 2000, 2100);
    inC->SetGroupId(c);
    inC->SetState(0x02);
    wrapper_->GetElmTable()->SaveItem(mapId_, inC);
    AddItem(600, b);

    appc::TResultRows& table = Table();
    // No receiver is set here, only GroupId. The rows become the points of the receivers stored in
    // Bravo. The receiver in Charlie and Bravo's source do not appear.
    table.GroupId = b;
    table.CollectRows();
    // The kid points of the receiver in Bravo, not the receiver itself.
    ASSERT_EQ(table.Rows.size(), 2u);
    EXPECT_EQ(table.Rows[0].ItemId, inB->GetKid(0)->GetId());
    EXPECT_EQ(table.Rows[1].ItemId, inB->GetKid(1)->GetId());
    EXPECT_EQ(table.Rows[0].RowKind, appc::rkReceiver);
    EXPECT_EQ(table.Rows[0].GroupId, b);
    EXPECT_EQ(table.Rows[1].Levels[0], 5040);
    // The reader was told each point before its group's levels.
    EXPECT_EQ(ReaderScript().Calls[0], "SetItem " + std::to_string(inB->GetKid(0)->GetId()));
    EXPECT_EQ(ReaderScript().Calls[1], "GroupLevels " + std::to_string(b));
}

TEST_F(ResultRowsTest, RemainderSumsTheRowsNotShown) {
    std::vector<std::int32_t> sources;
    for (int i = 0; i < 10; ++i) {
        sources.push_back(AddItem(600, 0, "S" + std::to_string(i)));
        // Each source's base grows by 100, from 4000 to 4900, so their loudness order is fixed.
        levelOf_[sources.back()] = 4000 + 100 * i;
    }
    appc::TResultRows& table = Table();
    table.Receiver = appc::TResultReceiver{AddItem(2000, 0), 0};
    table.CollectRows();
    // NrRows 3 keeps three rows after sorting; the other seven go into the remainder. FillTable
    // sorts and builds the remainder, so it comes after these settings.
    table.NrRows = 3;
    table.SortKey = appc::skFirstLevel; // the period set, loudest first
    table.FillTable(0);                 // bands of the period set

    // Sorted by the period set, loudest first, the first row is the source with base 4900 and the
    // third the one with base 4700.
    EXPECT_EQ(table.Rows[0].ItemId, sources[9]);
    EXPECT_EQ(table.Rows[2].ItemId, sources[7]);
    ASSERT_TRUE(table.Remainder);
    const TSourceResult& rest = *table.Remainder;
    EXPECT_EQ(rest.Identification, "Remainder");
    // Sub-period 1 (reader index 0) and the immission level (index 5) of the
    // seven quieter rows, added energetically.
    std::vector<std::int16_t> sub1, immission, band;
    for (int i = 0; i < 7; ++i) {
        sub1.push_back(static_cast<std::int16_t>(4000 + 100 * i));
        immission.push_back(static_cast<std::int16_t>(4050 + 100 * i));
        // Band entry 12 of each row: 10 for the second block of nine plus 3, giving base + 13.
        band.push_back(static_cast<std::int16_t>(4010 + 100 * i + 3));
    }
    EXPECT_EQ(rest.Levels[1], qarn::SumCentiDb(sub1));
    EXPECT_EQ(rest.Levels[5], qarn::SumCentiDb(immission));
    EXPECT_EQ(rest.Bands[2][3], qarn::SumCentiDb(band));
    // The period set's level follows the model's period rule.
    morvane::TPeriodLevels periods = {
        static_cast<std::int16_t>(rest.Levels[1]), static_cast<std::int16_t>(rest.Levels[2]),
        static_cast<std::int16_t>(rest.Levels[3]), static_cast<std::int16_t>(rest.Levels[4]), 0};
    // CombineLevels derives index 4 from the four sub-period levels. The remainder's slot 0
    // matches that, not the energetic sum of the seven rows' period-set levels checked below.
    period_->CombineLevels(periods);
    EXPECT_EQ(rest.Levels[0], periods[4]);
    std::vector<std::int16_t> set;
    for (int i = 0; i < 7; ++i)
        set.push_back(static_cast<std::int16_t>(4040 + 100 * i));
    EXPECT_NE(rest.Levels[0], qarn::SumCentiDb(set));
    EXPECT_TRUE(table.TotalBandsValid);
    // The hidden tenth row still has its bands marked valid.
    EXPECT_TRUE(table.Rows[9].BandsValid);

    // All rows shown: no remainder.
    table.NrRows = 0;
    // NrRows 0 shows every row, so no remainder is built.
    table.FillTable(-1);
    EXPECT_FALSE(table.Remainder);
}

TEST_F(ResultRowsTest, ANegativeSourceIdEndsTheProgressAndClearsTheText) {
    const std::int32_t source = AddItem(600, 0);
    appc::TResultRows& table = Table();
    table.Receiver = appc::TResultReceiver{AddItem(2000, 0), 0};
    status_.Log.clear();
    status_.Texts.clear();
    // The first id gives a row, and the negative id then throws plat::Exception. The progress
    // still ends, with both steps logged, and the status text is cleared. The one collected row
    // remains.
    EXPECT_THROW(table.FillSources({source, -3}), plat::Exception);
    EXPECT_EQ(status_.Log, (std::vector<std::string>{"Begin Retrieving results... 2 busy", "Step 0",
                                                     "Step 1", "End 8"}));
    EXPECT_EQ(status_.Texts, std::vector<std::string>{"0:"});
    EXPECT_EQ(table.Rows.size(), 1u);
}

// --- Without a project --------------------------------------------------------

TSourceResult Row(std::int32_t number, std::uint8_t kind, const std::string& id,
                  const std::string& description, double height, std::int32_t level,
                  std::int16_t band, std::int32_t cm) {
    // A row for the sort tests: a level in slot 0, one band value at Bands[2][1], and the given
    // kind, text, height and correction.
    TSourceResult row;
    row.RowNumber = number;
    row.RowKind = kind;
    row.Identification = id;
    row.Description = description;
    row.Height = height;
    row.Levels[0] = level;
    row.Bands[2][1] = band;
    row.Cm = cm;
    return row;
}

TEST(SortRowsTest, EachKeyWithItsTies) {
    // Rows 1 and 2 are equal without regard to case; row 4's height equals
    // row 2's within the tolerance.
    const std::vector<TSourceResult> start = {
        Row(3, appc::rkGroup, "Group", "G", -1.0, 5000, 20, 0),
        Row(1, appc::rkSource, "b", "Desc", 3.0, 5000, 10, 5),
        Row(2, appc::rkSource, "B", "desc", 1.0, 6000, 30, 5),
        Row(4, appc::rkSource, "a", "DESC", 1.0 - 1e-12, 5000, 30, 7),
    };
    struct TCase {
        int Key;
        std::vector<std::int32_t> Order;
    };
    // Levels, bands and corrections sort loudest first and height lowest first. By correction 7,
    // 5, 5, 0 the order is rows 4, 2, 1, 3. Rows 1 and 2 are tied there, and they end where the
    // exchanges leave them, not in their starting order.
    for (const TCase& c : {
             TCase{appc::skNotSorted, {1, 2, 3, 4}},
             // Equal identifications keep the order the exchanges leave.
             TCase{appc::skIdentification, {3, 4, 2, 1}},
             TCase{appc::skDescription, {2, 4, 1, 3}},
             TCase{appc::skHeight, {3, 2, 4, 1}},
             TCase{appc::skFirstLevel, {2, 3, 4, 1}},
             TCase{appc::skFirstBand + 1, {2, 4, 3, 1}},
             TCase{appc::skCorrection, {4, 2, 1, 3}},
         }) {
        std::vector<TSourceResult> rows = start;
        appc::SortRows(rows, c.Key, 2);
        std::vector<std::int32_t> order;
        for (const TSourceResult& row : rows)
            order.push_back(row.RowNumber);
        EXPECT_EQ(order, c.Order) << "sort key " << c.Key;
    }
}

TEST(LevelTextTest, LevelsAndMarkers) {
    const char separator = qarn::GetDecimalSeparator();
    // The separator is forced to a comma and restored at the end, so the expected texts hold and
    // later tests see the old separator.
    qarn::SetDecimalSeparator(',');
    struct TCase {
        std::int32_t Value;
        int Decimals;
        const char* Text;
    };
    // A value of 5126 with 0 decimals gives "51". Asking for 3 decimals still prints two. -19999
    // is printed as a level. -30000, -25000 and -20000 print as the markers "NA", "<-->" and "--".
    for (const TCase& c : {TCase{5126, 0, "51"}, TCase{5126, 2, "51,26"}, TCase{5126, 3, "51,26"},
                           TCase{-19999, 1, "-200,0"}, TCase{-30000, 1, "NA"},
                           TCase{-25000, 1, "<-->"}, TCase{-20000, 2, "--"}}) {
        EXPECT_EQ(appc::LevelText(c.Value, c.Decimals), c.Text) << c.Value;
    }
    qarn::SetDecimalSeparator(separator);
}

TEST(PeriodChoicesTest, TextsAndIdsByMethodType) {
    db51::TPeriodInfo* periods = appc::CreatePeriodInfo();
    const std::string day = periods->GetPeriod(1).LongName;
    const std::string evening = periods->GetPeriod(2).LongName;
    const std::string night = periods->GetPeriod(3).LongName;
    struct TCase {
        std::uint8_t Type;
        std::vector<std::string> Texts;
        std::vector<int> Ids;
    };
    for (const TCase& c : {
             // Types 0 and 2 show only "All periods", yet still carry the longer id lists. Types 1
             // and 3 name each period and the period set. Types 1 and 2 add the immission id -2.
             TCase{0, {"All periods"}, {-1, 1, 2, 3, 0}},
             TCase{1,
                   {"All periods", day, evening, night, periods->Description, "Immission levels"},
                   {-1, 1, 2, 3, 0, -2}},
             TCase{2, {"All periods"}, {-1, 1, 2, 3, 0, -2}},
             TCase{3, {"All periods", day, evening, night, periods->Description}, {-1, 1, 2, 3, 0}},
         }) {
        const appc::TPeriodChoices choices = appc::BuildPeriodChoices(*periods, c.Type);
        EXPECT_EQ(choices.Texts, c.Texts) << int(c.Type);
        EXPECT_EQ(choices.Ids, c.Ids) << int(c.Type);
    }
    EXPECT_TRUE(appc::HasDefinedPeriod(*periods));
    // Once all four long names are cleared, HasDefinedPeriod reports that no period is defined.
    for (int i = 1; i <= 4; ++i)
        periods->GetPeriod(i).LongName.clear();
    EXPECT_FALSE(appc::HasDefinedPeriod(*periods));
    periods->Release();
}

} // namespace
