// The update of one project by the program's composition, as the installed
// program runs it, without a window. The install test (packaging/) copies it
// beside the installed program: there it finds the installation's libraries
// as the program does (its RUNPATH, qarn::GetLibraryFolder) and nothing of
// the build. It runs the update form's run of OLD_FOLDER into NEW_FOLDER,
// then prints the new project's entries read back through the 5.1 library,
// "ITEMS DESCRIPTION" a line (ITEMS -1 for an entry that is no model), and
// every message of the run.
//   morvane_installed_update OLD_FOLDER NEW_FOLDER
#include <RecordingStatusLine.h>
#include <morvane/HeadlessProgram.h>
#include <qarn/InstallFolders.h>
#include <testing/ConvertedModels.h>

#include <cstdio>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OLD_FOLDER NEW_FOLDER\n", argv[0]);
        return 2;
    }
    plat::ui::TScriptedMessagePresenter messages;
    TRecordingStatusLine statusLine51;
    statusLine51.Quiet = true;
    morvane::TQuietRunView view;
    bool done = false;
    {
        morvane::THeadlessProgram program(qarn::GetLibraryFolder(), messages, statusLine51, view);
        done = program.Run(fs::path(argv[1]) / "", fs::path(argv[2]) / "");
        if (done)
            for (const auto& [description, items] : runtest::ConvertedModels(argv[2]))
                std::printf("%d %s\n", items, description.c_str());
    }
    for (const auto& [kind, text] : messages.StandardShown())
        std::fprintf(stderr, "%s\n", text.c_str());
    for (const plat::ui::TMessageRequest& request : messages.Unscripted())
        std::fprintf(stderr, "%s\n", request.Text.c_str());
    return done ? 0 : 1;
}
