#include "qarn/L_Ini.h"

#include "plat/Text.h"
#include "qarn/InstallFolders.h"
#include "qarn/L_FileUtils.h"
#include "qarn/L_Identity.h"

#include <algorithm>

namespace qarn {
namespace {

// Macros that name further macros are followed this deep; a chain that goes
// deeper (one that refers back to itself) leaves the value unexpanded.
constexpr int kMaxMacroDepth = 16;
constexpr std::size_t kMaxMacroNameLength = 20;

bool IsDelimiter(char c) {
    return c == '\\' || c == '/';
}

} // namespace

TRegIniFiles::TRegIniFiles(const std::filesystem::path& userIni,
                           const std::filesystem::path& installationIni)
    : userIni_(std::make_unique<plat::TIniFile>(userIni)),
      installationIni_(std::make_unique<plat::TIniFile>(installationIni)) {}

TIniFiles::TIniFiles()
    : TIniFiles(Identity().ProductName + ".INI",
                GetDataFolder() / (Identity().ProductShortName + "-IMP.INI")) {}

TIniFiles::TIniFiles(const std::filesystem::path& userIni,
                     const std::filesystem::path& installationIni)
    : TRegIniFiles(userIni, installationIni) {}

bool TIniFiles::HasKey(const plat::TIniFile& file, const std::string& section,
                       const std::string& ident) {
    const std::vector<std::string> names = file.ReadSection(section);
    return std::any_of(names.begin(), names.end(),
                       [&ident](const std::string& name) { return plat::SameText(name, ident); });
}

const plat::TIniFile* TIniFiles::FileToRead(const std::string& section, const std::string& ident,
                                            std::uint8_t mode) {
    switch (mode) {
    case imUser:
        return &UserIni();
    case imInstallation:
        return &InstallationIni();
    case imUserOrInstallation:
        return HasKey(UserIni(), section, ident) ? &UserIni() : &InstallationIni();
    default:
        return nullptr;
    }
}

std::string TIniFiles::ReadString(const std::string& section, const std::string& ident,
                                  const std::string& defaultValue, std::uint8_t mode) {
    const auto value = ReadExpanded(section, ident, defaultValue, mode, 0);
    if (value)
        return *value;
    const plat::TIniFile* file = FileToRead(section, ident, mode);
    return file ? file->ReadString(section, ident, defaultValue) : defaultValue;
}

std::optional<std::string> TIniFiles::ReadExpanded(const std::string& section,
                                                   const std::string& ident,
                                                   const std::string& defaultValue,
                                                   std::uint8_t mode, int depth) {
    const plat::TIniFile* file = FileToRead(section, ident, mode);
    const std::string value = file ? file->ReadString(section, ident, defaultValue) : defaultValue;
    return ExpandIniMacros(value, section, depth);
}

// Replaces the first macro of value: "<Windows>" by the Windows folder, any
// other "<Name>" by the expanded value of Name in the same section (mode 2).
// Answers nothing when the chain of macros is too deep.
std::optional<std::string> TIniFiles::ExpandIniMacros(const std::string& value,
                                                      const std::string& section, int depth) {
    const std::size_t open = value.find('<');
    const std::size_t close = value.find('>');
    std::size_t nameStart = 0;
    if (open != std::string::npos) {
        if (close == std::string::npos || close < open)
            return value;
        nameStart = open + 1;
    } else if (close == std::string::npos || close < 1) {
        return value;
    }
    const std::string name =
        value.substr(nameStart, std::min(close - nameStart, kMaxMacroNameLength));

    std::string replacement;
    if (plat::SameText(name, "Windows")) {
        replacement = GetWindowsFolder().string();
    } else {
        if (depth >= kMaxMacroDepth)
            return std::nullopt;
        const auto expanded = ReadExpanded(section, name, "", imUserOrInstallation, depth + 1);
        if (!expanded)
            return std::nullopt;
        replacement = *expanded;
    }
    if (replacement.empty())
        return value;

    std::string before = open == std::string::npos ? std::string() : value.substr(0, open);
    std::string after = value.substr(close + 1);
    if (IsDelimiter(replacement.back()) && !after.empty() && IsDelimiter(after.front()))
        after.erase(0, 1);
    if (IsDelimiter(replacement.front()) && !before.empty() && IsDelimiter(before.back()))
        before.pop_back();
    return before + replacement + after;
}

std::int32_t TIniFiles::ReadInteger(const std::string& section, const std::string& ident,
                                    std::int32_t defaultValue, std::uint8_t mode) {
    const plat::TIniFile* file = FileToRead(section, ident, mode);
    return file ? file->ReadInteger(section, ident, defaultValue) : defaultValue;
}

bool TIniFiles::ReadBool(const std::string& section, const std::string& ident, bool defaultValue,
                         std::uint8_t mode) {
    const plat::TIniFile* file = FileToRead(section, ident, mode);
    return file ? file->ReadBool(section, ident, defaultValue) : defaultValue;
}

std::unique_ptr<TZtStringList> TIniFiles::ReadSection(const std::string& section,
                                                      std::uint8_t mode) {
    std::vector<std::string> names;
    const auto merge = [&names](const std::vector<std::string>& more) {
        for (const std::string& name : more)
            if (std::none_of(names.begin(), names.end(), [&name](const std::string& known) {
                    return plat::SameText(known, name);
                }))
                names.push_back(name);
    };
    if (mode == imUser || mode == imUserOrInstallation)
        merge(UserIni().ReadSection(section));
    if (mode == imInstallation || mode == imUserOrInstallation)
        merge(InstallationIni().ReadSection(section));
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return plat::LowerCase(a) < plat::LowerCase(b);
    });
    auto list = std::make_unique<TZtStringList>();
    for (const std::string& name : names)
        list->Add(name);
    return list;
}

template <typename Write> void TIniFiles::WriteByMode(std::uint8_t mode, Write write) {
    switch (mode) {
    case imUser:
        write(UserIni());
        break;
    case imInstallation:
        write(InstallationIni());
        break;
    case imUserOrInstallation:
        try {
            write(UserIni());
        } catch (const plat::EIniFileException&) {
            write(InstallationIni());
        }
        break;
    default:
        break;
    }
}

void TIniFiles::WriteString(const std::string& section, const std::string& ident,
                            const std::string& value, std::uint8_t mode) {
    WriteByMode(mode, [&](plat::TIniFile& file) { file.WriteString(section, ident, value); });
}

void TIniFiles::WriteInteger(const std::string& section, const std::string& ident,
                             std::int32_t value, std::uint8_t mode) {
    WriteByMode(mode, [&](plat::TIniFile& file) { file.WriteInteger(section, ident, value); });
}

} // namespace qarn
