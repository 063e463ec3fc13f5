/*
 * Builds tab-separated text with CRLF line ends from three kinds of grid source, and puts it on
 * the clipboard. Every cell goes through AppendCell, which blanks tabs, line breaks and NUL bytes
 * and cuts long text, so no cell can split a field or a row. TableGridText and StringGridText copy
 * either everything or the selection together with the locked or fixed headings. DataSetGridText
 * writes a line of field labels, then one line per record. TClipboardStream collects the bytes
 * and, when destroyed, sets them NUL-terminated on the clipboard.
 */
#include "qarn/L_GridCopy.h"

#include "plat/ui/Clipboard.h"

namespace qarn {

namespace {

constexpr std::size_t kCellLimit = 255;

// Cell text fit for one field of one line, cut so that it and the tab that
// may follow stay within the limit; counted in characters, never cutting one.
void AppendCell(std::string& out, const std::string& text, bool tabFollows) {
    // Only UTF-8 lead bytes are counted. With a tab following, the limit is 254: the 255th lead
    // byte stops the copy, after the continuation bytes of the 254th were kept.
    const std::size_t limit = tabFollows ? kCellLimit - 1 : kCellLimit;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
        if (!continuation && ++characters > limit)
            break;
        out.push_back(c == '\0' || c == '\t' || c == '\r' || c == '\n' ? ' ' : c);
    }
    if (tabFollows)
        out.push_back('\t');
}

void EndRow(std::string& out) {
    out += "\r\n";
}

} // namespace

TClipboardStream::~TClipboardStream() {
    if (Bytes().empty())
        return;
    // An empty buffer places nothing, so the earlier clipboard content stays.
    plat::ui::Clipboard().SetData(format_, Bytes() + '\0');
}

std::string TableGridText(const TTableGridCells& grid, bool selectionOnly) {
    std::string out;
    const int rows = grid.RowCount();
    const int cols = grid.ColCount();
    auto wholeRow = [&](int row) {
        // Every cell here is followed by a tab, the last one too, unlike the range and string-grid
        // paths.
        for (int col = 0; col < cols; ++col)
            AppendCell(out, grid.CellText(row, col), true);
        EndRow(out);
    };
    if (!selectionOnly) {
        for (int row = 0; row < rows; ++row)
            wholeRow(row);
        return out;
    }
    if (!grid.HasSelection())
        return out;
    // The selection is tried as whole rows, then whole columns, then a cell range, and the first
    // kind found wins.
    bool anyRow = false;
    for (int row = grid.LockedRows(); row < rows && !anyRow; ++row)
        anyRow = grid.IsRowSelected(row);
    if (anyRow) {
        for (int row = 0; row < grid.LockedRows(); ++row)
            wholeRow(row);
        for (int row = grid.LockedRows(); row < rows; ++row)
            if (grid.IsRowSelected(row))
                wholeRow(row);
        return out;
    }
    bool anyCol = false;
    for (int col = grid.LockedCols(); col < cols && !anyCol; ++col)
        anyCol = grid.IsColSelected(col);
    if (anyCol) {
        // Column mode skips the locked rows but keeps the locked columns in front of the selected
        // ones.
        for (int row = grid.LockedRows(); row < rows; ++row) {
            for (int col = 0; col < cols; ++col)
                if (col < grid.LockedCols() || grid.IsColSelected(col))
                    AppendCell(out, grid.CellText(row, col), true);
            EndRow(out);
        }
        return out;
    }
    // In range mode, locked rows and columns frame the rectangle. For example, one locked row and
    // one locked column with range columns 2 to 3 and rows 5 to 6 give three lines of three
    // fields.
    const TGridRect range = grid.SelectedRange();
    auto rangeRow = [&](int row) {
        for (int col = 0; col < grid.LockedCols(); ++col)
            AppendCell(out, grid.CellText(row, col), true);
        for (int col = range.Left; col <= range.Right; ++col)
            AppendCell(out, grid.CellText(row, col), col < range.Right);
        EndRow(out);
    };
    for (int row = 0; row < grid.LockedRows(); ++row)
        rangeRow(row);
    for (int row = range.Top; row <= range.Bottom; ++row)
        rangeRow(row);
    return out;
}

std::string StringGridText(const TStringGridCells& grid, bool selectionOnly) {
    std::string out;
    const TGridRect selection = grid.Selection();
    // A single selected cell counts as no selection, so the whole grid is copied.
    const bool singleCell = selection.Left == selection.Right && selection.Top == selection.Bottom;
    if (!selectionOnly || singleCell) {
        for (int row = 0; row < grid.RowCount(); ++row) {
            // Cells takes the column first, then the row.
            for (int col = 0; col < grid.ColCount(); ++col)
                AppendCell(out, grid.Cells(col, row), col + 1 < grid.ColCount());
            EndRow(out);
        }
        return out;
    }
    auto selectedRow = [&](int row) {
        for (int col = 0; col < grid.FixedCols(); ++col)
            AppendCell(out, grid.Cells(col, row), true);
        for (int col = selection.Left; col <= selection.Right; ++col)
            AppendCell(out, grid.Cells(col, row), col < selection.Right);
        EndRow(out);
    };
    for (int row = 0; row < grid.FixedRows(); ++row)
        selectedRow(row);
    for (int row = selection.Top; row <= selection.Bottom; ++row)
        selectedRow(row);
    return out;
}

std::string DataSetGridText(TGridDataSet& dataSet) {
    std::string out;
    // The data set is moved to its first record and left there, so the caller's position is lost.
    dataSet.First();
    const int fields = dataSet.FieldCount();
    for (int field = 0; field < fields; ++field)
        AppendCell(out, dataSet.DisplayLabel(field), field + 1 < fields);
    EndRow(out);
    for (; !dataSet.Eof(); dataSet.Next()) {
        for (int field = 0; field < fields; ++field)
            AppendCell(out, dataSet.DisplayText(field), field + 1 < fields);
        EndRow(out);
    }
    dataSet.First();
    return out;
}

void PutGridTextOnClipboard(const std::string& text) {
    TClipboardStream stream(plat::ui::kClipboardText);
    // The stream's destructor, at the end of this scope, places the text on the clipboard.
    stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

} // namespace qarn
