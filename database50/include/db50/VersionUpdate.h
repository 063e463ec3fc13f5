// Bringing an older 5.0 project up to the last 5.0 data version when it is
// opened: the version-update library (ZTS_DBUP50) is loaded from the program's
// folder, checked and run on the project folder, and freed again on every path.
// It runs under the project lock. Tests build stand-in libraries
// (database50/tests/dbup) into folders of their own and point
// TDataTypesbase::ModuleFolder at them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace db50 {

enum class TUpdateModuleResult {
    Updated,    // the library brought the project up to date
    NotUpdated, // the library answered False (after its own message)
    Missing,    // no library file in the folder
    Refused,    // not loadable, an export missing, or another product number
};

// The version-update library's file in moduleFolder: the product short form
// + "S_DBUP50.DLL", under the name rule of libraries loaded by name.
std::filesystem::path UpdateModuleFile(const std::filesystem::path& moduleFolder);

// Loads the version-update library of moduleFolder, looks up its three exports
// and, when it is of this product, runs it on projectFolder with the library's
// status line and application. An exception raised by the run passes on after
// the library has been freed.
TUpdateModuleResult RunUpdateModule(const std::filesystem::path& projectFolder,
                                    const std::filesystem::path& moduleFolder);

// The project steps the version check needs from its project object.
struct TVersionCheckSteps {
    std::function<bool()> LockDatabase;
    std::function<void()> UnlockDatabase;
    std::function<std::int32_t()> DatabaseType;
    // The check of every model's kid ids after an update (status text
    // "Controleren modellen...").
    std::function<void()> CheckModels;
};

// The version check of an opened project whose data version is dataVersion:
// passes at once at the last version; otherwise runs the version-update
// library under the project lock and shows why an update was not possible.
bool CheckProjectVersion(const std::filesystem::path& projectFolder, std::int32_t dataVersion,
                         const TVersionCheckSteps& steps,
                         const std::filesystem::path& moduleFolder);

// The data version in the identity table of folder; 0 when it cannot be read.
std::int32_t ReadDataVersion(const std::filesystem::path& folder);

} // namespace db50
