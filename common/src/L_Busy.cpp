#include "qarn/L_Busy.h"

#include "plat/ui/UiHost.h"
#include "qarn/L_Identity.h"

#include <cstdint>

namespace qarn {
namespace {

// Per deliverable, as every deliverable links its own copy.
std::int16_t busyCount = 0;
std::int16_t lockCount = 0;

} // namespace

void BeginBusy() {
    if (busyCount == 0)
        plat::ui::UiHost().BeginBusyCursor();
    ++busyCount;
}

void EndBusy() {
    if (busyCount == 0)
        return;
    --busyCount;
    if (busyCount == 0)
        plat::ui::UiHost().EndBusyCursor();
}

void BeginLock() {
    BeginBusy();
    if (lockCount == 0) {
        plat::ui::TUiHost& host = HostApplicationHost();
        if (host.HasMainWindow())
            host.SetMainWindowEnabled(false);
    }
    ++lockCount;
}

void EndLock() {
    EndBusy();
    if (lockCount == 0)
        return;
    --lockCount;
    if (lockCount == 0) {
        plat::ui::TUiHost& host = HostApplicationHost();
        if (host.HasMainWindow())
            host.SetMainWindowEnabled(true);
    }
}

bool IsBusy() {
    return busyCount > 0;
}

bool ProcessPendingMessages() {
    return plat::ui::UiHost().ProcessPendingEvents();
}

} // namespace qarn
