// The product's two ini files: the user's product ini in the Windows folder
// (ProductName + ".INI") and the installation ini beside the program
// (ProductShortName + "-IMP.INI"). Every call chooses its file by an ini mode;
// values read as text may hold one macro in angle brackets, followed through
// at most 16 macros (a chain that refers back to itself stays unexpanded).
// A write in mode 2 that the user's ini refuses (a read-only file) goes to
// the installation ini.
#pragma once

#include "plat/IniFile.h"
#include "qarn/SafeClass.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace qarn {

// Which file a call reads or writes.
enum TIniMode : std::uint8_t {
    imUser = 0,         // the user's product ini
    imInstallation = 1, // the installation ini
    // Reading: the user ini when its section holds the key, else the
    // installation ini. Writing: the user ini, or the installation ini when
    // the user ini cannot be written.
    imUserOrInstallation = 2,
};

// Holds the user ini and the installation ini.
class TRegIniFiles {
public:
    virtual ~TRegIniFiles() = default;

    plat::TIniFile& UserIni() { return *userIni_; }
    plat::TIniFile& InstallationIni() { return *installationIni_; }

protected:
    TRegIniFiles(const std::filesystem::path& userIni,
                 const std::filesystem::path& installationIni);

private:
    std::unique_ptr<plat::TIniFile> userIni_;
    std::unique_ptr<plat::TIniFile> installationIni_;
};

class TIniFiles : public TRegIniFiles {
public:
    // The product ini and the installation ini of this deliverable's identity.
    TIniFiles();
    // The two files at the given places.
    TIniFiles(const std::filesystem::path& userIni, const std::filesystem::path& installationIni);

    // The value by mode (defaultValue when missing or for an unknown mode),
    // with its first macro expanded.
    std::string ReadString(const std::string& section, const std::string& ident,
                           const std::string& defaultValue, std::uint8_t mode);
    std::int32_t ReadInteger(const std::string& section, const std::string& ident,
                             std::int32_t defaultValue, std::uint8_t mode);
    bool ReadBool(const std::string& section, const std::string& ident, bool defaultValue,
                  std::uint8_t mode);
    // A new list of the section's key names, sorted without regard to case;
    // mode 2 merges the user ini's names with the installation ini's.
    std::unique_ptr<TZtStringList> ReadSection(const std::string& section, std::uint8_t mode);
    // Unknown modes write nothing.
    void WriteString(const std::string& section, const std::string& ident, const std::string& value,
                     std::uint8_t mode);
    void WriteInteger(const std::string& section, const std::string& ident, std::int32_t value,
                      std::uint8_t mode);

    static bool HasKey(const plat::TIniFile& file, const std::string& section,
                       const std::string& ident);

private:
    // The file a read of section/ident uses under mode, or null for an unknown mode.
    const plat::TIniFile* FileToRead(const std::string& section, const std::string& ident,
                                     std::uint8_t mode);
    std::optional<std::string> ReadExpanded(const std::string& section, const std::string& ident,
                                            const std::string& defaultValue, std::uint8_t mode,
                                            int depth);
    std::optional<std::string> ExpandIniMacros(const std::string& value, const std::string& section,
                                               int depth);
    template <typename Write> void WriteByMode(std::uint8_t mode, Write write);
};

} // namespace qarn
