#include "morvane/StatusL.h"
#include "morvane/StatusL50.h"
#include "plat/ui/Headless.h"
#include "qarn/L_Busy.h"

#include <gtest/gtest.h>
#include <vector>

using namespace morvane;
using namespace std::chrono_literals;

namespace {

class TFakeClock final : public TClock {
public:
    TTime Now() const override { return now; }
    void Advance(std::chrono::milliseconds by) { now += by; }
    TTime now{};
};

class TFakeTimers final : public TTimerService {
public:
    class TFakeTimer final : public TTimer {
    public:
        TFakeTimer(TFakeTimers& owner) : owner_(owner) {}
        ~TFakeTimer() override { owner_.running_ = nullptr; }
        TFakeTimers& owner_;
    };
    std::unique_ptr<TTimer> StartTimer(std::chrono::milliseconds interval,
                                       std::function<void()> onTick) override {
        this->interval = interval;
        tick_ = std::move(onTick);
        auto timer = std::make_unique<TFakeTimer>(*this);
        running_ = timer.get();
        ++started;
        return timer;
    }
    bool Running() const { return running_ != nullptr; }
    void Tick() {
        if (running_)
            tick_();
    }
    std::chrono::milliseconds interval{};
    int started = 0;

private:
    std::function<void()> tick_;
    TTimer* running_ = nullptr;
};

class TFakePanel final : public TStatusPanelView {
public:
    explicit TFakePanel(int width) : width(width) {}
    int Width() const override { return width; }
    void SetWidth(int value) override { width = value; }
    void SetText(const std::string& value) override { text = value; }
    int width;
    std::string text;
};

class TFakeBar final : public TStatusBarView {
public:
    TPanelRect PanelRect(const TStatusPanelView& panel) const override {
        return &panel == progress ? TPanelRect{0, 0, 150, 20} : TPanelRect{};
    }
    void Repaint() override { ++repaints; }
    const TStatusPanelView* progress = nullptr;
    int repaints = 0;
};

class TFakeGauge final : public TGaugeView {
public:
    void SetVisible(bool value) override { visible = value; }
    void SetBounds(const TPanelRect& rect) override { bounds = rect; }
    int MaxValue() const override { return max; }
    void SetMaxValue(int value) override { max = value; }
    int Progress() const override { return progress; }
    void SetProgress(int value) override {
        progress = value;
        positions.push_back(value);
    }
    void SetShowText(bool value) override { showText = value; }
    void SetForeColor(std::uint32_t color) override { fore = color; }
    void SetBackColor(std::uint32_t color) override { back = color; }
    bool visible = true;
    TPanelRect bounds;
    int max = 0, progress = 0;
    std::vector<int> positions;
    bool showText = false;
    std::uint32_t fore = 0, back = 0;
};

// A status line of either layout on fake views, attached as the form does it:
// the progress panel (0) before the text panel (1).
template <typename TLine> struct TRig {
    TRig() : line(clock, timers) {
        bar.progress = &progressPanel;
        line.SetStatusBar(&bar);
        line.SetProgressPanel(&progressPanel);
        line.SetTextPanel(&textPanel);
        line.SetGauge(&gauge);
    }
    ~TRig() {
        while (qarn::IsBusy())
            qarn::EndBusy();
    }
    plat::ui::THeadlessUiHost host;
    plat::ui::TScopedUiHost scopedHost{host};
    TFakeClock clock;
    TFakeTimers timers;
    TFakeBar bar;
    TFakePanel progressPanel{100};
    TFakePanel textPanel{400};
    TFakeGauge gauge;
    TLine line;
};

using TRig51 = TRig<TStatusLine>;
using TRig50 = TRig<v50::TStatusLine>;

TEST(StatusLineTest, AttachingFoldsTheProgressPanelIntoTheTextPanel) {
    TFakePanel progress(100), text(400);
    TFakeClock clock;
    TFakeTimers timers;
    TStatusLine line(clock, timers);
    // The text panel first: it takes over the progress panel's width.
    line.SetTextPanel(&text);
    line.SetProgressPanel(&progress);
    EXPECT_EQ(text.width, 500);
    EXPECT_EQ(progress.width, 0);
}

TEST(StatusLineTest, NothingHappensUntilFullyAttached) {
    TFakeClock clock;
    TFakeTimers timers;
    TFakePanel text(400);
    TStatusLine line(clock, timers);
    line.SetTextPanel(&text);
    EXPECT_EQ(line.BeginProgress("Copying", 100, true), 0);
    EXPECT_EQ(line.RestartProgress("Copying", 100, true), 0);
    EXPECT_FALSE(line.SetText(0, "Ready"));
    EXPECT_FALSE(qarn::IsBusy());
    // ShowText needs only the text panel.
    line.ShowText("Working");
    EXPECT_EQ(text.text, "Working");
}

TEST(StatusLineTest, CountedProgressShowsNoGaugeWithinTwoSeconds) {
    TRig51 rig;
    ASSERT_TRUE(rig.line.SetText(0, "Ready"));
    const std::int32_t handle = rig.line.BeginProgress("Compressing", 100, true);
    EXPECT_EQ(handle, 1);
    EXPECT_EQ(rig.textPanel.text, "Compressing");
    EXPECT_TRUE(rig.host.BusyCursorShown());
    EXPECT_EQ(rig.gauge.max, 100);

    rig.clock.Advance(1999ms);
    rig.line.StepProgress(handle, 50, true);
    EXPECT_FALSE(rig.line.Core().GaugeShown());
    EXPECT_FALSE(rig.gauge.visible);

    rig.line.EndProgress(handle);
    EXPECT_EQ(rig.textPanel.text, "Ready");
    EXPECT_EQ(rig.textPanel.width, 400);
    EXPECT_FALSE(rig.host.BusyCursorShown());
    EXPECT_EQ(rig.line.Core().RunningHandle(), 0);
}

TEST(StatusLineTest, FirstStepAfterTwoSecondsShowsTheGaugeOverTheProgressPanel) {
    TRig51 rig;
    const std::int32_t handle = rig.line.BeginProgress("Copying", 100, false);
    rig.clock.Advance(2s);
    rig.line.StepProgress(handle, 40, true);
    EXPECT_TRUE(rig.gauge.visible);
    EXPECT_EQ(rig.gauge.bounds, (TPanelRect{0, 0, 150, 20}));
    EXPECT_EQ(rig.textPanel.width, 250);
    EXPECT_EQ(rig.progressPanel.width, 150);
    EXPECT_TRUE(rig.gauge.showText);
    EXPECT_EQ(rig.gauge.fore, clBlue);
    EXPECT_EQ(rig.gauge.back, clWhite);
    EXPECT_EQ(rig.gauge.progress, 40);
    // The gauge moved and messages were asked for.
    EXPECT_EQ(rig.host.EventRounds(), 1);
    rig.line.StepProgress(handle, 60, false);
    EXPECT_EQ(rig.host.EventRounds(), 1);

    rig.line.EndProgress(handle);
    EXPECT_FALSE(rig.gauge.visible);
    EXPECT_EQ(rig.textPanel.width, 400);
    EXPECT_EQ(rig.progressPanel.width, 0);
}

TEST(StatusLineTest, CountedStepsAreThrottledToAThirtiethOfTheRange) {
    TRig50 rig;
    const std::int32_t handle = rig.line.BeginProgress("Verify", 300, false);
    rig.clock.Advance(3s);
    for (int position = 1; position <= 40; ++position)
        EXPECT_TRUE(rig.line.StepProgress(handle, position));
    // Set only once the position exceeds the shown one by more than 300 / 30.
    EXPECT_EQ(rig.gauge.positions, (std::vector<int>{0, 11, 22, 33}));
}

TEST(StatusLineTest, RunningIndicatorShowsAtOnceAndAnimates) {
    TRig51 rig;
    const std::int32_t handle = rig.line.BeginProgress("Copying models", -1, true);
    EXPECT_TRUE(rig.gauge.visible);
    EXPECT_FALSE(rig.gauge.showText);
    EXPECT_EQ(rig.gauge.fore, clGray);
    EXPECT_EQ(rig.gauge.back, clWhite);
    EXPECT_EQ(rig.gauge.max, 1);
    ASSERT_TRUE(rig.timers.Running());
    EXPECT_EQ(rig.timers.interval, 100ms);

    rig.gauge.positions.clear();
    for (int tick = 0; tick < 104; ++tick)
        rig.timers.Tick();
    std::vector<int> expected;
    for (int c = 2; c <= 102; c += 2)
        expected.push_back(c);
    for (int c = 100; c >= 0; c -= 2)
        expected.push_back(c);
    expected.push_back(2);
    expected.push_back(4);
    EXPECT_EQ(rig.gauge.positions, expected);
    // Every tick keeps the window alive.
    EXPECT_EQ(rig.host.EventRounds(), 104);
    // After the swap at the top the fill is white on grey, and back to grey
    // on white once the cycle starts again.
    EXPECT_EQ(rig.gauge.fore, clGray);
    for (int tick = 0; tick < 49; ++tick)
        rig.timers.Tick();
    EXPECT_EQ(rig.gauge.progress, 102);
    EXPECT_EQ(rig.gauge.fore, clWhite);
    EXPECT_EQ(rig.gauge.back, clGray);

    // A running indicator takes steps whenever they differ, within its first
    // seconds too.
    rig.gauge.positions.clear();
    rig.line.StepProgress(handle, 5, false);
    rig.line.StepProgress(handle, 5, false);
    EXPECT_EQ(rig.gauge.positions, (std::vector<int>{5}));

    rig.line.EndProgress(handle);
    EXPECT_FALSE(rig.timers.Running());
    rig.timers.Tick();
    EXPECT_EQ(rig.gauge.positions, (std::vector<int>{5}));
}

TEST(StatusLineTest, SetTextHandleRule) {
    TRig51 rig;
    EXPECT_TRUE(rig.line.SetText(0, "Loading ground model..."));
    EXPECT_EQ(rig.textPanel.text, "Loading ground model...");
    const std::int32_t handle = rig.line.BeginProgress("Packing", 100, false);

    EXPECT_FALSE(rig.line.SetText(0, "dropped"));
    EXPECT_FALSE(rig.line.SetText(handle + 1, "dropped"));
    EXPECT_EQ(rig.textPanel.text, "Packing");
    std::string text;
    rig.line.GetText(text);
    EXPECT_EQ(text, "Loading ground model...");

    EXPECT_TRUE(rig.line.SetText(handle, "Step 2"));
    rig.line.ShowText("transient");
    EXPECT_EQ(rig.textPanel.text, "transient");
    rig.line.ShowText("");
    EXPECT_EQ(rig.textPanel.text, "Step 2");
    rig.line.EndProgress(handle);
    EXPECT_EQ(rig.textPanel.text, "Step 2");
}

TEST(StatusLineTest, SecondBeginIsRefusedAndStaleHandlesDoNothing) {
    TRig51 rig;
    const std::int32_t first = rig.line.BeginProgress("First", 100, true);
    EXPECT_EQ(rig.line.BeginProgress("Second", 100, true), 0);
    EXPECT_EQ(rig.textPanel.text, "First");
    EXPECT_EQ(rig.line.Core().RunningHandle(), first);

    rig.clock.Advance(5s);
    rig.line.StepProgress(first + 1, 50, false);
    rig.line.EndProgress(first + 1);
    EXPECT_FALSE(rig.line.Core().GaugeShown());
    EXPECT_EQ(rig.line.Core().RunningHandle(), first);

    rig.line.EndProgress(first);
    EXPECT_FALSE(qarn::IsBusy());
    // Handles are never reused; an end with the old handle now does nothing.
    EXPECT_EQ(rig.line.BeginProgress("Third", 100, false), first + 1);
    rig.line.EndProgress(first);
    EXPECT_EQ(rig.line.Core().RunningHandle(), first + 1);
}

TEST(StatusLineTest, RefusedBeginRestartsTheDelayOnlyInThe50Layout) {
    TRig50 rig50;
    const std::int32_t handle50 = rig50.line.BeginProgress("First", 100, false);
    rig50.clock.Advance(1500ms);
    EXPECT_EQ(rig50.line.BeginProgress("Second", 100, false), 0);
    rig50.clock.Advance(1500ms);
    rig50.line.StepProgress(handle50, 50);
    EXPECT_FALSE(rig50.line.Core().GaugeShown());

    TRig51 rig51;
    const std::int32_t handle51 = rig51.line.BeginProgress("First", 100, false);
    rig51.clock.Advance(1500ms);
    EXPECT_EQ(rig51.line.BeginProgress("Second", 100, false), 0);
    rig51.clock.Advance(1500ms);
    rig51.line.StepProgress(handle51, 50, false);
    EXPECT_TRUE(rig51.line.Core().GaugeShown());
}

TEST(StatusLineTest, EndAnswersOnlyInThe50Layout) {
    TRig50 rig;
    const std::int32_t handle = rig.line.BeginProgress("Export", 100, false);
    EXPECT_TRUE(rig.line.StepProgress(handle + 1, 5));
    EXPECT_FALSE(rig.line.EndProgress(handle + 1));
    EXPECT_TRUE(rig.line.EndProgress(handle));
    EXPECT_FALSE(rig.line.EndProgress(handle));
}

TEST(StatusLineTest, RestartEndsTheRunningProgressFirst) {
    TRig51 rig;
    const std::int32_t first = rig.line.BeginProgress("Indexing", -100, true);
    ASSERT_TRUE(rig.timers.Running());
    EXPECT_EQ(rig.textPanel.width, 250);

    const std::int32_t second = rig.line.RestartProgress("Packing", 100, true);
    EXPECT_EQ(second, first + 1);
    // The indicator, its gauge width and its busy level are gone.
    EXPECT_FALSE(rig.timers.Running());
    EXPECT_FALSE(rig.gauge.visible);
    EXPECT_EQ(rig.textPanel.width, 400);
    EXPECT_EQ(rig.textPanel.text, "Packing");
    rig.line.EndProgress(second);
    EXPECT_FALSE(qarn::IsBusy());
    EXPECT_FALSE(rig.host.BusyCursorShown());

    // Restart while idle simply begins.
    EXPECT_EQ(rig.line.RestartProgress("Again", -1, false), second + 1);
    EXPECT_TRUE(rig.timers.Running());
    EXPECT_EQ(rig.textPanel.width, 250);
}

TEST(StatusLineTest, ShowHelpReachesTheHost) {
    TRig51 rig;
    EXPECT_TRUE(rig.line.ShowHelp(4711));
    ASSERT_EQ(rig.host.HelpRequests().size(), 1u);
    EXPECT_EQ(rig.host.HelpRequests()[0].second, 4711);
}

} // namespace
