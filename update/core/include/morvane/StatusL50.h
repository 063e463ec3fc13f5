// The 5.0 status line: the program's progress-and-text object that the 5.0
// database library borrows and lends on to the version-update library.
#pragma once

#include "contracts/program/StatusLineIntf.h"
#include "morvane/StatusLineCore.h"

namespace morvane::v50 {

class TStatusLine final : public TStatusLineIntf {
public:
    TStatusLine(const TClock& clock, TTimerService& timers);
    virtual ~TStatusLine() = default;

    std::int32_t BeginProgress(const std::string& caption, std::int32_t max, bool busy) override;
    bool StepProgress(std::int32_t handle, std::int32_t position) override;
    bool EndProgress(std::int32_t handle) override;
    bool SetText(std::int32_t handle, const std::string& text) override;
    void GetText(std::string& text) override;
    void ShowText(const std::string& text) override;
    std::int32_t RestartProgress(const std::string& caption, std::int32_t max, bool busy) override;

    void SetStatusBar(TStatusBarView* bar) { core_.SetStatusBar(bar); }
    void SetTextPanel(TStatusPanelView* panel) { core_.SetTextPanel(panel); }
    void SetProgressPanel(TStatusPanelView* panel) { core_.SetProgressPanel(panel); }
    void SetGauge(TGaugeView* gauge) { core_.SetGauge(gauge); }

    const TStatusLineCore& Core() const { return core_; }

private:
    TStatusLineCore core_;
};

} // namespace morvane::v50

namespace morvane {
// The program's 5.0 status line; made at start-up, before the update form.
extern v50::TStatusLine* StatusLine50;
} // namespace morvane
