#include "db50/ui/ImportExport.h"

#include "db50/ImportExport.h"
#include <qarn/ui/F_ImportExport.h>

namespace db50 {

void InstallImportExportWindow() {
    SetImportExportWindowFactory([](TImportExportFormModel& form) {
        return std::make_unique<qarn::TfrmImportExport>(form);
    });
}

} // namespace db50
