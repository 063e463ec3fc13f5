// The maker's editable table without a toolkit: one cell contents object per
// cell (of the class the column's cell component needs), colours by access,
// selection and multi-value state, and a selection model of whole rows, whole
// columns, a cell range or everything. Rows and columns count from 0; the
// locked (heading) rows and columns come first. The window of a table shows
// what CellAttributes answers and hands the user's keys and clicks to it.
#pragma once

#include "plat/Exceptions.h"
#include "qarn/C_QARN.h"
#include "qarn/L_GridCopy.h"
#include "qarn/L_HeadSel.h"
#include "qarn/L_MEList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qarn {

class TqarnCustomTable;

enum TCellAdjust { otaDefault, otaLeft, otaCenter, otaRight };

struct TCellFont {
    std::string Name = "MS Sans Serif";
    int Size = 8;
    bool Bold = false;
    bool Italic = false;
    TColor Color = clWindowText;
    bool operator==(const TCellFont&) const = default;
};

struct TqarnCellAttributes {
    bool ReadOnly = false;
    TCellAdjust Adjust = otaDefault;
    // Null: the table's font.
    std::shared_ptr<const TCellFont> Font;
};

// A picture a bitmap cell shows; the window's own kind of picture derives.
class TCellGraphic {
public:
    virtual ~TCellGraphic() = default;
};

enum class TCellContentsKind { Integer, Double, String, Boolean, Bitmap };

// Raised for a column whose cell component the table cannot hold.
class EOvcEditorError : public plat::Exception {
public:
    explicit EOvcEditorError(const std::string& message) : plat::Exception(message) {}
};
// Raised by SetAsString of contents that hold no text.
class EInvalidDataType : public plat::Exception {
public:
    EInvalidDataType() : plat::Exception("Invalid data type") {}
};

class TqarnBaseCellContents;

// A column's cell component: it decides the class of the column's contents
// and turns contents into the text painted. Components that are not the
// maker's cells keep ContentsKind empty; the table refuses them.
class TqarnTableCell {
public:
    virtual ~TqarnTableCell() = default;
    virtual bool HasContentsKind() const { return false; }
    virtual TCellContentsKind ContentsKind() const { return TCellContentsKind::String; }
    // Cells of a read-only component are skipped by Tab.
    virtual bool ReadOnly() const { return false; }
    virtual std::string CellText(const TqarnBaseCellContents& contents) const;
    // The background of a bitmap column.
    TColor Color = clWindow;
};

class TqarnBaseCellContents {
public:
    TqarnBaseCellContents(TqarnCustomTable& table, int row, int col);
    virtual ~TqarnBaseCellContents() = default;
    TqarnBaseCellContents(const TqarnBaseCellContents&) = delete;
    TqarnBaseCellContents& operator=(const TqarnBaseCellContents&) = delete;

    virtual TCellContentsKind Kind() const = 0;
    virtual void SetAsString(const std::string& text);
    virtual std::string GetAsString() const;
    // Empties the multi-values and resets attributes, modified flag and text.
    virtual void Clear();

    int Row() const { return row_; }
    int Col() const { return col_; }
    TqarnCustomTable& Table() const { return table_; }
    TqarnCellAttributes Attributes;
    bool Modified = false;

    // The number of multi-values and whether they are all equal (true
    // without values); neither makes the list.
    int MultiCount() const { return multi_ ? multi_->Count() : 0; }
    bool MultiAllEqual() const { return !multi_ || multi_->AllEqual(); }

protected:
    friend class TqarnCustomTable;
    // Repaints the cell.
    void Changed() const;
    // The multi-value list of the contents' kind, made when first asked for.
    template <class TList> TList& MakeList() {
        if (!multi_) {
            multi_ = std::make_unique<TList>();
            multi_->OnChange = [this] { Changed(); };
        }
        return static_cast<TList&>(*multi_);
    }
    // The first multi-value when the list holds values, else value.
    template <class TList, class T> T FirstOr(const T& value) const {
        return multi_ && multi_->HasValues() ? static_cast<const TList&>(*multi_).Value(0) : value;
    }

    TqarnCustomTable& table_;
    int row_;
    int col_;
    std::string storedText_;
    std::unique_ptr<TMEItems> multi_;
};

class TqarnIntegerCellContents : public TqarnBaseCellContents {
public:
    using TqarnBaseCellContents::TqarnBaseCellContents;
    TCellContentsKind Kind() const override { return TCellContentsKind::Integer; }
    // Takes text as an integer, 0 when it does not convert.
    void SetAsString(const std::string& text) override;
    void Clear() override;
    // The first multi-value when there are values, else the value.
    std::int32_t Value() const;
    void SetValue(std::int32_t value);
    TMEIntegers& MultiValues() { return MakeList<TMEIntegers>(); }

private:
    std::int32_t value_ = 0;
};

class TqarnDoubleCellContents : public TqarnBaseCellContents {
public:
    using TqarnBaseCellContents::TqarnBaseCellContents;
    TCellContentsKind Kind() const override { return TCellContentsKind::Double; }
    // Takes text as a number under the current decimal separator, 0 when it does not convert.
    void SetAsString(const std::string& text) override;
    void Clear() override;
    double Value() const;
    void SetValue(double value);
    // Compared at the column cell's number of decimals.
    TMEDoubles& MultiValues();

private:
    double value_ = 0;
};

class TqarnStringCellContents : public TqarnBaseCellContents {
public:
    using TqarnBaseCellContents::TqarnBaseCellContents;
    TCellContentsKind Kind() const override { return TCellContentsKind::String; }
    void SetAsString(const std::string& text) override { SetValue(text); }
    // The first multi-value, else the string.
    std::string GetAsString() const override { return Value(); }
    void Clear() override;
    std::string Value() const;
    void SetValue(const std::string& value);
    TMEStrings& MultiValues() { return MakeList<TMEStrings>(); }

private:
    std::string value_;
};

class TqarnBooleanCellContents : public TqarnBaseCellContents {
public:
    using TqarnBaseCellContents::TqarnBaseCellContents;
    TCellContentsKind Kind() const override { return TCellContentsKind::Boolean; }
    void SetAsString(const std::string&) override { throw EInvalidDataType(); }
    // "True" or "False".
    std::string GetAsString() const override { return Value() ? "True" : "False"; }
    void Clear() override;
    bool Value() const;
    void SetValue(bool value);
    TMEBooleans& MultiValues() { return MakeList<TMEBooleans>(); }

private:
    bool value_ = false;
};

class TqarnBitmapCellContents : public TqarnBaseCellContents {
public:
    using TqarnBaseCellContents::TqarnBaseCellContents;
    TCellContentsKind Kind() const override { return TCellContentsKind::Bitmap; }
    void SetAsString(const std::string&) override { throw EInvalidDataType(); }
    // Not owned.
    const TCellGraphic* Bitmap() const { return bitmap_; }
    void SetBitmap(const TCellGraphic* bitmap);

private:
    const TCellGraphic* bitmap_ = nullptr;
};

enum TSelGridOption : unsigned {
    dtsColumnSelect = 1,
    dtsRowSelect = 2,
    dtsGridSelect = 4,
    dtsRangeSelect = 8,
    dtsAlwaysShowSelection = 16
};
using TSelGridOptions = unsigned;

enum TTableOption : unsigned {
    otoTabToArrow = 1,
    otoEnterToArrow = 2,
    otoAlwaysEditing = 4,
    otoBrowseRow = 8
};
using TTableOptions = unsigned;

struct TTableColors {
    TColor ActiveFocused = clHighlight;
    TColor ActiveFocusedText = clHighlightText;
    TColor Editing = clWindow;
    TColor EditingText = clWindowText;
    TColor Locked = clBtnFace;
    TColor LockedText = clWindowText;
    TColor Selected = clHighlight;
    TColor SelectedText = clHighlightText;
};

// How a cell is painted.
struct TCellPaint {
    TColor Color = clWindow;
    TColor FontColor = clWindowText;
    bool ReadOnly = false;
    TCellAdjust Adjust = otaDefault;
    std::shared_ptr<const TCellFont> Font;
};

enum TShiftFlag : unsigned { ssShift = 1, ssCtrl = 2 };
using TShiftState = unsigned;

enum class TTableKey {
    Tab,
    Enter,
    Escape,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    CtrlA
};

// What became of a key.
enum class TKeyResult {
    Handled,
    // Not the table's key: the window handles it as it would.
    NotHandled,
    // The focus goes to the next or previous control of the form.
    FocusNext,
    FocusPrevious,
    // Passed to the parent window (a page control switches pages).
    ToParent
};

struct TCellPos {
    int Row = 0;
    int Col = 0;
    bool operator==(const TCellPos&) const = default;
};

class TqarnCustomTable : public TTableGridCells {
public:
    explicit TqarnCustomTable(TqarnController* controller);
    ~TqarnCustomTable() override;
    TqarnCustomTable(const TqarnCustomTable&) = delete;
    TqarnCustomTable& operator=(const TqarnCustomTable&) = delete;

    TqarnController* Controller() const { return controller_; }

    // --- Shape -----------------------------------------------------------------
    int RowCount() const override { return rowCount_; }
    void SetRowCount(int count);
    int ColCount() const override { return static_cast<int>(columns_.size()); }
    void SetColCount(int count);
    int LockedRows() const override { return lockedRows_; }
    int LockedCols() const override { return lockedCols_; }
    void SetLockedRows(int count);
    void SetLockedCols(int count);
    // A column's cell component (not owned); null gives the default string cell.
    // Raises EOvcEditorError for a component the table cannot hold.
    void SetColumnCell(int col, TqarnTableCell* cell);
    // The component that paints and edits the column.
    TqarnTableCell& ColumnCell(int col) const;
    void SetColumnHidden(int col, bool hidden);
    void SetRowHidden(int row, bool hidden);
    bool ColumnHidden(int col) const;
    bool RowHidden(int row) const;

    // Reported inserts, deletes and exchanges of single rows and columns.
    void InsertRow(int row);
    void DeleteRow(int row);
    void ExchangeRows(int a, int b);
    void InsertColumn(int col);
    void DeleteColumn(int col);
    void ExchangeColumns(int a, int b);

    // --- Contents ----------------------------------------------------------------
    // Null outside the matrix.
    TqarnBaseCellContents* Contents(int row, int col);
    // The contents' text (GetAsString), as a copy of the table takes it.
    std::string CellText(int row, int col) const override;
    // The text painted: locked cells show their contents' text, data cells
    // what their column's cell makes of the contents.
    std::string PaintText(int row, int col) const;

    // --- Appearance and state ------------------------------------------------------
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    TTableOptions Options = otoTabToArrow | otoAlwaysEditing;
    TSelGridOptions SelOptions() const { return selOptions_; }
    void SetSelOptions(TSelGridOptions options);
    TColor Color = clWindow;
    TColor FontColor = clWindowText;
    TTableColors Colors;
    TCellPaint CellAttributes(int row, int col);

    bool Focused() const { return focused_; }
    void Enter();
    void Exit();
    void SetEnabled(bool enabled);
    // The window started or stopped an in-place edit of the active cell.
    bool Editing() const { return editing_; }
    void SetEditing(bool editing) { editing_ = editing; }
    // Asks the window to start editing the active cell, or to stop (and
    // save); stopping answers false when the editor refused its text, which
    // keeps the edit, and the active cell, where they are.
    std::function<void()> OnStartEditing;
    std::function<bool(bool save)> OnStopEditing;
    // A cell, or everything (row and column -1), needs repainting.
    std::function<void(int row, int col)> OnInvalidate;
    // The active cell moved.
    std::function<void()> OnActiveCellChanged;

    TCellPos ActiveCell() const { return active_; }
    // False when the cell is no data cell or the edit in progress refused to stop.
    bool SetActiveCell(int row, int col);
    // Whether the cell takes input (contents and component not read-only).
    bool CellEditable(int row, int col);

    // --- Selection ---------------------------------------------------------------
    bool HasSelection() const override;
    bool IsRowSelected(int row) const override;
    bool IsColSelected(int col) const override;
    TGridRect SelectedRange() const override;
    bool IsCellSelected(int row, int col) const;
    void ClearSelection();
    const THeadingSelection& Headings() const { return headings_; }

    // --- The user ----------------------------------------------------------------
    // A left-button press on a cell (locked cells included); a row or column of
    // -1 is outside the cells. Ignored while the window resizes or moves.
    void MouseDown(int row, int col, TShiftState shift);
    void MouseMove(int row, int col);
    void MouseUp(int row, int col);
    TCellPos LastMouseCell() const { return lastMouse_; }
    TKeyResult Key(TTableKey key, TShiftState shift);

    // The cell after (or before) the active one that takes input.
    bool NextEditableCell(bool backwards, TCellPos& cell);

private:
    friend class TqarnBaseCellContents;
    using TColumnContents = std::vector<std::unique_ptr<TqarnBaseCellContents>>;
    struct TColumn {
        TqarnTableCell* Cell = nullptr;
        bool Hidden = false;
        TColumnContents Rows;
    };

    void Invalidate(int row, int col) const;
    void InvalidateAll() const { Invalidate(-1, -1); }
    TCellContentsKind KindFor(int row, int col) const;
    std::unique_ptr<TqarnBaseCellContents> MakeContents(int row, int col) const;
    // Whether string contents of the cell are read-only: locked rows, the
    // default cell and read-only string cells.
    bool StringReadOnly(int row, int col) const;
    void RebuildMatrix();
    void Renumber();
    void Collapse();
    void MoveActive(int row, int col, TShiftState shift);
    // Stops an edit in progress, saving it; false when the editor refused.
    bool StopEdit();
    bool IsData(int row, int col) const {
        return row >= lockedRows_ && row < rowCount_ && col >= lockedCols_ && col < ColCount();
    }

    TqarnController* controller_;
    std::unique_ptr<TqarnTableCell> defaultCell_;
    // Paints the locked cells.
    std::unique_ptr<TqarnTableCell> headingCell_;
    std::vector<TColumn> columns_;
    std::vector<bool> hiddenRows_;
    int rowCount_ = 0;
    int lockedRows_ = 1;
    int lockedCols_ = 1;
    bool readOnly_ = false;
    TSelGridOptions selOptions_ = 0;
    bool focused_ = false;
    bool editing_ = false;
    TCellPos active_{1, 1};
    TCellPos anchor_{1, 1};
    TCellPos moving_{1, 1};
    THeadingSelection headings_;
    bool rangeDragging_ = false;
    TCellPos lastMouse_{-1, -1};
};

} // namespace qarn
