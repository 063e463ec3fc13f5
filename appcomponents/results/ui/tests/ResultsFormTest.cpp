// The table of results window offscreen over a real project: the message of
// a model without periods, a period change in a nested table running up to
// the table that opened it, the choices a model's top-level table remembers,
// what Ctrl+C copies, and the application element opening the window.
#include "ResultsFixture.h"
#include "ScratchDir.h"
#include "ScriptedReportSetup.h"
#include "appc/Report.h"
#include "appc/ui/F_Results.h"
#include "appc/ui/PrintDevice.h"
#include "contracts/db51/Map_Intf.h"
#include "contracts/db51/ModelInfo.h"
#include "contracts/elements/ElemData.h"
#include "morvane/ZTaElement.h"
#include "plat/ui/Clipboard.h"
#include "qarn/ui/Enhgrid.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

// The scripted reader fills every requested level with 4000 plus the item id, so each item's
// levels follow from its id.
class ResultsFormTest : public resultstest::ResultsProjectTest {
protected:
    ResultsFormTest() {
        resultstest::ReaderScript().Answer = [](const std::string&, std::int32_t id,
                                                std::int16_t* levels, int count, bool,
                                                std::int32_t*) {
            for (int i = 0; i < count; ++i)
                levels[i] = static_cast<std::int16_t>(4000 + id);
            return true;
        };
    }
    // Clears the runner so a later test does not inherit this test's script.
    ~ResultsFormTest() override { appc::SetResultsFormRunner(nullptr); }

    void Open(const std::vector<appc::TResultsReceiverItem>& receivers = {}) {
        // Opens a top-level table with group 0 and group choice allowed.
        appc::ShowTableOfResults(mapId_, receivers, 0, nullptr, true, 258);
    }
};

TEST_F(ResultsFormTest, WithoutPeriodsOnlyTheMessageIsShown) {
    // Clearing the short name of each period definition and saving leaves the model with no
    // defined period.
    db51::TMapInfo* info = wrapper_->GetMapTable()->GetMapInfo(mapId_);
    for (int i = 1; i <= db51::TPeriodInfo::kDefinitionCount; ++i)
        info->PeriodInfo().GetPeriod(i).ShortName.clear();
    wrapper_->GetMapTable()->SaveMapInfo(info);
    int shown = 0;
    // The runner counts windows run; it should stay at 0, because the message comes before a
    // window is built.
    appc::SetResultsFormRunner([&shown](appc::TfrmResults&) { ++shown; });
    presenter_.Answer(0);
    Open();
    EXPECT_EQ(shown, 0);
    ASSERT_EQ(presenter_.Shown().size(), 1U);
    EXPECT_EQ(presenter_.Shown()[0].Caption, "Table of Results");
    EXPECT_EQ(presenter_.Shown()[0].Text, "No periods defined, cannot show results");
}

TEST_F(ResultsFormTest, NestedPeriodChangeReachesTheParent) {
    AddItem(600, 0, "S1");
    appc::TfrmResults* top = nullptr;
    int depth = 0;
    // The runner is called for each window. The first call opens a nested table from inside the
    // top table's run, so the nested run ends before the top's checks.
    appc::SetResultsFormRunner([&](appc::TfrmResults& form) {
        if (depth++ == 0) {
            top = &form;
            appc::ShowTableOfResults(mapId_, {}, 0, &form, true, 258);
            EXPECT_EQ(top->Model().PeriodIndex(), 2);
            EXPECT_EQ(top->PeriodCombo().currentIndex(), 2);
            return;
        }
        ASSERT_GE(form.PeriodCombo().count(), 3);
        // Emitting activated acts as the user's choice, going through the connected model call.
        form.PeriodCombo().activated(2);
        EXPECT_EQ(form.Model().PeriodIndex(), 2);
    });
    Open();
    EXPECT_EQ(depth, 2);
}

// The first opening changes three choices and closes; the second opening of the same model shows
// them again.
TEST_F(ResultsFormTest, TopLevelChoicesAreRestoredPerModel) {
    AddItem(600, 0, "S1");
    AddItem(600, 0, "S2");
    appc::SetResultsFormRunner([](appc::TfrmResults& form) {
        form.Model().ChoosePeriod(1);
        form.Model().SetDecimals(2);
        form.Model().ChooseSort(1);
    });
    Open();
    int period = -1;
    int decimals = -1;
    int sortKey = -1;
    appc::SetResultsFormRunner([&](appc::TfrmResults& form) {
        period = form.PeriodCombo().currentIndex();
        decimals = form.Model().Decimals();
        sortKey =
            form.Model().SortItems()[static_cast<std::size_t>(form.Model().SortIndex())].second;
    });
    Open();
    EXPECT_EQ(period, 1);
    EXPECT_EQ(decimals, 2);
    // Sort index 1 is the identification choice, with its own key.
    EXPECT_EQ(sortKey, appc::skIdentification);
}

// A receiver is given, so the table has a totals line for the copy to take.
TEST_F(ResultsFormTest, CtrlCWithoutSelectionCopiesHeadingAndCurrentRow) {
    AddItem(600, 0, "S1");
    AddItem(600, 0, "S2");
    const std::int32_t receiver = AddItem(2000, 0, "R");
    std::string copied;
    appc::SetResultsFormRunner([&copied](appc::TfrmResults& form) {
        // Column 0, row 2: the second data row, S2, since row 0 is the heading.
        form.Grid().Model().MoveTo(0, 2);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
        QApplication::sendEvent(&form, &press);
        copied = plat::ui::Clipboard().GetData(plat::ui::kClipboardText);
    });
    Open({{{receiver, 0}, "R - Text of R"}});
    ASSERT_FALSE(copied.empty());
    // The clipboard text ends in a NUL after the last CR LF; the split below stops at the last CR
    // LF, so the NUL makes no line.
    EXPECT_EQ(copied.back(), '\0');
    // The heading, the current row and the totals line.
    const std::vector<std::string> lines = [&copied] {
        std::vector<std::string> out;
        std::size_t start = 0;
        for (std::size_t end; (end = copied.find("\r\n", start)) != std::string::npos;
             start = end + 2)
            out.push_back(copied.substr(start, end - start));
        return out;
    }();
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0].rfind("Identification\tDescription\tHeight\t", 0), 0U);
    EXPECT_EQ(lines[1].rfind("S2\t", 0), 0U);
    EXPECT_EQ(lines[2].rfind("Totals\t", 0), 0U);
}

// The group row must be found by its kind, because the rows are sorted by the model.
TEST_F(ResultsFormTest, DetailsOfAGroupRowOpenANestedTableOfTheGroup) {
    const std::int32_t group = AddGroup("Bravo");
    AddItem(600, 0, "S1");
    AddItem(600, group, "InB");
    const std::int32_t receiver = AddItem(2000, 0, "R");
    std::vector<std::int32_t> opened;
    appc::SetResultsFormRunner([&](appc::TfrmResults& form) {
        opened.push_back(form.Model().GroupId());
        if (opened.size() > 1) {
            // The nested table of the group gets the receiver of the top table as its one
            // receiver.
            EXPECT_EQ(form.Model().ReceiverIndex(), 0);
            return;
        }
        const std::vector<appc::TSourceResult>& rows = form.Model().Rows()->Rows;
        for (int r = 0; r < static_cast<int>(rows.size()); ++r)
            if (rows[static_cast<std::size_t>(r)].RowKind == appc::rkGroup)
                form.Grid().Model().MoveTo(0, r + 1);
        form.ShowDetails();
    });
    Open({{{receiver, 0}, "R - Text of R"}});
    EXPECT_EQ(opened, (std::vector<std::int32_t>{0, group}));
}

// The window takes a new height only, above its lowest one; the grid fills
// it in whole rows and has at least the rows that fit, and the remainder and
// totals lines stand under it, each overlapping the one above by 2 pixels.
TEST_F(ResultsFormTest, ResizingKeepsTheWidthAndFitsTheGridToWholeRows) {
    AddItem(600, 0, "S1");
    AddItem(600, 0, "S2");
    AddItem(600, 0, "S3");
    const std::int32_t receiver = AddItem(2000, 0, "R");
    int visibleAt500 = 0;
    int visibleAt700 = 0;
    appc::SetResultsFormRunner([&](appc::TfrmResults& form) {
        form.Model().SetNrRows(2);
        form.show();
        const int width = form.width();
        qarn::TEnhStringGrid& grid = form.Grid();
        const int row = grid.verticalHeader()->defaultSectionSize();
        const auto check = [&](int height) {
            // The width offered is 100 pixels larger, and it must be ignored.
            form.resize(width + 100, height);
            QApplication::processEvents();
            EXPECT_EQ(form.width(), width);
            EXPECT_EQ(form.height(), height);
            EXPECT_EQ((grid.height() - 4) % (row + 1), 0) << grid.height();
            const int visible = (grid.height() - 4) / (row + 1);
            EXPECT_EQ(grid.rowCount(),
                      std::max(visible, static_cast<int>(form.Model().Grid().Cells.size())));
            EXPECT_FALSE(form.RemainderGrid().isHidden());
            EXPECT_EQ(form.RemainderGrid().y(), grid.y() + grid.height() - 2);
            EXPECT_EQ(form.TotalsGrid().y(),
                      form.RemainderGrid().y() + form.RemainderGrid().height() - 2);
            return visible;
        };
        visibleAt500 = check(500);
        visibleAt700 = check(700);
        // A height below the window's lowest height is raised back up to it.
        form.resize(width, 200);
        QApplication::processEvents();
        EXPECT_GT(form.height(), 347);
    });
    Open({{{receiver, 0}, "R - Text of R"}});
    EXPECT_GE(visibleAt500, 2);
    EXPECT_GT(visibleAt700, visibleAt500);
}

// The setup factory hands the test the setup the report makes, so the table header it was given
// can be read.
TEST_F(ResultsFormTest, PrintedTableHasHeaderColumnsRowsAndTotals) {
    AddItem(600, 0, "S1");
    AddItem(600, 0, "S2");
    AddItem(600, 0, "S3");
    const std::int32_t receiver = AddItem(2000, 0, "R");
    appc::testing::TScriptedSetup::TScript script;
    appc::testing::TScriptedSetup* setup = nullptr;
    appc::SetReportSetupFactory([&script, &setup] {
        auto made = std::make_unique<appc::testing::TScriptedSetup>(script);
        setup = made.get();
        return made;
    });
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> printed;
    appc::SetResultsFormRunner([&](appc::TfrmResults& form) {
        form.Model().SetNrRows(2);
        appc::TReport report("Table Of Results", 1280);
        form.Model().PrepareReport(report, "");
        header = setup->GetTableHeader();
        // Runs one report section as printing would: first, then next until it reports no more,
        // filling one row per step.
        const auto drive = [&printed](const appc::TReport::TEvent& first,
                                      const appc::TReport::TNextEvent& next,
                                      const appc::TReport::TFillRowEvent& fill) {
            first();
            // The comma runs next, which sets more, and then tests more.
            for (bool more = true; next(more), more;) {
                printed.emplace_back();
                fill(printed.back());
            }
        };
        drive(report.OnFirst, report.OnNext, report.OnFillRow);
        drive(report.OnTotalsFirst, report.OnTotalsNext, report.OnFillTotalsRow);
    });
    Open({{{receiver, 0}, "R - Text of R"}});
    appc::SetReportSetupFactory(nullptr);
    ASSERT_EQ(header.size(), 3U);
    EXPECT_EQ(header[0], "Model: Model");
    EXPECT_EQ(header[1], "Contribution of (main group) on receiver point R - Text of R");
    EXPECT_EQ(header[2].rfind("Calculation method: ", 0), 0U);
    EXPECT_NE(header[2].find("; Period: All periods"), std::string::npos);
    // Two rows, the remainder and the totals.
    ASSERT_EQ(printed.size(), 4U);
    EXPECT_EQ(printed[0][0], "S1");
    // The remainder row leaves the identification cell empty and puts its name in the description
    // cell.
    EXPECT_EQ(printed[2][0], "");
    EXPECT_EQ(printed[2][1], "Remainder");
    EXPECT_EQ(printed[3][0], "Totals");
    EXPECT_EQ(printed[0].size(), printed[3].size());
}

// A PDF printer takes the place of the current printer and is put back after the run; the scripted
// setup presses Print.
TEST_F(ResultsFormTest, PrintButtonPrintsToPdf) {
    AddItem(600, 0, "S1");
    const std::int32_t receiver = AddItem(2000, 0, "R");
    const TScratchDir scratch;
    appc::TQtPrinter pdf(scratch.Path() / "results.pdf");
    appc::TPrinterDevice* const previous = appc::SetPrinter(&pdf);
    appc::testing::TScriptedSetup::TScript script;
    script.PressPrint = true;
    appc::SetReportSetupFactory(
        [&script] { return std::make_unique<appc::testing::TScriptedSetup>(script); });
    appc::SetResultsFormRunner([](appc::TfrmResults& form) { form.Print(); });
    Open({{{receiver, 0}, "R - Text of R"}});
    appc::SetReportSetupFactory(nullptr);
    appc::SetPrinter(previous);
    EXPECT_EQ(script.Caption, "Table Of Results");
    EXPECT_TRUE(script.PreviewOffered);
    EXPECT_EQ(pdf.PagesPrinted(), 1);
    EXPECT_GT(std::filesystem::file_size(scratch.Path() / "results.pdf"), 0U);
}

// ShowResultTable goes through the opener that InstallResultsTable sets, which is reset afterwards
// so that later tests do not reach it.
TEST_F(ResultsFormTest, ApplicationElementOpensTheWindow) {
    // The element lists the items its method shows in the table.
    const std::int32_t listed = AddItem(600, 0, "S1");
    appc::InstallResultsTable();
    std::vector<std::string> receivers;
    int rows = -1;
    appc::SetResultsFormRunner([&](appc::TfrmResults& form) {
        for (const appc::TResultsReceiverItem& item : form.Model().Receivers())
            receivers.push_back(item.Text);
        rows = form.Model().RowCount();
    });
    morvane::TZTaElementAbstract* element = morvane::GetZTaElement(mapId_);
    morvane::TElementData* item = wrapper_->GetElmTable()->LoadItem(mapId_, listed);
    ASSERT_NE(item, nullptr);
    morvane::TElementDataList items;
    items.Add(item);
    element->ShowResultTable(&items);
    element->Release();
    morvane::SetResultTableOpener(nullptr);
    // The listed item becomes the one receiver, its text joining identification and item text.
    EXPECT_EQ(receivers, (std::vector<std::string>{"S1 - Text of S1"}));
    EXPECT_GE(rows, 1);
}

} // namespace
