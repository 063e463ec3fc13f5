// The Qt progress window of the 5.0 library's import and export.
#pragma once

namespace db50 {

// Makes every import and export from now on show a qarn::TfrmImportExport.
void InstallImportExportWindow();

} // namespace db50
