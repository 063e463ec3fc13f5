/*
 * Keeps nesting counts for a busy cursor and for a lock that also disables the main window, so
 * only the outermost Begin and End change the UI. TBusyLifted drops every busy level for its
 * lifetime and restores the same number afterwards.
 */
#include "qarn/L_Busy.h"

#include "plat/ui/UiHost.h"
#include "qarn/L_Identity.h"

#include <cstdint>

namespace qarn {
namespace {

// Per deliverable, as every deliverable links its own copy.
std::int16_t BusyCount = 0;
std::int16_t LockCount = 0;

} // namespace

void BeginBusy() {
    if (BusyCount == 0)
        plat::ui::UiHost().BeginBusyCursor();
    ++BusyCount;
}

void EndBusy() {
    if (BusyCount == 0)
        return;
    --BusyCount;
    if (BusyCount == 0)
        plat::ui::UiHost().EndBusyCursor();
}

void BeginLock() {
    BeginBusy();
    if (LockCount == 0) {
        plat::ui::TUiHost& host = HostApplicationHost();
        if (host.HasMainWindow())
            host.SetMainWindowEnabled(false);
    }
    ++LockCount;
}

void EndLock() {
    // EndBusy runs before the zero check, matching the BeginBusy that BeginLock always makes.
    EndBusy();
    if (LockCount == 0)
        return;
    --LockCount;
    if (LockCount == 0) {
        plat::ui::TUiHost& host = HostApplicationHost();
        if (host.HasMainWindow())
            host.SetMainWindowEnabled(true);
    }
}

bool IsBusy() {
    return BusyCount > 0;
}

TBusyLifted::TBusyLifted() {
    while (IsBusy()) {
        EndBusy();
        ++levels_;
    }
}

TBusyLifted::~TBusyLifted() {
    for (int i = 0; i < levels_; ++i)
        BeginBusy();
}

bool ProcessPendingMessages() {
    return plat::ui::UiHost().ProcessPendingEvents();
}

} // namespace qarn
