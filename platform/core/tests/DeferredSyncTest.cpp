#include "plat/DeferredSync.h"

#include "plat/Exceptions.h"
#include "plat/Stream.h"
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace plat;

TEST(DeferredSyncTest, OnlyFilesInsideADeferredFolderWhileTheScopeLasts) {
    const TScratchDir dir;
    const fs::path staging = dir.Path() / "new";
    {
        const TDeferredSyncScope scope;
        DeferSyncIn(staging / "");
        DeferSyncIn(dir.Path() / "copy");
        struct Case {
            fs::path File;
            bool Deferred;
        };
        const Case cases[] = {
            {staging / "DBID.DB", true},
            {staging / "00000004.MAP" / "ELEMENTS.BTB", true},
            {staging / "x" / ".." / "DBID.DB", true},
            {fs::path(staging.string() + "//DBID.DB"), true},
            {staging / "." / "00000004.MAP" / "", true},
            {staging / "00000004.MAP" / ".", true},
            {staging / "00000004.MAP" / "..", false}, // the folder itself
            {fs::relative(staging / "DBID.DB"), true},
            {dir.Path() / "copy" / "MAP.DB", true},
            {staging, false},                          // the folder itself
            {dir.Path() / "newer" / "DBID.DB", false}, // a name that only starts alike
            {staging / ".." / "DBID.DB", false},
            {dir.Path() / "other.db", false},
        };
        for (const Case& c : cases)
            EXPECT_EQ(IsSyncDeferred(c.File), c.Deferred) << c.File;
        {
            const TDeferredSyncScope inner;
            DeferSyncIn(dir.Path() / "other");
        }
        EXPECT_FALSE(IsSyncDeferred(dir.Path() / "other" / "a"));
        EXPECT_TRUE(IsSyncDeferred(staging / "DBID.DB"));
    }
    EXPECT_FALSE(IsSyncDeferred(staging / "DBID.DB"));
}

// A folder built under a hidden name tells where its files will lie once it
// is renamed; files elsewhere, also in a folder that keeps its name, stay as
// they are.
TEST(DeferredSyncTest, AFolderBuiltForAnotherNameAnswersWhereItsFilesWillLie) {
    const TScratchDir dir;
    const fs::path staging = dir.Path() / ".Noord_v5.22.~build";
    const TDeferredSyncScope scope;
    DeferSyncIn(dir.Path() / "copy");
    DeferSyncIn(staging, dir.Path() / "Noord_v5.22" / "");
    EXPECT_TRUE(IsSyncDeferred(staging / "MAPINFO.BTB"));
    struct Case {
        fs::path File;
        fs::path Published;
    };
    const Case cases[] = {
        {staging / "MAPINFO.BTB", dir.Path() / "Noord_v5.22" / "MAPINFO.BTB"},
        {staging / "00000004.MAP" / "x" / ".." / "ELEMENTS.BTB",
         dir.Path() / "Noord_v5.22" / "00000004.MAP" / "ELEMENTS.BTB"},
        {dir.Path() / "copy" / "MAP.DB", dir.Path() / "copy" / "MAP.DB"},
        {dir.Path() / "other.db", dir.Path() / "other.db"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PublishedPath(c.File), c.Published) << c.File;
}

TEST(DeferredSyncTest, SyncFolderTreeSyncsEveryFileAndRaisesOnAMissingFolder) {
    const TScratchDir dir;
    fs::create_directories(dir.Path() / "p" / "00000004.MAP");
    std::ofstream(dir.Path() / "p" / "DBID.DB") << "x";
    std::ofstream(dir.Path() / "p" / "00000004.MAP" / "ELEMENTS.BTB") << "y";
    EXPECT_NO_THROW(SyncFolderTree(dir.Path() / "p"));
    EXPECT_THROW(SyncFolderTree(dir.Path() / "missing"), std::exception);
}
