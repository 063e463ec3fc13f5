#include "plat/Settings.h"

#include "plat/Exceptions.h"
#include "plat/KeptText.h"
#include "plat/Text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace plat {

namespace {

fs::path& ConfigOverride() {
    static fs::path folder;
    return folder;
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Strips the '\' around a key and collapses doubled ones.
std::string NormalKey(std::string_view key) {
    std::string out;
    for (const char c : key)
        if (c != '\\' || (!out.empty() && out.back() != '\\'))
            out += c;
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

std::string Escape(std::string_view data) {
    std::string out;
    for (const char c : data) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string Unescape(std::string_view data) {
    std::string out;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '\\' && i + 1 < data.size()) {
            const char next = data[++i];
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            out += data[i];
        }
    }
    return out;
}

} // namespace

fs::path ConfigFolder() {
    if (!ConfigOverride().empty())
        return ConfigOverride();
    if (const std::string dir = Env("ZT_CONFIG_DIR"); !dir.empty())
        return dir;
    if (const std::string xdg = Env("XDG_CONFIG_HOME"); !xdg.empty())
        return fs::path(xdg) / "zantor";
    return fs::path(Env("HOME")) / ".config" / "zantor";
}

void SetConfigFolder(const fs::path& folder) {
    ConfigOverride() = folder;
}

fs::path WindowsFolder() {
    return ConfigFolder();
}

TSettings::TSettings() : fileName_(ConfigFolder() / "settings.ini") {}

TSettings::TSettings(fs::path fileName) : fileName_(std::move(fileName)) {}

std::vector<TSettings::TKey> TSettings::Load() const {
    std::vector<TKey> keys;
    std::istringstream in(KeptFileText(fileName_));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            keys.push_back({line.substr(1, line.size() - 2), {}});
            continue;
        }
        const std::size_t equals = line.find('=');
        const std::size_t colon = line.find(':', equals);
        if (keys.empty() || equals == std::string::npos || colon == std::string::npos)
            continue; // not a value line: ignored as ini readers do
        keys.back().Values.push_back({line.substr(0, equals),
                                      line.substr(equals + 1, colon - equals - 1),
                                      Unescape(std::string_view(line).substr(colon + 1))});
    }
    return keys;
}

void TSettings::Save(const std::vector<TKey>& keys) const {
    std::ostringstream text;
    for (const TKey& key : keys) {
        text << '[' << key.Name << "]\n";
        for (const TValue& value : key.Values)
            text << value.Name << '=' << value.Type << ':' << Escape(value.Data) << '\n';
        text << '\n';
    }
    const std::string bytes = text.str();
    std::error_code ec;
    fs::create_directories(fileName_.parent_path(), ec);
    const fs::path temp = fileName_.string() + ".tmp-" + std::to_string(getpid());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    for (std::size_t done = 0; written && done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        written = n > 0;
        done += written ? static_cast<std::size_t>(n) : 0;
    }
    written = written && fsync(fd) == 0;
    const int error = errno;
    if (fd >= 0)
        close(fd);
    if (!written || rename(temp.c_str(), fileName_.c_str()) != 0) {
        const std::string reason = std::strerror(written ? errno : error);
        unlink(temp.c_str());
        throw Exception("Cannot write settings to " + fileName_.string() + ": " + reason);
    }
}

std::string TSettings::KeyPath(std::string_view key) const {
    if (!key.empty() && key.front() == '\\')
        return NormalKey(key);
    return NormalKey(current_.empty() ? std::string(key) : current_ + "\\" + std::string(key));
}

bool TSettings::KeyExists(std::string_view key) const {
    // As in the registry, making a key makes the keys above it.
    const std::string path = KeyPath(key);
    for (const TKey& k : Load())
        if (SameText(k.Name, path) ||
            (k.Name.size() > path.size() && k.Name[path.size()] == '\\' &&
             SameText(std::string_view(k.Name).substr(0, path.size()), path)))
            return true;
    return false;
}

bool TSettings::OpenKey(std::string_view key, bool canCreate) {
    const std::string path = KeyPath(key);
    if (path.find_first_of("[]\r\n") != std::string::npos)
        return false;
    if (!KeyExists("\\" + path)) {
        if (!canCreate)
            return false;
        std::vector<TKey> keys = Load();
        keys.push_back({path, {}});
        Save(keys);
    }
    current_ = path;
    return true;
}

std::optional<TSettings::TValue> TSettings::Find(std::string_view name) const {
    if (current_.empty())
        return std::nullopt;
    for (const TKey& key : Load())
        if (SameText(key.Name, current_))
            for (const TValue& value : key.Values)
                if (SameText(value.Name, name))
                    return value;
    return std::nullopt;
}

bool TSettings::ValueExists(std::string_view name) const {
    return Find(name).has_value();
}

std::optional<std::string> TSettings::ReadString(std::string_view name) const {
    const auto value = Find(name);
    if (!value || value->Type != "sz")
        return std::nullopt;
    return value->Data;
}

std::optional<std::int32_t> TSettings::ReadInteger(std::string_view name) const {
    const auto value = Find(name);
    std::int32_t number;
    if (!value || value->Type != "dword" || !TryStrToInt(value->Data, number))
        return std::nullopt;
    return number;
}

void TSettings::Write(std::string_view name, std::string type, std::string data) {
    if (current_.empty())
        throw Exception("No settings key is open to write \"" + std::string(name) + "\"");
    if (name.find_first_of("=\r\n") != std::string::npos || (!name.empty() && name[0] == '['))
        throw Exception("Invalid settings value name \"" + std::string(name) + "\"");
    std::vector<TKey> keys = Load();
    TKey* key = nullptr;
    for (TKey& k : keys)
        if (SameText(k.Name, current_))
            key = &k;
    if (!key) // another process removed the key since it was opened
        key = &keys.emplace_back(TKey{current_, {}});
    for (TValue& value : key->Values)
        if (SameText(value.Name, name)) {
            value.Type = std::move(type);
            value.Data = std::move(data);
            Save(keys);
            return;
        }
    key->Values.push_back({std::string(name), std::move(type), std::move(data)});
    Save(keys);
}

void TSettings::WriteString(std::string_view name, std::string_view value) {
    Write(name, "sz", std::string(value));
}

void TSettings::WriteInteger(std::string_view name, std::int32_t value) {
    Write(name, "dword", std::to_string(value));
}

bool TSettings::DeleteValue(std::string_view name) {
    std::vector<TKey> keys = Load();
    for (TKey& key : keys)
        if (SameText(key.Name, current_))
            for (auto it = key.Values.begin(); it != key.Values.end(); ++it)
                if (SameText(it->Name, name)) {
                    key.Values.erase(it);
                    Save(keys);
                    return true;
                }
    return false;
}

} // namespace plat
