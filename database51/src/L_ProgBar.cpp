#include "db51/L_ProgBar.h"

#include "plat/ui/UiHost.h"

#include <algorithm>
#include <utility>

namespace db51 {

namespace {

// How long work must run before the window comes up.
constexpr std::chrono::seconds kShowDelay{2};

// The window of a run without a desktop: nothing to draw, the display keeps
// the state.
class TWindowlessProgress : public TProgressWindow {
public:
    void SetMaximum(int) override {}
    void SetPosition(int) override {}
    void SetPrompt(const std::string&) override {}
    void MoveToTopRight() override {}
    void ShowWindow() override {}
    void HideWindow() override {}
};

TProgressWindowFactory& WindowFactory() {
    static TProgressWindowFactory factory;
    return factory;
}

std::unique_ptr<TProgressWindow> MakeWindow() {
    if (auto& factory = WindowFactory())
        return factory();
    return std::make_unique<TWindowlessProgress>();
}

} // namespace

TProgressWindowFactory SetProgressWindowFactory(TProgressWindowFactory factory) {
    return std::exchange(WindowFactory(), std::move(factory));
}

TProgressDisplay::TProgressDisplay(std::unique_ptr<TProgressWindow> window, TProgressClock clock)
    : window_(window ? std::move(window) : MakeWindow()),
      clock_(clock ? std::move(clock) : TProgressClock(&std::chrono::steady_clock::now)) {
    UseDefaultHandlers();
}

void TProgressDisplay::UseDefaultHandlers() {
    if (onBegin_ && onStep_ && onEnd_)
        return;
    usesOwnForm_ = true;
    onBegin_ = [this](int max, const std::string& caption) { FormBegin(max, caption); };
    onStep_ = [this](int position) { FormStep(position); };
    onEnd_ = [this] { FormEnd(); };
}

void TProgressDisplay::SetHandlers(TEndHandler onEnd, TStepHandler onStep, TBeginHandler onBegin) {
    onEnd_ = std::move(onEnd);
    onStep_ = std::move(onStep);
    onBegin_ = std::move(onBegin);
    usesOwnForm_ = false;
}

void TProgressDisplay::Begin(int max, const std::string& caption) {
    UseDefaultHandlers();
    onBegin_(max, caption);
}

void TProgressDisplay::Step(int position) {
    if (onStep_)
        onStep_(position);
}

void TProgressDisplay::End() {
    if (onEnd_)
        onEnd_();
}

void TProgressDisplay::FormBegin(int max, const std::string& caption) {
    startTime_ = clock_();
    barMax_ = std::max(0, max);
    window_->SetMaximum(barMax_);
    FormEnd();
    prompt_ = caption;
    window_->SetPrompt(prompt_);
    window_->MoveToTopRight();
}

void TProgressDisplay::FormStep(int position) {
    // Only work that lasts and is not yet half done is worth a window.
    if (!shown_ && clock_() - startTime_ > kShowDelay &&
        static_cast<long long>(barPosition_) * 2 < barMax_) {
        window_->ShowWindow();
        plat::ui::UiHost().ProcessPendingEvents();
        shown_ = true;
    }
    // The bar holds its position within its range, as a progress bar does.
    barPosition_ = std::clamp(position, 0, barMax_);
    window_->SetPosition(barPosition_);
}

void TProgressDisplay::FormEnd() {
    barPosition_ = 0;
    window_->SetPosition(0);
    prompt_.clear();
    window_->SetPrompt(prompt_);
    window_->HideWindow();
    shown_ = false;
}

} // namespace db51
