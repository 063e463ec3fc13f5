// Folder and file routines of the common library: clearing, deleting and
// measuring folder trees, the deliverable's own temporary folder, and file
// streams that open with the library's own messages. Project files are found
// whatever their letter case.
#pragma once

#include "plat/Stream.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

namespace qarn {

// Deletes every file a TDirectoryReader lists (hidden ones stay); when
// recursive, clears and removes every sub-folder as well. Failures are skipped.
void ClearFolder(const std::filesystem::path& folder, bool recursive);
// Deletes all files (hidden ones too) and sub-folders and the folder itself;
// true when every step succeeded.
bool DeleteFolderTree(const std::filesystem::path& folder);
// Deletes the files of the mask's folder whose names match its last part (a
// Windows wildcard); stops at the first file that cannot be deleted (read-only
// files cannot) and answers false then.
bool DeleteFilesByMask(const std::filesystem::path& mask);
// Removes the empty folder; true when it was removed.
bool RemoveFolder(const std::filesystem::path& folder);
// Whether a test file can be made in the folder (an existing test file is left alone).
bool IsFolderWritable(const std::filesystem::path& folder);
bool IsFolderEmpty(const std::filesystem::path& folder);
// Sum of the sizes of all files below the folder; readOnlySeen becomes true
// when an entry met is read-only (it is never set back to false).
std::int64_t GetFolderSize(const std::filesystem::path& folder, bool& readOnlySeen);
bool IsDotEntry(const std::string& name);

// The Windows folder: the user's config folder that stands in for it.
std::filesystem::path GetWindowsFolder();
// The folder of the running program.
std::filesystem::path GetApplicationFolder();
// The folder of this deliverable's own file: where the libraries it loads by
// name lie, since the system's libraries are shipped together in one folder
// (the program's own folder when the program runs from it).
std::filesystem::path GetModuleFolder();

// This deliverable's temporary folder inside the process's own temporary
// folder, named after the deliverable; made again when it has gone. Raises
// plat::EFCreateError "Could not create temp directory %s". Removed when the
// deliverable unloads.
std::filesystem::path GetModuleTempFolder();
void DeleteModuleTempFolder();

// Deletes dest when it exists (false when that fails), then copies source to
// it; a copy that fails leaves no dest behind.
bool CopyFileOver(const std::filesystem::path& source, const std::filesystem::path& dest);
// A new empty file with a unique name in the module temporary folder; empty on failure.
std::filesystem::path NewTempFileName(const std::string& prefix);

// A file stream after the library's checks: raises plat::EFOpenError "Can not
// write to file. File %s is readonly." or "Could not open file. File %s not
// found."; the stream's own errors pass through.
std::unique_ptr<plat::TFileStream> OpenFileStream(const std::filesystem::path& fileName,
                                                  std::uint32_t mode);
// A buffered stream over a TTempDirStream (viaTempCopy) or a file stream.
std::unique_ptr<plat::TBufferedStream> OpenBufferedStream(const std::filesystem::path& fileName,
                                                          std::uint32_t mode, bool viaTempCopy);

// A stream that works on a temporary copy of a file. Opened for writing, the
// copy is a sibling of the file and replaces it in one rename when the stream
// is destroyed, so that a failure never loses the original: a write that fell
// short, or destruction while an exception unwinds, discards the copy instead.
// Opened for reading, the copy lies in the module temporary folder and the
// file is never touched.
class TTempDirStream : public plat::TStream {
public:
    TTempDirStream(const std::filesystem::path& fileName, std::uint32_t mode);
    ~TTempDirStream() override;
    TTempDirStream(const TTempDirStream&) = delete;
    TTempDirStream& operator=(const TTempDirStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, plat::SeekOrigin origin) override;
    void SetSize(std::int64_t size) override;
    std::int64_t GetSize() override;

    const std::filesystem::path& FileName() const { return fileName_; }
    const std::filesystem::path& TempFileName() const { return tempFileName_; }

private:
    void Commit();

    std::filesystem::path fileName_;
    std::filesystem::path tempFileName_;
    std::uint32_t mode_;
    bool failed_ = false;
    int unwindingAtOpen_;
    std::unique_ptr<plat::TFileStream> stream_;
};

} // namespace qarn
