/*
 * Takes a report from its setup form to printing or preview, pulling the report's lines from the
 * caller's callbacks. The setup form comes from an installed factory, and its print and preview
 * buttons lead to Run with the matching printer action. Prepare checks the callbacks, makes a
 * trial pass for a first row, copies the form's choices to the printer and hooks its events. While
 * the printer builds, GetLine walks the rows, an optional totals block, and then each further
 * column page, starting the row callbacks again for each one. TZantorReport moves one model's
 * print settings from the project ini into the user ini on construction and back on destruction.
 */
#include "appc/Report.h"

#include "plat/Exceptions.h"
#include "plat/IniFile.h"
#include "plat/ScopeExit.h"
#include "plat/Text.h"
#include "plat/ui/MessagePresenter.h"
#include "qarn/L_Busy.h"
#include "qarn/L_Identity.h"
#include "qarn/L_Ini.h"

#include <algorithm>

namespace appc {

namespace {

// A function-local static, so one factory serves the whole process.
TReportSetupFactory& SetupFactory() {
    static TReportSetupFactory factory;
    return factory;
}

// Constructing a report throws unless SetReportSetupFactory has installed a factory first.
std::unique_ptr<TReportSetupAbstract> MakeSetup() {
    if (!SetupFactory())
        throw plat::Exception("No report setup form is installed");
    return SetupFactory()();
}

// Ends every busy-cursor level for the time a form is shown and opens them again.
class TSuspendedBusy {
public:
    // Counts the busy levels it ends, and the destructor begins the same number again.
    TSuspendedBusy() {
        while (qarn::IsBusy()) {
            qarn::EndBusy();
            ++levels_;
        }
    }
    ~TSuspendedBusy() {
        for (int i = 0; i < levels_; ++i)
            qarn::BeginBusy();
    }
    TSuspendedBusy(const TSuspendedBusy&) = delete;
    TSuspendedBusy& operator=(const TSuspendedBusy&) = delete;

private:
    int levels_ = 0;
};

constexpr const char* kUserPrintSection = "Print";

} // namespace

void SetReportSetupFactory(TReportSetupFactory factory) {
    SetupFactory() = std::move(factory);
}

std::string PrintSectionName(std::int32_t modelId) {
    return kUserPrintSection + plat::IntToHex(static_cast<std::uint32_t>(modelId), 8);
}

// Throws through MakeSetup when no setup factory is installed.
TReport::TReport(const std::string& title, int helpContext) : setup_(MakeSetup()) {
    setup_->SetCaption(title);
    setup_->SetHelpContext(helpContext);
}

// A button whose option bit is clear gets a null handler. The busy cursor is off while the modal
// form runs, and the result is the form's own.
bool TReport::Execute(std::uint32_t options) {
    setup_->SetOnPrint((options & kReportCanPrint) != 0
                           ? std::function<void()>([this] { PrintFromSetup(); })
                           : nullptr);
    setup_->SetOnPreview((options & kReportCanPreview) != 0
                             ? std::function<void()>([this] { PreviewFromSetup(); })
                             : nullptr);
    const TSuspendedBusy suspended;
    return setup_->Execute();
}

void TReport::PrintFromSetup() {
    Run(&TReportPrinter::Print);
}

void TReport::PreviewFromSetup() {
    Run(&TReportPrinter::Preview);
}

// The scope-exit guard resets the page state when Prepare fails, when the run returns and when it
// throws.
void TReport::Run(void (TReportPrinter::*run)()) {
    const auto resetPages = plat::OnScopeExit([this] {
        pageCount_ = 0;
        currentPage_ = 0;
        inTotals_ = false;
    });
    if (!Prepare())
        return;
    // The busy cursor is off while printing or previewing runs.
    const TSuspendedBusy suspended;
    (printer_.*run)();
}

// Returns false, and nothing is printed, when a row callback is missing, there is no first row,
// totals callbacks are incomplete or there is no column page.
bool TReport::Prepare() {
    if (!OnFirst || !OnNext || !OnLast || !OnFillRow)
        return false;
    bool more = false;
    // A trial pass only checks for a first row; Begin calls OnFirst again for the real pass.
    OnFirst();
    OnNext(more);
    OnLast();
    if (!more)
        return false;
    // Totals are optional, but once OnTotalsFirst is set, the other three totals callbacks are
    // required.
    if (OnTotalsFirst && (!OnTotalsNext || !OnTotalsLast || !OnFillTotalsRow))
        return false;
    if (columns_.PageCount() == 0)
        return false;
    printer_.SetMargins(setup_->GetMargins());
    printer_.SetOrientation(setup_->IsLandscape() ? TPrinterOrientation::poLandscape
                                                  : TPrinterOrientation::poPortrait);
    printer_.SetPageFont(setup_->GetPageFont());
    printer_.SetTableFont(setup_->GetTableFont());
    printer_.SetHeader(setup_->GetHeader());
    printer_.SetFooter(setup_->GetFooter());
    printer_.SetTableHeader(setup_->GetTableHeader());
    printer_.SetTableFooter(setup_->GetTableFooter());
    printer_.OnGetLine = [this](bool& rowMore, std::string& line) { GetLine(rowMore, line); };
    printer_.OnGetColumnTitles = [this](std::string& columnTitles, std::string& groupTitles) {
        GetTitles(columnTitles, groupTitles);
    };
    printer_.OnBegin = [this](TReportGenerator&) { Begin(); };
    // Closes the setup form once printing has ended.
    printer_.OnPrinted = [this](TReportGenerator&) { setup_->Close(); };
    printer_.OnPreviewBuilt = nullptr;
    return true;
}

// The column layout is redone for the printer's line width, since SetPageWidth marks it stale.
void TReport::Begin() {
    columns_.SetPageWidth(printer_.CharsPerLine());
    pageCount_ = columns_.PageCount();
    currentPage_ = 1;
    inTotals_ = false;
    rowsInBlock_ = 0;
    OnFirst();
}

// Called for each table header, so the block count starts again under every header.
void TReport::GetTitles(std::string& columnTitles, std::string& groupTitles) {
    columnTitles = columns_.TitleLine(currentPage_);
    groupTitles = columns_.GroupLine(currentPage_);
    rowsInBlock_ = 0;
}

// values_ is emptied after each row, so the next fill starts from an empty list.
void TReport::Fill(const TFillRowEvent& fillRow, std::string& line) {
    fillRow(values_);
    columns_.SetRowValues(values_);
    values_.clear();
    line = columns_.RowLine(currentPage_);
}

// A state machine over rows, then totals, then the next column page; more = false ends the build.
void TReport::GetLine(bool& more, std::string& line) {
    if (!inTotals_) {
        // After every BlockSize rows, one empty line is sent and the count starts again.
        if (BlockSize > 0 && rowsInBlock_ == BlockSize) {
            more = true;
            line.clear();
            rowsInBlock_ = 0;
            return;
        }
        OnNext(more);
        if (more) {
            ++rowsInBlock_;
            Fill(OnFillRow, line);
            return;
        }
        OnLast();
        if (!OnTotalsFirst) {
            NextColumnPage(more, line);
            return;
        }
        // Probes for a totals row the same way Prepare probes for rows, then starts the totals
        // pass again for real.
        bool hasTotals = false;
        OnTotalsFirst();
        OnTotalsNext(hasTotals);
        OnTotalsLast();
        if (!hasTotals) {
            NextColumnPage(more, line);
            return;
        }
        OnTotalsFirst();
        inTotals_ = true;
        totalsStarted_ = false;
    }
    if (!totalsStarted_) {
        // The totals sit under a dashed line as wide as a row.
        totalsStarted_ = true;
        more = true;
        // Only the row's length is used: every character turns into a dash.
        line = columns_.RowLine(currentPage_);
        std::fill(line.begin(), line.end(), '-');
        return;
    }
    OnTotalsNext(more);
    if (more) {
        Fill(OnFillTotalsRow, line);
        return;
    }
    OnTotalsLast();
    inTotals_ = false;
    NextColumnPage(more, line);
}

// currentPage_ is raised before NewTablePage, so the header that NewTablePage prints asks
// GetTitles for the new page's titles. If the new page has no rows, more stays false and the build
// ends.
void TReport::NextColumnPage(bool& more, std::string& line) {
    more = false;
    if (currentPage_ >= pageCount_)
        return;
    ++currentPage_;
    OnFirst();
    printer_.NewTablePage();
    OnNext(more);
    if (more) {
        ++rowsInBlock_;
        Fill(OnFillRow, line);
    } else {
        OnLast();
    }
}

TZantorReport::TZantorReport(std::int32_t modelId, const std::filesystem::path& projectFolder,
                             const std::string& title, int helpContext)
    : TReport(title, helpContext), modelId_(modelId), projectFolder_(projectFolder) {
    LoadPrintSettings();
}

// A destructor must not throw, so a failed save is shown when a message presenter exists and is
// dropped otherwise.
TZantorReport::~TZantorReport() {
    try {
        SavePrintSettings();
    } catch (const std::exception& error) {
        if (plat::ui::HasMessagePresenter())
            plat::ui::MessagePresenter().ShowStandardMessage(
                plat::ui::TStandardKind::Error,
                std::string("The print settings of the model could not be kept: ") + error.what());
    }
}

// Copies every value in the model's section of the project ini into the user ini's Print section.
void TZantorReport::LoadPrintSettings() {
    qarn::TIniFiles inis;
    plat::TIniFile& userIni = inis.UserIni();
    // The section holds one model's settings at a time: a model without
    // settings of its own starts from none, not from the previous model's.
    if (userIni.SectionExists(kUserPrintSection))
        userIni.EraseSection(kUserPrintSection);
    if (projectFolder_.empty())
        return;
    // The project ini sits in the project folder and is named after the product.
    const plat::TIniFile projectIni(projectFolder_ / (qarn::Identity().ProductName + ".ini"));
    const std::string section = PrintSectionName(modelId_);
    for (const std::string& name : projectIni.ReadSection(section))
        userIni.WriteString(kUserPrintSection, name, projectIni.ReadString(section, name, ""));
}

// Writes every value of the user ini's Print section back into the model's section of the project
// ini.
void TZantorReport::SavePrintSettings() {
    // Without an open project there is no project ini to keep them in.
    if (projectFolder_.empty())
        return;
    qarn::TIniFiles inis;
    const plat::TIniFile& userIni = inis.UserIni();
    plat::TIniFile projectIni(projectFolder_ / (qarn::Identity().ProductName + ".ini"));
    const std::string section = PrintSectionName(modelId_);
    for (const std::string& name : userIni.ReadSection(kUserPrintSection))
        projectIni.WriteString(section, name, userIni.ReadString(kUserPrintSection, name, ""));
}

} // namespace appc
