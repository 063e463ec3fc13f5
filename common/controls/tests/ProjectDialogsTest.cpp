#include "pdx/Table.h"
#include "plat/Settings.h"
#include "plat/ui/Headless.h"
#include "qarn/F_InfoDb.h"
#include "qarn/F_NewDb.h"
#include "qarn/L_Input.h"
#include "qarn/L_dbsele.h"
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace qarn {
namespace {

namespace fs = std::filesystem;

std::string TestLabel(std::int32_t version) {
    return "L" + std::to_string(version);
}

// An identity table with the project layout: rows of version and type, as many as rows.
void WriteIdentity(const fs::path& folder, int version, int type = 1, int rows = 1,
                   const std::string& name = "Noise") {
    using pdx::TFieldType;
    fs::create_directories(folder);
    pdx::TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName("DBID.DB");
    table.FieldDefs() = {{"NAME", TFieldType::Alpha, 45, true}, {"CREADATE", TFieldType::Timestamp},
                         {"CREABY", TFieldType::Alpha, 10},     {"DBSRT", TFieldType::Alpha, 4},
                         {"DBVRS", TFieldType::Long},           {"EMPTY", TFieldType::Long},
                         {"DBASEID", TFieldType::Long},         {"DBTYPE", TFieldType::Long}};
    table.CreateTable();
    table.Open();
    for (int r = 0; r < rows; ++r) {
        table.Append();
        table.FieldByName("NAME").SetAsString(name);
        table.FieldByName("CREABY").SetAsString("tester");
        table.FieldByName("DBVRS").SetAsInteger(version);
        table.FieldByName("DBTYPE").SetAsInteger(type);
        table.Post();
    }
    table.Close();
}

class TRecordingView : public TDatabaseFormView {
public:
    void SetInputEnabled(bool enabled) override { States.push_back(enabled); }
    std::vector<bool> States;
};

class ProjectDialogs : public ::testing::Test {
protected:
    void SetUp() override { plat::SetConfigFolder(root_ / "config"); }
    void TearDown() override { plat::SetConfigFolder({}); }

    TL_DatabaseFormModel NewModel() {
        TProjectDialogRules rules;
        rules.VersionLabel = &TestLabel;
        rules.NewestRefusedVersion = 1030;
        rules.OlderProjectText = "too old";
        return TL_DatabaseFormModel(rules);
    }

    TScratchDir scratch_{"qarn_project_dialogs"};
    const fs::path root_ = scratch_.Path();
    plat::ui::TScriptedMessagePresenter messages_;
    plat::ui::TScopedMessagePresenter presenter_{messages_};
    TRecordingView view_;
};

TEST_F(ProjectDialogs, FolderItemsDescribeTheirIdentityTable) {
    WriteIdentity(root_ / "current", 1035, 1, 1, "Ha\xEFti");
    WriteIdentity(root_ / "packed", 1035, 2);
    WriteIdentity(root_ / "double", 1035, 1, 2);
    fs::create_directories(root_ / "plain");
    TL_DatabaseFormModel model = NewModel();

    const TFolderItem& current = model.Item(root_ / "current");
    EXPECT_TRUE(current.IsProject);
    EXPECT_FALSE(current.Compressed);
    EXPECT_EQ(current.Version, 1035);
    EXPECT_EQ(current.VersionLabel, "L1035");
    EXPECT_EQ(current.Description, "Ha\xC3\xAFti"); // shown as UTF-8
    EXPECT_EQ(current.CreatedBy, "tester");
    EXPECT_EQ(current.Name, "current");
    EXPECT_TRUE(model.Item(root_ / "packed").Compressed);

    // Two identity rows: a project without version, which OK refuses as too old.
    const TFolderItem& twoRows = model.Item(root_ / "double");
    EXPECT_TRUE(twoRows.IsProject);
    EXPECT_EQ(twoRows.Version, -1);
    EXPECT_EQ(twoRows.Description, "[Error - read/write]");
    EXPECT_EQ(model.Ok(root_ / "double", view_), TDatabaseOkOutcome::StayOpen);
    ASSERT_EQ(messages_.StandardShown().size(), 1u);
    EXPECT_EQ(messages_.StandardShown()[0].second, "too old");

    EXPECT_FALSE(model.Item(root_ / "plain").IsProject);
    EXPECT_EQ(model.Ok(root_ / "plain", view_), TDatabaseOkOutcome::OpenFolder);
}

TEST_F(ProjectDialogs, OkRulesByVersionReadOnlyFilesAndTheCallback) {
    WriteIdentity(root_ / "v1030", 1030);
    WriteIdentity(root_ / "v1031", 1031);
    WriteIdentity(root_ / "locked", 1035);
    WriteIdentity(root_ / "refused", 1035);
    std::ofstream(root_ / "locked" / "notes.txt") << "x";
    fs::permissions(root_ / "locked" / "notes.txt", fs::perms::owner_read);

    TL_DatabaseFormModel model = NewModel();
    std::vector<fs::path> offered;
    model.OnOpen = [&](const fs::path& folder) {
        offered.push_back(folder);
        EXPECT_EQ(view_.States, std::vector<bool>{false}); // no input meanwhile
        return folder.filename() != "refused";
    };
    EXPECT_EQ(model.Ok(root_ / "v1030", view_), TDatabaseOkOutcome::StayOpen);
    messages_.Answer(0);
    EXPECT_EQ(model.Ok(root_ / "locked", view_), TDatabaseOkOutcome::StayOpen);
    ASSERT_EQ(messages_.Shown().size(), 1u);
    EXPECT_EQ(messages_.Shown()[0].Caption, "Open Project");
    EXPECT_EQ(model.Ok(root_ / "refused", view_), TDatabaseOkOutcome::StayOpen);
    EXPECT_EQ(view_.States, (std::vector<bool>{false, true}));
    view_.States.clear();
    EXPECT_EQ(model.Ok(root_ / "v1031", view_), TDatabaseOkOutcome::Close);
    EXPECT_EQ(offered, (std::vector<fs::path>{root_ / "refused", root_ / "v1031"}));
    EXPECT_EQ(model.StartFolder, root_ / "v1031");
    EXPECT_EQ(messages_.StandardShown().size(), 1u); // only the older project's message

    // Without OnOpen OK closes at once.
    TL_DatabaseFormModel plain = NewModel();
    EXPECT_EQ(plain.Ok(root_ / "refused", view_), TDatabaseOkOutcome::Close);
    fs::permissions(root_ / "locked" / "notes.txt", fs::perms::owner_all);
}

TEST_F(ProjectDialogs, RecentListKeepsSixteenProjectsWithTheChosenFirst) {
    std::vector<fs::path> projects;
    for (int i = 0; i < 17; ++i) {
        projects.push_back(root_ / ("p" + std::to_string(i)));
        WriteIdentity(projects.back(), 1035);
    }
    // Sixteen known projects, one of them gone meanwhile.
    fs::create_directories(root_ / "gone");
    {
        TL_DatabaseFormModel model = NewModel();
        model.LoadRecent();
        for (int i = 15; i >= 1; --i) {
            model.SaveRecent(projects[i]);
            model.LoadRecent();
        }
        model.SaveRecent(root_ / "gone");
    }
    TL_DatabaseFormModel model = NewModel();
    model.LoadRecent();
    EXPECT_EQ(model.Recent().size(), 15u); // "gone" holds no project
    model.SaveRecent(projects[16]);
    model.LoadRecent();
    ASSERT_EQ(model.Recent().size(), 16u);
    TIniFiles ini;
    EXPECT_EQ(ini.ReadString(SRecentDatabases, "Filename0", "", imUserOrInstallation),
              projects[16].string());
    // "gone" went, being no project; the oldest project stays last.
    EXPECT_EQ(ini.ReadString(SRecentDatabases, "Filename1", "", imUserOrInstallation),
              projects[1].string());
    EXPECT_EQ(ini.ReadString(SRecentDatabases, "Filename15", "", imUserOrInstallation),
              projects[15].string());

    // Choosing a listed project again moves it to the front without a copy.
    model.SaveRecent(fs::path(projects[5].string() + "/"));
    TL_DatabaseFormModel again = NewModel();
    again.LoadRecent();
    int found = 0;
    for (const auto& item : again.Recent())
        found += item->Path == projects[5] ? 1 : 0;
    EXPECT_EQ(found, 1);
    EXPECT_EQ(ini.ReadString(SRecentDatabases, "Filename0", "", imUserOrInstallation),
              projects[5].string());
}

// Past ten entries the ini's own key order would put Filename10 before
// Filename2.
TEST_F(ProjectDialogs, RecentListKeepsItsOrderPastTenEntries) {
    TIniFiles ini;
    std::vector<fs::path> projects;
    for (int i = 0; i < 12; ++i) {
        projects.push_back(root_ / ("p" + std::to_string(i)));
        WriteIdentity(projects.back(), 1035);
        ini.WriteString(SRecentDatabases, "Filename" + std::to_string(i), projects.back().string(),
                        imUserOrInstallation);
    }
    TL_DatabaseFormModel model = NewModel();
    model.LoadRecent();
    ASSERT_EQ(model.Recent().size(), projects.size());
    for (std::size_t i = 0; i < projects.size(); ++i)
        EXPECT_EQ(model.Recent()[i]->Path, projects[i]) << i;
}

TEST_F(ProjectDialogs, ActionStatesFollowTheSelectionAndTheCallbacks) {
    WriteIdentity(root_ / "normal", 1035);
    WriteIdentity(root_ / "packed", 1035, 2);
    fs::create_directories(root_ / "plain");
    TL_DatabaseFormModel model = NewModel();
    model.OnCompress = [](const fs::path&) { return true; };

    TDatabaseFormActions a = model.Actions(root_ / "normal");
    EXPECT_TRUE(a.Ok && a.Info && a.Compress && a.Up && a.NewFolder);
    EXPECT_FALSE(a.Decompress || a.NewProject || a.Back || a.Recent);
    a = model.Actions(root_ / "packed");
    EXPECT_FALSE(a.Compress || a.Decompress); // no decompress callback
    a = model.Actions(root_ / "plain");
    EXPECT_FALSE(a.Ok || a.Info || a.Compress);

    model.OnDecompress = [](const fs::path&) { return true; };
    model.OnNewDatabase = [](const fs::path&, const std::string&) { return true; };
    EXPECT_TRUE(model.Actions(root_ / "packed").Decompress);
    EXPECT_TRUE(model.Actions({}).NewProject);

    model.SaveRecent(root_ / "normal");
    model.LoadRecent();
    EXPECT_TRUE(model.Actions({}).Recent);
    model.EnterRecent(root_);
    a = model.Actions(root_ / "normal");
    EXPECT_TRUE(a.Ok && a.Info && a.Back);
    EXPECT_EQ(a.BackHint, root_.string());
    EXPECT_FALSE(a.Up || a.NewFolder || a.NewProject || a.Compress || a.Recent);

    // Compress marks the item; a refusal leaves it.
    model.LeaveRecent();
    EXPECT_TRUE(model.Compress(root_ / "normal", view_));
    EXPECT_TRUE(model.Item(root_ / "normal").Compressed);
    EXPECT_TRUE(model.Decompress(root_ / "normal", view_));
    EXPECT_FALSE(model.Item(root_ / "normal").Compressed);
    EXPECT_EQ(view_.States, (std::vector<bool>{false, true, false, true}));
}

TEST_F(ProjectDialogs, StartViewShowsTheStartFolderInItsParentOrTheNearestExistingFolder) {
    fs::create_directories(root_ / "a" / "b");
    TL_DatabaseFormModel model = NewModel();
    EXPECT_EQ(model.StartView(root_).Folder, fs::path("/"));
    model.StartFolder = root_ / "a" / "b";
    EXPECT_EQ(model.StartView(root_).Folder, root_ / "a");
    EXPECT_EQ(model.StartView(root_).Select, root_ / "a" / "b");
    model.StartFolder = root_ / "a" / "gone" / "deeper";
    EXPECT_EQ(model.StartView(root_).Folder, root_ / "a");
    EXPECT_TRUE(model.StartView(root_).Select.empty());
}

TEST_F(ProjectDialogs, NewProjectChecksTheNameAndMakesTheFolder) {
    fs::create_directories(root_ / "taken");
    TFormNewDBModel form;
    form.ParentFolder = root_;
    form.Description = "Noise";
    struct TCase {
        const char* Name;
        const char* Error;
    };
    for (const TCase& c :
         {TCase{"", SEnterFolderName}, TCase{"  ", SEnterFolderName}, TCase{"taken", SFolderExists},
          TCase{"..", SFolderExists}, TCase{"new one", ""}}) {
        form.FolderName = c.Name;
        EXPECT_EQ(form.ValidateForm(), c.Error) << c.Name;
    }
    form.Description = " ";
    EXPECT_EQ(form.ValidateForm(), SEnterDescription);
    for (char32_t ch : U"\"'*/:<>?\\|")
        if (ch != 0) {
            EXPECT_FALSE(TFormNewDBModel::FolderNameAccepts(ch));
        }
    EXPECT_TRUE(TFormNewDBModel::FolderNameAccepts(U'a'));

    TL_DatabaseFormModel model = NewModel();
    std::vector<std::pair<fs::path, std::string>> made;
    model.OnNewDatabase = [&](const fs::path& folder, const std::string& description) {
        made.emplace_back(folder, description);
        return fs::is_directory(folder);
    };
    model.NewProjectDialog = [](TFormNewDBModel& dialog) {
        dialog.FolderName = "deep";
        dialog.Description = "New noise";
        return true;
    };
    const auto folder = model.NewProject(root_ / "taken", view_);
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(*folder, root_ / "taken" / "deep");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].second, "New noise");
    EXPECT_EQ(view_.States, (std::vector<bool>{false, true}));

    // A cancelled dialog makes nothing.
    model.NewProjectDialog = [](TFormNewDBModel&) { return false; };
    EXPECT_FALSE(model.NewProject(root_, view_).has_value());
    EXPECT_EQ(made.size(), 1u);
}

struct TScriptedInput : TInputDialogPresenter {
    std::string Typed;
    int Shown = 0;
    int MaxLength = 0;
    bool Execute(TInputFormModel& form) override {
        ++Shown;
        MaxLength = form.MaxLength();
        form.SetAnswer(Typed);
        return true;
    }
};

TEST_F(ProjectDialogs, InfoShowsTheProjectAndStoresAChangedDescription) {
    WriteIdentity(root_ / "project", 1035, 1, 1, "Old name");
    {
        std::ofstream file(root_ / "project" / "big.bin", std::ios::binary);
        file.seekp(2 * 1048576 - 1);
        file.put('\0');
    }
    TScriptedInput input;
    TInputDialogPresenter* before = SetInputDialogPresenter(&input);
    TL_DatabaseFormModel model = NewModel();
    TF_DBInfoModel shown;
    model.InfoDialog = [&](TF_DBInfoModel& form) {
        input.Typed = form.Description; // the same text: nothing changes
        form.ChangeDescription();
        input.Typed = "New name";
        form.ChangeDescription();
        input.Typed = "New name";
        form.ChangeDescription();
        shown = form;
        return form.Changed();
    };
    EXPECT_TRUE(model.Info(root_ / "project"));
    EXPECT_EQ(shown.Compressed, "No");
    EXPECT_NE(shown.Size.find(" MB ("), std::string::npos) << shown.Size;
    EXPECT_EQ(shown.LocationHint, (root_ / "project").string());
    TL_DatabaseFormModel reread = NewModel();
    EXPECT_EQ(reread.Item(root_ / "project").Description, "New name");

    // A project with a lock file (held or left by a session) keeps its name.
    std::ofstream(root_ / "project" / "DBID.lck") << "held";
    int changes = input.Shown;
    model.InfoDialog = [&](TF_DBInfoModel& form) {
        EXPECT_FALSE(form.Editable());
        form.ChangeDescription();
        return form.Changed();
    };
    EXPECT_FALSE(model.Info(root_ / "project"));
    EXPECT_EQ(input.Shown, changes);
    SetInputDialogPresenter(before);
}

// The edit takes what the identity table keeps, and a description that is
// not stored is said so rather than shown as if it were.
TEST_F(ProjectDialogs, InfoTakesWhatIsStoredAndReportsARefusedDescription) {
    WriteIdentity(root_ / "project", 1035, 1, 1, "Old name");
    TScriptedInput input;
    TInputDialogPresenter* before = SetInputDialogPresenter(&input);
    TL_DatabaseFormModel model = NewModel();
    model.InfoDialog = [&](TF_DBInfoModel& form) {
        form.ChangeDescription();
        return form.Changed();
    };
    input.Typed = std::string(60, 'x');
    EXPECT_TRUE(model.Info(root_ / "project"));
    EXPECT_EQ(input.MaxLength, 45);
    EXPECT_EQ(NewModel().Item(root_ / "project").Description, std::string(45, 'x'));
    EXPECT_TRUE(messages_.Shown().empty());

    for (const std::string typed : {"", "   "}) {
        input.Typed = typed;
        messages_.Answer(0);
        EXPECT_FALSE(model.Info(root_ / "project"));
        ASSERT_FALSE(messages_.Shown().empty());
        EXPECT_EQ(messages_.Shown().back().Caption, "Info");
        EXPECT_NE(messages_.Shown().back().Text.find(SEnterDescription), std::string::npos);
        EXPECT_EQ(model.Item(root_ / "project").Description, std::string(45, 'x'));
    }

    // A project whose identity table another program holds keeps its name.
    pdx::TTable held;
    held.SetDatabaseName(root_ / "project");
    held.SetTableName("DBID.DB");
    held.SetExclusive(true);
    held.Open();
    input.Typed = "New name";
    messages_.Answer(0);
    const std::size_t shown = messages_.Shown().size();
    EXPECT_FALSE(model.Info(root_ / "project"));
    EXPECT_EQ(messages_.Shown().size(), shown + 1);
    EXPECT_EQ(model.Item(root_ / "project").Description, std::string(45, 'x'));
    SetInputDialogPresenter(before);
}

// A character Windows-1252 has no byte for is stored as '?': the dialog
// shows it so from the edit on, and the list shows what was stored; the
// others, the euro sign among them, stay as typed.
TEST_F(ProjectDialogs, InfoShowsADescriptionAsTheIdentityTableStoresIt) {
    WriteIdentity(root_ / "project", 1035, 1, 1, "Old name");
    TScriptedInput input;
    TInputDialogPresenter* before = SetInputDialogPresenter(&input);
    TL_DatabaseFormModel model = NewModel();
    std::string shown;
    model.InfoDialog = [&](TF_DBInfoModel& form) {
        form.ChangeDescription();
        shown = form.Description;
        return form.Changed();
    };
    input.Typed = "Geluid \u20ac \u00e9\u0151\u4e2d";
    EXPECT_TRUE(model.Info(root_ / "project"));
    const std::string stored = "Geluid \u20ac \u00e9??";
    EXPECT_EQ(shown, stored);
    EXPECT_EQ(model.Item(root_ / "project").Description, stored);
    EXPECT_EQ(NewModel().Item(root_ / "project").Description, stored);
    SetInputDialogPresenter(before);
}

TEST(ProjectInfo, SizesAndLocationsAsTheLabelsShowThem) {
    EXPECT_EQ(ProjectSizeText(1048576), "1,024.00 kB (1,048,576 bytes)");
    EXPECT_EQ(ProjectSizeText(1048577), "1.00 MB (1,048,577 bytes)");
    EXPECT_EQ(ProjectSizeText(2147483648LL), "2.00 GB (2,147,483,648 bytes)");
    EXPECT_EQ(ProjectSizeText(0), "0.00 kB (0 bytes)");

    const std::string path = "/home/engineer/projects/2024/harbour/noise-model-final";
    const auto fits30 = [](const std::string& text) { return text.size() <= 30; };
    EXPECT_EQ(ShortenLocation(path, fits30), "/home/engineer/proje...l-final");
    EXPECT_EQ(ShortenLocation("/short", fits30), "/short");
}

} // namespace
} // namespace qarn
