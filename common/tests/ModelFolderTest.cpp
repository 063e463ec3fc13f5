#include "qarn/ModelFolder.h"

#include <ScratchDir.h>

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
