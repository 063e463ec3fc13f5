#include "morvane/HeadlessProgram.h"

namespace morvane {

THeadlessProgram::THeadlessProgram(const std::filesystem::path& libraryFolder,
                                   plat::ui::TMessagePresenter& presenter,
                                   TStatusLineAbstract& statusLine51, TUpdateRunView& view)
    : host_(presenter), program_(libraryFolder, timers_), view_(view) {
    program_.Libraries().Bind(&statusLine51, &host_, view);
    program_.ReportUnfinishedPublishes();
}

bool THeadlessProgram::Run(const std::filesystem::path& oldFolder,
                           const std::filesystem::path& newFolder) {
    TProgramLibraries& libraries = program_.Libraries();
    TUpdateRunner runner(view_, libraries.OldProject(), libraries.NewProject(),
                         libraries.Conversion());
    return runner.Run(oldFolder, newFolder);
}

} // namespace morvane
