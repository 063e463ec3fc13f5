#include "db50/LibStatus.h"

namespace db50 {

namespace {
morvane::v50::TStatusLineIntf* statusLine = nullptr;
}

morvane::v50::TStatusLineIntf* LibraryStatusLine() {
    return statusLine;
}

void SetLibraryStatusLine(morvane::v50::TStatusLineIntf* StatusLine) {
    statusLine = StatusLine;
}

} // namespace db50
