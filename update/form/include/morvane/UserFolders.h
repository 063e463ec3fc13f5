// Where a user's work goes when the installation cannot take it. The
// installation (its data folder, with the demonstration project) belongs to
// the system: a user who may not write there gets the demonstration project
// from a copy in the user's own data folder, and a new project for an old
// one whose folder's parent cannot be written is proposed in the user's home.
#pragma once

#include <filesystem>
#include <string>

namespace morvane {

// The system's folder in the user's data: $XDG_DATA_HOME/zantor, else
// ~/.local/share/zantor.
std::filesystem::path UserDataFolder();

// Whether this process may make files in folder, or, where it does not exist
// yet, in its nearest parent that does.
bool CanWriteIn(const std::filesystem::path& folder);

// The project folder the project dialog starts on: start itself, or, for a
// project in the installation's dataFolder whose folder the user cannot
// write (the installed demonstration project), its copy of the same name in
// UserDataFolder, made whole at the first ask and kept from then on. Where no
// copy can be made, start.
std::filesystem::path OfferedProject(const std::filesystem::path& start,
                                     const std::filesystem::path& dataFolder);

// The new folder proposed for project: beside it, its name followed by
// "_v5.22", or, where the parent of project cannot be written, under that
// name in the user's home.
std::filesystem::path ProposedNewFolder(const std::filesystem::path& project);

// Why no new project can be made at newFolder: the user cannot write where it
// is to be made. Empty when the user can, or when newFolder is no absolute
// path (which the run names itself).
std::string NewFolderWriteProblem(const std::filesystem::path& newFolder);

} // namespace morvane
