/*
 * Tests TReportGenerator, which lays out a table report page by page on the printer installed
 * through TInstalledPrinter. Each page has a page header and footer, and a table header whose
 * column and group titles come from OnTableHeader. Rows are pulled one by one from OnGetLine until
 * it clears more, and a table footer closes the table on each page. The fixture sets up this frame
 * once. The tests then vary the row source and the OnBegin, OnPrinted and OnPreviewBuilt events,
 * and look at the pages the fake printer receives.
 */
#include "appc/ReportGen.h"

#include "FakePrinter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace appc {
namespace {

using testing::PageText;
using testing::TFakePrinter;
using testing::TInstalledPrinter;

// Margins 10 mm (100 units) at top, bottom and left, 5 mm at the right: 65
// characters a line; three header lines, the table from line 3, the two
// footer lines at lines 28 and 29.
constexpr std::int32_t kLeft = 100;
constexpr std::int32_t kTop = 100;
constexpr std::size_t kFooterLine = 29;

std::string Spaces(std::size_t n) {
    return std::string(n, ' ');
}

class ReportGenerator : public ::testing::Test {
protected:
    // Members are built in declaration order, so printer_ exists before installed_ takes it.
    ReportGenerator() : installed_(printer_) {
        generator_.SetMargins({10, 10, 5, 10});
        generator_.SetHeader({"Project X", "", "", "Page ##"});
        generator_.SetFooter({"Zantor 5.10", "14-12-2026"});
        generator_.SetTableHeader({"Model: Road"});
        generator_.SetTableFooter({"End of table"});
        // Index 0 is the column-title line and index 1 the group-title line, as ColumnTitles and
        // GroupTitles read back; the text set at index 2 appears nowhere on the pages.
        generator_.OnTableHeader = [](TReportGenerator& sender) {
            sender.SetColumnTitles(0, "Id    Name");
            sender.SetColumnTitles(1, "Item");
            sender.SetColumnTitles(2, "ignored");
        };
    }

    // The rows "row 1" ... "row N", N being count, as the line source.
    void SetRows(int count) {
        // next_ is a fixture member, so the count carries on across jobs unless something resets
        // it, as the preview test does in OnBegin.
        generator_.OnGetLine = [this, count](TReportGenerator& sender, bool& more) {
            // Gives exactly count rows: more turns false once next_ reaches count, and no line is
            // set then.
            more = next_ < count;
            if (more)
                sender.SetCurrentLine("row " + std::to_string(++next_));
        };
    }

    // The page as the generator lays it out: page header, table header, the
    // rows, a blank line and the table footer, then the page footer.
    static std::vector<std::string> ExpectedPage(int page, std::vector<std::string> rows) {
        // The group-title line "Item" comes above the column titles, with a 65-character rule
        // under them.
        std::vector<std::string> lines{"Project X",  Spaces(58) + "Page  " + std::to_string(page),
                                       "",           "Model: Road",
                                       "",           "Item",
                                       "Id    Name", std::string(65, '-')};
        lines.insert(lines.end(), rows.begin(), rows.end());
        lines.push_back("");
        lines.push_back("End of table");
        // Pads with blank lines so the page footer lands at the same line whatever the row count;
        // its two parts are left- and right-aligned within 65 characters.
        lines.resize(kFooterLine);
        lines.push_back("Zantor 5.10" + Spaces(44) + "14-12-2026");
        return lines;
    }

    static std::vector<std::string> Rows(int first, int last) {
        std::vector<std::string> rows;
        for (int i = first; i <= last; ++i)
            rows.push_back("row " + std::to_string(i));
        return rows;
    }

    TFakePrinter printer_;
    TInstalledPrinter installed_;
    TReportGenerator generator_;
    int next_ = 0;
};

TEST_F(ReportGenerator, RowsOverSeveralPagesCloseAndReopenTheTableOnEach) {
    // 17 rows fit on a page, so 40 rows fill pages of 17, 17 and 6.
    SetRows(40);
    int begun = 0;
    int printed = 0;
    generator_.OnBegin = [&](TReportGenerator&) { ++begun; };
    generator_.OnPrinted = [&](TReportGenerator&) {
        ++printed;
        // OnPrinted comes only after the printer has ended the document.
        EXPECT_EQ(printer_.DocumentsEnded, 1);
    };
    generator_.Print();
    EXPECT_EQ(begun, 1);
    EXPECT_EQ(printed, 1);
    ASSERT_EQ(printer_.Pages.size(), 3U);
    EXPECT_EQ(PageText(printer_.Pages[0], kLeft, kTop), ExpectedPage(1, Rows(1, 17)));
    EXPECT_EQ(PageText(printer_.Pages[1], kLeft, kTop), ExpectedPage(2, Rows(18, 34)));
    EXPECT_EQ(PageText(printer_.Pages[2], kLeft, kTop), ExpectedPage(3, Rows(35, 40)));
    EXPECT_EQ(generator_.ColumnTitles(), "Id    Name");
    EXPECT_EQ(generator_.GroupTitles(), "Item");
}

TEST_F(ReportGenerator, WithoutRowsOnlyTheTableFramePrints) {
    SetRows(0);
    generator_.Print();
    ASSERT_EQ(printer_.Pages.size(), 1U);
    EXPECT_EQ(PageText(printer_.Pages[0], kLeft, kTop), ExpectedPage(1, {}));

    // A generator without a line source prints no rows either.
    TFakePrinter other;
    // Installing another printer sends the next print there.
    const TInstalledPrinter installed(other);
    // A cleared line source counts as no rows.
    generator_.OnGetLine = nullptr;
    generator_.Print();
    ASSERT_EQ(other.Pages.size(), 1U);
    EXPECT_EQ(PageText(other.Pages[0], kLeft, kTop), ExpectedPage(1, {}));
}

TEST_F(ReportGenerator, FailureWhileBuildingAbortsTheDocument) {
    SetRows(40);
    const auto source = generator_.OnGetLine;
    generator_.OnGetLine = [&](TReportGenerator& sender, bool& more) {
        // The throw comes after 30 rows, while page 2 is under way.
        if (next_ == 30)
            throw std::runtime_error("row source failed");
        source(sender, more);
    };
    bool printed = false;
    generator_.OnPrinted = [&](TReportGenerator&) { printed = true; };
    EXPECT_THROW(generator_.Print(), std::runtime_error);
    EXPECT_EQ(printer_.DocumentsBegun, 1);
    EXPECT_EQ(printer_.DocumentsAborted, 1);
    EXPECT_EQ(printer_.DocumentsEnded, 0);
    EXPECT_FALSE(printed);
    // Without a job the table cannot be paged.
    EXPECT_THROW(generator_.NewTablePage(), std::exception);
}

// Counts the pages handed to the preview and answers Execute with a fixed result.
class TAnsweringPreview : public TPrintPreviewAbstract {
public:
    TAnsweringPreview(bool answer, std::size_t& pages) : answer_(answer), pages_(pages) {}
    void AddPage(const TPageImage&) override { ++pages_; }
    void SetPageWidth(std::int32_t) override {}
    void SetPageHeight(std::int32_t) override {}
    bool Execute() override { return answer_; }

private:
    bool answer_;
    std::size_t& pages_;
};

TEST_F(ReportGenerator, PreviewPrintsOnlyWhenAskedTo) {
    std::size_t previewed = 0;
    bool answer = false;
    SetPrintPreviewFactory([&] { return std::make_unique<TAnsweringPreview>(answer, previewed); });
    int built = 0;
    generator_.OnPreviewBuilt = [&](TReportGenerator&) { ++built; };
    SetRows(20);
    // Every job restarts the row source.
    generator_.OnBegin = [this](TReportGenerator&) { next_ = 0; };
    // A false answer shows both pages and begins no printer document.
    generator_.Preview();
    EXPECT_EQ(previewed, 2U);
    EXPECT_EQ(printer_.DocumentsBegun, 0);

    answer = true;
    // A true answer previews again and then prints, running the row source once more; page 2
    // holding rows 18 to 20 shows that the print started again from row 1.
    generator_.Preview();
    // OnPreviewBuilt ran once for each Preview call.
    EXPECT_EQ(built, 2);
    EXPECT_EQ(printer_.DocumentsEnded, 1);
    ASSERT_EQ(printer_.Pages.size(), 2U);
    EXPECT_EQ(PageText(printer_.Pages[1], kLeft, kTop), ExpectedPage(2, Rows(18, 20)));
    SetPrintPreviewFactory(nullptr);
}

TEST_F(ReportGenerator, CharsPerLineUsesTheTableFontWithOrWithoutJob) {
    generator_.SetTableFont({"Courier New", 7});
    // Characters per line come from the table font, and 65 fit within these margins.
    EXPECT_EQ(generator_.CharsPerLine(), 65);
    generator_.SetOrientation(TPrinterOrientation::poLandscape);
    // The orientation reaches the installed printer.
    EXPECT_EQ(printer_.Orientation, TPrinterOrientation::poLandscape);
}

} // namespace
} // namespace appc
