// Making a replaced file's folder entry durable.
#pragma once

#include <filesystem>

namespace db50 {

// Forces folder's entries to disk; failures are ignored (the data itself was
// already forced).
void SyncFolder(const std::filesystem::path& folder);

} // namespace db50
