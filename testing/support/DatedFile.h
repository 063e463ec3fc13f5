// A file with a given modification day, for tests of code that orders or names
// files by their date.
#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

// Writes text to file and dates it noon local time of the day.
inline void WriteDatedFile(const std::filesystem::path& file, const std::string& text, int year,
                           int month, int day) {
    std::ofstream(file) << text;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    const std::time_t time = std::mktime(&local);
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::from_sys(
                                               std::chrono::system_clock::from_time_t(time)));
}
