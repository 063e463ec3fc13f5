// What the 5.0 library keeps for its whole life besides the lent status line
// (<db50/LibStatus.h>): its help file and its application, through which the
// program's application, lent through the library's exports, serves the
// library.
//
// The library has no help channel of its own: a help request raised in one
// of its dialogs (or in the version-update library, which runs on this
// application) is answered with the library's own help file, "ZANTOR.HLP" in
// the program's folder, named when the library is loaded.
#pragma once

#include <plat/ui/UiHost.h>

#include <filesystem>
#include <string>

namespace db50 {

// The program's application as the library uses it: busy state, window
// locks, events, messages and stop requests go to the program's application
// as they are, help requests without a help file of their own with the
// library's.
class TLibraryApplication : public plat::ui::TUiHost {
public:
    explicit TLibraryApplication(plat::ui::TUiHost& host) : host_(host) {}

    void BeginBusyCursor() override { host_.BeginBusyCursor(); }
    void EndBusyCursor() override { host_.EndBusyCursor(); }
    bool HasMainWindow() const override { return host_.HasMainWindow(); }
    void SetMainWindowEnabled(bool enabled) override { host_.SetMainWindowEnabled(enabled); }
    bool ProcessPendingEvents() override { return host_.ProcessPendingEvents(); }
    void ShowHelp(const std::string& helpFile, int context) override;
    plat::ui::TMessagePresenter* Presenter() override { return host_.Presenter(); }
    bool StopRequested() const override { return host_.StopRequested(); }

private:
    plat::ui::TUiHost& host_;
};

// The application the library's dialogs and window locks act on: the
// program's once lent, else the library's own UI host.
plat::ui::TUiHost* LibraryApplication();
// Lends the program's application (null: none).
void SetLibraryApplication(plat::ui::TUiHost* application);

// The library's help file; empty until NameLibraryHelpFile, which names it
// "ZANTOR.HLP" in the program's folder.
const std::filesystem::path& LibraryHelpFile();
void NameLibraryHelpFile();

// Shows text as the plain status text (handle 0); nothing without a status line.
void ShowStatusText(const std::string& text);

} // namespace db50
