#include "TableFiles.h"

#include "TableStore.h"
#include <plat/DeferredSync.h>
#include <plat/Files.h>
#include <plat/FolderNames.h>

#include <algorithm>
#include <unistd.h>

namespace pdx {

namespace fs = std::filesystem;

namespace {

// The name (the text after the last delimiter) of path text, without its
// extension, as path::stem takes it.
std::string StemOf(std::string_view path) {
    const std::string_view name = path.substr(path.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name == "..")
        return std::string(name);
    return std::string(name.substr(0, dot));
}

// The folder of path text as path::parent_path spells it: the text before
// the last delimiter, without the delimiters that end it (the root stays).
std::string FolderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    std::size_t end = slash;
    while (end > 0 && path[end - 1] == '/')
        --end;
    return std::string(path.substr(0, end == 0 ? 1 : end));
}

} // namespace

// Taken from the text of the data file's path: an open makes no path on
// the way.
TTableFiles::TTableFiles(const fs::path& dbFile)
    : folderText_(FolderOf(dbFile.native())), stem_(StemOf(dbFile.native())) {}

const std::vector<std::string>& TTableFiles::Names() const {
    if (!listed_)
        TakeListing(folderState_ ? plat::FolderNames(Folder(), *folderState_)
                                 : plat::FolderNames(Folder()));
    return names_;
}

void TTableFiles::TakeListing(const plat::TFolderNames& names) const {
    if (!names)
        return;
    const std::string prefix = stem_ + ".";
    // The prefix's dot must stand where it ends: most entries of a folder
    // are passed over by that byte alone (a listing is looked through at
    // every open and close that finds a table's files).
    for (const std::string& name : *names)
        if (name.size() > prefix.size() && name[stem_.size()] == '.' &&
            plat::SameFileName(std::string_view(name).substr(0, prefix.size()), prefix))
            names_.push_back(name);
    listed_ = true;
}

TTableFiles TTableFiles::WithDataFile(const fs::path& dbFile) && {
    stem_ = StemOf(dbFile.native());
    return std::move(*this);
}

TTableFiles TTableFiles::Renamed(const fs::path& dbFile) const {
    TTableFiles files(dbFile);
    files.listed_ = listed_;
    for (const std::string& name : TableFileNames())
        files.names_.push_back(RenamedFileName(name, stem_, files.stem_));
    return files;
}

// Only a folder whose syncs are deferred keeps its listing: where none is,
// the folder's path is not made to ask.
bool TTableFiles::FolderKept() const {
    if (folderKept_ < 0)
        return plat::AnySyncDeferred() && plat::FolderNamesKept(Folder());
    return folderKept_ == 1;
}

bool TTableFiles::HasJournal() const {
    if (listed_ || FolderKept())
        return !Find(".JNL").empty();
    const std::string journal = plat::JoinedPathText(std::string_view(folderText_), stem_) + ".JNL";
    return ::access(journal.c_str(), F_OK) == 0;
}

fs::path TTableFiles::Find(const std::string& ext) const {
    const std::string spelled = stem_ + ext;
    const std::string* found = nullptr;
    for (const std::string& name : Names()) {
        if (name == spelled)
            return plat::JoinedPathText(std::string_view(folderText_), name);
        if (plat::SameFileName(name, spelled) && (!found || name < *found))
            found = &name;
    }
    return found ? fs::path(plat::JoinedPathText(std::string_view(folderText_), *found))
                 : fs::path();
}

std::vector<std::pair<int, std::string>> TTableFiles::SecondaryFiles() const {
    std::vector<std::pair<int, std::string>> files;
    for (const std::string& name : Names()) {
        if (name.size() != stem_.size() + 4)
            continue;
        const std::string ext = name.substr(stem_.size() + 1);
        if ((ext[0] == 'X' || ext[0] == 'x') && (ext[1] == 'G' || ext[1] == 'g') &&
            HexDigit(ext[2]) >= 0)
            files.emplace_back(HexDigit(ext[2]), name);
        else if ((ext[0] == 'X' || ext[0] == 'x') && HexDigit(ext[1]) >= 0 && HexDigit(ext[2]) >= 0)
            files.emplace_back(100 + HexDigit(ext[1]) * 16 + HexDigit(ext[2]), name);
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> TTableFiles::TableFileNames() const {
    std::vector<std::string> files;
    for (const std::string& name : Names())
        if (IsTableFileName(name, stem_))
            files.push_back(name);
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<fs::path> TTableFiles::TemporaryFiles() const {
    std::vector<fs::path> files;
    for (const std::string& name : Names())
        if (name.find(".~", stem_.size() + 1) != std::string::npos)
            files.push_back(Folder() / name);
    return files;
}

} // namespace pdx
