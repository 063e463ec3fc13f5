// The exported functions of ZTS_DB51 and what the library does while it is
// loaded and unloaded.
#include "contracts/db51/Exports.h"

#include "db51/HostStatusLine.h"
#include "db51/L_HelpChannel.h"
#include "db51/db_Pdx.h"
#include "db51/ui/ImportExport.h"
#include "db51/ui/L_ProgBar.h"
#include "db51/ui/ProjectDialogs.h"
#include "db51/ui/RepairDialog.h"
#include "plat/Settings.h"
#include "qarn/ui/Desktop.h"

#include <QCoreApplication>

#include <memory>

namespace db51 {
namespace {

// The engine database name of the project object handed to the program.
constexpr const char* kDatabaseName = "DB510";

// The Qt desktop of this library, made once a Qt application exists.
std::unique_ptr<qarn::TQtUi>& QtDesktop() {
    static std::unique_ptr<qarn::TQtUi> desktop;
    return desktop;
}

// Shows the library's messages, input dialogs, progress windows and the
// verify-and-repair dialog on the Qt desktop when the program runs one. The
// help channel stays the library's UI host, so that busy state and help still
// reach the program.
void InstallQtDesktop() {
    if (QtDesktop() || !qarn::QtDesktopRuns())
        return;
    QtDesktop() = std::make_unique<qarn::TQtUi>();
    // The desktop's Qt objects must go with the application, not after it.
    qAddPostRoutine([] { QtDesktop().reset(); });
    plat::ui::SetUiHost(&HelpChanneller());
    InstallProgressWindow();
    InstallRepairDialog();
    InstallImportExportWindow();
    InstallProjectSelectionDialog();
    InstallZipProjectDialog();
}

// Start-up and shut-down of the library.
struct TLibraryLifetime {
    TLibraryLifetime() {
        InstallHelpChanneller();
        try {
            plat::TSettings config;
            InitDatabaseLibrary(config);
        } catch (...) {
            // Start-up never fails: the engine keeps the settings it has.
        }
    }
    ~TLibraryLifetime() {
        QtDesktop().reset();
        RemoveHelpChanneller();
    }
};

const TLibraryLifetime kLibraryLifetime;

} // namespace
} // namespace db51

db51::TDataTypesbaseInterface* GetZantorDatabase() {
    try {
        return new db51::TDataTypesbase(db51::kDatabaseName);
    } catch (...) {
        return nullptr;
    }
}

void SetStatusLine(db51::TStatusLineAbstract* statusLine) {
    db51::SetHostStatusLine(statusLine);
}

void SetApplication(plat::ui::TUiHost* application) {
    try {
        db51::SetHostApplication(application);
        db51::InstallQtDesktop();
    } catch (...) {
        // The library keeps its own windowless host.
    }
}
