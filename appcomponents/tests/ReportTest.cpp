/*
 * Checks TReport printing through a fake printer and a scripted setup form. The fixture installs a
 * factory, so every report gets a TScriptedSetup over the shared script_. Reports are built from
 * lambdas that walk cursor_ and count passes_. Printed sheets are turned into text lines and cut
 * down to their bodies for comparison. The tests cover blocks of rows, column pages with totals,
 * reports that never print, what Execute offers and how it treats the busy cursor, and model print
 * settings that TZantorReport moves between the project ini and the user ini.
 */
#include "appc/Report.h"

#include "FakePrinter.h"
#include "ScriptedReportSetup.h"
#include "plat/IniFile.h"
#include "plat/Settings.h"
#include "qarn/L_Busy.h"
#include "qarn/L_Identity.h"
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace appc {
namespace {

using testing::PageText;
using testing::TFakePrinter;
using testing::TInstalledPrinter;
using testing::TScriptedSetup;

// The left and top offsets passed to PageText for every sheet.
constexpr std::int32_t kLeft = 100;
constexpr std::int32_t kTop = 100;

class Report : public ::testing::Test {
protected:
    // installed_ is declared after printer_, so printer_ already exists when it is handed over.
    Report() : installed_(printer_) {
        SetReportSetupFactory([this] { return std::make_unique<TScriptedSetup>(script_); });
    }
    // Clears the factory, which captures this, so later code cannot reach a destroyed fixture.
    ~Report() override { SetReportSetupFactory(nullptr); }

    // A report of count items: an identification column on every column
    // page and a name column; the optional totals block has one row.
    std::unique_ptr<TReport> MakeReport(int count, std::int32_t nameWidth = 10) {
        auto report = std::make_unique<TReport>("Items", 0);
        report->AddColumn({"Id", "", "", true, 0, 4, 0});
        report->AddColumn({"Name", "Item", "", false, 0, nameWidth, 1});
        report->SetTableHeader({"Model: Road"});
        report->SetTableFooter({"TF"});
        report->OnFirst = [this] { cursor_ = 0; };
        // Serves rows 1 .. count, then reports no more. An empty report stops at once.
        report->OnNext = [this, count](bool& more) {
            more = cursor_ < count;
            if (more)
                ++cursor_;
        };
        // Each full pass over the source ends here, so passes_ counts the runs.
        report->OnLast = [this] { ++passes_; };
        report->OnFillRow = [this](std::vector<std::string>& values) {
            values.push_back(std::to_string(cursor_));
            values.push_back("item " + std::to_string(cursor_));
        };
        return report;
    }

    static void AddTotals(TReport& report, int& totalsCursor) {
        report.OnTotalsFirst = [&totalsCursor] { totalsCursor = 0; };
        // The post-increment makes more true once and then false: exactly one totals row.
        report.OnTotalsNext = [&totalsCursor](bool& more) { more = totalsCursor++ < 1; };
        report.OnTotalsLast = [] {};
        report.OnFillTotalsRow = [](std::vector<std::string>& values) {
            values = {"", "Total", "sum"};
        };
    }

    // The lines between the dashed rule under the titles and the blank line
    // above the table footer of a sheet.
    static std::vector<std::string> Body(const std::vector<std::string>& page) {
        // A line of 65 dashes is the rule under the titles.
        const auto rule = std::find(page.begin(), page.end(), std::string(65, '-'));
        const auto footer = std::find(page.begin(), page.end(), "TF");
        // Returns nothing when either marker is missing or nothing lies between them.
        if (rule == page.end() || footer == page.end() || footer <= rule + 1)
            return {};
        // Stops one line before "TF" to drop the blank line above it.
        return {rule + 1, footer - 1};
    }

    std::vector<std::string> Sheet(std::size_t index) const {
        return PageText(printer_.Pages.at(index), kLeft, kTop);
    }

    // Pads the id to 3 characters, then adds 1 + gap spaces. Row(12) is "12", 1 + 11 spaces, then
    // "item 12". The id needs at most three digits.
    static std::string Row(int i, std::int32_t gap = 10) {
        return std::to_string(i) + std::string(3 - std::to_string(i).size(), ' ') +
               std::string(static_cast<std::size_t>(1 + gap), ' ') + "item " + std::to_string(i);
    }

    TFakePrinter printer_;
    TInstalledPrinter installed_;
    TScriptedSetup::TScript script_;
    int cursor_ = 0;
    int passes_ = 0;
};

TEST_F(Report, RowsComeInBlocksOfFive) {
    script_.PressPrint = true;
    auto report = MakeReport(12);
    report->Execute(kReportCanPrint);
    ASSERT_EQ(printer_.Pages.size(), 1U);
    // A blank line follows every fifth row: 12 rows give blocks of 5, 5 and 2.
    EXPECT_EQ(Body(Sheet(0)),
              (std::vector<std::string>{Row(1), Row(2), Row(3), Row(4), Row(5), "", Row(6), Row(7),
                                        Row(8), Row(9), Row(10), "", Row(11), Row(12)}));
    EXPECT_EQ(script_.Caption, "Items");
    EXPECT_EQ(script_.Closed, 1);
    EXPECT_EQ(report->PageCount(), 0);
    EXPECT_EQ(report->CurrentPage(), 0);
}

TEST_F(Report, EveryColumnPagePrintsAllRowsAndTheTotals) {
    script_.PressPrint = true;
    // Id and a 40 wide name fill a 65 character line; the second name column
    // goes to a second column page.
    auto report = MakeReport(3, 40);
    report->AddColumn({"Remark", "Notes", "", false, 0, 40, 2});
    // Copies the handler, so the new one can call it and then append the remark value.
    const auto fill = report->OnFillRow;
    report->OnFillRow = [&](std::vector<std::string>& values) {
        fill(values);
        values.push_back("remark " + std::to_string(cursor_));
    };
    int totalsCursor = 0;
    AddTotals(*report, totalsCursor);
    report->Execute(kReportCanPrint);
    ASSERT_EQ(printer_.Pages.size(), 2U);
    // 54 dashes are the rule between the rows and the totals row.
    const std::string dashes(54, '-');
    const auto row = [](int i, const std::string& text) {
        return std::to_string(i) + std::string(13, ' ') + text + " " + std::to_string(i);
    };
    EXPECT_EQ(Body(Sheet(0)),
              (std::vector<std::string>{row(1, "item"), row(2, "item"), row(3, "item"), dashes,
                                        std::string(14, ' ') + "Total"}));
    EXPECT_EQ(Body(Sheet(1)),
              (std::vector<std::string>{row(1, "remark"), row(2, "remark"), row(3, "remark"),
                                        dashes, std::string(14, ' ') + "sum"}));
    const std::vector<std::string> sheet2 = Sheet(1);
    EXPECT_NE(std::find(sheet2.begin(), sheet2.end(), "Id" + std::string(12, ' ') + "Remark"),
              sheet2.end());
    EXPECT_NE(std::find(sheet2.begin(), sheet2.end(), std::string(14, ' ') + "Notes"),
              sheet2.end());
    // The source was run once by the check and once per column page.
    EXPECT_EQ(passes_, 3);
}

// All four reports are refused: no rows, no fill handler, only one totals handler, and no columns.
TEST_F(Report, NothingPrintsWithoutRowsOrWithAnIncompleteSource) {
    script_.PressPrint = true;
    auto empty = MakeReport(0);
    empty->Execute(kReportCanPrint);
    auto noFill = MakeReport(3);
    noFill->OnFillRow = nullptr;
    noFill->Execute(kReportCanPrint);
    auto halfTotals = MakeReport(3);
    halfTotals->OnTotalsFirst = [] {};
    halfTotals->Execute(kReportCanPrint);
    TReport noColumns("Items", 0);
    const auto source = MakeReport(3);
    noColumns.OnFirst = source->OnFirst;
    noColumns.OnNext = source->OnNext;
    noColumns.OnLast = source->OnLast;
    noColumns.OnFillRow = source->OnFillRow;
    noColumns.Execute(kReportCanPrint);
    EXPECT_EQ(passes_, 3);
    // No document was begun and the form was never closed for any of them.
    EXPECT_EQ(printer_.DocumentsBegun, 0);
    EXPECT_EQ(script_.Closed, 0);
}

TEST_F(Report, ExecuteOffersWhatItIsAskedAndSuspendsTheBusyCursor) {
    auto report = MakeReport(3);
    // Two busy levels. The form sees them all suspended while it is shown, and both are restored
    // afterwards.
    qarn::BeginBusy();
    qarn::BeginBusy();
    script_.Answer = true;
    // Execute returns the script's answer, and with flags 0 neither Print nor Preview is offered.
    EXPECT_TRUE(report->Execute(0));
    EXPECT_FALSE(script_.BusyWhileShown);
    EXPECT_FALSE(script_.PrintOffered);
    EXPECT_FALSE(script_.PreviewOffered);
    report->Execute(kReportCanPreview);
    EXPECT_FALSE(script_.PrintOffered);
    EXPECT_TRUE(script_.PreviewOffered);
    // Both levels are back: two ends are needed.
    qarn::EndBusy();
    EXPECT_TRUE(qarn::IsBusy());
    qarn::EndBusy();
    EXPECT_FALSE(qarn::IsBusy());

    SetReportSetupFactory(nullptr);
    // Without a factory, even constructing a report throws.
    EXPECT_THROW(TReport("Items", 0), std::exception);
}

TEST_F(Report, ModelPrintSettingsLiveInTheProjectIni) {
    TScratchDir scratch("zt-report");
    plat::SetConfigFolder(scratch / "config");
    std::filesystem::create_directories(scratch / "config");
    std::filesystem::create_directories(scratch / "project");
    qarn::SetProductIdentity("V5.00");
    plat::TIniFile projectIni(scratch / "project" / "Zantor.ini");
    // The section is "Print" plus the model id as eight hex digits: 255 gives Print000000FF and -1
    // gives PrintFFFFFFFF.
    projectIni.WriteString("Print000000FF", "Margins", "Top^20;Bottom^25");
    projectIni.WriteString("Print000000FF", "Header1", "Road");
    const plat::TIniFile userIni(scratch / "config" / "Zantor.INI");
    {
        // Construction copies the project section into the user ini's Print section. Destruction
        // copies it back, so Header2 reaches the project ini and Margins stays as it was.
        TZantorReport report(255, scratch / "project", "Items", 0);
        EXPECT_EQ(report.ModelId(), 255);
        EXPECT_EQ(userIni.ReadString("Print", "Header1", ""), "Road");
        plat::TIniFile(scratch / "config" / "Zantor.INI").WriteString("Print", "Header2", "2026");
    }
    EXPECT_EQ(projectIni.ReadString("Print000000FF", "Header2", ""), "2026");
    EXPECT_EQ(projectIni.ReadString("Print000000FF", "Margins", ""), "Top^20;Bottom^25");
    {
        // A model without settings of its own does not take those of model 255.
        const TZantorReport report(256, scratch / "project", "Items", 0);
        // Model 256 has no section, so the user's Print section stays empty and no project section
        // is created.
        EXPECT_TRUE(userIni.ReadSection("Print").empty());
    }
    EXPECT_FALSE(projectIni.SectionExists("Print00000100"));
    {
        // Without an open project there is no project ini.
        const TZantorReport report(255, {}, "Items", 0);
        plat::TIniFile(scratch / "config" / "Zantor.INI").WriteString("Print", "Header1", "x");
    }
    // With no project folder, the user's "x" went nowhere, and the project still holds "Road".
    EXPECT_EQ(projectIni.ReadString("Print000000FF", "Header1", ""), "Road");
    EXPECT_EQ(PrintSectionName(-1), "PrintFFFFFFFF");
    plat::SetConfigFolder({});
}

} // namespace
} // namespace appc
