#include "db51/ui/ImportExport.h"

namespace db51 {

void InstallImportExportWindow() {
    SetImportExportWindowFactory(
        [](TImportExportFormModel& form) { return std::make_unique<TfrmImportExport>(form); });
}

} // namespace db51
