// The exported functions of the 5.1 database library, which the update
// program binds by name when it starts and calls once each, in this order:
// GetZantorDatabase, SetStatusLine, SetApplication. None lets an exception out.
#pragma once

#include "contracts/db51/StatusLine.h"
#include "contracts/db51/db_intf.h"

namespace plat::ui {
class TUiHost;
}

#define ZT_DB51_EXPORT __attribute__((visibility("default")))

extern "C" {

// A new project object; the caller owns it and frees it through Release.
ZT_DB51_EXPORT db51::TDataTypesbaseInterface* GetZantorDatabase();
// Lends the library the host's status line for every progress display,
// status text and help request; the object stays the host's.
ZT_DB51_EXPORT void SetStatusLine(db51::TStatusLineAbstract* statusLine);
// Lends the library the host application: its windows own every dialog and
// message of the library, its cursor and events serve the library's busy
// state, and the library's help requests reach the host's status line.
ZT_DB51_EXPORT void SetApplication(plat::ui::TUiHost* application);
}
