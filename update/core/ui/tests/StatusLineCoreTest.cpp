#include "morvane/ui/StatusLineCore.h"

#include "morvane/StatusL.h"

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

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

    const std::int32_t handle = line.BeginProgress("Copying models", -100, false);
    EXPECT_TRUE(gauge.isVisible());
    EXPECT_EQ(gauge.geometry(), QRect(0, 0, 150, 22));
    EXPECT_EQ(textPanel.Text(), QStringLiteral("Copying models"));
    EXPECT_EQ(bar.PanelRect(textPanel), (TPanelRect{150, 0, 600, 22}));

    // The indicator runs on the event loop.
    QElapsedTimer waited;
    waited.start();
    while (gauge.Progress() < 4 && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_GE(gauge.Progress(), 4);
    EXPECT_GT(gauge.FillFraction(), 0.0);

    line.EndProgress(handle);
    EXPECT_FALSE(gauge.isVisible());
    EXPECT_EQ(bar.PanelRect(textPanel), (TPanelRect{0, 0, 600, 22}));
}

TEST(QtStatusBarTest, ColoursAreStoredBlueGreenRed) {
    EXPECT_EQ(ToQColor(clBlue), QColor(0, 0, 255));
    EXPECT_EQ(ToQColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(ToQColor(clGray), QColor(128, 128, 128));
}

} // namespace
