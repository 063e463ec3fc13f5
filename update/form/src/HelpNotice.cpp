/*
 * Makes the host answer every help request with one information box saying help is unavailable.
 */
#include "morvane/HelpNotice.h"

#include <plat/ui/MessagePresenter.h>

namespace morvane {

void InstallHelpNotice(plat::ui::TQtUiHost& host) {
    // Topic and number are ignored.
    host.SetHelpHandler([](const std::string&, int) {
        plat::ui::MessagePresenter().ShowStandardMessage(plat::ui::TStandardKind::Information,
                                                         kHelpUnavailable);
    });
}

} // namespace morvane
