// Finding project files whatever their letter case, and making a replaced
// file's folder entry durable.
#pragma once

#include <filesystem>
#include <string>

namespace db50 {

// Folder / Name as it is on disk: Name itself when present, else the one entry
// of Folder whose name matches it case-insensitively (ASCII); Folder / Name
// when there is none.
std::filesystem::path ResolveProjectFile(const std::filesystem::path& Folder,
                                         const std::string& Name);

// Forces Folder's entries to disk; failures are ignored (the data itself was
// already forced).
void SyncFolder(const std::filesystem::path& Folder);

} // namespace db50
