#include "db50/DatabaseObject.h"

namespace db50 {

std::string& LastProjectFolder() {
    static std::string folder;
    return folder;
}

std::filesystem::path ProjectFolderOf(TDataTypesbaseAbstract& database) {
    std::filesystem::path path;
    database.GetProjectPath(path);
    return path;
}

std::filesystem::path ConnectedOrLastFolder(const std::optional<std::filesystem::path>& path) {
    if (path)
        return *path;
    std::error_code error;
    const std::filesystem::path last = LastProjectFolder();
    return !last.empty() && std::filesystem::is_directory(last, error) ? last
                                                                       : std::filesystem::path();
}

} // namespace db50
