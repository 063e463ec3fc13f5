// The report generator prints a table on pages with a two-line page header
// and a footer line on every page: table header lines, a column-group line, a
// column-title line, a dashed rule, the rows pulled one at a time from its
// caller, and table footer lines; a nearly full page closes the table and the
// next repeats its header. The report printer owns one generator and turns
// its events into simpler ones.
#pragma once

#include "appc/PrintJob.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace appc {

struct TReportHeader {
    std::string TopLeft;
    std::string TopRight;
    std::string BottomLeft;
    std::string BottomRight;
};

struct TReportFooter {
    std::string Left;
    std::string Right;
};

class TReportGenerator {
public:
    using TNotifyEvent = std::function<void(TReportGenerator& sender)>;
    // The line source: sets More and, when true, stores the next row with SetCurrentLine.
    using TGetLineEvent = std::function<void(TReportGenerator& sender, bool& more)>;

    TReportGenerator() = default;
    TReportGenerator(const TReportGenerator&) = delete;
    TReportGenerator& operator=(const TReportGenerator&) = delete;

    void SetHeader(const TReportHeader& header) { header_ = header; }
    void SetFooter(const TReportFooter& footer) { footer_ = footer; }
    void SetTableHeader(const std::vector<std::string>& lines) { tableHeader_ = lines; }
    void SetTableFooter(const std::vector<std::string>& lines) { tableFooter_ = lines; }
    void SetPageFont(const TPrintFont& font) { pageFont_ = font; }
    void SetTableFont(const TPrintFont& font) { tableFont_ = font; }
    void SetMargins(const TMarginsMM& marginsMM) { marginsMM_ = marginsMM; }
    // Sets the current printer's orientation.
    void SetOrientation(TPrinterOrientation orientation);
    void SetCurrentLine(const std::string& text) { currentLine_ = text; }
    // Sets the column titles for kind 0, the group titles for 1; other kinds are ignored.
    void SetColumnTitles(int kind, const std::string& text);

    TNotifyEvent OnTableHeader; // before every table header
    TGetLineEvent OnGetLine;    // unassigned: no rows
    TNotifyEvent OnBegin;       // once per job, before the first table header
    TNotifyEvent OnPrinted;     // after a printed job has ended
    TNotifyEvent OnPreviewBuilt;

    // Prints on the current printer. A failure while the document is built
    // aborts it.
    void Print();
    // Builds the pages and shows them in the preview; prints when the user
    // asks for it there.
    void Preview();
    // Characters of the table font on a line between the margins.
    std::int32_t CharsPerLine();
    // Closes the table on this page and opens it on the next.
    void NewTablePage();

    const std::string& ColumnTitles() const { return columnTitles_; }
    const std::string& GroupTitles() const { return groupTitles_; }

private:
    void Build(TPrintJob& job);
    void PrintTableHeader();
    void PrintTableFooter();
    TPrintJob& Job();

    TReportHeader header_;
    TReportFooter footer_;
    std::vector<std::string> tableHeader_;
    std::vector<std::string> tableFooter_;
    TPrintFont pageFont_;
    TPrintFont tableFont_;
    std::string currentLine_;
    std::string columnTitles_;
    std::string groupTitles_;
    TMarginsMM marginsMM_;
    TPrintJob* job_ = nullptr; // only during Print and Preview
};

class TReportPrinter {
public:
    using TGetLineEvent = std::function<void(bool& more, std::string& line)>;
    using TGetColumnTitlesEvent =
        std::function<void(std::string& columnTitles, std::string& groupTitles)>;
    using TNotifyEvent = TReportGenerator::TNotifyEvent;

    TReportPrinter();

    TGetLineEvent OnGetLine;
    TGetColumnTitlesEvent OnGetColumnTitles;
    TNotifyEvent OnBegin;
    TNotifyEvent OnPrinted;
    TNotifyEvent OnPreviewBuilt;

    void SetHeader(const TReportHeader& header) { generator_.SetHeader(header); }
    void SetFooter(const TReportFooter& footer) { generator_.SetFooter(footer); }
    void SetTableHeader(const std::vector<std::string>& lines) { generator_.SetTableHeader(lines); }
    void SetTableFooter(const std::vector<std::string>& lines) { generator_.SetTableFooter(lines); }
    void SetOrientation(TPrinterOrientation orientation) { generator_.SetOrientation(orientation); }
    void SetPageFont(const TPrintFont& font) { generator_.SetPageFont(font); }
    void SetTableFont(const TPrintFont& font) { generator_.SetTableFont(font); }
    void SetMargins(const TMarginsMM& marginsMM) { generator_.SetMargins(marginsMM); }
    std::int32_t CharsPerLine() { return generator_.CharsPerLine(); }
    void NewTablePage() { generator_.NewTablePage(); }
    void Print() { generator_.Print(); }
    void Preview() { generator_.Preview(); }

private:
    TReportGenerator generator_;
};

} // namespace appc
