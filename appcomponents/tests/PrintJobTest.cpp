/*
 * Tests the print job layer against TFakePrinter. It covers wrapping and tab stops, headers and
 * footers with page numbers, page breaks and the OnNewPage event, and the rule under the header.
 * It also covers previews, printing versus aborting, page-number expansion and the buffered text
 * device. TMetaFileJob keeps the pages it builds in Pages() for inspection, while TPrintJob hands
 * them to the printer, which counts begun, ended and aborted documents. PageText reads a page back
 * as lines of text, measured from the given left and top margins.
 */
#include "appc/PrintJob.h"

#include "FakePrinter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace appc {
namespace {

using testing::PageText;
using testing::TFakePrinter;

// The default margins on the fake page: left 100, top 200, right 50, bottom
// 200 units, so 65 characters fit a line.
constexpr std::int32_t kLeft = 100;
constexpr std::int32_t kTop = 200;

std::string Spaces(std::size_t n) {
    return std::string(n, ' ');
}

TEST(PrintJob, LongLinesWrapAtTheLastCharacterThatFits) {
    TFakePrinter printer;
    TMetaFileJob job(printer);
    EXPECT_EQ(job.CharsPerLine(), 65);
    // The 71 characters fill the first line with 65 and carry the remaining 6 to the next line.
    job.WriteLine(std::string(65, 'a') + "bcdefg");
    job.WriteLine("x\ty");
    job.FinishJob();
    ASSERT_EQ(job.Pages().size(), 1U);
    // The tab moves from column 1 to the next multiple of 8 characters from
    // the page edge: x 160, column 6.
    EXPECT_EQ(PageText(job.Pages()[0], kLeft, kTop),
              (std::vector<std::string>{std::string(65, 'a'), "bcdefg", "x     y"}));
}

TEST(PrintJob, HeaderFooterAndPageBreaks) {
    TFakePrinter printer;
    TMetaFileJob job(printer);
    // Text after $$ is right-aligned to the 65-character line, and a run of # becomes the page
    // number padded to the run's width. For example, "Report" plus 52 spaces plus "Page  1" makes
    // 65 characters.
    job.HeaderFooter().HeaderLines = {"Report$$Page ##", "Left only ###"};
    job.HeaderFooter().FooterLines = {"foot"};
    int newPages = 0;
    job.OnNewPage = [&](TPrintJob& sender) {
        EXPECT_EQ(&sender, &job);
        ++newPages;
    };
    // Footer at 800 - 200 - 20 = 580; body lines from 240 up to 560: 17 lines.
    for (int i = 1; i <= 17; ++i)
        job.WriteLine("L" + std::to_string(i));
    // The line feed of the last line that fits already started page 2.
    ASSERT_EQ(job.Pages().size(), 1U);
    EXPECT_EQ(newPages, 1);
    // The form feed inside Write ends page 2 after "a" and puts "b" on page 3.
    job.Write("a\fb");
    job.FinishJob();
    ASSERT_EQ(job.Pages().size(), 3U);

    const auto header = [](int page) {
        return std::vector<std::string>{"Report" + Spaces(52) + "Page  " + std::to_string(page),
                                        "Left only   " + std::to_string(page)};
    };
    std::vector<std::string> page1 = header(1);
    for (int i = 1; i <= 17; ++i)
        page1.push_back("L" + std::to_string(i));
    page1.push_back("foot");
    EXPECT_EQ(PageText(job.Pages()[0], kLeft, kTop), page1);
    std::vector<std::string> page2 = header(2);
    page2.push_back("a");
    // Two header lines and 17 body lines make 19, so padding to 19 places the footer where it sits
    // on a full page.
    page2.resize(19);
    page2.push_back("foot");
    EXPECT_EQ(PageText(job.Pages()[1], kLeft, kTop), page2);
    std::vector<std::string> page3 = header(3);
    page3.push_back("b");
    page3.resize(19);
    page3.push_back("foot");
    EXPECT_EQ(PageText(job.Pages()[2], kLeft, kTop), page3);
    // Only the starts of pages 2 and 3 raised OnNewPage; page 1 did not.
    EXPECT_EQ(newPages, 2);
    EXPECT_EQ(job.PageNumber(), 3);
}

TEST(PrintJob, LineUnderHeaderPutsTheBodyFourUnitsLower) {
    TFakePrinter printer;
    const auto firstBodyBaseline = [&](bool lineUnderHeader) {
        TMetaFileJob job(printer);
        job.HeaderFooter().HeaderLines = {"head"};
        job.HeaderFooter().LineUnderHeader = lineUnderHeader;
        job.WriteLine("body");
        job.FinishJob();
        const auto& items = job.Pages().at(0).Items;
        const auto rules = std::count_if(items.begin(), items.end(), [](const auto& item) {
            return std::holds_alternative<TRuleLine>(item);
        });
        EXPECT_EQ(rules, lineUnderHeader ? 1 : 0);
        // The last item on the page is the body's text run, and its baseline is what is compared.
        return std::get<TTextRun>(items.back()).Y;
    };
    EXPECT_EQ(firstBodyBaseline(true), firstBodyBaseline(false) + 4);
}

TEST(PrintJob, TextWhereNoCharacterFitsStillEndsOneCharacterALine) {
    TFakePrinter printer;
    TMetaFileJob job(printer);
    // Left margin 600, right limit 500.
    job.SetMargins({60, 20, 30, 20});
    // There is no room for even one character, yet each character still gets a line of its own.
    job.WriteLine("abc");
    job.FinishJob();
    ASSERT_EQ(job.Pages().size(), 1U);
    std::vector<std::string> texts;
    for (const auto& item : job.Pages()[0].Items)
        texts.push_back(std::get<TTextRun>(item).Text);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c"}));
}

// Records which pages the job hands over and answers Execute with a fixed result. Any page width
// other than 750, or height other than 600, fails the test.
class TScriptedPreview : public TPrintPreviewAbstract {
public:
    explicit TScriptedPreview(std::vector<const TPageImage*>& shown, bool answer)
        : shown_(shown), answer_(answer) {}
    void AddPage(const TPageImage& page) override { shown_.push_back(&page); }
    void SetPageWidth(std::int32_t width) override { EXPECT_EQ(width, 750); }
    void SetPageHeight(std::int32_t height) override { EXPECT_EQ(height, 600); }
    bool Execute() override { return answer_; }

private:
    std::vector<const TPageImage*>& shown_;
    bool answer_;
};

TEST(PrintJob, EmptyJobsPrintAndShowNothing) {
    TFakePrinter printer;
    {
        TPrintJob job(printer);
        // Ending a job with nothing written begins no printer document.
        job.EndJob();
    }
    EXPECT_EQ(printer.DocumentsBegun, 0);
    // No preview window is installed: an empty job does not ask for one.
    TMetaFileJob empty(printer);
    // Preview of an empty job returns false without asking a factory, and none is installed here.
    EXPECT_FALSE(empty.Preview());

    std::vector<const TPageImage*> shown;
    SetPrintPreviewFactory([&] { return std::make_unique<TScriptedPreview>(shown, true); });
    TMetaFileJob job(printer);
    job.WriteLine("x");
    // The form feed after "x" leaves a second page, so the preview receives two pages.
    job.FormFeed();
    EXPECT_TRUE(job.Preview());
    ASSERT_EQ(shown.size(), 2U);
    // The preview is given the job's own page object, at the same address.
    EXPECT_EQ(shown[0], &job.Pages()[0]);
    // The factory captures shown by reference, so it is removed before shown goes away.
    SetPrintPreviewFactory(nullptr);
}

TEST(PrintJob, PrinterJobPrintsEachPageAndAbortsWhenLeftUnfinished) {
    TFakePrinter printer;
    {
        TPrintJob job(printer);
        job.WriteLine("one");
        job.FormFeed();
        job.WriteLine("two");
        job.EndJob();
    }
    EXPECT_EQ(printer.DocumentsBegun, 1);
    EXPECT_EQ(printer.DocumentsEnded, 1);
    ASSERT_EQ(printer.Pages.size(), 2U);
    EXPECT_EQ(PageText(printer.Pages[1], kLeft, kTop), std::vector<std::string>{"two"});
    {
        TPrintJob job(printer);
        job.WriteLine("one");
        // Destroyed without EndJob, the job aborts the document instead of ending it.
        job.FormFeed();
    }
    EXPECT_EQ(printer.DocumentsEnded, 1);
    EXPECT_EQ(printer.DocumentsAborted, 1);
}

TEST(PrintJob, PageNumbers) {
    struct TCase {
        const char* Text;
        std::int32_t Page;
        const char* Expected;
    } const cases[] = {
        {"Page ##", 7, "Page  7"}, {"###", 7, "  7"},     {"# #", 7, "# #"},
        {"##", 123, "123"},        {"##-##", 4, " 4- 4"}, {"", 1, ""},
    };
    // A run of two or more # becomes the page number right-aligned in the run's width. A single #
    // stays as it is, and a number wider than its run, like 123 in ##, is kept whole.
    for (const TCase& c : cases)
        EXPECT_EQ(ExpandPageNumber(c.Text, c.Page), c.Expected) << c.Text;
}

TEST(PrintJob, TextDeviceHandsOnFullBuffersAndFlushes) {
    std::vector<std::string> chunks;
    // The device passes on a full 128-character buffer as soon as it fills. Writing 130 holds back
    // 2 until Flush, and a second Flush with nothing held does not call the sink again.
    TTextDevice device([&](std::string_view text) { chunks.emplace_back(text); });
    device.Write(std::string(130, 'x'));
    ASSERT_EQ(chunks.size(), 1U);
    EXPECT_EQ(chunks[0].size(), TTextDevice::kBufferSize);
    device.Flush();
    device.Flush();
    EXPECT_EQ(chunks, (std::vector<std::string>{std::string(128, 'x'), "xx"}));
}

} // namespace
} // namespace appc
