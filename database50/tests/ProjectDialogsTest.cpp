// The 5.0 library's project dialogs without their windows: the version
// labels, what the listing shows by the ShowProjectInfo setting, the recent
// list in the user's ini, OK without a version check, the folder-name keys,
// the information texts, and the veto while another session has a project open.
#include "ProjectFixture.h"
#include <db50/DataTypesbase.h>
#include <db50/ProjectDialogs.h>
#include <pdx/Table.h>
#include <plat/ScopeExit.h>
#include <plat/Settings.h>
#include <plat/ui/Headless.h>
#include <qarn/F_InfoDb.h>
#include <qarn/F_NewDb.h>
#include <qarn/InstallFolders.h>
#include <qarn/L_Identity.h>
#include <qarn/L_Ini.h>
#include <qarn/L_dbsele.h>

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

// A form view whose SetInputEnabled does nothing, so the model's Ok can be driven without a
// window; it keeps no record of the calls it gets.
class TRecordingView : public qarn::TDatabaseFormView {
public:
    void SetInputEnabled(bool) override {}
};

// Each test gets the product identity "V5.05", a config folder of its own, and the scripted
// presenter installed through presenter_, so messages land in messages_ instead of on screen.
class ProjectDialogs50 : public ::testing::Test {
protected:
    void SetUp() override {
        qarn::SetProductIdentity("V5.05");
        // A fresh config folder per test keeps recent lists written by one test's Ok out of the
        // next; TearDown clears the setting again.
        plat::SetConfigFolder(db50::testing::NewFolder("config"));
    }
    void TearDown() override { plat::SetConfigFolder({}); }

    // A project made by the library in a new folder below Root.
    fs::path MakeProject(const std::string& name, const std::string& description) {
        const fs::path folder = root_ / name;
        fs::create_directories(folder);
        // EXPECT_TRUE rather than ASSERT_TRUE because gtest's ASSERT macros only work in functions
        // returning void. The creator is closed before the folder is returned, so a test can open
        // the project with its own database object, as the in-use test does.
        db50::TDataTypesbase creator("ZANLOCAL");
        EXPECT_TRUE(creator.CreateNewDatabase(folder, description));
        creator.Close();
        return folder;
    }

    // NewFolder's counter gives every fixture instance a distinct folder, such as "dialogs-1",
    // then "dialogs-2".
    const fs::path root_ = db50::testing::NewFolder("dialogs");
    plat::ui::TScriptedMessagePresenter messages_;
    // Declared after messages_, so it is built after the presenter it installs and destroyed
    // before it; swapping the two members would leave it pointing at a destroyed object.
    plat::ui::TScopedMessagePresenter presenter_{messages_};
    TRecordingView view_;
};

// Known codes get release names, other codes from 1000 to 2000 inclusive get "U" plus the code,
// and 999, 2500 and -1 give "Error"; both ends 1000 and 2000 are checked as inside.
TEST(VersionLabels50, TableUnknownAndOutOfRange) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {1011, "Zantor 1.1"},   {1022, "Zantor 4.00"},  {1023, "Zantor 4.0x"},
        {1031, "Zantor 5.05"},  {1032, "Zantor 5.1"},   {1024, "Zantor U1024"},
        {1000, "Zantor U1000"}, {2000, "Zantor U2000"}, {999, "Error"},
        {2500, "Error"},        {-1, "Error"},
    };
    for (const auto& [version, label] : cases)
        EXPECT_EQ(db50::GetVersionLabel(version), label) << version;
}

TEST_F(ProjectDialogs50, ListingFollowsShowProjectInfoAndTheMarkerFiles) {
    const fs::path project = MakeProject("harbour", "Harbour");
    const fs::path packedOnly = root_ / "packed-only";
    fs::create_directories(packedOnly);
    // Both folders get a DBID.ZAN file: in the project it sets Compressed, and in packedOnly,
    // which has no identity table, it does not make the folder a project.
    std::ofstream(packedOnly / "DBID.ZAN") << "archive";
    std::ofstream(project / "DBID.ZAN") << "archive";

    qarn::TL_DatabaseFormModel model(db50::ProjectDialogRules());
    model.LoadRecent();
    // ShowProjectInfo unset: projects by their markers only, typed by product.
    const qarn::TFolderItem& listed = model.ListedItem(project);
    EXPECT_TRUE(listed.IsProject);
    EXPECT_TRUE(listed.Compressed);
    EXPECT_FALSE(listed.Read);
    // A listed item has not been read, so its version is "(unknown)" and its type text is the
    // product name alone.
    EXPECT_EQ(listed.VersionLabel, "(unknown)");
    EXPECT_EQ(model.TypeText(listed), "Zantor Project");
    // An archive without an identity table is a plain folder.
    EXPECT_FALSE(model.ListedItem(packedOnly).IsProject);
    // OK reads the identity table.
    EXPECT_EQ(model.Item(project).VersionLabel, "Zantor 5.05");
    EXPECT_EQ(model.Item(project).Description, "Harbour");

    // The installation ini lives beside the test program: the setting goes
    // again, and with it the file when the test made it.
    const fs::path ini = qarn::GetDataFolder() / (qarn::Identity().ProductShortName + "-IMP.INI");
    // Whether the ini existed is captured when the guard is made, before the write below. Cleanup
    // then only deletes the key from a file that was already there, or removes the file this test
    // created.
    const auto removeSetting = plat::OnScopeExit([ini, existed = fs::exists(ini)] {
        if (existed)
            qarn::TIniFiles().InstallationIni().DeleteKey("Preferences", "ShowProjectInfo");
        else
            fs::remove(ini);
    });
    qarn::TIniFiles().WriteInteger("Preferences", "ShowProjectInfo", 1, qarn::imInstallation);
    // A second model is made after the write; with the setting at 1 its listed project is read,
    // and the type text becomes the version label.
    qarn::TL_DatabaseFormModel informed(db50::ProjectDialogRules());
    informed.LoadRecent();
    const qarn::TFolderItem& read = informed.ListedItem(project);
    EXPECT_TRUE(read.Read);
    EXPECT_EQ(informed.TypeText(read), "Zantor 5.05");
}

TEST_F(ProjectDialogs50, OkHandsEveryVersionToTheCallerAndKeepsRecentInTheUserIni) {
    const fs::path project = MakeProject("old", "Old");
    // An older data version than the 1031 a new project gets; Ok still hands the folder to OnOpen
    // without a version message.
    db50::testing::PatchIdentity(project, 1025, 1);
    qarn::TL_DatabaseFormModel model(db50::ProjectDialogRules());
    std::vector<fs::path> opened;
    // The callback records each folder it is given and reports success, so Ok can end with Close.
    model.OnOpen = [&](const fs::path& folder) {
        opened.push_back(folder);
        return true;
    };
    EXPECT_EQ(model.Ok(project, view_), qarn::TDatabaseOkOutcome::Close);
    EXPECT_EQ(opened, std::vector<fs::path>{project});
    EXPECT_TRUE(messages_.StandardShown().empty());

    qarn::TIniFiles ini;
    // The recent entry goes to the user ini under "Filename0", and the installation ini gets none.
    EXPECT_EQ(ini.ReadString(qarn::SRecentDatabases, "Filename0", "", qarn::imUser),
              project.string());
    EXPECT_EQ(ini.ReadString(qarn::SRecentDatabases, "Filename0", "", qarn::imInstallation), "");
    // A fresh model's LoadRecent reads the entry back and takes the description from the project
    // itself.
    qarn::TL_DatabaseFormModel next(db50::ProjectDialogRules());
    next.LoadRecent();
    ASSERT_EQ(next.Recent().size(), 1u);
    EXPECT_EQ(next.Recent()[0]->Description, "Old");
}

TEST_F(ProjectDialogs50, NewFolderNamesAllowTheApostrophe) {
    qarn::TL_DatabaseFormModel model(db50::ProjectDialogRules());
    // Succeeds only if the folder already exists when it is called, so this checks that NewProject
    // creates the folder before it hands over.
    model.OnNewDatabase = [](const fs::path& folder, const std::string&) {
        return fs::is_directory(folder);
    };
    bool apostrophe = false;
    // Replaces the dialog: it notes the flag the model set, fills in the name and description, and
    // confirms.
    model.NewProjectDialog = [&](qarn::TFormNewDBModel& form) {
        apostrophe = form.ApostropheAllowed;
        form.FolderName = "O'Hara";
        form.Description = "Quay";
        return true;
    };
    EXPECT_EQ(model.NewProject(root_, view_), root_ / "O'Hara");
    EXPECT_TRUE(apostrophe);
    // With the second argument true, the apostrophe is accepted and the colon is refused.
    EXPECT_TRUE(qarn::TFormNewDBModel::FolderNameAccepts(U'\'', true));
    EXPECT_FALSE(qarn::TFormNewDBModel::FolderNameAccepts(U':', true));
}

TEST_F(ProjectDialogs50, InfoShowsTheVersionAShortLocationAndNoChange) {
    const fs::path project = MakeProject("a-rather-long-project-folder-name", "Quay");
    qarn::TL_DatabaseFormModel model(db50::ProjectDialogRules());
    bool shown = false;
    model.InfoDialog = [&](qarn::TF_DBInfoModel& form) {
        shown = true;
        EXPECT_TRUE(form.ShowsVersion);
        EXPECT_EQ(form.VersionLabel, "Zantor 5.05");
        EXPECT_FALSE(form.Editable());
        const std::string path = project.string();
        // With at most 30 characters allowed, the expected text is 15 leading characters, "..."
        // and 12 trailing ones, 15 + 3 + 12 = 30.
        const auto fits = [&](const std::string& text) { return text.size() <= 30; };
        EXPECT_EQ(qarn::ShortenLocation(path, fits, form.LocationHead),
                  path.substr(0, 15) + "..." + path.substr(path.size() - 12));
        return false;
    };
    // The callback answers false, and Info passes that on.
    EXPECT_FALSE(model.Info(project));
    EXPECT_TRUE(shown);
}

TEST_F(ProjectDialogs50, AProjectAnotherSessionHasOpenIsInUse) {
    const fs::path project = MakeProject("shared", "Shared");
    fs::create_directories(root_ / "plain");
    qarn::TL_DatabaseFormModel model(db50::ProjectDialogRules());
    // InUse is false with no register entries, for a plain folder, and for an empty path.
    EXPECT_FALSE(model.InUse(project)) << "an empty register";
    EXPECT_FALSE(model.InUse(root_ / "plain"));
    EXPECT_FALSE(model.InUse({}));
    {
        db50::TDataTypesbase other("ZANLOCAL");
        // A second database object with the project open is what InUse must see; after it is
        // closed the answer is false again.
        ASSERT_TRUE(other.Open(project));
        EXPECT_TRUE(model.InUse(project));
        other.Close();
    }
    EXPECT_FALSE(model.InUse(project));
    EXPECT_TRUE(messages_.Shown().empty());
    {
        // A session holds the register for a moment: what it holds is not
        // known, so the project is kept as it is and the user is told why.
        pdx::TTable held;
        held.SetDatabaseName(project);
        held.SetTableName("OPENDB.DB");
        held.SetExclusive(true);
        held.Open();
        // The answer is scripted before the call, so the message the model shows while the
        // register is held is answered without a user.
        messages_.Answer(0);
        EXPECT_TRUE(model.InUse(project));
        ASSERT_EQ(messages_.Shown().size(), 1u);
        EXPECT_EQ(messages_.Shown()[0].Caption, "Project in use");
    }
    // held has gone out of scope by now; with the register file gone, InUse answers false.
    fs::remove(project / "OPENDB.DB");
    EXPECT_FALSE(model.InUse(project)) << "a missing register";
}

TEST_F(ProjectDialogs50, SelectionWithoutADialogFailsLoudly) {
    db50::TDataTypesbase db("ZANLOCAL");
    // With no dialog to choose a folder, both selections fail, and each shows one standard
    // message: two in all.
    EXPECT_FALSE(db.SelectOpen(root_));
    EXPECT_FALSE(db.SelectRepair(root_));
    EXPECT_EQ(messages_.StandardShown().size(), 2u);
}

} // namespace
