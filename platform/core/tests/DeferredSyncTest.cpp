#include "plat/DeferredSync.h"

#include "plat/Exceptions.h"
#include "plat/Stream.h"
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <FileFaults.h>
#include <fstream>
#include <set>
#include <string>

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
        {staging, dir.Path() / "Noord_v5.22"},
        {staging / "", dir.Path() / "Noord_v5.22"},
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

// Every file and folder of the tree is synced, the folder itself last, also
// when the system refuses every request to start writing back early; a sync
// that fails raises, naming its file. More files than are held open at once
// are synced too.
TEST(DeferredSyncTest, SyncFolderTreeSyncsEachFileAndFolderAndReportsAFailedSync) {
    const TScratchDir dir;
    const fs::path tree = dir.Path() / "p";
    std::set<fs::path> expected{tree};
    for (int m = 0; m < 3; ++m) {
        const fs::path model = tree / ("0000000" + std::to_string(m) + ".MAP");
        fs::create_directories(model / "sub");
        expected.insert(model);
        expected.insert(model / "sub");
        for (int f = 0; f < 120; ++f) {
            const fs::path file = model / ("T" + std::to_string(f) + ".DB");
            std::ofstream(file) << f;
            expected.insert(file);
        }
    }
    fs::create_symlink(tree / "00000000.MAP" / "T0.DB", tree / "link");

    for (const bool hintsRefused : {false, true}) {
        SCOPED_TRACE(hintsRefused);
        std::vector<fs::path> synced;
        const TFileFaults faults(hintsRefused ? 1 : 0, [&](TFileStep step, const fs::path& file) {
            if (step == TFileStep::Sync)
                synced.push_back(file);
            return step == TFileStep::WritebackHint;
        });
        EXPECT_NO_THROW(SyncFolderTree(tree));
        EXPECT_EQ(std::set<fs::path>(synced.begin(), synced.end()), expected);
        EXPECT_EQ(synced.size(), expected.size()) << "each once";
        ASSERT_FALSE(synced.empty());
        EXPECT_EQ(synced.back(), tree);
        EXPECT_EQ(faults.Seen(), static_cast<int>(expected.size() - 1 - 3 * 2))
            << "a hint for each file, none for a folder";
    }

    for (const int failing : {1, 200, 300}) {
        SCOPED_TRACE(failing);
        std::vector<fs::path> synced;
        const TFileFaults faults(
            failing,
            [&](TFileStep step, const fs::path& file) {
                if (step == TFileStep::Sync)
                    synced.push_back(file);
                return step == TFileStep::Sync;
            },
            EIO, true);
        try {
            SyncFolderTree(tree);
            ADD_FAILURE() << "a failed sync went unreported";
        } catch (const EWriteError& error) {
            ASSERT_EQ(synced.size(), static_cast<std::size_t>(failing));
            EXPECT_NE(std::string(error.what()).find(synced.back().string()), std::string::npos)
                << error.what();
        }
    }
}

// A file named to be left out is not synced where it lies directly in the
// tree's folder, and is elsewhere; folders beyond those kept open from their
// listing are synced as well, each once.
TEST(DeferredSyncTest, SyncFolderTreeLeavesOutTheNamedFileAndSyncsManyFolders) {
    const TScratchDir dir;
    const fs::path tree = dir.Path() / "p";
    fs::create_directories(tree);
    std::ofstream(tree / ".~owner") << "x";
    std::set<fs::path> expected{tree};
    for (int m = 0; m < 300; ++m) {
        const fs::path model = tree / ("M" + std::to_string(m));
        fs::create_directories(model);
        std::ofstream(model / ".~owner") << m;
        expected.insert(model);
        expected.insert(model / ".~owner");
    }
    std::vector<fs::path> synced;
    const TFileFaults faults(0, [&](TFileStep step, const fs::path& file) {
        if (step == TFileStep::Sync)
            synced.push_back(file);
        return false;
    });
    EXPECT_NO_THROW(SyncFolderTree(tree, ".~owner"));
    EXPECT_EQ(std::set<fs::path>(synced.begin(), synced.end()), expected);
    EXPECT_EQ(synced.size(), expected.size()) << "each once";
    ASSERT_FALSE(synced.empty());
    EXPECT_EQ(synced.back(), tree);
}
