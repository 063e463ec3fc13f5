#include "qarn/Enhgrid.h"

#include <algorithm>

namespace qarn {

namespace {

constexpr int kTextMargin = 2;

std::string CellKey(int col, int row) {
    return std::to_string(col) + "-" + std::to_string(row);
}

// The entry numbered from takes the number to; the entries between shift by one
// towards from's old place.
template <class T> void MoveEntry(std::map<int, T>& entries, int from, int to) {
    if (from == to)
        return;
    std::map<int, T> moved;
    for (const auto& [index, value] : entries) {
        int target = index;
        if (index == from)
            target = to;
        else if (from < to && index > from && index <= to)
            target = index - 1;
        else if (from > to && index >= to && index < from)
            target = index + 1;
        moved[target] = value;
    }
    entries = std::move(moved);
}

} // namespace

TEnhStringGridModel::TEnhStringGridModel(int cols, int rows) : cols_(cols), rows_(rows) {}

void TEnhStringGridModel::Invalidate(int col, int row) const {
    if (OnInvalidate)
        OnInvalidate(col, row);
}

void TEnhStringGridModel::SetColCount(int count) {
    const int old = cols_;
    cols_ = std::max(0, count);
    if (OnSizeChanged)
        OnSizeChanged(old, rows_);
}

void TEnhStringGridModel::SetRowCount(int count) {
    const int old = rows_;
    rows_ = std::max(0, count);
    if (OnSizeChanged)
        OnSizeChanged(cols_, old);
}

bool TEnhStringGridModel::MoveTo(int col, int row) {
    if (col < FixedCols || row < FixedRows || col >= cols_ || row >= rows_)
        return false;
    if (col == col_ && row == row_)
        return true;
    if (OnSelectCell && !OnSelectCell(col, row))
        return false;
    if (OnExitCell)
        OnExitCell(col_, row_);
    Invalidate(col_, row_);
    col_ = col;
    row_ = row;
    Collapse();
    if (OnEnterCell)
        OnEnterCell(col_, row_);
    Invalidate(-1, -1);
    return true;
}

void TEnhStringGridModel::Enter() {
    focused_ = true;
    if (OnEnterCell)
        OnEnterCell(col_, row_);
    if (!(enhancedOptions_ & egoAlwaysShowSelection))
        Invalidate(-1, -1);
}

void TEnhStringGridModel::Exit() {
    focused_ = false;
    if (OnExitCell)
        OnExitCell(col_, row_);
    if (!(enhancedOptions_ & egoAlwaysShowSelection))
        Invalidate(-1, -1);
}

void TEnhStringGridModel::SetEnhancedOptions(TEnhancedGridOptions options) {
    enhancedOptions_ = options;
    Invalidate(-1, -1);
}

void TEnhStringGridModel::SetReadOnlyFont(const TCellFont& font) {
    readOnlyFont_ = font;
    Invalidate(-1, -1);
}

void TEnhStringGridModel::SetReadOnlyBgColor(TColor color) {
    readOnlyBgColor_ = color;
    Invalidate(-1, -1);
}

void TEnhStringGridModel::SelectRow(int row, bool on) {
    headings_.Select(THeadingKind::Row, row, on);
    Invalidate(-1, row);
}

void TEnhStringGridModel::SelectCol(int col, bool on) {
    headings_.Select(THeadingKind::Column, col, on);
    Invalidate(col, -1);
}

void TEnhStringGridModel::SetColumnStyle(int col, TColumnStyle style) {
    columnStyles_[col] = style;
    Invalidate(col, -1);
}

TColumnStyle TEnhStringGridModel::ColumnStyle(int col) const {
    const auto found = columnStyles_.find(col);
    return found == columnStyles_.end() ? TColumnStyle{} : found->second;
}

void TEnhStringGridModel::SetRowReadOnly(int row, bool on) {
    rowReadOnly_[row] = on;
    Invalidate(-1, row);
}

bool TEnhStringGridModel::RowReadOnly(int row) const {
    const auto found = rowReadOnly_.find(row);
    return found != rowReadOnly_.end() && found->second;
}

bool TEnhStringGridModel::CellModified(int col, int row) const {
    return std::find(modified_.begin(), modified_.end(), CellKey(col, row)) != modified_.end();
}

void TEnhStringGridModel::SetCellModified(int col, int row, bool on) {
    const std::string key = CellKey(col, row);
    const auto found = std::find(modified_.begin(), modified_.end(), key);
    if (on && found == modified_.end())
        modified_.push_back(key);
    else if (!on && found != modified_.end())
        modified_.erase(found);
    Invalidate(col, row);
}

void TEnhStringGridModel::MoveColumn(int from, int to) {
    MoveEntry(columnStyles_, from, to);
    Invalidate(-1, -1);
}

void TEnhStringGridModel::MoveRow(int from, int to) {
    MoveEntry(rowReadOnly_, from, to);
    Invalidate(-1, -1);
}

bool TEnhStringGridModel::ReadOnlyCell(int col, int row) const {
    return ColumnStyle(col).ReadOnly || RowReadOnly(row);
}

bool TEnhStringGridModel::CellSelected(int col, int row) const {
    if (col < FixedCols || row < FixedRows)
        return false;
    if (!focused_ && !(enhancedOptions_ & egoAlwaysShowSelection))
        return false;
    if (IsRowSelected(row) || IsColSelected(col))
        return true;
    if (col == col_ && row == row_ && !(Options & goDrawFocusSelected))
        return false;
    return !headings_.Any() && col >= selection_.Left && col <= selection_.Right &&
           row >= selection_.Top && row <= selection_.Bottom;
}

TEnhCellPaint TEnhStringGridModel::CellPaint(int col, int row) const {
    TEnhCellPaint paint;
    paint.Font = Font;
    paint.Alignment = ColumnStyle(col).Alignment;
    if (col < FixedCols || row < FixedRows) {
        paint.Color = FixedColor;
        paint.FontColor = Font.Color;
    } else if (ReadOnlyCell(col, row)) {
        paint.Color = readOnlyBgColor_;
        if (!UseControlReadOnlyFont)
            paint.Font = readOnlyFont_;
        paint.FontColor = paint.Font.Color;
    } else {
        paint.Color = Color;
        paint.FontColor = Font.Color;
    }
    if (CellSelected(col, row)) {
        paint.Selected = true;
        paint.Color = clHighlight;
        paint.FontColor = clHighlightText;
    }
    return paint;
}

int TEnhStringGridModel::TextLeft(const TCellRect& cell, int textWidth, std::uint8_t alignment) {
    switch (alignment) {
    case caRight:
        return cell.Right - kTextMargin - textWidth;
    case caCenter:
        return cell.Left + (cell.Right - cell.Left - textWidth) / 2;
    default:
        return cell.Left + kTextMargin;
    }
}

TEditorShow TEnhStringGridModel::EditorFor(int col, int row, bool editorMode,
                                           bool isActiveControl) const {
    if (ReadOnlyCell(col, row))
        return (Options & goEditing) && (Options & goAlwaysShowEditor) ? TEditorShow::ReadOnly
                                                                       : TEditorShow::None;
    const bool editing =
        ((Options & goEditing) && !(Options & goRowSelect)) || (enhancedOptions_ & egoEditing);
    const bool shown = editing && editorMode && ((Options & goAlwaysShowEditor) || isActiveControl);
    return shown ? TEditorShow::Editable : TEditorShow::None;
}

void TEnhStringGridModel::KeyChar(char32_t ch) {
    // Only a cell the user can edit takes typing.
    if ((ch != 8 && ch < 0x20) || EditorFor(col_, row_, true, true) != TEditorShow::Editable)
        return;
    SetCellModified(col_, row_, true);
    if (OnChange)
        OnChange();
}

void TEnhStringGridModel::SelectAllCells() {
    headings_.Clear();
    selection_ = {FixedCols, FixedRows, cols_ - 1, rows_ - 1};
    corner_ = {rows_ - 1, cols_ - 1};
    Invalidate(-1, -1);
}

bool TEnhStringGridModel::AllSelected() const {
    return selection_.Left == FixedCols && selection_.Top == FixedRows &&
           selection_.Right == cols_ - 1 && selection_.Bottom == rows_ - 1;
}

TKeyResult TEnhStringGridModel::Key(TTableKey key, TShiftState shift) {
    switch (key) {
    case TTableKey::Tab: {
        if (!(Options & goTabs))
            return TKeyResult::NotHandled;
        const bool backwards = (shift & ssShift) != 0;
        if (!backwards && col_ == cols_ - 1 && row_ == rows_ - 1)
            return TKeyResult::FocusNext;
        if (backwards && col_ == FixedCols && row_ == FixedRows)
            return TKeyResult::FocusPrevious;
        int col = col_ + (backwards ? -1 : 1);
        int row = row_;
        if (col >= cols_) {
            col = FixedCols;
            ++row;
        } else if (col < FixedCols) {
            col = cols_ - 1;
            --row;
        }
        MoveTo(col, row);
        return TKeyResult::Handled;
    }
    case TTableKey::CtrlA:
        SelectAllCells();
        return TKeyResult::Handled;
    case TTableKey::Home:
    case TTableKey::End:
    case TTableKey::Left:
    case TTableKey::Right:
    case TTableKey::Up:
    case TTableKey::Down:
        if ((Options & goRangeSelect) && shift == ssShift) {
            headings_.Clear();
            MoveCorner(key);
            return TKeyResult::Handled;
        }
        if (shift == 0 && headings_.Any()) {
            headings_.Clear();
            Invalidate(-1, -1);
        }
        return TKeyResult::NotHandled;
    default:
        return TKeyResult::NotHandled;
    }
}

void TEnhStringGridModel::MouseDown(int col, int row, TShiftState shift) {
    if (col < 0 || row < 0 || col >= cols_ || row >= rows_)
        return;
    const bool fixedCol = col < FixedCols;
    const bool fixedRow = row < FixedRows;
    if (!fixedCol && !fixedRow) {
        headings_.Clear();
        if ((Options & goRangeSelect) && (shift & ssShift)) {
            SpanTo(col, row);
        } else {
            MoveTo(col, row);
            Collapse();
        }
        cellDragging_ = (Options & goRangeSelect) != 0;
    } else if (fixedCol && fixedRow) {
        if (!(enhancedOptions_ & egoGridSelect))
            return;
        headings_.Clear();
        if ((shift & ssCtrl) && AllSelected())
            Collapse();
        else
            SelectAllCells();
    } else {
        const THeadingKind kind = fixedRow ? THeadingKind::Column : THeadingKind::Row;
        if (kind == THeadingKind::Column ? !(enhancedOptions_ & egoColumnSelect)
                                         : !(enhancedOptions_ & egoRowSelect))
            return;
        const int index = kind == THeadingKind::Column ? col : row;
        if (headings_.Click(kind, index, (shift & ssShift) != 0, (shift & ssCtrl) != 0)) {
            Collapse();
            if (kind == THeadingKind::Column)
                MoveTo(col, row_);
            else
                MoveTo(col_, row);
        }
    }
    Invalidate(-1, -1);
}

void TEnhStringGridModel::SpanTo(int col, int row) {
    corner_ = {row, col};
    selection_ = {std::min(col_, col), std::min(row_, row), std::max(col_, col),
                  std::max(row_, row)};
    Invalidate(-1, -1);
}

void TEnhStringGridModel::MoveCorner(TTableKey key) {
    int col = corner_.Col;
    int row = corner_.Row;
    switch (key) {
    case TTableKey::Left:
        --col;
        break;
    case TTableKey::Right:
        ++col;
        break;
    case TTableKey::Up:
        --row;
        break;
    case TTableKey::Down:
        ++row;
        break;
    case TTableKey::Home:
        col = FixedCols;
        break;
    default: // End
        col = cols_ - 1;
        break;
    }
    SpanTo(std::clamp(col, FixedCols, std::max(FixedCols, cols_ - 1)),
           std::clamp(row, FixedRows, std::max(FixedRows, rows_ - 1)));
}

void TEnhStringGridModel::MouseMove(int col, int row) {
    if (cellDragging_ && col >= FixedCols && row >= FixedRows && col < cols_ && row < rows_) {
        SpanTo(col, row);
        return;
    }
    if (!headings_.Dragging())
        return;
    if (headings_.StartKind() == THeadingKind::Column && col >= FixedCols && col < cols_)
        headings_.Drag(col);
    else if (headings_.StartKind() == THeadingKind::Row && row >= FixedRows && row < rows_)
        headings_.Drag(row);
    Invalidate(-1, -1);
}

void TEnhStringGridModel::MouseUp(int col, int row) {
    headings_.Release();
    cellDragging_ = false;
    if (col >= FixedCols && row >= FixedRows && col < cols_ && row < rows_)
        lastMouse_ = {row, col};
}

} // namespace qarn
