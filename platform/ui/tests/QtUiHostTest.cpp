#include "plat/ui/QtUiHost.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

using plat::ui::TQtUiHost;

namespace {
int Argc = 1;
char Arg0[] = "platform_ui_qt_tests";
char* Argv[] = {Arg0, nullptr};
} // namespace

TEST(QtUiHost, CursorWindowEventsAndHelp) {
    QApplication app(Argc, Argv);
    QWidget window;
    TQtUiHost host(&window);

    host.BeginBusyCursor();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    host.EndBusyCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    EXPECT_TRUE(host.HasMainWindow());
    host.SetMainWindowEnabled(false);
    EXPECT_FALSE(window.isEnabled());
    host.SetMainWindowEnabled(true);
    EXPECT_TRUE(window.isEnabled());

    bool delivered = false;
    QTimer::singleShot(0, [&] { delivered = true; });
    EXPECT_TRUE(host.ProcessPendingEvents());
    EXPECT_TRUE(delivered);

    // A window that keeps part of itself usable disables the rest itself.
    std::vector<bool> locks;
    host.SetLockHandler([&](bool enabled) { locks.push_back(enabled); });
    host.SetMainWindowEnabled(false);
    host.SetMainWindowEnabled(true);
    EXPECT_EQ(locks, (std::vector<bool>{false, true}));
    EXPECT_TRUE(window.isEnabled());

    // Every deliverable's message boxes find the window they belong to.
    QWidget other;
    EXPECT_EQ(plat::ui::QtMainWindow(), &window);

    int topic = 0;
    host.SetHelpHandler([&](const std::string&, int context) { topic = context; });
    host.ShowHelp("", 31);
    EXPECT_EQ(topic, 31);

    // Once the application quits, long loops are told to stop.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    app.exec();
    EXPECT_FALSE(host.ProcessPendingEvents());

    host.SetMainWindow(nullptr);
    EXPECT_FALSE(host.HasMainWindow());
    EXPECT_EQ(plat::ui::QtMainWindow(), nullptr);
}
