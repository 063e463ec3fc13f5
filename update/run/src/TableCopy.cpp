#include "morvane/TableCopy.h"

#include <pdx/Errors.h>
#include <pdx/TableHold.h>
#include <plat/Files.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace morvane {

namespace {

// The name a table's files share: the file name up to its first dot, in capitals.
std::string TableKey(const fs::path& file) {
    std::string key = file.filename().string();
    key.resize(std::min(key.size(), key.find('.')));
    for (char& c : key)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

bool IsDataFile(const fs::path& file) {
    return plat::SameFileName(file.extension().string(), ".DB");
}

// The files of the table dbFile that lie among files (members, their
// positions) and what an unfinished write of it left, all copied under the
// table's hold.
bool CopyTable(pdx::TFolderLockFile& lockFile, const fs::path& dbFile,
               const std::vector<fs::path>& files, const std::vector<std::size_t>& members,
               const fs::path& toFolder, const TCopyFile& copyFile) {
    try {
        const pdx::TTableHold hold(lockFile, dbFile);
        std::vector<fs::path> copied;
        for (const std::size_t i : members) {
            // Listed before the hold: a file a write staged or a journal it
            // kept may be gone since, with that write done.
            if (!copyFile(files[i], toFolder / files[i].filename(), true))
                return false;
            copied.push_back(files[i].filename());
        }
        for (const fs::path& left : hold.UnfinishedWriteFiles())
            if (std::find(copied.begin(), copied.end(), left.filename()) == copied.end() &&
                !copyFile(left, toFolder / left.filename(), false))
                return false;
    } catch (const pdx::EDBEngineError&) {
        return false;
    }
    return true;
}

} // namespace

bool CopyFilesByTable(const std::vector<fs::path>& files, const fs::path& toFolder,
                      const TCopyFile& copyFile, const std::function<void(std::size_t)>& progress) {
    std::map<std::string, std::vector<std::size_t>> members;
    std::map<std::string, std::size_t> tables; // the data file of each
    for (std::size_t i = 0; i < files.size(); ++i) {
        members[TableKey(files[i])].push_back(i);
        if (IsDataFile(files[i]))
            tables.emplace(TableKey(files[i]), i);
    }
    std::vector<bool> done(files.size(), false);
    // The tables' holds go through the folder's one lock file.
    std::optional<pdx::TFolderLockFile> lockFile;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!done[i]) {
            const std::string key = TableKey(files[i]);
            const auto table = tables.find(key);
            if (table == tables.end()) {
                if (!copyFile(files[i], toFolder / files[i].filename(), false))
                    return false;
            } else {
                if (!lockFile)
                    lockFile.emplace(files[table->second].parent_path());
                if (!CopyTable(*lockFile, files[table->second], files, members[key], toFolder,
                               copyFile))
                    return false;
                for (const std::size_t member : members[key])
                    done[member] = true;
            }
        }
        progress(i);
    }
    return true;
}

} // namespace morvane
