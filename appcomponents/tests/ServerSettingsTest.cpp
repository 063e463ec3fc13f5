/*
 * Checks the server settings: the temp folder derived from TEMP, the share folder, clients folder
 * and default port read from a settings store with their defaults, and the start-up and shut-down
 * of the global settings. Before each test the fixture points TEMP at a fixed folder, removes the
 * settings file from the process temp folder and sets ServerTempDir. After each test it restores
 * TEMP and clears ServerTempDir.
 */
#include "appc/Server_Types.h"
#include "plat/Files.h"
#include "plat/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using namespace appc;

namespace {

class ServerSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // getenv may return null, so an unset TEMP is saved as empty, and TearDown then unsets it
        // again.
        saved_ = std::getenv("TEMP") ? std::getenv("TEMP") : "";
        setenv("TEMP", "/var/tmp/work", 1);
        file_ = plat::ProcessTempFolder() / "server-settings.ini";
        fs::remove(file_);
        // The expected defaults below all lie under this folder, so it must be set before any
        // settings are read.
        ServerTempDir = ComputeServerTempDir();
    }
    void TearDown() override {
        saved_.empty() ? unsetenv("TEMP") : setenv("TEMP", saved_.c_str(), 1);
        ServerTempDir.clear();
    }
    std::string saved_;
    fs::path file_;
};

TEST_F(ServerSettingsTest, TempDirFromTheEnvironment) {
    // "Orvex/" is appended, and a trailing delimiter in TEMP is not doubled.
    EXPECT_EQ(ComputeServerTempDir(), "/var/tmp/work/Orvex/");
    setenv("TEMP", "/var/tmp/work/", 1);
    EXPECT_EQ(ComputeServerTempDir(), "/var/tmp/work/Orvex/");
}

TEST_F(ServerSettingsTest, ValuesOfTheStore) {
    using TWrite = std::function<void(plat::TSettings&)>;
    // Missing or empty keys give a share of ServerTempDir + "OrvexShare/" and port 100. A
    // delimiter is added to a share that lacks one, an empty share becomes "/", and ClientsDir is
    // always the share plus "Clients/". Values of the wrong type are ignored, and port 0 is kept.
    struct TCase {
        const char* Name;
        TWrite Write; // null: the key stays absent
        const char* ShareDir;
        const char* ClientsDir;
        std::int32_t Port;
    } cases[] = {
        {"absent key", nullptr, "/var/tmp/work/Orvex/OrvexShare/",
         "/var/tmp/work/Orvex/OrvexShare/Clients/", 100},
        {"empty key", [](plat::TSettings&) {}, "/var/tmp/work/Orvex/OrvexShare/",
         "/var/tmp/work/Orvex/OrvexShare/Clients/", 100},
        {"share without delimiter",
         [](plat::TSettings& s) { s.WriteString("ShareDir", "/srv/calc"); }, "/srv/calc/",
         "/srv/calc/Clients/", 100},
        {"share with delimiter",
         [](plat::TSettings& s) { s.WriteString("ShareDir", "/srv/calc/"); }, "/srv/calc/",
         "/srv/calc/Clients/", 100},
        {"empty share", [](plat::TSettings& s) { s.WriteString("ShareDir", ""); }, "/", "/Clients/",
         100},
        {"port 0", [](plat::TSettings& s) { s.WriteInteger("DefaultPort", 0); },
         "/var/tmp/work/Orvex/OrvexShare/", "/var/tmp/work/Orvex/OrvexShare/Clients/", 0},
        {"both",
         [](plat::TSettings& s) {
             s.WriteString("ShareDir", "/srv/calc");
             s.WriteInteger("DefaultPort", 8081);
         },
         "/srv/calc/", "/srv/calc/Clients/", 8081},
        {"wrong types",
         [](plat::TSettings& s) {
             s.WriteInteger("ShareDir", 7);
             s.WriteString("DefaultPort", "8081");
         },
         "/var/tmp/work/Orvex/OrvexShare/", "/var/tmp/work/Orvex/OrvexShare/Clients/", 100},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from a store with no file.
        fs::remove(file_);
        plat::TSettings store(file_);
        if (c.Write) {
            // The true argument makes the key when it is missing.
            ASSERT_TRUE(store.OpenKey(kServerSettingsKey, true));
            c.Write(store);
            store.CloseKey();
        }
        TServerRegistrySettings settings(store);
        EXPECT_EQ(settings.ShareDir(), c.ShareDir);
        EXPECT_EQ(settings.ClientsDir(), c.ClientsDir);
        EXPECT_EQ(settings.DefaultPort(), c.Port);
        // Reading makes the key when it is absent.
        EXPECT_TRUE(store.KeyExists(kServerSettingsKey));
    }
}

TEST_F(ServerSettingsTest, UnwritableStoreKeepsTheDefaults) {
    // The store's file lies below a plain file, so the key cannot be made.
    std::ofstream(plat::ProcessTempFolder() / "not-a-folder") << "x";
    // The store's path runs through a plain file, so no key can be made and reads fall back to the
    // defaults.
    plat::TSettings store(plat::ProcessTempFolder() / "not-a-folder" / "settings.ini");
    TServerRegistrySettings settings(store);
    EXPECT_EQ(settings.ShareDir(), "/var/tmp/work/Orvex/OrvexShare/");
    EXPECT_EQ(settings.DefaultPort(), 100);
}

TEST_F(ServerSettingsTest, StartUpAndShutDown) {
    plat::TSettings store(file_);
    ASSERT_TRUE(store.OpenKey(kServerSettingsKey, true));
    store.WriteInteger("DefaultPort", 9000);
    store.CloseKey();

    // Start-up sets ServerTempDir, ServerSettings and both local names. Shut-down clears all four.
    StartUpServerSettings(store);
    ASSERT_NE(ServerSettings, nullptr);
    EXPECT_EQ(ServerTempDir, "/var/tmp/work/Orvex/");
    EXPECT_EQ(ServerSettings->DefaultPort(), 9000);
    EXPECT_FALSE(LocalUserName.empty());
    EXPECT_FALSE(LocalComputerName.empty());

    ShutDownServerSettings();
    EXPECT_EQ(ServerSettings, nullptr);
    EXPECT_TRUE(ServerTempDir.empty());
    EXPECT_TRUE(LocalUserName.empty());
    EXPECT_TRUE(LocalComputerName.empty());
}

} // namespace
