// The enhanced string grid as a Qt string grid over its model: cells are
// painted from the model (colours, read-only font, alignment, selection), the
// in-place editor shows as the model says, and the keys and clicks of the
// additions go to the model. Its cells copy to the clipboard as a string grid.
#pragma once

#include "qarn/Enhgrid.h"
#include "qarn/ui/Grids.h"

#include <QStyledItemDelegate>

namespace qarn {

class TEnhStringGrid;

// Paints the cells as the model says and makes the editor it allows.
class TEnhGridDelegate : public QStyledItemDelegate {
public:
    explicit TEnhGridDelegate(TEnhStringGrid& grid);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

private:
    TEnhStringGrid& grid_;
};

class TEnhStringGrid : public TStringGrid {
public:
    TEnhStringGrid(int rows, int cols, QWidget* parent);

    TEnhStringGridModel& Model() { return model_; }
    // Grid options of the string grid; editing and selection follow them.
    void SetOptions(TGridOptions options);
    void SetEnhancedOptions(TEnhancedGridOptions options);
    void SetColCount(int count);
    void SetRowCount(int count);
    // Moves a column or row with its texts, styles and flags.
    void MoveColumn(int from, int to);
    void MoveRow(int from, int to);
    // The model's selection rectangle.
    TGridRect Selection() const override { return model_.Selection(); }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // A double click on a cell opens its editor when the grid edits.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    bool GridKey(QKeyEvent& event);
    void ShowCurrentCell();

    TEnhStringGridModel model_;
    bool syncing_ = false;
};

} // namespace qarn
