// The outside update module that brings a 5.1 project of data version 1032
// to 1034 up to the version this library opens. The library loads it by file
// name from the program folder ("ZTS_DBUP.DLL" by the platform's name rule)
// and looks up these three functions; all three must exist.
#pragma once

#include "contracts/db51/StatusLine.h"

#include <cstdint>

namespace plat::ui {
class TUiHost;
}

extern "C" {

// The data version the module brings projects to; the library requires 1035.
using TGetDBVersion = std::int32_t (*)();
// Resets the module's state; the library does not call it.
using TInitModule = std::int32_t (*)();
// Brings the project in the folder Path (UTF-8) up to date; answers true when
// it now stands at a version the library opens. Texts are UTF-8.
using TUpdateDatabase = bool (*)(const char* path, const char* productTitle,
                                 const char* versionText, db51::TStatusLineAbstract* statusLine,
                                 plat::ui::TUiHost* application);
}
