#include "plat/Settings.h"
#include "qarn/InstallFolders.h"
#include "qarn/L_FileUtils.h"
#include "qarn/L_Identity.h"
#include "qarn/L_Ini.h"
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace qarn;

namespace {

class IniTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder_ / "windows");
        fs::create_directories(folder_ / "program");
        plat::SetConfigFolder(folder_ / "windows");
    }
    void TearDown() override { plat::SetConfigFolder({}); }

    void WriteUser(const std::string& text) {
        std::ofstream(folder_ / "windows" / "Zantor.INI", std::ios::binary) << text;
    }
    void WriteInstallation(const std::string& text) {
        std::ofstream(folder_ / "program" / "ZT-IMP.INI", std::ios::binary) << text;
    }
    TIniFiles Files() { return TIniFiles("Zantor.INI", folder_ / "program" / "ZT-IMP.INI"); }

    TScratchDir scratch_{"zt-lini"};
    const fs::path folder_ = scratch_.Path();
};

std::vector<std::string> Lines(const TZtStringList& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i)
        lines.push_back(list.Get(i));
    return lines;
}

} // namespace

TEST_F(IniTest, MacroExpansion) {
    WriteUser("[Directories]\r\n"
              "DatabaseDir=<Windows>\\Projects\r\n"
              "Root=C:\\Data\\\r\n"
              "Work=<Root>\\Work\r\n"
              "Deeper=<Work>\\x\r\n"
              "Lost=<Unknown>\\x\r\n"
              "Two=a<Root>b<Work>c\r\n"
              "Self=<Self>\\x\r\n"
              "Ping=<Pong>\\a\r\n"
              "Pong=<Ping>\\b\r\n"
              "Bare=Root>\\y\r\n"
              "Long=<Root>" +
              std::string(300, 'z') + "\r\n");
    const std::string windows = GetWindowsFolder().string();
    const struct {
        const char* Ident;
        std::string Expected;
    } cases[] = {
        {"DatabaseDir", windows + "\\Projects"},
        {"Work", "C:\\Data\\Work"},
        {"Deeper", "C:\\Data\\Work\\x"},
        {"Lost", "<Unknown>\\x"},
        {"Two", "aC:\\Data\\b<Work>c"},
        {"Self", "<Self>\\x"},
        {"Ping", "<Pong>\\a"},
        {"Bare", "C:\\Data\\y"},
        {"Long", "C:\\Data\\" + std::string(300, 'z')},
    };
    TIniFiles ini = Files();
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadString("Directories", c.Ident, "", imUser), c.Expected) << c.Ident;
    EXPECT_EQ(ini.ReadString("Directories", "Missing", "<Root>d", imUser), "C:\\Data\\d");
}

TEST_F(IniTest, ModesChooseTheFile) {
    WriteUser("[S]\r\nBoth=user\r\nEmpty=\r\nNum=5\r\n");
    WriteInstallation("[S]\r\nBoth=inst\r\nEmpty=inst\r\nOnly=inst\r\nNum=9\r\nFlag=1\r\n");
    TIniFiles ini = Files();
    const struct {
        const char* Ident;
        std::uint8_t Mode;
        const char* Expected;
    } cases[] = {
        {"Both", imUser, "user"}, {"Both", imInstallation, "inst"},
        {"Both", 2, "user"},      {"Empty", 2, ""},
        {"Only", 2, "inst"},      {"Only", imUser, "def"},
        {"Both", 3, "def"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadString("S", c.Ident, "def", c.Mode), c.Expected)
            << c.Ident << " " << int(c.Mode);
    EXPECT_EQ(ini.ReadInteger("S", "Num", 0, 2), 5);
    EXPECT_EQ(ini.ReadInteger("S", "Num", 0, 1), 9);
    EXPECT_EQ(ini.ReadInteger("S", "Num", 4, 7), 4);
    EXPECT_TRUE(ini.ReadBool("S", "Flag", false, 2));
    EXPECT_FALSE(ini.ReadBool("S", "Flag", false, 0));
}

TEST_F(IniTest, WritesByModeFallBackToTheInstallationIni) {
    TIniFiles ini = Files();
    ini.WriteString("S", "A", "user", imUser);
    ini.WriteInteger("S", "B", 7, imInstallation);
    ini.WriteString("S", "C", "never", 5);
    EXPECT_EQ(ini.ReadString("S", "A", "", 2), "user");
    EXPECT_EQ(ini.ReadInteger("S", "B", 0, 2), 7);
    EXPECT_EQ(ini.ReadString("S", "C", "none", 2), "none");

    // A user ini that cannot be written sends mode 2 writes to the installation ini.
    fs::permissions(folder_ / "windows" / "Zantor.INI", fs::perms::owner_read);
    ini.WriteString("S", "D", "fallback", 2);
    EXPECT_EQ(ini.ReadString("S", "D", "", imInstallation), "fallback");
    EXPECT_THROW(ini.WriteString("S", "D", "x", imUser), plat::EIniFileException);
}

TEST_F(IniTest, ReadSectionMergesWithoutRegardToCase) {
    WriteUser("[R]\r\nA=1\r\nb=2\r\n");
    WriteInstallation("[R]\r\nB=3\r\nc=4\r\n");
    TIniFiles ini = Files();
    EXPECT_EQ(Lines(*ini.ReadSection("R", 2)), (std::vector<std::string>{"A", "b", "c"}));
    EXPECT_EQ(Lines(*ini.ReadSection("r", 1)), (std::vector<std::string>{"B", "c"}));
    EXPECT_EQ(Lines(*ini.ReadSection("R", 0)), (std::vector<std::string>{"A", "b"}));
    EXPECT_EQ(ini.ReadSection("R", 4)->Count(), 0);
    EXPECT_TRUE(TIniFiles::HasKey(ini.UserIni(), "r", "B"));
    EXPECT_FALSE(TIniFiles::HasKey(ini.UserIni(), "R", "c"));
}

TEST_F(IniTest, DefaultFilesFollowTheIdentity) {
    const TIdentity saved = Identity();
    SetProductIdentity("V5.22");
    TIniFiles ini;
    EXPECT_EQ(ini.UserIni().FileName(), folder_ / "windows" / "Zantor.INI");
    EXPECT_EQ(ini.InstallationIni().FileName(), GetDataFolder() / "ZT-IMP.INI");
    // Whatever the case of the product name, the same product ini is used.
    WriteUser("[S]\r\nK=v\r\n");
    Identity().ProductName = "ZANTOR";
    EXPECT_EQ(TIniFiles().ReadString("S", "K", "", imUser), "v");
    Identity() = saved;
}
