// Copying a grid to the clipboard as text: rows ended by CR LF, cells
// separated by a tab, in the three kinds of grid the system copies from (the
// maker's table, a string grid and a data-bound grid), and the clipboard
// stream that hands its bytes to the clipboard when it is destroyed.
#pragma once

#include "plat/Stream.h"

#include <cstdint>
#include <string>

namespace qarn {

// A memory stream whose bytes, ended by a zero byte, go to the clipboard under
// its format when it is destroyed; an empty stream leaves the clipboard alone.
class TClipboardStream : public plat::TMemoryStream {
public:
    explicit TClipboardStream(std::uint16_t format) : format_(format) {}
    ~TClipboardStream() override;
    TClipboardStream(const TClipboardStream&) = delete;
    TClipboardStream& operator=(const TClipboardStream&) = delete;

private:
    std::uint16_t format_;
};

// Columns Left..Right and rows Top..Bottom.
struct TGridRect {
    int Left = 0, Top = 0, Right = -1, Bottom = -1;
};

// The maker's table as the copy sees it: its locked rows and columns are the
// header rows and columns; the cell texts are those of the cell contents.
class TTableGridCells {
public:
    virtual ~TTableGridCells() = default;
    virtual int RowCount() const = 0;
    virtual int ColCount() const = 0;
    virtual int LockedRows() const = 0;
    virtual int LockedCols() const = 0;
    virtual std::string CellText(int row, int col) const = 0;
    virtual bool HasSelection() const = 0;
    // Whole rows and whole columns of the selection.
    virtual bool IsRowSelected(int row) const = 0;
    virtual bool IsColSelected(int col) const = 0;
    // The selected cell range.
    virtual TGridRect SelectedRange() const = 0;
};

// A string grid: fixed rows and columns first, one selection rectangle.
class TStringGridCells {
public:
    virtual ~TStringGridCells() = default;
    virtual int RowCount() const = 0;
    virtual int ColCount() const = 0;
    virtual int FixedRows() const = 0;
    virtual int FixedCols() const = 0;
    virtual std::string Cells(int col, int row) const = 0;
    virtual TGridRect Selection() const = 0;
};

// The data set of a data-bound grid: its fields' labels and the text of each
// field of the current record.
class TGridDataSet {
public:
    virtual ~TGridDataSet() = default;
    virtual void First() = 0;
    virtual bool Eof() const = 0;
    virtual void Next() = 0;
    virtual int FieldCount() const = 0;
    virtual std::string DisplayLabel(int field) const = 0;
    virtual std::string DisplayText(int field) const = 0;
};

// The clipboard text of each kind (UTF-8, without the ending zero byte). A
// cell's text, with the tab that follows it, is cut to 255 characters; a
// zero byte, tab, CR or LF inside a cell becomes a space, so that every cell
// stays one field of one line and a reader does not stop inside the text.
std::string TableGridText(const TTableGridCells& grid, bool selectionOnly);
std::string StringGridText(const TStringGridCells& grid, bool selectionOnly);
// Goes through the data set from its first record and leaves it on its first.
std::string DataSetGridText(TGridDataSet& dataSet);

// Puts text on the clipboard as plain text through a clipboard stream.
void PutGridTextOnClipboard(const std::string& text);

} // namespace qarn
