/*
 * Tests turning three grid sources into tab-separated, CRLF-ended text through small in-memory
 * implementations of their interfaces. A table grid ends every cell with a tab, a string grid only
 * separates cells, and a data set is walked from its labels through every record. In cell text,
 * zero bytes, tabs, CR and LF become spaces, and long texts are shortened without splitting a
 * character. Clipboard output and screen scaling are tested as well.
 */
#include "plat/ui/Clipboard.h"
#include "qarn/L_GridCopy.h"
#include "qarn/L_Screen.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace qarn;
using namespace std::string_literals;

namespace {

using TCells = std::vector<std::vector<std::string>>; // [row][col]

// Rows is indexed [row][col], and each test sets the locked rows and columns and the selections.
struct TTable : TTableGridCells {
    TCells Rows;
    int Locked = 0, LockedC = 0;
    std::set<int> SelRows, SelCols;
    TGridRect Range;
    bool Selected = false;
    int RowCount() const override { return static_cast<int>(Rows.size()); }
    int ColCount() const override { return Rows.empty() ? 0 : static_cast<int>(Rows[0].size()); }
    int LockedRows() const override { return Locked; }
    int LockedCols() const override { return LockedC; }
    std::string CellText(int row, int col) const override { return Rows[row][col]; }
    bool HasSelection() const override { return Selected; }
    bool IsRowSelected(int row) const override { return SelRows.count(row) > 0; }
    bool IsColSelected(int col) const override { return SelCols.count(col) > 0; }
    TGridRect SelectedRange() const override { return Range; }
};

// Cells takes the column first, unlike CellText. The grid has one fixed row and one fixed column,
// and a single selected cell at (1, 1).
struct TGrid : TStringGridCells {
    TCells Rows;
    int Fixed = 1, FixedC = 1;
    TGridRect Sel{1, 1, 1, 1};
    int RowCount() const override { return static_cast<int>(Rows.size()); }
    int ColCount() const override { return static_cast<int>(Rows[0].size()); }
    int FixedRows() const override { return Fixed; }
    int FixedCols() const override { return FixedC; }
    std::string Cells(int col, int row) const override { return Rows[row][col]; }
    TGridRect Selection() const override { return Sel; }
};

struct TRecords : TGridDataSet {
    std::vector<std::string> Labels;
    TCells Records;
    // At starts past the end, so the test can see the copy rewind to the first record.
    std::size_t At = 5;
    void First() override { At = 0; }
    bool Eof() const override { return At >= Records.size(); }
    void Next() override { ++At; }
    int FieldCount() const override { return static_cast<int>(Labels.size()); }
    std::string DisplayLabel(int field) const override { return Labels[field]; }
    std::string DisplayText(int field) const override { return Records[At][field]; }
};

} // namespace

TEST(GridCopy, TableCopiesEveryCellWithATabAfterEach) {
    TTable table;
    table.Rows = {{"a", "b"}, {"c", "d"}};
    EXPECT_EQ(TableGridText(table, false), "a\tb\t\r\nc\td\t\r\n");
    // With nothing selected, a selection copy gives empty text.
    EXPECT_EQ(TableGridText(table, true), ""); // nothing selected
}

TEST(GridCopy, TableSelections) {
    TTable table;
    table.Rows = {{"h", "H1", "H2", "H3"},
                  {"r1", "a", "b", "c"},
                  {"r2", "d", "e", "f"},
                  {"r3", "g", "i", "j"}};
    table.Locked = 1;
    table.LockedC = 1;
    table.Selected = true;
    table.SelRows = {2};
    // A selected row is copied with the locked row above it, across all columns.
    EXPECT_EQ(TableGridText(table, true), "h\tH1\tH2\tH3\t\r\nr2\td\te\tf\t\r\n");
    table.SelRows.clear();
    table.SelCols = {2};
    // A selected column is copied with the locked column, for every unlocked row.
    EXPECT_EQ(TableGridText(table, true), "r1\tb\t\r\nr2\te\t\r\nr3\ti\t\r\n");
    table.SelCols.clear();
    table.Range = {2, 2, 3, 3};
    // A range adds the locked row and column around it, and its rows end without a trailing tab.
    EXPECT_EQ(TableGridText(table, true), "h\tH2\tH3\r\nr2\te\tf\r\nr3\ti\tj\r\n");
}

TEST(GridCopy, CellsWithZeroBytesLineBreaksAndLongTexts) {
    TTable table;
    table.Rows = {{"a\0b"s, "two\r\nlines"}, {"tab\there", std::string(300, 'x')}};
    // CR and LF each become a space, as do the zero byte and the tab. The 300-character cell comes
    // out as 254 characters.
    const std::string expected =
        "a b\ttwo  lines\t\r\ntab here\t"s + std::string(254, 'x') + "\t\r\n";
    EXPECT_EQ(TableGridText(table, false), expected);
    // Characters are counted, never cut in two.
    TGrid grid;
    grid.Rows = {{"\xC3\xA9" + std::string(260, 'e')}};
    const std::string text = StringGridText(grid, false);
    // The two-byte é stays whole while the text is shortened.
    EXPECT_EQ(text, "\xC3\xA9" + std::string(254, 'e') + "\r\n");
}

TEST(GridCopy, StringGrid) {
    TGrid grid;
    grid.Rows = {{"", "A", "B", "C"}, {"1", "a1", "b1", "c1"}, {"2", "a2", "b2", "c2"}};
    const std::string whole = "\tA\tB\tC\r\n1\ta1\tb1\tc1\r\n2\ta2\tb2\tc2\r\n";
    EXPECT_EQ(StringGridText(grid, false), whole);
    // A single selected cell copies the whole grid.
    EXPECT_EQ(StringGridText(grid, true), whole); // a single selected cell
    grid.Sel = {2, 2, 3, 2};
    // Columns 2 to 3 of row 2 are copied together with the fixed row and column.
    EXPECT_EQ(StringGridText(grid, true), "\tB\tC\r\n2\tb2\tc2\r\n");
    grid.Rows[2][2] = "b\0\n2"s;
    EXPECT_EQ(StringGridText(grid, true), "\tB\tC\r\n2\tb  2\tc2\r\n");
}

TEST(GridCopy, DataSetFromFirstToLastAndBackToFirst) {
    TRecords records;
    records.Labels = {"ID", "NAME"};
    records.Records = {{"1", "road"}, {"2", "wall\0x\r\nend"s}};
    // The labels form the first line, and after copying the data set is back at its first record.
    EXPECT_EQ(DataSetGridText(records), "ID\tNAME\r\n1\troad\r\n2\twall x  end\r\n");
    EXPECT_EQ(records.At, 0u);
}

TEST(GridCopy, ClipboardStreamHandsItsBytesWithAZeroByte) {
    plat::ui::Clipboard().SetData(plat::ui::kClipboardText, "before");
    { TClipboardStream empty(plat::ui::kClipboardText); }
    // The stream above was destroyed without writes, and the clipboard keeps its earlier text.
    EXPECT_EQ(plat::ui::Clipboard().GetData(plat::ui::kClipboardText), "before");
    PutGridTextOnClipboard("a\tb\t\r\n");
    // The text goes onto the clipboard followed by a zero byte.
    EXPECT_EQ(plat::ui::Clipboard().GetData(plat::ui::kClipboardText), "a\tb\t\r\n\0"s);
}

TEST(Screen, ScaleToScreen) {
    // Sizes scale by pixels per inch over 96: 96 at 120 gives 120, and 10 at 144 gives 15. 96 is
    // restored for later tests.
    SetScreenPixelsPerInch(120);
    EXPECT_EQ(ScaleToScreen(96), 120);
    SetScreenPixelsPerInch(144);
    EXPECT_EQ(ScaleToScreen(10), 15);
    SetScreenPixelsPerInch(96);
    EXPECT_EQ(ScaleToScreen(7), 7);
}
