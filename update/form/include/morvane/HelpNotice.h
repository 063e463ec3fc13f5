// Help on this desktop: the system's help is a Windows help file that no
// Linux viewer shows, so the program has no help to show. Every help request
// of the program and of the libraries it binds reaches the program's host;
// there it tells the user so, rather than doing nothing.
#pragma once

#include <plat/ui/QtUiHost.h>

namespace morvane {

inline constexpr char kHelpUnavailable[] =
    "Help is hier niet beschikbaar: het helpbestand van het programma is een "
    "Windows-helpbestand, dat onder Linux niet kan worden getoond.";

// Makes host answer every help request with kHelpUnavailable, shown through
// the message presenter.
void InstallHelpNotice(plat::ui::TQtUiHost& host);

} // namespace morvane
