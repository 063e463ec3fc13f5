#include "db51/VersionGate.h"

#include "contracts/db51/DbUpdateIntf.h"
#include "db51/HostStatusLine.h"
#include "db51/L_HelpChannel.h"
#include "plat/DynLib.h"
#include "plat/ui/MessagePresenter.h"
#include "qarn/DataVersions.h"
#include "qarn/L_Busy.h"
#include "qarn/L_FileUtils.h"
#include "qarn/L_Identity.h"
#include "qarn/L_MsgDlg.h"

#include <system_error>

namespace fs = std::filesystem;

namespace db51 {
namespace {

// How running the update module ended.
enum class TUpdateOutcome {
    Updated,
    // The module is missing or UpdateDatabase said no: nothing more to say.
    Failed,
    // The module is unusable or of another version: the user is told.
    Unusable,
};

void TellOlderThan51() {
    plat::ui::MessagePresenter().ShowStandardMessage(
        plat::ui::TStandardKind::Information,
        "Project is older than V5.1. Use the Morvane program to update project.");
}

void TellModuleMissing() {
    qarn::MessageStr("1|Project Update|OK||The project update could not be performed because "
                     "the update-module is not available!");
}

void TellModuleUnusable() {
    qarn::MessageStrFmt("3|Update Project|OK||The selected project was created with an older "
                        "version of %s. Updating the project to the current version of the "
                        "program is not possible.",
                        {qarn::Identity().ProductTitle});
}

fs::path UpdateModuleFile(const fs::path& moduleFolder) {
    return plat::LibraryFileName(moduleFolder / (qarn::Identity().ProductShortName + "S_DBUP.DLL"));
}

// Loads the module, checks its version and lets it update the project; the
// module is freed again on every path.
TUpdateOutcome RunUpdateModule(const fs::path& projectPath, const fs::path& moduleFolder) {
    const fs::path file = UpdateModuleFile(moduleFolder);
    std::error_code error;
    if (!fs::is_regular_file(file, error)) {
        TellModuleMissing();
        return TUpdateOutcome::Failed;
    }
    plat::TDynLib module;
    if (!module.Load(file))
        return TUpdateOutcome::Unusable;
    const auto getVersion = module.Function<TGetDBVersion>("GetDBVersion");
    const auto initModule = module.Function<TInitModule>("InitModule");
    const auto update = module.Function<TUpdateDatabase>("UpdateDatabase");
    if (!getVersion || !initModule || !update || getVersion() != qarn::kDataVersion51)
        return TUpdateOutcome::Unusable;
    const qarn::TIdentity& identity = qarn::Identity();
    const bool updated = update(projectPath.string().c_str(), identity.ProductTitle.c_str(),
                                identity.VersionText.c_str(), HostStatusLine(), &HostApplication());
    return updated ? TUpdateOutcome::Updated : TUpdateOutcome::Failed;
}

} // namespace

bool PassVersionGate(std::int32_t version, const fs::path& projectPath,
                     const fs::path& moduleFolder) {
    try {
        if (version <= qarn::kLastDataVersion50) {
            TellOlderThan51();
            return false;
        }
        if (version >= qarn::kDataVersion51)
            return true;
        TUpdateOutcome outcome;
        {
            qarn::TLockGuard lock;
            outcome = RunUpdateModule(projectPath, moduleFolder);
        }
        if (outcome == TUpdateOutcome::Unusable)
            TellModuleUnusable();
        return outcome == TUpdateOutcome::Updated;
    } catch (...) {
        return false;
    }
}

fs::path UpdateModuleFolder() {
    return qarn::GetModuleFolder();
}

} // namespace db51
