// The behaviour shared by both status lines: a progress display with a delayed
// gauge, throttled steps and an animated running indicator, over a status bar
// with a text panel, a progress panel and a gauge. The bar, its panels, the
// gauge, the clock and the timer are interfaces, so the logic runs without a
// window; the Qt status bar implements the views.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace morvane {

// Colours as $00BBGGRR values.
inline constexpr std::uint32_t clGray = 0x808080;
inline constexpr std::uint32_t clWhite = 0xFFFFFF;
inline constexpr std::uint32_t clBlue = 0xFF0000;

struct TPanelRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TPanelRect&) const = default;
};

class TStatusPanelView {
public:
    virtual ~TStatusPanelView() = default;
    virtual int Width() const = 0;
    virtual void SetWidth(int width) = 0;
    virtual void SetText(const std::string& text) = 0;
};

class TStatusBarView {
public:
    virtual ~TStatusBarView() = default;
    // Where panel lies on the bar, in the bar's coordinates.
    virtual TPanelRect PanelRect(const TStatusPanelView& panel) const = 0;
    virtual void Repaint() = 0;
};

class TGaugeView {
public:
    virtual ~TGaugeView() = default;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetBounds(const TPanelRect& rect) = 0;
    virtual int MaxValue() const = 0;
    virtual void SetMaxValue(int value) = 0;
    virtual int Progress() const = 0;
    virtual void SetProgress(int value) = 0;
    // Whether the gauge writes its percentage.
    virtual void SetShowText(bool show) = 0;
    virtual void SetForeColor(std::uint32_t color) = 0;
    virtual void SetBackColor(std::uint32_t color) = 0;
};

class TClock {
public:
    using TTime = std::chrono::steady_clock::time_point;
    virtual ~TClock() = default;
    virtual TTime Now() const = 0;
};

// The monotonic clock of the system.
class TSteadyClock final : public TClock {
public:
    TTime Now() const override { return std::chrono::steady_clock::now(); }
};

// A running timer; destroying it stops it, and no tick follows.
class TTimer {
public:
    virtual ~TTimer() = default;
};

class TTimerService {
public:
    virtual ~TTimerService() = default;
    // Calls onTick every interval on the program's thread until the answered
    // timer is destroyed.
    virtual std::unique_ptr<TTimer> StartTimer(std::chrono::milliseconds interval,
                                               std::function<void()> onTick) = 0;
};

class TStatusLineCore {
public:
    // How BeginProgress treats the start time of a refused request: the 5.0
    // line notes it before refusing (so a refused request delays the running
    // gauge anew), the 5.1 line only for a progress it begins.
    enum class TStartTime { BeforeRefusal, OnBegin };

    TStatusLineCore(const TClock& clock, TTimerService& timers, TStartTime startTime);
    ~TStatusLineCore();
    TStatusLineCore(const TStatusLineCore&) = delete;
    TStatusLineCore& operator=(const TStatusLineCore&) = delete;

    // Attaching: none of these is owned.
    void SetStatusBar(TStatusBarView* bar);
    void SetTextPanel(TStatusPanelView* panel);
    // The text panel takes over the progress panel's width until a gauge shows.
    void SetProgressPanel(TStatusPanelView* panel);
    void SetGauge(TGaugeView* gauge);
    bool Ready() const;

    std::int32_t BeginProgress(const std::string& caption, std::int32_t max, bool busy);
    // Answers whether the gauge was moved.
    bool StepProgress(std::int32_t handle, std::int32_t position);
    bool EndProgress(std::int32_t handle);
    std::int32_t RestartProgress(const std::string& caption, std::int32_t max, bool busy);
    bool SetText(std::int32_t handle, const std::string& text);
    const std::string& GetText() const { return savedText_; }
    void ShowText(const std::string& text);

    std::int32_t RunningHandle() const { return runningHandle_; }
    bool GaugeShown() const { return gaugeShown_; }

    // Width the gauge takes from the text panel while it shows.
    static constexpr int kGaugeWidth = 150;
    static constexpr std::chrono::milliseconds kGaugeDelay{2000};
    static constexpr std::chrono::milliseconds kAnimationInterval{100};
    // Running indicator: the fill grows to this and the colours swap.
    static constexpr int kAnimationTop = 100;

private:
    void ShowGauge(std::int32_t max);
    void AnimationTick();

    const TClock& clock_;
    TTimerService& timers_;
    TStartTime startTime_;

    TStatusBarView* bar_ = nullptr;
    TStatusPanelView* textPanel_ = nullptr;
    TStatusPanelView* progressPanel_ = nullptr;
    TGaugeView* gauge_ = nullptr;

    std::int32_t handleCounter_ = 0;
    std::int32_t runningHandle_ = 0;
    bool busy_ = false;
    std::string savedText_;
    bool determinate_ = false;
    std::unique_ptr<TTimer> animationTimer_;
    std::int32_t animationCounter_ = 0;
    TClock::TTime started_{};
    bool gaugeShown_ = false;
    std::int32_t max_ = 0;
};

} // namespace morvane
