/*
 * Lists a folder's non-hidden entries into separate lists of files and subfolders, each held as a
 * full path under the folder. The files can then be filtered by extension or by name prefix.
 * ReadFolder fixes the folder and fills the lists, and Refresh re-reads that same folder. The Get
 * methods only search the last listing.
 */
#include "qarn/L_DirReader.h"

#include "plat/Files.h"

namespace qarn {
namespace {

bool HasExtension(const std::filesystem::path& fileName, const std::string& ext) {
    return plat::SameFileName(fileName.extension().string(), ext);
}

} // namespace

void TDirectoryReader::ReadFolder(const std::filesystem::path& folder) {
    // The folder is kept as spelt on disk, or as given when it does not resolve.
    path_ = plat::ResolveExisting(folder).value_or(folder);
    Refresh();
}

void TDirectoryReader::Refresh() {
    files_.clear();
    folders_.clear();
    for (const plat::TFileEntry& entry : plat::ListFolder(path_, "*.*", plat::TListDetail::Kinds)) {
        if (entry.Hidden)
            continue;
        if (entry.Directory)
            folders_.push_back(path_ / entry.Name);
        else
            files_.push_back({path_ / entry.Name, entry.Special});
    }
}

std::vector<std::filesystem::path> TDirectoryReader::GetFilesByExt(const std::string& ext) const {
    std::vector<std::filesystem::path> found;
    for (const TFileItem& file : files_)
        if (HasExtension(file.FileName, ext))
            found.push_back(file.FileName);
    return found;
}

std::vector<std::filesystem::path>
TDirectoryReader::GetFilesByPrefix(const std::string& prefix, const std::string& ext) const {
    std::vector<std::filesystem::path> found;
    for (const TFileItem& file : files_) {
        const std::string name = file.FileName.filename().string();
        // The prefix is matched with SameFileName against the name's first characters, so a name
        // shorter than the prefix never matches. An empty ext skips the extension test.
        if (name.size() < prefix.size() ||
            !plat::SameFileName(name.substr(0, prefix.size()), prefix))
            continue;
        if (!ext.empty() && !HasExtension(file.FileName, ext))
            continue;
        found.push_back(file.FileName);
    }
    return found;
}

} // namespace qarn
