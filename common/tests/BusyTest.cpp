#include "plat/ui/Headless.h"
#include "qarn/L_Busy.h"
#include "qarn/L_Identity.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qarn;

TEST(Busy, NestedBusyShowsTheHourglassOnce) {
    plat::ui::THeadlessUiHost host;
    plat::ui::TScopedUiHost installed(host);
    BeginBusy();
    BeginBusy();
    EndBusy();
    EXPECT_TRUE(host.BusyCursorShown());
    EXPECT_TRUE(IsBusy());
    EndBusy();
    EXPECT_FALSE(host.BusyCursorShown());
    EXPECT_FALSE(IsBusy());
    EndBusy();
    EXPECT_EQ(host.Calls(), (std::vector<std::string>{"BeginBusyCursor", "EndBusyCursor"}));
}

TEST(Busy, NestedLocksDisableTheMainWindowOnce) {
    plat::ui::THeadlessUiHost host;
    plat::ui::TScopedUiHost installed(host);
    BeginLock();
    BeginLock();
    EndLock();
    EXPECT_FALSE(host.MainWindowEnabled());
    EndLock();
    EXPECT_TRUE(host.MainWindowEnabled());
    EXPECT_EQ(host.Calls(), (std::vector<std::string>{"BeginBusyCursor", "SetMainWindowEnabled(0)",
                                                      "EndBusyCursor", "SetMainWindowEnabled(1)"}));
}

TEST(Busy, EndLockWithoutLockEndsOneBusyLevel) {
    plat::ui::THeadlessUiHost host;
    plat::ui::TScopedUiHost installed(host);
    BeginBusy();
    EndLock();
    EXPECT_FALSE(IsBusy());
    EXPECT_EQ(host.Calls(), (std::vector<std::string>{"BeginBusyCursor", "EndBusyCursor"}));
}

TEST(Busy, LockActsOnTheHostApplication) {
    plat::ui::THeadlessUiHost own;
    plat::ui::TScopedUiHost installed(own);
    plat::ui::THeadlessUiHost hostApplication;
    Identity().HostApplication = &hostApplication;
    {
        TLockGuard lock;
        EXPECT_FALSE(hostApplication.MainWindowEnabled());
        EXPECT_TRUE(own.MainWindowEnabled());
        EXPECT_TRUE(own.BusyCursorShown());
    }
    EXPECT_TRUE(hostApplication.MainWindowEnabled());
    Identity().HostApplication = nullptr;

    // Without a main window a lock only shows the hourglass.
    plat::ui::THeadlessUiHost windowless(false);
    Identity().HostApplication = &windowless;
    BeginLock();
    EndLock();
    EXPECT_TRUE(windowless.Calls().empty());
    Identity().HostApplication = nullptr;
}

TEST(Busy, ProcessPendingMessagesStopsWhenTerminating) {
    plat::ui::THeadlessUiHost host;
    plat::ui::TScopedUiHost installed(host);
    EXPECT_TRUE(ProcessPendingMessages());
    host.SetTerminating(true);
    EXPECT_FALSE(ProcessPendingMessages());
}

TEST(Busy, LiftedBusyLevelsAllComeBackAlsoWhenAnExceptionPasses) {
    plat::ui::THeadlessUiHost host;
    plat::ui::TScopedUiHost installed(host);
    BeginBusy();
    BeginBusy();
    EXPECT_THROW(
        {
            const TBusyLifted lifted;
            EXPECT_FALSE(IsBusy());
            EXPECT_FALSE(host.BusyCursorShown());
            throw std::runtime_error("question failed");
        },
        std::runtime_error);
    EXPECT_TRUE(host.BusyCursorShown());
    EndBusy();
    EXPECT_TRUE(IsBusy()); // both levels came back
    EndBusy();
    EXPECT_FALSE(IsBusy());
}
