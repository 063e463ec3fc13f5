#include "db51/ModelFolder.h"

#include "plat/Exceptions.h"
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace db51;

TEST(ModelFolderTest, NamesTheFolderWithOrWithoutTrailingDelimiter) {
    struct Case {
        fs::path Project;
        std::int32_t MapId;
        std::string Expected;
    };
    const Case cases[] = {
        {"/p", 255, "/p/000000FF.MAP/"},
        {"/p/", 255, "/p/000000FF.MAP/"},
        {"/p/q", 0x7ABCDEF0, "/p/q/7ABCDEF0.MAP/"},
        {"/p", -1, "/p/FFFFFFFF.MAP/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModelFolder(c.Project, c.MapId).string(), c.Expected) << c.Project;
        EXPECT_EQ(ModelFile(c.Project, "GROUPS.BTB", c.MapId).string(), c.Expected + "GROUPS.BTB");
    }
    EXPECT_EQ(IncludeDelimiter("/p").string(), "/p/");
    EXPECT_EQ(IncludeDelimiter("/p/").string(), "/p/");
}

TEST(ModelFolderTest, FindsAFolderSpeltInAnotherCase) {
    const TScratchDir project("db51_base");
    fs::create_directory(project.Path() / "000000ff.map");
    EXPECT_EQ(ModelFolder(project.Path(), 255), project.Path() / "000000ff.map/");
    ForceModelFolder(project.Path(), 255);
    EXPECT_FALSE(fs::exists(project.Path() / "000000FF.MAP"));
}

TEST(ModelFolderTest, ForceCreatesMissingParents) {
    const TScratchDir project("db51_base");
    const fs::path deep = project.Path() / "a" / "b";
    ForceModelFolder(deep, 31);
    EXPECT_TRUE(fs::is_directory(deep / "0000001F.MAP"));
    ForceModelFolder(deep, 31); // an existing folder is fine
}

TEST(ModelFolderTest, ForceRaisesNamingTheFolderItCannotCreate) {
    const TScratchDir project("db51_base");
    const fs::path blocker = project.Path() / "file";
    std::ofstream(blocker) << "not a folder";
    try {
        ForceModelFolder(blocker, 1);
        FAIL() << "no exception";
    } catch (const plat::Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Unable to create model folder " + (blocker / "00000001.MAP/").string());
    }
}
