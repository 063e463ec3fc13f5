// The maker's table with 100,000 rows and 20 columns: filling it, selecting
// in it, and scrolling and painting its view. Only the cells that are looked
// at cost anything beyond their values, and no cell has a widget of its own,
// so the time per page scrolled and per selection should not grow with the
// row count.
#include "qarn/ui/C_QARN.h"
#include "qarn/ui/C_Table.h"

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <memory>

using namespace qarn;

namespace {

constexpr int kColumns = 20;

// A form holding a table of Rows data rows: integer, double and string columns in turn.
struct TBigTable {
    QWidget Form;
    TqarnTCIntegerEdit Numbers;
    TqarnTCDoubleEdit Doubles;
    TqarnTCStringEdit Strings;
    TqarnTable* Table;

    explicit TBigTable(int rows) {
        EnsureController(&Form);
        Table = new TqarnTable(&Form);
        Table->SetColCount(kColumns + 1);
        Table->SetRowCount(rows + 1);
        TqarnTableCell* const cells[] = {&Strings, &Numbers, &Doubles};
        for (int col = 1; col <= kColumns; ++col)
            Table->SetColumnCell(col, cells[col % 3]);
        Table->Table().SetSelOptions(dtsColumnSelect | dtsRowSelect | dtsGridSelect |
                                     dtsRangeSelect | dtsAlwaysShowSelection);
        Table->resize(1200, 800);
    }

    void Fill() {
        TqarnCustomTable& table = Table->Table();
        for (int col = 1; col <= kColumns; ++col)
            for (int row = 1; row < table.RowCount(); ++row) {
                TqarnBaseCellContents* contents = table.Contents(row, col);
                if (auto* number = dynamic_cast<TqarnIntegerCellContents*>(contents))
                    number->SetValue(row);
                else if (auto* real = dynamic_cast<TqarnDoubleCellContents*>(contents))
                    real->SetValue(row * 0.5);
                else
                    contents->SetAsString("r" + std::to_string(row));
            }
    }
};

// Making the table and filling every cell.
void FillTable(benchmark::State& state) {
    const auto rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TBigTable big(rows);
        big.Fill();
        benchmark::DoNotOptimize(big.Table->Table().Contents(rows, kColumns));
    }
    state.SetItemsProcessed(state.iterations() * rows * kColumns);
}

// Selections over the whole table: a column, a span of all rows, everything
// by Ctrl+A, each followed by the selection test of one screen of cells.
void SelectInTable(benchmark::State& state) {
    const auto rows = static_cast<int>(state.range(0));
    TBigTable big(rows);
    big.Fill();
    TqarnCustomTable& table = big.Table->Table();
    for (auto _ : state) {
        table.MouseDown(0, 5, 0);
        table.MouseUp(0, 5);
        table.MouseDown(1, 0, 0);
        table.MouseDown(rows, 0, ssShift);
        table.MouseUp(rows, 0);
        table.Key(TTableKey::CtrlA, 0);
        table.Key(TTableKey::End, ssCtrl | ssShift);
        int selected = 0;
        for (int row = rows - 40; row <= rows; ++row)
            for (int col = 1; col <= kColumns; ++col)
                selected += table.IsCellSelected(row, col) ? 1 : 0;
        benchmark::DoNotOptimize(selected);
    }
}

// Scrolling the view a page at a time through the table and painting each page.
void ScrollTableView(benchmark::State& state) {
    const auto rows = static_cast<int>(state.range(0));
    TBigTable big(rows);
    big.Fill();
    big.Form.show();
    QScrollBar* bar = big.Table->verticalScrollBar();
    const int pages = 20;
    for (auto _ : state) {
        for (int page = 0; page < pages; ++page) {
            bar->setValue(static_cast<int>(static_cast<long long>(bar->maximum()) * page / pages));
            QPixmap shot = big.Table->viewport()->grab();
            benchmark::DoNotOptimize(shot);
        }
    }
    state.SetItemsProcessed(state.iterations() * pages);
}

} // namespace

BENCHMARK(FillTable)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(SelectInTable)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScrollTableView)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
