// The progress display of the library's long table work (indexing, packing and
// copying blob tables). By default it drives the library's own progress window,
// which comes up in the top right corner of the screen only when the work
// lasts; a caller can hand it three handlers of its own instead. The
// window's timing rules run on an injectable clock. The window itself comes
// from a factory: InstallProgressWindow (db51_ui) makes it the Qt
// TfrmProgress, which the library's start-up installs once a Qt application
// exists; without one (tests, runs without a desktop) there is no window.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace db51 {

// The widgets of the progress window as the display drives them. The desktop
// window implements this; without a desktop the display keeps its state only.
class TProgressWindow {
public:
    virtual ~TProgressWindow() = default;

    virtual void SetMaximum(int maximum) = 0;
    virtual void SetPosition(int position) = 0;
    // Takes text in UTF-8.
    virtual void SetPrompt(const std::string& text) = 0;
    // Puts the window at the top of the screen, its right edge at the screen's.
    virtual void MoveToTopRight() = 0;
    virtual void ShowWindow() = 0;
    virtual void HideWindow() = 0;
};

using TProgressClock = std::function<std::chrono::steady_clock::time_point()>;
using TProgressWindowFactory = std::function<std::unique_ptr<TProgressWindow>()>;

// Installs the factory that makes the window of every display made from now
// on (the desktop build installs the Qt window); an empty factory goes back to
// windowless displays. Answers the factory that was installed before.
TProgressWindowFactory SetProgressWindowFactory(TProgressWindowFactory factory);

class TProgressDisplay {
public:
    using TBeginHandler = std::function<void(int max, const std::string& caption)>;
    using TStepHandler = std::function<void(int position)>;
    using TEndHandler = std::function<void()>;

    // The window comes from the installed factory unless one is given; the
    // clock tells how long the work has run (the steady clock unless given).
    explicit TProgressDisplay(std::unique_ptr<TProgressWindow> window = nullptr,
                              TProgressClock clock = nullptr);
    TProgressDisplay(const TProgressDisplay&) = delete;
    TProgressDisplay& operator=(const TProgressDisplay&) = delete;

    // When any handler is unset, all three become the window's.
    void UseDefaultHandlers();
    // Routes the display to the caller's handlers.
    void SetHandlers(TEndHandler onEnd, TStepHandler onStep, TBeginHandler onBegin);
    bool UsesOwnForm() const { return usesOwnForm_; }

    // Takes caption in UTF-8.
    void Begin(int max, const std::string& caption);
    void Step(int position);
    void End();

    // The window's handlers.
    void FormBegin(int max, const std::string& caption);
    void FormStep(int position);
    void FormEnd();

    // The window's state as shown.
    bool Shown() const { return shown_; }
    int BarMaximum() const { return barMax_; }
    int BarPosition() const { return barPosition_; }
    const std::string& Prompt() const { return prompt_; }

private:
    std::unique_ptr<TProgressWindow> window_;
    TProgressClock clock_;
    bool usesOwnForm_ = false;
    TBeginHandler onBegin_;
    TStepHandler onStep_;
    TEndHandler onEnd_;

    std::chrono::steady_clock::time_point startTime_{};
    bool shown_ = false;
    int barMax_ = 100;
    int barPosition_ = 0;
    std::string prompt_;
};

} // namespace db51
