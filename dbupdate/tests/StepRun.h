// Runs one registered step on a project the way the driver runs it: the
// lock plan of the project's version made and locked, the step entry called
// with the project folder and the locked tables, inside a running update.
#pragma once

#include <dbup/Db_upd.h>
#include <plat/ui/Headless.h>

#include <filesystem>
#include <stdexcept>

namespace dbup50::testing {

// Raises what the step raises; std::logic_error when the plan does not lock
// or no step is registered for the version.
inline void RunRegisteredStep(const std::filesystem::path& folder) {
    plat::ui::TScriptedMessagePresenter presenter;
    plat::ui::TScopedMessagePresenter installed(presenter);
    TZantorDatabase database;
    TRunningUpdate running(database);
    SetProjectPath(database, folder);
    if (!LockTables(database))
        throw std::logic_error("The lock plan of " + std::to_string(database.Version) +
                               " does not lock");
    const TStepEntry step = StepForVersion(database.Version);
    if (!step)
        throw std::logic_error("No step from " + std::to_string(database.Version));
    step(database.Path, *database.TableList);
}

} // namespace dbup50::testing
