/*
 * Turns collected result rows into the string grid that a results table shows, prints and copies,
 * and holds helpers for the form's choices. PrepareColumns lays out either one period, shown as a
 * total and octave bands, or all periods side by side. The row, remainder and totals builders all
 * fill cells through LineCells against those columns. BuildResultGrid then joins the heading row,
 * the shown rows, the remainder and the totals. ResultsCopyText turns a selection of such a grid
 * back into text, and ChoosePeriod passes period changes up a chain of parent nodes.
 */
#include "appc/ResultsTable.h"

#include "appc/ModelWindows.h"
#include "contracts/db51/ModelInfo.h"
#include "qarn/L_GridCopy.h"
#include "qarn/L_Screen.h"

#include <algorithm>
#include <cstdio>

namespace appc {

namespace {

// Band labels in Hz. They serve as the band column headings and, with " Hz" added, as sort item
// texts.
constexpr std::array<const char*, kBandCount> kBandHeadings = {"31",   "63",   "125",  "250", "500",
                                                               "1000", "2000", "4000", "8000"};

// The slot of a period id: 0 ... 4 themselves, the immission level 5.
int SlotOfId(int id) {
    return id == pcImmission ? 5 : id;
}

bool HasId(const std::vector<int>& ids, int id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// A negative height gives an empty cell. Other heights are right-aligned in eight characters with
// two decimals, so 12.5 becomes "   12.50".
std::string HeightText(double height) {
    if (height < 0)
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%8.2f", height);
    return text;
}

// The level cells of a line in a view.
void PutLevels(std::vector<std::string>& cells, const TSlotLevels& levels,
               const qarn::TBandLevelSet& bands, const TResultColumns& columns, int slotOf,
               int decimals) {
    // In the all-periods view the level columns are blanked first, then each slot that has a
    // column gets its level. The band view puts the total for BandSlot in column 3 and its bands
    // from column 4 on.
    if (slotOf == pcAllPeriods) {
        std::fill(cells.begin() + 3, cells.end(), std::string());
        for (int slot = 0; slot < kSlotCount; ++slot)
            if (columns.SlotColumn[slot] >= 0)
                cells[columns.SlotColumn[slot]] = LevelText(levels[slot], decimals);
        return;
    }
    cells[3] = LevelText(levels[columns.BandSlot], decimals);
    for (int band = 0; band < kBandCount; ++band)
        cells[4 + band] = LevelText(bands[columns.BandSlot][band], decimals);
}

std::vector<std::string> LineCells(const std::string& identification,
                                   const std::string& description, double height,
                                   const TSlotLevels& levels, const qarn::TBandLevelSet& bands,
                                   const TResultColumns& columns, int slotOf, int decimals) {
    // One cell per heading, so every line has the grid's width and PutLevels can index the level
    // columns directly.
    std::vector<std::string> cells(columns.Headings.size());
    cells[0] = identification;
    cells[1] = description;
    cells[2] = HeightText(height);
    PutLevels(cells, levels, bands, columns, slotOf, decimals);
    return cells;
}

// The rows a copy takes, as a string grid without a selection.
class TCopyGrid final : public qarn::TStringGridCells {
public:
    explicit TCopyGrid(std::vector<std::vector<std::string>> rows) : rows_(std::move(rows)) {}
    int RowCount() const override { return static_cast<int>(rows_.size()); }
    int ColCount() const override {
        return rows_.empty() ? 0 : static_cast<int>(rows_.front().size());
    }
    // The first row is the heading row and is kept as a fixed row.
    int FixedRows() const override { return 1; }
    int FixedCols() const override { return 0; }
    // Reading past the end of a short row gives an empty string.
    std::string Cells(int col, int row) const override {
        const std::vector<std::string>& cells = rows_[static_cast<std::size_t>(row)];
        return col < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(col)]
                                                    : std::string();
    }
    qarn::TGridRect Selection() const override { return {}; }

private:
    std::vector<std::vector<std::string>> rows_;
};

// Appends the model id as eight upper-case hex digits to the key name, so model 26 gives
// ResultPeriod0000001A.
std::string ChoiceName(const char* name, std::int32_t modelId) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<std::uint32_t>(modelId));
    return std::string(name) + hex;
}

} // namespace

// The band view has fixed columns: three text columns, dB(A) in column 3 and one column per band.
// The all-periods view has 10 columns for method types 1 and 2, else 8, less one for each period
// id 0 to 4 not offered. The id at position p goes to column p + 2, skipping pcAllPeriods and
// positions past the count. The three text headings are set last and overwrite anything placed in
// columns 0 to 2.
TResultColumns PrepareColumns(int slotOf, const std::vector<int>& periodIds,
                              const db51::TPeriodInfo& periods, std::uint8_t methodType) {
    TResultColumns columns;
    if (slotOf != pcAllPeriods) {
        columns.BandSlot = SlotOfId(slotOf);
        columns.Headings.assign(kBandViewColumns, std::string());
        columns.Headings[3] = "dB(A)";
        for (int band = 0; band < kBandCount; ++band)
            columns.Headings[4 + band] = kBandHeadings[band];
        columns.Width = kBandColumnWidth;
    } else {
        // The band slot here is the first period id of at least 1, or 0 when there is none.
        columns.BandSlot = 0;
        for (const int id : periodIds)
            if (id >= 1) {
                columns.BandSlot = id;
                break;
            }
        int count = methodType == 1 || methodType == 2 ? 10 : 8;
        int missing = 0;
        for (int id = 0; id <= 4; ++id)
            if (!HasId(periodIds, id))
                ++missing;
        count -= missing;
        columns.Headings.assign(static_cast<std::size_t>(count), std::string());
        for (std::size_t position = 0; position < periodIds.size(); ++position) {
            const int id = periodIds[position];
            const int column = static_cast<int>(position) + 2;
            if (id == pcAllPeriods || column >= count)
                continue;
            columns.SlotColumn[SlotOfId(id)] = column;
            if (id == pcImmission)
                columns.Headings[column] = "Li";
            else if (id == 0)
                columns.Headings[column] = periods.Name;
            else
                columns.Headings[column] = periods.GetPeriod(id).ShortName;
        }
        // Evaluated as written: (55 div (count - 2)) * missing + 55.
        columns.Width = kPeriodColumnWidth / std::max(count - 2, 1) * missing + kPeriodColumnWidth;
    }
    columns.Headings[0] = "Identification";
    columns.Headings[1] = "Description";
    columns.Headings[2] = "Height";
    return columns;
}

// The Cm correction goes into the column right after the immission column. It is written only for
// source rows in the all-periods view of method types 1 and 2, and only when that column exists.
std::vector<std::string> RowCells(const TSourceResult& row, const TResultColumns& columns,
                                  int slotOf, int decimals, std::uint8_t methodType) {
    std::vector<std::string> cells = LineCells(row.Identification, row.Description, row.Height,
                                               row.Levels, row.Bands, columns, slotOf, decimals);
    const int cmColumn = columns.SlotColumn[5] >= 0 ? columns.SlotColumn[5] + 1 : -1;
    if (slotOf == pcAllPeriods && row.RowKind == rkSource && (methodType == 1 || methodType == 2) &&
        cmColumn > 0 && cmColumn < static_cast<int>(cells.size()))
        cells[cmColumn] = LevelText(row.Cm, decimals);
    return cells;
}

// The remainder is labelled in the identification column. In the all-periods view its height is
// dropped.
std::vector<std::string> RemainderCells(const TSourceResult& remainder,
                                        const TResultColumns& columns, int slotOf, int decimals) {
    std::vector<std::string> cells = LineCells("Remainder", "", remainder.Height, remainder.Levels,
                                               remainder.Bands, columns, slotOf, decimals);
    if (slotOf == pcAllPeriods)
        cells[2].clear();
    return cells;
}

std::vector<std::string> TotalsCells(const TSlotLevels& totals, const qarn::TBandLevelSet& bands,
                                     const TResultColumns& columns, int slotOf, int decimals) {
    return LineCells("Totals", "", kNoHeight, totals, bands, columns, slotOf, decimals);
}

// Cells[0] is a copy of the heading row. A positive NrRows below the row count limits the shown
// rows, and only then is a remainder row added; NrRows 0, or any value at or above the row count,
// shows all rows. Totals appear only when a single receiver is chosen. Writing a Cm cell renames
// that column Cm in both the heading row and the headings, and resets the width.
TResultGrid BuildResultGrid(const TResultRows& rows, int slotOf, const std::vector<int>& periodIds,
                            const db51::TPeriodInfo& periods, std::uint8_t methodType,
                            int decimals) {
    TResultGrid grid;
    grid.Columns = PrepareColumns(slotOf, periodIds, periods, methodType);
    grid.Cells.push_back(grid.Columns.Headings);
    const int shown = rows.NrRows > 0 && rows.NrRows < static_cast<int>(rows.Rows.size())
                          ? rows.NrRows
                          : static_cast<int>(rows.Rows.size());
    const int cmColumn = grid.Columns.SlotColumn[5] >= 0 ? grid.Columns.SlotColumn[5] + 1 : -1;
    for (int r = 0; r < shown; ++r) {
        const TSourceResult& row = rows.Rows[static_cast<std::size_t>(r)];
        std::vector<std::string> cells = RowCells(row, grid.Columns, slotOf, decimals, methodType);
        if (slotOf == pcAllPeriods && row.RowKind == rkSource &&
            (methodType == 1 || methodType == 2) && cmColumn > 0 &&
            cmColumn < static_cast<int>(cells.size())) {
            grid.Cells.front()[static_cast<std::size_t>(cmColumn)] = "Cm";
            grid.Columns.Headings[static_cast<std::size_t>(cmColumn)] = "Cm";
            grid.Columns.Width = kPeriodColumnWidth;
        }
        grid.Cells.push_back(std::move(cells));
    }
    if (rows.Remainder && shown < static_cast<int>(rows.Rows.size()))
        grid.Remainder = RemainderCells(*rows.Remainder, grid.Columns, slotOf, decimals);
    if (rows.Receiver)
        grid.Totals = TotalsCells(rows.Totals, rows.TotalBands, grid.Columns, slotOf, decimals);
    return grid;
}

std::vector<std::pair<std::string, int>> SortChoices(int slotOf, const std::vector<int>& periodIds,
                                                     const db51::TPeriodInfo& periods) {
    // The four fixed items always come first, so the list is never empty. Level keys are
    // skFirstLevel plus the slot: 0 for the overall period, 1 and up for the defined periods, 5
    // for the immission levels.
    std::vector<std::pair<std::string, int>> items{{"Not sorted", skNotSorted},
                                                   {"Identification", skIdentification},
                                                   {"Description", skDescription},
                                                   {"Height", skHeight}};
    const auto addBands = [&items] {
        for (int band = 0; band < kBandCount; ++band)
            items.emplace_back(std::string(kBandHeadings[band]) + " Hz", skFirstBand + band);
    };
    if (slotOf == pcImmission) {
        items.emplace_back("dB(A)", skFirstLevel + 5);
        addBands();
    } else if (slotOf == pcAllPeriods) {
        for (int id = 1; id <= db51::TPeriodInfo::kDefinitionCount; ++id)
            if (HasId(periodIds, id))
                items.emplace_back(periods.GetPeriod(id).ShortName, skFirstLevel + id);
        items.emplace_back(periods.Name, skFirstLevel);
        if (HasId(periodIds, pcImmission)) {
            items.emplace_back("Immission levels", skFirstLevel + 5);
            items.emplace_back("Correction Cm", skCorrection);
        }
    } else {
        items.emplace_back("dB(A)", skFirstLevel + slotOf);
        addBands();
    }
    return items;
}

// Steps the decimals within 0..2. Going up, 0 gives 1 and both 1 and 2 give 2. Going down, 2 gives
// 1 and anything else gives 0.
int SpinDecimals(int decimals, bool up) {
    if (up)
        return decimals >= 1 ? 2 : 1;
    return decimals == 2 ? 1 : 0;
}

// Row count 0 means all rows and sits between the top and the bottom of the cycle. With 5 rows,
// going up runs 3, 4, 0, 1 and going down runs 1, 0, 4, 3. With no rows the result is never
// negative.
int SpinNrRows(int nrRows, int rowCount, bool up) {
    if (up)
        return nrRows < rowCount - 1 ? nrRows + 1 : 0;
    return std::max(nrRows == 0 ? rowCount - 1 : nrRows - 1, 0);
}

std::string NrRowsText(int nrRows) {
    return nrRows == 0 ? "(all)" : std::to_string(nrRows);
}

// Fits as many whole rows as the area allows after the remainder and totals strips, each
// overlapping the grid by 2. The grid takes 4 for its frame and one extra per row for the grid
// line. For area 300, row height 19 and strips of 22, free is 260, VisibleRows is (260 - 4) / 20 =
// 12, GridHeight 244, RemainderTop 242 and TotalsTop 262. RowCount is at least the visible rows,
// so the grid fills its height.
TResultGridsLayout LayOutResultGrids(int areaHeight, int rowHeight, int remainderHeight,
                                     int totalsHeight, int lines) {
    constexpr int kOverlap = 2;
    constexpr int kFrame = 4;
    const auto below = [](int height) { return height > 0 ? height - kOverlap : 0; };
    const int free = areaHeight - below(remainderHeight) - below(totalsHeight);
    TResultGridsLayout layout;
    layout.VisibleRows = std::max(0, free - kFrame) / (rowHeight + 1);
    layout.GridHeight = layout.VisibleRows * (rowHeight + 1) + kFrame;
    layout.RowCount = std::max(lines, layout.VisibleRows);
    layout.RemainderTop = layout.GridHeight - kOverlap;
    layout.TotalsTop =
        (remainderHeight > 0 ? layout.RemainderTop + remainderHeight : layout.GridHeight) -
        kOverlap;
    return layout;
}

// A width too small to show the right frame plus a scaled margin of 10 is widened to the frame
// plus a scaled 12. Larger widths are kept.
int ResultsWindowWidth(int width, int rightFrameRight) {
    return width < rightFrameRight + qarn::ScaleToScreen(10)
               ? rightFrameRight + qarn::ScaleToScreen(12)
               : width;
}

int ResultsWindowMinHeight() {
    return qarn::ScaleToScreen(347) + 1;
}

// Reads the four choices stored under this model's keys; SaveResultChoices writes the same keys.
void LoadResultChoices(std::int32_t modelId, TResultChoices& choices) {
    const TChoiceValues& values = ChoiceValues();
    values.GetChoiceValue(ChoiceName("ResultPeriod", modelId), choices.PeriodIndex);
    values.GetChoiceValue(ChoiceName("ResultDecimals", modelId), choices.Decimals);
    values.GetChoiceValue(ChoiceName("ResultSortedBy", modelId), choices.SortKey);
    values.GetChoiceValue(ChoiceName("ResultNrRows", modelId), choices.NrRows);
}

void SaveResultChoices(std::int32_t modelId, const TResultChoices& choices) {
    TChoiceValues& values = ChoiceValues();
    values.SetChoiceValue(ChoiceName("ResultPeriod", modelId), choices.PeriodIndex);
    values.SetChoiceValue(ChoiceName("ResultDecimals", modelId), choices.Decimals);
    values.SetChoiceValue(ChoiceName("ResultSortedBy", modelId), choices.SortKey);
    values.SetChoiceValue(ChoiceName("ResultNrRows", modelId), choices.NrRows);
}

// The heading row is always copied. A data row is copied when it lies in the Top to Bottom range,
// is the current row or is listed in WholeRows, and its first cell is not empty. Remainder and
// totals are appended whenever they exist, whatever the selection.
std::string ResultsCopyText(const std::vector<std::vector<std::string>>& grid,
                            const TGridSelection& selection,
                            const std::vector<std::string>& remainder,
                            const std::vector<std::string>& totals) {
    std::vector<std::vector<std::string>> rows;
    if (grid.empty())
        return {};
    rows.push_back(grid.front());
    for (int row = 1; row < static_cast<int>(grid.size()); ++row) {
        const bool chosen = (row >= selection.Top && row <= selection.Bottom) ||
                            row == selection.Current || HasId(selection.WholeRows, row);
        const std::vector<std::string>& cells = grid[static_cast<std::size_t>(row)];
        if (chosen && !cells.empty() && !cells.front().empty())
            rows.push_back(cells);
    }
    if (!remainder.empty())
        rows.push_back(remainder);
    if (!totals.empty())
        rows.push_back(totals);
    return qarn::StringGridText(TCopyGrid(std::move(rows)), false);
}

// Stores the index and passes it up only when the parent's index differs, so the chain stops at
// the first ancestor that already shows it. This node then reacts through PeriodChanged.
void TResultsTableNode::ChoosePeriod(int index) {
    periodIndex_ = index;
    if (parent_ && parent_->periodIndex_ != index)
        parent_->ChoosePeriod(index);
    PeriodChanged();
}

} // namespace appc
