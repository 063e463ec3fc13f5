// The whole update run over the real libraries and the real conversion, on
// old projects made by the 5.0 library.
#include <DatedFile.h>
#include <FileBytes.h>
#include <ScratchDir.h>
#include <pdx/Table.h>
#include <plat/ScopeExit.h>
#include <plat/ui/Headless.h>
#include <pzip/ZipKit.h>
#include <qarn/ModelFolder.h>
#include <testing/RunFixture.h>

#include <ZipItemSize.h>

#include <FileFaults.h>
#include <StandingDescriptors.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace runtest;

using ztsupport::OpenLockFiles;
using ztsupport::StandingWatches;

class ProgramRunTest : public ::testing::Test {
protected:
    ProgramRunTest() {
        fs::create_directories(root_ / "config");
        ::setenv("ZT_CONFIG_DIR", (root_ / "config").c_str(), 1);
        oldFolder_ = root_ / "Noord" / "";
        newFolder_ = root_ / "Noord_v5.22" / "";
    }

    bool Run() {
        morvane::TProgramLibraries& libraries = bound_.Libraries();
        morvane::TUpdateRunner runner(view_, libraries.OldProject(), libraries.NewProject(),
                                      libraries.Conversion());
        return runner.Run(oldFolder_, newFolder_);
    }
    // None of the new project's files names the folder it was built in.
    void ExpectNoFileNamesTheStagingFolder() const;
    // Stores the old project compressed, through the 5.0 library.
    void CompressOldProject() {
        db50::TDataTypesbaseInterface* packer =
            morvane::v50::LoadDatabase50(ZT_BIN_DIR).GetZantorDatabase();
        ASSERT_TRUE(packer->Compress(oldFolder_));
        packer->Release();
    }
    // Adds the files of folder to the old project's archive.
    void AddToOldArchive(const fs::path& folder) {
        pzip::TZipKit kit;
        kit.SetBaseDirectory(folder);
        kit.OpenArchive(oldFolder_ / "DBID.ZAN");
        kit.AddFiles("*.*", 0);
        kit.Save();
    }
    std::vector<std::string> Shown() const {
        std::vector<std::string> texts;
        for (const auto& [kind, text] : messages_.StandardShown())
            texts.push_back(text);
        return texts;
    }

    TScratchDir scratch_{"morvane_programrun"};
    const fs::path root_ = scratch_.Path();
    fs::path oldFolder_, newFolder_;
    plat::ui::THeadlessUiHost host_;
    plat::ui::TScopedUiHost hostScope_{host_};
    plat::ui::TScriptedMessagePresenter messages_;
    plat::ui::TScopedMessagePresenter messagesScope_{messages_};
    TQuietRunView view_;
    TBoundLibraries bound_{host_, view_};
};

TEST_F(ProgramRunTest, ConvertsAProjectMadeByThe50Library) {
    { TOldProjectMaker old(oldFolder_, "Geluid Noord", 3); }
    ASSERT_TRUE(Run()) << ::testing::PrintToString(Shown());
    // Every module dropped its watches on the copy and the new project as it
    // was done with them, well before the process ends, and with them the
    // lock files it kept open there, the published project's among them.
    EXPECT_EQ(StandingWatches(), 0);
    EXPECT_EQ(OpenLockFiles(), 0);
    EXPECT_EQ(Shown(), std::vector<std::string>{"Update klaar"});
    EXPECT_EQ(ConvertedModels(newFolder_), (std::map<std::string, int>{{"Top", -1}, {"Model", 3}}));
    EXPECT_TRUE(bound_.Libraries().Conversion().LeftOut().empty());
    ASSERT_TRUE(morvane::Database51->Open(newFolder_));
    EXPECT_EQ(morvane::Database51->Database()->GetDescription(), "Geluid Noord");
    morvane::Database51->Close();
}

// Another user's session holds the old project and its model open (their
// entries stand in the registers): the run works on its own copy, whose
// registers know nothing of that session, and the original keeps them.
TEST_F(ProgramRunTest, AProjectAndModelHeldOpenElsewhereConvertFromTheCopy) {
    std::int32_t model = 0;
    {
        TOldProjectMaker old(oldFolder_, "Geluid Noord", 2);
        model = old.ModelId;
    }
    pdx::TTable projects;
    projects.SetDatabaseName(oldFolder_);
    projects.SetTableName("OPENDB");
    projects.Open();
    projects.Append();
    projects.FieldByName("USERNAME").SetAsString("ANDERS");
    projects.FieldByName("MACHINE").SetAsString("ELDERS");
    projects.FieldByName("DATETIME").SetAsDateTime(46000.5);
    projects.FieldByName("PATH").SetAsString("C:\\WERK\\NOORD\\");
    projects.Post();
    projects.Close();
    pdx::TTable models;
    models.SetDatabaseName(oldFolder_);
    models.SetTableName("OPENMAP");
    models.Open();
    models.Append();
    models.FieldByName("MAPID").SetAsInteger(model);
    models.FieldByName("USERNAME").SetAsString("ANDERS");
    models.FieldByName("MACHINE").SetAsString("ELDERS");
    models.FieldByName("DATETIME").SetAsDateTime(46000.5);
    models.FieldByName("OPENTYPE").SetAsInteger(db50::omExclusive);
    models.Post();
    models.Close();

    ASSERT_TRUE(Run()) << ::testing::PrintToString(Shown());
    EXPECT_EQ(ConvertedModels(newFolder_), (std::map<std::string, int>{{"Top", -1}, {"Model", 2}}));
    models.Open();
    EXPECT_EQ(models.RecordCount(), 1);
    projects.Open();
    EXPECT_EQ(projects.RecordCount(), 1);
}

// A compressed old project is read through the 5.0 library's working copy of
// the temporary copy; the new project is compressed as well, and the old
// archive is left as it was.
TEST_F(ProgramRunTest, ACompressedOldProjectGivesACompressedNewOne) {
    { TOldProjectMaker old(oldFolder_, "Geluid Noord", 2); }
    db50::TDataTypesbaseInterface* packer =
        morvane::v50::LoadDatabase50(ZT_BIN_DIR).GetZantorDatabase();
    ASSERT_TRUE(packer->Compress(oldFolder_));
    packer->Release();
    const auto archiveBefore = fs::last_write_time(oldFolder_ / "DBID.ZAN");

    ASSERT_TRUE(Run()) << ::testing::PrintToString(Shown());
    EXPECT_EQ(StandingWatches(), 0);
    EXPECT_TRUE(bound_.Libraries().Conversion().LeftOut().empty());
    EXPECT_TRUE(fs::exists(newFolder_ / "DBID.ZAN"));
    pdx::TTable identity;
    identity.SetDatabaseName(newFolder_);
    identity.SetTableName("DBID");
    identity.SetReadOnly(true);
    identity.Open();
    identity.First();
    EXPECT_EQ(identity.FieldByName("DBTYPE").AsInteger(), 2);
    identity.Close();
    EXPECT_EQ(fs::last_write_time(oldFolder_ / "DBID.ZAN"), archiveBefore);
}

// Unpacking a compressed project survives writes the system takes only in
// part, as every writer of the run does.
TEST_F(ProgramRunTest, ACompressedProjectUnpackedThroughShortWritesConvertsWhole) {
    { TOldProjectMaker old(oldFolder_, "Geluid Noord", 3); }
    CompressOldProject();
    int shortWrites = 0;
    const TFileFaultHook previous = SetFileFaultHook([&](plat::TFileStep step, const fs::path&) {
        return step == plat::TFileStep::ShortWrite ? ++shortWrites : 0;
    });
    const auto restore = plat::OnScopeExit([&] { SetFileFaultHook(previous); });
    ASSERT_TRUE(Run()) << ::testing::PrintToString(Shown());
    EXPECT_GT(shortWrites, 0);
    EXPECT_EQ(Shown(), std::vector<std::string>{"Update klaar"});
    EXPECT_EQ(ConvertedModels(newFolder_), (std::map<std::string, int>{{"Top", -1}, {"Model", 3}}));
}

// An archive of many items in one folder unpacks and converts; an archive
// item that claims more bytes than any project file can hold (3 GiB, never
// written: only its sizes say so) fails the run before a byte of it is
// unpacked.
TEST_F(ProgramRunTest, AnArchiveItemBeyondAnyProjectFileFailsAndManyItemsConvert) {
    { TOldProjectMaker old(oldFolder_, "Geluid Noord", 1); }
    CompressOldProject();
    const fs::path extra = root_ / "extra";
    fs::create_directories(extra);
    for (int i = 0; i < 5000; ++i)
        WriteFileBytes(extra / ("N" + std::to_string(i) + ".TXT"), std::to_string(i));
    AddToOldArchive(extra);
    ASSERT_TRUE(Run()) << ::testing::PrintToString(Shown());
    EXPECT_EQ(ConvertedModels(newFolder_), (std::map<std::string, int>{{"Top", -1}, {"Model", 1}}));
    fs::remove_all(newFolder_);

    fs::remove_all(extra);
    fs::create_directories(extra);
    WriteFileBytes(extra / "BIG.MB", "x");
    AddToOldArchive(extra);
    ztsupport::ClaimItemSize(oldFolder_ / "DBID.ZAN", "BIG.MB", 3u << 30);
    EXPECT_FALSE(Run());
    EXPECT_EQ(Shown().back(),
              "Update is niet gelukt! Gebruik eerst vorige versie om project te controleren");
    EXPECT_FALSE(fs::exists(newFolder_));
}

// One damaged model does not keep the rest of the project from its update:
// the model is left out, and the conversion says which it is and why.
TEST_F(ProgramRunTest, AModelWhoseHeaderCannotBeReadIsLeftOutAndTheRestConverts) {
    std::int32_t model = 0;
    {
        TOldProjectMaker old(oldFolder_, "Geluid Noord", 2);
        model = old.ModelId;
    }
    const fs::path header = oldFolder_ / qarn::ModelFolderName(model) / "MAPINFO.DAT";
    fs::resize_file(header, 20);

    ASSERT_TRUE(Run()) << ::testing::PrintToString(Shown());
    EXPECT_EQ(ConvertedModels(newFolder_), (std::map<std::string, int>{{"Top", -1}}));
    const std::string leftOut = "Model 'Model' (" + qarn::ModelFolderName(model) +
                                "): niet overgezet, het bestand MAPINFO.DAT is onleesbaar";
    EXPECT_EQ(bound_.Libraries().Conversion().LeftOut(), std::vector<std::string>{leftOut});
    // The run ends with a warning that names the model, not "Update klaar",
    // and the same line stands in the new project's log.
    EXPECT_EQ(messages_.StandardShown().back(),
              std::make_pair(plat::ui::TStandardKind::Warning,
                             "Update klaar, maar niet alles is overgezet:\n" + leftOut +
                                 "\nDeze lijst staat ook in " +
                                 (newFolder_ / "UPDATE.LOG").string()));
    std::ifstream log(newFolder_ / "UPDATE.LOG", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(log), {}};
    EXPECT_NE(text.find(leftOut + "\r\n"), std::string::npos) << text;
}

// The run reads the print files from its temporary copy of the old project:
// their names come from their own date, which the copy keeps.
TEST_F(ProgramRunTest, APrintFileIsNamedAfterItsOwnDate) {
    std::int32_t model = 0;
    {
        TOldProjectMaker old(oldFolder_, "Geluid Noord", 1);
        model = old.ModelId;
    }
    char printName[16];
    std::snprintf(printName, sizeof printName, "%08X.P01", static_cast<unsigned>(model));
    WriteDatedFile(oldFolder_ / printName, "print", 2004, 3, 3);

    ASSERT_TRUE(Run()) << ::testing::PrintToString(Shown());
    std::vector<std::string> printFiles;
    for (const auto& entry : fs::recursive_directory_iterator(newFolder_))
        if (entry.path().extension() == ".prn")
            printFiles.push_back(entry.path().filename().string());
    EXPECT_EQ(printFiles, std::vector<std::string>{"2004-3-3-#1.prn"});
}

// The project is built in a hidden folder beside the new folder and renamed
// when complete: none of its files names that folder.
TEST_F(ProgramRunTest, NoFileOfTheNewProjectNamesTheFolderItWasBuiltIn) {
    { TOldProjectMaker old(oldFolder_, "Geluid Noord", 2); }
    ASSERT_TRUE(Run()) << ::testing::PrintToString(Shown());
    ExpectNoFileNamesTheStagingFolder();
}

// A list of folders whose syncs another process deferred, inherited from
// whoever started the program, is not this run's: taken for one, its folder
// holding the run's would hide the name the new project is built for.
TEST_F(ProgramRunTest, DeferredSyncsInheritedFromAnotherProcessAreNotBelieved) {
    { TOldProjectMaker old(oldFolder_, "Geluid Noord", 2); }
    ::setenv("ZT_DEFERRED_SYNC", ("#1\n" + root_.string()).c_str(), 1);
    const auto unset = plat::OnScopeExit([] { ::unsetenv("ZT_DEFERRED_SYNC"); });
    ASSERT_TRUE(Run()) << ::testing::PrintToString(Shown());
    ExpectNoFileNamesTheStagingFolder();
}

void ProgramRunTest::ExpectNoFileNamesTheStagingFolder() const {
    const std::string staging =
        morvane::TUpdateRunner::StagingFolder(newFolder_, ::getpid()).filename().string();
    std::string lowered = staging;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), ::tolower);
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(newFolder_)) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        const std::string bytes = ReadFileBytes(entry.path());
        EXPECT_EQ(bytes.find(staging), std::string::npos) << entry.path();
        EXPECT_EQ(bytes.find(lowered), std::string::npos) << entry.path();
    }
    EXPECT_GT(files, 0);
}

TEST_F(ProgramRunTest, AFolderThatIsNoProjectFailsWithoutTouchingTheTarget) {
    fs::create_directories(oldFolder_);
    std::ofstream(oldFolder_ / "notes.txt") << "x";
    EXPECT_FALSE(Run());
    EXPECT_EQ(Shown().back(),
              "Update is niet gelukt! Gebruik eerst vorige versie om project te controleren");
    EXPECT_FALSE(fs::exists(newFolder_));
}

} // namespace
