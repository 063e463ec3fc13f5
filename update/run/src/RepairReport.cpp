#include "morvane/RepairReport.h"

#include <plat/Stream.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace morvane {

namespace {

// The head of the report's table of the records each table lost: a row per
// table follows, its records not saved, then those saved incomplete, then the
// table's name.
constexpr std::string_view kLossesHead = "Niet gered  Onvolledig  Tabel";
// A report is a few lines per damaged table; one larger than this is not
// read whole.
constexpr std::uintmax_t kMaxReportBytes = std::uintmax_t{64} << 20;

// The report's bytes, when it can be read and is of a size a report has.
std::optional<std::string> ReadReport(const fs::path& report) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(report, error);
    if (error || size > kMaxReportBytes)
        return std::nullopt;
    try {
        plat::TFileStream stream(report, plat::fmOpenRead);
        std::string text(static_cast<std::size_t>(size), '\0');
        text.resize(static_cast<std::size_t>(
            stream.Read(text.data(), static_cast<std::int64_t>(text.size()))));
        return text;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::int64_t SaturatingAdd(std::int64_t total, std::int64_t count) {
    return count > std::numeric_limits<std::int64_t>::max() - total
               ? std::numeric_limits<std::int64_t>::max()
               : total + count;
}

// Reads one number of a row, after its blanks; false when there is none.
bool ReadCount(std::string_view& row, std::int64_t& count) {
    while (!row.empty() && row.front() == ' ')
        row.remove_prefix(1);
    const auto [end, error] = std::from_chars(row.data(), row.data() + row.size(), count);
    if (error != std::errc() || end == row.data() || count < 0)
        return false;
    row.remove_prefix(static_cast<std::size_t>(end - row.data()));
    return true;
}

// Adds the counts of one row of the losses table to losses; false when the
// line is no such row (the table has ended).
bool CountRow(std::string_view row, TRepairLosses& losses) {
    std::int64_t unsaved = 0;
    std::int64_t incomplete = 0;
    if (!ReadCount(row, unsaved) || !ReadCount(row, incomplete) || row.substr(0, 2) != "  ")
        return false;
    losses.Unsaved = SaturatingAdd(losses.Unsaved, unsaved);
    losses.Incomplete = SaturatingAdd(losses.Incomplete, incomplete);
    return true;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty() || from == to)
        return;
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string FolderText(const fs::path& folder) {
    std::string text = folder.string();
    while (text.size() > 1 && text.back() == fs::path::preferred_separator)
        text.pop_back();
    return text;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

TRepairLosses CountRepairLosses(const fs::path& report, std::uintmax_t from) {
    TRepairLosses losses;
    const std::optional<std::string> text = ReadReport(report);
    if (!text || from >= text->size())
        return losses;
    std::string_view rest = std::string_view(*text).substr(static_cast<std::size_t>(from));
    bool inTable = false;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        inTable = line == kLossesHead || (inTable && CountRow(line, losses));
    }
    return losses;
}

bool KeepRepairReport(const fs::path& report, const fs::path& target, const fs::path& copyFolder,
                      const fs::path& oldFolder) {
    std::optional<std::string> text = ReadReport(report);
    if (!text)
        return false;
    // The report names the copy's folder as given and, where it says where it
    // was written, in lower case.
    const std::string copy = FolderText(copyFolder);
    const std::string old = FolderText(oldFolder);
    ReplaceAll(*text, copy, old);
    ReplaceAll(*text, Lower(copy), old);
    try {
        plat::TFileStream stream(target, plat::fmCreate);
        stream.WriteBuffer(text->data(), static_cast<std::int64_t>(text->size()));
        stream.Flush();
        return true;
    } catch (const std::exception&) {
        std::error_code error;
        fs::remove(target, error);
        return false;
    }
}

} // namespace morvane
