#include "db51/L_ProgBar.h"
#include "plat/ui/Headless.h"

#include <gtest/gtest.h>
#include <vector>

using namespace db51;
using namespace std::chrono_literals;

namespace {

struct TRecordingWindow : TProgressWindow {
    std::vector<std::string>* calls;
    explicit TRecordingWindow(std::vector<std::string>* c) : calls(c) {}
    void SetMaximum(int m) override { calls->push_back("max " + std::to_string(m)); }
    void SetPosition(int p) override { calls->push_back("pos " + std::to_string(p)); }
    void SetPrompt(const std::string& t) override { calls->push_back("prompt " + t); }
    void MoveToTopRight() override { calls->push_back("top right"); }
    void ShowWindow() override { calls->push_back("show"); }
    void HideWindow() override { calls->push_back("hide"); }
};

struct Fixture {
    std::vector<std::string> calls;
    std::chrono::steady_clock::time_point now{};
    plat::ui::THeadlessUiHost host;
    plat::ui::TScopedUiHost scope{host};
    TProgressDisplay display{std::make_unique<TRecordingWindow>(&calls), [this] { return now; }};

    int Shows() const { return static_cast<int>(std::count(calls.begin(), calls.end(), "show")); }
};

} // namespace

TEST(ProgressDisplay, WindowComesUpOnlyForLastingWorkNotYetHalfDone) {
    struct Case {
        std::chrono::milliseconds elapsed;
        int positionBefore; // bar position when the time has passed
        bool shown;
    };
    const Case cases[] = {
        {1900ms, 10, false}, // finishes within 2 seconds
        {2000ms, 10, false}, // exactly 2 seconds is not more
        {2001ms, 10, true},  {3000ms, 49, true}, {3000ms, 50, false}, // half done
        {3000ms, 90, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.display.Begin(100, "Indexing table (X)...");
        f.display.Step(c.positionBefore);
        f.now += c.elapsed;
        f.display.Step(c.positionBefore + 1);
        EXPECT_EQ(f.display.Shown(), c.shown) << c.elapsed.count() << " ms at " << c.positionBefore;
        EXPECT_EQ(f.Shows(), c.shown ? 1 : 0);
        EXPECT_EQ(f.host.EventRounds(), c.shown ? 1 : 0);
        EXPECT_EQ(f.display.BarPosition(), c.positionBefore + 1);
    }
}

TEST(ProgressDisplay, BeginPlacesAndEndResetsTheWindow) {
    Fixture f;
    f.display.Begin(40, "Packing table (GROUPS)...");
    EXPECT_EQ(f.display.Prompt(), "Packing table (GROUPS)...");
    EXPECT_EQ(f.display.BarMaximum(), 40);
    EXPECT_EQ(f.calls.back(), "top right");
    f.now += 3s;
    f.display.Step(5);
    f.display.Step(30); // shown once only
    f.display.Step(99); // held within the range
    EXPECT_EQ(f.Shows(), 1);
    EXPECT_EQ(f.display.BarPosition(), 40);

    f.display.End();
    EXPECT_FALSE(f.display.Shown());
    EXPECT_EQ(f.display.BarPosition(), 0);
    EXPECT_EQ(f.display.Prompt(), "");
    EXPECT_EQ(f.calls.back(), "hide");

    // A second run starts its own clock and may show the window again.
    f.display.Begin(40, "again");
    f.display.Step(1);
    EXPECT_FALSE(f.display.Shown());
    f.now += 3s;
    f.display.Step(2);
    EXPECT_EQ(f.Shows(), 2);
}

TEST(ProgressDisplay, CallerHandlersReplaceTheWindowForGood) {
    Fixture f;
    std::vector<std::string> got;
    f.display.SetHandlers([&] { got.push_back("end"); },
                          [&](int p) { got.push_back("step " + std::to_string(p)); },
                          [&](int m, const std::string& c) {
                              got.push_back("begin " + std::to_string(m) + " " + c);
                          });
    EXPECT_FALSE(f.display.UsesOwnForm());
    f.calls.clear();
    f.display.Begin(7, "Copying table contents...");
    f.now += 5s;
    f.display.Step(3);
    f.display.End();
    EXPECT_EQ(got,
              (std::vector<std::string>{"begin 7 Copying table contents...", "step 3", "end"}));
    EXPECT_FALSE(f.display.UsesOwnForm());
    EXPECT_TRUE(f.calls.empty());

    // With a handler missing, Begin goes back to the window.
    f.display.SetHandlers(
        nullptr, [&](int) {}, [&](int, const std::string&) {});
    f.display.Begin(7, "x");
    EXPECT_TRUE(f.display.UsesOwnForm());
    EXPECT_EQ(f.display.Prompt(), "x");
}
