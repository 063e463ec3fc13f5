// Busy state of the deliverable: nestable pairs that show the hourglass
// (BeginBusy/EndBusy) or also disable the host application's main window
// (BeginLock/EndLock), and the routine long loops call to keep the window alive.
#pragma once

namespace qarn {

void BeginBusy();
// Does nothing when no busy level is open.
void EndBusy();
void BeginLock();
// Ends one busy level; enables the main window when the last lock ends.
void EndLock();
bool IsBusy();
// Handles pending window events unless the application is terminating;
// answers false when it is terminating.
bool ProcessPendingMessages();

// Keeps the deliverable busy for its lifetime.
class TBusyGuard {
public:
    TBusyGuard() { BeginBusy(); }
    ~TBusyGuard() { EndBusy(); }
    TBusyGuard(const TBusyGuard&) = delete;
    TBusyGuard& operator=(const TBusyGuard&) = delete;
};

// Keeps the deliverable locked for its lifetime.
class TLockGuard {
public:
    TLockGuard() { BeginLock(); }
    ~TLockGuard() { EndLock(); }
    TLockGuard(const TLockGuard&) = delete;
    TLockGuard& operator=(const TLockGuard&) = delete;
};

// Ends every open busy level for its lifetime, as for a question to the
// user, and opens them again after, also when an exception passes.
class TBusyLifted {
public:
    TBusyLifted();
    ~TBusyLifted();
    TBusyLifted(const TBusyLifted&) = delete;
    TBusyLifted& operator=(const TBusyLifted&) = delete;

private:
    int levels_ = 0;
};

} // namespace qarn
