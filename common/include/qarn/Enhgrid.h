// The enhanced string grid without a toolkit: a string grid (fixed rows and
// columns first, a current cell and a selection rectangle) with selection of
// whole rows and columns by their headings, select-all, per-column alignment
// and read-only flags, per-row read-only flags, read-only colouring, a record
// of modified cells, enter and exit events per cell and Tab leaving the grid
// at its ends. Cells are addressed (column, row) as the string grid does.
#pragma once

#include "qarn/C_Table.h"
#include "qarn/L_GridCopy.h"
#include "qarn/L_HeadSel.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qarn {

enum TEnhancedGridOption : unsigned {
    egoColumnSelect = 1,
    egoRowSelect = 2,
    egoGridSelect = 4,
    egoEditing = 8,
    egoAlwaysShowSelection = 16
};
using TEnhancedGridOptions = unsigned;

// The string grid's own options that the additions look at.
enum TGridOption : unsigned {
    goEditing = 1,
    goRowSelect = 2,
    goAlwaysShowEditor = 4,
    goTabs = 8,
    goDrawFocusSelected = 16,
    goRangeSelect = 32
};
using TGridOptions = unsigned;

enum TColumnAlignment : std::uint8_t { caLeft = 0, caRight = 1, caCenter = 2 };

struct TColumnStyle {
    std::uint8_t Alignment = caLeft;
    bool ReadOnly = false;
    bool operator==(const TColumnStyle&) const = default;
};

struct TCellRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct TEnhCellPaint {
    TColor Color = clWindow;
    TColor FontColor = clWindowText;
    TCellFont Font;
    std::uint8_t Alignment = caLeft;
    bool Selected = false;
};

enum class TEditorShow { None, ReadOnly, Editable };

class TEnhStringGridModel {
public:
    TEnhStringGridModel(int cols, int rows);

    // --- The string grid's part --------------------------------------------------
    int ColCount() const { return cols_; }
    int RowCount() const { return rows_; }
    // OnSizeChanged follows with the old counts.
    void SetColCount(int count);
    void SetRowCount(int count);
    int FixedCols = 1;
    int FixedRows = 1;
    TGridOptions Options = 0;
    int Col() const { return col_; }
    int Row() const { return row_; }
    TGridRect Selection() const { return selection_; }
    // Moves the current cell when OnSelectCell allows it: exit and enter events.
    bool MoveTo(int col, int row);
    bool Focused() const { return focused_; }
    void Enter();
    void Exit();
    TColor Color = clWindow;
    TColor FixedColor = clBtnFace;
    TCellFont Font;
    static constexpr int kDefaultRowHeight = 20;

    // --- The additions --------------------------------------------------------------
    TEnhancedGridOptions EnhancedOptions() const { return enhancedOptions_; }
    void SetEnhancedOptions(TEnhancedGridOptions options);
    const TCellFont& ReadOnlyFont() const { return readOnlyFont_; }
    void SetReadOnlyFont(const TCellFont& font);
    TColor ReadOnlyBgColor() const { return readOnlyBgColor_; }
    void SetReadOnlyBgColor(TColor color);
    bool UseControlReadOnlyFont = true;

    bool IsRowSelected(int row) const { return headings_.IsSelected(THeadingKind::Row, row); }
    bool IsColSelected(int col) const { return headings_.IsSelected(THeadingKind::Column, col); }
    void SelectRow(int row, bool on);
    void SelectCol(int col, bool on);

    void SetColumnStyle(int col, TColumnStyle style);
    TColumnStyle ColumnStyle(int col) const;
    void SetRowReadOnly(int row, bool on);
    bool RowReadOnly(int row) const;

    // Keys "column-row" of the modified cells, in the order they were marked.
    const std::vector<std::string>& ModifiedCells() const { return modified_; }
    bool CellModified(int col, int row) const;
    void SetCellModified(int col, int row, bool on);

    // Keeps column styles and row flags with their column or row.
    void MoveColumn(int from, int to);
    void MoveRow(int from, int to);

    // --- Painting and editing -----------------------------------------------------------
    TEnhCellPaint CellPaint(int col, int row) const;
    bool CellSelected(int col, int row) const;
    // Where the text of a cell starts; its top is kTextTop below the cell's.
    static int TextLeft(const TCellRect& cell, int textWidth, std::uint8_t alignment);
    static constexpr int kTextTop = 2;
    // Whether the in-place editor shows on a cell, and how.
    TEditorShow EditorFor(int col, int row, bool editorMode, bool isActiveControl) const;

    // --- The user -----------------------------------------------------------------------
    // A typed character; Backspace and printable characters mark the current
    // cell, when it can be edited.
    void KeyChar(char32_t ch);
    // Tab and Ctrl+A are handled here. With goRangeSelect, Shift and an arrow,
    // Home or End moves the far corner of the selection rectangle (the
    // current cell stays); the movement keys without modifiers clear the row
    // and column selections and are left to the window.
    TKeyResult Key(TTableKey key, TShiftState shift);
    // Left button, not a double click; a column or row of -1 is outside the
    // cells. With goRangeSelect, shift+click and dragging over the cells span
    // the selection rectangle from the current cell.
    void MouseDown(int col, int row, TShiftState shift);
    void MouseMove(int col, int row);
    void MouseUp(int col, int row);
    TCellPos LastMouseCell() const { return lastMouse_; }

    // --- Events ---------------------------------------------------------------------------
    std::function<void()> OnChange;
    std::function<void(int oldColCount, int oldRowCount)> OnSizeChanged;
    std::function<void(int col, int row)> OnEnterCell;
    std::function<void(int col, int row)> OnExitCell;
    // Whether the current cell may move to (col, row).
    std::function<bool(int col, int row)> OnSelectCell;
    // A cell, a whole row or column (the other -1), or everything (both -1) needs repainting.
    std::function<void(int col, int row)> OnInvalidate;

private:
    bool ReadOnlyCell(int col, int row) const;
    void Invalidate(int col, int row) const;
    void SelectAllCells();
    bool AllSelected() const;
    void Collapse() {
        corner_ = {row_, col_};
        selection_ = {col_, row_, col_, row_};
    }
    // The rectangle from the current cell to (col, row), its far corner.
    void SpanTo(int col, int row);
    // Shift with a movement key: the far corner moves one step, or to the
    // first or last column.
    void MoveCorner(TTableKey key);

    int cols_;
    int rows_;
    int col_ = 1;
    int row_ = 1;
    TGridRect selection_{1, 1, 1, 1};
    TCellPos corner_{1, 1};
    bool focused_ = false;
    TEnhancedGridOptions enhancedOptions_ = 0;
    TCellFont readOnlyFont_;
    TColor readOnlyBgColor_ = GetReadOnlyColor();
    THeadingSelection headings_;
    std::map<int, TColumnStyle> columnStyles_;
    std::map<int, bool> rowReadOnly_;
    std::vector<std::string> modified_;
    TCellPos lastMouse_{-1, -1};
    bool cellDragging_ = false;
};

} // namespace qarn
