// What a window of the main application uses to print one of its tables: the
// columns, the table header and footer lines and a row source (and an
// optional second block of rows such as totals); Execute shows the report
// setup form, from which the user prints or previews. The whole row source is
// printed once per column page. TZantorReport keeps the print settings of one
// model in the project's ini file (the model's "Print" section), in the
// project folder its caller names (empty: none).
//
// Reports need no widgets: the column layout (appc/RepColumns.h), print jobs
// that write text onto pages through the printer interface (appc/PrintJob.h,
// appc/PrintDevice.h, each page recorded as a display list), the generator
// (appc/ReportGen.h) and this assembly. The setup form and the preview
// window are reached through installable factories (SetReportSetupFactory,
// SetPrintPreviewFactory), which raise until a form is installed; their rules
// are appc/F_RepSet.h and appc/f_pprev.h, their Qt dialogs appc/ui/F_RepSet.h
// and appc/ui/f_pprev.h. Text in reports is Windows-1252, converted at the
// Qt edge.
#pragma once

#include "appc/RepColumns.h"
#include "appc/ReportGen.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace appc {

// The report setup form as the report sees it.
class TReportSetupAbstract {
public:
    virtual ~TReportSetupAbstract() = default;

    virtual void SetCaption(const std::string& caption) = 0;
    virtual void SetHelpContext(int helpContext) = 0;
    // Handlers of the Print and Preview buttons; an empty one: not offered.
    virtual void SetOnPrint(std::function<void()> handler) = 0;
    virtual void SetOnPreview(std::function<void()> handler) = 0;
    // Shows the form modally; true only when OK was offered and chosen.
    virtual bool Execute() = 0;
    // Closes the form (after a report has been printed).
    virtual void Close() = 0;

    virtual void SetTableHeader(const std::vector<std::string>& lines) = 0;
    virtual void SetTableFooter(const std::vector<std::string>& lines) = 0;
    virtual std::vector<std::string> GetTableHeader() = 0;
    virtual std::vector<std::string> GetTableFooter() = 0;
    virtual TMarginsMM GetMargins() = 0;
    virtual bool IsLandscape() = 0;
    virtual TPrintFont GetPageFont() = 0;
    virtual TPrintFont GetTableFont() = 0;
    virtual TReportHeader GetHeader() = 0;
    virtual TReportFooter GetFooter() = 0;
};

using TReportSetupFactory = std::function<std::unique_ptr<TReportSetupAbstract>()>;
// Installs what makes the report setup form; null: none (a report then cannot
// be made).
void SetReportSetupFactory(TReportSetupFactory factory);

// Options of TReport::Execute.
inline constexpr std::uint32_t kReportCanPrint = 1;
inline constexpr std::uint32_t kReportCanPreview = 2;

class TReport {
public:
    using TEvent = std::function<void()>;
    using TNextEvent = std::function<void(bool& more)>;
    using TFillRowEvent = std::function<void(std::vector<std::string>& values)>;

    // Raises when no report setup form is installed.
    TReport(const std::string& title, int helpContext);
    virtual ~TReport() = default;
    TReport(const TReport&) = delete;
    TReport& operator=(const TReport&) = delete;

    void AddColumn(const TRepColumnDef& definition) { columns_.AddColumn(definition); }
    void SetTableHeader(const std::vector<std::string>& lines) { setup_->SetTableHeader(lines); }
    void SetTableFooter(const std::vector<std::string>& lines) { setup_->SetTableFooter(lines); }
    // Shows the setup form, offering print (kReportCanPrint) and preview
    // (kReportCanPreview); answers the form's answer.
    bool Execute(std::uint32_t options);
    void PrintFromSetup();
    void PreviewFromSetup();

    // The row source: restart, advance (More: a row exists), end of a pass,
    // the current row's values in column order.
    TEvent OnFirst;
    TNextEvent OnNext;
    TEvent OnLast;
    TFillRowEvent OnFillRow;
    // The optional second block, printed after the rows of every column page
    // under a dashed line.
    TEvent OnTotalsFirst;
    TNextEvent OnTotalsNext;
    TEvent OnTotalsLast;
    TFillRowEvent OnFillTotalsRow;

    // After this many rows an empty line; 0: none.
    std::int32_t BlockSize = 5;

    std::int32_t PageCount() const { return pageCount_; }
    std::int32_t CurrentPage() const { return currentPage_; }

private:
    bool Prepare();
    void Begin();
    void GetTitles(std::string& columnTitles, std::string& groupTitles);
    void GetLine(bool& more, std::string& line);
    void Fill(const TFillRowEvent& fillRow, std::string& line);
    // After the last row of a column page: the next column page's first row, if any.
    void NextColumnPage(bool& more, std::string& line);
    // Prints or previews with the busy cursor suspended.
    void Run(void (TReportPrinter::*run)());

    TReportColumns columns_;
    std::unique_ptr<TReportSetupAbstract> setup_;
    TReportPrinter printer_;
    std::vector<std::string> values_;
    std::int32_t pageCount_ = 0;
    std::int32_t currentPage_ = 0;
    bool inTotals_ = false;
    bool totalsStarted_ = false;
    std::int32_t rowsInBlock_ = 0;
};

class TZantorReport : public TReport {
public:
    // The open 5.1 project's folder is projectFolder, empty when none is
    // open. The model's print settings from the project ini are put in force
    // in the user ini.
    TZantorReport(std::int32_t modelId, const std::filesystem::path& projectFolder,
                  const std::string& title, int helpContext);
    // Keeps the settings in force for the model in the project ini.
    ~TZantorReport() override;

    std::int32_t ModelId() const { return modelId_; }

private:
    void LoadPrintSettings();
    void SavePrintSettings();

    std::int32_t modelId_;
    std::filesystem::path projectFolder_;
};

// The section of a model's print settings in the project ini ("Print" and
// the id as eight upper-case hexadecimal digits).
std::string PrintSectionName(std::int32_t modelId);

} // namespace appc
