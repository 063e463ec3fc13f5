/*
 * Runs both status-line layouts, TStatusLine and v50::TStatusLine, on fake views: a clock moved
 * only by Advance, a timer ticked only by hand, and a bar, panels and gauge that record what they
 * receive. A headless host reports the busy cursor, event rounds and help requests. TRig attaches
 * the views in the same order as the form, so every test starts from a text panel of 400 and a
 * progress panel of 100.
 */
#include "morvane/StatusL.h"
#include "morvane/StatusL50.h"
#include "plat/ui/Headless.h"
#include "qarn/L_Busy.h"

#include <gtest/gtest.h>

#include <vector>

using namespace morvane;
using namespace std::chrono_literals;

namespace {

// Time moves only through Advance, so the gauge delay can be crossed to the millisecond.
class TFakeClock final : public TClock {
public:
    TTime Now() const override { return Current; }
    void Advance(std::chrono::milliseconds by) { Current += by; }
    TTime Current{};
};

// Holds one callback at a time; Tick runs it only while the last timer handed out is still alive.
class TFakeTimers final : public TTimerService {
public:
    class TFakeTimer final : public TTimer {
    public:
        TFakeTimer(TFakeTimers& owner) : Owner(owner) {}
        // Dropping the timer clears the owner's pointer, so later ticks do nothing; the owner must
        // outlive the timer.
        ~TFakeTimer() override { Owner.running_ = nullptr; }
        TFakeTimers& Owner;
    };
    std::unique_ptr<TTimer> StartTimer(std::chrono::milliseconds interval,
                                       std::function<void()> onTick) override {
        this->Interval = interval;
        tick_ = std::move(onTick);
        auto timer = std::make_unique<TFakeTimer>(*this);
        running_ = timer.get();
        ++Started;
        return timer;
    }
    bool Running() const { return running_ != nullptr; }
    void Tick() {
        if (running_)
            tick_();
    }
    std::chrono::milliseconds Interval{};
    int Started = 0;

private:
    std::function<void()> tick_;
    TTimer* running_ = nullptr;
};

class TFakePanel final : public TStatusPanelView {
public:
    explicit TFakePanel(int width) : CurrentWidth(width) {}
    int Width() const override { return CurrentWidth; }
    void SetWidth(int value) override { CurrentWidth = value; }
    void SetText(const std::string& value) override { Text = value; }
    int CurrentWidth;
    std::string Text;
};

class TFakeBar final : public TStatusBarView {
public:
    TPanelRect PanelRect(const TStatusPanelView& panel) const override {
        // Only the progress panel has a real rectangle, so the gauge bounds prove which panel was
        // used.
        return &panel == Progress ? TPanelRect{0, 0, 150, 20} : TPanelRect{};
    }
    void Repaint() override { ++Repaints; }
    const TStatusPanelView* Progress = nullptr;
    int Repaints = 0;
};

class TFakeGauge final : public TGaugeView {
public:
    void SetVisible(bool value) override { Visible = value; }
    void SetBounds(const TPanelRect& rect) override { Bounds = rect; }
    int MaxValue() const override { return Max; }
    void SetMaxValue(int value) override { Max = value; }
    int Progress() const override { return Position; }
    void SetProgress(int value) override {
        Position = value;
        // Keeps every value set, so throttling and animation can be checked step by step.
        Positions.push_back(value);
    }
    void SetShowText(bool value) override { ShowText = value; }
    void SetForeColor(std::uint32_t color) override { Fore = color; }
    void SetBackColor(std::uint32_t color) override { Back = color; }
    // Starts visible, so SetGauge hiding it can be observed.
    bool Visible = true;
    TPanelRect Bounds;
    int Max = 0, Position = 0;
    std::vector<int> Positions;
    bool ShowText = false;
    std::uint32_t Fore = 0, Back = 0;
};

// A status line of either layout on fake views, attached as the form does it:
// the progress panel (0) before the text panel (1).
template <typename TLine> struct TRig {
    // The progress panel goes first, so no width is folded and the text panel keeps 400.
    TRig() : Line(Clock, Timers) {
        Bar.Progress = &ProgressPanel;
        Line.SetStatusBar(&Bar);
        Line.SetProgressPanel(&ProgressPanel);
        Line.SetTextPanel(&TextPanel);
        Line.SetGauge(&Gauge);
    }
    ~TRig() {
        // Drops any busy levels a failing test left behind, so the next test starts idle.
        while (qarn::IsBusy())
            qarn::EndBusy();
    }
    plat::ui::THeadlessUiHost Host;
    plat::ui::TScopedUiHost ScopedHost{Host};
    TFakeClock Clock;
    TFakeTimers Timers;
    TFakeBar Bar;
    TFakePanel ProgressPanel{100};
    TFakePanel TextPanel{400};
    TFakeGauge Gauge;
    // Declared last, so it is destroyed first, while Timers is still alive for its timer's
    // destructor.
    TLine Line;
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
    // 400 + 100.
    EXPECT_EQ(text.CurrentWidth, 500);
    EXPECT_EQ(progress.CurrentWidth, 0);
}

TEST(StatusLineTest, NothingHappensUntilFullyAttached) {
    TFakeClock clock;
    TFakeTimers timers;
    TFakePanel text(400);
    TStatusLine line(clock, timers);
    line.SetTextPanel(&text);
    // Without a bar, gauge and progress panel every progress call refuses.
    EXPECT_EQ(line.BeginProgress("Copying", 100, true), 0);
    EXPECT_EQ(line.RestartProgress("Copying", 100, true), 0);
    EXPECT_FALSE(line.SetText(0, "Ready"));
    // A refused Begin takes no busy level.
    EXPECT_FALSE(qarn::IsBusy());
    // ShowText needs only the text panel.
    line.ShowText("Working");
    EXPECT_EQ(text.Text, "Working");
}

TEST(StatusLineTest, CountedProgressShowsNoGaugeWithinTwoSeconds) {
    TRig51 rig;
    // Saved here, before any progress, so it can be restored at the end.
    ASSERT_TRUE(rig.Line.SetText(0, "Ready"));
    const std::int32_t handle = rig.Line.BeginProgress("Compressing", 100, true);
    // The first handle is 1.
    EXPECT_EQ(handle, 1);
    EXPECT_EQ(rig.TextPanel.Text, "Compressing");
    EXPECT_TRUE(rig.Host.BusyCursorShown());
    EXPECT_EQ(rig.Gauge.Max, 100);

    // One millisecond short of the delay.
    rig.Clock.Advance(1999ms);
    rig.Line.StepProgress(handle, 50, true);
    EXPECT_FALSE(rig.Line.Core().GaugeShown());
    EXPECT_FALSE(rig.Gauge.Visible);

    rig.Line.EndProgress(handle);
    EXPECT_EQ(rig.TextPanel.Text, "Ready");
    // The gauge never appeared, so no width was moved.
    EXPECT_EQ(rig.TextPanel.CurrentWidth, 400);
    EXPECT_FALSE(rig.Host.BusyCursorShown());
    EXPECT_EQ(rig.Line.Core().RunningHandle(), 0);
}

TEST(StatusLineTest, FirstStepAfterTwoSecondsShowsTheGaugeOverTheProgressPanel) {
    TRig51 rig;
    const std::int32_t handle = rig.Line.BeginProgress("Copying", 100, false);
    rig.Clock.Advance(2s);
    rig.Line.StepProgress(handle, 40, true);
    EXPECT_TRUE(rig.Gauge.Visible);
    EXPECT_EQ(rig.Gauge.Bounds, (TPanelRect{0, 0, 150, 20}));
    // 400 - 150 = 250.
    EXPECT_EQ(rig.TextPanel.CurrentWidth, 250);
    EXPECT_EQ(rig.ProgressPanel.CurrentWidth, 150);
    EXPECT_TRUE(rig.Gauge.ShowText);
    EXPECT_EQ(rig.Gauge.Fore, clBlue);
    EXPECT_EQ(rig.Gauge.Back, clWhite);
    EXPECT_EQ(rig.Gauge.Position, 40);
    // The gauge moved and messages were asked for.
    EXPECT_EQ(rig.Host.EventRounds(), 1);
    rig.Line.StepProgress(handle, 60, false);
    EXPECT_EQ(rig.Host.EventRounds(), 1);

    rig.Line.EndProgress(handle);
    EXPECT_FALSE(rig.Gauge.Visible);
    EXPECT_EQ(rig.TextPanel.CurrentWidth, 400);
    EXPECT_EQ(rig.ProgressPanel.CurrentWidth, 0);
}

TEST(StatusLineTest, CountedStepsAreThrottledToAThirtiethOfTheRange) {
    TRig50 rig;
    const std::int32_t handle = rig.Line.BeginProgress("Verify", 300, false);
    rig.Clock.Advance(3s);
    // The 50 layout reports true for every step, moved or not.
    for (int position = 1; position <= 40; ++position)
        EXPECT_TRUE(rig.Line.StepProgress(handle, position));
    // Set only once the position exceeds the shown one by more than 300 / 30.
    EXPECT_EQ(rig.Gauge.Positions, (std::vector<int>{0, 11, 22, 33}));
}

TEST(StatusLineTest, RunningIndicatorShowsAtOnceAndAnimates) {
    TRig51 rig;
    const std::int32_t handle = rig.Line.BeginProgress("Copying models", -1, true);
    EXPECT_TRUE(rig.Gauge.Visible);
    EXPECT_FALSE(rig.Gauge.ShowText);
    EXPECT_EQ(rig.Gauge.Fore, clGray);
    EXPECT_EQ(rig.Gauge.Back, clWhite);
    // A maximum of -1 gives a gauge range of 1.
    EXPECT_EQ(rig.Gauge.Max, 1);
    ASSERT_TRUE(rig.Timers.Running());
    EXPECT_EQ(rig.Timers.Interval, 100ms);

    rig.Gauge.Positions.clear();
    for (int tick = 0; tick < 104; ++tick)
        rig.Timers.Tick();
    std::vector<int> expected;
    for (int c = 2; c <= 102; c += 2)
        expected.push_back(c);
    for (int c = 100; c >= 0; c -= 2)
        expected.push_back(c);
    expected.push_back(2);
    expected.push_back(4);
    EXPECT_EQ(rig.Gauge.Positions, expected);
    // Every tick keeps the window alive.
    EXPECT_EQ(rig.Host.EventRounds(), 104);
    // After the swap at the top the fill is white on grey, and back to grey
    // on white once the cycle starts again.
    EXPECT_EQ(rig.Gauge.Fore, clGray);
    // From 4 the counter reaches 100 after 48 ticks, and the 49th tick swaps and shows 102.
    for (int tick = 0; tick < 49; ++tick)
        rig.Timers.Tick();
    EXPECT_EQ(rig.Gauge.Position, 102);
    EXPECT_EQ(rig.Gauge.Fore, clWhite);
    EXPECT_EQ(rig.Gauge.Back, clGray);

    // A running indicator takes steps whenever they differ, within its first
    // seconds too.
    rig.Gauge.Positions.clear();
    rig.Line.StepProgress(handle, 5, false);
    rig.Line.StepProgress(handle, 5, false);
    // The second step at the same position sets nothing.
    EXPECT_EQ(rig.Gauge.Positions, (std::vector<int>{5}));

    rig.Line.EndProgress(handle);
    // The timer is gone, so the later Tick records nothing.
    EXPECT_FALSE(rig.Timers.Running());
    rig.Timers.Tick();
    EXPECT_EQ(rig.Gauge.Positions, (std::vector<int>{5}));
}

TEST(StatusLineTest, SetTextHandleRule) {
    TRig51 rig;
    EXPECT_TRUE(rig.Line.SetText(0, "Loading ground model..."));
    EXPECT_EQ(rig.TextPanel.Text, "Loading ground model...");
    const std::int32_t handle = rig.Line.BeginProgress("Packing", 100, false);

    // While a progress runs, handle 0 and foreign handles are refused.
    EXPECT_FALSE(rig.Line.SetText(0, "dropped"));
    EXPECT_FALSE(rig.Line.SetText(handle + 1, "dropped"));
    EXPECT_EQ(rig.TextPanel.Text, "Packing");
    std::string text;
    // GetText gives the saved text, not the caption on display.
    rig.Line.GetText(text);
    EXPECT_EQ(text, "Loading ground model...");

    EXPECT_TRUE(rig.Line.SetText(handle, "Step 2"));
    rig.Line.ShowText("transient");
    EXPECT_EQ(rig.TextPanel.Text, "transient");
    // An empty string brings back the text saved with the matching handle.
    rig.Line.ShowText("");
    EXPECT_EQ(rig.TextPanel.Text, "Step 2");
    rig.Line.EndProgress(handle);
    // The end restores the last saved text, not the one saved before Begin.
    EXPECT_EQ(rig.TextPanel.Text, "Step 2");
}

TEST(StatusLineTest, SecondBeginIsRefusedAndStaleHandlesDoNothing) {
    TRig51 rig;
    const std::int32_t first = rig.Line.BeginProgress("First", 100, true);
    // The refused Begin leaves the caption and the running handle alone.
    EXPECT_EQ(rig.Line.BeginProgress("Second", 100, true), 0);
    EXPECT_EQ(rig.TextPanel.Text, "First");
    EXPECT_EQ(rig.Line.Core().RunningHandle(), first);

    rig.Clock.Advance(5s);
    // Past the delay, yet a stale handle still shows no gauge.
    rig.Line.StepProgress(first + 1, 50, false);
    rig.Line.EndProgress(first + 1);
    EXPECT_FALSE(rig.Line.Core().GaugeShown());
    EXPECT_EQ(rig.Line.Core().RunningHandle(), first);

    rig.Line.EndProgress(first);
    EXPECT_FALSE(qarn::IsBusy());
    // Handles are never reused; an end with the old handle now does nothing.
    EXPECT_EQ(rig.Line.BeginProgress("Third", 100, false), first + 1);
    rig.Line.EndProgress(first);
    EXPECT_EQ(rig.Line.Core().RunningHandle(), first + 1);
}

TEST(StatusLineTest, RefusedBeginRestartsTheDelayOnlyInThe50Layout) {
    TRig50 rig50;
    const std::int32_t handle50 = rig50.Line.BeginProgress("First", 100, false);
    rig50.Clock.Advance(1500ms);
    // In the 50 layout this restarts the delay, so at 3000 ms only 1500 ms have passed and no
    // gauge appears.
    EXPECT_EQ(rig50.Line.BeginProgress("Second", 100, false), 0);
    rig50.Clock.Advance(1500ms);
    rig50.Line.StepProgress(handle50, 50);
    EXPECT_FALSE(rig50.Line.Core().GaugeShown());

    TRig51 rig51;
    const std::int32_t handle51 = rig51.Line.BeginProgress("First", 100, false);
    rig51.Clock.Advance(1500ms);
    EXPECT_EQ(rig51.Line.BeginProgress("Second", 100, false), 0);
    rig51.Clock.Advance(1500ms);
    rig51.Line.StepProgress(handle51, 50, false);
    // The 51 layout counts from the accepted Begin: 3000 ms passes the delay.
    EXPECT_TRUE(rig51.Line.Core().GaugeShown());
}

TEST(StatusLineTest, EndAnswersOnlyInThe50Layout) {
    TRig50 rig;
    const std::int32_t handle = rig.Line.BeginProgress("Export", 100, false);
    // The step reports true even for a wrong handle.
    EXPECT_TRUE(rig.Line.StepProgress(handle + 1, 5));
    EXPECT_FALSE(rig.Line.EndProgress(handle + 1));
    EXPECT_TRUE(rig.Line.EndProgress(handle));
    // Nothing is running any more, so a second end fails.
    EXPECT_FALSE(rig.Line.EndProgress(handle));
}

TEST(StatusLineTest, RestartEndsTheRunningProgressFirst) {
    TRig51 rig;
    const std::int32_t first = rig.Line.BeginProgress("Indexing", -100, true);
    ASSERT_TRUE(rig.Timers.Running());
    // A negative maximum shows the indicator at once, taking 150 of the 400.
    EXPECT_EQ(rig.TextPanel.CurrentWidth, 250);

    const std::int32_t second = rig.Line.RestartProgress("Packing", 100, true);
    // Restart ends the first progress, then begins the next with a fresh handle.
    EXPECT_EQ(second, first + 1);
    // The indicator, its gauge width and its busy level are gone.
    EXPECT_FALSE(rig.Timers.Running());
    EXPECT_FALSE(rig.Gauge.Visible);
    EXPECT_EQ(rig.TextPanel.CurrentWidth, 400);
    EXPECT_EQ(rig.TextPanel.Text, "Packing");
    rig.Line.EndProgress(second);
    EXPECT_FALSE(qarn::IsBusy());
    EXPECT_FALSE(rig.Host.BusyCursorShown());

    // Restart while idle simply begins.
    EXPECT_EQ(rig.Line.RestartProgress("Again", -1, false), second + 1);
    EXPECT_TRUE(rig.Timers.Running());
    EXPECT_EQ(rig.TextPanel.CurrentWidth, 250);
}

TEST(StatusLineTest, ShowHelpReachesTheHost) {
    TRig51 rig;
    EXPECT_TRUE(rig.Line.ShowHelp(4711));
    ASSERT_EQ(rig.Host.HelpRequests().size(), 1u);
    // The second member of each request carries the help number.
    EXPECT_EQ(rig.Host.HelpRequests()[0].second, 4711);
}

} // namespace
