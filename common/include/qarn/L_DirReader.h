// TDirectoryReader: the files and sub-folders of one folder, without hidden
// entries, found whatever the letter case of the folder's name.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qarn {

struct TFileItem {
    std::filesystem::path FileName; // full name
    bool Special = false;           // neither a file nor a folder (a named pipe, a device)
};

class TDirectoryReader {
public:
    // Reads folder (resolved without regard to case) and refreshes.
    void ReadFolder(const std::filesystem::path& folder);
    // Lists the folder again; hidden entries are skipped.
    void Refresh();

    const std::filesystem::path& Path() const { return path_; }
    std::vector<TFileItem> GetFiles() const { return files_; }
    // Files whose extension (with its dot) equals ext without regard to case.
    std::vector<std::filesystem::path> GetFilesByExt(const std::string& ext) const;
    // Files whose name begins with prefix without regard to case and, when ext
    // is not empty, whose extension equals ext.
    std::vector<std::filesystem::path> GetFilesByPrefix(const std::string& prefix,
                                                        const std::string& ext) const;
    std::vector<std::filesystem::path> GetFolders() const { return folders_; }

private:
    std::filesystem::path path_;
    std::vector<TFileItem> files_;
    std::vector<std::filesystem::path> folders_;
};

} // namespace qarn
