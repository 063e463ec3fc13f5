// The settings store that stands in for the registry: keys such as
// "\Software\qarn\Orvex\ServerSettings" holding typed values (strings and
// integers), kept in an ini-style file in the user's config folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The user's config folder: the folder set with SetConfigFolder, else
// $ZT_CONFIG_DIR, else $XDG_CONFIG_HOME/zantor, else ~/.config/zantor.
std::filesystem::path ConfigFolder();
// Overrides the config folder for this deliverable; an empty path goes back
// to the environment.
void SetConfigFolder(const std::filesystem::path& folder);
// Where the system keeps its product ini: the config folder.
std::filesystem::path WindowsFolder();

// A view of the store with a current key, as the system's code uses the
// registry. Every call sees the file as it stands (its text is read again
// whenever the file's stamp differs from the one it was read at); every
// change rewrites it atomically (a temporary file renamed over it), so other
// processes never see half a file.
class TSettings {
public:
    // The store "settings.ini" in the config folder, or the file given.
    TSettings();
    explicit TSettings(std::filesystem::path fileName);

    // Makes key current: a key starting with '\' is absolute, any other is
    // below the current key. Keys compare without regard to case. Answers
    // false, leaving the current key, when the key is absent and canCreate is
    // false; creates it otherwise.
    bool OpenKey(std::string_view key, bool canCreate);
    void CloseKey() { current_.clear(); }
    // The current key without leading '\'; empty when none is open.
    const std::string& CurrentKey() const { return current_; }
    bool KeyExists(std::string_view key) const;

    bool ValueExists(std::string_view name) const;
    // The value of the current key; nothing when it is absent or of another type.
    std::optional<std::string> ReadString(std::string_view name) const;
    std::optional<std::int32_t> ReadInteger(std::string_view name) const;
    // Raise plat::Exception without an open key, for a name holding '=' or a
    // line break, or when the file cannot be written.
    void WriteString(std::string_view name, std::string_view value);
    void WriteInteger(std::string_view name, std::int32_t value);
    bool DeleteValue(std::string_view name);

    const std::filesystem::path& FileName() const { return fileName_; }

private:
    struct TValue {
        std::string Name;
        std::string Type; // "sz" or "dword"
        std::string Data; // unescaped
    };
    struct TKey {
        std::string Name;
        std::vector<TValue> Values;
    };

    std::vector<TKey> Load() const;
    void Save(const std::vector<TKey>& keys) const;
    std::string KeyPath(std::string_view key) const;
    std::optional<TValue> Find(std::string_view name) const;
    void Write(std::string_view name, std::string type, std::string data);

    std::filesystem::path fileName_;
    std::string current_;
};

} // namespace plat
