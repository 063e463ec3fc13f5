#include "morvane/UpdateRun.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <pdx/Table.h>
#include <plat/ui/Headless.h>
#include <qarn/L_Busy.h>
#include <qarn/L_FileUtils.h>
#include <set>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;
using morvane::TUpdateControlsState;
using morvane::TUpdateRunner;
using plat::ui::TStandardKind;

namespace {

const char kFailed[] =
    "Update is niet gelukt! Gebruik eerst vorige versie om project te controleren";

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
    std::vector<std::string> captions;
    bool progressPage = false;
    bool closeEnabled = true;
    bool updateEnabled = true;
    void SetCaption(const std::string& caption) override { captions.push_back(caption); }
    void ShowProgressPage(bool progress) override { progressPage = progress; }
    void SetCloseEnabled(bool enabled) override { closeEnabled = enabled; }
    void SetUpdateEnabled(bool enabled) override { updateEnabled = enabled; }
    void SetProgressMax(int) override {}
    void SetProgressPosition(int) override {}
};

struct FakeOld : morvane::TOldProject {
    bool openOk = true;
    int databaseType = 1;
    bool throwOnDescription = false;
    fs::path opened;
    std::function<void(const fs::path&)> onOpen;
    bool isOpen = false;
    bool Open(const fs::path& folder) override {
        opened = folder;
        if (onOpen)
            onOpen(folder);
        isOpen = openOk;
        return openOk;
    }
    std::string GetDescription() override {
        if (throwOnDescription)
            throw std::runtime_error("description unreadable");
        return "Oud project";
    }
    int GetDatabaseType() override { return databaseType; }
    bool Close() override {
        isOpen = false;
        return true;
    }
};

// Writes a project file on create, as the 5.1 library does, so that a failure
// afterwards shows whether the new folder is emptied.
struct FakeNew : morvane::TNewProject {
    bool createOk = true, openOk = true, compressOk = true, throwOnClose = false;
    bool isOpen = false;
    std::string description;
    fs::path compressed;
    bool CreateNewDatabase(const fs::path& folder, const std::string& text) override {
        description = text;
        Touch(folder / "DBID.DB");
        Touch(folder / "00000001.MAP" / "ELEMENTS.BTB");
        return createOk;
    }
    bool Open(const fs::path&) override { return isOpen = openOk; }
    bool Close() override {
        isOpen = false;
        if (throwOnClose)
            throw std::runtime_error("close failed");
        return true;
    }
    bool Compress(const fs::path& folder) override {
        compressed = folder;
        return compressOk;
    }
};

struct FakeConversion : morvane::TModelTreeConversion {
    std::string fault;
    bool ran = false;
    void ConvertModelTree() override {
        ran = true;
        if (!fault.empty())
            throw std::runtime_error(fault);
    }
};

class UpdateRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("morvane_update_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        oldFolder = root / "Noise" / "";
        newFolder = root / "Noise_v5.22" / "";
        Touch(oldFolder / "DBID.DB");
    }
    void TearDown() override { fs::remove_all(root); }

    bool Run() { return runner.Run(oldFolder, newFolder); }

    std::vector<std::pair<TStandardKind, std::string>> Messages() const {
        return messages.StandardShown();
    }

    fs::path root, oldFolder, newFolder;
    plat::ui::THeadlessUiHost host;
    plat::ui::TScopedUiHost hostScope{host};
    plat::ui::TScriptedMessagePresenter messages;
    plat::ui::TScopedMessagePresenter messagesScope{messages};
    FakeView view;
    FakeOld oldProject;
    FakeNew newProject;
    FakeConversion conversion;
    TUpdateRunner runner{view, oldProject, newProject, conversion};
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

TEST_F(UpdateRunTest, UpdateIsEnabledOnlyForANewOrEmptyAbsoluteFolder) {
    fs::create_directories(root / "empty");
    Touch(root / "withfile" / "a.txt");
    Touch(root / "withhidden" / ".hidden");
    fs::create_directories(root / "withfolder" / "sub");
    Touch(root / "plainfile");
    const std::pair<fs::path, bool> cases[] = {
        {root / "missing" / "", true},     {root / "empty" / "", true},
        {root / "withfile" / "", false},   {root / "withhidden" / "", false},
        {root / "withfolder" / "", false}, {root / "plainfile", false},
        {"relative/folder/", false},       {"", false},
    };
    for (const auto& [folder, usable] : cases) {
        EXPECT_EQ(TUpdateRunner::UpdateControls(true, folder),
                  (TUpdateControlsState{usable, false, true}))
            << folder;
        EXPECT_EQ(TUpdateRunner::UpdateControls(false, folder),
                  (TUpdateControlsState{false, true, false}))
            << folder;
    }
}

TEST_F(UpdateRunTest, TemporaryCopyTakesProjectTablesAndModelFilesInAnyCase) {
    for (const char* name :
         {"Trans.db", "RESSD.DB", "address.txt", "MAP.DB", "mapelm.MB", "Colschem.txt"})
        Touch(oldFolder / name);
    const fs::path model = oldFolder / "0000001F.MAP";
    for (const char* name : {"GROUP.DB", "group.MB", "Group.PX", "MapInfo.dat", "ELEMENT.DB",
                             "0000001F.P01", "results.bgr"})
        Touch(model / name);
    fs::create_directories(oldFolder / "Empty.MAP");

    fs::path temp;
    ASSERT_TRUE(runner.CopyProjectToTempFolder(oldFolder, temp));
    EXPECT_EQ(Tree(temp), (std::set<std::string>{"DBID.DB", "MAP.DB", "mapelm.MB", "Colschem.txt",
                                                 "0000001F.MAP", "0000001F.MAP/GROUP.DB",
                                                 "0000001F.MAP/group.MB", "0000001F.MAP/Group.PX",
                                                 "0000001F.MAP/MapInfo.dat", "Empty.MAP"}));
    EXPECT_EQ(view.captions.back(), "2/4 - Kopiëren model data naar tijdleijke folder...");

    // Every run copies into a folder of its own.
    fs::path second;
    ASSERT_TRUE(runner.CopyProjectToTempFolder(oldFolder, second));
    EXPECT_NE(second, temp);
    EXPECT_TRUE(fs::exists(temp / "DBID.DB"));
}

TEST_F(UpdateRunTest, AFileThatCannotBeCopiedFailsTheRunBeforeTheOldProjectOpens) {
    fs::create_symlink(root / "gone.db", oldFolder / "PERIOD.DB");
    EXPECT_FALSE(Run());
    EXPECT_TRUE(oldProject.opened.empty());
    EXPECT_EQ(Messages(), (std::vector<std::pair<TStandardKind, std::string>>{
                              {TStandardKind::Error,
                               "Fout tijdens het kopiëren van project naar de tijdelijke folder"},
                              {TStandardKind::Error, kFailed}}));
    EXPECT_FALSE(fs::exists(newFolder));
}

TEST_F(UpdateRunTest, TheCopysRegistersAreEmptiedBeforeItOpensAndTheOriginalIsKept) {
    WriteRegister(oldFolder, "OPENDB");
    WriteRegister(oldFolder, "OpenMap");
    std::int64_t rowsAtOpen = -1;
    oldProject.onOpen = [&](const fs::path& folder) {
        rowsAtOpen = RegisterRows(folder, "OPENDB") + RegisterRows(folder, "OPENMAP");
    };
    ASSERT_TRUE(Run());
    EXPECT_EQ(rowsAtOpen, 0);
    EXPECT_EQ(RegisterRows(oldFolder, "OPENDB"), 1);
    EXPECT_EQ(RegisterRows(oldFolder, "OpenMap"), 1);
}

TEST_F(UpdateRunTest, ASuccessfulRunCopiesTheExtraFilesAndRestoresTheForm) {
    for (const char* name : {"ColSchem.TXT", "plan.XPL", "lines.ipl", "notes.txt", "plan.xpl.bak"})
        Touch(oldFolder / name);
    ASSERT_TRUE(Run());
    EXPECT_EQ(oldProject.opened.parent_path().parent_path(), qarn::GetModuleTempFolder());
    EXPECT_EQ(newProject.description, "Oud project");
    EXPECT_TRUE(conversion.ran);
    EXPECT_FALSE(oldProject.isOpen);
    EXPECT_FALSE(newProject.isOpen);
    EXPECT_TRUE(newProject.compressed.empty());
    EXPECT_EQ(Tree(newFolder),
              (std::set<std::string>{"DBID.DB", "00000001.MAP", "00000001.MAP/ELEMENTS.BTB",
                                     "ColSchem.TXT", "plan.XPL", "lines.ipl"}));
    EXPECT_EQ(Messages(), (std::vector<std::pair<TStandardKind, std::string>>{
                              {TStandardKind::Information, "Update klaar"}}));
    EXPECT_EQ(view.captions,
              (std::vector<std::string>{
                  "1/4 - Kopiëren algemene project data naar tijdelijke folder...",
                  "2/4 - Kopiëren model data naar tijdleijke folder...",
                  "3/4 - Openen project in tijdelijke folder...",
                  "4/4 - Updaten project naar V5.22...", "Project updaten naar V5.22"}));
    EXPECT_FALSE(view.progressPage);
    EXPECT_TRUE(view.closeEnabled);
    EXPECT_FALSE(view.updateEnabled);
    EXPECT_FALSE(qarn::IsBusy());
    EXPECT_FALSE(host.BusyCursorShown());
}

// Type 2 is the stored form; an open compressed project answers 3, the type
// of the working copy that serves it.
TEST_F(UpdateRunTest, ACompressedOldProjectGivesACompressedNewOne) {
    for (const int type : {2, 3}) {
        fs::remove_all(newFolder);
        newProject.compressed.clear();
        oldProject.databaseType = type;
        ASSERT_TRUE(Run()) << type;
        EXPECT_EQ(newProject.compressed, newFolder) << type;
    }
}

// Each failing step: the messages shown ("%s" stands for the new folder), and
// whether the new folder exists afterwards; when it does it is empty, so a
// failure keeps neither the new project nor the extra files.
TEST_F(UpdateRunTest, EachFailingStepShowsItsMessageAndEmptiesTheNewFolder) {
    struct Scenario {
        FakeView view;
        FakeOld oldProject;
        FakeNew newProject;
        FakeConversion conversion;
        fs::path newFolder;
    };
    struct Case {
        const char* step;
        std::function<void(Scenario&)> arrange;
        std::vector<std::string> messages;
        bool folderExists;
    };
    const fs::path blocker = root / "blocker";
    const std::vector<Case> cases = {
        {"old open", [](Scenario& s) { s.oldProject.openOk = false; }, {kFailed}, false},
        {"folder not made",
         [&](Scenario& s) {
             Touch(blocker);
             s.newFolder = blocker / "new" / "";
         },
         {"Fout tijdens aanmaken nieuw project folder %s", kFailed},
         false},
        {"create",
         [](Scenario& s) { s.newProject.createOk = false; },
         {"Fout tijdens aanmaken nieuw project", kFailed},
         true},
        {"new open", [](Scenario& s) { s.newProject.openOk = false; }, {kFailed}, true},
        {"conversion",
         [](Scenario& s) { s.conversion.fault = "model 3 kapot"; },
         {"Fout tijdens updaten modellen. Melding : model 3 kapot", kFailed},
         true},
        {"close", [](Scenario& s) { s.newProject.throwOnClose = true; }, {kFailed}, true},
        {"compress",
         [](Scenario& s) {
             s.oldProject.databaseType = 2;
             s.newProject.compressOk = false;
         },
         {kFailed},
         true},
        {"unguarded exception",
         [](Scenario& s) { s.oldProject.throwOnDescription = true; },
         {"description unreadable", kFailed},
         true},
    };
    Touch(oldFolder / "colschem.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        Scenario s;
        s.newFolder = root / c.step / "";
        c.arrange(s);
        plat::ui::TScriptedMessagePresenter shownMessages;
        plat::ui::TScopedMessagePresenter scope(shownMessages);
        TUpdateRunner caseRunner(s.view, s.oldProject, s.newProject, s.conversion);

        EXPECT_FALSE(caseRunner.Run(oldFolder, s.newFolder));
        std::vector<std::string> shown;
        for (const auto& [kind, text] : shownMessages.StandardShown()) {
            EXPECT_EQ(kind, TStandardKind::Error) << text;
            shown.push_back(text);
        }
        std::vector<std::string> expected = c.messages;
        for (std::string& text : expected)
            if (const auto at = text.find("%s"); at != std::string::npos)
                text.replace(at, 2, s.newFolder.string());
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(fs::exists(s.newFolder), c.folderExists);
        if (fs::exists(s.newFolder)) {
            EXPECT_TRUE(fs::is_empty(s.newFolder));
        }
        EXPECT_FALSE(s.oldProject.isOpen);
        EXPECT_FALSE(s.newProject.isOpen);
        EXPECT_FALSE(s.view.progressPage);
        EXPECT_TRUE(s.view.closeEnabled);
        EXPECT_EQ(s.view.captions.back(), "Project updaten naar V5.22");
        EXPECT_FALSE(qarn::IsBusy());
        EXPECT_FALSE(caseRunner.IsRunning());
    }
}

TEST_F(UpdateRunTest, AFolderThatIsNotEmptyIsLeftAsItWas) {
    Touch(newFolder / "mine.txt");
    EXPECT_FALSE(Run());
    EXPECT_EQ(Messages(), (std::vector<std::pair<TStandardKind, std::string>>{
                              {TStandardKind::Error, "Nieuw project folder is niet leeg"},
                              {TStandardKind::Error, kFailed}}));
    EXPECT_EQ(Tree(newFolder), std::set<std::string>{"mine.txt"});
    EXPECT_FALSE(oldProject.isOpen);
}

} // namespace
