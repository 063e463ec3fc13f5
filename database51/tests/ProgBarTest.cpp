#include "db51/L_ProgBar.h"
#include "plat/ui/Headless.h"

#include <gtest/gtest.h>

#include <vector>

using namespace db51;
using namespace std::chrono_literals;

namespace {

struct TRecordingWindow : TProgressWindow {
    std::vector<std::string>* Calls;
    explicit TRecordingWindow(std::vector<std::string>* c) : Calls(c) {}
    void SetMaximum(int m) override { Calls->push_back("max " + std::to_string(m)); }
    void SetPosition(int p) override { Calls->push_back("pos " + std::to_string(p)); }
    void SetPrompt(const std::string& t) override { Calls->push_back("prompt " + t); }
    void MoveToTopRight() override { Calls->push_back("top right"); }
    void ShowWindow() override { Calls->push_back("show"); }
    void HideWindow() override { Calls->push_back("hide"); }
};

struct Fixture {
    std::vector<std::string> Calls;
    std::chrono::steady_clock::time_point Now{};
    plat::ui::THeadlessUiHost Host;
    plat::ui::TScopedUiHost Scope{Host};
    TProgressDisplay Display{std::make_unique<TRecordingWindow>(&Calls), [this] { return Now; }};

    int Shows() const { return static_cast<int>(std::count(Calls.begin(), Calls.end(), "show")); }
};

} // namespace

TEST(ProgressDisplay, WindowComesUpOnlyForLastingWorkNotYetHalfDone) {
    struct Case {
        std::chrono::milliseconds Elapsed;
        int PositionBefore; // bar position when the time has passed
        bool Shown;
    };
    const Case cases[] = {
        {1900ms, 10, false}, // finishes within 2 seconds
        {2000ms, 10, false}, // exactly 2 seconds is not more
        {2001ms, 10, true},  {3000ms, 49, true}, {3000ms, 50, false}, // half done
        {3000ms, 90, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.Display.Begin(100, "Indexing table (X)...");
        f.Display.Step(c.PositionBefore);
        f.Now += c.Elapsed;
        f.Display.Step(c.PositionBefore + 1);
        EXPECT_EQ(f.Display.Shown(), c.Shown) << c.Elapsed.count() << " ms at " << c.PositionBefore;
        EXPECT_EQ(f.Shows(), c.Shown ? 1 : 0);
        EXPECT_EQ(f.Host.EventRounds(), c.Shown ? 1 : 0);
        EXPECT_EQ(f.Display.BarPosition(), c.PositionBefore + 1);
    }
}

TEST(ProgressDisplay, BeginPlacesAndEndResetsTheWindow) {
    Fixture f;
    f.Display.Begin(40, "Packing table (GROUPS)...");
    EXPECT_EQ(f.Display.Prompt(), "Packing table (GROUPS)...");
    EXPECT_EQ(f.Display.BarMaximum(), 40);
    EXPECT_EQ(f.Calls.back(), "top right");
    f.Now += 3s;
    f.Display.Step(5);
    f.Display.Step(30); // shown once only
    f.Display.Step(99); // held within the range
    EXPECT_EQ(f.Shows(), 1);
    EXPECT_EQ(f.Display.BarPosition(), 40);

    f.Display.End();
    EXPECT_FALSE(f.Display.Shown());
    EXPECT_EQ(f.Display.BarPosition(), 0);
    EXPECT_EQ(f.Display.Prompt(), "");
    EXPECT_EQ(f.Calls.back(), "hide");

    // A second run starts its own clock and may show the window again.
    f.Display.Begin(40, "again");
    f.Display.Step(1);
    EXPECT_FALSE(f.Display.Shown());
    f.Now += 3s;
    f.Display.Step(2);
    EXPECT_EQ(f.Shows(), 2);
}

TEST(ProgressDisplay, CallerHandlersReplaceTheWindowForGood) {
    Fixture f;
    std::vector<std::string> got;
    f.Display.SetHandlers([&] { got.push_back("end"); },
                          [&](int p) { got.push_back("step " + std::to_string(p)); },
                          [&](int m, const std::string& c) {
                              got.push_back("begin " + std::to_string(m) + " " + c);
                          });
    EXPECT_FALSE(f.Display.UsesOwnForm());
    f.Calls.clear();
    f.Display.Begin(7, "Copying table contents...");
    f.Now += 5s;
    f.Display.Step(3);
    f.Display.End();
    EXPECT_EQ(got,
              (std::vector<std::string>{"begin 7 Copying table contents...", "step 3", "end"}));
    EXPECT_FALSE(f.Display.UsesOwnForm());
    EXPECT_TRUE(f.Calls.empty());

    // With a handler missing, Begin goes back to the window.
    f.Display.SetHandlers(
        nullptr, [&](int) {}, [&](int, const std::string&) {});
    f.Display.Begin(7, "x");
    EXPECT_TRUE(f.Display.UsesOwnForm());
    EXPECT_EQ(f.Display.Prompt(), "x");
}
