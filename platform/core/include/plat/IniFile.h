// Ini files with the semantics of the Windows profile functions: sections and
// keys are found without regard to case, the first of duplicate keys wins,
// values are trimmed and lose one pair of surrounding quotes, and a file name
// without a folder lives in the Windows folder (plat::WindowsFolder). The file
// itself is found without regard to the case of its name.
// Every call sees the file as it stands (its text is read again whenever the
// file's stamp differs from the one it was read at) and every write replaces
// it at once (through a sibling file renamed over it), so several objects on
// one file see each other's changes as they would there. A read-only file refuses
// every write, as it does there.
#pragma once

#include "plat/Exceptions.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace plat {

class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

class TIniFile {
public:
    explicit TIniFile(const std::filesystem::path& fileName);

    std::filesystem::path FileName() const;

    // Stored bytes of the value; defaultValue when the file, section or key is missing.
    std::string ReadString(const std::string& section, const std::string& ident,
                           const std::string& defaultValue) const;
    // Decimal or hexadecimal ("$" or "0x") text; defaultValue when it does not convert.
    std::int32_t ReadInteger(const std::string& section, const std::string& ident,
                             std::int32_t defaultValue) const;
    // An integer other than 0 is true.
    bool ReadBool(const std::string& section, const std::string& ident, bool defaultValue) const;

    // Write the value, creating the file, the section or the key as needed; a
    // key already written so (the same name and value) leaves the file as it
    // is. Raise EIniFileException "Unable to write to <file>" when the file
    // cannot be written, also for a value it holds already; the file is then
    // unchanged.
    void WriteString(const std::string& section, const std::string& ident,
                     const std::string& value);
    void WriteInteger(const std::string& section, const std::string& ident, std::int32_t value);
    void WriteBool(const std::string& section, const std::string& ident, bool value);

    // Key names of the section in file order (each name once).
    std::vector<std::string> ReadSection(const std::string& section) const;
    std::vector<std::string> ReadSections() const;
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& ident) const;
    void DeleteKey(const std::string& section, const std::string& ident);
    void EraseSection(const std::string& section);

private:
    std::vector<std::string> ReadLines() const;
    void RefuseReadOnly(const std::filesystem::path& fileName) const;
    void WriteLines(const std::vector<std::string>& lines);

    std::filesystem::path fileName_;
};

} // namespace plat
