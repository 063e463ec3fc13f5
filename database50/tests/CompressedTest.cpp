// Compressed 5.0 projects: packing in place and unpacking again, opening one
// through its working copy and writing the copy back on close, the refusals
// while another session has the project, and the working copy's set-up.
#include "FakeTables.h"
#include "ProjectFixture.h"
#include <ZipItemSize.h>
#include <contracts/db50/GenInfo.h>
#include <db50/DataTypesbase.h>
#include <db50/Opd_Pdx.h>
#include <plat/Settings.h>
#include <plat/ui/Headless.h>
#include <plat/ui/MessagePresenter.h>
#include <pzip/ZipKit.h>
#include <qarn/L_Identity.h>

#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using db50::testing::NewFolder;
using TFiles = std::map<std::string, std::string>; // path below the folder -> content

// Creating the parent folders first lets nested names such as "00000001.MAP/MAPINFO.DAT" be
// written into a fresh folder. The stream is a temporary, so the file is flushed and closed before
// the call returns.
void WriteFile(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

// Reads the whole file as bytes, with no newline translation, so the text compares exactly with
// what WriteFile wrote.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every file below folder but the engine's lock files, with its size and a
// hash of its content.
TFiles FilesOf(const fs::path& folder) {
    // Keys are generic (forward-slash) paths relative to folder, so they match kDataFiles names
    // and archive item names on any platform. A value such as "5:<hash>" for "items" lets two maps
    // compared with == catch a file that was added, removed or changed.
    TFiles files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() != ".LCK") {
            const std::string content = ReadFile(entry.path());
            files[entry.path().lexically_relative(folder).generic_string()] =
                std::to_string(content.size()) + ":" +
                std::to_string(std::hash<std::string>{}(content));
        }
    return files;
}

// Gives the item names stored in the archive. Model files appear under their relative path, for
// example "00000001.MAP/GROUNDINFO.DAT".
std::set<std::string> ArchiveNames(const fs::path& archive) {
    pzip::TZipKit kit;
    kit.OpenArchive(archive);
    std::set<std::string> names;
    for (int i = 0; i < kit.Count(); ++i)
        names.insert(kit.Items(i).FileName);
    return names;
}

// The project's data files as a normal 5.0 project keeps them.
const TFiles kDataFiles = {
    {"ELEMENT.DB", "items"},           {"ELEMENT.PX", "item index"},
    {"CONTROL.MB", "control blobs"},   {"MAP.XG0", "model index"},
    {"ROAD.BGR", "background"},        {"PLAN.P01", "print"},
    {"Zantor.ini", "[Settings]"},      {"00000001.MAP/MAPINFO.DAT", "header"},
    {"00000001.MAP/GRP.DB", "groups"}, {"00000001.MAP/GROUNDINFO.DAT", "ground"},
};

// The three DBID fields the tests check. Type is 1 for a normal project, 2 for a compressed one
// and 3 for a working copy, as the tests below expect.
struct TRow {
    std::int32_t Type = 0;
    std::string Name;
    std::string Archive;
};

// Opens the DBID table directly, not through the project classes, and reads only its first record.
TRow ReadIdentity(const fs::path& folder) {
    pdx::TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName("DBID");
    table.Open();
    table.First();
    TRow row{table.FieldByName("DBTYPE").AsInteger(), table.FieldByName("NAME").AsString(),
             table.FieldByName("ARCHIVE").AsString()};
    table.Close();
    return row;
}

// Uses the register of folder through a connected work database.
template <typename F> void WithRegister(const fs::path& folder, F use) {
    // The inner block destroys openDb before Disconnect, so the register table is released while
    // the database is still connected.
    db50::TZtWorkDatabase db("REG");
    db.Connect(folder);
    {
        db50::TOpenDBTable openDb(&db);
        openDb.OpenTable();
        use(openDb);
        openDb.CloseTable();
    }
    db.Disconnect();
}

// Counts OPENDB rows straight through the table engine, so each test sees exactly how many
// sessions the register records.
int RegisterEntries(const fs::path& folder) {
    pdx::TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName("OPENDB");
    table.Open();
    const int count = table.RecordCount();
    table.Close();
    return count;
}

// Stores one register record for a different user and workstation, which makes the project count
// as in use elsewhere.
void RegisterOtherSession(const fs::path& folder) {
    WithRegister(folder, [](db50::TOpenDBTable& openDb) {
        openDb.StoreRecord({"colleague", "desk-7", 46000.5, "C:\\TEMP\\X"});
    });
}

// Each test gets a fresh config folder and a scripted presenter. installed_ is declared after
// presenter_, so it is built after it and destroyed before it, and it never refers to a destroyed
// presenter.
class Compressed : public ::testing::Test {
protected:
    void SetUp() override {
        qarn::SetProductIdentity("V5.05");
        plat::SetConfigFolder(NewFolder("config"));
    }

    // A normal project of data version 1031 with the data files above.
    fs::path MakeProject(std::int32_t type = 1) {
        // MakeProject passes an empty use to WithRegister only to have the register opened once in
        // the new project. Kelvor.ini and notes.txt are files the archive is expected to leave
        // beside it.
        const fs::path folder = NewFolder("project");
        db50::testing::WriteIdentity(folder, 1031, type, "Noise study");
        WithRegister(folder, [](db50::TOpenDBTable&) {});
        for (const auto& [name, content] : kDataFiles)
            WriteFile(folder / name, content);
        WriteFile(folder / "Kelvor.ini", "[Kelvor]");
        WriteFile(folder / "notes.txt", "kept beside the project");
        return folder;
    }

    // Matches any part of any message shown so far, so a test can check one sentence of a longer
    // message.
    bool MessageShown(const std::string& part) const {
        for (const auto& shown : presenter_.Shown())
            if (shown.Text.find(part) != std::string::npos)
                return true;
        return false;
    }

    plat::ui::TScriptedMessagePresenter presenter_;
    plat::ui::TScopedMessagePresenter installed_{presenter_};
};

TEST_F(Compressed, PackingInPlaceAndUnpackingAgainGiveTheSameFiles) {
    const fs::path folder = MakeProject();
    const TFiles before = FilesOf(folder);

    // Compress must leave the packer disconnected, and it rewrites the identity to type 2 with
    // ARCHIVE set to the archive's full path.
    db50::TDataTypesbase packer("ZANLOCAL");
    ASSERT_TRUE(packer.Compress(folder));
    EXPECT_FALSE(packer.IsConnected());
    EXPECT_EQ(ReadIdentity(folder).Type, 2);
    EXPECT_EQ(ReadIdentity(folder).Archive, (folder / "DBID.ZAN").string());
    // Beside the archive: the identity table, the register and what the
    // archive does not take, the program's ini of the project among them.
    for (const auto& [name, content] : FilesOf(folder))
        EXPECT_TRUE(name.starts_with("DBID.") || name.starts_with("OPENDB.") ||
                    name == "notes.txt" || name == "Kelvor.ini")
            << name;
    EXPECT_EQ(ReadFile(folder / "Kelvor.ini"), "[Kelvor]");
    EXPECT_TRUE(fs::exists(folder / "DBID.ZAN"));
    EXPECT_TRUE(fs::exists(folder / "OPENDB.DB"));
    // The model folder itself goes away; its files live on in the archive under their relative
    // paths.
    EXPECT_FALSE(fs::exists(folder / "00000001.MAP"));
    EXPECT_TRUE(ArchiveNames(folder / "DBID.ZAN").count("00000001.MAP/GROUNDINFO.DAT"));

    db50::TDataTypesbase unpacker("ZANLOCAL");
    // Decompress restores type 1 and clears ARCHIVE. Every other file must come back with the same
    // size and hash.
    ASSERT_TRUE(unpacker.Decompress(folder));
    EXPECT_FALSE(unpacker.IsConnected());
    EXPECT_EQ(ReadIdentity(folder).Type, 1);
    EXPECT_EQ(ReadIdentity(folder).Archive, "");
    TFiles after = FilesOf(folder);
    TFiles expected = before;
    // The identity table differs in its type only, which was checked above.
    after.erase("DBID.DB");
    expected.erase("DBID.DB");
    EXPECT_EQ(after, expected);
    // No message means that neither packing nor unpacking raised a failure or a question.
    EXPECT_TRUE(presenter_.Shown().empty());
}

TEST_F(Compressed, PackingTwiceOrUnpackingANormalProjectIsRefused) {
    const fs::path folder = MakeProject();
    // Gives the presenter its reply for the message box the refusal shows.
    presenter_.Answer(0);
    EXPECT_FALSE(db50::TDataTypesbase("ZANLOCAL").Decompress(folder));
    EXPECT_TRUE(MessageShown("Can't decompress a normal project."));

    ASSERT_TRUE(db50::TDataTypesbase("ZANLOCAL").Compress(folder));
    presenter_.Answer(0);
    EXPECT_FALSE(db50::TDataTypesbase("ZANLOCAL").Compress(folder));
    EXPECT_TRUE(MessageShown("Can't compress a project which is already compressed."));
}

TEST_F(Compressed, AFileTheArchiveCouldNotTakeKeepsEveryFile) {
    const fs::path folder = MakeProject();
    // A table file that cannot be read is left out of the archive.
    fs::create_symlink(folder / "missing-target", folder / "LOST.DB");
    // The dangling link is not a regular file, so it is absent from before.
    const TFiles before = FilesOf(folder);
    presenter_.Answer(0);
    EXPECT_FALSE(db50::TDataTypesbase("ZANLOCAL").Compress(folder));
    EXPECT_TRUE(MessageShown("Compression failed."));
    TFiles after = FilesOf(folder);
    // Erasing DBID.ZAN accepts a failed archive whether or not it was left behind. Everything else
    // must be untouched, and the type must still be 1.
    after.erase("DBID.ZAN");
    EXPECT_EQ(after, before);
    EXPECT_EQ(ReadIdentity(folder).Type, 1);
}

TEST_F(Compressed, AnotherSessionStopsPackingUnpackingAndOpening) {
    const fs::path normal = MakeProject();
    RegisterOtherSession(normal);
    // A refused Compress must leave every file exactly as before.
    const TFiles before = FilesOf(normal);
    presenter_.Answer(0);
    EXPECT_FALSE(db50::TDataTypesbase("ZANLOCAL").Compress(normal));
    EXPECT_TRUE(MessageShown("Project in use at another workstation."));
    EXPECT_EQ(FilesOf(normal), before);

    const fs::path compressed = MakeProject();
    ASSERT_TRUE(db50::TDataTypesbase("ZANLOCAL").Compress(compressed));
    RegisterOtherSession(compressed);
    presenter_.Answer(0);
    EXPECT_FALSE(db50::TDataTypesbase("ZANLOCAL").Decompress(compressed));
    EXPECT_TRUE(MessageShown("Can't decompress project. Project in use at another workstation."));

    db50::TDataTypesbase project("ZANLOCAL");
    presenter_.Answer(0);
    EXPECT_FALSE(project.Open(compressed));
    EXPECT_FALSE(project.IsConnected());
    EXPECT_TRUE(MessageShown("Can't open project. Project in use at another workstation."));
    // The refused Open adds no entry of its own, so only the other session's record remains.
    EXPECT_EQ(RegisterEntries(compressed), 1);
}

TEST_F(Compressed, OpeningThroughAWorkingCopyAndClosingWritesItBack) {
    const fs::path folder = MakeProject();
    ASSERT_TRUE(db50::TDataTypesbase("ZANLOCAL").Compress(folder));
    // The fake tables stay installed for as long as factory lives, which covers the whole open
    // session below.
    db50::testing::TFakeProject tables;
    db50::testing::TScopedFakeTables factory{tables};

    db50::TDataTypesbase project("ZANLOCAL");
    ASSERT_TRUE(project.Open(folder));
    // While open, the project serves its path and map table from the working copy, not from the
    // compressed folder.
    const fs::path work = project.WorkingFolder();
    ASSERT_NE(project.WorkingCopy(), nullptr);
    fs::path served;
    project.GetProjectPath(served);
    EXPECT_EQ(served, work);
    EXPECT_EQ(project.GetMapTable(), project.WorkingCopy()->GetMapTable());
    EXPECT_EQ(ReadFile(work / "00000001.MAP/MAPINFO.DAT"), "header");
    const TRow copy = ReadIdentity(work);
    // The copy is marked type 3, and its ARCHIVE names the compressed project's folder, not the
    // DBID.ZAN file.
    EXPECT_EQ(copy.Type, 3);
    EXPECT_EQ(copy.Archive, folder.string());
    // Opening registers one session in the compressed project's register, not in the copy.
    EXPECT_EQ(RegisterEntries(folder), 1);

    // The session's work in the copy: a model changed and one added.
    WriteFile(work / "00000001.MAP/MAPINFO.DAT", "changed header");
    WriteFile(work / "00000002.MAP/MAPINFO.DAT", "new model");
    // Close must pack the copy's changes, including a new model folder, back into DBID.ZAN. It
    // then removes the copy and empties the register.
    project.Close();

    EXPECT_FALSE(project.IsConnected());
    EXPECT_FALSE(fs::exists(work));
    EXPECT_EQ(RegisterEntries(folder), 0);
    EXPECT_EQ(ReadIdentity(folder).Type, 2);
    EXPECT_TRUE(ArchiveNames(folder / "DBID.ZAN").count("00000002.MAP/MAPINFO.DAT"));
    ASSERT_TRUE(db50::TDataTypesbase("ZANLOCAL").Decompress(folder));
    EXPECT_EQ(ReadFile(folder / "00000001.MAP/MAPINFO.DAT"), "changed header");
    EXPECT_EQ(ReadFile(folder / "00000002.MAP/MAPINFO.DAT"), "new model");
    EXPECT_TRUE(presenter_.Shown().empty());
}

TEST_F(Compressed, AWorkingCopyLeftByThisUserIsOfferedAgain) {
    const fs::path folder = MakeProject();
    ASSERT_TRUE(db50::TDataTypesbase("ZANLOCAL").Compress(folder));
    // A session of this user that ended without closing left its copy.
    const fs::path left = NewFolder("left");
    db50::testing::WriteIdentity(left, 1031, 3, "Noise study");
    WriteFile(left / "00000001.MAP/MAPINFO.DAT", "work of the lost session");
    // The register entry of this user points at the left copy, which is what makes Open ask about
    // it.
    WithRegister(folder, [&](db50::TOpenDBTable& openDb) { openDb.RegisterSession(left); });
    db50::testing::TFakeProject tables;
    db50::testing::TScopedFakeTables factory{tables};

    struct TCase {
        int Answer; // Yes unpacks again, No reuses the copy, Cancel stops
        bool Opens;
    };
    // The first pass gives the answer that stops the opening; the second gives the one that reuses
    // the copy. Neither may touch the copy's file or drop the register entry.
    for (const TCase& c : {TCase{2, false}, TCase{1, true}}) {
        SCOPED_TRACE(c.Answer);
        presenter_.Answer(c.Answer);
        db50::TDataTypesbase project("ZANLOCAL");
        EXPECT_EQ(project.Open(folder), c.Opens);
        EXPECT_TRUE(MessageShown("Compressed project is already opened by you."));
        EXPECT_EQ(ReadFile(left / "00000001.MAP/MAPINFO.DAT"), "work of the lost session");
        EXPECT_EQ(RegisterEntries(folder), 1) << "the entry leads back to the copy";
        if (c.Opens) {
            EXPECT_EQ(project.WorkingFolder(), left);
        }
        // Close is called even when Open failed. After the reusing pass it writes the copy back
        // into the archive.
        project.Close();
    }
    // The reused copy was written back.
    ASSERT_TRUE(db50::TDataTypesbase("ZANLOCAL").Decompress(folder));
    EXPECT_EQ(ReadFile(folder / "00000001.MAP/MAPINFO.DAT"), "work of the lost session");
}

TEST_F(Compressed, AnOlderCompressedProjectIsUpdatedInItsWorkingFolder) {
    const fs::path folder = NewFolder("old");
    // Data version 1025 is older than the 1031 that MakeProject writes, so opening it must run the
    // update.
    db50::testing::WriteIdentity(folder, 1025, 1, "Old study");
    WithRegister(folder, [](db50::TOpenDBTable&) {});
    ASSERT_TRUE(db50::TDataTypesbase("ZANLOCAL").Compress(folder));
    db50::testing::TFakeProject tables;
    db50::testing::TScopedFakeTables factory{tables};

    db50::TDataTypesbase project("ZANLOCAL");
    // The update program is taken from a test folder. The run is expected to leave update-call.txt
    // whose text starts with the folder it was given, followed by "|".
    project.ModuleFolder = fs::path(ZT_BIN_DIR) / ".." / "tests" / "dbup_ok";
    ASSERT_TRUE(project.Open(folder));
    const fs::path work = project.WorkingFolder();
    EXPECT_TRUE(ReadFile(work / "update-call.txt").starts_with(work.string() + "|"));
    // The update must run in the working folder only and must not leave the project locked once
    // Open returns.
    EXPECT_FALSE(fs::exists(folder / "update-call.txt"));
    EXPECT_FALSE(project.HoldsLock());
    project.Close();
    EXPECT_FALSE(fs::exists(work));
    EXPECT_EQ(ReadIdentity(folder).Type, 2);
}

TEST_F(Compressed, ACreatedProjectIsReadThroughItsWorkingCopyOverTheLibrarysTables) {
    const fs::path folder = NewFolder("created");
    std::int32_t model = 0;
    std::int32_t projectId = 0;
    {
        db50::TDataTypesbase creator("ZANLOCAL");
        ASSERT_TRUE(creator.CreateNewDatabase(folder, "Harbour"));
        projectId = creator.GetDatabaseId();
        ASSERT_GT(projectId, 0);
        db50::TMapInfo info;
        info.MAPTYPE = 2;
        info.DESC = "Quay";
        model = creator.AddModel(&info);
        ASSERT_GT(model, 0);
        creator.Close();
    }
    ASSERT_TRUE(db50::TDataTypesbase("ZANLOCAL").Compress(folder));

    // No fake tables are installed here, so the working copy is read through the library's own
    // tables.
    db50::TDataTypesbase project("ZANLOCAL");
    ASSERT_TRUE(project.Open(folder));
    const fs::path work = project.WorkingFolder();
    // The identity the working copy serves.
    EXPECT_EQ(project.GetDatabaseId(), projectId);
    EXPECT_EQ(project.GetDatabaseVersion(), 1031);
    // The update program's way through a model, served by the working copy.
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(project.CloseModel(model));
    EXPECT_EQ(project.GetLastError(), db50::leNotLockedByUser);
    ASSERT_TRUE(project.OpenModel(model, db50::omShared));
    std::string name;
    project.GetMapTable()->GetMapName(model, name);
    EXPECT_EQ(name, "Quay");
    EXPECT_TRUE(project.CloseModel(model));
    project.Close();

    EXPECT_FALSE(fs::exists(work));
    EXPECT_EQ(RegisterEntries(folder), 0);
    EXPECT_EQ(ReadIdentity(folder).Type, 2);
    EXPECT_EQ(ReadIdentity(folder).Name, "Harbour");
    EXPECT_TRUE(presenter_.Shown().empty());
}

// An archive item that would leave the target folder, or that claims more
// bytes than any project file can hold (never written: only its sizes say
// so), fails the unpacking before it is written, and the message names the
// item, the archive and why.
TEST_F(Compressed, ARefusedArchiveItemFailsTheUnpackingWithItsReason) {
    struct Case {
        const char* Item;
        // A non-zero size is written into the archive's records after the item is added. 3u << 30
        // is 3221225472 bytes, which still fits in 32 bits.
        std::uint32_t ClaimedSize; // 0: as written
        const char* Reason;
    };
    const Case cases[] = {
        {"../escaped.txt", 0, " would be written outside the project folder."},
        {"BIG.MB", 3u << 30, " is larger than any project file can be."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Item);
        const fs::path folder = MakeProject();
        ASSERT_TRUE(db50::TDataTypesbase("ZANLOCAL").Compress(folder));
        int error = 0;
        // The archive is reopened with libzip to add a refused item next to the items Compress
        // wrote.
        zip_t* archive = zip_open((folder / "DBID.ZAN").c_str(), 0, &error);
        ASSERT_NE(archive, nullptr);
        const char text[] = "outside";
        // freep is 0, so libzip does not free text. text stays alive until zip_close at the end of
        // this pass. Its length is 7 bytes, without the terminating zero.
        zip_source_t* source = zip_source_buffer(archive, text, sizeof text - 1, 0);
        ASSERT_GE(zip_file_add(archive, c.Item, source, ZIP_FL_ENC_UTF_8), 0);
        ASSERT_EQ(zip_close(archive), 0);
        if (c.ClaimedSize != 0)
            ztsupport::ClaimItemSize(folder / "DBID.ZAN", c.Item, c.ClaimedSize);

        // Unpacking into "inner" below a fresh folder means "../escaped.txt" would land in that
        // fresh folder, which is what the check that follows looks for.
        const fs::path target = NewFolder("unpacked") / "inner";
        fs::create_directories(target);
        db50::TDataTypesbase project("ZANLOCAL");
        project.Connect(folder);
        presenter_.Answer(0);
        EXPECT_FALSE(project.Decompress(target));
        EXPECT_FALSE(fs::exists(target.parent_path() / "escaped.txt"));
        EXPECT_FALSE(fs::exists(target / "BIG.MB"));
        // The failed unpacking must leave the archive in place and write neither the escaping item
        // nor the oversized one.
        EXPECT_TRUE(fs::exists(folder / "DBID.ZAN"));
        EXPECT_TRUE(MessageShown("Decompression of the project failed. Item " +
                                 std::string(c.Item) + " of " + (folder / "DBID.ZAN").string() +
                                 c.Reason));
        project.Disconnect();
    }
}

TEST_F(Compressed, AWorkingCopyCarriesItsOwnersIdentity) {
    // The owner is created as type 2, a compressed project. The target folder starts with a stale
    // type-1 identity and another session's register entry.
    const fs::path owner = MakeProject(2);
    const fs::path work = NewFolder("work");
    db50::testing::WriteIdentity(work, 1031, 1, "Stale copy");
    RegisterOtherSession(work);

    db50::TDataTypesbase project("ZANLOCAL");
    project.Connect(owner);
    db50::TZtWorkDatabase copy("TMPZANLOCAL");
    // CopyDatabaseInfo must leave the copy disconnected. It writes the owner's name with type 3
    // and ARCHIVE set to the owner's folder, and empties the copy's register.
    ASSERT_TRUE(copy.CopyDatabaseInfo(project, work));
    EXPECT_FALSE(copy.IsConnected());
    const TRow row = ReadIdentity(work);
    EXPECT_EQ(row.Type, 3);
    EXPECT_EQ(row.Name, "Noise study");
    EXPECT_EQ(row.Archive, owner.string());
    EXPECT_EQ(RegisterEntries(work), 0);

    std::string name;
    EXPECT_TRUE(copy.ReadProjectName(work, name));
    EXPECT_EQ(name, "Noise study");
    // On a folder without an identity, ReadProjectName fails and empties name. CopyDatabaseInfo
    // likewise fails on an empty folder.
    EXPECT_FALSE(copy.ReadProjectName(NewFolder("nothing"), name));
    EXPECT_EQ(name, "");
    EXPECT_FALSE(copy.CopyDatabaseInfo(project, NewFolder("empty")));
    project.Disconnect();
}

} // namespace
