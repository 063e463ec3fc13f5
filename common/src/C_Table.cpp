#include "qarn/C_Table.h"

#include "plat/Text.h"
#include "qarn/C_TCells.h"
#include "qarn/L_FloatText.h"

#include <algorithm>
#include <utility>

namespace qarn {

namespace {
constexpr int kDefaultCellMaxLength = 254;
} // namespace

// --- Cell contents ---------------------------------------------------------------

std::string TqarnTableCell::CellText(const TqarnBaseCellContents& contents) const {
    // Numbers are formatted by their own cells; another cell has no text for them.
    const TCellContentsKind kind = contents.Kind();
    if (kind == TCellContentsKind::Integer || kind == TCellContentsKind::Double)
        return {};
    return contents.GetAsString();
}

TqarnBaseCellContents::TqarnBaseCellContents(TqarnCustomTable& table, int row, int col)
    : table_(table), row_(row), col_(col) {}

void TqarnBaseCellContents::SetAsString(const std::string& text) {
    storedText_ = text;
    Changed();
}

std::string TqarnBaseCellContents::GetAsString() const {
    const TCellContentsKind kind = Kind();
    if (kind == TCellContentsKind::Integer || kind == TCellContentsKind::Double)
        return table_.ColumnCell(col_).CellText(*this);
    return storedText_;
}

void TqarnBaseCellContents::Clear() {
    if (multi_)
        multi_->Clear();
    Attributes = TqarnCellAttributes{};
    Modified = false;
    storedText_.clear();
    Changed();
}

void TqarnBaseCellContents::Changed() const {
    table_.Invalidate(row_, col_);
}

void TqarnIntegerCellContents::SetAsString(const std::string& text) {
    storedText_ = text;
    std::int32_t value = 0;
    value_ = plat::TryStrToInt(text, value) ? value : 0;
    Changed();
}

void TqarnIntegerCellContents::Clear() {
    TqarnBaseCellContents::Clear();
    const auto* cell = dynamic_cast<const TqarnTCIntegerEdit*>(&table_.ColumnCell(col_));
    value_ = cell ? cell->EmptyValue : 0;
}

std::int32_t TqarnIntegerCellContents::Value() const {
    return FirstOr<TMEIntegers>(value_);
}

void TqarnIntegerCellContents::SetValue(std::int32_t value) {
    value_ = value;
    Changed();
}

TMEDoubles& TqarnDoubleCellContents::MultiValues() {
    const bool made = !multi_;
    TMEDoubles& list = MakeList<TMEDoubles>();
    if (made)
        if (const auto* cell = dynamic_cast<const TqarnTCDoubleEdit*>(&table_.ColumnCell(col_)))
            list.Decimals = cell->NumberOfDecimals;
    return list;
}

void TqarnDoubleCellContents::SetAsString(const std::string& text) {
    storedText_ = text;
    double value = 0;
    value_ = plat::TryStrToFloat(text, value, GetDecimalSeparator()) ? value : 0;
    Changed();
}

void TqarnDoubleCellContents::Clear() {
    TqarnBaseCellContents::Clear();
    const auto* cell = dynamic_cast<const TqarnTCDoubleEdit*>(&table_.ColumnCell(col_));
    value_ = cell ? cell->EmptyValue : 0;
}

double TqarnDoubleCellContents::Value() const {
    return FirstOr<TMEDoubles>(value_);
}

void TqarnDoubleCellContents::SetValue(double value) {
    value_ = value;
    Changed();
}

void TqarnStringCellContents::Clear() {
    TqarnBaseCellContents::Clear();
    value_.clear();
}

std::string TqarnStringCellContents::Value() const {
    return FirstOr<TMEStrings>(value_);
}

void TqarnStringCellContents::SetValue(const std::string& value) {
    value_ = value;
    Changed();
}

void TqarnBooleanCellContents::Clear() {
    TqarnBaseCellContents::Clear();
    value_ = false;
}

bool TqarnBooleanCellContents::Value() const {
    return FirstOr<TMEBooleans>(value_);
}

void TqarnBooleanCellContents::SetValue(bool value) {
    value_ = value;
    Changed();
}

void TqarnBitmapCellContents::SetBitmap(const TCellGraphic* bitmap) {
    bitmap_ = bitmap;
    Changed();
}

// --- The table: shape and contents ---------------------------------------------------

TqarnCustomTable::TqarnCustomTable(TqarnController* controller) : controller_(controller) {
    auto cell = std::make_unique<TqarnTCStringEdit>();
    cell->SetReadOnly(true);
    cell->MaxLength = kDefaultCellMaxLength;
    defaultCell_ = std::move(cell);
    headingCell_ = std::make_unique<TqarnTCColHead>();
}

TqarnCustomTable::~TqarnCustomTable() {
    // The contents repaint through the table; no window is told while it goes.
    OnInvalidate = nullptr;
    columns_.clear();
}

void TqarnCustomTable::Invalidate(int row, int col) const {
    if (OnInvalidate)
        OnInvalidate(row, col);
}

TqarnTableCell& TqarnCustomTable::ColumnCell(int col) const {
    if (col < 0 || col >= ColCount() || !columns_[static_cast<std::size_t>(col)].Cell)
        return *defaultCell_;
    return *columns_[static_cast<std::size_t>(col)].Cell;
}

TCellContentsKind TqarnCustomTable::KindFor(int row, int col) const {
    if (row < lockedRows_ || !columns_[static_cast<std::size_t>(col)].Cell)
        return TCellContentsKind::String;
    return columns_[static_cast<std::size_t>(col)].Cell->ContentsKind();
}

std::unique_ptr<TqarnBaseCellContents> TqarnCustomTable::MakeContents(int row, int col) const {
    auto& self = const_cast<TqarnCustomTable&>(*this);
    std::unique_ptr<TqarnBaseCellContents> contents;
    switch (KindFor(row, col)) {
    case TCellContentsKind::Integer:
        contents = std::make_unique<TqarnIntegerCellContents>(self, row, col);
        break;
    case TCellContentsKind::Double:
        contents = std::make_unique<TqarnDoubleCellContents>(self, row, col);
        break;
    case TCellContentsKind::Boolean:
        contents = std::make_unique<TqarnBooleanCellContents>(self, row, col);
        break;
    case TCellContentsKind::Bitmap:
        contents = std::make_unique<TqarnBitmapCellContents>(self, row, col);
        break;
    case TCellContentsKind::String:
        contents = std::make_unique<TqarnStringCellContents>(self, row, col);
        contents->Attributes.ReadOnly = StringReadOnly(row, col);
        break;
    }
    return contents;
}

bool TqarnCustomTable::StringReadOnly(int row, int col) const {
    const TqarnTableCell* cell = columns_[static_cast<std::size_t>(col)].Cell;
    return row < lockedRows_ || !cell || cell->ReadOnly();
}

// Contents are made when a cell is first asked for, so that a large table
// costs nothing for cells nobody has filled or looked at; an existing object
// of the wrong class is replaced.
void TqarnCustomTable::RebuildMatrix() {
    for (std::size_t col = 0; col < columns_.size(); ++col) {
        TColumnContents& rows = columns_[col].Rows;
        rows.resize(static_cast<std::size_t>(rowCount_));
        for (std::size_t row = 0; row < rows.size(); ++row)
            if (rows[row] &&
                rows[row]->Kind() != KindFor(static_cast<int>(row), static_cast<int>(col)))
                rows[row].reset();
    }
    hiddenRows_.resize(static_cast<std::size_t>(rowCount_));
    active_.Row = std::clamp(active_.Row, lockedRows_, std::max(lockedRows_, rowCount_ - 1));
    active_.Col = std::clamp(active_.Col, lockedCols_, std::max(lockedCols_, ColCount() - 1));
    Collapse();
    InvalidateAll();
}

void TqarnCustomTable::Renumber() {
    for (std::size_t col = 0; col < columns_.size(); ++col)
        for (std::size_t row = 0; row < columns_[col].Rows.size(); ++row)
            if (TqarnBaseCellContents* contents = columns_[col].Rows[row].get()) {
                contents->row_ = static_cast<int>(row);
                contents->col_ = static_cast<int>(col);
            }
}

void TqarnCustomTable::SetRowCount(int count) {
    rowCount_ = std::max(0, count);
    RebuildMatrix();
}

void TqarnCustomTable::SetColCount(int count) {
    columns_.resize(static_cast<std::size_t>(std::max(0, count)));
    RebuildMatrix();
}

void TqarnCustomTable::SetLockedRows(int count) {
    lockedRows_ = std::max(0, count);
    RebuildMatrix();
}

void TqarnCustomTable::SetLockedCols(int count) {
    lockedCols_ = std::max(0, count);
    RebuildMatrix();
}

void TqarnCustomTable::SetColumnCell(int col, TqarnTableCell* cell) {
    if (col < 0 || col >= ColCount())
        return;
    if (cell && !cell->HasContentsKind())
        throw EOvcEditorError("Invalid control for qarnTable");
    columns_[static_cast<std::size_t>(col)].Cell = cell;
    RebuildMatrix();
    // String contents that stay take the access of their new cell.
    TColumnContents& rows = columns_[static_cast<std::size_t>(col)].Rows;
    for (int row = lockedRows_; row < rowCount_; ++row)
        if (TqarnBaseCellContents* contents = rows[static_cast<std::size_t>(row)].get();
            contents && contents->Kind() == TCellContentsKind::String)
            contents->Attributes.ReadOnly = StringReadOnly(row, col);
}

void TqarnCustomTable::SetColumnHidden(int col, bool hidden) {
    if (col >= 0 && col < ColCount())
        columns_[static_cast<std::size_t>(col)].Hidden = hidden;
    InvalidateAll();
}

void TqarnCustomTable::SetRowHidden(int row, bool hidden) {
    if (row >= 0 && row < rowCount_)
        hiddenRows_[static_cast<std::size_t>(row)] = hidden;
    InvalidateAll();
}

bool TqarnCustomTable::ColumnHidden(int col) const {
    return col >= 0 && col < ColCount() && columns_[static_cast<std::size_t>(col)].Hidden;
}

bool TqarnCustomTable::RowHidden(int row) const {
    return row >= 0 && row < rowCount_ && hiddenRows_[static_cast<std::size_t>(row)];
}

void TqarnCustomTable::InsertRow(int row) {
    if (row < 0 || row > rowCount_)
        return;
    for (TColumn& column : columns_)
        column.Rows.insert(column.Rows.begin() + row, nullptr);
    hiddenRows_.insert(hiddenRows_.begin() + row, false);
    ++rowCount_;
    Renumber();
    InvalidateAll();
}

void TqarnCustomTable::DeleteRow(int row) {
    if (row < 0 || row >= rowCount_)
        return;
    for (TColumn& column : columns_)
        column.Rows.erase(column.Rows.begin() + row);
    hiddenRows_.erase(hiddenRows_.begin() + row);
    --rowCount_;
    Renumber();
    RebuildMatrix();
}

void TqarnCustomTable::ExchangeRows(int a, int b) {
    if (a < 0 || b < 0 || a >= rowCount_ || b >= rowCount_)
        return;
    for (TColumn& column : columns_)
        std::swap(column.Rows[static_cast<std::size_t>(a)],
                  column.Rows[static_cast<std::size_t>(b)]);
    Renumber();
    InvalidateAll();
}

void TqarnCustomTable::InsertColumn(int col) {
    if (col < 0 || col > ColCount())
        return;
    TColumn column;
    column.Rows.resize(static_cast<std::size_t>(rowCount_));
    columns_.insert(columns_.begin() + col, std::move(column));
    Renumber();
    InvalidateAll();
}

void TqarnCustomTable::DeleteColumn(int col) {
    if (col < 0 || col >= ColCount())
        return;
    columns_.erase(columns_.begin() + col);
    Renumber();
    RebuildMatrix();
}

void TqarnCustomTable::ExchangeColumns(int a, int b) {
    if (a < 0 || b < 0 || a >= ColCount() || b >= ColCount())
        return;
    std::swap(columns_[static_cast<std::size_t>(a)], columns_[static_cast<std::size_t>(b)]);
    Renumber();
    InvalidateAll();
}

TqarnBaseCellContents* TqarnCustomTable::Contents(int row, int col) {
    if (row < 0 || col < 0 || row >= rowCount_ || col >= ColCount())
        return nullptr;
    auto& slot = columns_[static_cast<std::size_t>(col)].Rows[static_cast<std::size_t>(row)];
    if (!slot)
        slot = MakeContents(row, col);
    return slot.get();
}

std::string TqarnCustomTable::CellText(int row, int col) const {
    if (row < 0 || col < 0 || row >= rowCount_ || col >= ColCount())
        return {};
    const auto& slot = columns_[static_cast<std::size_t>(col)].Rows[static_cast<std::size_t>(row)];
    // A cell nobody has filled shows what fresh contents of its class show.
    return slot ? slot->GetAsString() : MakeContents(row, col)->GetAsString();
}

std::string TqarnCustomTable::PaintText(int row, int col) const {
    if (row < 0 || col < 0 || row >= rowCount_ || col >= ColCount())
        return {};
    const auto& slot = columns_[static_cast<std::size_t>(col)].Rows[static_cast<std::size_t>(row)];
    std::unique_ptr<TqarnBaseCellContents> fresh;
    const TqarnBaseCellContents& contents = slot ? *slot : *(fresh = MakeContents(row, col));
    return row < lockedRows_ ? headingCell_->CellText(contents)
                             : ColumnCell(col).CellText(contents);
}

// --- Appearance and state --------------------------------------------------------------

void TqarnCustomTable::SetReadOnly(bool value) {
    readOnly_ = value;
    if (!value && focused_ && (Options & otoAlwaysEditing)) {
        if (OnStartEditing)
            OnStartEditing();
    } else {
        StopEdit();
    }
    InvalidateAll();
}

void TqarnCustomTable::SetSelOptions(TSelGridOptions options) {
    if (Options & otoBrowseRow)
        options &= ~(dtsColumnSelect | dtsRangeSelect);
    selOptions_ = options;
    InvalidateAll();
}

bool TqarnCustomTable::CellEditable(int row, int col) {
    TqarnBaseCellContents* contents = Contents(row, col);
    return IsData(row, col) && contents && !contents->Attributes.ReadOnly &&
           !ColumnCell(col).ReadOnly();
}

TCellPaint TqarnCustomTable::CellAttributes(int row, int col) {
    TCellPaint paint;
    paint.Color = Color;
    paint.FontColor = FontColor;
    TqarnBaseCellContents* contents = Contents(row, col);
    if (!contents)
        return paint;
    paint.Adjust = contents->Attributes.Adjust;
    paint.Font = contents->Attributes.Font;
    if (row < lockedRows_ || col < lockedCols_) {
        paint.Color = Colors.Locked;
        paint.FontColor = Colors.LockedText;
        return paint;
    }
    const bool readOnly = readOnly_ || contents->Attributes.ReadOnly || ColumnCell(col).ReadOnly();
    paint.ReadOnly = readOnly;
    const bool active = row == active_.Row && col == active_.Col;
    const int multiCount = contents->MultiCount();
    if (active && focused_) {
        const bool editingColors = editing_ || ((Options & otoAlwaysEditing) && !readOnly);
        paint.Color = editingColors ? Colors.Editing : Colors.ActiveFocused;
        paint.FontColor = editingColors ? Colors.EditingText : Colors.ActiveFocusedText;
    } else if ((Options & otoBrowseRow) && focused_ && row == active_.Row) {
        paint.Color = Colors.ActiveFocused;
        paint.FontColor = Colors.ActiveFocusedText;
    } else if (IsCellSelected(row, col)) {
        paint.Color = Colors.Selected;
        paint.FontColor = Colors.SelectedText;
    } else if (contents->Kind() == TCellContentsKind::Bitmap) {
        paint.Color = ColumnCell(col).Color;
    } else if (multiCount < 2) {
        if (readOnly && controller_) {
            paint.Color = controller_->ReadOnlyColor;
            paint.FontColor = controller_->ReadOnlyFontColor;
        }
    } else if (controller_) {
        // Differing values are painted in the background colour: they do not show.
        paint.Color = readOnly ? controller_->ReadOnlyColor : controller_->MultiEditColor;
        const TColor font =
            readOnly ? controller_->ReadOnlyFontColor : controller_->MultiEditFontColor;
        paint.FontColor = contents->MultiAllEqual() ? font : paint.Color;
    }
    return paint;
}

void TqarnCustomTable::Enter() {
    focused_ = true;
    if ((Options & otoAlwaysEditing) && !readOnly_ && OnStartEditing)
        OnStartEditing();
    InvalidateAll();
}

void TqarnCustomTable::Exit() {
    StopEdit();
    focused_ = false;
    if (!(selOptions_ & dtsAlwaysShowSelection))
        InvalidateAll();
}

void TqarnCustomTable::SetEnabled(bool) {
    ClearSelection();
}

bool TqarnCustomTable::StopEdit() {
    return !editing_ || !OnStopEditing || OnStopEditing(true);
}

bool TqarnCustomTable::SetActiveCell(int row, int col) {
    if (!IsData(row, col))
        return false;
    if (row == active_.Row && col == active_.Col)
        return true;
    if (!StopEdit())
        return false;
    const TCellPos old = active_;
    active_ = {row, col};
    Invalidate(old.Row, old.Col);
    Invalidate(row, col);
    if (OnActiveCellChanged)
        OnActiveCellChanged();
    if (focused_ && (Options & otoAlwaysEditing) && !readOnly_ && OnStartEditing)
        OnStartEditing();
    return true;
}

// --- Selection -------------------------------------------------------------------------

TGridRect TqarnCustomTable::SelectedRange() const {
    return {std::min(anchor_.Col, moving_.Col), std::min(anchor_.Row, moving_.Row),
            std::max(anchor_.Col, moving_.Col), std::max(anchor_.Row, moving_.Row)};
}

bool TqarnCustomTable::HasSelection() const {
    return headings_.Any() || !(anchor_ == moving_);
}

bool TqarnCustomTable::IsRowSelected(int row) const {
    return headings_.IsSelected(THeadingKind::Row, row);
}

bool TqarnCustomTable::IsColSelected(int col) const {
    return headings_.IsSelected(THeadingKind::Column, col);
}

bool TqarnCustomTable::IsCellSelected(int row, int col) const {
    if (!focused_ && !(selOptions_ & dtsAlwaysShowSelection))
        return false;
    if (IsRowSelected(row) || IsColSelected(col))
        return true;
    const TGridRect range = SelectedRange();
    return !(anchor_ == moving_) && row >= range.Top && row <= range.Bottom && col >= range.Left &&
           col <= range.Right;
}

void TqarnCustomTable::Collapse() {
    anchor_ = moving_ = active_;
}

void TqarnCustomTable::ClearSelection() {
    headings_.Clear();
    Collapse();
    InvalidateAll();
}

// --- The user ----------------------------------------------------------------------------

void TqarnCustomTable::MouseDown(int row, int col, TShiftState shift) {
    const bool inRows = row >= 0 && row < rowCount_;
    const bool inCols = col >= 0 && col < ColCount();
    if (!inRows || !inCols) {
        ClearSelection();
        return;
    }
    const bool lockedRow = row < lockedRows_;
    const bool lockedCol = col < lockedCols_;
    if (!lockedRow && !lockedCol) {
        headings_.Clear();
        if (!SetActiveCell(row, col))
            return;
        if ((selOptions_ & dtsRangeSelect) && (shift & ssShift)) {
            moving_ = {row, col};
        } else {
            anchor_ = moving_ = {row, col};
        }
        rangeDragging_ = (selOptions_ & dtsRangeSelect) != 0;
    } else if (lockedRow && lockedCol) {
        if (!(selOptions_ & dtsGridSelect))
            return;
        const bool everything = anchor_ == TCellPos{lockedRows_, lockedCols_} &&
                                moving_ == TCellPos{rowCount_ - 1, ColCount() - 1};
        headings_.Clear();
        if ((shift & ssCtrl) && everything) {
            Collapse();
        } else {
            anchor_ = {lockedRows_, lockedCols_};
            moving_ = {rowCount_ - 1, ColCount() - 1};
        }
    } else {
        const THeadingKind kind = lockedRow ? THeadingKind::Column : THeadingKind::Row;
        if (kind == THeadingKind::Column ? !(selOptions_ & dtsColumnSelect)
                                         : !(selOptions_ & dtsRowSelect))
            return;
        const int index = kind == THeadingKind::Column ? col : row;
        const TCellPos first =
            kind == THeadingKind::Column ? TCellPos{lockedRows_, col} : TCellPos{row, lockedCols_};
        if (headings_.Click(kind, index, (shift & ssShift) != 0, (shift & ssCtrl) != 0))
            SetActiveCell(first.Row, first.Col);
        anchor_ = moving_ = first;
    }
    InvalidateAll();
}

void TqarnCustomTable::MouseMove(int row, int col) {
    if (rangeDragging_) {
        if (IsData(row, col)) {
            moving_ = {row, col};
            InvalidateAll();
        }
    } else if (headings_.Dragging()) {
        const bool columns = headings_.StartKind() == THeadingKind::Column;
        if (columns && col >= lockedCols_ && col < ColCount())
            headings_.Drag(col);
        else if (!columns && row >= lockedRows_ && row < rowCount_)
            headings_.Drag(row);
        InvalidateAll();
    }
}

void TqarnCustomTable::MouseUp(int row, int col) {
    rangeDragging_ = false;
    headings_.Release();
    if (IsData(row, col))
        lastMouse_ = {row, col};
}

bool TqarnCustomTable::NextEditableCell(bool backwards, TCellPos& cell) {
    const int cols = ColCount();
    const int step = backwards ? -1 : 1;
    int row = active_.Row;
    int col = active_.Col;
    for (;;) {
        col += step;
        if (col >= cols) {
            col = lockedCols_;
            ++row;
        } else if (col < lockedCols_) {
            col = cols - 1;
            --row;
        }
        if (row < lockedRows_ || row >= rowCount_)
            return false;
        if (!ColumnHidden(col) && !RowHidden(row) && CellEditable(row, col)) {
            cell = {row, col};
            return true;
        }
    }
}

void TqarnCustomTable::MoveActive(int row, int col, TShiftState shift) {
    row = std::clamp(row, lockedRows_, std::max(lockedRows_, rowCount_ - 1));
    col = std::clamp(col, lockedCols_, std::max(lockedCols_, ColCount() - 1));
    if (!SetActiveCell(row, col))
        return;
    headings_.Clear();
    if ((shift & ssShift) && (selOptions_ & dtsRangeSelect))
        moving_ = active_;
    else
        Collapse();
    InvalidateAll();
}

TKeyResult TqarnCustomTable::Key(TTableKey key, TShiftState shift) {
    const bool ctrl = (shift & ssCtrl) != 0;
    const bool backwards = (shift & ssShift) != 0;
    const int pageRows = 10;
    switch (key) {
    case TTableKey::Tab:
        if (!(Options & otoTabToArrow))
            return TKeyResult::NotHandled;
        if (ctrl)
            return TKeyResult::ToParent;
        [[fallthrough]];
    case TTableKey::Enter: {
        if (key == TTableKey::Enter && !(Options & otoEnterToArrow))
            return TKeyResult::NotHandled;
        TCellPos next;
        if (!NextEditableCell(key == TTableKey::Tab && backwards, next))
            return key == TTableKey::Tab && backwards ? TKeyResult::FocusPrevious
                                                      : TKeyResult::FocusNext;
        MoveActive(next.Row, next.Col, 0);
        return TKeyResult::Handled;
    }
    case TTableKey::Escape:
        if (controller_)
            controller_->HideErrorHint();
        return TKeyResult::Handled;
    case TTableKey::CtrlA:
        if (!(selOptions_ & dtsGridSelect))
            return TKeyResult::NotHandled;
        headings_.Clear();
        anchor_ = {lockedRows_, lockedCols_};
        moving_ = {rowCount_ - 1, ColCount() - 1};
        InvalidateAll();
        return TKeyResult::Handled;
    case TTableKey::Left:
        MoveActive(active_.Row, active_.Col - 1, shift);
        return TKeyResult::Handled;
    case TTableKey::Right:
        MoveActive(active_.Row, active_.Col + 1, shift);
        return TKeyResult::Handled;
    case TTableKey::Up:
        MoveActive(active_.Row - 1, active_.Col, shift);
        return TKeyResult::Handled;
    case TTableKey::Down:
        MoveActive(active_.Row + 1, active_.Col, shift);
        return TKeyResult::Handled;
    case TTableKey::PageUp:
        MoveActive(active_.Row - pageRows, active_.Col, shift);
        return TKeyResult::Handled;
    case TTableKey::PageDown:
        MoveActive(active_.Row + pageRows, active_.Col, shift);
        return TKeyResult::Handled;
    case TTableKey::Home:
        MoveActive(ctrl ? lockedRows_ : active_.Row, lockedCols_, shift);
        return TKeyResult::Handled;
    case TTableKey::End:
        MoveActive(ctrl ? rowCount_ - 1 : active_.Row, ColCount() - 1, shift);
        return TKeyResult::Handled;
    }
    return TKeyResult::NotHandled;
}

} // namespace qarn
