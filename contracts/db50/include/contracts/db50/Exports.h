// The exported functions of the 5.0 database library (ZTS_DB50) and of the
// version-update library (ZTS_DBUP50) that the 5.0 library loads by name.
//
// ZTS_DB50's exports carry the symbol version "ZTS_DB50", so that they never
// stand in for the same names of the 5.1 library in one process. A caller that
// loads the library at run time looks the names up with the types below.
#pragma once

#include "contracts/db50/ClipIntf.h"
#include "contracts/db50/DbIntf.h"

#include <cstdint>
#include <string>

namespace morvane::v50 {
class TStatusLineIntf;
}
namespace plat::ui {
class TUiHost;
}

namespace db50 {

// ZTS_DB50.
inline constexpr const char* kDb50SymbolVersion = "ZTS_DB50";
// A new 5.0 project object on the engine database name "ZANLOCAL".
using TGetZantorDatabase = TDataTypesbaseInterface* (*)();
inline constexpr const char* kGetZantorDatabase = "GetZantorDatabase";
// A new element clipboard.
using TGetClipboardDatabase = TZtClipboardInterface* (*)();
inline constexpr const char* kGetClipboardDatabase = "GetClipboardDatabase";
// Lends the library the program's 5.0 status line (borrowed, never freed).
using TSetStatusLine = void (*)(morvane::v50::TStatusLineIntf* statusLine);
inline constexpr const char* kSetStatusLine = "SetStatusLine";
// Lends the library the program's application (its window for the library's
// dialogs).
using TSetApplication = void (*)(plat::ui::TUiHost* application);
inline constexpr const char* kSetApplication = "SetApplication";

// ZTS_DBUP50, loaded from the program's folder when an older 5.0 project is
// opened.
// The library's product number; the 5.0 library goes on only when it is its own.
using TGetProductNumber = std::int32_t (*)();
inline constexpr const char* kGetProductNumber = "GetProductNumber";
// Clears the library's state and answers 0.
using TInitModule = std::int32_t (*)();
inline constexpr const char* kInitModule = "InitModule";
// Brings the 5.0 project in the folder Path (UTF-8), which the caller has
// locked, up to the last 5.0 data version: first checks and repairs its
// tables, then steps the data version up, showing progress on StatusLine. True
// when the project stands at the last version afterwards; False after the
// library has shown its own message. Nothing is raised out of it: a failure
// while the tables are checked is shown by the library and answered False.
// Texts are UTF-8.
using TUpdateDatabase = bool (*)(const char* path, const char* productTitle,
                                 const char* versionText, morvane::v50::TStatusLineIntf* statusLine,
                                 plat::ui::TUiHost* application);
inline constexpr const char* kUpdateDatabase = "UpdateDatabase";
// Whether UpdateDatabase brings a project of this data version up to the last
// 5.0 data version (the library has a step for it and every later version),
// so that a program can tell the user before it starts; nothing is raised out
// of it.
using TCanUpdateVersion = bool (*)(std::int32_t version);
inline constexpr const char* kCanUpdateVersion = "CanUpdateVersion";

// The run log that UpdateDatabase leaves in the project folder when the run
// set anything aside, skipped or repaired without failing (a measurement two
// models held under one id, a record of an unknown size kept as it was): one
// line with the date and time of the run and the data versions from and to,
// then one line per note, appended run after run. A program that updates a
// copy of the project carries this file over to what it makes of the copy.
inline constexpr char kUpdateLogName[] = "DBUPDATE.LOG";
// What the library says of itself.
struct TModuleIdentification {
    std::uint8_t Kind = 0;
    std::string FileName; // the loaded file's name without its folder
    std::string SecondText;
    std::string Version; // at most 5 characters
    std::int32_t Number = 0;
    std::string Description;
};
// Fills Identification; nothing is raised out of it.
using TGetModuleIdentification = void (*)(TModuleIdentification* identification);
inline constexpr const char* kGetModuleIdentification = "GetModuleIdentification";

} // namespace db50
