// The archive of a compressed project: its file names, the file steps done
// on it, the guard that gives it its marker name back, and the question
// asked before a working copy is unpacked again.
#pragma once

#include <filesystem>

namespace qarn {

// The archive as it lies in a compressed project's folder.
std::filesystem::path ArchiveFile(const std::filesystem::path& folder);
// The name the archive carries while it is written or read.
std::filesystem::path WorkingArchiveFile(const std::filesystem::path& folder);

// File steps that find the file whatever the case of its name.
bool Exists(const std::filesystem::path& file);
// Removes the file if it is there; a failure leaves it.
void RemoveFile(const std::filesystem::path& file);
// Renames the file if it is there; raises when the rename fails.
void RenameFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Asked when the user's own working copy of the compressed project is still
// there. Yes (0) unpacks the archive again, No (1) reuses the working copy,
// Cancel (2, Escape) stops.
int AskDecompressAgain();

// The archive gets its marker name back, whatever happened to it.
class TArchiveName {
public:
    explicit TArchiveName(std::filesystem::path folder);
    ~TArchiveName();
    TArchiveName(const TArchiveName&) = delete;
    TArchiveName& operator=(const TArchiveName&) = delete;

private:
    std::filesystem::path folder_;
};

} // namespace qarn
