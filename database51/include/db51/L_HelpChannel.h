// The library's application: the UI host through which everything the
// library shows reaches the desktop. Until the program lends its own host
// application, this is the library's windowless host; afterwards every busy
// cursor, window lock and event round goes to the program's host, and every
// help request goes to the program's status line, so that the library never
// opens a help viewer of its own. Lending the host (the export
// SetApplication) also installs the library's Qt desktop when a Qt
// application runs: messages, input dialogs, the progress window, the
// verify-and-repair dialog and the project selection and archive dialogs.
// The host's exception handler is not taken over: no exception reaches the
// library's windows, as every operation catches at its boundary and reports
// there.
#pragma once

#include "plat/ui/UiHost.h"

#include <filesystem>
#include <string>

namespace plat {
class TSettings;
}

namespace db51 {

class THelpChanneller : public plat::ui::TUiHost {
public:
    // Hands everything but help to the application host, not owned.
    explicit THelpChanneller(plat::ui::TUiHost& host) : host_(&host) {}

    void SetHost(plat::ui::TUiHost& host) { host_ = &host; }
    plat::ui::TUiHost& Host() const { return *host_; }

    void BeginBusyCursor() override { host_->BeginBusyCursor(); }
    void EndBusyCursor() override { host_->EndBusyCursor(); }
    bool HasMainWindow() const override { return host_->HasMainWindow(); }
    void SetMainWindowEnabled(bool enabled) override { host_->SetMainWindowEnabled(enabled); }
    bool ProcessPendingEvents() override { return host_->ProcessPendingEvents(); }
    // Sends the help context to the host's status line; without one the
    // request is dropped.
    void ShowHelp(const std::string& helpFile, int context) override;
    plat::ui::TMessagePresenter* Presenter() override { return host_->Presenter(); }
    bool StopRequested() const override { return host_->StopRequested(); }

    // The library's help file: "ZANTOR.CHM" in the program's folder.
    std::filesystem::path HelpFile;

private:
    plat::ui::TUiHost* host_;
};

// Makes a THelpChanneller over the library's own host this deliverable's UI
// host; once per load.
void InstallHelpChanneller();
// Puts back the host that was there before InstallHelpChanneller.
void RemoveHelpChanneller();
// The installed channeller; raises plat::Exception when none is installed.
THelpChanneller& HelpChanneller();

// What the library does when it is loaded, after its units started: names
// the help file and raises the table-create block size of the engine's
// configuration config to at least 16384 when one is set below it (a store
// that cannot be changed keeps its size). The engine has no session to make
// active and no network or private directories to replace.
void InitDatabaseLibrary(plat::TSettings& config);

// The host application of the library: the program's host after
// SetHostApplication, the library's own host before.
plat::ui::TUiHost& HostApplication();
// Borrows host (null: the library's own host again) as the host application.
void SetHostApplication(plat::ui::TUiHost* host);

} // namespace db51
