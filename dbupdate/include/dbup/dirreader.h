// The version update's own folder lister: the files and sub-folders of one
// folder, hidden entries left out, with the name filters the steps use.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace dbup50 {

class TDirectoryReader {
public:
    // Lists folder; a missing folder lists nothing, an unreadable one raises.
    void ReadFolder(const std::filesystem::path& folder);
    // Files whose extension (with its dot) equals ext without regard to ASCII case.
    std::vector<std::filesystem::path> GetFilesByExt(const std::string& ext) const;
    // Files whose name begins with prefix without regard to ASCII case.
    std::vector<std::filesystem::path> GetFilesByPrefix(const std::string& prefix) const;
    const std::vector<std::filesystem::path>& Files() const { return files_; }
    const std::vector<std::filesystem::path>& Folders() const { return folders_; }

private:
    std::vector<std::filesystem::path> files_;
    std::vector<std::filesystem::path> folders_;
};

} // namespace dbup50
