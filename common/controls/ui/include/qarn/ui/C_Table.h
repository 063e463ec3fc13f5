// The maker's editable table as a Qt table view over the table model: the
// locked rows and columns are the view's headers, each locked row (column)
// a band of its own, every cell is painted from the model's attributes (no
// widget per cell), the user's keys and clicks go to the model, and the
// active cell is edited in place by the maker's edits and drop-down list.
#pragma once

#include "qarn/C_TCells.h"
#include "qarn/C_Table.h"

#include <QAbstractTableModel>
#include <QEvent>
#include <QHeaderView>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTableView>

namespace qarn {

// A picture of a bitmap cell.
class TQtCellGraphic : public TCellGraphic {
public:
    explicit TQtCellGraphic(QPixmap pixmap) : Pixmap(std::move(pixmap)) {}
    QPixmap Pixmap;
};

// The data cells of a table as a Qt model; the locked rows and columns are
// its header data.
class TqarnTableItemModel : public QAbstractTableModel {
public:
    TqarnTableItemModel(TqarnCustomTable& table, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The table's row and column of a model index, and back.
    TCellPos CellOf(const QModelIndex& index) const;
    QModelIndex IndexOf(int row, int col) const;
    // After the table's shape changed.
    void Reset();

private:
    TqarnCustomTable& table_;
};

// The locked rows of a table (horizontal) or its locked columns (vertical):
// every section holds one band per locked row, a table row high (per locked
// column, as wide as the widest row heading), and each band paints its own
// locked cell in that cell's attributes.
class TqarnTableHeader : public QHeaderView {
public:
    TqarnTableHeader(Qt::Orientation orientation, TqarnCustomTable& table, QWidget* parent);

    QSize sizeHint() const override;
    // The locked cell under a point of the viewport; Row (Col) -1 beside the sections.
    TCellPos CellAt(QPoint at) const;
    // Where the locked cell of band (a locked row or column) in section is
    // painted, in viewport coordinates.
    QRect CellRect(int band, int section) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    int Bands() const;
    // The height (width) of a band.
    int BandSize() const;
    QRect BandRect(const QRect& section, int band) const;
    // The table cell of band in section.
    TCellPos CellOf(int band, int section) const;
    QString HeadingText(int row, int col) const;

    TqarnCustomTable& table_;
};

class TqarnTable;

// Puts the column cell's editor over the active cell and stores its value.
class TqarnCellDelegate : public QStyledItemDelegate {
public:
    explicit TqarnCellDelegate(TqarnTable& table);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    // The editor shown, or null.
    QWidget* Editor() const { return editor_; }

protected:
    // Left at the start and Right at the end of an edit's text go to the
    // table, which moves to the previous or next cell.
    bool eventFilter(QObject* object, QEvent* event) override;

public:
    // Whether the last store was refused by the editor (the contents kept their value).
    bool LastSaveRefused() const { return refused_; }

private:
    TqarnTable& table_;
    mutable QWidget* editor_ = nullptr;
    mutable bool refused_ = false;
};

class TqarnTable : public QTableView, public TTableGridCells {
public:
    // The form of parent must hold an entry-field controller (ENoControllerAssigned).
    explicit TqarnTable(QWidget* parent);
    ~TqarnTable() override;

    TqarnCustomTable& Table() { return table_; }
    TqarnCellDelegate& Delegate() { return *delegate_; }
    // Shape changes go through the view, which follows them.
    void SetRowCount(int count);
    void SetColCount(int count);
    void SetLockedRows(int count);
    void SetLockedCols(int count);
    void SetColumnCell(int col, TqarnTableCell* cell);

    int RowCount() const override { return table_.RowCount(); }
    int ColCount() const override { return table_.ColCount(); }
    int LockedRows() const override { return table_.LockedRows(); }
    int LockedCols() const override { return table_.LockedCols(); }
    std::string CellText(int row, int col) const override { return table_.CellText(row, col); }
    bool HasSelection() const override { return table_.HasSelection(); }
    bool IsRowSelected(int row) const override { return table_.IsRowSelected(row); }
    bool IsColSelected(int col) const override { return table_.IsColSelected(col); }
    TGridRect SelectedRange() const override { return table_.SelectedRange(); }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // An editor the user leaves: kept open when it refused its text; Tab and
    // Shift+Tab go on as the table's keys.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class TqarnCellDelegate;
    // A key of the table; false when the view handles it as it would.
    bool TableKey(QKeyEvent& event);
    void ShowActiveCell();
    void StartEditing();
    // False when the editor refused its text and stays open.
    bool StopEditing(bool save);
    void Reshaped();
    // A press in a header: column heading (Row 0) or row heading (Col 0).
    void HeaderMouse(QEvent::Type type, TCellPos cell, Qt::KeyboardModifiers modifiers);
    void ToggleCheck(const TCellPos& cell);

    TqarnCustomTable table_;
    TqarnTableItemModel* model_;
    TqarnCellDelegate* delegate_;
    TqarnTableHeader* columnHeadings_;
    TqarnTableHeader* rowHeadings_;
};

} // namespace qarn
