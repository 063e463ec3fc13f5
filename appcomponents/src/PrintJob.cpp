/*
 * Lays text out on printed pages as lists of text runs and rule lines in device units. Write and
 * WriteLine feed a buffered TTextDevice whose output is WriteText, which splits on control
 * characters and hands each run to OutText for wrapping; NewLine breaks the page past the bottom
 * limit, and NewPage prints the footer, hands the finished image to PageDone, starts a new image
 * and prints the header. A printer job opens the printer document at its first page and ends it in
 * EndJob, or aborts it from the destructor; TMetaFileJob keeps its pages for a preview window made
 * by an installable factory.
 */
#include "appc/PrintJob.h"

#include "plat/Exceptions.h"
#include "qarn/L_Identity.h"

#include <algorithm>
#include <utility>

namespace appc {

namespace {

constexpr char kTab = 9;
constexpr char kLineFeed = 10;
constexpr char kFormFeed = 12;
constexpr char kCarriageReturn = 13;

// Width of the rule under the header and above the footer, and the room it takes.
constexpr std::int32_t kRuleWidth = 2;
constexpr std::int32_t kRuleRoom = 4;

TPrintPreviewFactory& PreviewFactory() {
    static TPrintPreviewFactory factory;
    return factory;
}

// Converts millimetres to device units along a side pixels long and sizeMM millimetres.
std::int32_t ToDeviceUnits(std::int32_t millimetres, std::int32_t pixels, std::int32_t sizeMM) {
    // Computed in 64 bits, with a zero size taken as 1: 10 mm on a side of 2400 pixels and 200 mm
    // gives 120.
    return static_cast<std::int32_t>(std::int64_t{pixels} * millimetres / std::max(sizeMM, 1));
}

} // namespace

// Each run of two or more '#' becomes the page number right-aligned in the run's width, so "Page
// ###" on page 7 gives "Page   7"; a longer number is kept whole, and a single '#' stays as it is.
std::string ExpandPageNumber(const std::string& text, std::int32_t pageNumber) {
    const std::string number = std::to_string(pageNumber);
    std::string result;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t runEnd = text.find_first_not_of('#', i);
        const std::size_t run = (runEnd == std::string::npos ? text.size() : runEnd) - i;
        if (text[i] == '#' && run >= 2) {
            if (number.size() < run)
                result.append(run - number.size(), ' ');
            result += number;
            i += run;
        } else {
            result += text[i];
            ++i;
        }
    }
    return result;
}

void TTextDevice::Write(std::string_view text) {
    while (!text.empty()) {
        // Fills the buffer up to kBufferSize and flushes each time it is full, so long text passes
        // on in pieces.
        const std::size_t take = std::min(kBufferSize - buffer_.size(), text.size());
        buffer_.append(text.substr(0, take));
        text.remove_prefix(take);
        if (buffer_.size() == kBufferSize)
            Flush();
    }
}

void TTextDevice::Flush() {
    if (buffer_.empty())
        return;
    // The buffer is emptied before output_ runs, so text written from inside output_ starts a
    // fresh buffer.
    const std::string pending = std::exchange(buffer_, {});
    output_(pending);
}

void SetPrintPreviewFactory(TPrintPreviewFactory factory) {
    PreviewFactory() = std::move(factory);
}

TPrintJob::TPrintJob(TPrinterDevice& printer)
    : printer_(printer), device_([this](std::string_view text) { WriteText(text); }),
      printsToPrinter_(true) {
    Init();
}

TPrintJob::TPrintJob(TPrinterDevice& printer, TKeepPages)
    : printer_(printer), device_([this](std::string_view text) { WriteText(text); }),
      printsToPrinter_(false) {
    Init();
}

TPrintJob::~TPrintJob() {
    // Only a printer job whose document was begun and not ended is aborted; a job that keeps its
    // pages never is.
    if (printsToPrinter_ && documentBegun_ && !documentEnded_) {
        try {
            printer_.AbortDocument();
        } catch (...) {
            // The job is already failing; its own error is the one reported.
        }
    }
}

void TPrintJob::Init() {
    page_ = printer_.Geometry();
    cursorX_ = 0;
    cursorY_ = 0;
    rightLimit_ = page_.Width;
    bottomLimit_ = page_.Height;
    NewPageImage();
    font_ = TPrintFont{};
    pageNumber_ = 0;
    SetMargins(kDefaultJobMargins);
}

void TPrintJob::NewPageImage() {
    image_ = TPageImage{page_.Width, page_.Height, {}};
}

void TPrintJob::SetMargins(const TMarginsMM& marginsMM) {
    margins_.Left = ToDeviceUnits(marginsMM.Left, page_.Width, page_.WidthMM);
    margins_.Right = ToDeviceUnits(marginsMM.Right, page_.Width, page_.WidthMM);
    margins_.Top = ToDeviceUnits(marginsMM.Top, page_.Height, page_.HeightMM);
    margins_.Bottom = ToDeviceUnits(marginsMM.Bottom, page_.Height, page_.HeightMM);
    rightLimit_ = page_.Width - margins_.Right;
    // Until StartPrinting this bottom limit uses lineHeight_ for the footer; StartPrinting
    // replaces it with the footer font's measured height.
    bottomLimit_ = page_.Height - margins_.Bottom -
                   static_cast<std::int32_t>(headerFooter_.FooterLines.size()) * lineHeight_;
    cursorX_ = margins_.Left;
    cursorY_ = margins_.Top;
}

void TPrintJob::Write(std::string_view text) {
    // The first write prints the header of page 1.
    if (!started_)
        StartPrinting();
    MeasureLine();
    device_.Write(text);
    // Flushing at once makes the text reach the page before the call returns.
    device_.Flush();
}

void TPrintJob::WriteLine(std::string_view text) {
    if (!started_)
        StartPrinting();
    MeasureLine();
    device_.Write(text);
    device_.Write("\r\n");
    device_.Flush();
}

void TPrintJob::FormFeed() {
    Write(std::string(1, kFormFeed));
}

void TPrintJob::StartPrinting() {
    started_ = true;
    bottomLimit_ = page_.Height - margins_.Bottom - FooterHeight();
    MeasureLine();
    PrintHeader();
}

std::int32_t TPrintJob::LinesLeft() {
    MeasureLine();
    return (page_.Height - cursorY_ - margins_.Bottom - FooterHeight()) / lineHeight_;
}

std::int32_t TPrintJob::CharsPerLine() {
    if (lineHeight_ == 0)
        MeasureLine();
    const std::int32_t average = std::max(printer_.Metrics(font_).AveCharWidth, 1);
    // At least one character, so that a caller never reads "no limit".
    return std::max((page_.Width - margins_.Right - margins_.Left) / average, 1);
}

std::int32_t TPrintJob::FooterHeight() {
    const std::int32_t height = printer_.Metrics(headerFooter_.FooterLineFont()).Height *
                                static_cast<std::int32_t>(headerFooter_.FooterLines.size());
    return height + (headerFooter_.LineAboveFooter ? kRuleRoom : 0);
}

void TPrintJob::MeasureLine() {
    const TTextMetrics metrics = printer_.Metrics(font_);
    // A font without height would never move the cursor down.
    lineHeight_ = std::max(metrics.Height, 1);
    ascent_ = metrics.Ascent;
}

std::int32_t TPrintJob::Extent(std::string_view text) const {
    return printer_.TextWidth(font_, text);
}

void TPrintJob::DrawText(std::int32_t x, std::string_view text) {
    if (!text.empty())
        image_.Items.emplace_back(TTextRun{x, cursorY_ + ascent_, font_, std::string(text)});
}

void TPrintJob::WriteText(std::string_view text) {
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != kTab && c != kLineFeed && c != kFormFeed && c != kCarriageReturn)
            continue;
        OutText(text.substr(runStart, i - runStart));
        runStart = i + 1;
        if (c == kTab) {
            const std::int32_t tabWidth = 8 * std::max(printer_.Metrics(font_).AveCharWidth, 1);
            // A tab is eight average characters wide; with a width of 80, x 0 moves to 80 and x
            // 100 to 160.
            cursorX_ += tabWidth - ((cursorX_ + tabWidth + 1) % tabWidth) + 1;
            if (cursorX_ > rightLimit_)
                NewLine();
        } else if (c == kLineFeed) {
            // A carriage return only ends the run; the line feed of a CR LF pair moves the cursor
            // down.
            NewLine();
        } else if (c == kFormFeed) {
            NewPage();
        }
    }
    OutText(text.substr(runStart));
}

void TPrintJob::OutText(std::string_view text) {
    while (!text.empty()) {
        std::size_t n = text.size();
        // Shortens the piece until it ends before the right limit.
        while (n > 0 && cursorX_ + Extent(text.substr(0, n)) > rightLimit_)
            --n;
        // Where not even one character fits a fresh line, one is drawn
        // anyway: the text goes on, one character per line, and ends.
        if (n == 0 && cursorX_ <= margins_.Left)
            n = 1;
        DrawText(cursorX_, text.substr(0, n));
        if (n == text.size()) {
            cursorX_ += Extent(text);
            return;
        }
        // When nothing fits after text already on the line, the empty piece is skipped and the
        // whole text is retried at the left margin.
        NewLine();
        text.remove_prefix(n);
    }
}

void TPrintJob::OutTextRight(std::string_view text) {
    DrawText(rightLimit_ - Extent(text), text);
}

void TPrintJob::NewLine() {
    cursorX_ = margins_.Left;
    cursorY_ += lineHeight_;
    // Breaks the page when the next line would cross bottomLimit_.
    if (cursorY_ > bottomLimit_ - lineHeight_)
        NewPage();
}

void TPrintJob::NewPage() {
    // Lines wrapping inside a header or footer never start a page, so the two cannot recurse into
    // each other.
    if (inHeaderFooter_)
        return;
    PrintFooter();
    cursorX_ = margins_.Left;
    cursorY_ = margins_.Top;
    // TMetaFileJob's own PageDone keeps the page instead of printing it.
    PageDone(std::exchange(image_, {}));
    NewPageImage();
    PrintHeader();
    if (OnNewPage)
        OnNewPage(*this);
}

void TPrintJob::PageDone(TPageImage&& page) {
    if (!documentBegun_) {
        printer_.BeginDocument(qarn::Identity().ProductTitle);
        documentBegun_ = true;
    }
    printer_.PrintPage(page);
}

void TPrintJob::DrawRule() {
    image_.Items.emplace_back(
        TRuleLine{margins_.Left, cursorY_, rightLimit_, cursorY_, kRuleWidth});
}

void TPrintJob::PrintHeader() {
    // Counting comes before the header lines, so page 1 is the first number shown.
    ++pageNumber_;
    for (const std::string& line : headerFooter_.HeaderLines)
        PrintHeaderFooterLine(line, headerFooter_.HeaderFont);
    if (headerFooter_.LineUnderHeader) {
        DrawRule();
        cursorY_ += kRuleRoom;
    }
    cursorX_ = margins_.Left;
}

void TPrintJob::PrintFooter() {
    // The footer starts at the bottom limit, with its rule drawn kRuleWidth above it.
    cursorY_ = bottomLimit_;
    if (headerFooter_.LineAboveFooter) {
        cursorY_ -= kRuleWidth;
        DrawRule();
        cursorY_ += kRuleWidth;
    }
    cursorX_ = margins_.Left;
    for (const std::string& line : headerFooter_.FooterLines)
        PrintHeaderFooterLine(line, headerFooter_.FooterLineFont());
}

void TPrintJob::PrintHeaderFooterLine(const std::string& line, const TPrintFont& font) {
    const TPrintFont saved = font_;
    font_ = font;
    MeasureLine();
    inHeaderFooter_ = true;
    // Text after "$$" is set right-aligned on the same line, before the left part and its line
    // feed move the cursor down.
    if (const std::size_t split = line.find("$$"); split != std::string::npos) {
        OutTextRight(ExpandPageNumber(line.substr(split + 2), pageNumber_));
        WriteText(ExpandPageNumber(line.substr(0, split), pageNumber_) + kLineFeed);
    } else {
        WriteText(ExpandPageNumber(line, pageNumber_) + kLineFeed);
    }
    inHeaderFooter_ = false;
    font_ = saved;
    MeasureLine();
}

void TPrintJob::FinishPages() {
    // A job that printed nothing produces no page.
    if (!started_)
        return;
    PrintFooter();
    started_ = false;
    PageDone(std::exchange(image_, {}));
    NewPageImage();
}

void TPrintJob::EndJob() {
    FinishPages();
    if (documentBegun_ && !documentEnded_) {
        printer_.EndDocument();
        documentEnded_ = true;
    }
}

TMetaFileJob::TMetaFileJob(TPrinterDevice& printer) : TPrintJob(printer, TKeepPages{}) {}

void TMetaFileJob::PageDone(TPageImage&& page) {
    pages_.push_back(std::move(page));
}

void TMetaFileJob::FinishJob() {
    FinishPages();
}

bool TMetaFileJob::Preview() {
    FinishJob();
    if (pages_.empty())
        return false;
    if (!PreviewFactory())
        throw plat::Exception("No print preview window is installed");
    const std::unique_ptr<TPrintPreviewAbstract> preview = PreviewFactory()();
    // The preview is sized to the text area's right and bottom limits.
    preview->SetPageWidth(RightLimit());
    preview->SetPageHeight(BottomLimit());
    for (const TPageImage& page : pages_)
        preview->AddPage(page);
    // The preview window is released on return.
    return preview->Execute();
}

} // namespace appc
