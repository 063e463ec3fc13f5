// The update program put together. main builds it around the program's
// window; every run without a desktop (the converter of bench/e2e, the tests
// of whole runs) builds the same, so that what they run is what the program
// runs.
//
// Made: the temporary folders and the staging folders of killed runs are
// removed (plat::RemoveOrphanedTempFolders, TStagingFolder::RemoveOrphaned;
// a project a killed run was moving up into an existing folder is finished
// or undone, which ReportUnfinishedPublishes tells the user once a message
// presenter stands),
// the carried components start from the settings store, the 5.0 status line
// is made over the given timers and the program's identity is set, after
// every unit that sets identity values of its own. The update form, or a run
// without a desktop, then binds the libraries (Libraries().Bind) with the 5.1
// status line, the program's host and the run's view; the libraries show their
// messages on the program's desktop, or through the presenter the host lends
// them. Ended: the libraries let go of the status lines and the host and
// their project objects are released; then the carried components shut down.
#pragma once

#include "morvane/ProgramLibraries.h"
#include "morvane/StagingFolder.h"
#include "morvane/StatusL50.h"
#include "morvane/StatusLineCore.h"
#include <plat/Settings.h>

#include <filesystem>
#include <vector>

namespace morvane {

class TProgram {
public:
    // libraryFolder: where the system's libraries lie (the program's own
    // folder in the program); timers: those of the desktop, or none.
    TProgram(const std::filesystem::path& libraryFolder, TTimerService& timers);
    ~TProgram();
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    TProgramLibraries& Libraries() { return libraries_; }
    // Shows what became of the projects that killed runs were moving into
    // place, each once, through the message presenter.
    void ReportUnfinishedPublishes();

private:
    // Runs first: the units' start-up that the members below build on.
    struct TStartUp {
        explicit TStartUp(plat::TSettings& registry);
        ~TStartUp();
        std::vector<TUnfinishedPublish> Unfinished;
    };

    plat::TSettings registry_;
    TStartUp startUp_;
    TSteadyClock clock_;
    v50::TStatusLine statusLine50_;
    TProgramLibraries libraries_;
};

} // namespace morvane
