// The status line the host program lends this library (borrowed, never
// freed): progress and status texts of the library's long operations go there.
#pragma once

#include <contracts/program/StatusLineIntf.h>

namespace db50 {

// The status line handed in by the host; null until then.
morvane::v50::TStatusLineIntf* LibraryStatusLine();
void SetLibraryStatusLine(morvane::v50::TStatusLineIntf* statusLine);

} // namespace db50
