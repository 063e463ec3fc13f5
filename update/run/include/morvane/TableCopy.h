// The copy of a folder's files into the update run's temporary copy, table
// by table: the files of each table go over together while the table is
// held against writes (pdx/TableHold.h), as the engine's readers hold it,
// so that the copy of a project another session is writing is never torn
// between two writes of a table.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

namespace morvane {

// Copies one file to another's name; answers false when it fails. A file
// that mayBeGone was listed before its table was held: a write since done
// may have removed it, and its absence is no failure.
using TCopyFile = std::function<bool(const std::filesystem::path& file,
                                     const std::filesystem::path& target, bool mayBeGone)>;

// Copies files (of one folder) into toFolder under their own names, each
// through copyFile. A table
// whose data file (.DB) is among files is copied at once, when its first
// file comes: the files among files whose names start as the data file's
// does, up to the first dot, and what an unfinished write of it left (its
// journal and staged files); a file of the table gone by the time it is
// held belonged to a write since done (copied as one that mayBeGone). The
// other files are copied one by one.
// Calls progress with the position of each file in files as it is done.
// Answers false at the first file that cannot be copied, or a table that
// stays held by a write.
bool CopyFilesByTable(const std::vector<std::filesystem::path>& files,
                      const std::filesystem::path& toFolder, const TCopyFile& copyFile,
                      const std::function<void(std::size_t)>& progress);

} // namespace morvane
