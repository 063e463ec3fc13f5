#include "RecordingHints.h"
#include "qarn/C_TCells.h"
#include "qarn/C_Table.h"

#include <gtest/gtest.h>

#include <string>

using namespace qarn;

namespace {

// A table of 1 locked row and column, 5 data rows and 6 data columns:
// column 1 integer, 2 double, 3 string, 4 check box, 5 combo box, 6 without
// a component (the read-only default string cell).
struct TableFixture : ::testing::Test {
    TRecordingHints Hints;
    TqarnController Controller{Hints.Factory()};
    TqarnTCIntegerEdit IntegerCell;
    TqarnTCDoubleEdit DoubleCell;
    TqarnTCStringEdit StringCell;
    TqarnTCCheckBox CheckCell;
    TqarnTCComboBox ComboCell;
    TqarnCustomTable Table{&Controller};

    TableFixture() {
        Table.SetColCount(7);
        Table.SetRowCount(6);
        Table.SetColumnCell(1, &IntegerCell);
        Table.SetColumnCell(2, &DoubleCell);
        Table.SetColumnCell(3, &StringCell);
        Table.SetColumnCell(4, &CheckCell);
        Table.SetColumnCell(5, &ComboCell);
        Table.SetSelOptions(dtsColumnSelect | dtsRowSelect | dtsGridSelect | dtsRangeSelect);
        Table.Enter();
    }
    template <class T> T& At(int row, int col) {
        return dynamic_cast<T&>(*Table.Contents(row, col));
    }
    TCellPos Active() const { return Table.ActiveCell(); }
};

} // namespace

TEST_F(TableFixture, ContentsClassFollowsTheColumnCell) {
    const struct {
        int Col;
        TCellContentsKind Kind;
    } cases[] = {{1, TCellContentsKind::Integer}, {2, TCellContentsKind::Double},
                 {3, TCellContentsKind::String},  {4, TCellContentsKind::Boolean},
                 {5, TCellContentsKind::Integer}, {6, TCellContentsKind::String}};
    for (const auto& c : cases)
        EXPECT_EQ(Table.Contents(2, c.Col)->Kind(), c.Kind) << c.Col;
    // Locked rows hold read-only strings whatever the column's cell.
    EXPECT_EQ(Table.Contents(0, 1)->Kind(), TCellContentsKind::String);
    EXPECT_TRUE(Table.Contents(0, 1)->Attributes.ReadOnly);
    EXPECT_TRUE(Table.Contents(2, 6)->Attributes.ReadOnly);
    EXPECT_FALSE(Table.Contents(2, 3)->Attributes.ReadOnly);
    EXPECT_EQ(Table.Contents(6, 1), nullptr);
    EXPECT_EQ(Table.Contents(1, 7), nullptr);

    // A change of cell keeps contents of the right class and replaces the others.
    TqarnBaseCellContents* kept = Table.Contents(2, 1);
    Table.SetColumnCell(5, &ComboCell);
    EXPECT_EQ(Table.Contents(2, 1), kept);
    TqarnTCBitMap bitmapCell;
    Table.SetColumnCell(1, &bitmapCell);
    EXPECT_EQ(Table.Contents(2, 1)->Kind(), TCellContentsKind::Bitmap);

    // String contents that stay take the access of their new cell.
    TqarnBaseCellContents* text = Table.Contents(2, 6);
    EXPECT_TRUE(text->Attributes.ReadOnly);
    Table.SetColumnCell(6, &StringCell);
    EXPECT_EQ(Table.Contents(2, 6), text);
    EXPECT_FALSE(text->Attributes.ReadOnly);
    Table.SetColumnCell(6, nullptr);
    EXPECT_TRUE(text->Attributes.ReadOnly);

    TqarnTCColHead heading;
    EXPECT_THROW(Table.SetColumnCell(4, &heading), EOvcEditorError);
    try {
        Table.SetColumnCell(4, &heading);
    } catch (const EOvcEditorError& error) {
        EXPECT_STREQ(error.what(), "Invalid control for qarnTable");
    }
    EXPECT_EQ(Table.Contents(2, 4)->Kind(), TCellContentsKind::Boolean);
}

TEST_F(TableFixture, TextsOfTheContents) {
    IntegerCell.EmptyValue = -1;
    IntegerCell.EmptyString = "-";
    DoubleCell.NumberOfDecimals = 3;
    ComboCell.Items = {"zero", "one", "two"};

    At<TqarnIntegerCellContents>(1, 1).SetAsString("42");
    At<TqarnIntegerCellContents>(2, 1).SetAsString("4x2");
    At<TqarnIntegerCellContents>(3, 1).SetValue(-1);
    At<TqarnDoubleCellContents>(1, 2).SetAsString("2.5");
    At<TqarnDoubleCellContents>(2, 2).SetAsString("abc");
    At<TqarnStringCellContents>(1, 3).SetAsString("road");
    At<TqarnStringCellContents>(2, 3).MultiValues().Add("a");
    At<TqarnStringCellContents>(2, 3).MultiValues().Add("b");
    At<TqarnBooleanCellContents>(1, 4).SetValue(true);
    At<TqarnIntegerCellContents>(1, 5).SetValue(2);
    At<TqarnIntegerCellContents>(2, 5).MultiValues().Add(0);
    At<TqarnIntegerCellContents>(2, 5).MultiValues().Add(1);
    Table.Contents(0, 3)->SetAsString("Name");

    const struct {
        int Row, Col;
        const char* Text;
    } cases[] = {{1, 1, "42"},    {2, 1, "0"},    {3, 1, "-"}, {1, 2, "2.500"},
                 {2, 2, "0.000"}, {1, 3, "road"}, {2, 3, "a"}, {1, 4, "True"},
                 {2, 4, "False"}, {1, 5, "two"},  {2, 5, ""},  {0, 3, "Name"}};
    for (const auto& c : cases)
        EXPECT_EQ(Table.CellText(c.Row, c.Col), c.Text) << c.Row << "," << c.Col;
    // Differing strings paint nothing; the contents answer their first value.
    EXPECT_EQ(Table.PaintText(2, 3), "");
    EXPECT_EQ(Table.PaintText(1, 4), "");
    EXPECT_EQ(Table.PaintText(1, 1), "42");

    EXPECT_THROW(Table.Contents(1, 4)->SetAsString("True"), EInvalidDataType);
    Table.Contents(1, 1)->Modified = true;
    Table.Contents(1, 1)->Clear();
    EXPECT_EQ(At<TqarnIntegerCellContents>(1, 1).Value(), -1);
    EXPECT_FALSE(Table.Contents(1, 1)->Modified);
    Table.Contents(2, 3)->Clear();
    EXPECT_EQ(Table.Contents(2, 3)->MultiCount(), 0);
}

TEST_F(TableFixture, HeadingClicksSelectColumnsAndRows) {
    Table.MouseDown(0, 2, ssCtrl);
    Table.MouseUp(0, 2);
    Table.MouseDown(0, 4, ssCtrl);
    Table.MouseUp(0, 4);
    EXPECT_TRUE(Table.IsColSelected(2));
    EXPECT_TRUE(Table.IsColSelected(4));
    EXPECT_FALSE(Table.IsColSelected(3));
    // Shift selects exactly the span from the start heading (2, the first click).
    Table.MouseDown(0, 6, ssShift);
    Table.MouseUp(0, 6);
    EXPECT_EQ(Table.Headings().Selected(THeadingKind::Column), (std::vector<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(Active(), (TCellPos{1, 2}));

    // A plain click on a row heading selects that row only and empties the columns.
    Table.MouseDown(3, 0, 0);
    Table.MouseUp(3, 0);
    EXPECT_EQ(Table.Headings().Selected(THeadingKind::Row), (std::vector<int>{3}));
    EXPECT_TRUE(Table.Headings().Selected(THeadingKind::Column).empty());
    EXPECT_EQ(Active(), (TCellPos{3, 1}));
    EXPECT_TRUE(Table.IsCellSelected(3, 5));
    EXPECT_FALSE(Table.IsCellSelected(2, 5));
    EXPECT_TRUE(Table.HasSelection());

    // Dragging spreads the start's state; headings the drag leaves go back.
    Table.MouseDown(2, 0, 0);
    Table.MouseMove(5, 0);
    EXPECT_EQ(Table.Headings().Selected(THeadingKind::Row), (std::vector<int>{2, 3, 4, 5}));
    Table.MouseMove(3, 0);
    EXPECT_EQ(Table.Headings().Selected(THeadingKind::Row), (std::vector<int>{2, 3}));
    Table.MouseUp(3, 0);

    // Ctrl toggles one heading off and keeps the others; its drag starts at
    // the toggled heading.
    Table.MouseDown(5, 0, ssCtrl);
    Table.MouseMove(5, 0);
    EXPECT_EQ(Table.Headings().Selected(THeadingKind::Row), (std::vector<int>{2, 3, 5}));
    Table.MouseUp(5, 0);
    Table.MouseDown(2, 0, ssCtrl);
    EXPECT_EQ(Table.Headings().Selected(THeadingKind::Row), (std::vector<int>{3, 5}));
}

TEST_F(TableFixture, HeadingClicksNeedTheirOption) {
    Table.SetSelOptions(dtsRangeSelect);
    Table.MouseDown(0, 2, 0);
    Table.MouseDown(2, 0, 0);
    Table.MouseDown(0, 0, 0);
    EXPECT_FALSE(Table.HasSelection());
}

TEST_F(TableFixture, RangesByMouseAndCorner) {
    Table.MouseDown(2, 2, 0);
    Table.MouseMove(4, 3);
    Table.MouseUp(4, 3);
    EXPECT_EQ(Table.SelectedRange().Left, 2);
    EXPECT_EQ(Table.SelectedRange().Bottom, 4);
    EXPECT_EQ(Table.LastMouseCell(), (TCellPos{4, 3}));
    EXPECT_TRUE(Table.IsCellSelected(3, 3));
    Table.MouseDown(1, 1, ssShift);
    const TGridRect shifted = Table.SelectedRange();
    EXPECT_EQ(shifted.Left, 1);
    EXPECT_EQ(shifted.Top, 1);
    EXPECT_EQ(shifted.Right, 2);
    EXPECT_EQ(shifted.Bottom, 2);

    // The corner selects every data cell; Ctrl on it collapses a full range.
    Table.MouseDown(0, 0, 0);
    EXPECT_TRUE(Table.IsCellSelected(5, 6));
    EXPECT_TRUE(Table.IsCellSelected(1, 1));
    Table.MouseDown(0, 0, ssCtrl);
    EXPECT_FALSE(Table.HasSelection());

    // Outside the cells the selection is cleared; unfocused it is not shown.
    Table.MouseDown(0, 3, 0);
    Table.MouseDown(-1, -1, 0);
    EXPECT_FALSE(Table.HasSelection());
    Table.MouseDown(0, 3, 0);
    Table.Exit();
    EXPECT_FALSE(Table.IsCellSelected(2, 3));
    Table.SetSelOptions(Table.SelOptions() | dtsAlwaysShowSelection);
    EXPECT_TRUE(Table.IsCellSelected(2, 3));

    // Without range select a click selects only its cell.
    Table.SetSelOptions(0);
    Table.MouseDown(2, 2, 0);
    Table.MouseDown(4, 4, ssShift);
    EXPECT_FALSE(Table.HasSelection());
}

TEST_F(TableFixture, BrowseRowDropsColumnAndRangeSelect) {
    Table.Options |= otoBrowseRow;
    Table.SetSelOptions(dtsColumnSelect | dtsRowSelect | dtsGridSelect | dtsRangeSelect |
                        dtsAlwaysShowSelection);
    EXPECT_EQ(Table.SelOptions(), dtsRowSelect | dtsGridSelect | dtsAlwaysShowSelection);
    // The active row shows the active colours.
    EXPECT_EQ(Table.CellAttributes(Active().Row, 3).Color, Table.Colors.ActiveFocused);
}

TEST_F(TableFixture, Keyboard) {
    // Column 6 is read-only, column 2 hidden, row 3 hidden; contents of (1,3) read-only.
    Table.SetColumnHidden(2, true);
    Table.SetRowHidden(3, true);
    Table.Contents(1, 3)->Attributes.ReadOnly = true;
    Table.SetActiveCell(1, 1);

    const struct {
        TTableKey Key;
        TShiftState Shift;
        TKeyResult Result;
        TCellPos Active;
    } steps[] = {
        {TTableKey::Tab, 0, TKeyResult::Handled, {1, 4}}, // hidden 2, read-only (1,3)
        {TTableKey::Tab, 0, TKeyResult::Handled, {1, 5}},
        {TTableKey::Tab, 0, TKeyResult::Handled, {2, 1}},       // 6 read-only: wraps
        {TTableKey::Tab, ssShift, TKeyResult::Handled, {1, 5}}, // backwards
        {TTableKey::Tab, ssCtrl, TKeyResult::ToParent, {1, 5}},
        {TTableKey::Right, 0, TKeyResult::Handled, {1, 6}}, // arrows do not skip read-only
        {TTableKey::Right, 0, TKeyResult::Handled, {1, 6}}, // stops at the edge
        {TTableKey::Home, 0, TKeyResult::Handled, {1, 1}},
        {TTableKey::End, 0, TKeyResult::Handled, {1, 6}},
        {TTableKey::Up, 0, TKeyResult::Handled, {1, 6}}, // not into the locked row
        {TTableKey::Down, 0, TKeyResult::Handled, {2, 6}},
        {TTableKey::Home, ssCtrl, TKeyResult::Handled, {1, 1}},
        {TTableKey::End, ssCtrl, TKeyResult::Handled, {5, 6}},
        {TTableKey::Enter, 0, TKeyResult::NotHandled, {5, 6}}, // without otoEnterToArrow
        {TTableKey::Tab, 0, TKeyResult::FocusNext, {5, 6}},    // last editable cell passed
    };
    for (const auto& step : steps) {
        EXPECT_EQ(Table.Key(step.Key, step.Shift), step.Result) << static_cast<int>(step.Key);
        EXPECT_EQ(Active(), step.Active) << static_cast<int>(step.Key);
    }
    Table.Options |= otoEnterToArrow;
    Table.SetActiveCell(2, 4);
    EXPECT_EQ(Table.Key(TTableKey::Enter, 0), TKeyResult::Handled);
    EXPECT_EQ(Active(), (TCellPos{2, 5}));
    Table.SetActiveCell(1, 1);
    EXPECT_EQ(Table.Key(TTableKey::Tab, ssShift), TKeyResult::FocusPrevious);
    Table.Options &= ~otoTabToArrow;
    EXPECT_EQ(Table.Key(TTableKey::Tab, 0), TKeyResult::NotHandled);
}

TEST_F(TableFixture, ShiftMovesExtendTheRange) {
    Table.SetActiveCell(2, 2);
    Table.ClearSelection();
    Table.Key(TTableKey::Right, ssShift);
    Table.Key(TTableKey::Down, ssShift);
    const TGridRect range = Table.SelectedRange();
    EXPECT_EQ(range.Left, 2);
    EXPECT_EQ(range.Top, 2);
    EXPECT_EQ(range.Right, 3);
    EXPECT_EQ(range.Bottom, 3);
    Table.Key(TTableKey::Left, 0);
    EXPECT_FALSE(Table.HasSelection());

    // Without range select Shift moves only.
    Table.SetSelOptions(dtsGridSelect);
    Table.Key(TTableKey::Right, ssShift);
    EXPECT_FALSE(Table.HasSelection());
    EXPECT_EQ(Table.Key(TTableKey::CtrlA, 0), TKeyResult::Handled);
    EXPECT_TRUE(Table.IsCellSelected(5, 6));
    Table.SetSelOptions(0);
    EXPECT_EQ(Table.Key(TTableKey::CtrlA, 0), TKeyResult::NotHandled);
}

TEST_F(TableFixture, ColoursByAccessSelectionAndMultiValues) {
    Controller.MultiEditColor = clYellow;
    Controller.MultiEditFontColor = clBlue;
    Controller.ReadOnlyColor = clSilver;
    Controller.ReadOnlyFontColor = clGray;
    Table.SetActiveCell(1, 1);
    auto& differing = At<TqarnDoubleCellContents>(2, 2);
    differing.MultiValues().Add(1.5);
    differing.MultiValues().Add(2.5);
    auto& equal = At<TqarnIntegerCellContents>(3, 1);
    equal.MultiValues().Add(7);
    equal.MultiValues().Add(7);
    auto& readOnlyMulti = At<TqarnStringCellContents>(4, 6);
    readOnlyMulti.MultiValues().Add("x");
    readOnlyMulti.MultiValues().Add("x");

    const struct {
        int Row, Col;
        TColor Color, FontColor;
    } cases[] = {
        {1, 1, Table.Colors.Editing, Table.Colors.EditingText}, // active, always editing
        {2, 2, clYellow, clYellow},                             // differing: text not shown
        {3, 1, clYellow, clBlue},                               // equal multi-values
        {4, 6, clSilver, clGray},                               // read-only multi, equal
        {2, 6, clSilver, clGray},                               // read-only
        {2, 3, clWindow, clWindowText},
        {2, 5, clWindow, clWindowText},
        {0, 3, Table.Colors.Locked, Table.Colors.LockedText},
    };
    for (const auto& c : cases) {
        const TCellPaint paint = Table.CellAttributes(c.Row, c.Col);
        EXPECT_EQ(paint.Color, c.Color) << c.Row << "," << c.Col;
        EXPECT_EQ(paint.FontColor, c.FontColor) << c.Row << "," << c.Col;
    }
    EXPECT_EQ(Table.PaintText(2, 2), "");
    // A read-only cell component paints its cells read-only.
    IntegerCell.SetReadOnly(true);
    EXPECT_EQ(Table.CellAttributes(2, 1).Color, clSilver);
    IntegerCell.SetReadOnly(false);

    // The read-only active cell shows the active colours; a selected cell the selection's.
    Table.SetActiveCell(2, 6);
    EXPECT_EQ(Table.CellAttributes(2, 6).Color, Table.Colors.ActiveFocused);
    Table.MouseDown(0, 3, 0);
    EXPECT_EQ(Table.CellAttributes(4, 3).Color, Table.Colors.Selected);
}

TEST_F(TableFixture, ReadOnlyAndFocusDriveTheEditor) {
    int starts = 0;
    int stops = 0;
    Table.OnStartEditing = [&] {
        ++starts;
        Table.SetEditing(true);
    };
    bool refuse = false;
    Table.OnStopEditing = [&](bool) {
        ++stops;
        Table.SetEditing(refuse);
        return !refuse;
    };
    Table.SetReadOnly(true);
    EXPECT_EQ(starts, 0);
    Table.SetReadOnly(false);
    EXPECT_EQ(starts, 1);
    Table.SetReadOnly(true);
    EXPECT_EQ(stops, 1);
    Table.SetReadOnly(false);

    // An editor that refuses its text keeps the active cell where it is.
    refuse = true;
    EXPECT_EQ(Table.Key(TTableKey::Tab, 0), TKeyResult::Handled);
    EXPECT_EQ(Table.Key(TTableKey::Down, 0), TKeyResult::Handled);
    Table.MouseDown(3, 3, 0);
    EXPECT_EQ(Active(), (TCellPos{1, 1}));
    EXPECT_EQ(stops, 4);
    refuse = false;
    Table.Exit();
    EXPECT_EQ(stops, 5);
    EXPECT_FALSE(Table.Editing());
}

TEST_F(TableFixture, InsertDeleteAndExchangeRenumberTheContents) {
    At<TqarnStringCellContents>(2, 3).SetValue("two");
    At<TqarnStringCellContents>(3, 3).SetValue("three");
    Table.InsertRow(2);
    EXPECT_EQ(Table.RowCount(), 7);
    EXPECT_EQ(Table.CellText(3, 3), "two");
    EXPECT_EQ(Table.Contents(3, 3)->Row(), 3);
    Table.ExchangeRows(3, 4);
    EXPECT_EQ(Table.CellText(3, 3), "three");
    EXPECT_EQ(Table.Contents(4, 3)->Row(), 4);
    Table.DeleteRow(1);
    EXPECT_EQ(Table.CellText(2, 3), "three");
    Table.InsertColumn(1);
    EXPECT_EQ(Table.CellText(2, 4), "three");
    EXPECT_EQ(Table.Contents(2, 4)->Col(), 4);
    EXPECT_TRUE(Table.Contents(2, 1)->Attributes.ReadOnly); // the default string cell
    Table.ExchangeColumns(1, 4);
    EXPECT_EQ(Table.CellText(2, 1), "three");
    Table.DeleteColumn(1);
    EXPECT_EQ(Table.ColCount(), 7);
    EXPECT_EQ(Table.Contents(2, 1)->Kind(), TCellContentsKind::Integer);
}

// --- Cell components ---------------------------------------------------------------------

TEST_F(TableFixture, IntegerCellEditsMultiValues) {
    auto& contents = At<TqarnIntegerCellContents>(2, 1);
    contents.MultiValues().Add(1);
    contents.MultiValues().Add(2);
    TIntegerEditModel editor;
    editor.SetController(&Controller);
    IntegerCell.StartEditing(editor, contents);
    EXPECT_EQ(editor.Text(), "");
    editor.UserEdited("5", 1);
    ASSERT_TRUE(IntegerCell.StopEditing(true, editor, contents));
    EXPECT_EQ(contents.MultiValues().Value(0), 5);
    EXPECT_EQ(contents.MultiValues().Value(1), 5);
    EXPECT_TRUE(contents.Modified);
}

TEST_F(TableFixture, RefusedEditKeepsTheOldValue) {
    IntegerCell.MaxValue = 10;
    auto& contents = At<TqarnIntegerCellContents>(2, 1);
    contents.SetValue(3);
    TIntegerEditModel editor;
    editor.SetController(&Controller);
    IntegerCell.StartEditing(editor, contents);
    EXPECT_EQ(editor.Text(), "3");
    editor.UserEdited("50", 2);
    EXPECT_FALSE(IntegerCell.StopEditing(true, editor, contents));
    EXPECT_EQ(contents.Value(), 3);
    EXPECT_FALSE(contents.Modified);
    EXPECT_EQ(Hints.Last(), "Maximum value is 10");
    // Stopping without saving leaves the contents too.
    EXPECT_TRUE(IntegerCell.StopEditing(false, editor, contents));
    EXPECT_EQ(contents.Value(), 3);
}

TEST_F(TableFixture, DoubleAndStringCells) {
    DoubleCell.NumberOfDecimals = 1;
    DoubleCell.SetMinValue(0);
    EXPECT_EQ(DoubleCell.MinValue(), 0.0);
    auto& number = At<TqarnDoubleCellContents>(2, 2);
    TDoubleEditModel doubleEditor;
    doubleEditor.SetController(&Controller);
    DoubleCell.StartEditing(doubleEditor, number);
    EXPECT_EQ(doubleEditor.NumberOfDecimals(), 1);
    doubleEditor.UserEdited("-2", 2);
    EXPECT_FALSE(DoubleCell.StopEditing(true, doubleEditor, number));
    doubleEditor.UserEdited("2.26", 4);
    ASSERT_TRUE(DoubleCell.StopEditing(true, doubleEditor, number));
    EXPECT_EQ(Table.CellText(2, 2), "2.3");

    // A string cell made in code stores at most 200 characters.
    EXPECT_EQ(StringCell.MaxLength, 200);
    auto& text = At<TqarnStringCellContents>(2, 3);
    TStringEditModel stringEditor;
    stringEditor.SetController(&Controller);
    StringCell.StartEditing(stringEditor, text);
    stringEditor.UserEdited(std::string(250, 'x'), 250);
    ASSERT_TRUE(StringCell.StopEditing(true, stringEditor, text));
    EXPECT_EQ(text.Value(), std::string(200, 'x'));
}

TEST_F(TableFixture, CheckBoxCell) {
    auto& differing = At<TqarnBooleanCellContents>(2, 4);
    differing.MultiValues().Add(true);
    differing.MultiValues().Add(false);
    EXPECT_EQ(CheckCell.PaintState(&differing), cbGrayed);
    EXPECT_EQ(CheckCell.PaintState(nullptr), cbUnchecked);

    // Not clicked: nothing is stored.
    TCheckBoxState editor = CheckCell.StartEditing(differing);
    EXPECT_EQ(editor, cbGrayed);
    EXPECT_FALSE(CheckCell.AllowGrayed());
    CheckCell.StopEditing(editor, differing);
    EXPECT_TRUE(CheckCell.AllowGrayed());
    EXPECT_FALSE(differing.MultiAllEqual());

    // A click checks every value.
    editor = TqarnTCCheckBox::Click(CheckCell.StartEditing(differing));
    CheckCell.StopEditing(editor, differing);
    EXPECT_TRUE(differing.MultiValues().Value(0));
    EXPECT_TRUE(differing.MultiValues().Value(1));

    auto& single = At<TqarnBooleanCellContents>(3, 4);
    editor = TqarnTCCheckBox::Click(CheckCell.StartEditing(single));
    CheckCell.StopEditing(editor, single);
    EXPECT_TRUE(single.Value());
    EXPECT_EQ(CheckCell.PaintState(&single), cbChecked);
}

TEST_F(TableFixture, ComboBoxCellWithItemsPerRow) {
    ComboCell.Items = {"a", "b", "c"};
    ComboCell.OnGetRunTimeItems = [](TqarnTCComboBox&, int row, std::vector<std::string>& items,
                                     int) {
        if (row == 3)
            items = {"x", "y", "z"};
    };
    At<TqarnIntegerCellContents>(2, 5).SetValue(1);
    At<TqarnIntegerCellContents>(3, 5).SetValue(1);
    EXPECT_EQ(Table.CellText(2, 5), "b");
    EXPECT_EQ(Table.CellText(3, 5), "y");
    EXPECT_EQ(ComboCell.Items, (std::vector<std::string>{"a", "b", "c"}));

    auto& multi = At<TqarnIntegerCellContents>(4, 5);
    multi.MultiValues().Add(0);
    multi.MultiValues().Add(2);
    TComboBoxModel editor;
    editor.SetController(&Controller);
    ComboCell.StartEditing(editor, multi);
    EXPECT_EQ(editor.Value(), 0);
    ComboCell.SaveEditedData(editor, multi);
    EXPECT_FALSE(multi.Modified);
    EXPECT_EQ(multi.MultiValues().Value(1), 2);
    ComboCell.StartEditing(editor, multi);
    editor.UserChanged(1);
    ComboCell.EditorChanged();
    ComboCell.SaveEditedData(editor, multi);
    EXPECT_TRUE(multi.Modified);
    EXPECT_EQ(multi.MultiValues().Value(0), 1);
    EXPECT_EQ(multi.MultiValues().Value(1), 1);

    ComboCell.StartEditing(editor, At<TqarnIntegerCellContents>(3, 5));
    EXPECT_EQ(editor.Items, (std::vector<std::string>{"x", "y", "z"}));
}

TEST_F(TableFixture, CopiesAsTheGridCopySeesIt) {
    Table.Contents(0, 3)->SetAsString("Name");
    At<TqarnStringCellContents>(2, 3).SetValue("road");
    At<TqarnBooleanCellContents>(2, 4).SetValue(true);
    Table.MouseDown(2, 0, 0);
    EXPECT_EQ(TableGridText(Table, true), "\t\t\tName\t\t\t\t\r\n\t0\t0.00\troad\tTrue\t\t\t\r\n");
}
