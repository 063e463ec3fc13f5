// The update program: converts a project of format 5.0 into format 5.1.
#include "appc/CarriedStartUp.h"
#include "appc/ui/F_RepSet.h"
#include "appc/ui/F_Results.h"
#include "appc/ui/MapCursors.h"
#include "appc/ui/PrintDevice.h"
#include "morvane/F_DBMorvane.h"
#include "morvane/ProgramIdentity.h"
#include "morvane/ProgramLibraries.h"
#include "morvane/QuitSignals.h"
#include "morvane/StatusL50.h"
#include "morvane/ui/F_SelectDB.h"
#include "morvane/ui/StatusLineCore.h"
#include "plat/Files.h"
#include "plat/Settings.h"
#include "qarn/L_FileUtils.h"
#include "qarn/ui/Desktop.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Runs that were killed left their temporary copies of old projects.
    plat::RemoveOrphanedTempFolders();
    // Start-up of the units, before the application exists: the carried
    // components read their settings, and the 5.0 status line is made.
    plat::TSettings registry;
    appc::StartUpCarriedComponents(registry);
    const morvane::TSteadyClock clock;
    morvane::TQtTimerService timers;
    morvane::v50::TStatusLine statusLine50(clock, timers);
    morvane::StatusLine50 = &statusLine50;
    morvane::SetProgramIdentity();

    int result = 0;
    {
        QApplication app(argc, argv);
        appc::LoadMapCursors();
        // The application element shows the results table in this window,
        // which prints through the report setup form.
        appc::TQtPrinterList printers;
        appc::InstallReportSetupForm(printers);
        appc::InstallResultsTable();
        qarn::TQtUi ui;
        morvane::TProgramLibraries libraries(qarn::GetApplicationFolder());
        QApplication::setWindowIcon(morvane::ProgramIcon());
        morvane::TfrmDBUpdate form(libraries, qarn::GetApplicationFolder());
        ui.Host().SetMainWindow(&form);
        const morvane::TQuitSignals quitSignals([&form] { form.RequestQuit(); });
        form.show();
        morvane::EndAtOnceIfTheDesktopGoes();
        result = app.exec();
        morvane::EventLoopEnded();
    }

    morvane::StatusLine50 = nullptr;
    appc::ShutDownCarriedComponents();
    return result;
}
