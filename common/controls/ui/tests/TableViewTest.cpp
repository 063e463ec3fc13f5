/*
 * Tests TqarnTable, a Qt view over TqarnCustomTable whose locked rows and columns become headings,
 * and TEnhStringGrid, on the offscreen desktop. The helpers send key and mouse events straight to
 * a widget, and Settle runs the event loop a few times so focus changes and editors opened in
 * response exist before the checks. TableForm and GridForm build a form with the control followed
 * by a QLineEdit, so a Tab that leaves the control shows up as that edit taking the focus. Cell
 * positions in the table's own model count the locked cells; Qt model indexes do not.
 */
#include "qarn/ui/C_Combo.h"
#include "qarn/ui/C_Edit.h"
#include "qarn/ui/C_QARN.h"
#include "qarn/ui/C_Table.h"
#include "qarn/ui/Desktop.h"
#include "qarn/ui/Enhgrid.h"
#include "qarn/ui/qarnColor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace qarn;

namespace {

// A key press only, with no release; for plain characters, key 0 is passed with the character as
// text.
void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
         const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
}

// One press per character, each carrying the character as its text.
void Type(QWidget* target, const QString& text) {
    for (const QChar ch : text)
        Key(target, 0, Qt::NoModifier, QString(ch));
}

// Press then release of the left button at the same point, with the global position derived from
// target.
void Click(QWidget* target, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, modifiers);
    QApplication::sendEvent(target, &release);
}

// Five rounds, so events posted while one round is handled are handled in a later one; unlike
// WaitFor, it waits for no condition.
void Settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// A form with a table (1 locked row and column; integer, string and check-box
// columns, 3 data rows) and an edit after it.
struct TableForm {
    QWidget Form;
    // Declared after Form, which it needs, so Form is constructed first.
    TqarnController& Controller = EnsureController(&Form);
    // The column cells are members of the form, and SetColumnCell is given their addresses.
    TqarnTCIntegerEdit Numbers;
    TqarnTCStringEdit Names;
    TqarnTCCheckBox Checks;
    TqarnTable* Table;
    QLineEdit* After;

    TableForm() {
        Controller.BeepOnError = false;
        auto* layout = new QHBoxLayout(&Form);
        Table = new TqarnTable(&Form);
        After = new QLineEdit(&Form);
        layout->addWidget(Table);
        layout->addWidget(After);
        // Ten is the largest number the integer cells accept, so typing 50 is refused later.
        Numbers.MaxValue = 10;
        Table->SetColCount(4);
        Table->SetRowCount(4);
        Table->SetColumnCell(1, &Numbers);
        Table->SetColumnCell(2, &Names);
        Table->SetColumnCell(3, &Checks);
        // Row 0 is locked, so these texts become the column headings of the Qt model.
        Table->Table().Contents(0, 1)->SetAsString("Number");
        Table->Table().Contents(0, 2)->SetAsString("Name");
        Form.resize(600, 300);
    }
    void Show() {
        Form.show();
        Form.activateWindow();
        Settle();
    }
    TqarnCustomTable& Model() { return Table->Table(); }
    QModelIndex Index(int row, int col) {
        // Subtracts the locked rows and columns: with one of each, table cell (2, 1) becomes model
        // index (1, 0).
        return Table->model()->index(row - Model().LockedRows(), col - Model().LockedCols());
    }
};

} // namespace

// The model has three rows and three columns because the locked ones become headings. A read-only
// cell takes the controller's read-only colour and loses its editable flag.
TEST(TableView, ShowsTheModelWithLockedCellsAsHeadings) {
    TableForm form;
    form.Show();
    QAbstractItemModel& model = *form.Table->model();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Number");
    dynamic_cast<TqarnIntegerCellContents&>(*form.Model().Contents(2, 1)).SetValue(7);
    dynamic_cast<TqarnBooleanCellContents&>(*form.Model().Contents(2, 3)).SetValue(true);
    EXPECT_EQ(form.Index(2, 1).data().toString(), "7");
    EXPECT_EQ(form.Index(2, 3).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    form.Model().Contents(3, 2)->Attributes.ReadOnly = true;
    EXPECT_EQ(form.Index(3, 2).data(Qt::BackgroundRole).value<QColor>(),
              ToQColor(form.Controller.ReadOnlyColor));
    EXPECT_FALSE(form.Index(3, 2).flags() & Qt::ItemIsEditable);
    // No widget stands on a cell that is not being edited.
    EXPECT_EQ(form.Table->indexWidget(form.Index(3, 1)), nullptr);

    TQtUi ui;
    // The clipboard copy includes the locked cells. Each cell is followed by a tab and each row
    // ends in CR LF; integers default to 0 and booleans to False, and the cell set to 7 and True
    // shows in row 2.
    ASSERT_TRUE(CopyGridToClipboard(form.Table, false));
    EXPECT_EQ(QApplication::clipboard()->text(),
              "\tNumber\tName\t\t\r\n\t0\t\tFalse\t\r\n\t7\t\tTrue\t\r\n\t0\t\tFalse\t\r\n");
}

// Each locked row is a band of its own in the column headings, a table row
// high, in the locked colours and closed by a grid line; a click on the lower
// band is a click on that locked row.
TEST(TableView, EachLockedRowIsDrawnOnItsOwn) {
    TableForm form;
    // Two locked rows give two heading bands 21 pixels high each, 42 in all, with the lower one
    // starting right under the upper.
    form.Table->SetLockedRows(2);
    form.Model().Contents(1, 1)->SetAsString("dB(A)");
    form.Model().SetSelOptions(dtsColumnSelect);
    form.Show();
    auto* headings = dynamic_cast<TqarnTableHeader*>(form.Table->horizontalHeader());
    ASSERT_NE(headings, nullptr);
    EXPECT_EQ(headings->height(), 2 * 21);
    const QRect upper = headings->CellRect(0, 0);
    const QRect lower = headings->CellRect(1, 0);
    EXPECT_EQ(upper.height(), 21);
    EXPECT_EQ(lower.top(), upper.bottom() + 1);
    // Pixels are read from a grab of the header viewport. The locked colour must differ from the
    // Mid palette colour of the grid line, or the checks below could not tell them apart.
    const QImage image = headings->viewport()->grab().toImage();
    const QRgb locked = ToQColor(form.Model().Colors.Locked).rgb();
    const QRgb line = headings->palette().color(QPalette::Mid).rgb();
    ASSERT_NE(locked, line);
    for (const QRect& band : {upper, lower}) {
        // Right of the short heading texts only the band's colour shows.
        EXPECT_EQ(image.pixel(band.right() - 4, band.center().y()), locked);
        EXPECT_EQ(image.pixel(band.right() - 4, band.bottom()), line);
    }
    // With column selection, a click on the lower band selects the column under it, table column
    // 1.
    Click(headings->viewport(), lower.center());
    EXPECT_TRUE(form.Model().IsColSelected(1));
}

// Heading positions are in the Qt model, without the locked column, so section 1 is table column 2
// and row section 2 is table row 3. A Ctrl-click on a row heading leaves row 3 selected and column
// 2 not, and the corner button selects up to the last cell, (3, 3).
TEST(TableView, HeadingClicksAndTheCornerSelect) {
    TableForm form;
    form.Show();
    form.Model().SetSelOptions(dtsColumnSelect | dtsRowSelect | dtsGridSelect);
    QHeaderView* columns = form.Table->horizontalHeader();
    const QPoint second(columns->sectionViewportPosition(1) + 5, 5);
    Click(columns->viewport(), second);
    EXPECT_TRUE(form.Model().IsColSelected(2));
    form.Table->setFocus();
    Settle();
    EXPECT_EQ(form.Index(3, 2).data(Qt::BackgroundRole).value<QColor>(),
              ToQColor(form.Model().Colors.Selected));
    QHeaderView* rows = form.Table->verticalHeader();
    Click(rows->viewport(), QPoint(5, rows->sectionViewportPosition(2) + 5), Qt::ControlModifier);
    EXPECT_TRUE(form.Model().IsRowSelected(3));
    EXPECT_FALSE(form.Model().IsColSelected(2));
    auto* corner = form.Table->findChild<QAbstractButton*>();
    ASSERT_NE(corner, nullptr);
    Click(corner, QPoint(2, 2));
    EXPECT_EQ(form.Model().SelectedRange().Right, 3);
    EXPECT_EQ(form.Model().SelectedRange().Bottom, 3);
}

TEST(TableView, EditorRefusalKeepsTheOldValueAndTabLeavesAtTheEnd) {
    TableForm form;
    auto& number = dynamic_cast<TqarnIntegerCellContents&>(*form.Model().Contents(1, 1));
    number.SetValue(4);
    form.Show();
    form.Table->setFocus();
    Settle();
    ASSERT_TRUE(form.Model().Focused());
    // Focusing the table opens an integer editor on the first editable cell, (1, 1), showing its
    // value 4.
    auto* editor = dynamic_cast<TqarnIntegerEdit*>(form.Table->Delegate().Editor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "4");
    editor->selectAll();
    // 50 is above MaxValue 10, so Tab is refused: the value stays 4, the same editor stays open
    // and the active cell does not change.
    Type(editor, "50");
    Key(editor, Qt::Key_Tab);
    Settle();
    EXPECT_EQ(number.Value(), 4);
    EXPECT_EQ(form.Table->Delegate().Editor(), editor);
    EXPECT_EQ(form.Model().ActiveCell(), (TCellPos{1, 1}));
    Key(editor, Qt::Key_Down); // the arrow reaches the table, which keeps the cell
    Settle();
    EXPECT_EQ(form.Model().ActiveCell(), (TCellPos{1, 1}));
    EXPECT_EQ(number.Value(), 4);

    // 9 is accepted. Tab stores it, marks the cell modified and moves to (1, 2), and Down from
    // that cell's editor moves to (2, 2).
    editor->selectAll();
    Type(editor, "9");
    Key(editor, Qt::Key_Tab);
    Settle();
    EXPECT_EQ(number.Value(), 9);
    EXPECT_TRUE(number.Modified);
    EXPECT_EQ(form.Model().ActiveCell(), (TCellPos{1, 2}));
    ASSERT_NE(form.Table->Delegate().Editor(), nullptr);
    Key(form.Table->Delegate().Editor(), Qt::Key_Down);
    Settle();
    EXPECT_EQ(form.Model().ActiveCell(), (TCellPos{2, 2}));
    // Left at the start of the text moves to the previous cell.
    auto* text = dynamic_cast<QLineEdit*>(form.Table->Delegate().Editor());
    ASSERT_NE(text, nullptr);
    text->setText("ab");
    text->setCursorPosition(1);
    // With the cursor at 1, Left only moves the cursor to 0; the second Left then leaves for (2,
    // 1).
    Key(text, Qt::Key_Left);
    EXPECT_EQ(form.Model().ActiveCell(), (TCellPos{2, 2}));
    Key(text, Qt::Key_Left);
    Settle();
    EXPECT_EQ(form.Model().ActiveCell(), (TCellPos{2, 1}));

    // From the last editable cell Tab moves the focus to the next control.
    form.Model().SetActiveCell(3, 3);
    Settle();
    // Tab goes to the table widget; After must take the focus, and the table model must no longer
    // be focused.
    Key(form.Table, Qt::Key_Tab);
    Settle();
    EXPECT_TRUE(form.After->hasFocus());
    EXPECT_FALSE(form.Model().Focused());
}

// Two differing values leave the editor empty. A number typed there is stored in every value and
// marks the cell modified.
TEST(TableView, DifferingValuesEditedInTheirCell) {
    TableForm form;
    auto& numbers = dynamic_cast<TqarnIntegerCellContents&>(*form.Model().Contents(1, 1));
    numbers.MultiValues().Add(1);
    numbers.MultiValues().Add(2);
    form.Show();
    form.Table->setFocus();
    Settle();
    auto* editor = dynamic_cast<TqarnIntegerEdit*>(form.Table->Delegate().Editor());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(editor->text(), "");
    Type(editor, "5");
    Key(editor, Qt::Key_Tab);
    Settle();
    EXPECT_EQ(numbers.MultiValues().Value(0), 5);
    EXPECT_EQ(numbers.MultiValues().Value(1), 5);
    EXPECT_TRUE(numbers.Modified);
}

// The combo cell's style, order and length reach its editor: a drop-down
// with an edit part of four characters over the sorted items; what is typed
// picks the item it names, and the painted text indexes the same order.
TEST(TableView, ComboCellsEditInTheirStyleOverSortedItems) {
    QWidget form;
    EnsureController(&form).BeepOnError = false;
    auto* layout = new QHBoxLayout(&form);
    auto* table = new TqarnTable(&form);
    layout->addWidget(table);
    // The items are given unsorted. With Sorted, the editor lists Apple, fig, pear, and the cell
    // stores an index into that order, so an unedited cell paints as "Apple".
    TqarnTCComboBox fruits;
    fruits.Items = {"pear", "Apple", "fig"};
    fruits.Sorted = true;
    fruits.Style = csDropDown;
    fruits.MaxLength = 4;
    table->SetColCount(2);
    table->SetRowCount(3);
    table->SetColumnCell(1, &fruits);
    form.resize(300, 200);
    form.show();
    form.activateWindow();
    Settle();
    EXPECT_EQ(table->model()->index(1, 0).data().toString(), "Apple");
    table->setFocus();
    Settle();
    auto* editor = dynamic_cast<TqarnComboBox*>(table->Delegate().Editor());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isEditable());
    EXPECT_EQ(editor->lineEdit()->maxLength(), 4);
    EXPECT_EQ(editor->itemText(0), "Apple");
    EXPECT_EQ(editor->itemText(2), "pear");
    // MaxLength 4 cuts "apples" to "appl". "FIG" then picks "fig" whatever its case, is stored as
    // index 1 and is painted again as "fig".
    editor->lineEdit()->setText("apples");
    EXPECT_EQ(editor->lineEdit()->text(), "appl");
    editor->lineEdit()->setText("FIG");
    Key(editor, Qt::Key_Tab);
    Settle();
    const auto& value = dynamic_cast<TqarnIntegerCellContents&>(*table->Table().Contents(1, 1));
    EXPECT_EQ(value.Value(), 1);
    EXPECT_TRUE(value.Modified);
    EXPECT_EQ(table->model()->index(0, 0).data().toString(), "fig");

    // The style the cell is made with is a drop-down list.
    EXPECT_EQ(TqarnTCComboBox().Style, csDropDownList);
}

// Differing booleans show as partially checked, and one click on the cell sets every value to
// true.
TEST(TableView, CheckBoxCellsToggleOnAClick) {
    TableForm form;
    form.Show();
    auto& check = dynamic_cast<TqarnBooleanCellContents&>(*form.Model().Contents(2, 3));
    check.MultiValues().Add(true);
    check.MultiValues().Add(false);
    EXPECT_EQ(form.Index(2, 3).data(Qt::CheckStateRole).toInt(), Qt::PartiallyChecked);
    Click(form.Table->viewport(), form.Table->visualRect(form.Index(2, 3)).center());
    EXPECT_TRUE(check.MultiValues().Value(0));
    EXPECT_TRUE(check.MultiValues().Value(1));
}

// --- Enhanced string grid ---------------------------------------------------------------------

namespace {

// A 4 by 4 grid with 80-pixel columns, shown and settled in the constructor. Center and Pixel take
// (col, row) and turn it into a Qt index of (row, col).
struct GridForm {
    QWidget Form;
    TEnhStringGrid* Grid;
    QLineEdit* After;

    GridForm() {
        auto* layout = new QHBoxLayout(&Form);
        Grid = new TEnhStringGrid(4, 4, &Form);
        After = new QLineEdit(&Form);
        layout->addWidget(Grid);
        layout->addWidget(After);
        for (int col = 0; col < 4; ++col)
            Grid->setColumnWidth(col, 80);
        Form.resize(500, 200);
        Form.show();
        Form.activateWindow();
        Settle();
    }
    QPoint Center(int col, int row) const {
        return Grid->visualRect(Grid->model()->index(row, col)).center();
    }
    QColor Pixel(int col, int row) const {
        const QRect rect = Grid->visualRect(Grid->model()->index(row, col));
        // Reads one pixel just inside the cell's bottom-left corner from a fresh grab of the
        // viewport.
        return Grid->viewport()->grab().toImage().pixelColor(rect.left() + 1, rect.bottom() - 1);
    }
};

} // namespace

// Without selection options, a click on a fixed-row cell selects nothing. With them, it selects
// the column below, which is painted in clHighlight only there. A fixed-column cell selects its
// row, and the corner cell (0, 0) selects the whole grid, as (3, 3) shows.
TEST(EnhGridView, SelectionOptionsWorkThroughTheMouseAndKeys) {
    GridForm form;
    TEnhStringGridModel& model = form.Grid->Model();
    Click(form.Grid->viewport(), form.Center(2, 0));
    EXPECT_FALSE(model.IsColSelected(2));
    form.Grid->SetEnhancedOptions(egoColumnSelect | egoRowSelect | egoGridSelect);
    Click(form.Grid->viewport(), form.Center(2, 0));
    EXPECT_TRUE(model.IsColSelected(2));
    EXPECT_EQ(form.Pixel(2, 3), ToQColor(clHighlight));
    EXPECT_NE(form.Pixel(1, 3), ToQColor(clHighlight));
    Click(form.Grid->viewport(), form.Center(0, 1));
    EXPECT_TRUE(model.IsRowSelected(1));
    Click(form.Grid->viewport(), form.Center(0, 0));
    EXPECT_TRUE(model.CellSelected(3, 3));
    // A plain click on (1, 1) after Home ends the whole-grid selection, and Ctrl+A brings it back.
    Key(form.Grid, Qt::Key_Home);
    Click(form.Grid->viewport(), form.Center(1, 1));
    EXPECT_FALSE(model.CellSelected(3, 3));
    Key(form.Grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(model.CellSelected(3, 3));

    // The selection shows after the focus left only with egoAlwaysShowSelection.
    form.After->setFocus();
    Settle();
    EXPECT_NE(form.Pixel(3, 3), ToQColor(clHighlight));
    form.Grid->SetEnhancedOptions(egoAlwaysShowSelection);
    EXPECT_EQ(form.Pixel(3, 3), ToQColor(clHighlight));
}

// With range selection, Shift and the arrows (Home, End) move the far
// corner of the range from the current cell, which stays; a plain arrow
// moves the current cell and the range collapses onto it.
TEST(EnhGridView, ShiftAndArrowsSpanARangeFromTheCurrentCell) {
    GridForm form;
    TEnhStringGridModel& model = form.Grid->Model();
    form.Grid->SetOptions(goRangeSelect);
    Click(form.Grid->viewport(), form.Center(1, 1));
    // The selection as {Left, Top, Right, Bottom}.
    const auto range = [&model] {
        const TGridRect r = model.Selection();
        return std::vector<int>{r.Left, r.Top, r.Right, r.Bottom};
    };
    // From (1, 1), Shift+Right and Shift+Down make the range {1, 1, 2, 2}, while the current cell
    // and the view's current index stay in column 1.
    Key(form.Grid, Qt::Key_Right, Qt::ShiftModifier);
    Key(form.Grid, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(range(), (std::vector<int>{1, 1, 2, 2}));
    EXPECT_EQ(model.Col(), 1);
    EXPECT_EQ(model.Row(), 1);
    EXPECT_EQ(form.Grid->currentIndex().column(), 1);
    EXPECT_TRUE(model.CellSelected(2, 2));
    // Shift+End takes the far corner to the last column, 3.
    Key(form.Grid, Qt::Key_End, Qt::ShiftModifier);
    Key(form.Grid, Qt::Key_Right, Qt::ShiftModifier); // no column beyond the last
    EXPECT_EQ(range(), (std::vector<int>{1, 1, 3, 2}));
    // Four Shift+Left from column 3 would pass column 0, but the range stops at column 1.
    for (int i = 0; i < 4; ++i)
        Key(form.Grid, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(range(), (std::vector<int>{1, 1, 1, 2})) << "the fixed column is no cell of it";
    Key(form.Grid, Qt::Key_Down);
    EXPECT_EQ(model.Row(), 2);
    EXPECT_EQ(range(), (std::vector<int>{1, 2, 1, 2}));
}

// Typing with egoEditing after MoveTo(1, 3) records the cell as the text "1-3", and OnChange has
// fired once by then.
TEST(EnhGridView, EditingReadOnlyColumnsAndModifiedCells) {
    GridForm form;
    TEnhStringGridModel& model = form.Grid->Model();
    int changes = 0;
    model.OnChange = [&] { ++changes; };
    form.Grid->setFocus();
    Settle();
    // Without editing options typing opens no editor; egoEditing alone allows it.
    Type(form.Grid, "x");
    EXPECT_EQ(form.Grid->findChild<QLineEdit*>(), nullptr);
    form.Grid->SetEnhancedOptions(egoEditing);
    model.MoveTo(1, 3);
    form.Grid->setFocus();
    Type(form.Grid, "y");
    Settle();
    EXPECT_NE(form.Grid->findChild<QLineEdit*>(), nullptr);
    EXPECT_EQ(model.ModifiedCells(), (std::vector<std::string>{"1-3"}));
    EXPECT_EQ(changes, 1);

    // Taking the focus away closes the editor. A click followed by a double-click on (2, 2) opens
    // it again, since a real double-click sends a press and release before it.
    QApplication::focusWidget()->clearFocus();
    Settle();
    EXPECT_EQ(form.Grid->findChild<QLineEdit*>(), nullptr);
    form.Grid->setFocus();
    QMouseEvent twice(QEvent::MouseButtonDblClick, form.Center(2, 2),
                      form.Grid->viewport()->mapToGlobal(form.Center(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    Click(form.Grid->viewport(), form.Center(2, 2));
    QApplication::sendEvent(form.Grid->viewport(), &twice);
    Settle();
    EXPECT_NE(form.Grid->findChild<QLineEdit*>(), nullptr);

    // A read-only column shows its editor read-only, in the read-only colour,
    // only with editing and always-show-editor.
    GridForm second;
    // Column 2 is made read-only with left alignment. With goEditing alone, typing opens no editor
    // there and the cell is painted in ReadOnlyBgColor.
    second.Grid->Model().SetColumnStyle(2, {caLeft, true});
    second.Grid->SetOptions(goEditing);
    second.Grid->setFocus();
    second.Grid->Model().MoveTo(2, 1);
    Settle();
    Type(second.Grid, "z");
    Settle();
    EXPECT_EQ(second.Grid->findChild<QLineEdit*>(), nullptr);
    EXPECT_EQ(second.Pixel(2, 2), ToQColor(second.Grid->Model().ReadOnlyBgColor()));
    // Adding goAlwaysShowEditor brings up an editor, but it is read-only and uses the read-only
    // colour as its base.
    second.Grid->SetOptions(goEditing | goAlwaysShowEditor);
    Type(second.Grid, "z");
    Settle();
    auto* editor = second.Grid->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isReadOnly());
    EXPECT_EQ(editor->palette().color(QPalette::Base),
              ToQColor(second.Grid->Model().ReadOnlyBgColor()));
}

TEST(EnhGridView, RightAlignedTextEndsTwoPixelsBeforeTheEdge) {
    GridForm form;
    form.Grid->SetCells(2, 1, "WWW");
    form.Grid->SetCells(1, 1, "WWW");
    form.Grid->Model().SetColumnStyle(2, {caRight, false});
    Settle();
    const QImage image = form.Grid->viewport()->grab().toImage();
    // Finds the first and last pixel columns, relative to the cell's left edge, that hold dark
    // pixels (lightness under 100), taken as the text's ink; -1 means there are none.
    auto inkColumns = [&](int col) {
        const QRect rect = form.Grid->visualRect(form.Grid->model()->index(1, col));
        int first = -1;
        int last = -1;
        for (int x = rect.left(); x <= rect.right(); ++x)
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                if (image.pixelColor(x, y).lightness() < 100) {
                    first = first < 0 ? x - rect.left() : first;
                    last = x - rect.left();
                }
        return std::pair{first, last};
    };
    const auto [leftFirst, leftLast] = inkColumns(1);
    const auto [rightFirst, rightLast] = inkColumns(2);
    // For an 80-pixel column, the right-aligned text must end in pixel column 75, 76 or 77 and
    // start past 26, a third of the width, so it really sits at the right. Left-aligned text
    // starts within 4 pixels.
    const int width = form.Grid->columnWidth(2);
    EXPECT_LE(leftFirst, 4);
    EXPECT_GE(rightLast, width - 2 - 3);
    EXPECT_LT(rightLast, width - 2);
    EXPECT_GT(rightFirst, width / 3);
}

TEST(EnhGridView, TabLeavesTheGridOnTheLastCellAndColumnsMoveWithTheirStyles) {
    GridForm form;
    TEnhStringGridModel& model = form.Grid->Model();
    // With goTabs, Tab moves from column 1 to column 2 and keeps the focus in the grid; from the
    // last cell (3, 3), it hands the focus to After.
    form.Grid->SetOptions(goTabs);
    form.Grid->setFocus();
    Settle();
    Key(form.Grid, Qt::Key_Tab);
    EXPECT_EQ(model.Col(), 2);
    EXPECT_TRUE(form.Grid->hasFocus());
    model.MoveTo(3, 3);
    Key(form.Grid, Qt::Key_Tab);
    Settle();
    EXPECT_TRUE(form.After->hasFocus());

    form.Grid->SetCells(1, 0, "one");
    model.SetColumnStyle(1, {caRight, true});
    // Moving column 1 to position 3 carries its text and its style along, and position 1 ends up
    // with the default style.
    form.Grid->MoveColumn(1, 3);
    EXPECT_EQ(form.Grid->Cells(3, 0), "one");
    EXPECT_EQ(model.ColumnStyle(3), (TColumnStyle{caRight, true}));
    EXPECT_EQ(model.ColumnStyle(1), TColumnStyle{});

    std::vector<std::pair<int, int>> sizes;
    // OnSizeChanged is set just before SetRowCount, and exactly one call, with the pair shown, is
    // expected.
    model.OnSizeChanged = [&](int cols, int rows) { sizes.emplace_back(cols, rows); };
    form.Grid->SetRowCount(6);
    EXPECT_EQ(form.Grid->rowCount(), 6);
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{4, 4}}));
}
