// The entries of a folder, as the engine looks for a table's files (index,
// blob and validity files, journals, stray temporary files) and the
// case-insensitive resolver for a name spelled in another case.
//
// A folder the run declared private (its syncs deferred: a working copy or a
// staging folder that no other process reaches) keeps its listing from one
// look to the next, kept up to date by the system's notices of the folder's
// changes (inotify): every create, rename and delete there, the engine's own
// and anyone else's in this process or another, is taken in before the next
// look. Every other folder is listed afresh at each look: it may be on a
// network share, where another machine's change sends no notice, and a
// folder's times are too coarse to tell.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace plat {

using TFolderNames = std::shared_ptr<const std::vector<std::string>>;

// The names of folder's entries, in no order; none for a folder that cannot
// be listed.
TFolderNames FolderNames(const std::filesystem::path& folder);

// Whether folder keeps its listing between looks (a private folder): a look
// there asks the system for nothing but the notices of its changes.
bool FolderNamesKept(const std::filesystem::path& folder);

// The listing of folder where it keeps one (FolderNamesKept), else none:
// both of the above in one question.
TFolderNames KeptFolderNames(const std::filesystem::path& folder);

} // namespace plat
