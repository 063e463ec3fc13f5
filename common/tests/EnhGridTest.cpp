/*
 * Tests the enhanced string grid model. Heading and corner clicks select columns, rows or the
 * whole grid only under the matching enhanced options. Whether the editor shows depends on the
 * options, the column style and the row read-only flag, and read-only cells get their own colour
 * and font. Typed keys record modified cells, and enter and exit events fire as the current cell
 * moves. Tab walks the cells, and styles follow moved columns and rows. The fixture's grid starts
 * focused with an empty event log, so each test sees only what it causes.
 */
#include "qarn/Enhgrid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qarn;

namespace {

// 5 columns and 6 rows, one fixed row and column, focused on cell (1, 1).
struct EnhGridFixture : ::testing::Test {
    TEnhStringGridModel Grid{5, 6};
    std::vector<std::string> Events;

    // The handlers are attached before Enter and the log is cleared after it, so entering the
    // first cell is not counted.
    EnhGridFixture() {
        Grid.OnEnterCell = [this](int col, int row) {
            Events.push_back("enter " + std::to_string(col) + "," + std::to_string(row));
        };
        Grid.OnExitCell = [this](int col, int row) {
            Events.push_back("exit " + std::to_string(col) + "," + std::to_string(row));
        };
        Grid.Enter();
        Events.clear();
    }
};

} // namespace

// MouseDown takes a column, a row and a shift state: row 0 holds the column headings, column 0 the
// row headings, and (0, 0) is the corner.
TEST_F(EnhGridFixture, EachOptionEnablesItsSelection) {
    // Without the options, heading and corner clicks select nothing.
    Grid.MouseDown(2, 0, 0);
    Grid.MouseDown(0, 3, 0);
    Grid.MouseDown(0, 0, 0);
    EXPECT_FALSE(Grid.IsColSelected(2));
    EXPECT_FALSE(Grid.IsRowSelected(3));
    EXPECT_FALSE(Grid.CellSelected(4, 5));

    Grid.SetEnhancedOptions(egoColumnSelect);
    Grid.MouseDown(2, 0, 0);
    EXPECT_TRUE(Grid.IsColSelected(2));
    // A column selection covers every non-fixed row of that column, down to row 5.
    EXPECT_TRUE(Grid.CellSelected(2, 5));
    EXPECT_EQ(Grid.Col(), 2); // the current cell moved into the new start column
    Grid.MouseDown(0, 3, 0);
    EXPECT_FALSE(Grid.IsRowSelected(3));

    Grid.SetEnhancedOptions(egoRowSelect);
    Grid.MouseDown(0, 3, 0);
    EXPECT_TRUE(Grid.IsRowSelected(3));
    EXPECT_FALSE(Grid.IsColSelected(2)); // the other kind is cleared
    EXPECT_EQ(Grid.Row(), 3);
    // Shift extends the row selection from row 3 to row 5.
    Grid.MouseDown(0, 5, ssShift);
    EXPECT_TRUE(Grid.IsRowSelected(4));
    EXPECT_TRUE(Grid.IsRowSelected(5));

    Grid.SetEnhancedOptions(egoGridSelect);
    // The corner selects every non-fixed cell and drops the row selection.
    Grid.MouseDown(0, 0, 0);
    EXPECT_FALSE(Grid.IsRowSelected(3));
    EXPECT_TRUE(Grid.CellSelected(1, 1));
    EXPECT_TRUE(Grid.CellSelected(4, 5));
    EXPECT_FALSE(Grid.CellSelected(0, 5)); // fixed cells never
    Grid.MouseDown(0, 0, ssCtrl);          // all selected: collapses
    EXPECT_FALSE(Grid.CellSelected(4, 5));

    // Unfocused the selection shows only with egoAlwaysShowSelection.
    Grid.SelectCol(3, true);
    // After Exit the column selection remains but is not shown. Once egoAlwaysShowSelection is
    // set, it shows and is painted in clHighlight.
    Grid.Exit();
    EXPECT_FALSE(Grid.CellSelected(3, 2));
    Grid.SetEnhancedOptions(egoAlwaysShowSelection);
    EXPECT_TRUE(Grid.CellSelected(3, 2));
    EXPECT_EQ(Grid.CellPaint(3, 2).Color, clHighlight);
}

TEST_F(EnhGridFixture, EditorShowsAsOptionsAndAccessSay) {
    Grid.SetColumnStyle(2, {caLeft, true});
    Grid.SetRowReadOnly(4, true);
    // EditorFor takes a column, a row, a flag and whether the grid is the active control.
    // goRowSelect suppresses goEditing but not egoEditing. A read-only column or row shows no
    // editor unless goAlwaysShowEditor is set, and then the editor is read-only.
    const struct {
        TGridOptions Options;
        TEnhancedGridOptions Enhanced;
        int Col, Row;
        bool Active;
        TEditorShow Shown;
    } cases[] = {
        {goEditing, 0, 1, 1, true, TEditorShow::Editable},
        {goEditing, 0, 1, 1, false, TEditorShow::None}, // not the active control
        {goEditing | goAlwaysShowEditor, 0, 1, 1, false, TEditorShow::Editable},
        {goEditing | goRowSelect, 0, 1, 1, true, TEditorShow::None},
        {goRowSelect, egoEditing, 1, 1, true, TEditorShow::Editable},
        {0, egoEditing, 1, 1, true, TEditorShow::Editable},
        {0, 0, 1, 1, true, TEditorShow::None},
        {goEditing, 0, 2, 1, true, TEditorShow::None}, // read-only column
        {goEditing | goAlwaysShowEditor, 0, 2, 1, true, TEditorShow::ReadOnly},
        {goEditing | goAlwaysShowEditor, 0, 1, 4, true, TEditorShow::ReadOnly}, // read-only row
        {0, egoEditing, 1, 4, true, TEditorShow::None},
    };
    for (const auto& c : cases) {
        Grid.Options = c.Options;
        Grid.SetEnhancedOptions(c.Enhanced);
        EXPECT_EQ(Grid.EditorFor(c.Col, c.Row, true, c.Active), c.Shown)
            << c.Options << " " << c.Enhanced << " " << c.Col << "," << c.Row;
    }
    Grid.Options = goEditing;
    // With the third argument false no editor shows, even under goEditing on the active grid.
    EXPECT_EQ(Grid.EditorFor(1, 1, false, true), TEditorShow::None);
}

TEST_F(EnhGridFixture, ReadOnlyColoursAndFont) {
    Grid.SetColumnStyle(2, {caLeft, true});
    // Read-only column 2 paints in the chosen silver. Its italic font applies only once
    // UseControlReadOnlyFont is turned off. Editable cells paint in clWindow and fixed cells in
    // clBtnFace.
    Grid.SetReadOnlyBgColor(clSilver);
    TCellFont italic;
    italic.Italic = true;
    Grid.SetReadOnlyFont(italic);
    EXPECT_EQ(Grid.CellPaint(2, 3).Color, clSilver);
    EXPECT_FALSE(Grid.CellPaint(2, 3).Font.Italic);
    Grid.UseControlReadOnlyFont = false;
    EXPECT_TRUE(Grid.CellPaint(2, 3).Font.Italic);
    EXPECT_EQ(Grid.CellPaint(3, 3).Color, clWindow);
    EXPECT_EQ(Grid.CellPaint(2, 0).Color, clBtnFace);
    // A new grid's read-only colour starts as GetReadOnlyColor.
    EXPECT_EQ(TEnhStringGridModel(2, 2).ReadOnlyBgColor(), GetReadOnlyColor());
}

TEST_F(EnhGridFixture, TextPlacementByAlignment) {
    // Worked for a cell from 100 to 164 and text 20 wide: left gives 100+2=102, right gives
    // 164-2-20=142, and centre gives 100+(64-20)/2=122.
    const TCellRect cell{100, 40, 164, 60};
    EXPECT_EQ(TEnhStringGridModel::TextLeft(cell, 20, caLeft), 102);
    EXPECT_EQ(TEnhStringGridModel::TextLeft(cell, 20, caRight), 142); // ends 2 before 164
    EXPECT_EQ(TEnhStringGridModel::TextLeft(cell, 20, caCenter), 122);
    Grid.SetColumnStyle(2, {caRight, false});
    EXPECT_EQ(Grid.CellPaint(2, 3).Alignment, caRight);
    // A column that was never styled has the default style.
    EXPECT_EQ(Grid.ColumnStyle(3), TColumnStyle{});
}

TEST_F(EnhGridFixture, TypingRecordsModifiedCells) {
    int changes = 0;
    Grid.OnChange = [&] { ++changes; };
    Grid.MoveTo(1, 3);
    // Without goEditing the key changes nothing.
    Grid.KeyChar(U'a'); // not editable: nothing
    Grid.SetRowReadOnly(3, true);
    Grid.Options = goEditing | goAlwaysShowEditor;
    Grid.KeyChar(U'a'); // read-only row: nothing
    EXPECT_EQ(changes, 0);
    Grid.SetRowReadOnly(3, false);
    // a, b and Backspace each count as one change, and Enter does not. That gives 3 changes on one
    // cell, listed as column-row, 1-3.
    Grid.KeyChar(U'a');
    Grid.KeyChar(U'b');
    Grid.KeyChar(8);     // Backspace
    Grid.KeyChar(U'\r'); // not a typed character
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(Grid.ModifiedCells(), (std::vector<std::string>{"1-3"}));
    // A cell can be marked modified even beyond the grid's six rows, and unmarking a cell removes
    // it from the list.
    Grid.SetCellModified(3, 12, true);
    EXPECT_TRUE(Grid.CellModified(3, 12));
    Grid.SetCellModified(1, 3, false);
    EXPECT_EQ(Grid.ModifiedCells(), (std::vector<std::string>{"3-12"}));
}

TEST_F(EnhGridFixture, CellEventsAndTabs) {
    // The handler vetoes column 4, so the second move fails and fires no events. The first move
    // logs exit and then enter.
    Grid.OnSelectCell = [](int col, int) { return col != 4; };
    EXPECT_TRUE(Grid.MoveTo(2, 1));
    EXPECT_FALSE(Grid.MoveTo(4, 1));
    EXPECT_EQ(Events, (std::vector<std::string>{"exit 1,1", "enter 2,1"}));
    Grid.OnSelectCell = nullptr;
    // Leaving the grid fires exit for the current cell.
    Grid.Exit();
    EXPECT_EQ(Events.back(), "exit 2,1");

    // Tab is handled only under goTabs. It moves right and wraps from the last column to column 1
    // of the next row. It returns FocusNext from the last cell (4, 5), and with Shift it returns
    // FocusPrevious from the first cell (1, 1).
    EXPECT_EQ(Grid.Key(TTableKey::Tab, 0), TKeyResult::NotHandled);
    Grid.Options = goTabs;
    EXPECT_EQ(Grid.Key(TTableKey::Tab, 0), TKeyResult::Handled);
    EXPECT_EQ(Grid.Col(), 3);
    Grid.MoveTo(4, 1);
    EXPECT_EQ(Grid.Key(TTableKey::Tab, 0), TKeyResult::Handled);
    EXPECT_EQ(Grid.Col(), 1);
    EXPECT_EQ(Grid.Row(), 2);
    Grid.MoveTo(4, 5);
    EXPECT_EQ(Grid.Key(TTableKey::Tab, 0), TKeyResult::FocusNext);
    Grid.MoveTo(1, 1);
    EXPECT_EQ(Grid.Key(TTableKey::Tab, ssShift), TKeyResult::FocusPrevious);
    EXPECT_EQ(Grid.Key(TTableKey::Tab, 0), TKeyResult::Handled);
}

TEST_F(EnhGridFixture, KeysClearHeadingSelections) {
    Grid.SelectRow(2, true);
    // Shift+Down keeps a row selection and Home clears it. Both are reported as not handled.
    EXPECT_EQ(Grid.Key(TTableKey::Down, ssShift), TKeyResult::NotHandled);
    EXPECT_TRUE(Grid.IsRowSelected(2));
    EXPECT_EQ(Grid.Key(TTableKey::Home, 0), TKeyResult::NotHandled);
    EXPECT_FALSE(Grid.IsRowSelected(2));

    Grid.SelectCol(3, true);
    // Ctrl+A is handled: it drops the column selection and selects all cells, and a plain click
    // then collapses that selection.
    EXPECT_EQ(Grid.Key(TTableKey::CtrlA, 0), TKeyResult::Handled);
    EXPECT_FALSE(Grid.IsColSelected(3));
    EXPECT_TRUE(Grid.CellSelected(4, 5));
    Grid.MouseDown(2, 2, 0);
    EXPECT_FALSE(Grid.CellSelected(4, 5));
    Grid.MouseUp(2, 2);
    // MouseUp records the cell it happened on.
    EXPECT_EQ(Grid.LastMouseCell(), (TCellPos{2, 2}));
}

TEST_F(EnhGridFixture, RangesByDraggingOverCells) {
    Grid.MouseDown(2, 2, 0);
    Grid.MouseMove(4, 4);
    // Without goRangeSelect, a drag selects nothing.
    EXPECT_FALSE(Grid.CellSelected(3, 3)); // without goRangeSelect
    Grid.MouseUp(4, 4);
    Grid.Options = goRangeSelect;
    Grid.MouseDown(2, 2, 0);
    Grid.MouseMove(4, 4);
    Grid.MouseUp(4, 4);
    EXPECT_TRUE(Grid.CellSelected(3, 3));
    // The current cell stays where the drag began, column 2.
    EXPECT_EQ(Grid.Col(), 2);
    // Shift-click extends the selection from where it started, giving columns 1 to 2.
    Grid.MouseDown(1, 1, ssShift);
    EXPECT_EQ(Grid.Selection().Left, 1);
    EXPECT_EQ(Grid.Selection().Right, 2);
    Grid.MouseUp(1, 1);
    Grid.MouseMove(3, 3); // the button is up: no drag
    EXPECT_EQ(Grid.Selection().Right, 2);
}

TEST_F(EnhGridFixture, MovedColumnsAndRowsKeepTheirStyles) {
    const TColumnStyle one{caRight, false};
    const TColumnStyle two{caCenter, true};
    const TColumnStyle three{caLeft, true};
    Grid.SetColumnStyle(1, one);
    Grid.SetColumnStyle(2, two);
    Grid.SetColumnStyle(3, three);
    // Moving column 1 to 3 shifts columns 2 and 3 left, and each style moves with its column.
    // Moving the column back restores the order.
    Grid.MoveColumn(1, 3);
    EXPECT_EQ(Grid.ColumnStyle(3), one);
    EXPECT_EQ(Grid.ColumnStyle(1), two);
    EXPECT_EQ(Grid.ColumnStyle(2), three);
    Grid.MoveColumn(3, 1);
    EXPECT_EQ(Grid.ColumnStyle(1), one);

    Grid.SetRowReadOnly(4, true);
    // The read-only flag moves with its row.
    Grid.MoveRow(4, 1);
    EXPECT_TRUE(Grid.RowReadOnly(1));
    EXPECT_FALSE(Grid.RowReadOnly(4));
}

TEST_F(EnhGridFixture, SizeChangesAreReported) {
    std::vector<std::pair<int, int>> sizes;
    Grid.OnSizeChanged = [&](int cols, int rows) { sizes.emplace_back(cols, rows); };
    Grid.SetColCount(8);
    Grid.SetRowCount(2);
    // Each change is reported once, with the counts from before the change: 5 by 6, then 8 by 6.
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{5, 6}, {8, 6}}));
}

TEST_F(EnhGridFixture, FocusedCellIsDrawnSelectedOnlyWhenAsked) {
    Grid.MouseDown(2, 2, 0);
    // A focused cell on its own is drawn selected only under goDrawFocusSelected or when a column
    // selection covers it.
    EXPECT_FALSE(Grid.CellSelected(2, 2));
    Grid.Options = goDrawFocusSelected;
    EXPECT_TRUE(Grid.CellSelected(2, 2));
    Grid.Options = 0;
    Grid.SetEnhancedOptions(egoColumnSelect);
    Grid.MouseDown(2, 0, 0);
    EXPECT_TRUE(Grid.CellSelected(2, 2));
}
