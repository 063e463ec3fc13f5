#include "plat/DeferredSync.h"

#include "plat/Exceptions.h"
#include "plat/Files.h"
#include "plat/Stream.h"
#include <FileFaults.h>
#include <ScratchDir.h>
#include <StandingDescriptors.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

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
        for (const Case& c : cases) {
            EXPECT_EQ(IsSyncDeferred(c.File), c.Deferred) << c.File;
            // Taken as a folder, its files are deferred as a file in it is.
            EXPECT_EQ(IsSyncDeferredInside(c.File), IsSyncDeferred(c.File / "_")) << c.File;
        }
        EXPECT_TRUE(IsSyncDeferredInside(staging));
        EXPECT_FALSE(IsSyncDeferredInside(dir.Path()));
        {
            const TDeferredSyncScope inner;
            DeferSyncIn(dir.Path() / "other");
        }
        EXPECT_FALSE(IsSyncDeferred(dir.Path() / "other" / "a"));
        EXPECT_TRUE(IsSyncDeferred(staging / "DBID.DB"));
    }
    EXPECT_FALSE(IsSyncDeferred(staging / "DBID.DB"));
}

// A list inherited from whoever started the process (set by another process,
// so without this one's stamp) defers nothing here, and a folder this process
// defers is added to a list of its own.
TEST(DeferredSyncTest, AListInheritedFromAnotherProcessDefersNothing) {
    const TScratchDir dir;
    const TDeferredSyncScope scope;
    ::setenv("ZT_DEFERRED_SYNC", ("#1\n" + dir.Path().string()).c_str(), 1);
    EXPECT_FALSE(AnySyncDeferred());
    EXPECT_FALSE(IsSyncDeferred(dir.Path() / "DBID.DB"));
    EXPECT_FALSE(IsSyncDeferredInside(dir.Path()));
    DeferSyncIn(dir.Path() / "new", dir.Path() / "Noord");
    EXPECT_FALSE(IsSyncDeferred(dir.Path() / "other" / "DBID.DB"));
    EXPECT_TRUE(IsSyncDeferred(dir.Path() / "new" / "DBID.DB"));
    EXPECT_EQ(PublishedPath(dir.Path() / "new" / "DBID.DB"), dir.Path() / "Noord" / "DBID.DB");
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

namespace {

// Writes text to file and flushes it, as the writers of a project's files do.
void WriteFlushed(const fs::path& file, const std::string& text = "x") {
    TFileStream stream(file, fmCreate);
    stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    stream.Flush();
}

// A fault seam that records each sync and counts, at the first writeback
// hint (when a batch's files are open), the descriptors held.
struct TSyncWatch {
    std::vector<fs::path> Synced;
    int OpenAtHint = -1;
    TFileFaults Faults{0, [this](TFileStep step, const fs::path& file) {
                           if (step == TFileStep::Sync)
                               Synced.push_back(file);
                           if (step == TFileStep::WritebackHint && OpenAtHint < 0)
                               OpenAtHint = ztsupport::OpenDescriptors();
                           return false;
                       }};
};

// A folder built to be published, made in a scratch folder, and the
// descriptors the process held before the test made any.
class PublishedFolderSyncTest : public ::testing::Test {
protected:
    static fs::path Made(const fs::path& folder) {
        fs::create_directories(folder);
        return folder;
    }
    const TScratchDir dir_;
    const fs::path tree_ = Made(dir_.Path() / "staging");
    const int before_ = ztsupport::OpenDescriptors();
};

} // namespace

// A file flushed in a folder built to be published leaves one descriptor
// (however often it is flushed), which the pass syncs through instead of
// opening the file again; one whose name another file has taken by a
// rename, or that is deleted, is passed over. Every descriptor is closed
// when the pass ends. A folder that is thrown away keeps none.
TEST_F(PublishedFolderSyncTest,
       AFlushedFileOfAFolderToBePublishedIsSyncedThroughTheDescriptorItLeft) {
    fs::create_directories(tree_ / "sub");
    fs::create_directories(dir_.Path() / "copy");
    const TDeferredSyncScope scope;
    DeferSyncIn(dir_.Path() / "copy");
    DeferSyncIn(tree_, dir_.Path() / "published");
    WriteFlushed(dir_.Path() / "copy" / "T.DB");
    EXPECT_EQ(ztsupport::OpenDescriptors(), before_);
    {
        TFileStream stream(tree_ / "T.DB", fmCreate);
        stream.WriteBuffer("ab", 2);
        stream.Flush();
        stream.WriteBuffer("c", 1);
        stream.Flush();
    }
    WriteFlushed(tree_ / "sub" / "U.DB");
    WriteFlushed(tree_ / "replaced.DB");
    WriteFlushed(tree_ / "deleted.DB");
    EXPECT_EQ(ztsupport::OpenDescriptors(), before_ + 4);
    std::ofstream(tree_ / "plain.txt") << "p";
    std::ofstream(tree_ / "new.DB") << "n";
    fs::rename(tree_ / "new.DB", tree_ / "replaced.DB");
    fs::remove(tree_ / "deleted.DB");

    TSyncWatch watch;
    SyncFolderTree(tree_);
    const std::set<fs::path> expected{tree_,
                                      tree_ / "sub",
                                      tree_ / "T.DB",
                                      tree_ / "sub" / "U.DB",
                                      tree_ / "replaced.DB",
                                      tree_ / "plain.txt"};
    EXPECT_EQ(std::set<fs::path>(watch.Synced.begin(), watch.Synced.end()), expected);
    EXPECT_EQ(watch.Synced.size(), expected.size());
    // Opened: the tree's two folders, plain.txt and the replacing file.
    EXPECT_EQ(watch.OpenAtHint, before_ + 4 + 4);
    EXPECT_EQ(ztsupport::OpenDescriptors(), before_);
}

// A sync through a kept descriptor that fails raises naming its file, and
// the pass still closes every kept descriptor; so does a scope that ends
// without a pass (a failed run removes its folder), while the descriptors
// an enclosing scope's folder kept stay for its pass.
TEST_F(PublishedFolderSyncTest, KeptDescriptorsAreClosedWhenTheSyncFailsOrNoPassComes) {
    const fs::path other = dir_.Path() / "other";
    fs::create_directories(other);
    {
        const TDeferredSyncScope scope;
        DeferSyncIn(tree_, dir_.Path() / "published");
        WriteFlushed(tree_ / "A.DB");
        WriteFlushed(tree_ / "B.DB");
        {
            const TDeferredSyncScope inner;
            DeferSyncIn(other, dir_.Path() / "published2");
            WriteFlushed(other / "C.DB");
            EXPECT_EQ(ztsupport::OpenDescriptors(), before_ + 3);
        }
        EXPECT_EQ(ztsupport::OpenDescriptors(), before_ + 2);
        const TFileFaults faults(
            1,
            [&](TFileStep step, const fs::path& file) {
                return step == TFileStep::Sync && file == tree_ / "B.DB";
            },
            EIO);
        try {
            SyncFolderTree(tree_);
            ADD_FAILURE() << "a failed sync went unreported";
        } catch (const EWriteError& error) {
            EXPECT_NE(std::string(error.what()).find((tree_ / "B.DB").string()), std::string::npos)
                << error.what();
        }
        EXPECT_EQ(ztsupport::OpenDescriptors(), before_);
        WriteFlushed(tree_ / "D.DB");
    }
    EXPECT_EQ(ztsupport::OpenDescriptors(), before_);
}

// Beyond the descriptors kept at most, files are opened by the pass as
// before; all are synced.
TEST_F(PublishedFolderSyncTest, FilesBeyondTheKeptDescriptorsAreOpenedByThePass) {
    const TDeferredSyncScope scope;
    DeferSyncIn(tree_, dir_.Path() / "published");
    std::set<fs::path> expected{tree_};
    for (int f = 0; f < 300; ++f) {
        WriteFlushed(tree_ / ("T" + std::to_string(f) + ".DB"));
        expected.insert(tree_ / ("T" + std::to_string(f) + ".DB"));
    }
    EXPECT_EQ(ztsupport::OpenDescriptors(), before_ + 256);
    TSyncWatch watch;
    SyncFolderTree(tree_);
    EXPECT_EQ(std::set<fs::path>(watch.Synced.begin(), watch.Synced.end()), expected);
    EXPECT_EQ(ztsupport::OpenDescriptors(), before_);
}

// A locked file keeps no descriptor, which would hold its lock past the
// writer's close; a list of descriptors the process did not make itself
// (inherited in its environment) is neither used nor closed.
TEST_F(PublishedFolderSyncTest, NoDescriptorIsKeptOfALockedFileOrTakenFromAnInheritedList) {
    const TDeferredSyncScope scope;
    DeferSyncIn(tree_, dir_.Path() / "published");
    {
        TFileStream locked(tree_ / "L.BTB", fmCreate);
        ASSERT_TRUE(TryLockRange(locked.Handle(), TLockKind::Exclusive));
        locked.WriteBuffer("l", 1);
        locked.Flush();
        EXPECT_EQ(ztsupport::OpenDescriptors(), before_ + 1);
    }
    TFileStream again(tree_ / "L.BTB", fmOpenReadWrite);
    EXPECT_TRUE(TryLockRange(again.Handle(), TLockKind::Exclusive))
        << "the lock went with its file";

    struct stat info {};
    ASSERT_EQ(::fstat(again.Handle(), &info), 0);
    const std::string inherited = "#1\n" + std::to_string(again.Handle()) + ' ' +
                                  std::to_string(info.st_dev) + ' ' + std::to_string(info.st_ino) +
                                  '\n';
    ::setenv("ZT_OWED_SYNCS", inherited.c_str(), 1);
    TSyncWatch watch;
    SyncFolderTree(tree_);
    EXPECT_EQ(watch.OpenAtHint, before_ + 1 + 2) << "the folder and the file opened";
    EXPECT_NE(::fcntl(again.Handle(), F_GETFD), -1) << "still open";
    ::unsetenv("ZT_OWED_SYNCS");
}
