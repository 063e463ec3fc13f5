// The status line the host lent this library; every progress display and
// status text of the library's tables goes to it.
#pragma once

#include "contracts/db51/StatusLine.h"

namespace db51 {

// Null until the host hands one in.
TStatusLineAbstract* HostStatusLine();
// Borrows statusLine (null removes it) and answers the one before.
TStatusLineAbstract* SetHostStatusLine(TStatusLineAbstract* statusLine);

} // namespace db51
