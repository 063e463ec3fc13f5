// The UI host: what the system asks of the desktop it runs on while it works
// (busy cursor, disabling the main window, keeping the window alive, help,
// and where messages show when nothing else shows them). Each deliverable
// installs its own host; code reaches it through UiHost(). The program lends
// its host to the libraries it binds.
#pragma once

#include <plat/StopRequest.h>

#include <string>

namespace plat::ui {

class TMessagePresenter;

class TUiHost {
public:
    virtual ~TUiHost() = default;

    // Shows the hourglass until the matching EndBusyCursor; pairs do not nest
    // here, the busy counters of the callers do.
    virtual void BeginBusyCursor() = 0;
    // Puts back the cursor that showed before BeginBusyCursor.
    virtual void EndBusyCursor() = 0;

    // Whether there is a main window that can be disabled.
    virtual bool HasMainWindow() const = 0;
    virtual void SetMainWindowEnabled(bool enabled) = 0;

    // Handles the pending window events unless the application is terminating;
    // answers false when it is terminating.
    virtual bool ProcessPendingEvents() = 0;

    // Asks for the help topic context of helpFile (UTF-8 path; empty for the
    // application's own help file).
    virtual void ShowHelp(const std::string& helpFile, int context) = 0;

    // The presenter of the application's messages, through which a
    // deliverable that has no presenter of its own shows its messages (a
    // library bound to a program without a desktop); null when the host
    // shows none.
    virtual TMessagePresenter* Presenter() { return nullptr; }

    // Whether the application was asked to stop its work. A library bound to
    // the program asks here: the request it keeps itself is never set, the
    // program's is, and this runs in the program. A host that hands its calls
    // on to another hands this on too.
    virtual bool StopRequested() const { return plat::StopRequested(); }
};

// The host of this deliverable. Before one is installed this is a host without
// a window: the cursor and window calls do nothing, events are never pending
// and help requests are dropped.
TUiHost& UiHost();

// Installs host (not owned; null puts back the windowless host) and answers
// the host that was installed before.
TUiHost* SetUiHost(TUiHost* host);

// Installs a host for the lifetime of the guard and puts the previous one back.
class TScopedUiHost {
public:
    explicit TScopedUiHost(TUiHost& host) : previous_(SetUiHost(&host)) {}
    ~TScopedUiHost() { SetUiHost(previous_); }
    TScopedUiHost(const TScopedUiHost&) = delete;
    TScopedUiHost& operator=(const TScopedUiHost&) = delete;

private:
    TUiHost* previous_;
};

} // namespace plat::ui
