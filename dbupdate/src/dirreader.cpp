/*
 * Lists one folder's visible entries, sorting them into a list of file paths and a list of
 * subfolder paths, then answers case-insensitive queries over the files by extension or by name
 * prefix. ReadFolder must run before any query, and each call replaces what an earlier call
 * gathered.
 */
#include "dbup/dirreader.h"

#include <plat/Files.h>
#include <plat/Text.h>

namespace dbup50 {

namespace fs = std::filesystem;

void TDirectoryReader::ReadFolder(const fs::path& folder) {
    files_.clear();
    folders_.clear();
    for (const plat::TFileEntry& entry : plat::ListFolder(folder, "*.*")) {
        if (entry.Hidden)
            continue;
        (entry.Directory ? folders_ : files_).push_back(folder / entry.Name);
    }
}

std::vector<fs::path> TDirectoryReader::GetFilesByExt(const std::string& ext) const {
    std::vector<fs::path> result;
    for (const fs::path& file : files_)
        if (plat::SameText(file.extension().string(), ext))
            result.push_back(file);
    return result;
}

std::vector<fs::path> TDirectoryReader::GetFilesByPrefix(const std::string& prefix) const {
    std::vector<fs::path> result;
    for (const fs::path& file : files_) {
        const std::string name = file.filename().string();
        if (name.size() >= prefix.size() && plat::SameText(name.substr(0, prefix.size()), prefix))
            result.push_back(file);
    }
    return result;
}

} // namespace dbup50
