/*
 * Table widgets for plain string grids and data-set views, plus copying grids to the clipboard.
 * TStringGrid is a header-less QTableWidget with string cell access in (column, row) order.
 * TDBGrid is a read-only table that SetDataSet and Refresh fill from a TGridDataSet in one pass.
 * CopyGridToClipboard picks the text format from the interfaces the widget implements.
 */
#include "qarn/ui/Grids.h"

#include <QHeaderView>

namespace qarn {

TStringGrid::TStringGrid(int rows, int cols, QWidget* parent) : QTableWidget(rows, cols, parent) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::ContiguousSelection);
}

void TStringGrid::SetCells(int col, int row, const std::string& text) {
    // Arguments come column first, Qt's setItem takes row first. The new item replaces any
    // existing one, and the table owns it.
    setItem(row, col, new QTableWidgetItem(QString::fromStdString(text)));
}

std::string TStringGrid::Cells(int col, int row) const {
    const QTableWidgetItem* cell = item(row, col);
    // A cell never filled has no item and reads as an empty string.
    return cell ? cell->text().toStdString() : std::string();
}

// Returns the bounding box of every selected range. Ranges (1,1)-(2,2) and (4,0)-(4,1) give
// (1,0)-(4,2). With nothing selected it is the current cell alone.
TGridRect TStringGrid::Selection() const {
    const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
    if (ranges.isEmpty())
        return {currentColumn(), currentRow(), currentColumn(), currentRow()};
    TGridRect rect{ranges[0].leftColumn(), ranges[0].topRow(), ranges[0].rightColumn(),
                   ranges[0].bottomRow()};
    for (const QTableWidgetSelectionRange& range : ranges) {
        rect.Left = std::min(rect.Left, range.leftColumn());
        rect.Top = std::min(rect.Top, range.topRow());
        rect.Right = std::max(rect.Right, range.rightColumn());
        rect.Bottom = std::max(rect.Bottom, range.bottomRow());
    }
    return rect;
}

TDBGrid::TDBGrid(QWidget* parent) : QTableWidget(parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TDBGrid::SetDataSet(TGridDataSet* dataSet) {
    dataSet_ = dataSet;
    Refresh();
}

void TDBGrid::Refresh() {
    // clear removes items and header labels. Both counts are then zeroed, so a null data set
    // leaves an empty table.
    clear();
    setRowCount(0);
    setColumnCount(0);
    if (!dataSet_)
        return;
    const int fields = dataSet_->FieldCount();
    setColumnCount(fields);
    QStringList labels;
    for (int field = 0; field < fields; ++field)
        labels << QString::fromStdString(dataSet_->DisplayLabel(field));
    setHorizontalHeaderLabels(labels);
    // One table row is added per record from First until Eof. The data set is rewound to First
    // afterwards, so its cursor is not left at the end.
    for (dataSet_->First(); !dataSet_->Eof(); dataSet_->Next()) {
        const int row = rowCount();
        insertRow(row);
        for (int field = 0; field < fields; ++field)
            setItem(row, field,
                    new QTableWidgetItem(QString::fromStdString(dataSet_->DisplayText(field))));
    }
    dataSet_->First();
}

bool CopyGridToClipboard(QWidget* grid, bool selectionOnly) {
    std::string text;
    // The interfaces are tried in order, so a widget with both table and string-grid interfaces is
    // copied as a table. A TDBGrid without a data set copies nothing and returns false.
    if (const auto* table = dynamic_cast<const TTableGridCells*>(grid))
        text = TableGridText(*table, selectionOnly);
    else if (const auto* strings = dynamic_cast<const TStringGridCells*>(grid))
        text = StringGridText(*strings, selectionOnly);
    else if (auto* bound = dynamic_cast<TDBGrid*>(grid); bound && bound->DataSet())
        text = DataSetGridText(*bound->DataSet());
    else
        return false;
    PutGridTextOnClipboard(text);
    return true;
}

} // namespace qarn
