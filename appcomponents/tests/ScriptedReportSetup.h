// Test scaffolding of the reports: a scripted report setup form.
#pragma once

#include "appc/Report.h"
#include "qarn/L_Busy.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace appc::testing {

// A setup form that answers the settings of its script and, when executed,
// presses the buttons the script names.
class TScriptedSetup : public TReportSetupAbstract {
public:
    // Shared by the test and every form the factory makes. PressPrint, PressPreview and Answer
    // steer Execute, the settings fields feed the getters, and the rest is what the form records.
    struct TScript {
        bool PressPrint = false;
        bool PressPreview = false;
        bool Answer = false;
        bool BusyWhileShown = true;
        int Closed = 0;
        std::string Caption;
        bool PrintOffered = false;
        bool PreviewOffered = false;
        TMarginsMM Margins{10, 10, 5, 10};
        TPrintFont PageFont{"Courier New", 9};
        TPrintFont TableFont{"Courier New", 7};
        TReportHeader Header{"Project", "", "", ""};
        TReportFooter Footer{"Zantor", ""};
    };
    // Keeps a reference, so the script must outlive the form.
    explicit TScriptedSetup(TScript& script) : script_(script) {}

    void SetCaption(const std::string& caption) override { script_.Caption = caption; }
    void SetHelpContext(int) override {}
    void SetOnPrint(std::function<void()> handler) override { onPrint_ = std::move(handler); }
    void SetOnPreview(std::function<void()> handler) override { onPreview_ = std::move(handler); }
    bool Execute() override {
        // The busy state and the offered handlers are recorded before any press, so a test sees
        // them as the form was shown.
        script_.BusyWhileShown = qarn::IsBusy();
        script_.PrintOffered = static_cast<bool>(onPrint_);
        script_.PreviewOffered = static_cast<bool>(onPreview_);
        // When both presses are scripted, print runs before preview. A press without a handler is
        // skipped.
        if (script_.PressPrint && onPrint_)
            onPrint_();
        if (script_.PressPreview && onPreview_)
            onPreview_();
        return script_.Answer;
    }
    // Only counts the calls, so tests can tell whether a report closed its form.
    void Close() override { ++script_.Closed; }
    // Table lines live in the form itself, not in the script.
    void SetTableHeader(const std::vector<std::string>& lines) override { header_ = lines; }
    void SetTableFooter(const std::vector<std::string>& lines) override { footer_ = lines; }
    std::vector<std::string> GetTableHeader() override { return header_; }
    std::vector<std::string> GetTableFooter() override { return footer_; }
    TMarginsMM GetMargins() override { return script_.Margins; }
    bool IsLandscape() override { return false; }
    TPrintFont GetPageFont() override { return script_.PageFont; }
    TPrintFont GetTableFont() override { return script_.TableFont; }
    TReportHeader GetHeader() override { return script_.Header; }
    TReportFooter GetFooter() override { return script_.Footer; }

private:
    TScript& script_;
    std::function<void()> onPrint_;
    std::function<void()> onPreview_;
    std::vector<std::string> header_;
    std::vector<std::string> footer_;
};

} // namespace appc::testing
