// Compressed projects: packing a closed project into its archive, unpacking
// it in place, and opening it through a working copy that closing packs back.
#include "FacadeFixture.h"
#include "contracts/db51/Map_Intf.h"
#include "contracts/db51/ModelInfo.h"
#include "db51/Id_Pdx.h"
#include "db51/ModelFolder.h"
#include "pdx/Table.h"
#include "plat/Files.h"
#include "qarn/ReleasePtr.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace db51::test {
namespace {

// Each test starts from a closed, uncompressed project named Packed. It holds one model whose
// folder has a GROUNDINFO.DAT file, so packing has model data to carry and unpacking has data to
// restore.
class CompressTest : public FacadeTest {
protected:
    // Opens the new project only to add the model and its file, then closes it so that no session
    // holds the project when a test begins.
    void SetUp() override {
        FacadeTest::SetUp();
        CreateProject("Packed");
        TDataTypesbase db("DB510");
        ASSERT_TRUE(db.Open(Project()));
        qarn::TReleasePtr<TMapInfo> info = qarn::Adopt(new TMapInfo());
        info->MapType = mtModel;
        info->Description = "Model";
        model_ = db.AddModel(*info);
        ASSERT_GT(model_, 0);
        // ModelFile() gives this file's path relative to the project, for the existence checks in
        // the tests.
        std::ofstream(db.GetModelFolder(model_) / "GROUNDINFO.DAT") << "ground";
        ASSERT_TRUE(db.Close());
    }

    // Lists every regular file under folder, recursively, as paths relative to folder, so sets
    // taken before and after an operation compare directly. Directories themselves are left out.
    std::set<std::string> Files(const fs::path& folder) const {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                names.insert(fs::relative(entry.path(), folder).string());
        return names;
    }

    // Reads the type through a separate raw connection, not through the session under test, so it
    // reports what the identity table holds even while that session is disconnected.
    std::int32_t Type() {
        TZtWorkDatabase raw("DB510");
        raw.Connect(Project());
        const std::int32_t type = raw.IdTable()->GetDatabaseType();
        raw.Disconnect();
        return type;
    }

    // The ARCHIVE field of the identity table in folder.
    static std::string Archive(const fs::path& folder) {
        pdx::TTable table;
        table.SetDatabaseName(folder);
        table.SetTableName("DBID");
        table.Open();
        table.First();
        const std::string archive = table.FieldByName("ARCHIVE").AsString();
        table.Close();
        return archive;
    }

    // The model folder is named by the model id in eight hex digits plus .MAP, so model 1 gives
    // 00000001.MAP/GROUNDINFO.DAT.
    std::string ModelFile() const { return plat::IntToHex(model_, 8) + ".MAP/GROUNDINFO.DAT"; }

    // Removes the orphaned temporary folders under base, as a program start
    // does under its own temporary base.
    static int SweepOrphans(const fs::path& base) {
        // The old value is copied into a string before setenv, because the pointer getenv returned
        // may not stay valid once the environment changes. Afterwards TMPDIR is restored, or unset
        // if it was unset before.
        const char* own = std::getenv("TMPDIR");
        const std::string saved = own ? own : "";
        ::setenv("TMPDIR", base.c_str(), 1);
        const int removed = plat::RemoveOrphanedTempFolders();
        if (own)
            ::setenv("TMPDIR", saved.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        return removed;
    }

    // Id of the model SetUp added; it is positive once SetUp has passed.
    std::int32_t model_ = 0;
};

// Compress packs the project and disconnects, and the type reads compressed. A second Compress is
// refused with one message. Decompress restores the normal type, removes DBID.ZAN and brings back
// every file listed before.
TEST_F(CompressTest, CompressAndDecompressInPlace) {
    const std::set<std::string> before = Files(Project());
    TDataTypesbase db("DB510");
    ASSERT_TRUE(db.Compress(Project()));
    EXPECT_FALSE(db.IsConnected());
    EXPECT_EQ(Type(), kProjectCompressed);
    // Only the identity table, the register and the archive stay unpacked.
    for (const std::string& name : Files(Project())) {
        // Model folders, blob tables and names starting with MAPINFO or OPENMAP must leave the
        // folder; rfind(prefix, 0) == 0 tests for a prefix.
        const bool packed = name.find(".MAP/") != std::string::npos ||
                            name.find(".BTB") != std::string::npos ||
                            name.rfind("MAPINFO", 0) == 0 || name.rfind("OPENMAP", 0) == 0;
        EXPECT_FALSE(packed) << name << " should be in the archive only";
    }
    EXPECT_TRUE(fs::exists(Project() / "DBID.ZAN"));

    // Sets the answer for the message the refused call shows.
    messages_.Answer(0);
    EXPECT_FALSE(db.Compress(Project()));
    ASSERT_EQ(messages_.Shown().size(), 1u);
    EXPECT_EQ(messages_.Shown()[0].Text, "Can't compress a project which is already compressed.");

    ASSERT_TRUE(db.Decompress(Project()));
    EXPECT_EQ(Type(), kProjectNormal);
    EXPECT_FALSE(fs::exists(Project() / "DBID.ZAN"));
    // Only existence is checked, not content.
    for (const std::string& name : before)
        EXPECT_TRUE(fs::exists(Project() / name)) << name << " came back";
}

// Compress removes only what it packed. A stray file in a model folder, a backup file and the
// program's ini stay, while the model file and every .BTB go.
TEST_F(CompressTest, OnlyWhatTheArchiveHoldsIsRemoved) {
    const fs::path modelFolder = Project() / fs::path(ModelFile()).parent_path();
    std::ofstream(modelFolder / "notes.txt") << "no project file";
    std::ofstream(Project() / "MODEL.BAK") << "no project file either";
    std::ofstream(Project() / "Kelvor.ini") << "[Kelvor]";
    TDataTypesbase db("DB510");
    ASSERT_TRUE(db.Compress(Project()));
    EXPECT_FALSE(fs::exists(Project() / ModelFile()));
    EXPECT_TRUE(fs::exists(modelFolder / "notes.txt")) << "the archive does not take it";
    EXPECT_TRUE(fs::exists(Project() / "MODEL.BAK"));
    EXPECT_TRUE(fs::exists(Project() / "Kelvor.ini")) << "nor the program's ini of the project";
    EXPECT_TRUE(plat::ListFolder(Project(), "*.BTB").empty());
}

// Compress must fail with one message and leave the type normal. Every file listed before must
// still be there. DBID.ZAN is erased from the after set, which is a no-op if it is absent, so a
// leftover archive is tolerated.
TEST_F(CompressTest, AFileTheArchiveCouldNotTakeKeepsEveryFile) {
    // A blob table that cannot be read is left out of the archive.
    fs::create_symlink(Project() / "missing-target", Project() / "LOST.BTB");
    // directory_entry::is_regular_file follows the link and a dangling link is not a regular file,
    // so LOST.BTB is in neither set.
    const std::set<std::string> before = Files(Project());
    messages_.Answer(0);
    TDataTypesbase db("DB510");
    EXPECT_FALSE(db.Compress(Project()));
    ASSERT_EQ(messages_.Shown().size(), 1u);
    EXPECT_EQ(messages_.Shown()[0].Text, "Compression failed.");
    std::set<std::string> after = Files(Project());
    after.erase("DBID.ZAN");
    EXPECT_EQ(after, before);
    EXPECT_EQ(Type(), kProjectNormal);
}

// While another session is connected, Decompress fails without connecting. The archive stays and
// no blob table is unpacked, and the type still reads compressed after the holder leaves.
TEST_F(CompressTest, ProjectHeldByAnotherSessionIsNotUnpacked) {
    TDataTypesbase db("DB510");
    ASSERT_TRUE(db.Compress(Project()));
    TDataTypesbase holder("DB510");
    ASSERT_TRUE(holder.Connect(Project()));

    EXPECT_FALSE(db.Decompress(Project()));
    EXPECT_FALSE(db.IsConnected());
    EXPECT_TRUE(fs::exists(Project() / "DBID.ZAN"));
    EXPECT_TRUE(plat::ListFolder(Project(), "*.BTB").empty());
    holder.Disconnect();
    EXPECT_EQ(Type(), kProjectCompressed);
}

TEST_F(CompressTest, OpenThroughAWorkingCopyAndWriteBackOnClose) {
    TDataTypesbase db("DB510");
    ASSERT_TRUE(db.Compress(Project()));
    ASSERT_TRUE(db.Open(Project()));
    const fs::path work = db.GetProjectPath();
    EXPECT_NE(work, IncludeDelimiter(Project()));
    EXPECT_EQ(db.GetDatabasePath(), IncludeDelimiter(Project()));
    EXPECT_TRUE(fs::exists(work / ModelFile()));
    EXPECT_EQ(db.GetDatabaseType(), kProjectWorkingCopy);
    EXPECT_EQ(db.GetDescription(), "Packed");
    EXPECT_EQ(Archive(work), IncludeDelimiter(Project()).string())
        << "the working copy names the compressed project's own folder";

    qarn::TReleasePtr<TMapInfo> info = qarn::Adopt(new TMapInfo());
    info->MapType = mtModel;
    info->Description = "Added while packed";
    const std::int32_t added = db.AddModel(*info);
    ASSERT_GT(added, 0);
    ASSERT_TRUE(db.Close());
    EXPECT_FALSE(fs::exists(work)) << "the working copy is gone";
    EXPECT_EQ(Type(), kProjectCompressed);
    EXPECT_EQ(Archive(Project()), (IncludeDelimiter(Project()) / "DBID.ZAN").string());

    // The archive holds what the working copy changed.
    ASSERT_TRUE(db.Decompress(Project()));
    ASSERT_TRUE(db.Open(Project()));
    // The model added in the working copy is found, so Close wrote the copy into the archive.
    EXPECT_TRUE(db.GetMapTable()->MapExists(added));
    db.Close();
}

// A child process opens the project and exits without Close, leaving its working copy behind. The
// sweep must keep that copy, and the next Open asks whether to decompress again. Answer 1 reuses
// the copy with the child's marker, and after Close the sweep removes the child's temporary
// folder.
TEST_F(CompressTest, WorkingCopyLeftByACrashIsOfferedAgain) {
    TDataTypesbase db("DB510");
    ASSERT_TRUE(db.Compress(Project()));
    // The crashed session's temporary folder lies where only this test sweeps.
    const fs::path temp = Folder("tmp");
    fs::create_directories(temp);
    // The child's process id names its temporary folder, and its exit releases its lock.
    const pid_t child = fork();
    if (child == 0) {
        // A session that ends without closing: its lock goes with the process,
        // its registration and working copy stay.
        ::setenv("TMPDIR", temp.c_str(), 1);
        TDataTypesbase crashed("DB510");
        const bool opened = crashed.Open(Project());
        std::ofstream(crashed.GetProjectPath() / "marker.txt") << "changed";
        // _exit skips destructors and atexit handlers, so the session is never closed.
        _exit(opened ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child exits with 0 only if Open succeeded.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // A working copy that is still registered is not an orphan, so nothing is removed.
    EXPECT_EQ(SweepOrphans(temp), 0) << "a program start keeps the crashed session's changes";

    messages_.Answer(1); // No: use the working copy as it is.
    ASSERT_TRUE(db.Open(Project()));
    ASSERT_EQ(messages_.Shown().size(), 1u);
    EXPECT_EQ(messages_.Shown()[0].Text,
              "Compressed project is already opened by you. Do you want to decompress again");
    EXPECT_TRUE(fs::exists(db.GetProjectPath() / "marker.txt"));
    // The crashed session's temporary folder: the working copy's module
    // temporary folder within it.
    const fs::path crashedTemp = db.GetProjectPath().parent_path().parent_path().parent_path();
    ASSERT_TRUE(db.Close());
    // The folder name starts with zantor-, the child's pid and a dash, for example zantor-4242-,
    // which ties it to the exited session.
    EXPECT_EQ(crashedTemp.filename().string().rfind("zantor-" + std::to_string(child) + "-", 0),
              0u);
    // After the write-back the folder is an orphan, and it is the only folder removed.
    EXPECT_EQ(SweepOrphans(temp), 1) << "written back, the working copy keeps nothing";
    EXPECT_FALSE(fs::exists(crashedTemp));
}

// A directory that holds a file sits at DBID.zip and blocks the archive's working name. Close
// fails but still disconnects and keeps the working copy. Once the block is removed, Open with
// answer 1 finds that same copy again.
TEST_F(CompressTest, FailedWriteBackKeepsTheWorkingCopy) {
    TDataTypesbase db("DB510");
    ASSERT_TRUE(db.Compress(Project()));
    ASSERT_TRUE(db.Open(Project()));
    const fs::path work = db.GetProjectPath();
    // The archive cannot take its working name: writing back fails.
    fs::create_directories(Project() / "DBID.zip" / "blocked");

    EXPECT_FALSE(db.Close());
    EXPECT_FALSE(db.IsConnected());
    EXPECT_TRUE(fs::exists(work / ModelFile()));

    fs::remove_all(Project() / "DBID.zip");
    // Answer 1 keeps the working copy as it is.
    messages_.Answer(1);
    ASSERT_TRUE(db.Open(Project()));
    EXPECT_EQ(db.GetProjectPath(), work) << "the session finds its working copy again";
    ASSERT_TRUE(db.Close());
}

} // namespace
} // namespace db51::test
