#include "plat/ui/UiHost.h"

namespace plat::ui {

namespace {

// The host before a desktop installs its own: nothing to show, nothing pending.
class TWindowlessHost : public TUiHost {
public:
    void BeginBusyCursor() override {}
    void EndBusyCursor() override {}
    bool HasMainWindow() const override { return false; }
    void SetMainWindowEnabled(bool) override {}
    bool ProcessPendingEvents() override { return true; }
    void ShowHelp(const std::string&, int) override {}
};

TWindowlessHost WindowlessHost;
TUiHost* CurrentHost = &WindowlessHost;

} // namespace

TUiHost& UiHost() {
    return *CurrentHost;
}

TUiHost* SetUiHost(TUiHost* host) {
    TUiHost* previous = CurrentHost == &WindowlessHost ? nullptr : CurrentHost;
    CurrentHost = host ? host : &WindowlessHost;
    return previous;
}

} // namespace plat::ui
