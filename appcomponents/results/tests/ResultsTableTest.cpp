// The table of results without widgets: the columns of each view, the
// cells with their Cm column, the sort choices, what a copy takes, the
// remembered choices and a period change running up the nested tables.
#include "appc/ResultsTable.h"

#include "ResultsFixture.h"
#include "appc/ModelWindows.h"
#include "appc/Period.h"
#include "appc/ResultsObject.h"
#include "contracts/db51/ModelInfo.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using appc::pcAllPeriods;
using appc::pcImmission;
using Headings = std::vector<std::string>;

// Day, evening and night are defined, the fourth is not.
const std::vector<int> kIdsType1{pcAllPeriods, 1, 2, 3, 0, pcImmission};
// The type 0 list has no immission slot; both lists give one slot per entry, in this order.
const std::vector<int> kIdsType0{pcAllPeriods, 1, 2, 3, 0};

TEST(ResultsTableTest, ColumnsOfTheViews) {
    const db51::TPeriodInfo periods;
    // Period 2 is a band view: three fixed columns, dB(A), then the nine octave bands from 31 to
    // 8000.
    const appc::TResultColumns bands = appc::PrepareColumns(2, kIdsType1, periods, 1);
    EXPECT_EQ(bands.Headings,
              (Headings{"Identification", "Description", "Height", "dB(A)", "31", "63", "125",
                        "250", "500", "1000", "2000", "4000", "8000"}));
    EXPECT_EQ(bands.BandSlot, 2);
    EXPECT_EQ(bands.Width, 42);
    EXPECT_EQ(appc::PrepareColumns(pcImmission, kIdsType1, periods, 1).BandSlot, 5);

    // Type 1: ten columns less the missing fourth period; the width is
    // (55 div 7) * 1 + 55.
    const appc::TResultColumns all = appc::PrepareColumns(pcAllPeriods, kIdsType1, periods, 1);
    EXPECT_EQ(all.Headings, (Headings{"Identification", "Description", "Height", "Day", "Evening",
                                      "Night", "24 hour", "Li", ""}));
    EXPECT_EQ(all.BandSlot, 1);
    EXPECT_EQ(all.Width, 62);
    // Each slot of kIdsType1 maps to a heading index: all periods to 6 (24 hour), periods 1 to 3
    // to 3, 4 and 5, the undefined fourth to -1 and immission to 7 (Li).
    EXPECT_EQ(all.SlotColumn, (std::array<int, 6>{6, 3, 4, 5, -1, 7}));

    // Type 0: eight columns less one, no immission column; 55 div 5 + 55.
    const appc::TResultColumns plain = appc::PrepareColumns(pcAllPeriods, kIdsType0, periods, 0);
    EXPECT_EQ(plain.Headings, (Headings{"Identification", "Description", "Height", "Day", "Evening",
                                        "Night", "24 hour"}));
    EXPECT_EQ(plain.Width, 66);
}

// Each choice pairs its text with a sort key; 24 hour (key 4) comes after the three periods (keys
// 5 to 7), so the keys don't follow the list order.
TEST(ResultsTableTest, SortChoicesByView) {
    const db51::TPeriodInfo periods;
    using Items = std::vector<std::pair<std::string, int>>;
    const Items head{{"Not sorted", 0}, {"Identification", 1}, {"Description", 2}, {"Height", 3}};
    Items all = head;
    all.insert(all.end(), {{"Day", 5},
                           {"Evening", 6},
                           {"Night", 7},
                           {"24 hour", 4},
                           {"Immission levels", 9},
                           {"Correction Cm", 19}});
    EXPECT_EQ(appc::SortChoices(pcAllPeriods, kIdsType1, periods), all);
    const Items immission = appc::SortChoices(pcImmission, kIdsType1, periods);
    // Four fixed choices, dB(A) and nine bands make 14; the keys run from 9 for dB(A) to 18 for
    // 8000 Hz.
    ASSERT_EQ(immission.size(), 14U);
    EXPECT_EQ(immission[4], (std::pair<std::string, int>{"dB(A)", 9}));
    EXPECT_EQ(immission[13], (std::pair<std::string, int>{"8000 Hz", 18}));
    // In the view of period 3 the dB(A) choice takes key 7, the key Night has in the all-periods
    // list.
    EXPECT_EQ(appc::SortChoices(3, kIdsType1, periods)[4],
              (std::pair<std::string, int>{"dB(A)", 7}));
}

TEST(ResultsTableTest, CopyTakesHeadingChosenRowsAndLines) {
    // Row 0 is the heading and the last row is empty; in both copies the heading comes first and
    // each line ends in CR LF. In the second copy the rows come out in grid order, S1 before S3,
    // and the empty row in the selection gives no line.
    const std::vector<std::vector<std::string>> grid{
        {"Identification", "Description"}, {"S1", "a"}, {"S2", "b"}, {"S3", "c"}, {"", ""}};
    // Nothing selected: the heading and the current row.
    EXPECT_EQ(appc::ResultsCopyText(grid, {-1, -1, 2, {}}, {}, {}),
              "Identification\tDescription\r\nS2\tb\r\n");
    // A rectangle with an empty row in it, a whole row, the remainder and
    // the totals.
    EXPECT_EQ(appc::ResultsCopyText(grid, {3, 4, 3, {1}}, {"Remainder", ""}, {"Totals", ""}),
              "Identification\tDescription\r\nS1\ta\r\nS3\tc\r\nRemainder\t\r\nTotals\t\r\n");
}

TEST(ResultsTableTest, SpinRules) {
    struct Case {
        int From;
        bool Up;
        int To;
    };
    // Decimals stay within 0 to 2: down from 0 and up from 2 keep the value.
    for (const Case& c : std::vector<Case>{
             {0, false, 0}, {1, false, 0}, {2, false, 1}, {0, true, 1}, {1, true, 2}, {2, true, 2}})
        EXPECT_EQ(appc::SpinDecimals(c.From, c.Up), c.To) << c.From << c.Up;
    // Ten rows: (all) counts down to 9; up from the last allowed value is (all).
    for (const Case& c : std::vector<Case>{
             {0, false, 9}, {5, false, 4}, {1, false, 0}, {0, true, 1}, {8, true, 9}, {9, true, 0}})
        EXPECT_EQ(appc::SpinNrRows(c.From, 10, c.Up), c.To) << c.From << c.Up;
    // With no rows the count stays at 0, shown as (all), and does not wrap.
    EXPECT_EQ(appc::SpinNrRows(0, 0, false), 0);
    EXPECT_EQ(appc::NrRowsText(0), "(all)");
    EXPECT_EQ(appc::NrRowsText(12), "12");
}

TEST(ResultsTableTest, ChoicesAreRememberedPerModel) {
    // The four values are stored under the model id and read back into the fields below.
    appc::SaveResultChoices(0x1A, {3, 2, 9, 25});
    appc::TResultChoices restored;
    appc::LoadResultChoices(0x1A, restored);
    EXPECT_EQ(restored.PeriodIndex, 3);
    EXPECT_EQ(restored.Decimals, 2);
    EXPECT_EQ(restored.SortKey, 9);
    EXPECT_EQ(restored.NrRows, 25);
    std::int32_t value = 0;
    // The sort key is kept under a name ending in the model id as eight hex digits.
    EXPECT_TRUE(appc::ChoiceValues().GetChoiceValue("ResultSortedBy0000001A", value));
    // Another model keeps the defaults.
    appc::TResultChoices other;
    // Nothing is stored for model 0x1B, so its choices keep the defaults: one decimal and period
    // index 0.
    appc::LoadResultChoices(0x1B, other);
    EXPECT_EQ(other.Decimals, 1);
    EXPECT_EQ(other.PeriodIndex, 0);
}

// Logs its name and the period index on each PeriodChanged call, so the test sees which tables
// were told and in what order.
class RecordingTable final : public appc::TResultsTableNode {
public:
    RecordingTable(TResultsTableNode* parent, std::vector<std::string>& log, std::string name)
        : TResultsTableNode(parent), log_(log), name_(std::move(name)) {}

private:
    void PeriodChanged() override { log_.push_back(name_ + std::to_string(PeriodIndex())); }
    std::vector<std::string>& log_;
    std::string name_;
};

TEST(ResultsTableTest, NestedPeriodChangeRunsUpTheChain) {
    std::vector<std::string> log;
    RecordingTable top(nullptr, log, "top");
    RecordingTable middle(&top, log, "middle");
    RecordingTable inner(&middle, log, "inner");
    // Choosing in the innermost table tells the outermost first, then each table down to the one
    // chosen in.
    inner.ChoosePeriod(2);
    EXPECT_EQ(log, (std::vector<std::string>{"top2", "middle2", "inner2"}));
    // A parent that shows the period already is left alone.
    log.clear();
    // The table chosen in is called back even though its own period was already 2.
    middle.ChoosePeriod(2);
    EXPECT_EQ(log, (std::vector<std::string>{"middle2"}));
}

class ResultGridTest : public resultstest::ResultsProjectTest {
protected:
    // Members are built in declaration order, so results_ and period_ exist before rows_ takes
    // them; period_ is released, not deleted.
    ResultGridTest()
        : results_(mapId_), period_(new appc::TPeriod(mapId_, wrapper_->GetMapTable())),
          rows_(mapId_, 258, results_, *period_, status_) {}
    ~ResultGridTest() override { period_->Release(); }

    // Every level of the row holds one value in hundredths: 4512 shows as 45.1 with one decimal,
    // and Cm 150 as 1.5.
    static appc::TSourceResult Row(std::uint8_t kind, const std::string& id, double height,
                                   std::int32_t level) {
        appc::TSourceResult row;
        row.RowKind = kind;
        row.Identification = id;
        row.Height = height;
        row.Levels.fill(level);
        row.Cm = 150;
        return row;
    }

    appc::TZTResultsObject results_;
    appc::TPeriod* period_;
    appc::TResultRows rows_;
};

TEST_F(ResultGridTest, RowsRemainderTotalsAndCm) {
    const db51::TPeriodInfo periods;
    rows_.Rows = {Row(appc::rkSource, "S1", 2.5, 4512), Row(appc::rkGroup, "G", -1, 4000),
                  Row(appc::rkSource, "S2", 0, 3000)};
    // Two of the three rows are shown, so the grid has the heading and two lines, and a remainder
    // line is built.
    rows_.NrRows = 2;
    rows_.Remainder = Row(appc::rkSource, "", 1.0, 3000);
    rows_.Receiver = appc::TResultReceiver{7, 0};
    rows_.Totals.fill(5000);

    // The last argument is the number of decimals: 1 here gives 45.1, and 0 below gives 45.
    const appc::TResultGrid grid =
        appc::BuildResultGrid(rows_, pcAllPeriods, kIdsType1, periods, 1, 1);
    ASSERT_EQ(grid.Cells.size(), 3U);
    EXPECT_EQ(grid.Cells[0].back(), "Cm");
    EXPECT_EQ(grid.Columns.Width, 55);
    // Height 2.5 is padded to eight characters with two decimals; Row sets no description, and the
    // last cell is Cm.
    EXPECT_EQ(grid.Cells[1],
              (Headings{"S1", "", "    2.50", "45.1", "45.1", "45.1", "45.1", "45.1", "1.5"}));
    // A group row shows no height and no Cm.
    EXPECT_EQ(grid.Cells[2][2], "");
    EXPECT_EQ(grid.Cells[2][8], "");
    EXPECT_EQ(grid.Remainder,
              (Headings{"Remainder", "", "", "30.0", "30.0", "30.0", "30.0", "30.0", ""}));
    EXPECT_EQ(grid.Totals[0], "Totals");
    EXPECT_EQ(grid.Totals[3], "50.0");

    // All rows shown: no remainder; without a receiver no totals.
    rows_.NrRows = 0;
    rows_.Receiver.reset();
    // In the view of period 1 all three rows are shown, so with the heading there are 4 lines.
    const appc::TResultGrid whole = appc::BuildResultGrid(rows_, 1, kIdsType1, periods, 1, 0);
    EXPECT_EQ(whole.Cells.size(), 4U);
    EXPECT_TRUE(whole.Remainder.empty());
    EXPECT_TRUE(whole.Totals.empty());
    EXPECT_EQ(whole.Cells[1][3], "45");
}

} // namespace
