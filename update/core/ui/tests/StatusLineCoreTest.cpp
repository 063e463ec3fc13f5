/*
 * Checks the Qt status views with a real QApplication. The tests cover a status line attached to a
 * two-panel bar, a gauge that covers the progress panel and moves on the event loop, text colour
 * in a disabled window, and the colour byte order. Each test makes its own QApplication for its
 * duration.
 */
#include "morvane/ui/StatusLineCore.h"

#include "morvane/StatusL.h"
#include <Screenshot.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

using namespace morvane;

namespace {

TEST(QtStatusBarTest, GaugeCoversTheProgressPanelWhileARunningIndicatorShows) {
    int argc = 1;
    char name[] = "morvane_statusline_ui_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    TQtStatusBar bar;
    bar.resize(600, 22);
    TQtStatusPanel& progressPanel = bar.AddPanel(100);
    TQtStatusPanel& textPanel = bar.AddPanel(400);
    TQtGauge gauge(&bar);
    TSteadyClock clock;
    TQtTimerService timers;
    TStatusLine line(clock, timers);
    line.SetStatusBar(&bar);
    line.SetProgressPanel(&progressPanel);
    line.SetTextPanel(&textPanel);
    line.SetGauge(&gauge);
    bar.show();

    // Attached: the text panel reaches from the left edge to the right edge.
    EXPECT_EQ(bar.PanelRect(textPanel), (TPanelRect{0, 0, 600, 22}));
    EXPECT_FALSE(gauge.isVisible());

    // With these arguments the gauge shows 150 pixels wide at the bar's left, and the text panel
    // then starts at 150.
    const std::int32_t handle = line.BeginProgress("Copying models", -100, false);
    EXPECT_TRUE(gauge.isVisible());
    EXPECT_EQ(gauge.geometry(), QRect(0, 0, 150, 22));
    EXPECT_EQ(textPanel.Text(), QStringLiteral("Copying models"));
    EXPECT_EQ(bar.PanelRect(textPanel), (TPanelRect{150, 0, 600, 22}));

    // The indicator runs on the event loop.
    QElapsedTimer waited;
    waited.start();
    // Waits at most 5 seconds for the indicator's timer to raise the progress to at least 4. Each
    // processEvents call sleeps up to 50 ms for an event.
    while (gauge.Progress() < 4 && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_GE(gauge.Progress(), 4);
    EXPECT_GT(gauge.FillFraction(), 0.0);

    // Ending with the returned handle hides the gauge and gives the text panel back the whole bar.
    line.EndProgress(handle);
    EXPECT_FALSE(gauge.isVisible());
    EXPECT_EQ(bar.PanelRect(textPanel), (TPanelRect{0, 0, 600, 22}));
}

// A status bar in a window that is locked for the work still draws its text
// as text, not in the pale grey of a disabled control.
TEST(QtStatusBarTest, TextIsDrawnEnabledInADisabledWindow) {
    int argc = 1;
    char name[] = "morvane_statusline_ui_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QWidget window;
    TQtStatusBar bar(&window);
    bar.resize(300, 22);
    bar.AddPanel(300).SetText("Update 2/5.... data versie 27 -> 28");
    window.setEnabled(false);
    SaveScreenshot(bar, "status_bar_in_locked_window");
    const QImage shown = bar.grab().toImage();
    // Finds the darkest grey in the text area, from 2 pixels inside the top and bottom and x 4 to
    // 199. Text in the active window colour should come out below 80.
    int darkest = 255;
    for (int y = 2; y < shown.height() - 2; ++y)
        for (int x = 4; x < 200; ++x)
            darkest = std::min(darkest, qGray(shown.pixel(x, y)));
    EXPECT_LT(darkest, 80) << "the text is drawn in the disabled colour";
}

TEST(QtStatusBarTest, ColoursAreStoredBlueGreenRed) {
    EXPECT_EQ(ToQColor(clBlue), QColor(0, 0, 255));
    // 0x0000FF is red, not blue, because the low byte holds red.
    EXPECT_EQ(ToQColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(ToQColor(clGray), QColor(128, 128, 128));
}

} // namespace
