// The table of results window without its widgets: the columns of a view,
// the cells of a row, the sort choices, the rows a copy takes, the
// remembered choices of a model's top-level table and the chain of nested
// tables that follow a period change upward.
#pragma once

#include "appc/ResultRows.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace db51 {
class TPeriodInfo;
}

namespace appc {

inline constexpr int kBandViewColumns = 13;
inline constexpr int kBandColumnWidth = 42;
inline constexpr int kPeriodColumnWidth = 55;

// The columns of a view. A column without a heading is not shown.
struct TResultColumns {
    std::vector<std::string> Headings;
    int BandSlot = 1;
    int Width = kBandColumnWidth;
    // The column of each slot in the all-periods view; -1 when not shown.
    std::array<int, kSlotCount> SlotColumn{-1, -1, -1, -1, -1, -1};
};

// The columns for slotOf (0 ... 4 or -2: one slot as bands; -1: all
// periods) with the period ids of the period choices.
TResultColumns PrepareColumns(int slotOf, const std::vector<int>& periodIds,
                              const db51::TPeriodInfo& periods, std::uint8_t methodType);

// The cells of a list row, of the remainder line or of the totals line.
std::vector<std::string> RowCells(const TSourceResult& row, const TResultColumns& columns,
                                  int slotOf, int decimals, std::uint8_t methodType);
std::vector<std::string> RemainderCells(const TSourceResult& remainder,
                                        const TResultColumns& columns, int slotOf, int decimals);
std::vector<std::string> TotalsCells(const TSlotLevels& totals, const qarn::TBandLevelSet& bands,
                                     const TResultColumns& columns, int slotOf, int decimals);

// Everything the three grids show: row 0 of Cells holds the headings, row
// r + 1 list row r for the rows shown; Remainder and Totals are empty when
// their line is not shown. A source row with a correction of a method of
// type 1 or 2 puts the heading "Cm" after the immission column and sets
// the column width to that of the all-periods view.
struct TResultGrid {
    TResultColumns Columns;
    std::vector<std::vector<std::string>> Cells;
    std::vector<std::string> Remainder;
    std::vector<std::string> Totals;
};
TResultGrid BuildResultGrid(const TResultRows& rows, int slotOf, const std::vector<int>& periodIds,
                            const db51::TPeriodInfo& periods, std::uint8_t methodType,
                            int decimals);

// The sort combo box's items (text, key) for a view.
std::vector<std::pair<std::string, int>> SortChoices(int slotOf, const std::vector<int>& periodIds,
                                                     const db51::TPeriodInfo& periods);

// The decimals after a spin: down gives 1 from 2, otherwise 0; up gives 2
// from 1 or 2, 1 from 0.
int SpinDecimals(int decimals, bool up);
// The number of rows shown after a spin over rowCount rows: down counts
// down, from 0 ("(all)") to rowCount - 1; up counts up while below
// rowCount - 1, and then returns to 0.
int SpinNrRows(int nrRows, int rowCount, bool up);
// The text of the number-of-rows edit.
std::string NrRowsText(int nrRows);

// Where the window's grids stand after a resize. The results grid fills
// areaHeight (from its top to the margin over the buttons) less the
// remainder and totals grids under it (height 0: not shown), each of which
// overlaps the grid above by 2 pixels; its height is whole rows of
// rowHeight + 1, plus 4. It has at least as many rows as fit, and at least
// lines (the heading and the rows shown).
struct TResultGridsLayout {
    int GridHeight = 0;
    int VisibleRows = 0;
    int RowCount = 0;
    int RemainderTop = 0;
    int TotalsTop = 0;
};
TResultGridsLayout LayOutResultGrids(int areaHeight, int rowHeight, int remainderHeight,
                                     int totalsHeight, int lines);
// The window's width cannot change, except that a width less than 10
// (scaled) beyond the right frame's right edge becomes 12 beyond it.
int ResultsWindowWidth(int width, int rightFrameRight);
// The lowest height the window takes: it must exceed 347 (scaled).
int ResultsWindowMinHeight();

// The remembered choices of a model's top-level table.
struct TResultChoices {
    int PeriodIndex = 0;
    int Decimals = 1;
    int SortKey = skNotSorted;
    int NrRows = 0;
};
// Overwrites the choices remembered for the model; others stay.
void LoadResultChoices(std::int32_t modelId, TResultChoices& choices);
void SaveResultChoices(std::int32_t modelId, const TResultChoices& choices);

// The grid rows (1 ... ) a copy takes: those selected as whole rows, those
// of a cell rectangle (Top ... Bottom), and the current row, each only when
// its first cell is not empty.
struct TGridSelection {
    int Top = -1;
    int Bottom = -1;
    int Current = -1;
    std::vector<int> WholeRows;
};
// The copied text: the heading row, the chosen rows, and the remainder and
// totals lines when shown (empty when not), tab-separated.
std::string ResultsCopyText(const std::vector<std::vector<std::string>>& grid,
                            const TGridSelection& selection,
                            const std::vector<std::string>& remainder,
                            const std::vector<std::string>& totals);

// A table's place in the chain of nested tables. A period chosen in a
// nested table is chosen in every table above it that shows another one.
class TResultsTableNode {
public:
    explicit TResultsTableNode(TResultsTableNode* parent) : parent_(parent) {}
    virtual ~TResultsTableNode() = default;

    TResultsTableNode* Parent() const { return parent_; }
    int PeriodIndex() const { return periodIndex_; }
    // Sets the index and runs the period event.
    void ChoosePeriod(int index);

protected:
    // Sets the index without the period event.
    void SetPeriodIndex(int index) { periodIndex_ = index; }
    // The table refills itself for the new period.
    virtual void PeriodChanged() = 0;

private:
    TResultsTableNode* parent_;
    int periodIndex_ = 0;
};

} // namespace appc
