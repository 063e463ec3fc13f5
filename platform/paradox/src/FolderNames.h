// The entries of a table's folder, as the engine looks for a table's files
// (index, blob and validity files, journals, stray temporary files).
//
// A folder the run declared private (its syncs deferred: a working copy or a
// staging folder that no other process reaches) keeps its listing from one
// look to the next. The engine's own creates, renames and deletes there keep
// it up to date (TFolderChange); anything else that changes the folder
// changes the folder's own times, and it is listed again. Every other folder
// is listed afresh at each look: another process's change may leave the
// folder's times as they were.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pdx {

using TFolderNames = std::shared_ptr<const std::vector<std::string>>;

// The names of Folder's entries, in no order; none for a folder that cannot
// be listed.
TFolderNames FolderNames(const std::filesystem::path& folder);

// One create, rename or delete of files in a folder, made while this object
// lives: a kept listing of the folder takes its names along when it was
// current before the change.
class TFolderChange {
public:
    explicit TFolderChange(const std::filesystem::path& folder);
    ~TFolderChange();
    TFolderChange(const TFolderChange&) = delete;
    TFolderChange& operator=(const TFolderChange&) = delete;

    // File (in the folder) was made, or renamed into its name.
    void Made(const std::filesystem::path& file) { edits_.emplace_back(Name(file), true); }
    // File was deleted, or renamed away.
    void Gone(const std::filesystem::path& file) { edits_.emplace_back(Name(file), false); }

private:
    static std::string Name(const std::filesystem::path& file) { return file.filename().string(); }

    std::filesystem::path folder_;
    bool tracked_ = false;
    std::vector<std::pair<std::string, bool>> edits_;
};

} // namespace pdx
