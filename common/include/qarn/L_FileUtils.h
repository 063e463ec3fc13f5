// Folder and file routines of the common library.
#pragma once

#include <filesystem>

namespace qarn {

// The Windows folder: the user's config folder that stands in for it.
std::filesystem::path GetWindowsFolder();
// The folder of the running program.
std::filesystem::path GetApplicationFolder();

} // namespace qarn
