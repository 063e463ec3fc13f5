#include "morvane/UpdateRun.h"

#include <FileBytes.h>
#include <FileFaults.h>
#include <ScratchDir.h>
#include <StandingDescriptors.h>
#include <pdx/Table.h>
#include <plat/Files.h>
#include <plat/SystemError.h>
#include <plat/ui/Headless.h>
#include <qarn/L_Busy.h>
#include <qarn/L_FileUtils.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::string_literals;
using morvane::TUpdateControlsState;
using morvane::TUpdateRunner;
using plat::ui::TStandardKind;

namespace {

const char kFailed[] =
    "Update is niet gelukt! Gebruik eerst vorige versie om project te controleren";
const char kNotWritten[] =
    "Het nieuwe project kon niet volledig worden geschreven; er is geen nieuw project gemaakt";

void Touch(const fs::path& file, const std::string& text = "x") {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

std::set<std::string> Tree(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(fs::relative(entry.path(), folder).generic_string());
    return names;
}

// A register table with one session row.
void WriteRegister(const fs::path& folder, const std::string& name) {
    pdx::TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.FieldDefs() = {{"USERNAME", pdx::TFieldType::Alpha, 10}};
    table.CreateTable();
    table.Open();
    table.Append();
    table.Fields(0).SetAsString("other");
    table.Post();
    table.Close();
}

std::int64_t RegisterRows(const fs::path& folder, const std::string& name) {
    pdx::TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.Open();
    return table.RecordCount();
}

struct FakeView : morvane::TUpdateRunView {
    std::vector<std::string> Captions;
    bool ProgressPage = false;
    bool CloseEnabled = true;
    bool UpdateEnabled = true;
    void SetCaption(const std::string& caption) override { Captions.push_back(caption); }
    void ShowProgressPage(bool progress) override { ProgressPage = progress; }
    void SetCloseEnabled(bool enabled) override { CloseEnabled = enabled; }
    void SetUpdateEnabled(bool enabled) override { UpdateEnabled = enabled; }
    void SetProgressMax(int) override {}
    void SetProgressPosition(int position) override {
        Positions.push_back(position);
        if (OnProgress)
            OnProgress();
    }
    std::vector<int> Positions;
    std::function<void()> OnProgress;
};

struct FakeOld : morvane::TOldProject {
    bool OpenOk = true;
    int DatabaseType = 1;
    bool ThrowOnDescription = false;
    fs::path Opened;
    std::function<void(const fs::path&)> OnOpen;
    bool IsOpen = false;
    bool Open(const fs::path& folder) override {
        Opened = folder;
        if (OnOpen)
            OnOpen(folder);
        IsOpen = OpenOk;
        return OpenOk;
    }
    bool CanUpdateVersion(std::int32_t) override { return false; }
    std::string GetDescription() override {
        if (ThrowOnDescription)
            throw std::runtime_error("description unreadable");
        return "Oud project";
    }
    int GetDatabaseType() override { return DatabaseType; }
    bool Close() override {
        IsOpen = false;
        return true;
    }
    std::string VersionUpdateNotes() override { return Notes; }
    std::string Notes;
};

// Writes a project file on create, as the 5.1 library does, so that a failure
// afterwards shows whether the new folder is emptied.
struct FakeNew : morvane::TNewProject {
    bool CreateOk = true, OpenOk = true, CompressOk = true, CloseOk = true, ThrowOnClose = false;
    bool IsOpen = false;
    std::string Description;
    fs::path Compressed;
    bool CreateNewDatabase(const fs::path& folder, const std::string& text) override {
        Description = text;
        Touch(folder / "DBID.DB");
        Touch(folder / "00000001.MAP" / "ELEMENTS.BTB");
        return CreateOk;
    }
    std::function<void()> OnOpen;
    int Opens = 0;
    bool Open(const fs::path&) override {
        ++Opens;
        if (OnOpen)
            OnOpen();
        return IsOpen = OpenOk;
    }
    bool Close() override {
        IsOpen = false;
        if (ThrowOnClose)
            throw std::runtime_error("close failed");
        return CloseOk;
    }
    bool Compress(const fs::path& folder) override {
        Compressed = folder;
        return CompressOk;
    }
    void RememberProject(const fs::path& folder) override { Remembered = folder; }
    fs::path Remembered;
};

struct FakeConversion : morvane::TModelTreeConversion {
    std::string Fault;
    bool Ran = false;
    std::function<void()> OnConvert;
    void ConvertModelTree() override {
        Ran = true;
        if (OnConvert)
            OnConvert();
        if (!Fault.empty())
            throw std::runtime_error(Fault);
    }
    std::vector<std::string> LeftOut() const override { return Left; }
    std::vector<std::string> Differences() override { return Missing; }
    std::vector<std::string> Left;
    std::vector<std::string> Missing;
};

class UpdateRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("ZT_CONFIG_DIR", config_.Path().c_str(), 1);
        oldFolder_ = root_ / "Noise" / "";
        newFolder_ = root_ / "Noise_v5.22" / "";
        Touch(oldFolder_ / "DBID.DB");
    }
    bool Run() { return runner_.Run(oldFolder_, newFolder_); }

    std::vector<std::pair<TStandardKind, std::string>> Messages() const {
        return messages_.StandardShown();
    }

    TScratchDir scratch_{"morvane_update"};
    TScratchDir config_{"morvane_update_config"};
    const fs::path root_ = scratch_.Path();
    fs::path oldFolder_, newFolder_;
    plat::ui::THeadlessUiHost host_;
    plat::ui::TScopedUiHost hostScope_{host_};
    plat::ui::TScriptedMessagePresenter messages_;
    plat::ui::TScopedMessagePresenter messagesScope_{messages_};
    FakeView view_;
    FakeOld oldProject_;
    FakeNew newProject_;
    FakeConversion conversion_;
    TUpdateRunner runner_{view_, oldProject_, newProject_, conversion_};
};

TEST(UpdateFolders, ProposalAppendsTheVersionToTheProjectFolder) {
    const std::pair<const char*, const char*> cases[] = {
        {"/p/Noise/", "/p/Noise_v5.22/"},
        {"/p/Noise", "/p/Noise_v5.22/"},
        {"/P/", "/P_v5.22/"},
        {"/data/Project 2019 (oud)//", "/data/Project 2019 (oud)_v5.22/"},
    };
    for (const auto& [chosen, proposed] : cases)
        EXPECT_EQ(TUpdateRunner::ProposeOutputFolder(chosen), fs::path(proposed)) << chosen;
}

// Start is offered for a new or empty absolute folder outside the old
// project; otherwise the form says why.
TEST_F(UpdateRunTest, UpdateIsEnabledOnlyForANewOrEmptyAbsoluteFolder) {
    fs::create_directories(root_ / "empty");
    Touch(root_ / "withfile" / "a.txt");
    Touch(root_ / "withhidden" / ".hidden");
    fs::create_directories(root_ / "withfolder" / "sub");
    Touch(root_ / "plainfile");
    fs::create_directory_symlink(oldFolder_, root_ / "link");
    const std::string relative = "Geef het volledige pad van de nieuwe project folder op";
    const std::string inside = "De nieuwe project folder mag niet in de oude project folder liggen";
    const std::string notEmpty = "Nieuw project folder is niet leeg";
    const std::pair<fs::path, std::string> cases[] = {
        {root_ / "missing" / "", ""},
        {root_ / "empty" / "", ""},
        {root_ / "withfile" / "", notEmpty},
        {root_ / "withhidden" / "", notEmpty},
        {root_ / "withfolder" / "", notEmpty},
        {root_ / "plainfile", "Nieuw project folder is een bestand"},
        {"relative/folder/", relative},
        {"", relative},
        {oldFolder_ / "new" / "", inside},
        {oldFolder_ / ".." / "Noise" / "new", inside},
        {root_ / "link" / "new" / "", inside},
        {root_ / "Noise2" / "", ""},
    };
    for (const auto& [folder, reason] : cases) {
        EXPECT_EQ(TUpdateRunner::UpdateControls(true, oldFolder_, folder),
                  (TUpdateControlsState{reason.empty(), false, true, reason}))
            << folder;
        EXPECT_EQ(TUpdateRunner::UpdateControls(false, {}, folder),
                  (TUpdateControlsState{false, true, false, ""}))
            << folder;
    }
}

TEST_F(UpdateRunTest, TemporaryCopyTakesProjectTablesAndModelFilesInAnyCase) {
    for (const char* name :
         {"Trans.db", "RESSD.DB", "address.txt", "MAP.DB", "mapelm.MB", "Colschem.txt"})
        Touch(oldFolder_ / name);
    const fs::path model = oldFolder_ / "0000001F.MAP";
    for (const char* name : {"GROUP.DB", "group.MB", "Group.PX", "Group.JNL", "MapInfo.dat",
                             "ELEMENT.DB", "0000001F.P01", "results.bgr"})
        Touch(model / name);
    fs::create_directories(oldFolder_ / "Empty.MAP");

    fs::path temp;
    ASSERT_TRUE(runner_.CopyProjectToTempFolder(oldFolder_, temp));
    EXPECT_EQ(Tree(temp), (std::set<std::string>{"DBID.DB", "MAP.DB", "mapelm.MB", "Colschem.txt",
                                                 "0000001F.MAP", "0000001F.MAP/GROUP.DB",
                                                 "0000001F.MAP/group.MB", "0000001F.MAP/Group.PX",
                                                 "0000001F.MAP/Group.JNL",
                                                 "0000001F.MAP/MapInfo.dat", "Empty.MAP"}));
    EXPECT_EQ(view_.Captions.back(), "2/4 - Kopiëren model data naar tijdleijke folder...");

    // Every run copies into a folder of its own.
    fs::path second;
    ASSERT_TRUE(runner_.CopyProjectToTempFolder(oldFolder_, second));
    EXPECT_NE(second, temp);
    EXPECT_TRUE(fs::exists(temp / "DBID.DB"));
}

// The message names the file and the system's reason; the old project's
// data is not at fault, so the advice to check it is left out.
TEST_F(UpdateRunTest, AFileThatCannotBeCopiedFailsTheRunBeforeTheOldProjectOpens) {
    fs::create_symlink(root_ / "gone.db", oldFolder_ / "PERIOD.DB");
    EXPECT_FALSE(Run());
    EXPECT_TRUE(oldProject_.Opened.empty());
    EXPECT_EQ(Messages(),
              (std::vector<std::pair<TStandardKind, std::string>>{
                  {TStandardKind::Error,
                   "Fout tijdens het kopiëren van project naar de tijdelijke folder: " +
                       (oldFolder_ / "PERIOD.DB").string() + ": bestand of folder bestaat niet"}}));
    EXPECT_FALSE(fs::exists(newFolder_));
}

// A file gone between the listing and its copy: one of a table belonged to a
// write done meanwhile and is passed over; any other fails the copy, named.
TEST_F(UpdateRunTest, AFileGoneSinceTheListingIsPassedOverOnlyAsATablesFile) {
    Touch(oldFolder_ / "PERIOD.DB");
    for (const char* gone : {"PERIOD.PX", "NOTES.TXT"}) {
        SCOPED_TRACE(gone);
        Touch(oldFolder_ / gone);
        view_.OnProgress = [&] { fs::remove(oldFolder_ / gone); };
        fs::path temp;
        const bool table = std::string(gone) == "PERIOD.PX";
        EXPECT_EQ(runner_.CopyProjectToTempFolder(oldFolder_, temp), table);
        view_.OnProgress = {};
        if (table) {
            EXPECT_EQ(Tree(temp), (std::set<std::string>{"DBID.DB", "PERIOD.DB"}));
            EXPECT_TRUE(Messages().empty());
        } else {
            EXPECT_EQ(
                Messages(),
                (std::vector<std::pair<TStandardKind, std::string>>{
                    {TStandardKind::Error,
                     "Fout tijdens het kopiëren van project naar de tijdelijke folder: " +
                         (oldFolder_ / gone).string() + ": bestand of folder bestaat niet"}}));
        }
    }
}

// A named pipe is never opened (a copy would wait on it for ever): it is
// left out of the copy, and the run's last message and log name it.
TEST_F(UpdateRunTest, AFileThatIsNoRegularFileIsLeftOutAndNamed) {
    ASSERT_EQ(::mkfifo((oldFolder_ / "MEASURE.DB").c_str(), 0600), 0);
    ASSERT_TRUE(Run());
    const std::string line = "Bestand " + (oldFolder_ / "MEASURE.DB").string() +
                             " niet overgezet, het is geen gewoon bestand";
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].first, TStandardKind::Warning);
    EXPECT_NE(Messages()[0].second.find(line), std::string::npos) << Messages()[0].second;
    std::ifstream log(newFolder_ / "UPDATE.LOG");
    const std::string text{std::istreambuf_iterator<char>(log), {}};
    EXPECT_NE(text.find(line), std::string::npos) << text;
}

TEST_F(UpdateRunTest, TheCopysRegistersAreEmptiedBeforeItOpensAndTheOriginalIsKept) {
    WriteRegister(oldFolder_, "OPENDB");
    WriteRegister(oldFolder_, "OpenMap");
    std::int64_t rowsAtOpen = -1;
    oldProject_.OnOpen = [&](const fs::path& folder) {
        rowsAtOpen = RegisterRows(folder, "OPENDB") + RegisterRows(folder, "OPENMAP");
    };
    ASSERT_TRUE(Run());
    EXPECT_EQ(rowsAtOpen, 0);
    EXPECT_EQ(RegisterRows(oldFolder_, "OPENDB"), 1);
    EXPECT_EQ(RegisterRows(oldFolder_, "OpenMap"), 1);
}

// A register without rows goes into the copy as it is and is not written
// again: its files keep the time the copy gave them, the original's.
TEST_F(UpdateRunTest, AnEmptyRegisterIsNotWrittenAgainInTheCopy) {
    WriteRegister(oldFolder_, "OPENDB");
    {
        pdx::TTable models;
        models.SetDatabaseName(oldFolder_);
        models.SetTableName("OPENMAP");
        models.FieldDefs() = {{"USERNAME", pdx::TFieldType::Alpha, 10}};
        models.CreateTable();
    }
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    for (const char* file : {"OPENDB.DB", "OPENMAP.DB"})
        fs::last_write_time(oldFolder_ / file, past);
    std::int64_t rowsAtOpen = -1;
    std::vector<fs::file_time_type> timesAtOpen;
    oldProject_.OnOpen = [&](const fs::path& folder) {
        rowsAtOpen = RegisterRows(folder, "OPENDB") + RegisterRows(folder, "OPENMAP");
        for (const char* file : {"OPENDB.DB", "OPENMAP.DB"})
            timesAtOpen.push_back(fs::last_write_time(folder / file));
    };
    ASSERT_TRUE(Run());
    EXPECT_EQ(rowsAtOpen, 0);
    ASSERT_EQ(timesAtOpen.size(), 2u);
    EXPECT_NE(timesAtOpen[0], past); // emptied: written again
    EXPECT_EQ(timesAtOpen[1], past);
}

TEST_F(UpdateRunTest, ASuccessfulRunCopiesTheExtraFilesAndRestoresTheForm) {
    for (const char* name : {"ColSchem.TXT", "plan.XPL", "lines.ipl", "notes.txt", "plan.xpl.bak"})
        Touch(oldFolder_ / name);
    ASSERT_TRUE(Run());
    EXPECT_EQ(oldProject_.Opened.parent_path().parent_path(), qarn::GetModuleTempFolder());
    EXPECT_EQ(newProject_.Description, "Oud project");
    EXPECT_TRUE(conversion_.Ran);
    EXPECT_FALSE(oldProject_.IsOpen);
    EXPECT_FALSE(newProject_.IsOpen);
    EXPECT_TRUE(newProject_.Compressed.empty());
    EXPECT_EQ(Tree(newFolder_),
              (std::set<std::string>{"DBID.DB", "00000001.MAP", "00000001.MAP/ELEMENTS.BTB",
                                     "ColSchem.TXT", "plan.XPL", "lines.ipl"}));
    EXPECT_EQ(Messages(), (std::vector<std::pair<TStandardKind, std::string>>{
                              {TStandardKind::Information, "Update klaar"}}));
    // Built beside the new folder and moved into place, which the library's
    // last-project setting names.
    EXPECT_EQ(Tree(root_), (std::set<std::string>{
                               "Noise", "Noise/DBID.DB", "Noise_v5.22", "Noise_v5.22/DBID.DB",
                               "Noise_v5.22/00000001.MAP", "Noise_v5.22/00000001.MAP/ELEMENTS.BTB",
                               "Noise_v5.22/ColSchem.TXT", "Noise_v5.22/plan.XPL",
                               "Noise_v5.22/lines.ipl", "Noise/ColSchem.TXT", "Noise/plan.XPL",
                               "Noise/lines.ipl", "Noise/notes.txt", "Noise/plan.xpl.bak"}));
    EXPECT_EQ(newProject_.Remembered, newFolder_);
    EXPECT_EQ(view_.Captions,
              (std::vector<std::string>{
                  "1/4 - Kopiëren algemene project data naar tijdelijke folder...",
                  "2/4 - Kopiëren model data naar tijdleijke folder...",
                  "3/4 - Openen project in tijdelijke folder...",
                  "4/4 - Updaten project naar V5.22...", "Project updaten naar V5.22"}));
    EXPECT_FALSE(view_.ProgressPage);
    EXPECT_TRUE(view_.CloseEnabled);
    EXPECT_FALSE(view_.UpdateEnabled);
    EXPECT_FALSE(qarn::IsBusy());
    EXPECT_FALSE(host_.BusyCursorShown());
}

// Type 2 is the stored form; an open compressed project answers 3, the type
// of the working copy that serves it.
TEST_F(UpdateRunTest, ACompressedOldProjectGivesACompressedNewOne) {
    for (const int type : {2, 3}) {
        fs::remove_all(newFolder_);
        newProject_.Compressed.clear();
        oldProject_.DatabaseType = type;
        const fs::path staging = TUpdateRunner::StagingFolder(newFolder_, ::getpid());
        ASSERT_TRUE(Run()) << type;
        EXPECT_EQ(newProject_.Compressed, staging) << type;
        EXPECT_EQ(newProject_.Remembered, newFolder_);
    }
}

// Each failing step: the messages shown ("%s" stands for the new folder). A
// failure leaves no new folder and nothing of the staging folder, so it keeps
// neither the new project nor the extra files, and no descriptor open.
TEST_F(UpdateRunTest, EachFailingStepShowsItsMessageAndLeavesNoNewFolder) {
    struct Scenario {
        FakeView View;
        FakeOld OldProject;
        FakeNew NewProject;
        FakeConversion Conversion;
        fs::path NewFolder;
    };
    struct Case {
        const char* Step;
        std::function<void(Scenario&)> Arrange;
        std::vector<std::string> Messages;
        int FailedWriteOrRename = 0; // of a file of the new project
        int Failures = 1;            // the failed steps from there on
    };
    const fs::path blocker = root_ / "blocker";
    const std::vector<Case> cases = {
        {"old open", [](Scenario& s) { s.OldProject.OpenOk = false; }, {kFailed}},
        // Known before the copy, with its reason, which does not lie in the
        // old project.
        {"folder not made",
         [&](Scenario& s) {
             Touch(blocker);
             s.NewFolder = blocker / "new" / "";
         },
         {"Fout tijdens aanmaken nieuw project folder %s: is geen folder"}},
        // The library has shown why; the old project is not at fault.
        {"create",
         [](Scenario& s) { s.NewProject.CreateOk = false; },
         {"Fout tijdens aanmaken nieuw project"}},
        {"new open", [](Scenario& s) { s.NewProject.OpenOk = false; }, {kFailed}},
        {"conversion",
         [](Scenario& s) { s.Conversion.Fault = "model 3 kapot"; },
         {"Fout tijdens updaten modellen. Melding : model 3 kapot", kFailed}},
        {"close", [](Scenario& s) { s.NewProject.ThrowOnClose = true; }, {kFailed}},
        {"conversion, then close",
         [](Scenario& s) {
             s.Conversion.Fault = "model 3 kapot";
             s.NewProject.ThrowOnClose = true;
         },
         {"Fout tijdens updaten modellen. Melding : model 3 kapot", kFailed}},
        // The library answers that the project's last writes failed, or the
        // project read back lacks what was converted: the old project is not
        // at fault.
        {"close refused", [](Scenario& s) { s.NewProject.CloseOk = false; }, {kNotWritten}},
        // A write of the new project that failed stopped the conversion: the
        // library tells the reason, the run only its end, once.
        {"conversion stopped by a failed write",
         [](Scenario& s) {
             s.Conversion.Fault = "Item 0 of model 3 was not stored";
             s.NewProject.CloseOk = false;
         },
         {kNotWritten}},
        {"read back",
         [](Scenario& s) { s.Conversion.Missing = {"Model 'M' (00000003.MAP): 1 van 2 items"}; },
         {std::string(kNotWritten) + "\nModel 'M' (00000003.MAP): 1 van 2 items"}},
        {"not reopened",
         [](Scenario& s) {
             s.NewProject.OnOpen = [&s] { s.NewProject.OpenOk = s.NewProject.Opens < 2; };
         },
         {kNotWritten}},
        {"compress",
         [](Scenario& s) {
             s.OldProject.DatabaseType = 2;
             s.NewProject.CompressOk = false;
         },
         {kFailed}},
        {"unguarded exception",
         [](Scenario& s) { s.OldProject.ThrowOnDescription = true; },
         {"description unreadable", kFailed}},
        // The disk fills up while an extra file goes into the new project:
        // its move from the temporary copy fails, then its copy.
        {"extra file",
         [](Scenario&) {},
         {"Bestand colschem.txt kon niet naar het nieuwe project worden gekopieerd: schijf vol",
          kFailed},
         1,
         2},
        // The finished project cannot be moved into place: the system's reason.
        {"move into place",
         [](Scenario&) {},
         {"Fout tijdens aanmaken nieuw project folder %s: schijf vol"},
         2},
    };
    Touch(oldFolder_ / "colschem.txt");
    const int descriptors = ztsupport::OpenDescriptors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Step);
        Scenario s;
        s.NewFolder = root_ / c.Step / "";
        c.Arrange(s);
        plat::ui::TScriptedMessagePresenter shownMessages;
        plat::ui::TScopedMessagePresenter scope(shownMessages);
        TUpdateRunner caseRunner(s.View, s.OldProject, s.NewProject, s.Conversion);
        // The extra file's move (or write), then the project's move, are the
        // new project's steps after the temporary copy.
        const fs::path staging = TUpdateRunner::StagingFolder(s.NewFolder, ::getpid());
        TFileFaults faults(c.FailedWriteOrRename, [&](plat::TFileStep step, const fs::path& file) {
            const bool writeOrRename =
                step == plat::TFileStep::Write || step == plat::TFileStep::Rename;
            return writeOrRename && (file == s.NewFolder.parent_path() ||
                                     file.string().rfind(staging.string(), 0) == 0);
        });

        EXPECT_FALSE(caseRunner.Run(oldFolder_, s.NewFolder));
        EXPECT_EQ(faults.Failed(), c.FailedWriteOrRename == 0 ? 0 : c.Failures);
        std::vector<std::string> shown;
        for (const auto& [kind, text] : shownMessages.StandardShown()) {
            EXPECT_EQ(kind, TStandardKind::Error) << text;
            shown.push_back(text);
        }
        std::vector<std::string> expected = c.Messages;
        for (std::string& text : expected)
            if (const auto at = text.find("%s"); at != std::string::npos)
                text.replace(at, 2, s.NewFolder.string());
        EXPECT_EQ(shown, expected);
        EXPECT_FALSE(fs::exists(s.NewFolder));
        EXPECT_FALSE(fs::exists(staging));
        EXPECT_FALSE(s.OldProject.IsOpen);
        EXPECT_FALSE(s.NewProject.IsOpen);
        EXPECT_FALSE(s.View.ProgressPage);
        EXPECT_TRUE(s.View.CloseEnabled);
        EXPECT_EQ(s.View.Captions.back(), "Project updaten naar V5.22");
        EXPECT_FALSE(qarn::IsBusy());
        EXPECT_FALSE(caseRunner.IsRunning());
        EXPECT_EQ(ztsupport::OpenDescriptors(), descriptors);
    }
}

// A new folder that cannot take the project ends the run before anything is
// copied, with one message that says why.
TEST_F(UpdateRunTest, AnUnusableNewFolderEndsTheRunBeforeTheCopy) {
    Touch(root_ / "taken" / "mine.txt");
    const fs::path readOnly = root_ / "readonly";
    fs::create_directories(readOnly);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    const bool permissionsHold = ::access(readOnly.c_str(), W_OK) != 0; // not as root
    const std::pair<fs::path, std::string> cases[] = {
        {root_ / "taken" / "", "Nieuw project folder is niet leeg"},
        {"Noise_v5.22/", "Geef het volledige pad van de nieuwe project folder op"},
        {oldFolder_ / "v5.22" / "",
         "De nieuwe project folder mag niet in de oude project folder liggen"},
        {readOnly / "new" / "", "Fout tijdens aanmaken nieuw project folder " +
                                    (readOnly / "new" / "").string() + ": geen toegang"},
    };
    for (const auto& [folder, message] : cases) {
        if (folder.string().find("readonly") != std::string::npos && !permissionsHold)
            continue;
        plat::ui::TScriptedMessagePresenter shown;
        plat::ui::TScopedMessagePresenter scope(shown);
        EXPECT_FALSE(runner_.Run(oldFolder_, folder)) << folder;
        EXPECT_EQ(shown.StandardShown(), (std::vector<std::pair<TStandardKind, std::string>>{
                                             {TStandardKind::Error, message}}));
        EXPECT_TRUE(oldProject_.Opened.empty()) << "nothing was copied for " << folder;
    }
    EXPECT_EQ(Tree(root_ / "taken"), std::set<std::string>{"mine.txt"});
    EXPECT_EQ(Tree(oldFolder_), std::set<std::string>{"DBID.DB"});
    fs::permissions(readOnly, fs::perms::owner_all);
}

// A stop asked for while the run copies, after the old project's open or
// between the models of the conversion ends the run at that point: both
// projects closed, nothing under the new name, no staging folder, no copy,
// no report kept, the old project as it was and one message. The next run
// is not stopped by it.
TEST_F(UpdateRunTest, AStopRollsBackAtTheNextSafePoint) {
    Touch(oldFolder_ / "MAP.DB");
    Touch(oldFolder_ / "colschem.txt");
    Touch(oldFolder_ / "00000001.MAP" / "GROUP.DB");
    // A large file, whose copy moves the progress bar within it.
    Touch(oldFolder_ / "Luchtfoto.tif");
    fs::resize_file(oldFolder_ / "Luchtfoto.tif", 8 << 20);
    const std::set<std::string> oldTree = Tree(oldFolder_);
    const auto stop = [this] { runner_.RequestStop(); };
    const struct {
        const char* Point;
        std::function<void()> Arrange;
        bool Converted;
    } cases[] = {
        {"copy", [&] { view_.OnProgress = stop; }, false},
        // Each file counts 100 steps on the bar: a position between them lies
        // within a file's copy.
        {"within a file",
         [&] {
             view_.OnProgress = [&] {
                 if (view_.Positions.back() % 100 != 0)
                     stop();
             };
         },
         false},
        {"open",
         [&] {
             oldProject_.OnOpen = [&](const fs::path& copy) {
                 std::ofstream(copy / "PDREPAIR.LOG") << "repaired\r\n";
                 stop();
             };
         },
         false},
        {"models",
         [&] {
             conversion_.OnConvert = [&] {
                 stop();
                 runner_.ConversionView().SetProgressPosition(1);
                 ADD_FAILURE() << "the conversion goes on after its safe point";
             };
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Point);
        view_.OnProgress = {};
        oldProject_.OnOpen = {};
        conversion_.OnConvert = {};
        conversion_.Ran = false;
        c.Arrange();
        plat::ui::TScriptedMessagePresenter shown;
        plat::ui::TScopedMessagePresenter scope(shown);
        EXPECT_FALSE(Run());
        EXPECT_FALSE(runner_.IsStopping());
        EXPECT_EQ(conversion_.Ran, c.Converted);
        EXPECT_FALSE(oldProject_.IsOpen);
        EXPECT_FALSE(newProject_.IsOpen);
        EXPECT_EQ(Tree(root_), [&] {
            std::set<std::string> names{"Noise"};
            for (const std::string& name : oldTree)
                names.insert("Noise/" + name);
            return names;
        }()) << "nothing beside the old project";
        EXPECT_TRUE(oldProject_.Opened.empty() || !fs::exists(oldProject_.Opened));
        EXPECT_EQ(shown.StandardShown(), (std::vector<std::pair<TStandardKind, std::string>>{
                                             {TStandardKind::Information,
                                              "Update afgebroken. Er is geen nieuw project "
                                              "gemaakt; het oude project is niet gewijzigd."}}));
        EXPECT_TRUE(view_.CloseEnabled);
        EXPECT_FALSE(view_.ProgressPage);
    }
    view_.OnProgress = {};
    conversion_.OnConvert = {};
    runner_.RequestStop(); // no run works: nothing to stop
    EXPECT_TRUE(Run());
}

// Each run's temporary copy goes when the run ends. A repair of the copy
// while it opened leaves its report in the new project, or, when the run
// fails (in the conversion, or when the new project is synced while the
// copy is being removed), beside the new folder, where the last message
// names it, naming the old project where the repair named the copy; a run
// that succeeded through a repair ends with one warning in place of "Update
// klaar", which counts the records this run's repair lost.
TEST_F(UpdateRunTest, TheCopyGoesWithTheRunAndARepairReportIsKept) {
    // An earlier report of the old project, whose losses are not this run's.
    const std::string lossesHead = "Niet gered  Onvolledig  Tabel\r\n";
    Touch(oldFolder_ / "pdrepair.log",
          "earlier report\r\n" + lossesHead + "         5           0  ELEMENT.DB\r\n");
    // The repair's report of the copy, which names the copy's folder (in
    // lower case where it says where it was written), and its table of losses.
    const auto report = [&](const std::string& folder, const std::string& lower) {
        return "\r\n\r\nVerifying table '" + folder + "/MAP.DB'\r\n" + lossesHead +
               "        60           0  ELEMENT.DB\r\n        10           3  "
               "0000001F.MAP/GROUP.DB\r\n\r\nWriting status report file " +
               lower + "/pdrepair.log\r\n";
    };
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    for (const std::string fails : {"", "conversion", "sync"}) {
        SCOPED_TRACE(fails);
        const bool succeeds = fails.empty();
        fs::remove_all(newFolder_);
        fs::remove(TUpdateRunner::KeptRepairLog(newFolder_));
        plat::ui::TScriptedMessagePresenter shown;
        plat::ui::TScopedMessagePresenter scope(shown);
        oldProject_.OnOpen = [&](const fs::path& copy) {
            const std::string folder = copy.parent_path().string();
            std::ofstream(copy / "pdrepair.log", std::ios::app) << report(folder, lower(folder));
        };
        conversion_.Fault = fails == "conversion" ? "model 3 kapot" : "";
        // The first sync beside the old project is the new project's.
        const TFileFaults syncFails(
            fails == "sync" ? 1 : 0,
            [&](plat::TFileStep step, const fs::path& file) {
                return step == plat::TFileStep::Sync && file.string().rfind(root_.string(), 0) == 0;
            },
            EIO, true);
        EXPECT_EQ(Run(), succeeds);
        EXPECT_FALSE(oldProject_.Opened.empty());
        EXPECT_FALSE(fs::exists(oldProject_.Opened)) << "the copy is removed";
        const fs::path kept =
            succeeds ? newFolder_ / "PDREPAIR.LOG" : TUpdateRunner::KeptRepairLog(newFolder_);
        std::ifstream in(kept, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        const std::string old = (root_ / "Noise").string();
        EXPECT_EQ(text, "earlier report\r\n" + lossesHead +
                            "         5           0  ELEMENT.DB\r\n" + report(old, old))
            << kept;
        const auto messages = shown.StandardShown();
        ASSERT_FALSE(messages.empty());
        if (succeeds) {
            // One warning with what this run's repair lost, no "Update klaar".
            EXPECT_EQ(messages,
                      (std::vector<std::pair<TStandardKind, std::string>>{
                          {TStandardKind::Warning,
                           "Update klaar, maar het oude project was beschadigd en is tijdens de "
                           "update gerepareerd: 70 records niet gered, 3 records gered met een "
                           "lege waarde. Controleer het nieuwe project.\nHet verslag van de "
                           "controle en reparatie van het project is bewaard in " +
                               kept.string()}}));
        } else {
            EXPECT_EQ(messages.back().second,
                      "Het verslag van de controle en reparatie van het project is bewaard in " +
                          kept.string());
            EXPECT_EQ(newProject_.Remembered, oldFolder_)
                << "the selection starts again at the old project";
        }
    }
    EXPECT_EQ(TUpdateRunner::KeptRepairLog(newFolder_), root_ / "Noise_v5.22-PDREPAIR.LOG");

    // An open that repaired nothing leaves no report behind.
    fs::remove_all(newFolder_);
    oldProject_.OnOpen = {};
    conversion_.Fault.clear();
    ASSERT_TRUE(Run());
    EXPECT_FALSE(fs::exists(newFolder_ / "PDREPAIR.LOG"));
}

// The copy goes whole, a read-only file in it too; a link in it to a folder
// elsewhere goes without what that folder holds.
TEST_F(UpdateRunTest, TheCopyGoesWholeAndNoLinkOutOfItIsFollowed) {
    const fs::path outside = root_ / "outside";
    Touch(outside / "KEEP.DB");
    oldProject_.OnOpen = [&](const fs::path& copy) {
        fs::create_directory_symlink(outside, copy / "00000009.MAP");
        fs::create_symlink(outside / "KEEP.DB", copy / "KEEP.DB");
        Touch(copy / "00000002.MAP" / "GROUP.DB");
        fs::permissions(copy / "00000002.MAP" / "GROUP.DB", fs::perms::owner_read);
    };
    ASSERT_TRUE(Run());
    EXPECT_FALSE(fs::exists(fs::symlink_status(oldProject_.Opened)));
    EXPECT_EQ(Tree(outside), std::set<std::string>{"KEEP.DB"});
}

// What the run set aside or noted goes into the new project's UPDATE.LOG,
// and the last message says so instead of the plain "Update klaar": a warning
// naming every entry the conversion left out, or a note that the version
// update noted something. A failed run keeps the version update's notes
// beside the new folder, as it keeps a repair report.
TEST_F(UpdateRunTest, WhatTheRunSetAsideIsLoggedAndNamedInTheLastMessage) {
    const std::string leftOut = "Model 'Wegen' (00000012.MAP): niet overgezet, het bestand "
                                "MAPINFO.DAT is onleesbaar";
    const std::string note = "Measurement 7 of model 3 left out: another model holds it\n";
    const std::string notCarried = "Variant 50 (Oost) not carried over: no element names it and "
                                   "no method of it can be told";
    const std::string log = (newFolder_ / "UPDATE.LOG").string();
    const struct {
        const char* What;
        std::vector<std::string> Left;
        std::string Notes;
        bool Succeeds;
        TStandardKind Kind;
        std::string Message;
        std::vector<std::string> Logged;
    } cases[] = {
        {"nothing noted", {}, "", true, TStandardKind::Information, "Update klaar", {}},
        {"an entry left out",
         {leftOut},
         "",
         true,
         TStandardKind::Warning,
         "Update klaar, maar niet alles is overgezet:\n" + leftOut + "\nDeze lijst staat ook in " +
             log,
         {leftOut}},
        {"version update notes",
         {},
         note,
         true,
         TStandardKind::Information,
         "Update klaar. Bij het bijwerken van het oude project zijn opmerkingen genoteerd in " +
             log,
         {"Measurement 7 of model 3 left out: another model holds it"}},
        {"a model the version update did not carry over",
         {},
         notCarried + "\n" + note,
         true,
         TStandardKind::Warning,
         "Update klaar, maar niet alles is overgezet:\n" + notCarried +
             "\nDeze lijst staat ook in " + log,
         {notCarried, "Measurement 7 of model 3 left out: another model holds it"}},
        {"a failed run with notes",
         {},
         note,
         false,
         TStandardKind::Information,
         "Het logboek van de update is bewaard in " + (root_ / "Noise_v5.22-UPDATE.LOG").string(),
         {"Measurement 7 of model 3 left out: another model holds it"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        fs::remove_all(newFolder_);
        fs::remove(TUpdateRunner::KeptRunLog(newFolder_));
        plat::ui::TScriptedMessagePresenter shown;
        plat::ui::TScopedMessagePresenter scope(shown);
        conversion_.Left = c.Left;
        oldProject_.Notes = c.Notes;
        conversion_.Fault = c.Succeeds ? "" : "model 3 kapot";
        EXPECT_EQ(Run(), c.Succeeds);
        const auto messages = shown.StandardShown();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), std::make_pair(c.Kind, c.Message));
        const fs::path file =
            c.Succeeds ? newFolder_ / "UPDATE.LOG" : TUpdateRunner::KeptRunLog(newFolder_);
        if (c.Logged.empty()) {
            EXPECT_FALSE(fs::exists(file));
            continue;
        }
        std::ifstream in(file, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(
            text.rfind("Update van " + oldFolder_.string() + " naar " + newFolder_.string(), 0), 0u)
            << text;
        for (const std::string& line : c.Logged)
            EXPECT_NE(text.find(line + "\r\n"), std::string::npos) << text;
    }
}

} // namespace

// Wherever the new folder is, the project reaches it: a new name is made by
// renaming the staging folder beside it; an existing empty folder, which may
// be a mount point that no rename can replace (here every rename onto it
// fails as one onto a stick's root does), gets the project moved up from a
// staging folder inside it; a name of the longest length a folder may have,
// and a link to an empty folder, followed to where it leads.
TEST_F(UpdateRunTest, TheNewFolderIsMadeWhereverItCanBe) {
    struct Case {
        const char* Name;
        fs::path NewFolder;
        std::function<void()> Arrange;
        fs::path ProjectIn;
    };
    const fs::path mountPoint = root_ / "stick";
    const fs::path longName = root_ / std::string(255, 'n');
    const fs::path link = root_ / "link";
    const std::vector<Case> cases = {
        {"new", root_ / "new" / "", [] {}, root_ / "new"},
        {"mount point", mountPoint / "", [&] { fs::create_directories(mountPoint); }, mountPoint},
        {"long name", longName / "", [] {}, longName},
        {"link", link / "",
         [&] {
             fs::create_directories(root_ / "elsewhere");
             fs::create_directory_symlink(root_ / "elsewhere", link);
         },
         root_ / "elsewhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Arrange();
        plat::ui::TScriptedMessagePresenter shown;
        plat::ui::TScopedMessagePresenter scope(shown);
        TFileFaults busy(
            1,
            [&](plat::TFileStep step, const fs::path& file) {
                return step == plat::TFileStep::Rename && file == mountPoint;
            },
            EBUSY);
        EXPECT_TRUE(runner_.Run(oldFolder_, c.NewFolder))
            << ::testing::PrintToString(shown.StandardShown());
        EXPECT_EQ(Tree(c.ProjectIn),
                  (std::set<std::string>{"DBID.DB", "00000001.MAP", "00000001.MAP/ELEMENTS.BTB"}));
    }
    EXPECT_TRUE(fs::is_symlink(link));
}

// A failure whose reason names a file of the staging folder or of the
// temporary copy names it in the folders the user chose: the new folder, the
// old project. A name that only begins like one of them is left alone.
TEST_F(UpdateRunTest, FailuresNameTheUsersFoldersNotTheRunsOwn) {
    const fs::path staging = TUpdateRunner::StagingFolder(newFolder_, ::getpid());
    oldProject_.OnOpen = [&](const fs::path& copy) {
        const fs::path folder = copy.parent_path();
        conversion_.Fault = (staging / "00000007.MAP" / "TRANS.VAL").string() + ": schijf vol; " +
                            (folder / "DBID.DB").string() + "; " + folder.string() + "0/x";
    };
    EXPECT_FALSE(Run());
    const fs::path copy = oldProject_.Opened.parent_path();
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(Messages(), (std::vector<std::pair<TStandardKind, std::string>>{
                              {TStandardKind::Error,
                               "Fout tijdens updaten modellen. Melding : " +
                                   (root_ / "Noise_v5.22" / "00000007.MAP" / "TRANS.VAL").string() +
                                   ": schijf vol; " + (root_ / "Noise" / "DBID.DB").string() +
                                   "; " + copy.string() + "0/x"},
                              {TStandardKind::Error, kFailed}}));
}

// Until the project stands under its name, the last-project setting names
// the old project, although opening (and compressing) the project in the
// staging folder names that: a run killed before the move leaves no setting
// that names a folder that does not exist.
TEST_F(UpdateRunTest, TheLastProjectSettingNamesTheNewFolderOnlyOnceItIsPublished) {
    oldProject_.DatabaseType = 2;
    fs::path atMove;
    TFileFaults probe(0, [&](plat::TFileStep step, const fs::path& file) {
        if (step == plat::TFileStep::Rename && file.filename() == "Noise_v5.22")
            atMove = newProject_.Remembered;
        return false;
    });
    ASSERT_TRUE(Run());
    EXPECT_EQ(atMove, oldFolder_);
    EXPECT_EQ(newProject_.Remembered, newFolder_);
}

// Into an existing folder the project moves entry by entry. A move that
// fails, at any entry, takes back those moved before it (or, where one
// cannot go back, removes it from the folder): the folder is empty again,
// nothing of the staging folder stays, the message names the folder and the
// reason, and the next run fills the folder.
TEST_F(UpdateRunTest, AMoveIntoAnExistingFolderThatFailsLeavesItEmpty) {
    const fs::path stick = root_ / "stick";
    fs::create_directories(stick);
    const auto intoStick = [&](plat::TFileStep step, const fs::path& file) {
        return step == plat::TFileStep::Rename && file.parent_path() == stick;
    };
    int moves = 0;
    {
        TFileFaults count(0, intoStick);
        ASSERT_TRUE(runner_.Run(oldFolder_, stick / ""));
        moves = count.Seen();
    }
    ASSERT_GE(moves, 2);
    for (int at = 1; at <= moves; ++at)
        for (const bool backFails : {false, true}) {
            SCOPED_TRACE("move " + std::to_string(at) + (backFails ? ", no way back" : ""));
            fs::remove_all(stick);
            fs::create_directories(stick);
            plat::ui::TScriptedMessagePresenter shown;
            plat::ui::TScopedMessagePresenter scope(shown);
            bool moving = false;
            TFileFaults fail(
                at,
                [&](plat::TFileStep step, const fs::path& file) {
                    moving = moving || intoStick(step, file);
                    return intoStick(step, file) ||
                           (backFails && moving && step == plat::TFileStep::Rename);
                },
                EIO);
            EXPECT_FALSE(runner_.Run(oldFolder_, stick / ""));
            EXPECT_TRUE(fs::is_directory(stick));
            EXPECT_TRUE(fs::is_empty(stick)) << ::testing::PrintToString(Tree(stick));
            EXPECT_EQ(shown.StandardShown(),
                      (std::vector<std::pair<TStandardKind, std::string>>{
                          {TStandardKind::Error, "Fout tijdens aanmaken nieuw project folder " +
                                                     (stick / "").string() + ": " +
                                                     plat::SystemErrorText(EIO)}}));
        }
    EXPECT_TRUE(runner_.Run(oldFolder_, stick / ""));
    EXPECT_TRUE(fs::exists(stick / "DBID.DB"));
}

// What the clean-up of ended runs makes of a staging folder inside the new
// folder: one whose owner file lists what it was moving up is finished (the
// rest moved up, the identity table last), or, where an entry cannot go up,
// taken back and removed; one without the whole list may have been being
// written and goes whole.
TEST_F(UpdateRunTest, TheStartUpFinishesOrUndoesAProjectKilledWhileMovingUp) {
    using TOutcome = morvane::TUnfinishedPublish::TOutcome;
    struct Case {
        const char* Name;
        std::string List;                 // what follows the target in the owner file
        std::vector<std::string> Moved;   // already in the folder
        std::vector<std::string> Staged;  // still in the staging folder
        std::vector<std::string> Foreign; // put into the folder by someone else
        bool RenamesFail;
        int Removed;
        std::optional<TOutcome> Outcome;
        std::set<std::string> Left; // in the folder afterwards
    };
    const std::string list = "\0A.DB\0B.DB\0DBID.DB\0\0"s;
    const std::vector<Case> cases = {
        {"finished",
         list,
         {"A.DB"},
         {"B.DB", "DBID.DB"},
         {},
         false,
         1,
         TOutcome::Completed,
         {"A.DB", "B.DB", "DBID.DB"}},
        {"all moved",
         list,
         {"A.DB", "B.DB", "DBID.DB"},
         {},
         {},
         false,
         1,
         TOutcome::Completed,
         {"A.DB", "B.DB", "DBID.DB"}},
        {"name taken",
         list,
         {"A.DB"},
         {"B.DB", "DBID.DB"},
         {"B.DB"},
         false,
         1,
         TOutcome::RolledBack,
         {"B.DB"}},
        {"renames refused",
         list,
         {"A.DB"},
         {"B.DB", "DBID.DB"},
         {},
         true,
         0,
         TOutcome::Left,
         {"A.DB", ".~update-999999-1"}},
        {"list not ended",
         list.substr(0, 12),
         {},
         {"A.DB", "B.DB", "DBID.DB"},
         {},
         false,
         1,
         std::nullopt,
         {}},
        {"no list", "", {}, {"A.DB", "B.DB", "DBID.DB"}, {}, false, 1, std::nullopt, {}},
        // A list that names anything but an entry of the staging folder moves
        // nothing out of the folder.
        {"foreign list",
         "\0../A.DB\0DBID.DB\0\0"s,
         {"A.DB"},
         {"DBID.DB"},
         {},
         false,
         1,
         std::nullopt,
         {"A.DB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path stick = root_ / c.Name;
        const fs::path staging = stick / ".~update-999999-1";
        fs::create_directories(staging);
        std::ofstream(staging / ".~owner", std::ios::binary) << stick.string() << c.List;
        for (const std::string& name : c.Moved)
            Touch(stick / name, "ours");
        for (const std::string& name : c.Staged)
            Touch(staging / name, "ours");
        for (const std::string& name : c.Foreign)
            Touch(stick / name, "theirs");
        fs::create_directories(config_.Path() / "staging");
        fs::remove(config_.Path() / "staging" / "999999");
        fs::create_symlink(staging, config_.Path() / "staging" / "999999");

        TFileFaults refused(c.RenamesFail ? 1 : 0, {}, EACCES);
        const morvane::TStagingFolder::TOrphans orphans = morvane::TStagingFolder::RemoveOrphaned();
        EXPECT_EQ(orphans.Removed, c.Removed);
        if (c.Outcome) {
            ASSERT_EQ(orphans.Unfinished.size(), 1u);
            EXPECT_EQ(orphans.Unfinished[0].Outcome, *c.Outcome);
            EXPECT_EQ(orphans.Unfinished[0].Target, stick);
        } else {
            EXPECT_TRUE(orphans.Unfinished.empty());
        }
        std::set<std::string> left;
        for (const auto& entry : fs::directory_iterator(stick))
            left.insert(entry.path().filename().string());
        EXPECT_EQ(left, c.Left);
        for (const std::string& name : c.Foreign)
            EXPECT_EQ(ReadFileBytes(stick / name), "theirs");
        EXPECT_FALSE(fs::exists(root_ / "A.DB"));
    }
    // The texts the start-up shows.
    const std::string lead = "Een vorige update werd afgebroken terwijl het nieuwe project in "
                             "/p/stick werd gezet. ";
    EXPECT_EQ(morvane::UnfinishedPublishMessage({"/p/stick", TOutcome::Completed, {}}),
              std::make_pair(TStandardKind::Information, lead + "Het project is nu voltooid."));
    EXPECT_EQ(morvane::UnfinishedPublishMessage({"/p/stick", TOutcome::RolledBack, "reden"}),
              std::make_pair(TStandardKind::Error,
                             lead + "Het project kon niet worden voltooid (reden); de folder is "
                                    "weer zoals hij was."));
}

// A run into a folder that an ended run was moving its project into (its
// staging folder not listed for the start-up) finishes that project first:
// the folder then holds it, which the run says instead of converting again.
TEST_F(UpdateRunTest, ARunIntoAFolderLeftHalfFilledFinishesThatProjectFirst) {
    const fs::path stick = root_ / "stick";
    const fs::path staging = stick / ".~update-999999-1";
    fs::create_directories(staging);
    std::ofstream(staging / ".~owner", std::ios::binary)
        << stick.string() << "\0A.DB\0DBID.DB\0\0"s;
    Touch(stick / "A.DB");
    Touch(staging / "DBID.DB");

    EXPECT_FALSE(runner_.Run(oldFolder_, stick / ""));
    EXPECT_EQ(Messages(), (std::vector<std::pair<TStandardKind, std::string>>{
                              {TStandardKind::Information,
                               "Een vorige update werd afgebroken terwijl het nieuwe project in " +
                                   stick.string() + " werd gezet. Het project is nu voltooid."}}));
    EXPECT_EQ(Tree(stick), (std::set<std::string>{"A.DB", "DBID.DB"}));
    EXPECT_TRUE(oldProject_.Opened.empty());
}

// A second run for a new folder that a live run is making is refused at its
// start, naming that run's process; once that run has ended, what it left
// is removed and the folder made.
TEST_F(UpdateRunTest, ANewFolderThatAnotherLiveRunMakesIsRefusedAtTheStart) {
    const fs::path other = root_ / ".~update-1-1";
    fs::create_directories(other);
    const int lock = ::open((other / ".~owner").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_TRUE(plat::TryLockRange(lock, plat::TLockKind::Exclusive));
    const std::string target = (root_ / "Noise_v5.22").string();
    ASSERT_EQ(::write(lock, target.data(), target.size()), static_cast<ssize_t>(target.size()));

    EXPECT_FALSE(Run());
    EXPECT_EQ(Messages(), (std::vector<std::pair<TStandardKind, std::string>>{
                              {TStandardKind::Error, "Nieuw project folder " + newFolder_.string() +
                                                         " wordt al door een andere update "
                                                         "gemaakt (proces 1)"}}));
    EXPECT_TRUE(oldProject_.Opened.empty());
    EXPECT_TRUE(fs::exists(other));

    ::close(lock);
    EXPECT_TRUE(Run());
    EXPECT_FALSE(fs::exists(other));
    EXPECT_TRUE(fs::exists(newFolder_ / "DBID.DB"));
}

// The program's start-up removes the staging folders of runs that ended
// without removing them, wherever they lie, from the list in the config
// folder; a live run's folder stays.
TEST_F(UpdateRunTest, StartUpRemovesTheStagingFoldersOfEndedRuns) {
    const auto listed = [&](const fs::path& folder, int pid, bool locked) {
        fs::create_directories(folder);
        const int fd = ::open((folder / ".~owner").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_TRUE(!locked || plat::TryLockRange(fd, plat::TLockKind::Exclusive));
        fs::create_directories(config_.Path() / "staging");
        fs::create_symlink(folder, config_.Path() / "staging" / std::to_string(pid));
        return fd;
    };
    const fs::path ended = root_ / "stick" / ".~update-7-1";
    const fs::path live = root_ / ".~update-8-2";
    const int endedFd = listed(ended, 7, false);
    const int liveFd = listed(live, 8, true);
    ::close(endedFd);

    EXPECT_EQ(morvane::TStagingFolder::RemoveOrphaned().Removed, 1);
    EXPECT_FALSE(fs::exists(ended));
    EXPECT_TRUE(fs::exists(root_ / "stick"));
    EXPECT_TRUE(fs::exists(live));
    std::set<std::string> entries;
    for (const auto& entry : fs::directory_iterator(config_.Path() / "staging"))
        entries.insert(entry.path().filename().string());
    EXPECT_EQ(entries, std::set<std::string>{"8"});
    ::close(liveFd);
}
