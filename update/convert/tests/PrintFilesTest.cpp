#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <morvane/PrintFiles.h>
#include <utime.h>

using namespace morvane;
namespace fs = std::filesystem;

namespace {

class PrintFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char Template[] = "/tmp/printfilesXXXXXX";
        Root = mkdtemp(Template);
        Old = Root / "old";
        New = Root / "new";
        fs::create_directories(Old);
        fs::create_directories(New);
    }
    void TearDown() override {
        std::error_code Error;
        fs::remove_all(Root, Error);
    }

    // A file with Text, dated noon local time of the day.
    static void MakeFile(const fs::path& Name, const std::string& Text, int Year, int Month,
                         int Day) {
        std::ofstream(Name) << Text;
        std::tm Local{};
        Local.tm_year = Year - 1900;
        Local.tm_mon = Month - 1;
        Local.tm_mday = Day;
        Local.tm_hour = 12;
        Local.tm_isdst = -1;
        const std::time_t Time = std::mktime(&Local);
        const utimbuf Times{Time, Time};
        ASSERT_EQ(utime(Name.c_str(), &Times), 0);
    }

    static std::string Read(const fs::path& Name) {
        std::ifstream In(Name);
        return std::string(std::istreambuf_iterator<char>(In), {});
    }

    fs::path Root, Old, New;
};

TEST(PrintFileMask, IsTheModelIdInEightUpperCaseHexDigits) {
    EXPECT_EQ(PrintFileMask(10), "0000000A.p??");
    EXPECT_EQ(PrintFileMask(0x1ABCDEF), "01ABCDEF.p??");
}

TEST_F(PrintFiles, FilesOfOneDayAreNumberedInNameOrder) {
    MakeFile(Old / "0000000A.P01", "first", 2004, 3, 3);
    MakeFile(Old / "0000000a.p02", "second", 2004, 3, 3);
    MakeFile(Old / "0000000A.P03", "third", 2011, 12, 25);
    MakeFile(Old / "0000000B.P01", "other model", 2004, 3, 3);
    MakeFile(Old / "0000000A.DAT", "not a print file", 2004, 3, 3);

    EXPECT_TRUE(CopyResultPrintFiles(Old, 10, New).empty());
    EXPECT_EQ(Read(New / "2004-3-3-#1.prn"), "first");
    EXPECT_EQ(Read(New / "2004-3-3-#2.prn"), "second");
    EXPECT_EQ(Read(New / "2011-12-25-#1.prn"), "third");
    EXPECT_EQ(std::distance(fs::directory_iterator(New), fs::directory_iterator()), 3);
}

TEST_F(PrintFiles, ExistingNamesPushTheNumberOn) {
    std::ofstream(New / "2004-3-3-#1.PRN") << "kept";
    MakeFile(Old / "0000000A.P01", "first", 2004, 3, 3);
    EXPECT_TRUE(CopyResultPrintFiles(Old, 10, New).empty());
    EXPECT_EQ(Read(New / "2004-3-3-#1.PRN"), "kept");
    EXPECT_EQ(Read(New / "2004-3-3-#2.prn"), "first");
}

TEST_F(PrintFiles, MissingTargetFolderFailsEveryCopy) {
    MakeFile(Old / "0000000A.P01", "first", 2004, 3, 3);
    MakeFile(Old / "0000000A.P02", "second", 2004, 3, 4);
    const std::vector<std::string> Failed = CopyResultPrintFiles(Old, 10, Root / "gone");
    EXPECT_EQ(Failed, (std::vector<std::string>{"0000000A.P01", "0000000A.P02"}));
}

} // namespace
