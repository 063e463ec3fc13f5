/*
 * Finds the library and data folders from paths given relative to the running program's folder. It
 * falls back to the program's folder when the candidate is not a directory. Each result is worked
 * out once, on its first call.
 */
#include "qarn/InstallFolders.h"

#include "qarn/L_FileUtils.h"

namespace qarn {

namespace fs = std::filesystem;

namespace {

fs::path InstallationFolder(const char* relativeToProgram) {
    const fs::path program = GetApplicationFolder();
    const fs::path installed = (program / relativeToProgram).lexically_normal();
    std::error_code error;
    // An error from is_directory counts as not a directory, so the program folder is also used
    // when the path cannot be checked.
    return fs::is_directory(installed, error) ? installed : program;
}

} // namespace

fs::path GetLibraryFolder() {
    static const fs::path folder = InstallationFolder(ZT_LIBRARY_FOLDER_FROM_PROGRAM);
    return folder;
}

fs::path GetDataFolder() {
    static const fs::path folder = InstallationFolder(ZT_DATA_FOLDER_FROM_PROGRAM);
    return folder;
}

} // namespace qarn
