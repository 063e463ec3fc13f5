/*
 * Installs a repair hook that runs a repair form for the database in the given mode and project
 * path, and returns the model's Succeeded flag.
 */
#include "db51/ui/RepairDialog.h"

#include "db51/db_Pdx.h"
#include "repair/ui/F_RepPdx.h"

namespace db51 {

void InstallRepairDialog() {
    SetRepairDialog(
        [](repair::TRepairDatabase& database, const std::filesystem::path& path, int mode) {
            repair::TRepairForm form(database);
            form.SetRepairMode(mode);
            form.Model().ProjectPath = path.string();
            form.Execute();
            return form.Model().Succeeded;
        });
}

} // namespace db51
