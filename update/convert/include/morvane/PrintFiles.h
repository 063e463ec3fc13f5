// The print files of a 5.0 model ("XXXXXXXX.p??" in the project folder, the
// model id in eight upper-case hexadecimal digits) copied into the new model's
// folder under names made from each file's date: year-month-day-#N.prn, N
// counting from 1 past the names already taken.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace morvane {

// The first free name folder/"Y-M-D-#N.prn" (numbers without leading zeros,
// N from 1) for a file dated year, month, day.
std::filesystem::path NextPrintFileName(const std::filesystem::path& folder, int year, int month,
                                        int day);

// A print file that could not be copied: its name and the system's reason.
struct TFailedPrintFile {
    std::string Name;
    std::string Reason;

    bool operator==(const TFailedPrintFile&) const = default;
};

// Copies every print file of oldMapId from oldFolder into newFolder, in the
// order of their names, each dated by its modification day in local time.
// Answers the files that could not be copied (none of them is left behind
// in part); the others are copied whatever happens to those.
std::vector<TFailedPrintFile> CopyResultPrintFiles(const std::filesystem::path& oldFolder,
                                                   std::int32_t oldMapId,
                                                   const std::filesystem::path& newFolder);

} // namespace morvane
