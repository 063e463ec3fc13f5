#include <DatedFile.h>
#include <FileBytes.h>
#include <ScratchDir.h>
#include <morvane/PrintFiles.h>
#include <plat/SystemError.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

using namespace morvane;
namespace fs = std::filesystem;

namespace {

class PrintFiles : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = root_ / "old";
        new_ = root_ / "new";
        fs::create_directories(old_);
        fs::create_directories(new_);
    }

    TScratchDir scratch_{"printfiles"};
    const fs::path root_ = scratch_.Path();
    fs::path old_, new_;
};

TEST_F(PrintFiles, FilesOfOneDayAreNumberedInNameOrder) {
    WriteDatedFile(old_ / "0000000A.P01", "first", 2004, 3, 3);
    WriteDatedFile(old_ / "0000000a.p02", "second", 2004, 3, 3);
    WriteDatedFile(old_ / "0000000A.P03", "third", 2011, 12, 25);
    WriteDatedFile(old_ / "0000000B.P01", "other model", 2004, 3, 3);
    WriteDatedFile(old_ / "0000000A.DAT", "not a print file", 2004, 3, 3);

    EXPECT_TRUE(CopyResultPrintFiles(old_, 10, new_).empty());
    EXPECT_EQ(ReadFileBytes(new_ / "2004-3-3-#1.prn"), "first");
    EXPECT_EQ(ReadFileBytes(new_ / "2004-3-3-#2.prn"), "second");
    EXPECT_EQ(ReadFileBytes(new_ / "2011-12-25-#1.prn"), "third");
    EXPECT_EQ(std::distance(fs::directory_iterator(new_), fs::directory_iterator()), 3);
}

TEST_F(PrintFiles, ExistingNamesPushTheNumberOn) {
    std::ofstream(new_ / "2004-3-3-#1.PRN") << "kept";
    WriteDatedFile(old_ / "0000000A.P01", "first", 2004, 3, 3);
    EXPECT_TRUE(CopyResultPrintFiles(old_, 10, new_).empty());
    EXPECT_EQ(ReadFileBytes(new_ / "2004-3-3-#1.PRN"), "kept");
    EXPECT_EQ(ReadFileBytes(new_ / "2004-3-3-#2.prn"), "first");
}

TEST_F(PrintFiles, MissingTargetFolderFailsEveryCopy) {
    WriteDatedFile(old_ / "0000000A.P01", "first", 2004, 3, 3);
    WriteDatedFile(old_ / "0000000A.P02", "second", 2004, 3, 4);
    const std::vector<TFailedPrintFile> failed = CopyResultPrintFiles(old_, 10, root_ / "gone");
    const std::string reason = plat::SystemErrorText(ENOENT);
    EXPECT_EQ(failed,
              (std::vector<TFailedPrintFile>{{"0000000A.P01", reason}, {"0000000A.P02", reason}}));
}

} // namespace
