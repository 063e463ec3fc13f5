/*
 * Tests TPrintPreviewModel, the window-free part of the print preview. It checks which page is
 * shown, which navigation buttons are enabled, how the page image is scaled and placed at each
 * zoom step, and what each key does. Rescale takes a TPreviewClient (the window size with its
 * status bar and toolbar) and returns the image size, its offset and the scroll ranges.
 */
#include "appc/f_pprev.h"

#include <gtest/gtest.h>

namespace appc {
namespace {

// Passed as both constructor arguments, and subtracted from the free width and height when the
// image is centred.
constexpr std::int32_t kBar = 16;
// A window of 800 x 600 with a status bar of 20 and a toolbar of 30: 550
// pixels of height for the page.
constexpr TPreviewClient kClient{800, 600, 20, 30};

TEST(PrintPreviewModel, ShowPageClampsAndEnablesTheNavigation) {
    TPrintPreviewModel model(kBar, kBar);
    // With no pages, ShowPage does nothing and CurrentPage reports -1.
    EXPECT_FALSE(model.ShowPage(0)) << "no pages, nothing to show";
    EXPECT_EQ(model.CurrentPage(), -1);

    model.SetPageCount(3);
    struct TStep {
        std::int32_t Index;
        bool Changed;
        std::int32_t Shown;
        TPreviewNavigation Enabled;
    };
    // Indexes below 0 clamp to the first page and indexes past the count clamp to the last.
    // ShowPage returns true only when the shown page changes, so -1 on page 0 and 99 on page 2
    // return false.
    const TStep steps[] = {
        {0, true, 0, {false, false, true, true}},   {-1, false, 0, {false, false, true, true}},
        {1, true, 1, {true, true, true, true}},     {3, true, 2, {true, true, false, false}},
        {99, false, 2, {true, true, false, false}}, {-5, true, 0, {false, false, true, true}},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Index);
        EXPECT_EQ(model.ShowPage(step.Index), step.Changed);
        EXPECT_EQ(model.CurrentPage(), step.Shown);
        const TPreviewNavigation nav = model.Navigation();
        EXPECT_EQ(nav.First, step.Enabled.First);
        EXPECT_EQ(nav.Previous, step.Enabled.Previous);
        EXPECT_EQ(nav.Next, step.Enabled.Next);
        EXPECT_EQ(nav.Last, step.Enabled.Last);
    }
    // StatusText counts pages from one.
    EXPECT_EQ(model.StatusText(), "Page 1 of 3");

    TPrintPreviewModel single(kBar, kBar);
    single.SetPageCount(1);
    single.ShowPage(0);
    const TPreviewNavigation nav = single.Navigation();
    // With a single page, no navigation button is enabled.
    EXPECT_FALSE(nav.First || nav.Previous || nav.Next || nav.Last);
}

TEST(PrintPreviewModel, RescalePerZoomStep) {
    TPrintPreviewModel model(kBar, kBar);
    model.SetPageWidth(1000);
    model.SetPageHeight(1500);

    // Whole page: 550 - 40 high, two thirds of that wide, centred.
    TPreviewLayout whole = model.Rescale(kClient);
    EXPECT_EQ(whole.ImageHeight, 510);
    EXPECT_EQ(whole.ImageWidth, 340);
    EXPECT_EQ(whole.HorzRange, 1);
    // Left is (800 - 340 - 16) / 2 = 222 and Top is (550 - 510 - 16) / 2 = 12; a range of 1 means
    // no scrolling in that direction.
    EXPECT_EQ(whole.Left, (800 - 340 - kBar) / 2);
    EXPECT_EQ(whole.VertRange, 1);
    EXPECT_EQ(whole.Top, (550 - 510 - kBar) / 2);

    // Width of page: 760 wide, 1140 high, so it scrolls vertically.
    EXPECT_FALSE(model.SetZoom(TPreviewZoom::WholePage));
    EXPECT_TRUE(model.SetZoom(TPreviewZoom::PageWidth));
    const TPreviewLayout width = model.Rescale(kClient);
    // 800 - 40 = 760 wide and 760 x 1500 / 1000 = 1140 high; the vertical range adds kBar and a
    // 20-pixel border to the height.
    EXPECT_EQ(width.ImageWidth, 760);
    EXPECT_EQ(width.ImageHeight, 1140);
    EXPECT_EQ(width.HorzRange, 1);
    EXPECT_EQ(width.VertRange, 1140 + kBar + 20);
    EXPECT_EQ(width.Top, 20);

    // Detail: wider than the client, so a horizontal range and 20 from the left.
    EXPECT_TRUE(model.ZoomIn());
    // Detail is the last zoom step, so a second ZoomIn changes nothing and returns false.
    EXPECT_FALSE(model.ZoomIn());
    const TPreviewLayout detail = model.Rescale(kClient);
    EXPECT_EQ(detail.ImageWidth, 1560);
    EXPECT_EQ(detail.ImageHeight, 2340);
    EXPECT_EQ(detail.HorzRange, 1560 + kBar + 20);
    EXPECT_EQ(detail.Left, 20);

    // A page without a size and a window too small for the border still give
    // a positive image.
    TPrintPreviewModel empty(kBar, kBar);
    // Here the two bars take more height than the client has.
    const TPreviewLayout tiny = empty.Rescale({30, 40, 20, 30});
    EXPECT_GE(tiny.ImageWidth, 1);
    EXPECT_GE(tiny.ImageHeight, 1);
}

TEST(PrintPreviewModel, KeysPageZoomScrollAndAnswer) {
    TPrintPreviewModel model(kBar, kBar);
    model.SetPageCount(2);
    model.ShowPage(0);

    model.KeyPressed(TPreviewKey::PageDown, kClient);
    EXPECT_EQ(model.CurrentPage(), 1);
    model.KeyPressed(TPreviewKey::PageDown, kClient);
    EXPECT_EQ(model.CurrentPage(), 1) << "no wrap-around";
    model.KeyPressed(TPreviewKey::Home, kClient);
    EXPECT_EQ(model.CurrentPage(), 0);
    model.KeyPressed(TPreviewKey::PageUp, kClient);
    EXPECT_EQ(model.CurrentPage(), 0);
    model.KeyPressed(TPreviewKey::End, kClient);
    EXPECT_EQ(model.CurrentPage(), 1);

    // Minus at WholePage keeps it there; two Plus presses reach Detail, and the third finds no
    // step beyond it.
    model.KeyPressed(TPreviewKey::Minus, kClient);
    EXPECT_EQ(model.Zoom(), TPreviewZoom::WholePage);
    model.KeyPressed(TPreviewKey::Plus, kClient);
    model.KeyPressed(TPreviewKey::Plus, kClient);
    model.KeyPressed(TPreviewKey::Plus, kClient);
    EXPECT_EQ(model.Zoom(), TPreviewZoom::Detail);

    EXPECT_EQ(model.KeyPressed(TPreviewKey::Right, kClient).ScrollX, 400);
    EXPECT_EQ(model.KeyPressed(TPreviewKey::Up, kClient).ScrollY, -300);

    struct TAnswerCase {
        TPreviewKey Key;
        bool Print, Close;
    };
    // Enter and the print shortcut ask to print, Escape and the close shortcut ask to close, and
    // Down asks for neither.
    const TAnswerCase answers[] = {{TPreviewKey::PrintShortcut, true, false},
                                   {TPreviewKey::Enter, true, false},
                                   {TPreviewKey::CloseShortcut, false, true},
                                   {TPreviewKey::Escape, false, true},
                                   {TPreviewKey::Down, false, false}};
    for (const TAnswerCase& c : answers) {
        const TPreviewKeyAnswer answer = model.KeyPressed(c.Key, kClient);
        EXPECT_EQ(answer.Print, c.Print);
        EXPECT_EQ(answer.Close, c.Close);
    }
}

} // namespace
} // namespace appc
