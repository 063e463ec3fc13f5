#include "appc/Server_Types.h"

#include "plat/Settings.h"
#include "qarn/L_Identity.h"

#include <cstdlib>
#include <exception>
#include <filesystem>

namespace appc {
namespace {

constexpr char kDelimiter = std::filesystem::path::preferred_separator;

std::string WithDelimiter(std::string folder) {
    if (folder.empty() || folder.back() != kDelimiter)
        folder += kDelimiter;
    return folder;
}

} // namespace

// Made before the start-up objects of a deliverable that starts this unit
// while it is being loaded (ZTS_DBUP50), whatever the order of its units.
std::string ServerTempDir __attribute__((init_priority(101)));
TServerRegistrySettings* ServerSettings = nullptr;
std::string LocalUserName __attribute__((init_priority(101)));
std::string LocalComputerName __attribute__((init_priority(101)));

std::string ComputeServerTempDir() {
    const char* temp = std::getenv("TEMP");
    if (!temp)
        temp = std::getenv("TMPDIR");
    return WithDelimiter(temp ? temp : "") + "Orvex" + kDelimiter;
}

TServerRegistrySettings::TServerRegistrySettings(plat::TSettings& store) : store_(store) {
    SetShareDir(ServerTempDir + "OrvexShare");
    defaultPort_ = 100;
    ReadFromRegistry();
}

void TServerRegistrySettings::ReadFromRegistry() {
    try {
        if (!store_.OpenKey(kServerSettingsKey, true))
            return;
        // A value of another type reads as absent and keeps the field.
        if (std::optional<std::string> share = store_.ReadString("ShareDir"))
            SetShareDir(*share);
        if (std::optional<std::int32_t> port = store_.ReadInteger("DefaultPort"))
            defaultPort_ = *port;
        store_.CloseKey();
    } catch (const std::exception&) {
        // A store that cannot be opened or created keeps the defaults.
        store_.CloseKey();
    }
}

void TServerRegistrySettings::SetShareDir(const std::string& folder) {
    shareDir_ = WithDelimiter(folder);
    clientsDir_ = shareDir_ + "Clients" + kDelimiter;
}

void StartUpServerSettings(plat::TSettings& store) {
    ServerTempDir = ComputeServerTempDir();
    ServerSettings = new TServerRegistrySettings(store);
    ServerSettings->ReadFromRegistry();
    LocalUserName = qarn::GetLogonUserName();
    LocalComputerName = qarn::GetLocalComputerName();
}

void ShutDownServerSettings() {
    delete ServerSettings;
    ServerSettings = nullptr;
    ServerTempDir.clear();
    LocalUserName.clear();
    LocalComputerName.clear();
}

} // namespace appc
