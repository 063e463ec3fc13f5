// The exports of ZTS_DB50. The program binds them by name when it starts;
// nothing raised inside the library leaves through them.
#include "db50/ClipboardDb.h"
#include "db50/DataTypesbase.h"
#include "db50/Db50Library.h"
#include "db50/ImportExport.h"
#include "db50/LibStatus.h"
#include "db50/ProjectDialogs.h"
#include "db50/ui/ImportExport.h"
#include "db50/ui/ProjectDialogs.h"
#include <contracts/db50/Exports.h>
#include <plat/ui/UiHost.h>
#include <qarn/L_Identity.h>
#include <qarn/ui/Desktop.h>
#include <repair/ui/F_RepPdx.h>

#include <QCoreApplication>

#include <memory>

namespace {

// The Qt desktop of this library, made once the program lends its application
// and a Qt application exists: the library's messages and input dialogs then
// show on it, and the project object shows its project selection dialog and
// its import and export progress window.
// Removed when the library unloads.
struct TQtDesktop {
    std::unique_ptr<qarn::TQtUi> Ui;
    repair::TQtRepairDialogPresenter RepairDialog;
    ~TQtDesktop() {
        if (Ui) {
            repair::SetRepairDialogPresenter(nullptr);
            db50::SetProjectSelectionDialog({});
            db50::SetImportExportWindowFactory({});
        }
        Ui.reset();
    }
};

TQtDesktop& QtDesktop() {
    static TQtDesktop desktop;
    return desktop;
}

void InstallQtDesktop() {
    if (QtDesktop().Ui || !qarn::QtDesktopRuns())
        return;
    QtDesktop().Ui = std::make_unique<qarn::TQtUi>();
    // The library's dialogs ask for help through the program's application,
    // with the library's help file.
    QtDesktop().Ui->Host().SetHelpHandler([](const std::string& helpFile, int context) {
        if (plat::ui::TUiHost* application = qarn::Identity().HostApplication)
            application->ShowHelp(helpFile, context);
    });
    // The desktop's Qt objects must go with the application, not after it.
    qAddPostRoutine([] { QtDesktop().Ui.reset(); });
    repair::SetRepairDialogPresenter(&QtDesktop().RepairDialog);
    db50::InstallProjectSelectionDialog();
    db50::InstallImportExportWindow();
}

// The library's start-up names its help file.
[[maybe_unused]] const bool kHelpFileNamed = (db50::NameLibraryHelpFile(), true);

} // namespace

#define DB50_EXPORT extern "C" __attribute__((visibility("default")))

DB50_EXPORT db50::TDataTypesbaseInterface* GetZantorDatabase() {
    try {
        return new db50::TDataTypesbase("ZANLOCAL");
    } catch (...) {
        return nullptr;
    }
}

DB50_EXPORT db50::TZtClipboardInterface* GetClipboardDatabase() {
    try {
        return new db50::TZtClipboardDatabase();
    } catch (...) {
        return nullptr;
    }
}

DB50_EXPORT void SetStatusLine(morvane::v50::TStatusLineIntf* statusLine) {
    db50::SetLibraryStatusLine(statusLine);
}

DB50_EXPORT void SetApplication(plat::ui::TUiHost* application) {
    try {
        db50::SetLibraryApplication(application);
        InstallQtDesktop();
        // Without a desktop of its own the library works on the program's
        // host, and shows its messages through the presenter the host lends.
        if (!QtDesktop().Ui)
            plat::ui::SetUiHost(application ? db50::LibraryApplication() : nullptr);
    } catch (...) {
        // The library keeps its own windowless desktop.
    }
}

// The types the program looks the exports up with.
static_assert(std::is_same_v<decltype(&GetZantorDatabase), db50::TGetZantorDatabase>);
static_assert(std::is_same_v<decltype(&GetClipboardDatabase), db50::TGetClipboardDatabase>);
static_assert(std::is_same_v<decltype(&SetStatusLine), db50::TSetStatusLine>);
static_assert(std::is_same_v<decltype(&SetApplication), db50::TSetApplication>);
