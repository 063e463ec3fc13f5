#include "plat/Settings.h"

#include "plat/Exceptions.h"
#include "plat/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using namespace plat;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = ProcessTempFolder() / "config";
        fs::remove_all(folder_);
        SetConfigFolder(folder_);
    }
    void TearDown() override { SetConfigFolder({}); }
    fs::path folder_;
};

const char* const kServerKey = "\\Software\\qarn\\Orvex\\ServerSettings";

} // namespace

TEST_F(SettingsTest, ConfigFolderPrecedence) {
    SetConfigFolder({});
    const char* names[] = {"ZT_CONFIG_DIR", "XDG_CONFIG_HOME", "HOME"};
    std::string saved[3];
    for (int i = 0; i < 3; ++i)
        saved[i] = std::getenv(names[i]) ? std::getenv(names[i]) : "";
    setenv("HOME", "/home/eng", 1);
    unsetenv("ZT_CONFIG_DIR");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(ConfigFolder(), fs::path("/home/eng/.config/zantor"));
    setenv("XDG_CONFIG_HOME", "/xdg", 1);
    EXPECT_EQ(ConfigFolder(), fs::path("/xdg/zantor"));
    setenv("ZT_CONFIG_DIR", "/ci/config", 1);
    EXPECT_EQ(ConfigFolder(), fs::path("/ci/config"));
    EXPECT_EQ(WindowsFolder(), ConfigFolder());
    SetConfigFolder("/set/by/test");
    EXPECT_EQ(ConfigFolder(), fs::path("/set/by/test"));
    for (int i = 0; i < 3; ++i)
        saved[i].empty() ? unsetenv(names[i]) : setenv(names[i], saved[i].c_str(), 1);
}

TEST_F(SettingsTest, KeysAreCreatedOnlyWhenAskedAndCompareWithoutCase) {
    TSettings settings;
    EXPECT_EQ(settings.FileName(), folder_ / "settings.ini");
    EXPECT_FALSE(settings.OpenKey(kServerKey, false));
    EXPECT_FALSE(fs::exists(settings.FileName()));
    EXPECT_TRUE(settings.OpenKey(kServerKey, true));
    EXPECT_EQ(settings.CurrentKey(), "Software\\qarn\\Orvex\\ServerSettings");

    TSettings other;
    EXPECT_TRUE(other.KeyExists("\\SOFTWARE\\Qarn\\orvex\\serversettings\\"));
    EXPECT_FALSE(other.KeyExists("\\Software\\qarn\\Orv"));
    EXPECT_TRUE(other.OpenKey("\\Software\\qarn\\Orvex", false)); // made with the key below
    EXPECT_TRUE(other.OpenKey("ServerSettings", false));          // below the current key
    EXPECT_EQ(other.CurrentKey(), "Software\\qarn\\Orvex\\ServerSettings");
}

TEST_F(SettingsTest, TypedValuesSurviveAndWrongTypeReadsAsAbsent) {
    TSettings settings;
    ASSERT_TRUE(settings.OpenKey(kServerKey, true));
    settings.WriteString("Server", "calc01");
    settings.WriteInteger("Port", 8040);
    settings.WriteString("Path", "\\\\srv\\c$\\zt\nline2 = a:b");
    settings.WriteInteger("port", -5); // same value, other case

    TSettings reader;
    ASSERT_TRUE(reader.OpenKey(kServerKey, false));
    EXPECT_EQ(reader.ReadString("SERVER"), "calc01");
    EXPECT_EQ(reader.ReadInteger("Port"), -5);
    EXPECT_EQ(reader.ReadString("Path"), "\\\\srv\\c$\\zt\nline2 = a:b");
    EXPECT_EQ(reader.ReadInteger("Server"), std::nullopt);
    EXPECT_EQ(reader.ReadString("Port"), std::nullopt);
    EXPECT_EQ(reader.ReadString("Absent"), std::nullopt);
    EXPECT_TRUE(reader.DeleteValue("server"));
    EXPECT_FALSE(reader.ValueExists("Server"));
    EXPECT_FALSE(reader.DeleteValue("Server"));

    // No temporary file is left beside the store.
    EXPECT_EQ(ListFolder(folder_).size(), 1u);
}

TEST_F(SettingsTest, WritesNeedAnOpenKeyAndAPlainName) {
    TSettings settings;
    EXPECT_THROW(settings.WriteString("Server", "x"), Exception);
    ASSERT_TRUE(settings.OpenKey(kServerKey, true));
    EXPECT_THROW(settings.WriteString("a=b", "x"), Exception);
    EXPECT_THROW(settings.WriteInteger("a\nb", 1), Exception);
}

TEST_F(SettingsTest, FailedWriteRaises) {
    std::ofstream(ProcessTempFolder() / "not-a-folder") << "x";
    TSettings settings(ProcessTempFolder() / "not-a-folder" / "settings.ini");
    EXPECT_THROW(settings.OpenKey(kServerKey, true), Exception);
    EXPECT_EQ(settings.CurrentKey(), "");
}
