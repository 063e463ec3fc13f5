/*
 * A string grid whose painting, editability, current cell, keys and mouse handling are decided by
 * a TEnhStringGridModel held in model_. Qt events are forwarded to the model, and ShowCurrentCell
 * then moves the view's current index to the model's Row/Col. The model also calls back through
 * OnInvalidate when it moves the cell itself. The syncing_ flag marks moves the widget makes, so
 * currentChanged does not pass them back to the model. Resizing and moving rows or columns changes
 * both the Qt table and the model, so their numbering stays equal. TEnhGridDelegate paints each
 * cell from the model's CellPaint and opens an editor only when EditorFor allows it.
 */
#include "qarn/ui/Enhgrid.h"

#include "qarn/ui/qarnColor.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

namespace qarn {

namespace {

// Only bold and italic come from the cell font. Family and size stay those of base, the view's
// option font.
QFont QtFontOf(const TCellFont& font, const QFont& base) {
    QFont qt = base;
    qt.setBold(font.Bold);
    qt.setItalic(font.Italic);
    return qt;
}

// Only Shift and Control are mapped; Alt and Meta are dropped. Ctrl+Shift gives ssShift | ssCtrl.
TShiftState ShiftOf(Qt::KeyboardModifiers modifiers) {
    return ((modifiers & Qt::ShiftModifier) ? ssShift : 0u) |
           ((modifiers & Qt::ControlModifier) ? ssCtrl : 0u);
}

} // namespace

TEnhGridDelegate::TEnhGridDelegate(TEnhStringGrid& grid)
    : QStyledItemDelegate(&grid), grid_(grid) {}

void TEnhGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    // The model takes column first and row second, the reverse of QModelIndex's order. This holds
    // for every model call in this file.
    const TEnhCellPaint paint = grid_.Model().CellPaint(index.column(), index.row());
    painter->save();
    painter->fillRect(option.rect, ToQColor(paint.Color));
    const QFont font = QtFontOf(paint.Font, option.font);
    painter->setFont(font);
    painter->setPen(ToQColor(paint.FontColor));
    const QString text = index.data(Qt::DisplayRole).toString();
    const QFontMetrics metrics(font);
    // QRect's right() and bottom() are inclusive, so +1 gives exclusive edges. A 60-pixel-wide
    // rect at x 0 has right() 59, which becomes Right 60.
    const TCellRect cell{option.rect.left(), option.rect.top(), option.rect.right() + 1,
                         option.rect.bottom() + 1};
    const int left =
        TEnhStringGridModel::TextLeft(cell, metrics.horizontalAdvance(text), paint.Alignment);
    // The clip stops long text from drawing over neighbouring cells. save/restore keeps the clip,
    // font and pen from carrying over to the next cell.
    painter->setClipRect(option.rect);
    // The baseline sits kTextTop plus the font's ascent below the cell's top, so the top of the
    // glyphs starts kTextTop pixels down.
    painter->drawText(QPoint(left, cell.Top + TEnhStringGridModel::kTextTop + metrics.ascent()),
                      text);
    painter->restore();
}

QWidget* TEnhGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    const TEditorShow shown = grid_.Model().EditorFor(index.column(), index.row(), true,
                                                      QApplication::focusWidget() == &grid_);
    // No editor opens when the model refuses, even if an edit trigger fired.
    if (shown == TEditorShow::None)
        return nullptr;
    auto* editor =
        static_cast<QLineEdit*>(QStyledItemDelegate::createEditor(parent, option, index));
    // A read-only editor still opens but rejects typing. Its Base colour is the model's read-only
    // background.
    if (shown == TEditorShow::ReadOnly) {
        editor->setReadOnly(true);
        QPalette colors = editor->palette();
        colors.setColor(QPalette::Base, ToQColor(grid_.Model().ReadOnlyBgColor()));
        editor->setPalette(colors);
    }
    return editor;
}

TEnhStringGrid::TEnhStringGrid(int rows, int cols, QWidget* parent)
    : TStringGrid(rows, cols, parent), model_(cols, rows) {
    // The delegate's QObject parent is the grid, so the grid deletes it.
    setItemDelegate(new TEnhGridDelegate(*this));
    setFrameShape(QFrame::NoFrame);
    // With Qt's Tab navigation off, Tab and Backtab reach event() and GridKey, and the model
    // decides where they go.
    setTabKeyNavigation(false);
    // Qt's selection is off, so cell colours come only from the model's CellPaint in the delegate.
    setSelectionMode(QAbstractItemView::NoSelection);
    verticalHeader()->setDefaultSectionSize(TEnhStringGridModel::kDefaultRowHeight);
    SetOptions(0);
    // The model moves the current cell too (Tab, clicks, MoveTo): the view follows.
    model_.OnInvalidate = [this](int, int) { ShowCurrentCell(); };
    ShowCurrentCell();
}

void TEnhStringGrid::SetOptions(TGridOptions options) {
    model_.Options = options;
    // Editing is on when either the plain or the enhanced options ask for it.
    const bool editing = (options & goEditing) || (model_.EnhancedOptions() & egoEditing);
    setEditTriggers(editing ? QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                                  QAbstractItemView::EditKeyPressed
                            : QAbstractItemView::NoEditTriggers);
}

void TEnhStringGrid::SetEnhancedOptions(TEnhancedGridOptions options) {
    model_.SetEnhancedOptions(options);
    // Re-applying the plain options recomputes the edit triggers, because egoEditing may have
    // changed.
    SetOptions(model_.Options);
}

void TEnhStringGrid::SetColCount(int count) {
    // Both the table and the model are resized, so model indexes keep matching table cells.
    setColumnCount(count);
    model_.SetColCount(count);
}

void TEnhStringGrid::SetRowCount(int count) {
    setRowCount(count);
    model_.SetRowCount(count);
}

void TEnhStringGrid::MoveColumn(int from, int to) {
    // Equal or out-of-range indexes leave both table and model unchanged.
    if (from == to || from < 0 || to < 0 || from >= columnCount() || to >= columnCount())
        return;
    for (int row = 0; row < rowCount(); ++row) {
        // Each row's items shift one place toward from, and the taken item lands at to. Moving 1
        // to 3 puts the old cells 2 and 3 into 1 and 2, and the old cell 1 into 3.
        QTableWidgetItem* moved = takeItem(row, from);
        const int step = from < to ? 1 : -1;
        for (int col = from; col != to; col += step)
            setItem(row, col, takeItem(row, col + step));
        setItem(row, to, moved);
    }
    model_.MoveColumn(from, to);
}

void TEnhStringGrid::MoveRow(int from, int to) {
    if (from == to || from < 0 || to < 0 || from >= rowCount() || to >= rowCount())
        return;
    for (int col = 0; col < columnCount(); ++col) {
        QTableWidgetItem* moved = takeItem(from, col);
        const int step = from < to ? 1 : -1;
        for (int row = from; row != to; row += step)
            setItem(row, col, takeItem(row + step, col));
        setItem(to, col, moved);
    }
    model_.MoveRow(from, to);
}

void TEnhStringGrid::ShowCurrentCell() {
    // The flag lets currentChanged ignore the change that setCurrentIndex below causes. NoUpdate
    // leaves Qt's selection alone.
    syncing_ = true;
    const QModelIndex index = model()->index(model_.Row(), model_.Col());
    if (index.isValid() && index != currentIndex())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    syncing_ = false;
    // Repaints every cell, since a move can change colours the model gives other cells.
    viewport()->update();
}

void TEnhStringGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Only moves Qt makes on its own, such as arrow handling, are offered to the model.
    TStringGrid::currentChanged(current, previous);
    if (syncing_ || !current.isValid())
        return;
    // The model decides whether the move is allowed; a refused one goes back.
    if (!model_.MoveTo(current.column(), current.row()))
        ShowCurrentCell();
}

bool TEnhStringGrid::GridKey(QKeyEvent& event) {
    // The starting value is overwritten by every case that does not return.
    TTableKey key = TTableKey::Tab;
    switch (event.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        key = TTableKey::Tab;
        break;
    case Qt::Key_A:
        // A plain A is typing, not a grid key, so it goes on to keyPressEvent.
        if (!(event.modifiers() & Qt::ControlModifier))
            return false;
        key = TTableKey::CtrlA;
        break;
    case Qt::Key_Home:
        key = TTableKey::Home;
        break;
    case Qt::Key_End:
        key = TTableKey::End;
        break;
    case Qt::Key_Left:
        key = TTableKey::Left;
        break;
    case Qt::Key_Right:
        key = TTableKey::Right;
        break;
    case Qt::Key_Up:
        key = TTableKey::Up;
        break;
    case Qt::Key_Down:
        key = TTableKey::Down;
        break;
    default:
        return false;
    }
    TShiftState shift = ShiftOf(event.modifiers());
    // Backtab is its own key code, so Shift is added to make the model move backwards even when
    // the event carries no Shift modifier.
    if (event.key() == Qt::Key_Backtab)
        shift |= ssShift;
    // Handled resyncs the view. The focus results pass focus out of the grid. Anything else
    // returns false, and Qt's handling runs.
    switch (model_.Key(key, shift)) {
    case TKeyResult::Handled:
        ShowCurrentCell();
        return true;
    case TKeyResult::FocusNext:
        focusNextPrevChild(true);
        return true;
    case TKeyResult::FocusPrevious:
        focusNextPrevChild(false);
        return true;
    default:
        return false;
    }
}

bool TEnhStringGrid::event(QEvent* event) {
    // Tab and Backtab are caught here, because QWidget's event handling would otherwise use them
    // to move focus before keyPressEvent ever ran.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && GridKey(*key))
            return true;
    }
    return TStringGrid::event(event);
}

void TEnhStringGrid::keyPressEvent(QKeyEvent* event) {
    // Grid keys first. Otherwise printable characters and Backspace (code 8) without Ctrl also go
    // to the model through KeyChar. The key is still passed to Qt, where AnyKeyPressed may open
    // the editor.
    if (GridKey(*event))
        return;
    const QString typed = event->text();
    if (typed.size() == 1 && (typed[0] == QChar(8) || typed[0] >= QChar(0x20)) &&
        !(event->modifiers() & Qt::ControlModifier))
        model_.KeyChar(typed[0].unicode());
    TStringGrid::keyPressEvent(event);
}

void TEnhStringGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        TStringGrid::mousePressEvent(event);
        return;
    }
    // Focus is set before MouseDown, so focusInEvent can call Enter on the model before the click
    // is reported.
    setFocus(Qt::MouseFocusReason);
    const QModelIndex index = indexAt(event->position().toPoint());
    // A click below the last row or right of the last column does nothing. The base handler is
    // never run for left clicks, so only the model moves the current cell.
    if (!index.isValid())
        return;
    model_.MouseDown(index.column(), index.row(), ShiftOf(event->modifiers()));
    ShowCurrentCell();
}

void TEnhStringGrid::mouseMoveEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Only drags with the left button held over a cell reach the model.
    if ((event->buttons() & Qt::LeftButton) && index.isValid())
        model_.MouseMove(index.column(), index.row());
}

void TEnhStringGrid::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // A release outside every cell is still reported, as -1, -1, so the model learns a drag has
    // ended.
    model_.MouseUp(index.isValid() ? index.column() : -1, index.isValid() ? index.row() : -1);
}

void TEnhStringGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // The base double-click handler is not called. The editor opens only on the current cell and
    // only when editing triggers are on.
    if (event->button() == Qt::LeftButton && index.isValid() && index == currentIndex() &&
        (editTriggers() & QAbstractItemView::DoubleClicked))
        edit(index);
}

void TEnhStringGrid::focusInEvent(QFocusEvent* event) {
    TStringGrid::focusInEvent(event);
    // When focus comes back from the grid's own editor, focusOutEvent has skipped Exit. The model
    // is then still focused, and Enter is not repeated.
    if (!model_.Focused())
        model_.Enter();
}

void TEnhStringGrid::focusOutEvent(QFocusEvent* event) {
    TStringGrid::focusOutEvent(event);
    // Not while the grid's own editor has the focus.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        return;
    model_.Exit();
}

} // namespace qarn
