// The Qt window of the 5.0 library's project selection dialog.
#pragma once

namespace db50 {

// Makes the Qt selection dialog the one SelectProject shows.
void InstallProjectSelectionDialog();

} // namespace db50
