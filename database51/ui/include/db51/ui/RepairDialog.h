// The verify-and-repair dialog of the project object on the Qt desktop.
#pragma once

namespace db51 {

// Makes every verify-and-repair dialog of the project objects from now on the
// Qt form; a Qt application must exist.
void InstallRepairDialog();

} // namespace db51
