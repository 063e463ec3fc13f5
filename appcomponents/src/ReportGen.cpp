/*
 * Builds a print job or a metafile preview job. Build writes the page header and footer settings,
 * the table header, each line pulled through OnGetLine until more is false, and the table footer.
 * job_ points at a job only inside Build through TJobScope, and Job() throws at any other time.
 * When the user asks to print from the preview, Print builds a new job from the start.
 * TReportPrinter adapts the generator's sender-passing events into its own simpler callbacks.
 */
#include "appc/ReportGen.h"

#include "plat/Exceptions.h"

#include <algorithm>

namespace appc {

namespace {

// Sets a pointer for the lifetime of a scope.
class TJobScope {
public:
    // On destruction the slot goes back to null, not to any earlier job.
    TJobScope(TPrintJob*& slot, TPrintJob& job) : slot_(slot) { slot_ = &job; }
    ~TJobScope() { slot_ = nullptr; }
    TJobScope(const TJobScope&) = delete;
    TJobScope& operator=(const TJobScope&) = delete;

private:
    TPrintJob*& slot_;
};

} // namespace

void TReportGenerator::SetOrientation(TPrinterOrientation orientation) {
    Printer().SetOrientation(orientation);
}

// Kind 0 sets the column titles and kind 1 the group titles; any other kind is ignored.
void TReportGenerator::SetColumnTitles(int kind, const std::string& text) {
    if (kind == 0)
        columnTitles_ = text;
    else if (kind == 1)
        groupTitles_ = text;
}

TPrintJob& TReportGenerator::Job() {
    if (!job_)
        throw plat::Exception("The report has no print job");
    return *job_;
}

// The scope ends before EndJob, so job_ is null during EndJob and OnPrinted.
void TReportGenerator::Print() {
    TPrintJob job(Printer());
    {
        const TJobScope scope(job_, job);
        Build(job);
    }
    job.EndJob();
    if (OnPrinted)
        OnPrinted(*this);
}

// The preview job is destroyed before a requested print starts its own build.
void TReportGenerator::Preview() {
    bool printRequested = false;
    {
        TMetaFileJob job(Printer());
        const TJobScope scope(job_, job);
        Build(job);
        if (OnPreviewBuilt)
            OnPreviewBuilt(*this);
        printRequested = job.Preview();
    }
    if (printRequested)
        Print();
}

// Without a job the count is estimated. For example, a page 4800 pixels and 210 mm wide with 20 mm
// margins loses 457 pixels per side, and 3886 / 40 average gives 97. The answer is never below 1.
std::int32_t TReportGenerator::CharsPerLine() {
    if (job_) {
        job_->Font() = tableFont_;
        return job_->CharsPerLine();
    }
    // Without a job: the table font on the current printer between the margins.
    TPrinterDevice& printer = Printer();
    const TPageGeometry page = printer.Geometry();
    const auto toPixels = [&](std::int32_t mm) {
        // The 64-bit product keeps width times millimetres from overflowing.
        return static_cast<std::int32_t>(std::int64_t{page.Width} * mm / std::max(page.WidthMM, 1));
    };
    const std::int32_t average = std::max(printer.Metrics(tableFont_).AveCharWidth, 1);
    return std::max((page.Width - toPixels(marginsMM_.Right) - toPixels(marginsMM_.Left)) / average,
                    1);
}

// The footer goes on the old page and the header on the new one.
void TReportGenerator::NewTablePage() {
    PrintTableFooter();
    Job().FormFeed();
    PrintTableHeader();
}

void TReportGenerator::Build(TPrintJob& job) {
    job.Font().Size = tableFont_.Size;
    job.SetMargins(marginsMM_);
    job.Font() = tableFont_;
    THeaderFooter& headerFooter = job.HeaderFooter();
    headerFooter.HeaderFont = pageFont_;
    headerFooter.HeaderLines = {header_.TopLeft + "$$" + header_.TopRight,
                                header_.BottomLeft + "$$" + header_.BottomRight, ""};
    headerFooter.FooterLines = {"", footer_.Left + "$$" + footer_.Right};
    if (OnBegin)
        OnBegin(*this);
    PrintTableHeader();
    bool more = false;
    if (OnGetLine)
        OnGetLine(*this, more);
    while (more) {
        // Starts a new page when the footer lines plus two no longer fit in the lines left.
        if (static_cast<std::int32_t>(tableFooter_.size()) + 2 >= job.LinesLeft())
            NewTablePage();
        job.WriteLine(currentLine_);
        // Reset before each call, because a callback that does nothing leaves more false and ends
        // the loop.
        more = false;
        OnGetLine(*this, more);
    }
    PrintTableFooter();
}

void TReportGenerator::PrintTableHeader() {
    // Runs before the titles are written, so TReportPrinter can refresh them for the current page.
    if (OnTableHeader)
        OnTableHeader(*this);
    TPrintJob& job = Job();
    job.Font().Size = tableFont_.Size;
    for (const std::string& line : tableHeader_)
        job.WriteLine(line);
    job.WriteLine("");
    job.WriteLine(groupTitles_);
    job.WriteLine(columnTitles_);
    // The dashed rule spans the full line width of the job.
    job.WriteLine(std::string(static_cast<std::size_t>(job.CharsPerLine()), '-'));
}

void TReportGenerator::PrintTableFooter() {
    TPrintJob& job = Job();
    job.WriteLine("");
    for (const std::string& line : tableFooter_)
        job.WriteLine(line);
}

TReportPrinter::TReportPrinter() {
    generator_.OnTableHeader = [this](TReportGenerator& sender) {
        if (!OnGetColumnTitles)
            return;
        std::string columnTitles;
        std::string groupTitles;
        OnGetColumnTitles(columnTitles, groupTitles);
        sender.SetColumnTitles(0, columnTitles);
        sender.SetColumnTitles(1, groupTitles);
    };
    generator_.OnGetLine = [this](TReportGenerator& sender, bool& more) {
        if (!OnGetLine)
            return;
        std::string line;
        OnGetLine(more, line);
        // When more is false, the stored line keeps the previous row.
        if (more)
            sender.SetCurrentLine(line);
    };
    generator_.OnBegin = [this](TReportGenerator& sender) {
        if (OnBegin)
            OnBegin(sender);
    };
    generator_.OnPrinted = [this](TReportGenerator& sender) {
        if (OnPrinted)
            OnPrinted(sender);
    };
    generator_.OnPreviewBuilt = [this](TReportGenerator& sender) {
        if (OnPreviewBuilt)
            OnPreviewBuilt(sender);
    };
}

} // namespace appc
