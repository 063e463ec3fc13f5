// The library's last-project setting (Directories/DatabaseDir), which the
// project selection starts from: set by an open, a compression into the
// archive and a decompression in place.
#pragma once

#include <plat/DeferredSync.h>
#include <qarn/L_Ini.h>

#include <filesystem>

namespace db51 {

// Names folder as the last project. A project built in a staging folder
// (plat/DeferredSync.h) stands under no name of its own until it is
// published: it is not named, so that a run that ends before leaves the
// setting naming no folder that does not exist. Its publisher names it.
inline void WriteDatabaseDir(const std::filesystem::path& folder) {
    if (plat::PublishedPath(folder) == folder)
        qarn::TIniFiles().WriteString("Directories", "DatabaseDir", folder.string(),
                                      qarn::imUserOrInstallation);
}

} // namespace db51
