// The 5.1 status line: the program's progress-and-text object that the 5.1
// database library and the calculation-method plug-ins borrow.
#pragma once

#include "contracts/program/StatusLineIntf.h"
#include "morvane/StatusLineCore.h"

namespace morvane {

class TStatusLine final : public TStatusLineAbstract {
public:
    TStatusLine(const TClock& clock, TTimerService& timers);
    virtual ~TStatusLine() = default;

    std::int32_t RestartProgress(const std::string& caption, std::int32_t max, bool busy) override;
    std::int32_t BeginProgress(const std::string& caption, std::int32_t max, bool busy) override;
    // With processMessages the window is kept alive when the gauge moved.
    void StepProgress(std::int32_t handle, std::int32_t position, bool processMessages) override;
    void EndProgress(std::int32_t handle) override;
    bool SetText(std::int32_t handle, const std::string& text) override;
    void GetText(std::string& text) override;
    void ShowText(const std::string& text) override;
    // Asks the program's help for topic context.
    bool ShowHelp(std::int32_t context) override;

    void SetStatusBar(TStatusBarView* bar) { core_.SetStatusBar(bar); }
    void SetTextPanel(TStatusPanelView* panel) { core_.SetTextPanel(panel); }
    void SetProgressPanel(TStatusPanelView* panel) { core_.SetProgressPanel(panel); }
    void SetGauge(TGaugeView* gauge) { core_.SetGauge(gauge); }

    const TStatusLineCore& Core() const { return core_; }

private:
    TStatusLineCore core_;
};

// The program's 5.1 status line; null until the update form makes it.
extern TStatusLine* StatusLine51;

} // namespace morvane
