/*
 * Adapts a grid controller to a Qt table view. The item model shows only the unlocked cells,
 * shifting each index by the locked row and column counts. Two header views paint the locked rows
 * and columns as stacked bands. The delegate builds an editor that matches each column's cell
 * class and loads and saves text through that column. The view passes keys and mouse actions to
 * the controller and installs callbacks, so that controller changes repaint cells, move the
 * current index, or open and close editors. Any shape change must be followed by Reshaped so the
 * model and headers re-read the controller.
 */
#include "qarn/ui/C_Table.h"

#include "qarn/ui/C_Combo.h"
#include "qarn/ui/C_Edit.h"
#include "qarn/ui/C_QARN.h"
#include "qarn/ui/qarnColor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

namespace qarn {

namespace {

// Height of every row, and of each locked-row band in the column header.
constexpr int kRowHeight = 21;
// Cell texts are painted up to this many characters.
constexpr int kPaintedLength = 255;
// Room left and right of a locked cell's text.
constexpr int kHeadingPadding = 3;

// Anything other than center or right falls to left alignment; all three results are vertically
// centered.
Qt::Alignment AlignmentOf(TCellAdjust adjust) {
    switch (adjust) {
    case otaCenter:
        return Qt::AlignCenter;
    case otaRight:
        return Qt::AlignRight | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// Only Shift and Ctrl reach the controller, and Alt and Meta are dropped; for example, Ctrl+Shift
// gives ssShift | ssCtrl.
TShiftState ShiftOf(Qt::KeyboardModifiers modifiers) {
    return ((modifiers & Qt::ShiftModifier) ? ssShift : 0u) |
           ((modifiers & Qt::ControlModifier) ? ssCtrl : 0u);
}

// Returns false for keys the controller has no meaning for, so the caller hands them to Qt. A
// counts only with Ctrl held: a plain A sets key to CtrlA but still returns false. Backtab maps to
// Tab, and TableKey adds the Shift.
bool KeyOf(const QKeyEvent& event, TTableKey& key) {
    const bool ctrl = (event.modifiers() & Qt::ControlModifier) != 0;
    switch (event.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        key = TTableKey::Tab;
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        key = TTableKey::Enter;
        return true;
    case Qt::Key_Escape:
        key = TTableKey::Escape;
        return true;
    case Qt::Key_Left:
        key = TTableKey::Left;
        return true;
    case Qt::Key_Right:
        key = TTableKey::Right;
        return true;
    case Qt::Key_Up:
        key = TTableKey::Up;
        return true;
    case Qt::Key_Down:
        key = TTableKey::Down;
        return true;
    case Qt::Key_Home:
        key = TTableKey::Home;
        return true;
    case Qt::Key_End:
        key = TTableKey::End;
        return true;
    case Qt::Key_PageUp:
        key = TTableKey::PageUp;
        return true;
    case Qt::Key_PageDown:
        key = TTableKey::PageDown;
        return true;
    case Qt::Key_A:
        key = TTableKey::CtrlA;
        return ctrl;
    default:
        return false;
    }
}

QFont QtFontOf(const TCellFont& font) {
    QFont qt(QString::fromStdString(font.Name));
    qt.setPointSize(font.Size);
    qt.setBold(font.Bold);
    qt.setItalic(font.Italic);
    return qt;
}

} // namespace

// --- The model ---------------------------------------------------------------------------

TqarnTableItemModel::TqarnTableItemModel(TqarnCustomTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {}

// Locked rows are shown by the header, not the model, so they are subtracted here. The result is
// clamped at zero: 3 rows with 5 locked gives 0, not -2.
int TqarnTableItemModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : std::max(0, table_.RowCount() - table_.LockedRows());
}

int TqarnTableItemModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : std::max(0, table_.ColCount() - table_.LockedCols());
}

// Adds the locked counts; with 1 locked row and 2 locked columns, model (0,0) is cell (1,2).
// IndexOf is the inverse, and a locked cell gives negative coordinates, which index() turns into
// an invalid index.
TCellPos TqarnTableItemModel::CellOf(const QModelIndex& index) const {
    return {index.row() + table_.LockedRows(), index.column() + table_.LockedCols()};
}

QModelIndex TqarnTableItemModel::IndexOf(int row, int col) const {
    return index(row - table_.LockedRows(), col - table_.LockedCols());
}

// The empty reset makes attached views re-query counts and data after the controller changes
// shape.
void TqarnTableItemModel::Reset() {
    beginResetModel();
    endResetModel();
}

// Every role is read from the controller when asked, so nothing is cached here.
QVariant TqarnTableItemModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const TCellPos cell = CellOf(index);
    TqarnTableCell& column = table_.ColumnCell(cell.Col);
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(table_.PaintText(cell.Row, cell.Col)).left(kPaintedLength);
    case Qt::BackgroundRole:
        return ToQColor(table_.CellAttributes(cell.Row, cell.Col).Color);
    case Qt::ForegroundRole:
        return ToQColor(table_.CellAttributes(cell.Row, cell.Col).FontColor);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(AlignmentOf(table_.CellAttributes(cell.Row, cell.Col).Adjust));
    case Qt::FontRole:
        // An empty variant lets the view use its own font.
        if (const auto font = table_.CellAttributes(cell.Row, cell.Col).Font)
            return QtFontOf(*font);
        return {};
    case Qt::CheckStateRole:
        // Only check box columns report a state, and grayed becomes partially checked.
        if (const auto* check = dynamic_cast<const TqarnTCCheckBox*>(&column)) {
            const TCheckBoxState state = check->PaintState(table_.Contents(cell.Row, cell.Col));
            return state == cbChecked  ? Qt::Checked
                   : state == cbGrayed ? Qt::PartiallyChecked
                                       : Qt::Unchecked;
        }
        return {};
    case Qt::DecorationRole:
        // A picture is returned only when the column is a bitmap column and its contents hold a
        // TQtCellGraphic.
        if (dynamic_cast<const TqarnTCBitMap*>(&column))
            if (const auto* picture = dynamic_cast<const TQtCellGraphic*>(
                    TqarnTCBitMap::BitmapOf(table_.Contents(cell.Row, cell.Col))))
                return picture->Pixmap;
        return {};
    default:
        return {};
    }
}

// Only the display role is built here; other roles fall to the base. A column heading joins that
// column's locked-row texts with newlines, so two locked rows give "Top\nBottom". A row heading
// joins the locked-column texts with spaces.
QVariant TqarnTableItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Several locked rows (columns) are shown as the lines of one heading.
    QStringList lines;
    if (orientation == Qt::Horizontal) {
        for (int row = 0; row < table_.LockedRows(); ++row)
            lines << QString::fromStdString(table_.PaintText(row, section + table_.LockedCols()));
        return lines.join('\n');
    }
    for (int col = 0; col < table_.LockedCols(); ++col)
        lines << QString::fromStdString(table_.PaintText(section + table_.LockedRows(), col));
    return lines.join(' ');
}

// Cells are enabled but never selectable. They are editable only while the table is not read-only
// and the controller allows the cell; StartEditing tests this flag before opening an editor.
Qt::ItemFlags TqarnTableItemModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    const TCellPos cell = CellOf(index);
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (!table_.ReadOnly() && table_.CellEditable(cell.Row, cell.Col))
        flags |= Qt::ItemIsEditable;
    return flags;
}

// --- The locked rows and columns ---------------------------------------------------------

TqarnTableHeader::TqarnTableHeader(Qt::Orientation orientation, TqarnCustomTable& table,
                                   QWidget* parent)
    : QHeaderView(orientation, parent), table_(table) {}

// Column header bands are the locked rows stacked top to bottom; row header bands are the locked
// columns side by side.
int TqarnTableHeader::Bands() const {
    return orientation() == Qt::Horizontal ? table_.LockedRows() : table_.LockedCols();
}

// Recomputed on every call, including each BandRect and CellAt, by measuring every unlocked row's
// locked-column texts in the header font. For example, a widest text of 40 px gives 46.
int TqarnTableHeader::BandSize() const {
    if (orientation() == Qt::Horizontal)
        return kRowHeight;
    // A locked column is as wide as the widest row heading.
    const QFontMetrics metrics(font());
    int widest = 0;
    for (int row = table_.LockedRows(); row < table_.RowCount(); ++row)
        for (int col = 0; col < table_.LockedCols(); ++col)
            widest = std::max(widest, metrics.horizontalAdvance(HeadingText(row, col)));
    return widest + 2 * kHeadingPadding;
}

QString TqarnTableHeader::HeadingText(int row, int col) const {
    return QString::fromStdString(table_.PaintText(row, col)).left(kPaintedLength);
}

// Depth is bands times band size, so with no locked rows the column header is 0 high.
QSize TqarnTableHeader::sizeHint() const {
    const int across = Bands() * BandSize();
    const QSize along = QHeaderView::sizeHint();
    return orientation() == Qt::Horizontal ? QSize(along.width(), across)
                                           : QSize(across, along.height());
}

// Slices a section into its band's slot; in a column header with 21 px bands, band 1 spans y 21 to
// 41 of the section.
QRect TqarnTableHeader::BandRect(const QRect& section, int band) const {
    const int size = BandSize();
    return orientation() == Qt::Horizontal
               ? QRect(section.left(), section.top() + band * size, section.width(), size)
               : QRect(section.left() + band * size, section.top(), size, section.height());
}

// The band is the locked row or column itself, while the section is a model index and so is
// shifted by the other locked count.
TCellPos TqarnTableHeader::CellOf(int band, int section) const {
    return orientation() == Qt::Horizontal ? TCellPos{band, section + table_.LockedCols()}
                                           : TCellPos{section + table_.LockedRows(), band};
}

// Uses the section's current viewport position, so the rectangle follows scrolling.
QRect TqarnTableHeader::CellRect(int band, int section) const {
    const int position = sectionViewportPosition(section);
    const QRect whole = orientation() == Qt::Horizontal
                            ? QRect(position, 0, sectionSize(section), height())
                            : QRect(0, position, width(), sectionSize(section));
    return BandRect(whole, band);
}

// The band is the pixel depth divided by the band size (at least 1): y = 30 with 21 px bands gives
// band 1. A miss returns a negative row or column, which eventFilter tests.
TCellPos TqarnTableHeader::CellAt(QPoint at) const {
    const bool horizontal = orientation() == Qt::Horizontal;
    const int section = logicalIndexAt(at);
    const int band = (horizontal ? at.y() : at.x()) / std::max(1, BandSize());
    if (section < 0 || band < 0 || band >= Bands())
        return horizontal ? TCellPos{-1, 0} : TCellPos{0, -1};
    return CellOf(band, section);
}

// Replaces Qt's header painting: each band is drawn like a cell with the controller's colors, font
// and alignment. save and restore keep the pen and font from leaking into the next section.
void TqarnTableHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    for (int band = 0; band < Bands(); ++band) {
        const QRect cell = BandRect(rect, band);
        const TCellPos pos = CellOf(band, logicalIndex);
        const TCellPaint paint = table_.CellAttributes(pos.Row, pos.Col);
        painter->fillRect(cell, ToQColor(paint.Color));
        painter->setFont(paint.Font ? QtFontOf(*paint.Font) : font());
        painter->setPen(ToQColor(paint.FontColor));
        painter->drawText(cell.adjusted(kHeadingPadding, 0, -kHeadingPadding, 0),
                          AlignmentOf(paint.Adjust), HeadingText(pos.Row, pos.Col));
        // The grid line under and right of each locked cell.
        painter->setPen(palette().color(QPalette::Mid));
        painter->drawLine(cell.bottomLeft(), cell.bottomRight());
        painter->drawLine(cell.topRight(), cell.bottomRight());
    }
    painter->restore();
}

// --- The cell editors ----------------------------------------------------------------------

TqarnCellDelegate::TqarnCellDelegate(TqarnTable& table)
    : QStyledItemDelegate(&table), table_(table) {}

// The editor class follows the column's cell class; any other class gets no editor, and so no
// editing. Only when an editor is made is the controller told that editing has begun. The refused
// flag is cleared for the new edit.
QWidget* TqarnCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                         const QModelIndex& index) const {
    const TCellPos cell = table_.model_->CellOf(index);
    TqarnTableCell& column = table_.table_.ColumnCell(cell.Col);
    QWidget* editor = nullptr;
    if (dynamic_cast<TqarnTCIntegerEdit*>(&column))
        editor = new TqarnIntegerEdit(parent);
    else if (dynamic_cast<TqarnTCDoubleEdit*>(&column))
        editor = new TqarnDoubleEdit(parent);
    else if (auto* strings = dynamic_cast<TqarnTCStringEdit*>(&column)) {
        auto* edit = new TqarnStringEdit(parent);
        // The column's length limit is applied to the line edit.
        edit->setMaxLength(strings->MaxLength);
        editor = edit;
    } else if (auto* combo = dynamic_cast<TqarnTCComboBox*>(&column)) {
        auto* box = new TqarnComboBox(parent);
        box->setMaxVisibleItems(combo->DropDownCount);
        // The box is the connection context, so these lambdas are dropped together with the box.
        connect(box, &QComboBox::activated, box, [combo](int) { combo->EditorChanged(); });
        connect(box, &QComboBox::editTextChanged, box,
                [combo](const QString&) { combo->EditorChanged(); });
        editor = box;
    }
    // Check boxes toggle on a click; bitmaps are not edited.
    editor_ = editor;
    refused_ = false;
    if (editor)
        table_.table_.SetEditing(true);
    return editor;
}

// Cells without contents leave the editor empty. The static casts rely on createEditor having made
// the matching editor class for the same column.
void TqarnCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const TCellPos cell = table_.model_->CellOf(index);
    TqarnBaseCellContents* contents = table_.table_.Contents(cell.Row, cell.Col);
    TqarnTableCell& column = table_.table_.ColumnCell(cell.Col);
    if (!contents)
        return;
    if (auto* entry = dynamic_cast<TqarnTCEntryCell*>(&column)) {
        entry->StartEditing(static_cast<TqarnCustomEdit*>(editor)->Model(), *contents);
    } else if (auto* combo = dynamic_cast<TqarnTCComboBox*>(&column)) {
        auto* box = static_cast<TqarnComboBox*>(editor);
        combo->StartEditing(box->Model(), *contents);
        // The column's StartEditing fills the editor model first, and then its item list is copied
        // into the visible box.
        box->SetItems(box->Model().Items);
    }
}

// A false StopEditing sets refused_, which StopEditing and closeEditor read to keep the editor
// open. Combo saves are never marked refused.
void TqarnCellDelegate::setModelData(QWidget* editor, QAbstractItemModel*,
                                     const QModelIndex& index) const {
    const TCellPos cell = table_.model_->CellOf(index);
    TqarnBaseCellContents* contents = table_.table_.Contents(cell.Row, cell.Col);
    TqarnTableCell& column = table_.table_.ColumnCell(cell.Col);
    refused_ = false;
    if (!contents)
        return;
    if (auto* entry = dynamic_cast<TqarnTCEntryCell*>(&column))
        refused_ =
            !entry->StopEditing(true, static_cast<TqarnCustomEdit*>(editor)->Model(), *contents);
    else if (auto* combo = dynamic_cast<TqarnTCComboBox*>(&column)) {
        auto* box = static_cast<TqarnComboBox*>(editor);
        // The typed text is taken into the box before the column saves its model.
        box->TakeTypedText();
        combo->SaveEditedData(box->Model(), *contents);
    }
}

// Left at cursor 0, or Right at the end of the text, with no modifiers and no selection, leaves
// the line edit. A plain arrow is sent to TableKey so the controller moves on, and the event is
// consumed. For example, Right with the cursor at 5 in "hello" moves to the next cell. All other
// events get the base delegate handling.
bool TqarnCellDelegate::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* line = qobject_cast<QLineEdit*>(object);
        const bool pastStart = key->key() == Qt::Key_Left && line && line->cursorPosition() == 0;
        const bool pastEnd =
            key->key() == Qt::Key_Right && line && line->cursorPosition() == line->text().size();
        if ((pastStart || pastEnd) && key->modifiers() == Qt::NoModifier &&
            !line->hasSelectedText()) {
            QKeyEvent arrow(QEvent::KeyPress, key->key(), Qt::NoModifier);
            table_.TableKey(arrow);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// Only the recorded editor clears editor_ and ends the controller's editing; any other editor is
// just destroyed.
void TqarnCellDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    if (editor == editor_) {
        editor_ = nullptr;
        table_.table_.SetEditing(false);
    }
    QStyledItemDelegate::destroyEditor(editor, index);
}

// --- The view ---------------------------------------------------------------------------------

TqarnTable::TqarnTable(QWidget* parent)
    : QTableView(parent), table_(&BindController(this)),
      model_(new TqarnTableItemModel(table_, this)), delegate_(new TqarnCellDelegate(*this)),
      columnHeadings_(new TqarnTableHeader(Qt::Horizontal, table_, this)),
      rowHeadings_(new TqarnTableHeader(Qt::Vertical, table_, this)) {
    setHorizontalHeader(columnHeadings_);
    setVerticalHeader(rowHeadings_);
    setModel(model_);
    setItemDelegate(delegate_);
    // Qt neither selects nor starts edits by itself; the controller decides both, and edits arrive
    // through OnStartEditing.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    // Keeps Tab from moving between cells in Qt, so that TableKey receives it.
    setTabKeyNavigation(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    // Header presses are not Qt section clicks; the filtered header viewports turn them into
    // controller mouse actions on locked cells.
    horizontalHeader()->setSectionsClickable(false);
    verticalHeader()->setSectionsClickable(false);
    horizontalHeader()->viewport()->installEventFilter(this);
    verticalHeader()->viewport()->installEventFilter(this);
    // The first button child found, the view's corner button, is filtered; a press on it becomes a
    // press on cell (0,0).
    if (auto* corner = findChild<QAbstractButton*>())
        corner->installEventFilter(this);
    // A negative row or column asks for a full repaint; otherwise only that cell's index is
    // updated.
    table_.OnInvalidate = [this](int row, int col) {
        if (row < 0 || col < 0)
            viewport()->update();
        else
            update(model_->IndexOf(row, col));
    };
    table_.OnActiveCellChanged = [this] { ShowActiveCell(); };
    table_.OnStartEditing = [this] { StartEditing(); };
    // Returns whether the edit ended, so the controller can learn of a refused save.
    table_.OnStopEditing = [this](bool save) { return StopEditing(save); };
}

// The callbacks capture this, so they are cleared before the view is gone.
TqarnTable::~TqarnTable() {
    table_.OnInvalidate = nullptr;
    table_.OnActiveCellChanged = nullptr;
    table_.OnStartEditing = nullptr;
    table_.OnStopEditing = nullptr;
}

// The order matters: the reset gives new counts, updateGeometries then sizes the headers from the
// new band counts, and only then is the active cell placed under the new mapping.
void TqarnTable::Reshaped() {
    model_->Reset();
    // The headers' depth follows the locked rows and columns.
    updateGeometries();
    ShowActiveCell();
}

// Each shape setter reshapes after the controller changes; calling the controller's setters
// directly skips Reshaped.
void TqarnTable::SetRowCount(int count) {
    table_.SetRowCount(count);
    Reshaped();
}

void TqarnTable::SetColCount(int count) {
    table_.SetColCount(count);
    Reshaped();
}

void TqarnTable::SetLockedRows(int count) {
    table_.SetLockedRows(count);
    Reshaped();
}

void TqarnTable::SetLockedCols(int count) {
    table_.SetLockedCols(count);
    Reshaped();
}

void TqarnTable::SetColumnCell(int col, TqarnTableCell* cell) {
    table_.SetColumnCell(col, cell);
    Reshaped();
}

// A locked active cell maps to an invalid index and is left alone. NoUpdate moves the current
// index without touching the selection, and scrolling happens only when the cell changes.
void TqarnTable::ShowActiveCell() {
    const TCellPos active = table_.ActiveCell();
    const QModelIndex index = model_->IndexOf(active.Row, active.Col);
    if (index.isValid() && index != currentIndex()) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        scrollTo(index);
    }
}

// Opens only on an unlocked, editable cell with no editor already open; edit() then calls the
// delegate's createEditor.
void TqarnTable::StartEditing() {
    const TCellPos active = table_.ActiveCell();
    const QModelIndex index = model_->IndexOf(active.Row, active.Col);
    if (index.isValid() && !delegate_->Editor() && (model_->flags(index) & Qt::ItemIsEditable))
        edit(index);
}

// With no editor open, there is nothing to stop. When saving, commitData runs setModelData; a
// refusal returns false and leaves the editor open. Discarding closes with RevertModelCache, which
// closeEditor uses to pass a refused save.
bool TqarnTable::StopEditing(bool save) {
    QWidget* editor = delegate_->Editor();
    if (!editor)
        return true;
    if (save) {
        emit delegate_->commitData(editor);
        if (delegate_->LastSaveRefused())
            return false;
    }
    emit delegate_->closeEditor(editor, save ? QAbstractItemDelegate::NoHint
                                             : QAbstractItemDelegate::RevertModelCache);
    return true;
}

// A refused save keeps the editor and its focus unless the edit is being discarded. The base
// always gets NoHint, so Qt moves to no other item itself; next and previous hints go through the
// controller as Tab and Backtab.
void TqarnTable::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (delegate_->LastSaveRefused() && hint != QAbstractItemDelegate::RevertModelCache) {
        editor->setFocus();
        return;
    }
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (hint == QAbstractItemDelegate::EditNextItem ||
        hint == QAbstractItemDelegate::EditPreviousItem) {
        QKeyEvent tab(QEvent::KeyPress,
                      hint == QAbstractItemDelegate::EditNextItem ? Qt::Key_Tab : Qt::Key_Backtab,
                      Qt::NoModifier);
        TableKey(tab);
    }
    // The editor gave the focus to another control: the table is left.
    if (QWidget* focus = QApplication::focusWidget();
        table_.Focused() && focus != this && !isAncestorOf(focus))
        table_.Exit();
}

// Key is a placeholder until KeyOf sets it. Returning true keeps the base keyPressEvent from
// acting. ToParent ignores the event so Qt passes it to the parent widget, and focus leaves only
// after the open edit saves.
bool TqarnTable::TableKey(QKeyEvent& event) {
    TTableKey key = TTableKey::Tab;
    if (!KeyOf(event, key))
        return false;
    TShiftState shift = ShiftOf(event.modifiers());
    // Backtab always reaches the controller as Shift+Tab.
    if (event.key() == Qt::Key_Backtab)
        shift |= ssShift;
    const TKeyResult result = table_.Key(key, shift);
    switch (result) {
    case TKeyResult::Handled:
        viewport()->update();
        return true;
    case TKeyResult::FocusNext:
    case TKeyResult::FocusPrevious:
        if (StopEditing(true))
            focusNextPrevChild(result == TKeyResult::FocusNext);
        return true;
    case TKeyResult::ToParent:
        event.ignore();
        return true;
    case TKeyResult::NotHandled:
        return false;
    }
    return false;
}

bool TqarnTable::event(QEvent* event) {
    // Tab belongs to the table (the widget would move the focus before the key arrives).
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only a Tab the controller takes is consumed; any other goes to the base, which may move
        // focus.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && TableKey(*key))
            return true;
    }
    return QTableView::event(event);
}

// Keys the controller does not take get Qt's default handling.
void TqarnTable::keyPressEvent(QKeyEvent* event) {
    if (!TableKey(*event))
        QTableView::keyPressEvent(event);
}

// Acts only on an editable check box column with contents: the click is applied to the state read
// by StartEditing, and StopEditing stores the result.
void TqarnTable::ToggleCheck(const TCellPos& cell) {
    auto* check = dynamic_cast<TqarnTCCheckBox*>(&table_.ColumnCell(cell.Col));
    TqarnBaseCellContents* contents = table_.Contents(cell.Row, cell.Col);
    if (!check || !contents || table_.ReadOnly() || !table_.CellEditable(cell.Row, cell.Col))
        return;
    check->StopEditing(TqarnTCCheckBox::Click(check->StartEditing(*contents)), *contents);
}

// Other buttons get Qt's handling. A left press never reaches the base, so Qt does not move the
// current index itself. A press outside every cell is reported as (-1,-1).
void TqarnTable::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        table_.MouseDown(-1, -1, 0);
        return;
    }
    const TCellPos cell = model_->CellOf(index);
    table_.MouseDown(cell.Row, cell.Col, ShiftOf(event->modifiers()));
    if (table_.ActiveCell() == cell) // not when an edit elsewhere refused to stop
        ToggleCheck(cell);
}

// Drags are reported only over cells, and the base is never called.
void TqarnTable::mouseMoveEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if ((event->buttons() & Qt::LeftButton) && index.isValid()) {
        const TCellPos cell = model_->CellOf(index);
        table_.MouseMove(cell.Row, cell.Col);
    }
}

// A release outside the cells reports (-1,-1), and the controller still hears of it.
void TqarnTable::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    const TCellPos cell = index.isValid() ? model_->CellOf(index) : TCellPos{-1, -1};
    table_.MouseUp(cell.Row, cell.Col);
}

// Any type other than press or move is treated as a release. The whole viewport is repainted
// afterwards.
void TqarnTable::HeaderMouse(QEvent::Type type, TCellPos cell, Qt::KeyboardModifiers modifiers) {
    if (type == QEvent::MouseButtonPress)
        table_.MouseDown(cell.Row, cell.Col, ShiftOf(modifiers));
    else if (type == QEvent::MouseMove)
        table_.MouseMove(cell.Row, cell.Col);
    else
        table_.MouseUp(cell.Row, cell.Col);
    viewport()->update();
}

// Non-mouse events go to the base. Non-left presses and buttonless moves pass on to the watched
// widget. A header hit on a band goes to the controller, while misses pass on. Every mouse event
// on the corner button is swallowed, so the button itself never acts.
bool TqarnTable::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return QTableView::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonPress && mouse->button() != Qt::LeftButton)
        return false;
    if (type == QEvent::MouseMove && !(mouse->buttons() & Qt::LeftButton))
        return false;
    const QPoint at = mouse->position().toPoint();
    for (TqarnTableHeader* header : {columnHeadings_, rowHeadings_})
        if (watched == header->viewport()) {
            const TCellPos cell = header->CellAt(at);
            if (cell.Row < 0 || cell.Col < 0)
                return false;
            HeaderMouse(type, cell, mouse->modifiers());
            return true;
        }
    if (qobject_cast<QAbstractButton*>(watched)) {
        if (type == QEvent::MouseButtonPress)
            HeaderMouse(type, {0, 0}, mouse->modifiers());
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

// The first focus enters the table. Focus coming back while it is already focused, as from a
// closed editor, reopens editing when the always-editing option is on.
void TqarnTable::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    if (!table_.Focused())
        table_.Enter();
    else if ((table_.Options & otoAlwaysEditing) && !table_.ReadOnly())
        StartEditing(); // back from an editor that closed
}

// Focus moving into the open editor or any of its children is not leaving the table; any other
// loss of focus exits it.
void TqarnTable::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    // The cell's own editor takes the focus from the table while it edits.
    if (delegate_->Editor() && QApplication::focusWidget() &&
        delegate_->Editor()->isAncestorOf(QApplication::focusWidget()))
        return;
    if (delegate_->Editor() && QApplication::focusWidget() == delegate_->Editor())
        return;
    table_.Exit();
}

// Keeps the controller's enabled state in step with the widget's.
void TqarnTable::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        table_.SetEnabled(isEnabled());
}

} // namespace qarn
