// Whether this build's element table has its result tables: without them no
// project can be made or opened, and the tests that need one skip.
#pragma once

#include "db51/Elm_Pdx.h"
#include "db51/db_Pdx.h"

#include <filesystem>
#include <string>
#include <unistd.h>

namespace db51::test {

inline bool ResultTablesBuilt() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("db51_results_probe_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    bool built = true;
    {
        TZtWorkDatabase probe("PROBE");
        probe.Connect(folder);
        probe.CreateTables();
        try {
            probe.ElmTable()->CreateResultTable();
        } catch (const std::exception& error) {
            built =
                std::string(error.what()).find("not available in this build") == std::string::npos;
        }
        probe.FreeTables();
        probe.Disconnect();
    }
    std::filesystem::remove_all(folder);
    return built;
}

} // namespace db51::test
