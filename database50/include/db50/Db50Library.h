// What the 5.0 library keeps for its whole life besides the lent status line
// (<db50/LibStatus.h>): the program's application, lent through the library's
// exports.
#pragma once

#include <string>

namespace plat::ui {
class TUiHost;
}

namespace db50 {

// The application the library's dialogs and window locks act on: the
// program's once lent (null puts back the library's own).
plat::ui::TUiHost* LibraryApplication();
void SetLibraryApplication(plat::ui::TUiHost* application);

// Shows text as the plain status text (handle 0); nothing without a status line.
void ShowStatusText(const std::string& text);

} // namespace db50
