// Which 5.1 projects this library opens by their data version: 1035 and up
// directly; 1032 to 1034 only after the outside update module brought them up
// to date; 1031 and below (5.0 projects) never, those are for the update
// program. The identity table already refuses versions above 1035.
#pragma once

#include <cstdint>
#include <filesystem>

namespace db51 {

// Answers whether the project in projectPath, whose data version is version,
// may be opened, after telling the user why not. Versions 1032 to 1034 load the
// update module ZTS_DBUP from moduleFolder and let it update the project. Never
// raises.
bool PassVersionGate(std::int32_t version, const std::filesystem::path& projectPath,
                     const std::filesystem::path& moduleFolder);

// The folder the update module is loaded from: the folder of the system's
// libraries (this library's own).
std::filesystem::path UpdateModuleFolder();

} // namespace db51
