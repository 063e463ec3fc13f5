// What the library's exports do, callable from tests without loading it.
#pragma once

#include <contracts/db50/Exports.h>

#include <filesystem>
#include <string>

namespace dbup50 {

inline constexpr std::int32_t kModuleProductNumber = 1;

// Runs one update of the project in path with the caller's status line and
// application (both borrowed; the application's window hosts the messages
// and event handling of the run), and leaves what the run noted in the
// project's run log (a log that cannot be written raises). True when the
// project stands at the last data version afterwards. Failures of the run
// show their messages and answer false; an exception while the lock plan is
// made or the pre-pass runs is raised.
bool UpdateProject(const std::filesystem::path& path, const std::string& productName,
                   const std::string& versionText, morvane::v50::TStatusLineIntf* statusLine,
                   plat::ui::TUiHost* application);

// The identification record for the module loaded from moduleFile.
db50::TModuleIdentification ModuleIdentification(const std::filesystem::path& moduleFile);

} // namespace dbup50
