/*
 * Holds one library-wide status line pointer: nullptr until SetLibraryStatusLine stores one, which
 * LibraryStatusLine then returns.
 */
#include "db50/LibStatus.h"

namespace db50 {

namespace {
morvane::v50::TStatusLineIntf* StatusLine = nullptr;
}

morvane::v50::TStatusLineIntf* LibraryStatusLine() {
    return StatusLine;
}

void SetLibraryStatusLine(morvane::v50::TStatusLineIntf* statusLine) {
    StatusLine = statusLine;
}

} // namespace db50
