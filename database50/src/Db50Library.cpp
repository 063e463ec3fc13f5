#include "db50/Db50Library.h"

#include "db50/LibStatus.h"
#include <qarn/L_Identity.h>

namespace db50 {

plat::ui::TUiHost* LibraryApplication() {
    return &qarn::HostApplicationHost();
}

void SetLibraryApplication(plat::ui::TUiHost* application) {
    qarn::Identity().HostApplication = application;
}

void ShowStatusText(const std::string& text) {
    if (morvane::v50::TStatusLineIntf* statusLine = LibraryStatusLine())
        statusLine->SetText(0, text);
}

} // namespace db50
