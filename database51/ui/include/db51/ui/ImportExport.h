// The progress window of an import or export on the Qt desktop
// (qarn/ui/F_ImportExport.h), as the 5.1 library installs it.
#pragma once

#include "db51/ImportExport.h"
#include <qarn/ui/F_ImportExport.h>

namespace db51 {

using qarn::TfrmImportExport;

// Makes every import and export from now on show a TfrmImportExport.
void InstallImportExportWindow();

} // namespace db51
