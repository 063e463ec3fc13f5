#include "morvane/Program.h"

#include "appc/CarriedStartUp.h"
#include "morvane/ProgramIdentity.h"
#include "morvane/StagingFolder.h"
#include <plat/Files.h>
#include <plat/ui/MessagePresenter.h>

namespace morvane {

TProgram::TStartUp::TStartUp(plat::TSettings& registry) {
    // Runs that were killed left their temporary copies of old projects and
    // the folders they built new projects in.
    plat::RemoveOrphanedTempFolders();
    Unfinished = TStagingFolder::RemoveOrphaned().Unfinished;
    appc::StartUpCarriedComponents(registry);
}

TProgram::TStartUp::~TStartUp() {
    appc::ShutDownCarriedComponents();
}

TProgram::TProgram(const std::filesystem::path& libraryFolder, TTimerService& timers)
    : startUp_(registry_), statusLine50_(clock_, timers), libraries_(libraryFolder) {
    StatusLine50 = &statusLine50_;
    SetProgramIdentity();
}

void TProgram::ReportUnfinishedPublishes() {
    for (const TUnfinishedPublish& publish : startUp_.Unfinished) {
        const auto [kind, text] = UnfinishedPublishMessage(publish);
        plat::ui::MessagePresenter().ShowStandardMessage(kind, text);
    }
    startUp_.Unfinished.clear();
}

TProgram::~TProgram() {
    libraries_.Unbind();
    StatusLine50 = nullptr;
}

} // namespace morvane
