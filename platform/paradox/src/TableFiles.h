// The files of one table as one listing of its folder shows them: an open
// lists the folder once and finds there, without regard to case, the
// journal, the blob, validity and index files and the temporary files a
// killed writer left, rather than looking each of them up on disk.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace pdx {

class TTableFiles {
public:
    TTableFiles() = default;
    // Lists the folder of dbFile (a table's data file) once.
    explicit TTableFiles(const std::filesystem::path& dbFile);
    // The same listing for dbFile, the name on disk of the data file this
    // listing was made for (spelled in another case).
    TTableFiles WithDataFile(const std::filesystem::path& dbFile) const;

    // The file of the table with extension ext (".MB", ".JNL", ".XG0", ...)
    // as FindFileNoCase finds it (the name spelled as the data file's stem
    // first); empty when there is none.
    std::filesystem::path Find(const std::string& ext) const;
    // The secondary index files (.XGn, and .Xnn numbered 100 + nn), by number.
    std::vector<std::pair<int, std::string>> SecondaryFiles() const;
    // The names of the table's own files (IsTableFileName), sorted.
    std::vector<std::string> TableFileNames() const;
    // Files written under a temporary name beside the table's files.
    std::vector<std::filesystem::path> TemporaryFiles() const;

private:
    std::filesystem::path folder_;
    std::string stem_;
    std::vector<std::string> names_; // entries starting with the stem and a dot
};

} // namespace pdx
