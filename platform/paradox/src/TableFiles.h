// The files of one table as one listing of its folder shows them: the
// folder is listed once, when first asked for a file, and the journal, the
// blob, validity and index files and the temporary files a killed writer
// left are found there without regard to case, rather than looked up on
// disk one by one. An open that finds the data file by its exact name and
// reads nothing but the data file lists nothing.
#pragma once

#include <plat/FolderNames.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pdx {

// The name a file of the table stem takes when the table is renamed to
// newStem: the new stem, then what followed the old one.
inline std::string RenamedFileName(const std::string& name, const std::string& stem,
                                   const std::string& newStem) {
    return newStem + name.substr(stem.size());
}

class TTableFiles {
public:
    TTableFiles() = default;
    // The files beside dbFile (a table's data file), listed when first asked for.
    explicit TTableFiles(const std::filesystem::path& dbFile);
    // The same listing, taken over, for dbFile, the name on disk of the
    // data file this listing was made for (spelled in another case).
    TTableFiles WithDataFile(const std::filesystem::path& dbFile) &&;
    // The table's files (TableFileNames) as renaming them after dbFile, a
    // data file in the same folder, leaves them; unlisted when this is.
    TTableFiles Renamed(const std::filesystem::path& dbFile) const;

    // The file of the table with extension ext (".MB", ".JNL", ".XG0", ...)
    // as FindFileNoCase finds it (the name spelled as the data file's stem
    // first); empty when there is none.
    std::filesystem::path Find(const std::string& ext) const;
    // The secondary index files (.XGn, and .Xnn numbered 100 + nn), by number.
    std::vector<std::pair<int, std::string>> SecondaryFiles() const;
    // Whether a journal lies beside the data file: as listed, once listed
    // or where a listing is kept; otherwise, whether it is there by the name
    // a writer gives it (the data file's stem as on disk, then ".JNL"),
    // asked without a listing.
    bool HasJournal() const;
    // Whether the folder has been listed.
    bool Listed() const { return listed_; }
    // The folder, as path::parent_path spells it: its text, and the path
    // made of it when first asked for (an open of a table whose folder
    // keeps no listing hands the system the text alone).
    const std::string& FolderText() const { return folderText_; }
    const std::filesystem::path& Folder() const {
        if (!folder_)
            folder_.emplace(folderText_);
        return *folder_;
    }
    // Whether the folder keeps its listing (plat::FolderNamesKept), as the
    // caller found just before: HasJournal does not ask again.
    void NoteFolderKept(bool kept) { folderKept_ = kept ? 1 : 0; }
    // Whether the folder keeps its listing: as noted, else asked now.
    bool FolderKept() const;
    // The folder as a stat of it showed it just before: the listing made
    // when first asked for is then kept for the next open in the folder
    // (plat::FolderNames).
    void NoteFolderState(const plat::TFolderState& state) { folderState_ = state; }
    // Takes names (a listing of the folder that stands, or none) as this
    // listing: the folder is not listed again.
    void TakeListing(const plat::TFolderNames& names) const;
    // The names of the table's own files (IsTableFileName), sorted.
    std::vector<std::string> TableFileNames() const;
    // Files written under a temporary name beside the table's files.
    std::vector<std::filesystem::path> TemporaryFiles() const;

private:
    const std::vector<std::string>& Names() const;

    std::string folderText_;
    mutable std::optional<std::filesystem::path> folder_;
    std::string stem_;
    std::optional<plat::TFolderState> folderState_;
    mutable bool listed_ = false;
    signed char folderKept_ = -1;            // not known: asked when needed
    mutable std::vector<std::string> names_; // entries starting with the stem and a dot
};

} // namespace pdx
