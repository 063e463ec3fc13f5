/*
 * Drives one progress at a time on a status bar made of a text panel, a progress panel and a
 * gauge. Until all four views are attached, progress and SetText calls refuse and do nothing.
 * BeginProgress hands out a handle, and only that handle is accepted by StepProgress, SetText and
 * EndProgress. A counted gauge appears on the first step once kGaugeDelay has passed. A negative
 * maximum shows an animated indicator at once, driven by a timer that calls AnimationTick. Text
 * set through SetText is kept in savedText_ and put back when the progress ends or when ShowText
 * gets an empty string.
 */
#include "morvane/StatusLineCore.h"

#include "qarn/L_Busy.h"

#include <cstdlib>
#include <limits>

namespace morvane {
namespace {

// std::abs of the lowest int32 would overflow, so that value maps to the highest one; otherwise -1
// gives 1 and -100 gives 100.
int GaugeMaximum(std::int32_t max) {
    if (max == std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::max();
    return std::abs(max);
}

} // namespace

TStatusLineCore::TStatusLineCore(const TClock& clock, TTimerService& timers, TStartTime startTime)
    : clock_(clock), timers_(timers), startTime_(startTime) {}

TStatusLineCore::~TStatusLineCore() = default;

void TStatusLineCore::SetStatusBar(TStatusBarView* bar) {
    bar_ = bar;
}

void TStatusLineCore::SetTextPanel(TStatusPanelView* panel) {
    textPanel_ = panel;
}

// Width is folded into the text panel only if that panel is already attached, e.g. 400 + 100 =
// 500; attached in the other order, the text panel keeps its own width.
void TStatusLineCore::SetProgressPanel(TStatusPanelView* panel) {
    progressPanel_ = panel;
    if (!progressPanel_)
        return;
    if (textPanel_)
        textPanel_->SetWidth(textPanel_->Width() + progressPanel_->Width());
    progressPanel_->SetWidth(0);
}

// Hiding the gauge and clearing gaugeShown_ lets the first late step decide which kind of gauge to
// show.
void TStatusLineCore::SetGauge(TGaugeView* gauge) {
    gauge_ = gauge;
    if (gauge_)
        gauge_->SetVisible(false);
    gaugeShown_ = false;
}

bool TStatusLineCore::Ready() const {
    return bar_ && textPanel_ && progressPanel_ && gauge_;
}

std::int32_t TStatusLineCore::BeginProgress(const std::string& caption, std::int32_t max,
                                            bool busy) {
    // In this mode a refused second Begin still restarts the delay, so the running progress's
    // gauge appears later.
    if (startTime_ == TStartTime::BeforeRefusal)
        started_ = clock_.Now();
    // Only one progress may run; a refusal returns 0, which is never a valid handle.
    if (!Ready() || runningHandle_ != 0)
        return 0;
    if (startTime_ == TStartTime::OnBegin)
        started_ = clock_.Now();

    busy_ = busy;
    // Paired with EndBusy in EndProgress, which lowers the level only when busy_ was set here.
    if (busy_)
        qarn::BeginBusy();
    // Handles start at 1 and only grow, so an ended handle never matches a later progress.
    runningHandle_ = ++handleCounter_;
    max_ = max;
    // A negative maximum shows the running indicator immediately instead of waiting for the delay.
    if (max < 0)
        ShowGauge(max);
    gauge_->SetMaxValue(GaugeMaximum(max));
    gauge_->SetProgress(0);
    textPanel_->SetText(caption);
    bar_->Repaint();
    return runningHandle_;
}

bool TStatusLineCore::StepProgress(std::int32_t handle, std::int32_t position) {
    // Short operations never show a gauge.
    if (!gaugeShown_ && clock_.Now() - started_ < kGaugeDelay)
        return false;
    // A stale handle fails here after the delay test, so it neither shows the gauge nor moves it.
    if (!Ready() || runningHandle_ == 0 || handle != runningHandle_)
        return false;
    if (!gaugeShown_)
        ShowGauge(max_);

    const std::int64_t shown = gauge_->Progress();
    // A counted gauge moves in about thirty visible steps over its range.
    const bool move = determinate_ ? position - shown > gauge_->MaxValue() / 30 : position != shown;
    if (move)
        gauge_->SetProgress(position);
    return move;
}

bool TStatusLineCore::EndProgress(std::int32_t handle) {
    if (!Ready() || runningHandle_ == 0 || handle != runningHandle_)
        return false;
    // Destroying the timer stops AnimationTick, which also checks for this.
    animationTimer_.reset();
    // The caption from BeginProgress is replaced by the last text given to SetText.
    textPanel_->SetText(savedText_);
    if (gaugeShown_) {
        // Undoes ShowGauge's width shift, e.g. 250 + 150 back to 400 and the progress panel to 0.
        textPanel_->SetWidth(textPanel_->Width() + progressPanel_->Width());
        progressPanel_->SetWidth(0);
        gauge_->SetVisible(false);
    }
    gaugeShown_ = false;
    bar_->Repaint();
    runningHandle_ = 0;
    // The busy level is lowered only if BeginProgress raised it.
    if (busy_) {
        busy_ = false;
        qarn::EndBusy();
    }
    return true;
}

std::int32_t TStatusLineCore::RestartProgress(const std::string& caption, std::int32_t max,
                                              bool busy) {
    // When not ready, nothing is ended and 0 is returned, as BeginProgress would return.
    if (!Ready())
        return 0;
    // The running progress ends completely, so that its indicator, gauge width
    // and busy level do not outlive it.
    if (runningHandle_ != 0)
        EndProgress(runningHandle_);
    return BeginProgress(caption, max, busy);
}

bool TStatusLineCore::SetText(std::int32_t handle, const std::string& text) {
    // With no progress running any handle is accepted; while one runs, only its handle is.
    if (!Ready() || (runningHandle_ != 0 && handle != runningHandle_))
        return false;
    // Kept so that EndProgress and an empty ShowText can restore it.
    savedText_ = text;
    textPanel_->SetText(text);
    return true;
}

void TStatusLineCore::ShowText(const std::string& text) {
    // Needs only the text panel; an empty string brings back the saved text.
    if (textPanel_)
        textPanel_->SetText(text.empty() ? savedText_ : text);
}

// Moves kGaugeWidth from the text panel to the progress panel, e.g. 400 becomes 250 with a width
// of 150, and then places the gauge over that panel's rectangle.
void TStatusLineCore::ShowGauge(std::int32_t max) {
    textPanel_->SetWidth(textPanel_->Width() - kGaugeWidth);
    progressPanel_->SetWidth(kGaugeWidth);
    gauge_->SetBounds(bar_->PanelRect(*progressPanel_));
    gauge_->SetVisible(true);
    if (max < 0) {
        determinate_ = false;
        gauge_->SetShowText(false);
        gauge_->SetForeColor(clGray);
        gauge_->SetBackColor(clWhite);
        animationCounter_ = 0;
        // The timer's callback captures this; animationTimer_ owns the timer and is reset in
        // EndProgress.
        animationTimer_ = timers_.StartTimer(kAnimationInterval, [this] { AnimationTick(); });
    } else {
        determinate_ = true;
        gauge_->SetShowText(true);
        gauge_->SetForeColor(clBlue);
        gauge_->SetBackColor(clWhite);
    }
    bar_->Repaint();
    // Set last, so StepProgress skips the delay check only once the gauge is fully laid out.
    gaugeShown_ = true;
}

// The grey fill grows to the top in steps of two, the colours swap, and the
// (now white) fill shrinks back to nothing before the cycle repeats.
void TStatusLineCore::AnimationTick() {
    // Guards against a tick arriving after EndProgress has dropped the timer.
    if (!animationTimer_)
        return;
    // With a top of 100, the tick at 100 sets the counter to -102 and shows 102. The following
    // ticks show 100, 98 … 0, and at 0 the colours reset and the climb restarts.
    if (animationCounter_ >= kAnimationTop) {
        gauge_->SetForeColor(clWhite);
        gauge_->SetBackColor(clGray);
        animationCounter_ = -animationCounter_ - 2;
    } else {
        if (animationCounter_ == 0) {
            gauge_->SetForeColor(clGray);
            gauge_->SetBackColor(clWhite);
        }
        animationCounter_ += 2;
    }
    gauge_->SetProgress(std::abs(animationCounter_));
    // Lets pending messages run on every tick, so the window stays responsive during a long
    // operation.
    qarn::ProcessPendingMessages();
}

} // namespace morvane
