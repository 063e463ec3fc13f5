#include "plat/IniFile.h"

#include "plat/Settings.h"
#include <FileBytes.h>
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using namespace plat;

namespace {

ino_t FileInode(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

class IniFileTest : public ::testing::Test {
protected:
    fs::path Write(const std::string& name, const std::string& bytes) {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
        return folder_ / name;
    }
    TScratchDir scratch_{"zt-ini"};
    const fs::path folder_ = scratch_.Path();
};

} // namespace

TEST_F(IniFileTest, ReadsWithProfileRules) {
    const fs::path file = Write("Mixed.Ini", "; comment=no\r\n"
                                             "[Directories]\r\n"
                                             "  DatabaseDir =  C:\\Data\\  \r\n"
                                             "Quoted=\"  spaced \"\r\n"
                                             "databasedir=second\r\n"
                                             "Hex=$1F\r\n"
                                             "CHex=0x10\r\n"
                                             "Bad=12a\r\n"
                                             "Cp=\xE9t\xE9\r\n"
                                             "[Other]\n"
                                             "DatabaseDir=other\n");
    // The file name itself is found without regard to case.
    TIniFile ini(folder_ / "MIXED.INI");
    EXPECT_EQ(ini.FileName(), file);
    EXPECT_EQ(ini.ReadString("directories", "DATABASEDIR", "-"), "C:\\Data\\");
    EXPECT_EQ(ini.ReadString("Directories", "Quoted", "-"), "  spaced ");
    EXPECT_EQ(ini.ReadString("Directories", "Cp", "-"), "\xE9t\xE9");
    EXPECT_EQ(ini.ReadString("Directories", "Missing", "-"), "-");
    EXPECT_EQ(ini.ReadString("Nowhere", "DatabaseDir", "-"), "-");
    EXPECT_EQ(ini.ReadString("Other", "DatabaseDir", "-"), "other");
    EXPECT_EQ(ini.ReadInteger("Directories", "Hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("Directories", "CHex", 0), 16);
    EXPECT_EQ(ini.ReadInteger("Directories", "Bad", 7), 7);
    EXPECT_TRUE(ini.ReadBool("Directories", "Hex", false));
    EXPECT_TRUE(ini.ReadBool("Directories", "Missing", true));
    EXPECT_EQ(ini.ReadSection("DIRECTORIES"),
              (std::vector<std::string>{"DatabaseDir", "Quoted", "Hex", "CHex", "Bad", "Cp"}));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Directories", "Other"}));
    EXPECT_TRUE(ini.ValueExists("directories", "hex"));
    EXPECT_FALSE(TIniFile(folder_ / "absent.ini").SectionExists("Directories"));
}

TEST_F(IniFileTest, WritesKeepTheRestOfTheFile) {
    const fs::path file = Write("z.ini", "; kept\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    TIniFile ini(file);
    ini.WriteString("a", "X", "10");
    ini.WriteString("A", "new", "n");
    ini.WriteInteger("C", "z", -3);
    EXPECT_EQ(ReadFileBytes(file),
              "; kept\r\n[A]\r\nx=10\r\nnew=n\r\n\r\n[B]\r\ny=2\r\n\r\n[C]\r\nz=-3\r\n");
    ini.DeleteKey("B", "Y");
    ini.EraseSection("a");
    EXPECT_EQ(ReadFileBytes(file), "; kept\r\n[B]\r\n\r\n[C]\r\nz=-3\r\n");
}

// A value the file holds already, under any spelling of its section and
// key, is not written again: the file keeps its bytes and its inode.
TEST_F(IniFileTest, AValueHeldAlreadyLeavesTheFileAsItIs) {
    const fs::path file = Write("same.ini", "[A]\nx=1\n");
    const ino_t inode = FileInode(file);
    TIniFile ini(file);
    ini.WriteString("a", "X", "1");
    EXPECT_EQ(ReadFileBytes(file), "[A]\nx=1\n");
    EXPECT_EQ(FileInode(file), inode);
    ini.WriteString("A", "x", "2");
    EXPECT_EQ(ReadFileBytes(file), "[A]\r\nx=2\r\n");
}

TEST_F(IniFileTest, BareNameLivesInTheWindowsFolder) {
    SetConfigFolder(folder_ / "config");
    TIniFile ini("Zantor.INI");
    ini.WriteBool("Preferences", "ShowProjectInfo", true);
    EXPECT_EQ(ReadFileBytes(folder_ / "config" / "Zantor.INI"),
              "[Preferences]\r\nShowProjectInfo=1\r\n");
    // Another spelling of the name reaches the same file.
    EXPECT_TRUE(TIniFile("ZANTOR.ini").ReadBool("preferences", "showprojectinfo", false));
    SetConfigFolder({});
}

TEST_F(IniFileTest, ReadOnlyFileRefusesWritesAndStaysUnchanged) {
    const fs::path file = Write("ro.ini", "[A]\r\nx=1\r\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    TIniFile ini(file);
    // Also a value it holds already is refused.
    for (const char* value : {"2", "1"}) {
        try {
            ini.WriteString("A", "x", value);
            ADD_FAILURE() << "no exception for " << value;
        } catch (const EIniFileException& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + file.string());
        }
    }
    EXPECT_EQ(ReadFileBytes(file), "[A]\r\nx=1\r\n");
}

// A file read once it has stood unchanged for a while is not read again
// while it stays so; every way another writer changes it, even to the same
// size, is seen by the next call, through the ini reader and the settings
// store alike.
TEST_F(IniFileTest, ChangesByOthersAreSeenAfterAQuietSpell) {
    const fs::path inPlace = Write("inplace.ini", "[A]\nx=1\n");
    const fs::path renamed = Write("renamed.ini", "[A]\nx=1\n");
    const fs::path removed = Write("removed.ini", "[A]\nx=1\n");
    const fs::path settings = Write("settings.ini", "[Key]\nv=sz:one\n");
    // Files this old are past the clock tick in which a change could keep
    // their stamp.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    TSettings store(settings);
    ASSERT_TRUE(store.OpenKey("\\Key", false));
    for (const fs::path& file : {inPlace, renamed, removed})
        EXPECT_EQ(TIniFile(file).ReadString("A", "x", "-"), "1");
    EXPECT_EQ(store.ReadString("v"), "one");

    std::ofstream(inPlace, std::ios::binary | std::ios::in) << "[A]\nx=2\n";
    Write("renamed.new", "[A]\nx=3\n");
    fs::rename(folder_ / "renamed.new", renamed);
    fs::remove(removed);
    std::ofstream(settings, std::ios::binary | std::ios::in) << "[Key]\nv=sz:two\n";
    EXPECT_EQ(TIniFile(inPlace).ReadString("A", "x", "-"), "2");
    EXPECT_EQ(TIniFile(renamed).ReadString("A", "x", "-"), "3");
    EXPECT_EQ(TIniFile(removed).ReadString("A", "x", "-"), "-");
    EXPECT_EQ(store.ReadString("v"), "two");
}
