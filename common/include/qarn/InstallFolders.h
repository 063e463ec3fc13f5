// Where the installation's files lie, found from the program's folder
// (qarn::GetApplicationFolder). An installed program has its libraries and
// method plug-ins in a private library folder and its data (the installation
// ini, the demonstration project, help files) in a data folder, each at a
// path relative to the program's folder that is fixed when the build is
// configured (packaging/). A program run from the build folder has all of
// them in its own folder, and so has any program without those folders
// beside it: the build layout needs nothing installed. Each folder is found
// at the first ask and kept for the rest of the process.
#pragma once

#include <filesystem>

namespace qarn {

// The system's libraries and the method plug-ins.
std::filesystem::path GetLibraryFolder();
// The installation ini, the demonstration project and the help files.
std::filesystem::path GetDataFolder();

} // namespace qarn
