/*
 * Tests the file helpers against a scratch tree. Paths given in another case, such as PROJ or
 * proj, are found as Proj, and writes reach the existing name instead of making a new one. The
 * directory reader lists, sorts and filters entries, and the delete helpers report failure on
 * read-only files. Folder checks, the per-module temporary folder, copying and stream opening are
 * checked along with their error messages. TTempDirStream works on a copy that replaces the file
 * only when the stream closes normally.
 */
#include "plat/Exceptions.h"
#include "plat/Files.h"
#include "qarn/L_DirReader.h"
#include "qarn/L_FileUtils.h"
#include <FileBytes.h>
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace qarn;

namespace {

class FileUtilsTest : public ::testing::Test {
protected:
    // Every test starts from an existing Proj folder under the scratch root.
    void SetUp() override { fs::create_directories(root_ / "Proj"); }

    // Writes the bytes to a file under the root, making its folders first, and returns the full
    // path.
    fs::path Make(const fs::path& relative, const std::string& bytes = "x") {
        fs::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative, std::ios::binary) << bytes;
        return root_ / relative;
    }
    // Leaves only the read bits, so the owner loses write access.
    static void MakeReadOnly(const fs::path& file) {
        fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
    }

    // scratch_ is declared before root_, so root_ is initialized from a directory that already
    // exists.
    TScratchDir scratch_{"zt-fileutils"};
    const fs::path root_ = scratch_.Path();
};

// Compares only file names, so the expectations do not depend on the scratch root.
std::vector<std::string> Names(const std::vector<fs::path>& paths) {
    std::vector<std::string> names;
    for (const fs::path& path : paths)
        names.push_back(path.filename().string());
    return names;
}

} // namespace

TEST_F(FileUtilsTest, DirectoryReaderOnAMixedCaseTree) {
    Make("Proj/map1.db", "12345");
    Make("Proj/MA.DB");
    Make("Proj/Notes.txt");
    Make("Proj/.hidden.db");
    Make("Proj/Sub.MAP/x.dat");
    // Kinds the folder's entries tell, and those only a look behind a link tells.
    ASSERT_EQ(::mkfifo((root_ / "Proj" / "pipe").c_str(), 0600), 0);
    fs::create_directory_symlink(root_ / "Proj" / "Sub.MAP", root_ / "Proj" / "Link.MAP");
    fs::create_symlink(root_ / "Proj" / "MA.DB", root_ / "Proj" / "link.db");

    TDirectoryReader reader;
    // The folder is asked for as PROJ, and the reader reports its real name, Proj.
    reader.ReadFolder(root_ / "PROJ");
    EXPECT_EQ(reader.Path(), root_ / "Proj");
    const std::vector<TFileItem> files = reader.GetFiles();
    // The hidden .hidden.db and the folders are left out. Files sort in byte order with upper case
    // first: MA.DB, Notes.txt, link.db, map1.db, pipe. Only the pipe is special.
    ASSERT_EQ(files.size(), 5u);
    EXPECT_EQ(files[0].FileName, root_ / "Proj" / "MA.DB");
    EXPECT_EQ(files[1].FileName, root_ / "Proj" / "Notes.txt");
    EXPECT_EQ(files[2].FileName, root_ / "Proj" / "link.db");
    EXPECT_EQ(files[4].FileName, root_ / "Proj" / "pipe");
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(files[i].Special, i == 4) << files[i].FileName;
    // The link to a folder counts as a folder.
    EXPECT_EQ(Names(reader.GetFolders()), (std::vector<std::string>{"Link.MAP", "Sub.MAP"}));
    // Extension and prefix matching ignore case. MA.DB does not begin with MAP, so it is not
    // matched.
    EXPECT_EQ(Names(reader.GetFilesByExt(".db")),
              (std::vector<std::string>{"MA.DB", "link.db", "map1.db"}));
    EXPECT_EQ(Names(reader.GetFilesByPrefix("MAP", "")), (std::vector<std::string>{"map1.db"}));
    EXPECT_EQ(Names(reader.GetFilesByPrefix("MAP", ".DB")), (std::vector<std::string>{"map1.db"}));
    EXPECT_TRUE(reader.GetFilesByPrefix("MAP", ".txt").empty());

    Make("Proj/later.db");
    // Refresh rereads the folder and finds the file made later.
    reader.Refresh();
    EXPECT_EQ(reader.GetFiles().size(), 6u);
}

TEST_F(FileUtilsTest, ClearFolderLeavesHiddenFiles) {
    Make("Proj/a.db");
    Make("Proj/.lock");
    Make("Proj/Sub/b.db");
    Make("Proj/Sub/Deeper/c.db");
    // Everything except the hidden file is removed, including files two folders deep and the
    // folders themselves.
    ClearFolder(root_ / "proj", true);
    EXPECT_EQ(Names({fs::directory_iterator(root_ / "Proj"), {}}),
              (std::vector<std::string>{".lock"}));
}

TEST_F(FileUtilsTest, DeleteFilesByMaskStopsAtTheFirstFailure) {
    MakeReadOnly(Make("Proj/a.db"));
    Make("Proj/b.db");
    Make("Proj/c.txt");
    // The read-only a.db fails first and b.db is left in place, so deleting stops there. The mask
    // and the folder match whatever their case.
    EXPECT_FALSE(DeleteFilesByMask(root_ / "proj" / "*.DB"));
    EXPECT_TRUE(fs::exists(root_ / "Proj/b.db"));

    fs::permissions(root_ / "Proj/a.db", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_TRUE(DeleteFilesByMask(root_ / "proj" / "*.DB"));
    EXPECT_FALSE(fs::exists(root_ / "Proj/a.db"));
    EXPECT_FALSE(fs::exists(root_ / "Proj/b.db"));
    EXPECT_TRUE(fs::exists(root_ / "Proj/c.txt"));
    // A mask that matches nothing, or an empty mask, counts as success.
    EXPECT_TRUE(DeleteFilesByMask(root_ / "Proj" / "*.none"));
    EXPECT_TRUE(DeleteFilesByMask(""));
}

TEST_F(FileUtilsTest, DeleteFolderTreeRemovesEveryLevel) {
    Make("Proj/.hidden");
    Make("Proj/One/Two/deep.db");
    Make("Proj/One/x.db");
    EXPECT_TRUE(DeleteFolderTree(root_ / "PROJ"));
    EXPECT_FALSE(fs::exists(root_ / "Proj"));

    MakeReadOnly(Make("Kept/One/ro.db"));
    // A read-only file makes the tree delete fail, and the file stays in place.
    EXPECT_FALSE(DeleteFolderTree(root_ / "Kept"));
    EXPECT_TRUE(fs::exists(root_ / "Kept/One/ro.db"));
    EXPECT_FALSE(RemoveFolder(root_ / "Kept/One/ro.db")); // not a folder
}

TEST_F(FileUtilsTest, FolderTests) {
    // With ##-0.!!! already present, the writability check leaves no ##-1.!!! behind and keeps the
    // existing file.
    const fs::path first = Make("Proj/##-0.!!!");
    EXPECT_TRUE(IsFolderWritable(root_ / "Proj"));
    EXPECT_TRUE(fs::exists(first));
    EXPECT_FALSE(fs::exists(root_ / "Proj/##-1.!!!"));
    EXPECT_FALSE(IsFolderWritable(""));
    EXPECT_FALSE(IsFolderWritable(root_ / "Missing"));

    EXPECT_FALSE(IsFolderEmpty(root_ / "Proj"));
    fs::create_directories(root_ / "Empty");
    EXPECT_TRUE(IsFolderEmpty(root_ / "empty"));
    EXPECT_TRUE(IsDotEntry(".."));
    EXPECT_FALSE(IsDotEntry("..."));

    Make("Proj/Sub/a", "1234");
    MakeReadOnly(Make("Proj/Sub/b", "12"));
    bool readOnlySeen = false;
    // Worked: 1 byte in ##-0.!!!, 4 in a and 2 in b make 7, and the read-only b sets readOnlySeen.
    EXPECT_EQ(GetFolderSize(root_ / "Proj", readOnlySeen), 7);
    EXPECT_TRUE(readOnlySeen);
    // The flag is only set, never cleared, so it stays true after the empty folder.
    EXPECT_EQ(GetFolderSize(root_ / "Empty", readOnlySeen), 0);
    EXPECT_TRUE(readOnlySeen);
}

TEST_F(FileUtilsTest, ModuleTempFolderBelongsToThisProcessAndModule) {
    const fs::path folder = GetModuleTempFolder();
    // The folder is named after the test module and sits inside this process's temporary folder.
    EXPECT_EQ(folder, plat::ProcessTempFolder() / "qarn_common_tests");
    EXPECT_TRUE(fs::is_directory(folder));
    // Each new temporary name is an empty file created in that folder, and each differs from the
    // last.
    const fs::path temp = NewTempFileName("zt");
    EXPECT_EQ(temp.parent_path(), folder);
    EXPECT_EQ(fs::file_size(temp), 0u);
    EXPECT_NE(NewTempFileName("zt"), temp);

    // After being removed, the folder is made again on demand.
    fs::remove_all(folder);
    EXPECT_EQ(GetModuleTempFolder(), folder);
    EXPECT_TRUE(fs::is_directory(folder));
    DeleteModuleTempFolder();
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(FileUtilsTest, CopyFileOverReplacesTheTarget) {
    const fs::path source = Make("Proj/Source.dat", "new");
    Make("Proj/Target.DAT", "old");
    // Both names resolve whatever their case, so the copy overwrites Target.DAT and creates no
    // target.dat.
    EXPECT_TRUE(CopyFileOver(root_ / "proj/source.dat", root_ / "Proj/target.dat"));
    EXPECT_EQ(ReadFileBytes(root_ / "Proj/Target.DAT"), "new");
    EXPECT_FALSE(fs::exists(root_ / "Proj/target.dat"));

    MakeReadOnly(Make("Proj/ro.dat", "keep"));
    // A read-only target refuses the copy and keeps its bytes, and a missing source also fails.
    EXPECT_FALSE(CopyFileOver(source, root_ / "Proj/ro.dat"));
    EXPECT_EQ(ReadFileBytes(root_ / "Proj/ro.dat"), "keep");
    EXPECT_FALSE(CopyFileOver(root_ / "Proj/missing", root_ / "Proj/other"));
}

TEST_F(FileUtilsTest, OpenFileStreamChecks) {
    const fs::path missing = root_ / "Proj" / "none.dat";
    try {
        OpenFileStream(missing, plat::fmOpenRead);
        FAIL() << "no exception";
    } catch (const plat::EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Could not open file. File " + missing.string() + " not found.");
    }
    // fmCreate makes the missing file.
    OpenFileStream(missing, plat::fmCreate)->WriteBuffer("abc", 3);
    EXPECT_EQ(ReadFileBytes(missing), "abc");

    // Found whatever the case; read-only files refuse write access.
    EXPECT_EQ(OpenFileStream(root_ / "PROJ/NONE.DAT", plat::fmOpenRead)->GetSize(), 3);
    MakeReadOnly(missing);
    const fs::path other = root_ / "PROJ" / "NONE.DAT";
    try {
        OpenFileStream(other, plat::fmOpenReadWrite);
        FAIL() << "no exception";
    } catch (const plat::EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Can not write to file. File " + other.string() + " is readonly.");
    }
    // Buffered opening with fmCreate and the last flag true also refuses the read-only file, while
    // plain reading works.
    EXPECT_THROW(OpenBufferedStream(other, plat::fmCreate, true), plat::EFOpenError);
    EXPECT_EQ(OpenBufferedStream(other, plat::fmOpenRead, false)->GetSize(), 3);
}

TEST_F(FileUtilsTest, TempDirStreamReplacesTheFileOnlyWhenDone) {
    const fs::path file = Make("Proj/Blob.BTB", "original");
    {
        // Writes go to a copy, and Flush leaves the original untouched until the stream is
        // destroyed.
        auto stream = OpenBufferedStream(root_ / "proj/blob.btb", plat::fmOpenReadWrite, true);
        stream->Seek(0, plat::SeekOrigin::End);
        stream->WriteBuffer("+more", 5);
        stream->Flush();
        EXPECT_EQ(ReadFileBytes(file), "original");
    }
    EXPECT_EQ(ReadFileBytes(file), "original+more");
    // Closing the stream leaves no temporary file beside the original.
    EXPECT_EQ(Names({fs::directory_iterator(root_ / "Proj"), {}}),
              (std::vector<std::string>{"Blob.BTB"}));

    // An exception while the stream is open leaves the file as it was.
    try {
        TTempDirStream stream(file, plat::fmCreate);
        stream.WriteBuffer("half", 4);
        // The throw destroys the stream during unwinding, and the original keeps its bytes.
        throw std::runtime_error("failed half-way");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ReadFileBytes(file), "original+more");

    // Opened for reading, the copy lies in the module temporary folder.
    {
        TTempDirStream stream(file, plat::fmOpenRead);
        EXPECT_EQ(stream.TempFileName().parent_path(), GetModuleTempFolder());
        char bytes[8] = {};
        EXPECT_EQ(stream.Read(bytes, 8), 8);
    }
    EXPECT_EQ(ReadFileBytes(file), "original+more");
    EXPECT_EQ(Names({fs::directory_iterator(root_ / "Proj"), {}}),
              (std::vector<std::string>{"Blob.BTB"}));

    // fmCreate makes a new file.
    {
        // fmCreate on a missing path leaves the new file in place once the stream is gone.
        TTempDirStream stream(root_ / "Proj/New.btb", plat::fmCreate);
        stream.WriteBuffer("n", 1);
    }
    EXPECT_EQ(ReadFileBytes(root_ / "Proj/New.btb"), "n");
    // Opening an absent file for reading throws at once.
    EXPECT_THROW(TTempDirStream(root_ / "Proj/absent", plat::fmOpenRead), plat::EFOpenError);
}
