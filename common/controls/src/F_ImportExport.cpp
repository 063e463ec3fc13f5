#include "qarn/F_ImportExport.h"

#include <plat/Text.h>
#include <qarn/L_Busy.h>
#include <qarn/L_Identity.h>

namespace qarn {

void TImportExportFormModel::SetMode(bool isExport) {
    IsExport = isExport;
    const std::string& title = Identity().ProductTitle;
    if (isExport) {
        Caption = plat::Format("Export %s project", {title});
        Message = plat::Format("Performing export of %s project. This is a lengthy process. "
                               "Please wait for the export to finish...",
                               {title});
    } else {
        Caption = plat::Format("Import %s project", {title});
        Message = plat::Format("Performing import of %s project. This is a lengthy process. "
                               "Please wait for the import to finish...",
                               {title});
    }
}

void TImportExportFormModel::FitToLabel(int labelHeight) {
    BevelHeight = (kLabelTop - kBevelTop) * 2 + labelHeight;
    ClientHeight = BevelHeight + kBevelTop * 2;
}

void RunWithProgressForm(const TImportExportWindowFactory& factory, bool isExport,
                         const std::function<void()>& copy) {
    TImportExportFormModel form;
    form.SetMode(isExport);
    form.Busy = true;
    std::unique_ptr<TImportExportWindow> window;
    if (factory)
        window = factory(form);
    if (window)
        window->ShowWindow();
    TLockGuard lock;
    TBusyGuard busy;
    copy();
}

} // namespace qarn
