/*
 * Tests an archive kit that gathers files under a base directory by include and exclude name
 * masks. The kit adds those files to an archive, deletes items by the same masks and extracts
 * matching items. A fixture builds a fresh folder tree in a scratch directory for each test. The
 * tests set the base directory, open an archive and set masks before deleting, adding, extracting
 * or saving. They then check the outcome through Count, Items, ExtractSuccess and the failure
 * callback.
 */
#include "qarn/L_Zip.h"
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace qarn;

namespace {

class ZipTest : public ::testing::Test {
protected:
    // Extraction tests write into root_/out, so it exists before any test body runs.
    void SetUp() override { fs::create_directories(root_ / "out"); }

    // Creates missing parent folders first, so a path with subfolders can be written in one call.
    void Make(const fs::path& relative, const std::string& bytes = "x") {
        fs::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative, std::ios::binary) << bytes;
    }
    // The generic form uses forward slashes on every platform, so expected names such as
    // "0000001A.MAP/group.db" compare the same everywhere.
    static std::vector<std::string> Strings(const std::vector<fs::path>& paths) {
        std::vector<std::string> names;
        for (const fs::path& path : paths)
            names.push_back(path.generic_string());
        return names;
    }

    TScratchDir scratch_{"zt-qzip"};
    // Initialized from scratch_, which is declared first and so constructed first; swapping the
    // two members would read a scratch directory not yet built.
    const fs::path root_ = scratch_.Path();
};

} // namespace

TEST_F(ZipTest, GatheringByIncludeAndExcludeMasks) {
    Make("proj/a.db");
    Make("proj/ZTProj_2004-01-01.zip");
    Make("proj/0000001A.MAP/RESSD.DB");
    Make("proj/0000001A.MAP/group.db");
    TQARNZipKit kit;
    kit.SetBaseDirectory(root_ / "proj");
    kit.Include = {"*.*"};
    kit.Exclude = {"*PROJ*.zip"};
    // Matching ignores case ("*PROJ*.zip" drops "ZTProj_2004-01-01.zip") and here stays in the
    // base folder, so only a.db is gathered.
    kit.ApplyMasks(0);
    EXPECT_EQ(Strings(kit.GatheredFiles()), (std::vector<std::string>{"a.db"}));

    kit.SetStoreFlags(13);
    kit.Include = {"*.DB", "*.*"}; // a file matching two masks is gathered once
    kit.Exclude = {"*PROJ*.zip", "RES*.*"};
    // After SetStoreFlags(13), subfolder files are gathered too, named relative to the base, and
    // "RES*.*" drops RESSD.DB.
    kit.ApplyMasks(0);
    EXPECT_EQ(Strings(kit.GatheredFiles()),
              (std::vector<std::string>{"a.db", "0000001A.MAP/group.db"}));

    kit.Include.clear();
    kit.ApplyMasks(0);
    EXPECT_TRUE(kit.GatheredFiles().empty());
}

TEST_F(ZipTest, ProjectRoundTripThroughTheMasks) {
    Make("proj/DBID.DB", "id");
    Make("proj/0000001A.MAP/GROUP.DB", "group");
    Make("proj/0000001A.MAP/RESSD.DB", "results");
    {
        TQARNZipKit kit;
        kit.SetBaseDirectory(root_ / "proj");
        kit.SetStoreFlags(13);
        kit.OpenArchive(root_ / "proj/DBID.zip");
        kit.Include = {"*.DB"};
        kit.Exclude = {"RES*.*"};
        // The archive is new, so this delete removes nothing before the add.
        kit.DeleteMasked();
        kit.AddMaskedFiles();
        kit.Save();
        ASSERT_EQ(kit.Count(), 2);
        EXPECT_EQ(kit.Items(0).FileName, "DBID.DB");
        EXPECT_EQ(kit.Items(1).FileName, "0000001A.MAP/GROUP.DB");

        // Deleting by the same masks empties it again, leaving other items.
        kit.Include = {"GROUP.DB"};
        kit.Exclude.clear();
        // "GROUP.DB" matches the item stored under 0000001A.MAP, so masks are tested against the
        // name part of an item's path.
        kit.DeleteMasked();
        kit.Save();
        ASSERT_EQ(kit.Count(), 1);
        kit.Include = {"*.DB"};
        kit.AddMaskedFiles();
        kit.Save();
    }
    TQARNZipKit kit;
    kit.SetBaseDirectory(root_ / "out");
    kit.SetStoreFlags(13);
    kit.OpenArchive(root_ / "proj/DBID.zip");
    kit.Include = {"*.*"};
    kit.ExtractMasked();
    EXPECT_TRUE(kit.ExtractSuccess);
    EXPECT_TRUE(fs::exists(root_ / "out/0000001A.MAP/GROUP.DB"));
    EXPECT_TRUE(fs::exists(root_ / "out/DBID.DB"));
}

TEST_F(ZipTest, FailedItemClearsExtractSuccess) {
    Make("proj/a.txt", std::string(4000, 'a'));
    Make("proj/b.txt", "b");
    {
        TQARNZipKit kit;
        kit.SetBaseDirectory(root_ / "proj");
        kit.OpenArchive(root_ / "a.zip");
        kit.Include = {"*.*"};
        kit.AddMaskedFiles();
        kit.Save();
    }
    TQARNZipKit kit;
    kit.SetBaseDirectory(root_ / "out");
    kit.OpenArchive(root_ / "a.zip");
    kit.Include = {"*.*"};
    kit.ExtractMasked();
    EXPECT_TRUE(kit.ExtractSuccess);

    std::vector<std::string> failed;
    // Collects the name of each item whose processing fails, in archive order.
    kit.OnProcessItemFailure = [&](const pzip::TZipItem& item, pzip::TProcessType,
                                   pzip::TErrorClass, int) { failed.push_back(item.FileName); };
    kit.SetBaseDirectory(root_ / "out/missing/never");
    kit.ExtractOptions = 0; // without create-dirs the missing folder fails every item
    kit.ExtractMasked();
    EXPECT_FALSE(kit.ExtractSuccess);
    EXPECT_EQ(failed, (std::vector<std::string>{"a.txt", "b.txt"}));
    kit.ExtractOptions = pzip::eoCreateDirs | pzip::eoRestorePath;
    kit.SetBaseDirectory(root_ / "out");
    // ExtractSuccess reflects only the latest extraction: it is true again once the folders can be
    // created.
    kit.ExtractMasked();
    EXPECT_TRUE(kit.ExtractSuccess);
}
