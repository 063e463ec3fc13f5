// The report of a repair of the update run's temporary copy ("PDREPAIR.LOG")
// as the run hands it to the user: the records the repair could not save,
// counted, and the report itself naming the user's old project rather than
// the temporary copy, which is gone by the time the user reads it.
#pragma once

#include <cstdint>
#include <filesystem>

namespace morvane {

struct TRepairLosses {
    std::int64_t Unsaved = 0;    // records not saved
    std::int64_t Incomplete = 0; // records saved with an empty value
};

// The records that the part of report from offset from on (the part the
// run's own repair added to it) says were not saved or saved incomplete.
// A report that cannot be read counts nothing.
TRepairLosses CountRepairLosses(const std::filesystem::path& report, std::uintmax_t from);

// Writes report to target (replacing it) with every mention of copyFolder
// naming oldFolder instead; answers false, leaving no target, when it cannot.
bool KeepRepairReport(const std::filesystem::path& report, const std::filesystem::path& target,
                      const std::filesystem::path& copyFolder,
                      const std::filesystem::path& oldFolder);

} // namespace morvane
