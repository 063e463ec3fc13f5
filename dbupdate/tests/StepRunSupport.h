// Running one version step on a project as the driver does: the lock plan of
// the project's version opened exclusively, the step entry on its tables,
// the tables given back.
#pragma once

#include <dbup/Db_upd.h>
#include <plat/ScopeExit.h>
#include <plat/ui/Headless.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace dbup50::testing {

// Runs step on the project in folder with the tables of its version's lock
// plan and answers the run's log; the exception of a failing step passes on
// after the tables are freed.
inline std::vector<std::string> RunStepOn(const std::filesystem::path& folder,
                                          const TStepEntry& step) {
    plat::ui::TScriptedMessagePresenter presenter;
    plat::ui::TScopedMessagePresenter installed{presenter};
    TZantorDatabase database;
    SetProjectPath(database, folder);
    TRunningUpdate running{database};
    if (!LockTables(database))
        throw std::runtime_error("The tables of the step did not lock");
    const auto freeTables = plat::OnScopeExit([&database] { FreeTableList(database); });
    step(folder, *database.TableList);
    return database.RunLog.Lines();
}

} // namespace dbup50::testing
