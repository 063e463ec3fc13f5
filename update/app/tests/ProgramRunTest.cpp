// The whole update run over the real libraries and the real conversion, on
// old projects made by the 5.0 library.
#include <DatedFile.h>
#include <FileBytes.h>
#include <FileFaults.h>
#include <ScratchDir.h>
#include <StandingDescriptors.h>
#include <ZipItemSize.h>
#include <pdx/Table.h>
#include <plat/ScopeExit.h>
#include <plat/ui/Headless.h>
#include <pzip/ZipKit.h>
#include <qarn/ModelFolder.h>
#include <testing/RunFixture.h>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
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

// The run's closing warning and the new project's UPDATE.LOG, with line.
void ExpectLeftOutTold(const plat::ui::TScriptedMessagePresenter& messages,
                       const fs::path& newFolder, const std::string& line) {
    EXPECT_EQ(messages.StandardShown().back(),
              std::make_pair(plat::ui::TStandardKind::Warning,
                             "Update klaar, maar niet alles is overgezet:\n" + line +
                                 "\nDeze lijst staat ook in " +
                                 (newFolder / "UPDATE.LOG").string()));
    std::ifstream log(newFolder / "UPDATE.LOG", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(log), {}};
    EXPECT_NE(text.find("\r\nNiet of niet geheel overgezet:\r\n" + line + "\r\n"),
              std::string::npos)
        << text;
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
    messages_.Answer(0);
    EXPECT_FALSE(Run());
    ASSERT_FALSE(messages_.Shown().empty());
    EXPECT_EQ(messages_.Shown().back().Text,
              "Decompression of the project failed. Item BIG.MB of " +
                  (oldFolder_ / "DBID.ZAN").string() + " is larger than any project file can be.");
    EXPECT_EQ(Shown().back(),
              "Update is niet gelukt! Gebruik eerst vorige versie om project te controleren");
    EXPECT_FALSE(fs::exists(newFolder_));
}

// An archive item that the unpacking refuses (one that would land outside
// the project folder) or finds damaged (it unpacks to more than it claims)
// fails the run. The 5.0 library says why once, naming the user's old
// project rather than the run's temporary copy of it that it unpacked, and
// the run ends with its advice to check that project.
TEST_F(ProgramRunTest, ARefusedOrDamagedArchiveItemIsToldOnceNamingTheOldProject) {
    struct Case {
        const char* Item;
        std::uint32_t ClaimedSize; // 0: as written
        const char* Reason;
    };
    const Case cases[] = {
        {"../escaped.txt", 0, " would be written outside the project folder."},
        {"NOTES.TXT", 5, " is damaged."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Item);
        fs::remove_all(oldFolder_);
        { TOldProjectMaker old(oldFolder_, "Geluid Noord", 1); }
        CompressOldProject();
        int error = 0;
        zip_t* archive = zip_open((oldFolder_ / "DBID.ZAN").c_str(), 0, &error);
        ASSERT_NE(archive, nullptr);
        const std::string text(200, 'x');
        zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
        ASSERT_GE(zip_file_add(archive, c.Item, source, ZIP_FL_ENC_UTF_8), 0);
        ASSERT_EQ(zip_close(archive), 0);
        if (c.ClaimedSize != 0)
            ztsupport::ClaimItemSize(oldFolder_ / "DBID.ZAN", c.Item, c.ClaimedSize);
        const std::size_t shownBefore = messages_.Shown().size();
        const std::size_t standardBefore = messages_.StandardShown().size();
        messages_.Answer(0);

        EXPECT_FALSE(Run());
        std::vector<std::string> told;
        for (std::size_t i = shownBefore; i < messages_.Shown().size(); ++i)
            told.push_back(messages_.Shown()[i].Caption + ": " + messages_.Shown()[i].Text);
        EXPECT_EQ(told, std::vector<std::string>{
                            "Decompress Project: Decompression of the project failed. Item " +
                            std::string(c.Item) + " of " + (oldFolder_ / "DBID.ZAN").string() +
                            c.Reason});
        const std::vector<std::string> shown = Shown();
        EXPECT_EQ(std::vector<std::string>(shown.begin() + standardBefore, shown.end()),
                  std::vector<std::string>{"Update is niet gelukt! Gebruik eerst vorige versie "
                                           "om project te controleren"});
        EXPECT_TRUE(messages_.Unscripted().empty());
        EXPECT_FALSE(fs::exists(newFolder_));
        EXPECT_FALSE(fs::exists(root_ / "escaped.txt"));
    }
}

// A write of the new project that fails while the conversion stores its
// items stops the run, and the failure is told once: the 5.1 library names
// the file, in the new folder, and the reason; the run says that no new
// project was made. The conversion's own account of the item it could not
// store is not told beside it.
TEST_F(ProgramRunTest, AWriteFailingWhileItemsAreStoredIsToldOnce) {
    { TOldProjectMaker old(oldFolder_, "Geluid Noord", 3); }
    TFileFaults faults(1, [](plat::TFileStep step, const fs::path& file) {
        return step == plat::TFileStep::Write && file.filename() == "ELEMENTS.BTB" &&
               file.string().find(".~update-") != std::string::npos;
    });
    EXPECT_FALSE(Run());
    ASSERT_GT(faults.Failed(), 0);
    const std::vector<std::string> shown = Shown();
    ASSERT_EQ(shown.size(), 2u) << ::testing::PrintToString(shown);
    EXPECT_TRUE(shown[0].starts_with("Unable to write the project (" + newFolder_.string()))
        << shown[0];
    EXPECT_TRUE(shown[0].ends_with("/ELEMENTS.BTB: No space left on device)")) << shown[0];
    EXPECT_EQ(shown[1], "Het nieuwe project kon niet volledig worden geschreven; er is geen "
                        "nieuw project gemaakt");
    EXPECT_FALSE(fs::exists(newFolder_));
}

// A model whose header file is gone does not keep the rest of the project
// from its update: the model is left out, and the run says which it is and
// why.
TEST_F(ProgramRunTest, AModelWhoseHeaderIsMissingIsLeftOutAndTheRestConverts) {
    std::int32_t model = 0;
    {
        TOldProjectMaker old(oldFolder_, "Geluid Noord", 2);
        model = old.ModelId;
    }
    fs::remove(oldFolder_ / qarn::ModelFolderName(model) / "MAPINFO.DAT");

    ASSERT_TRUE(Run()) << ::testing::PrintToString(Shown());
    EXPECT_EQ(ConvertedModels(newFolder_), (std::map<std::string, int>{{"Top", -1}}));
    const std::string leftOut = "Model 'Model' (" + qarn::ModelFolderName(model) +
                                "): niet overgezet, het bestand MAPINFO.DAT is onleesbaar";
    EXPECT_EQ(bound_.Libraries().Conversion().LeftOut(), std::vector<std::string>{leftOut});
    ExpectLeftOutTold(messages_, newFolder_, leftOut);
}

// What the new project holds of a converted model's header data.
struct THeaderData {
    std::int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    std::vector<std::string> Memo;
    std::int32_t CalcInt = 0;

    bool operator==(const THeaderData&) const = default;
};

THeaderData NewHeaderData(const fs::path& folder, const std::string& name) {
    THeaderData data;
    morvane::TDataTypesbaseWrapper& db = *morvane::Database51;
    if (!db.Open(folder))
        return data;
    db51::TMapTableInterface& maps = *db.GetMapTable();
    for (int i = 0; i < maps.GetMapCount(); ++i) {
        const db51::TMapInfo* info = maps.GetMapAt(i);
        if (info->Description != name)
            continue;
        data = {info->X1, info->Y1, info->X2, info->Y2, {}, info->CalcSpec().CalcInt};
        for (int line = 0; line < info->MemoLines().Count(); ++line)
            data.Memo.push_back(info->MemoLines().Get(line));
    }
    db.Close();
    return data;
}

// A header file that is there but does not parse, or ends early, gives the
// model the defaults of a new record for what it does not hold, merged with
// the model's MAP row: the model converts whole, items and all, and the run
// names the defaults that stood in.
TEST_F(ProgramRunTest, AModelWhoseHeaderIsDamagedConvertsWithDefaultsNamed) {
    const THeaderData written{-500, -600, 70000, 80000, {"Wegen", "", "2004"}, 6000};
    const THeaderData defaults{0, 0, 0, 0, {}, 5000};
    struct Case {
        const char* What;
        std::function<void(std::string&)> Damage;
        THeaderData Converted;
        std::string Line;
    } cases[] = {
        {"another tag", [](std::string& image) { image[3] = 'X'; }, defaults,
         "met standaardwaarden voor de gegevens uit MAPINFO.DAT overgezet, het bestand is "
         "onleesbaar"},
        {"version 1030", [](std::string& image) { image[11] = static_cast<char>(1030 & 0xFF); },
         defaults,
         "met standaardwaarden voor de gegevens uit MAPINFO.DAT overgezet, het bestand is "
         "onleesbaar"},
        {"another model's id", [](std::string& image) { ++image[15]; }, defaults,
         "met standaardwaarden voor de gegevens uit MAPINFO.DAT overgezet, het bestand is "
         "onleesbaar"},
        {"empty", [](std::string& image) { image.clear(); }, defaults,
         "met standaardwaarden voor de gegevens uit MAPINFO.DAT overgezet, het bestand is "
         "onleesbaar"},
        // The memo starts at offset 395, after the fixed fields.
        {"ends in the memo",
         [](std::string& image) { image.resize(400); },
         {written.X1, written.Y1, written.X2, written.Y2, {}, written.CalcInt},
         "vanaf het veld MEMO met standaardwaarden overgezet, het bestand MAPINFO.DAT is te kort"},
        {"ends in the settings",
         [](std::string& image) { image.resize(367); },
         {written.X1, written.Y1, written.X2, written.Y2, {}, defaults.CalcInt},
         "vanaf het veld CalcInt met standaardwaarden overgezet, het bestand MAPINFO.DAT is te "
         "kort"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        fs::remove_all(oldFolder_);
        fs::remove_all(newFolder_);
        std::int32_t model = 0;
        {
            TOldProjectMaker old(oldFolder_, "Geluid Noord", 2);
            model = old.ModelId;
            bool found = false;
            db50::TMapInfo* info = old.Db->GetMapTable()->GetMapInfo(model, found);
            info->SetExtent(written.X1, written.Y1, written.X2, written.Y2);
            info->SetMemoLines(written.Memo);
            info->CalcInt = written.CalcInt;
            old.Db->GetMapTable()->SaveMapInfo(model, info);
            info->Release();
        }
        const fs::path header = oldFolder_ / qarn::ModelFolderName(model) / "MAPINFO.DAT";
        std::string image = ReadFileBytes(header);
        c.Damage(image);
        WriteFileBytes(header, image);

        ASSERT_TRUE(Run()) << ::testing::PrintToString(Shown());
        EXPECT_EQ(ConvertedModels(newFolder_),
                  (std::map<std::string, int>{{"Top", -1}, {"Model", 2}}));
        EXPECT_EQ(NewHeaderData(newFolder_, "Model"), c.Converted);
        const std::string line = "Model 'Model' (" + qarn::ModelFolderName(model) + "): " + c.Line;
        EXPECT_EQ(bound_.Libraries().Conversion().LeftOut(), std::vector<std::string>{line});
        ExpectLeftOutTold(messages_, newFolder_, line);
        EXPECT_EQ(ReadFileBytes(header), image) << "the old project is left as it was";
    }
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
