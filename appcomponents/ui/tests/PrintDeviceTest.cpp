/*
 * Tests TQtPrinter from start to finish against PDF files in scratch folders. A scripted report of
 * generated rows is printed through the PDF printer and checked by its page count, by rendering
 * every page with pdftoppm and by extracting text with pdftotext. An aborted document must leave
 * no file, and the printer list must ignore indices out of range. The suite shares one
 * QGuiApplication.
 */
#include "appc/ui/PrintDevice.h"

#include "ScriptedReportSetup.h"
#include "appc/Report.h"
#include <ScratchDir.h>

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>

namespace appc {
namespace {

using testing::TScriptedSetup;

// Output of a shell command; empty when it fails.
std::string CommandOutput(const std::string& command) {
    std::string output;
    // pclose is the deleter, so the pipe is closed on every return; reading goes on in 4096-byte
    // chunks until fread returns 0.
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return output;
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get()))
        output.append(buffer.data(), n);
    return output;
}

std::string Quoted(const std::filesystem::path& path) {
    // Single quotes keep paths with spaces as one shell argument.
    return "'" + path.string() + "'";
}

// One item of a model as the items report lists it.
struct TItemRow {
    std::string Id;
    std::string Name;
    std::string Type;
    std::string Group;
    std::array<std::string, 3> Levels;
    std::string Remark;
};

// Gives a fixed set of rows: ids from 1001, types and groups taken in turn by i, and levels from
// 40 to 69 with a decimal of i % 10. For i = 1 the levels are 47.1, 50.1 and 58.1. Names carry
// non-ASCII bytes to exercise the Cp1252 conversion.
std::vector<TItemRow> ModelItems(int count) {
    const std::array<const char*, 4> types{"Road", "Receiver", "Building", "Barrier"};
    const std::array<const char*, 3> groups{"Main road", "Dwellings", "Industrial area"};
    std::vector<TItemRow> items;
    for (int i = 1; i <= count; ++i) {
        const auto level = [i](int offset) {
            return std::to_string(40 + (i * 7 + offset) % 30) + "." + std::to_string(i % 10);
        };
        items.push_back({std::to_string(1000 + i),
                         "Item " + std::to_string(i) + " \xe9t\xe9",
                         types[static_cast<std::size_t>(i) % types.size()],
                         groups[static_cast<std::size_t>(i) % groups.size()],
                         {level(0), level(3), level(11)},
                         "Measured on site, checked " + std::to_string(i % 28 + 1) + "-11-2026"});
    }
    return items;
}

class QtPrinter : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "appcomponents_print_ui_tests";
        static char* argv[] = {name, nullptr};
        // A static application created once for the whole suite, before any test uses Qt.
        static QGuiApplication app(argc, argv);
    }
};

TEST_F(QtPrinter, ReportOfAModelPrintsToPdfWithEveryPage) {
    TScratchDir scratch("zt-pdf");
    const std::filesystem::path pdf = scratch / "items.pdf";
    TQtPrinter printer(pdf);
    // SetPrinter returns the printer it replaces, which is restored after the report.
    TPrinterDevice* const previous = SetPrinter(&printer);

    TScriptedSetup::TScript script;
    // The scripted setup presses Print, so Execute prints without any user.
    script.PressPrint = true;
    script.Margins = {15, 20, 15, 25};
    script.Header = {"Project Demonstration", "Model: Ring road", "Items", "Page ##"};
    script.Footer = {"Zantor 5.00", "14-12-2026 20:30"};
    SetReportSetupFactory([&] { return std::make_unique<TScriptedSetup>(script); });

    const std::vector<TItemRow> items = ModelItems(130);
    std::size_t cursor = 0;
    std::size_t totals = 0;
    TReport report("Items", 0);
    report.AddColumn({"Id", "", "", true, 1, 6, 0});
    report.AddColumn({"Name", "Item", "", false, 0, 20, 1});
    report.AddColumn({"Type", "Item", "", false, 0, 12, 1});
    report.AddColumn({"Group", "Group", "", false, 0, 16, 2});
    report.AddColumn({"Day", "Levels dB(A)", "", false, 1, 8, 3});
    report.AddColumn({"Evening", "Levels dB(A)", "", false, 1, 8, 3});
    report.AddColumn({"Night", "Levels dB(A)", "", false, 1, 8, 3});
    report.AddColumn({"Remark", "Notes", "", false, 0, 50, 4});
    report.SetTableHeader({"Items of model Ring road", "Receivers, sources and obstacles"});
    report.SetTableFooter({"130 items"});
    report.OnFirst = [&] { cursor = 0; };
    // The test is made before the increment: the first call sees 0 and fills items[0] through
    // cursor - 1, and the 131st call sees 130 and ends.
    report.OnNext = [&](bool& more) { more = cursor++ < items.size(); };
    report.OnLast = [] {};
    report.OnFillRow = [&](std::vector<std::string>& values) {
        const TItemRow& item = items[cursor - 1];
        values = {item.Id,        item.Name,      item.Type,      item.Group,
                  item.Levels[0], item.Levels[1], item.Levels[2], item.Remark};
    };
    report.OnTotalsFirst = [&] { totals = 0; };
    // Exactly one totals row: 0 < 1 is true, then 1 < 1 is false.
    report.OnTotalsNext = [&](bool& more) { more = totals++ < 1; };
    report.OnTotalsLast = [] {};
    report.OnFillTotalsRow = [](std::vector<std::string>& values) {
        values = {"", "Total", "", "", "68.2", "63.0", "57.9", "energetic sum"};
    };
    report.Execute(kReportCanPrint);
    // The globals are restored before the ASSERTs below, which return early when they fail.
    SetPrinter(previous);
    SetReportSetupFactory(nullptr);

    ASSERT_TRUE(std::filesystem::exists(pdf));
    // Two column pages, each with its rows over more than one sheet.
    EXPECT_GE(printer.PagesPrinted(), 4);
    // Both column pages run over the same number of sheets, so the total is even.
    EXPECT_EQ(printer.PagesPrinted() % 2, 0);
    ASSERT_EQ(std::system(
                  ("pdftoppm -r 40 -png " + Quoted(pdf) + " " + Quoted(scratch / "page")).c_str()),
              0)
        << "pdftoppm (poppler-utils) is needed";
    int rendered = 0;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Path()))
        if (entry.path().extension() == ".png")
            ++rendered;
    // pdftoppm writes one PNG per page, so the count must match the printed pages.
    EXPECT_EQ(rendered, printer.PagesPrinted());

    const std::string text = CommandOutput("pdftotext -layout " + Quoted(pdf) + " -");
    EXPECT_NE(text.find("Project Demonstration"), std::string::npos);
    // The name's non-ASCII bytes come back in their UTF-8 encoding, which shows that the Cp1252
    // conversion was applied.
    EXPECT_NE(text.find("Item 7 \xc3\xa9t\xc3\xa9"), std::string::npos);
    EXPECT_NE(text.find("energetic sum"), std::string::npos);
    // Text extraction folds the blanks of the page number's field.
    EXPECT_TRUE(std::regex_search(
        text, std::regex("Page +" + std::to_string(printer.PagesPrinted()) + "\\b")));
}

TEST_F(QtPrinter, AbortedDocumentLeavesNoFile) {
    TScratchDir scratch("zt-pdf");
    const std::filesystem::path pdf = scratch / "aborted.pdf";
    {
        TQtPrinter printer(pdf);
        printer.BeginDocument("Aborted");
        // One page is drawn, so the PDF has content before the abort.
        printer.PrintPage(TPageImage{100, 100, {TTextRun{10, 20, {}, "x"}}});
        printer.AbortDocument();
    }
    // Neither AbortDocument nor the destructor that follows may leave the file behind.
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST_F(QtPrinter, PrinterListLeavesThePrinterForAnIndexOutOfRange) {
    TScratchDir scratch("zt-pdf");
    TQtPrinter pdf(scratch / "list.pdf");
    TPrinterDevice* const previous = SetPrinter(&pdf);
    TQtPrinterList printers;
    const int count = static_cast<int>(printers.Names().size());
    // Whatever printers the machine has, the index lies in [-1, count).
    EXPECT_GE(printers.CurrentIndex(), -1);
    EXPECT_LT(printers.CurrentIndex(), count);
    printers.MakeCurrent(-1);
    printers.MakeCurrent(count);
    // Both indices out of range left the PDF printer installed.
    EXPECT_EQ(&Printer(), &pdf);
    SetPrinter(previous);
}

} // namespace
} // namespace appc
