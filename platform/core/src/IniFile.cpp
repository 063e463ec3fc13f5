#include "plat/IniFile.h"

#include "plat/Files.h"
#include "plat/KeptText.h"
#include "plat/Settings.h"
#include "plat/Text.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <unistd.h>

namespace plat {
namespace {

bool SameIniName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::string_view TrimBlanks(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The section name of a "[name]" line.
std::optional<std::string_view> SectionOf(std::string_view line) {
    line = TrimBlanks(line);
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return TrimBlanks(line.substr(1, close - 1));
}

// The key name of a "key=value" line; comment lines hold no key.
std::optional<std::string_view> KeyOf(std::string_view line) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    const std::string_view key = TrimBlanks(line.substr(0, equals));
    if (key.empty() || key.front() == ';')
        return std::nullopt;
    return key;
}

std::string ValueOf(std::string_view line) {
    std::string_view value = TrimBlanks(line.substr(line.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

// Where a section's lines lie: its header line and the line after its last key.
struct TSectionSpan {
    std::size_t Header;
    std::size_t End;
};

std::optional<TSectionSpan> FindSection(const std::vector<std::string>& lines,
                                        std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionOf(lines[i]);
        if (!name || !SameIniName(*name, section))
            continue;
        std::size_t end = i + 1;
        for (std::size_t j = i + 1; j < lines.size() && !SectionOf(lines[j]); ++j)
            if (KeyOf(lines[j]))
                end = j + 1;
        return TSectionSpan{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<std::string>& lines, const TSectionSpan& span,
                                   std::string_view ident) {
    for (std::size_t i = span.Header + 1; i < span.End; ++i)
        if (const auto key = KeyOf(lines[i]); key && SameIniName(*key, ident))
            return i;
    return std::nullopt;
}

} // namespace

TIniFile::TIniFile(const std::filesystem::path& fileName)
    : fileName_(fileName.has_parent_path() ? fileName : WindowsFolder() / fileName) {}

// The file as it is spelt on disk, or as given when it does not exist yet.
std::filesystem::path TIniFile::FileName() const {
    return ResolveForCreate(fileName_);
}

std::vector<std::string> TIniFile::ReadLines() const {
    std::vector<std::string> lines;
    std::istringstream in(KeptFileText(FileName()));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A read-only ini file cannot be written, as on the system it comes from.
void TIniFile::RefuseReadOnly(const std::filesystem::path& fileName) const {
    std::error_code ignored;
    const auto status = std::filesystem::status(fileName, ignored);
    if (std::filesystem::exists(status) &&
        (status.permissions() & std::filesystem::perms::owner_write) ==
            std::filesystem::perms::none)
        throw EIniFileException("Unable to write to " + fileName.string());
}

// Writes a sibling file and renames it over the ini file, so that a failed
// write leaves the old file as it was.
void TIniFile::WriteLines(const std::vector<std::string>& lines) {
    const std::filesystem::path fileName = FileName();
    RefuseReadOnly(fileName);
    std::error_code ignored;
    std::filesystem::create_directories(fileName.parent_path(), ignored);
    std::filesystem::path temp = fileName;
    temp += ".~" + std::to_string(::getpid());
    bool written = false;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines)
            out << line << "\r\n";
        out.flush();
        written = out.good();
    }
    std::error_code error;
    if (written)
        std::filesystem::rename(temp, fileName, error);
    if (!written || error) {
        std::filesystem::remove(temp, ignored);
        throw EIniFileException("Unable to write to " + fileName.string());
    }
}

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& defaultValue) const {
    const std::vector<std::string> lines = ReadLines();
    const auto span = FindSection(lines, section);
    if (!span)
        return defaultValue;
    const auto key = FindKey(lines, *span, ident);
    return key ? ValueOf(lines[*key]) : defaultValue;
}

std::int32_t TIniFile::ReadInteger(const std::string& section, const std::string& ident,
                                   std::int32_t defaultValue) const {
    std::int32_t value = 0;
    return TryStrToInt(ReadString(section, ident, ""), value) ? value : defaultValue;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& ident,
                        bool defaultValue) const {
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& ident,
                           const std::string& value) {
    std::vector<std::string> lines = ReadLines();
    const auto span = FindSection(lines, section);
    if (!span) {
        if (!lines.empty() && !TrimBlanks(lines.back()).empty())
            lines.emplace_back();
        lines.push_back("[" + section + "]");
        lines.push_back(ident + "=" + value);
    } else if (const auto key = FindKey(lines, *span, ident)) {
        std::string line = std::string(*KeyOf(lines[*key])) + "=" + value;
        if (line == lines[*key]) {
            // The file holds the value as written already: it stays as it
            // is, unless it is read-only, which refuses the write all the same.
            RefuseReadOnly(FileName());
            return;
        }
        lines[*key] = std::move(line);
    } else {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(span->End), ident + "=" + value);
    }
    WriteLines(lines);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& ident,
                            std::int32_t value) {
    WriteString(section, ident, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
    const std::vector<std::string> lines = ReadLines();
    std::vector<std::string> names;
    const auto span = FindSection(lines, section);
    if (!span)
        return names;
    for (std::size_t i = span->Header + 1; i < span->End; ++i) {
        const auto key = KeyOf(lines[i]);
        if (!key)
            continue;
        bool seen = false;
        for (const std::string& name : names)
            seen = seen || SameIniName(name, *key);
        if (!seen)
            names.emplace_back(*key);
    }
    return names;
}

std::vector<std::string> TIniFile::ReadSections() const {
    std::vector<std::string> names;
    for (const std::string& line : ReadLines())
        if (const auto name = SectionOf(line))
            names.emplace_back(*name);
    return names;
}

bool TIniFile::SectionExists(const std::string& section) const {
    return FindSection(ReadLines(), section).has_value();
}

bool TIniFile::ValueExists(const std::string& section, const std::string& ident) const {
    const std::vector<std::string> lines = ReadLines();
    const auto span = FindSection(lines, section);
    return span && FindKey(lines, *span, ident);
}

void TIniFile::DeleteKey(const std::string& section, const std::string& ident) {
    std::vector<std::string> lines = ReadLines();
    const auto span = FindSection(lines, section);
    if (!span)
        return;
    const auto key = FindKey(lines, *span, ident);
    if (!key)
        return;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*key));
    WriteLines(lines);
}

void TIniFile::EraseSection(const std::string& section) {
    std::vector<std::string> lines = ReadLines();
    const auto span = FindSection(lines, section);
    if (!span)
        return;
    std::size_t end = span->Header + 1;
    while (end < lines.size() && !SectionOf(lines[end]))
        ++end;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(span->Header),
                lines.begin() + static_cast<std::ptrdiff_t>(end));
    WriteLines(lines);
}

} // namespace plat
