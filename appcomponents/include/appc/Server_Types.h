// Settings of the calculation server, read from the settings store at start-up,
// and the names of the local user and computer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace plat {
class TSettings;
}

namespace appc {

// The key under the current user that holds the server settings.
inline constexpr const char* kServerSettingsKey = "\\Software\\qarn\\Orvex\\ServerSettings";

class TServerRegistrySettings {
public:
    // The share folder in the server's temporary folder and port 100, then
    // what the settings store holds.
    explicit TServerRegistrySettings(plat::TSettings& store);

    // Takes "ShareDir" and "DefaultPort" where the store holds them as a
    // string and an integer; other values keep the fields. The key is made
    // when absent; a store that cannot be read or written keeps the fields.
    void ReadFromRegistry();
    // Sets the share folder to folder with a trailing delimiter; the clients' folder follows it.
    void SetShareDir(const std::string& folder);

    const std::string& ShareDir() const { return shareDir_; }
    const std::string& ClientsDir() const { return clientsDir_; }
    std::int32_t DefaultPort() const { return defaultPort_; }

private:
    plat::TSettings& store_;
    std::string shareDir_;
    std::string clientsDir_;
    std::int32_t defaultPort_ = 100;
};

// The globals of the settings unit, set by StartUpServerSettings.
extern std::string ServerTempDir;
extern TServerRegistrySettings* ServerSettings;
extern std::string LocalUserName;
extern std::string LocalComputerName;

// "TEMP" (else "TMPDIR") with a trailing delimiter, then "Orvex" and a
// delimiter.
std::string ComputeServerTempDir();

// Start-up and shut-down of the settings unit, once per deliverable: the
// settings object reads the store (twice, as the unit always did) and the two
// names are fetched; shut-down frees it and empties the globals.
void StartUpServerSettings(plat::TSettings& store);
void ShutDownServerSettings();

} // namespace appc
