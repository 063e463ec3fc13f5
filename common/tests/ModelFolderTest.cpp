#include "qarn/ModelFolder.h"

#include <FileBytes.h>
#include <ScratchDir.h>
#include <plat/Files.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(ModelFolder, NamesTheModelIdInEightHexDigits) {
    EXPECT_EQ(qarn::ModelFolderName(255), "000000FF.MAP");
    EXPECT_EQ(qarn::ModelFolderName(0x7ABCDEF0), "7ABCDEF0.MAP");
    EXPECT_EQ(qarn::ModelFolderName(-1), "FFFFFFFF.MAP");
}

TEST(ModelFolder, FindsAFolderSpeltInAnotherCaseElseNamesItAsMade) {
    const TScratchDir project("model_folder");
    EXPECT_EQ(qarn::ModelFolder(project.Path(), 255), project.Path() / "000000FF.MAP");
    fs::create_directory(project.Path() / "000000ff.map");
    EXPECT_EQ(qarn::ModelFolder(project.Path(), 255), project.Path() / "000000ff.map");
}

TEST(ModelFolder, PrintFilesAreFoundInAnyLetterCase) {
    const TScratchDir project("model_folder");
    for (const char* name : {"0000000A.P01", "0000000a.p02", "0000000A.MAP", "0000001A.P01"})
        WriteFileBytes(project.Path() / name, "x");
    EXPECT_EQ(qarn::PrintFileMask(10), "0000000A.p??");
    std::vector<std::string> names;
    for (const plat::TFileEntry& entry : plat::ListFolder(project.Path(), qarn::PrintFileMask(10)))
        names.push_back(entry.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"0000000A.P01", "0000000a.p02"}));
}
