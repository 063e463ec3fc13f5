// The grids whose contents the system copies to the clipboard: a string grid
// (fixed rows and columns are its first cells) and a data-bound grid showing
// a data set; CopyGridToClipboard knows these and every widget that shows the
// maker's table (TTableGridCells).
#pragma once

#include "qarn/L_GridCopy.h"

#include <QTableWidget>

namespace qarn {

class TStringGrid : public QTableWidget, public TStringGridCells {
public:
    TStringGrid(int rows, int cols, QWidget* parent);

    void SetFixedRows(int rows) { fixedRows_ = rows; }
    void SetFixedCols(int cols) { fixedCols_ = cols; }
    void SetCells(int col, int row, const std::string& text);

    int RowCount() const override { return rowCount(); }
    int ColCount() const override { return columnCount(); }
    int FixedRows() const override { return fixedRows_; }
    int FixedCols() const override { return fixedCols_; }
    std::string Cells(int col, int row) const override;
    // The bounding rectangle of the selected cells; the current cell without any.
    TGridRect Selection() const override;

private:
    int fixedRows_ = 1;
    int fixedCols_ = 1;
};

// Shows the data set's records, read when the data set is set or refreshed.
class TDBGrid : public QTableWidget {
public:
    explicit TDBGrid(QWidget* parent);
    // Not owned; null shows nothing.
    void SetDataSet(TGridDataSet* dataSet);
    TGridDataSet* DataSet() const { return dataSet_; }
    void Refresh();

private:
    TGridDataSet* dataSet_ = nullptr;
};

// Copies grid's text to the clipboard; false for a widget of another kind.
bool CopyGridToClipboard(QWidget* grid, bool selectionOnly);

} // namespace qarn
