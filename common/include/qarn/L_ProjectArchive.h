// The archive of a compressed project: its file names, the file steps done
// on it, the guard that gives it its marker name back, the packing that
// checks the saved archive before anything is removed, and the question
// asked before a working copy is unpacked again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qarn {

// The largest file a project holds: a table's data file has at most 65,535
// blocks of 32 KiB besides its header, and no other file of a project comes
// near. An archive item that unpacks to more is no project file, and is
// refused before anything is unpacked.
inline constexpr std::int64_t kLargestProjectFile = std::int64_t{65536} * 32 * 1024;

// The archive as it lies in a compressed project's folder.
std::filesystem::path ArchiveFile(const std::filesystem::path& folder);
// The name the archive carries while it is written or read.
std::filesystem::path WorkingArchiveFile(const std::filesystem::path& folder);

// Steps on a file that find the file whatever the case of its name.
bool Exists(const std::filesystem::path& file);
// Removes the file if it is there; a failure leaves it.
void RemoveFile(const std::filesystem::path& file);
// Renames the file if it is there; raises when the rename fails.
void RenameFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes the archive of ArchiveFolder from the files below FilesFolder that
// Masks take (paths kept, drive stripped): the archive's items the masks
// take are replaced, its other items stay. The saved archive is then read
// back, and the answer is the files packed, as paths below FilesFolder, only
// when it holds each of them with its size; std::nullopt otherwise, so that
// nothing is removed on the word of an archive that lacks a file. Progress
// receives the archive's progress in percent. An archive that cannot be
// written raises; it keeps its marker name in every case.
std::optional<std::vector<std::filesystem::path>>
PackProjectFiles(const std::filesystem::path& filesFolder,
                 const std::filesystem::path& archiveFolder, const std::vector<std::string>& masks,
                 const std::function<void(int)>& progress);

// Whether the saved archive holds each of files (paths below filesFolder)
// with the size the file has now. Raises when the archive cannot be read.
bool ArchiveHoldsFiles(const std::filesystem::path& archive,
                       const std::filesystem::path& filesFolder,
                       const std::vector<std::filesystem::path>& files);

// Removes from folder those of the packed files (paths below folder, as
// PackProjectFiles answered them) that removable takes, then the "*.MAP" model
// folders that are left empty. A file the archive does not hold is never
// removed (the program's own ini of the project, say), so a model folder
// holding one stays.
void RemovePackedFiles(const std::filesystem::path& folder,
                       const std::vector<std::filesystem::path>& packed,
                       const std::function<bool(const std::filesystem::path&)>& removable);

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
