// The update program: converts a project of format 5.0 into format 5.1.
#include "appc/ui/F_RepSet.h"
#include "appc/ui/F_Results.h"
#include "appc/ui/MapCursors.h"
#include "appc/ui/PrintDevice.h"
#include "morvane/F_DBMorvane.h"
#include "morvane/HelpNotice.h"
#include "morvane/Program.h"
#include "morvane/QtTexts.h"
#include "morvane/QuitSignals.h"
#include "morvane/ui/F_SelectDB.h"
#include "morvane/ui/StatusLineCore.h"
#include "qarn/InstallFolders.h"
#include "qarn/ui/Desktop.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const morvane::TDutchQtTexts qtTexts;
    morvane::TQtTimerService timers;
    morvane::TProgram program(qarn::GetLibraryFolder(), timers);
    appc::LoadMapCursors();
    // The application element shows the results table in this window,
    // which prints through the report setup form.
    appc::TQtPrinterList printers;
    appc::InstallReportSetupForm(printers);
    appc::InstallResultsTable();
    qarn::TQtUi ui;
    morvane::InstallHelpNotice(ui.Host());
    QApplication::setWindowIcon(morvane::ProgramIcon());
    int result = 0;
    {
        morvane::TfrmDBUpdate form(program.Libraries(), qarn::GetLibraryFolder());
        ui.Host().SetMainWindow(&form);
        // The libraries' lock leaves the stop button of a run usable.
        ui.Host().SetLockHandler([&form](bool enabled) { form.LockForWork(!enabled); });
        const morvane::TQuitSignals quitSignals([&form] { form.RequestQuit(); });
        form.show();
        program.ReportUnfinishedPublishes();
        morvane::EndAtOnceIfTheDesktopGoes();
        result = QApplication::exec();
        morvane::EventLoopEnded();
    }
    return result;
}
