// The update program: converts a project of format 5.0 into format 5.1.
#include "appc/CarriedStartUp.h"
#include "appc/MapCursors.h"
#include "morvane/ProgramIdentity.h"
#include "morvane/QtStatusBar.h"
#include "morvane/StatusL50.h"
#include "plat/Settings.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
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
        QMainWindow window;
        window.setWindowTitle(QStringLiteral("Project updaten naar V5.22"));
        window.resize(640, 420);
        window.show();
        result = app.exec();
    }

    morvane::StatusLine50 = nullptr;
    appc::ShutDownCarriedComponents();
    return result;
}
