// Print jobs: a stream of text lines turned into pages with a cursor in device
// units, wrapping at the right margin, page breaks before the bottom margin,
// tab, carriage return, line feed and form feed, and a header and footer on
// every page with the page number filled in. TPrintJob sends each finished
// page to the printer; TMetaFileJob keeps the pages for the print preview.
#pragma once

#include "appc/PrintDevice.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace appc {

struct TMarginsMM {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
};

// The margins a new job starts with.
inline constexpr TMarginsMM kDefaultJobMargins{10, 20, 5, 20};

// The header and footer definition of a job. In a line, the text after "$$"
// is printed right-aligned against the right margin, the text before it from
// the left margin; every run of two or more "#" becomes the page number.
struct THeaderFooter {
    TPrintFont HeaderFont{"Courier New", 11};
    TPrintFont FooterFont{"MS Sans Serif", 8};
    bool UseHeaderFontForFooter = true;
    std::vector<std::string> HeaderLines;
    std::vector<std::string> FooterLines;
    bool LineUnderHeader = false;
    bool LineAboveFooter = false;

    const TPrintFont& FooterLineFont() const {
        return UseHeaderFontForFooter ? HeaderFont : FooterFont;
    }
};

// Every run of two or more "#" replaced by pageNumber, right-aligned in a
// field as wide as the run (a wider number is not cut).
std::string ExpandPageNumber(const std::string& text, std::int32_t pageNumber);

// The job's text device: characters collect in a 128-character buffer that is
// handed to the output when it is full and when it is flushed.
class TTextDevice {
public:
    static constexpr std::size_t kBufferSize = 128;
    explicit TTextDevice(std::function<void(std::string_view)> output)
        : output_(std::move(output)) {}

    void Write(std::string_view text);
    void Flush();

private:
    std::function<void(std::string_view)> output_;
    std::string buffer_;
};

class TPrintJob {
public:
    // A printer job on printer; its document begins with the first finished
    // page, so a job that prints nothing leaves no document.
    explicit TPrintJob(TPrinterDevice& printer);
    virtual ~TPrintJob();
    TPrintJob(const TPrintJob&) = delete;
    TPrintJob& operator=(const TPrintJob&) = delete;

    void Write(std::string_view text);
    void WriteLine(std::string_view text);
    void FormFeed();
    // Takes the margins, in millimetres, from marginsMM; also puts the cursor
    // at the top left margin.
    void SetMargins(const TMarginsMM& marginsMM);
    // Whole lines of the body font left above the footer.
    std::int32_t LinesLeft();
    std::int32_t CharsPerLine();
    // The body font.
    TPrintFont& Font() { return font_; }
    THeaderFooter& HeaderFooter() { return headerFooter_; }
    // Fired after the header of every page but the first.
    std::function<void(TPrintJob&)> OnNewPage;

    // Printer job: prints the last footer and ends the document. A printer
    // job destroyed without it aborts its document.
    void EndJob();

    std::int32_t PageNumber() const { return pageNumber_; }
    std::int32_t RightLimit() const { return rightLimit_; }
    std::int32_t BottomLimit() const { return bottomLimit_; }

protected:
    struct TKeepPages {};
    // A job whose finished pages go to PageDone (no printer document).
    TPrintJob(TPrinterDevice& printer, TKeepPages);

    // A finished page: the printer job prints it.
    virtual void PageDone(TPageImage&& page);
    // Prints the last footer and hands the last page on.
    void FinishPages();

private:
    void Init();
    void StartPrinting();
    void MeasureLine();
    std::int32_t FooterHeight();
    void WriteText(std::string_view text);
    void OutText(std::string_view text);
    void OutTextRight(std::string_view text);
    void DrawText(std::int32_t x, std::string_view text);
    std::int32_t Extent(std::string_view text) const;
    void NewLine();
    void NewPage();
    void NewPageImage();
    void PrintHeader();
    void PrintFooter();
    void PrintHeaderFooterLine(const std::string& line, const TPrintFont& font);
    void DrawRule();

    TPrinterDevice& printer_;
    TPageGeometry page_;
    TTextDevice device_;
    TMarginsMM margins_; // in device units
    std::int32_t lineHeight_ = 0;
    std::int32_t ascent_ = 0;
    bool inHeaderFooter_ = false;
    bool started_ = false;
    std::int32_t pageNumber_ = 0;
    THeaderFooter headerFooter_;
    std::int32_t cursorX_ = 0;
    std::int32_t cursorY_ = 0;
    std::int32_t rightLimit_ = 0;
    std::int32_t bottomLimit_ = 0;
    TPrintFont font_;
    TPageImage image_;
    bool printsToPrinter_;
    bool documentBegun_ = false;
    bool documentEnded_ = false;
};

// The print preview window as a job sees it.
class TPrintPreviewAbstract {
public:
    virtual ~TPrintPreviewAbstract() = default;
    // The pages stay the job's; they outlive the window.
    virtual void AddPage(const TPageImage& page) = 0;
    virtual void SetPageWidth(std::int32_t width) = 0;
    virtual void SetPageHeight(std::int32_t height) = 0;
    // Shows the pages; true when the user asked to print.
    virtual bool Execute() = 0;
};

using TPrintPreviewFactory = std::function<std::unique_ptr<TPrintPreviewAbstract>()>;
// Installs what makes the preview window; null: none (a preview then raises).
void SetPrintPreviewFactory(TPrintPreviewFactory factory);

// A job that keeps its pages for the preview.
class TMetaFileJob : public TPrintJob {
public:
    explicit TMetaFileJob(TPrinterDevice& printer);

    // Prints the last footer and keeps the last page; a job that never
    // wrote anything keeps no page.
    void FinishJob();
    // FinishJob, then shows the pages in the preview window; true when the
    // user asked to print. Without pages no window is shown and the answer is
    // false.
    bool Preview();
    const std::vector<TPageImage>& Pages() const { return pages_; }

protected:
    void PageDone(TPageImage&& page) override;

private:
    std::vector<TPageImage> pages_;
};

} // namespace appc
