/*
 * Tests copying grids to the clipboard, and screen scaling, under a TQtUi. Three grids are copied:
 * a string grid, and data-bound grids over a pdx table and a psql query in a temporary folder.
 * Each copy comes out as tab-separated rows that end in CR LF. The result is read through both the
 * Qt clipboard and the plat::ui clipboard, which holds the text with a trailing NUL. The fixture
 * values carry tabs, line breaks, an embedded NUL and Latin-1 bytes, and the expected text shows
 * how each one is rewritten.
 */
#include "qarn/DataSets.h"
#include "qarn/L_Screen.h"
#include "qarn/ui/Desktop.h"
#include "qarn/ui/Grids.h"

#include <QApplication>
#include <QClipboard>
#include <QScreen>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace qarn;
using namespace std::string_literals;

namespace {

struct TTempFolder {
    // The folder name includes the process id, and the destructor removes the folder with all its
    // contents.
    std::filesystem::path Path =
        std::filesystem::temp_directory_path() / ("zt_gridview_" + std::to_string(::getpid()));
    TTempFolder() { std::filesystem::create_directories(Path); }
    ~TTempFolder() { std::filesystem::remove_all(Path); }
};

// A table ROADS (ID long, NAME alpha, NOTE memo) with two records.
void MakeRoads(const std::filesystem::path& folder) {
    pdx::TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName("ROADS");
    table.FieldDefs() = {{"ID", pdx::TFieldType::Long, 0},
                         {"NAME", pdx::TFieldType::Alpha, 20},
                         {"NOTE", pdx::TFieldType::Memo, 10}};
    table.IndexDefs() = {{"", "ID", pdx::ixPrimary}};
    table.CreateTable();
    table.Open();
    // The name is stored as Latin-1 bytes; the expected copy holds the same letters as UTF-8.
    const std::pair<int, std::string> rows[] = {{1, "A1 \xE9t\xE9"}, {2, "tab\there"}};
    for (const auto& [id, name] : rows) {
        table.Append();
        table.FieldByName("ID").SetAsInteger(id);
        table.FieldByName("NAME").SetAsString(name);
        if (id == 2)
            table.FieldByName("NOTE").SetAsString("two\r\nlines\0!"s);
        table.Post();
    }
}

} // namespace

TEST(GridViews, StringGridThroughTheQtClipboard) {
    TQtUi ui;
    TStringGrid grid(2, 3, nullptr);
    // The empty corner cell makes the first line start with a tab.
    const char* texts[2][3] = {{"", "X", "Y"}, {"1", "a\nb", "c"}};
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
            grid.SetCells(col, row, texts[row][col]);
    ASSERT_TRUE(CopyGridToClipboard(&grid, false));
    // The line break inside a cell is copied as a space.
    EXPECT_EQ(QApplication::clipboard()->text(), "\tX\tY\r\n1\ta b\tc\r\n");
    EXPECT_EQ(plat::ui::Clipboard().GetData(plat::ui::kClipboardText),
              "\tX\tY\r\n1\ta b\tc\r\n\0"s);
    // Even with cells (1,1) and (1,2) selected, copying with true gives the whole grid.
    grid.setRangeSelected(QTableWidgetSelectionRange(1, 2, 1, 2), true);
    grid.setRangeSelected(QTableWidgetSelectionRange(1, 1, 1, 1), true);
    ASSERT_TRUE(CopyGridToClipboard(&grid, true));
    EXPECT_EQ(QApplication::clipboard()->text(), "\tX\tY\r\n1\ta b\tc\r\n");
    QWidget other;
    // A widget that is not a grid gives false.
    EXPECT_FALSE(CopyGridToClipboard(&other, false));
}

TEST(GridViews, DataBoundGridOverATableAndAQuery) {
    TQtUi ui;
    TTempFolder folder;
    MakeRoads(folder.Path);
    // The tab in a name, and the CR, LF and NUL in a note, are each copied as a single space.
    const std::string expected = "ID\tNAME\tNOTE\r\n1\tA1 \xC3\xA9t\xC3\xA9\t\r\n"
                                 "2\ttab here\ttwo  lines !\r\n";

    pdx::TTable table;
    table.SetDatabaseName(folder.Path);
    table.SetTableName("ROADS");
    table.Open();
    TTableDataSet tableData(table);
    TDBGrid tableGrid(nullptr);
    tableGrid.SetDataSet(&tableData);
    EXPECT_EQ(tableGrid.rowCount(), 2);
    // The cursor is moved to the last record to show that copying leaves it on the first record
    // afterwards.
    table.Last();
    ASSERT_TRUE(CopyGridToClipboard(&tableGrid, false));
    EXPECT_EQ(plat::ui::Clipboard().GetData(plat::ui::kClipboardText), expected + '\0');
    EXPECT_EQ(table.FieldByName("ID").AsInteger(), 1); // back on the first record

    psql::TQuery query;
    query.SetDatabaseName(folder.Path);
    query.Add("SELECT ID, NAME, NOTE FROM ROADS");
    query.Open();
    TQueryDataSet queryData(query);
    TDBGrid queryGrid(nullptr);
    queryGrid.SetDataSet(&queryData);
    ASSERT_TRUE(CopyGridToClipboard(&queryGrid, true));
    EXPECT_EQ(plat::ui::Clipboard().GetData(plat::ui::kClipboardText), expected + '\0');
}

TEST(GridViews, ScaleToScreenFollowsTheScreensLogicalResolution) {
    TQtUi ui;
    // Example: at 120 logical dpi, 96 scales to 120 and 960 scales to 1200.
    const int dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    EXPECT_EQ(ScaleToScreen(96), dpi);
    EXPECT_EQ(ScaleToScreen(960), dpi * 10);
}
