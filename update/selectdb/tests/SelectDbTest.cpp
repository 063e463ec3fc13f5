#include "ProjectFixture.h"
#include "morvane/F_SelectDB.h"
#include "plat/Files.h"
#include "plat/ui/Headless.h"
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using morvane::TL_DatabaseFormModel;
using morvane::TOkOutcome;

class TRecordingView : public morvane::TSelectDbView {
public:
    void SetInputEnabled(bool enabled) override { Calls.push_back(enabled); }
    std::vector<bool> Calls;
};

class SelectDb : public ::testing::Test {
protected:
    fs::path Project(const std::string& name, int version) {
        selectdb_test::WriteIdentityTable(root_ / name, version);
        return root_ / name;
    }
    TScratchDir scratch_{"zt_selectdb"};
    const fs::path root_ = scratch_.Path();
};

TEST(VersionLabel, NamedUnnamedAndOutOfRange) {
    const std::pair<int, const char*> cases[] = {
        {1011, "ZT1.1"},  {1012, "ZT2.0"},  {1015, "ZT2.2"},  {1016, "ZT2.3"},  {1018, "ZT3.0"},
        {1019, "ZT3.1"},  {1020, "ZT3.2"},  {1022, "ZT4.00"}, {1023, "ZT4.04"}, {1029, "ZT5.0"},
        {1030, "ZT5.04"}, {1031, "ZT5.05"}, {1032, "ZT5.1"},  {1017, "U1017"},  {1000, "U1000"},
        {2000, "U2000"},  {1035, "U1035"},  {999, "Error"},   {2001, "Error"},  {0, "Error"},
        {-1031, "Error"},
    };
    for (const auto& [version, label] : cases)
        EXPECT_EQ(morvane::GetVersionLabel(version), label) << version;
}

// Which versions are converted, and the one message for those that are not.
TEST(VersionRefusal, TheLastVersionAndUpdatableOlderOnes) {
    const auto stepsFrom1020 = [](std::int32_t version) { return version >= 1020; };
    const std::string noModule = " De bijwerkmodule ondersteunt deze versie niet.";
    const std::pair<std::int32_t, std::string> cases[] = {
        {1031, ""},
        {0, ""},
        {1020, ""},
        {1030, ""},
        {1019,
         "Project versie ZT3.1 (data versie 1019) kan niet worden omgezet naar V5.22." + noModule},
        {1011,
         "Project versie ZT1.1 (data versie 1011) kan niet worden omgezet naar V5.22." + noModule},
        {1010, "Project versie U1010 (data versie 1010) kan niet worden omgezet naar V5.22."},
        {1032, "Project versie ZT5.1 (data versie 1032) kan niet worden omgezet naar V5.22."},
    };
    for (const auto& [version, refusal] : cases)
        EXPECT_EQ(morvane::VersionRefusal(version, stepsFrom1020), refusal) << version;
    EXPECT_NE(morvane::VersionRefusal(1025, {}), "") << "without anyone to ask";
}

TEST_F(SelectDb, ListedProjectsShowTheirVersionAndDecideOk) {
    struct Case {
        std::string Name;
        int Version; // 0: no identity table
        const char* Label;
        bool Ok;
    };
    const Case cases[] = {
        {"v1031", 1031, "ZT5.05", true},
        {"v1032", 1032, "ZT5.1", false},
        {"v1017", 1017, "U1017", true},
        {"plain", 0, "(unknown)", false},
    };
    TL_DatabaseFormModel model;
    for (const Case& c : cases) {
        const fs::path folder = c.Version ? Project(c.Name, c.Version) : root_ / c.Name;
        fs::create_directories(folder);
        const morvane::TFolderItem& item = model.ListItem(folder, c.Name, true);
        EXPECT_EQ(item.Project, c.Version ? 1 : 0) << c.Name;
        EXPECT_EQ(item.VersionLabel, c.Label) << c.Name;
        EXPECT_EQ(item.Version, c.Version) << c.Name;
        EXPECT_EQ(model.OkEnabled(folder), c.Ok) << c.Name;
    }
}

TEST_F(SelectDb, UnreadableIdentityTablesLeaveTheProjectSelectable) {
    TL_DatabaseFormModel model;
    // Two records, a damaged file, and a table found whatever its letter case.
    selectdb_test::WriteIdentityTable(root_ / "two", 1031, 2);
    fs::create_directories(root_ / "damaged");
    std::ofstream(root_ / "damaged" / "DBID.DB") << "not a table";
    selectdb_test::WriteIdentityTable(root_ / "lower", 1030);
    fs::rename(root_ / "lower" / "DBID.DB", root_ / "lower" / "dbid.db");

    for (const char* name : {"two", "damaged"}) {
        const morvane::TFolderItem& item = model.ListItem(root_ / name, name, true);
        EXPECT_EQ(item.Project, 1) << name;
        EXPECT_EQ(item.VersionLabel, "(unknown)") << name;
        EXPECT_EQ(item.Version, 0) << name;
        EXPECT_TRUE(model.OkEnabled(root_ / name)) << name;
    }
    EXPECT_EQ(model.ListItem(root_ / "lower", "lower", true).VersionLabel, "ZT5.04");
    // The icon views do not read the version.
    EXPECT_EQ(model.ListItem(Project("icons", 1032), "icons", false).Version, 0);
}

TEST_F(SelectDb, CompressedProjectsAreMarkedAndDrawnMoreInset) {
    TL_DatabaseFormModel model;
    const fs::path folder = Project("packed", 1031);
    std::ofstream(folder / "dbid.zan") << "zip";
    EXPECT_EQ(model.ListItem(folder, "packed", false).Compressed, 1);
    EXPECT_EQ(model.ListItem(Project("normal", 1031), "normal", false).Compressed, 0);

    const morvane::TIconRect area{10, 20, 40, 40};
    EXPECT_EQ(morvane::ProjectIconRect(area, 32, 32, true), (morvane::TIconRect{14, 24, 24, 24}));
    EXPECT_EQ(morvane::ProjectIconRect(area, 32, 32, false), (morvane::TIconRect{11, 21, 30, 30}));
    EXPECT_EQ(morvane::ProjectIconRect({0, 0, 16, 16}, 32, 32, false),
              (morvane::TIconRect{1, 1, 14, 14}));
}

TEST_F(SelectDb, OkRules) {
    const fs::path v1031 = Project("v1031", 1031);
    const fs::path v1032 = Project("v1032", 1032);
    fs::create_directories(root_ / "plain");
    TRecordingView view;
    std::vector<fs::path> offered;
    bool answer = false;

    TL_DatabaseFormModel model;
    model.ListItem(v1032, "v1032", true);
    EXPECT_EQ(model.Ok({}, view), TOkOutcome::StayOpen);
    EXPECT_EQ(model.Ok(root_ / "plain", view), TOkOutcome::OpenFolder);
    EXPECT_EQ(model.Ok(v1032, view), TOkOutcome::StayOpen);

    // Without a callback the project is taken at once.
    EXPECT_EQ(model.Ok(v1031, view), TOkOutcome::Close);
    EXPECT_EQ(model.Folder, v1031);
    EXPECT_TRUE(view.Calls.empty());

    model.Folder.clear();
    model.OnFolderSelected = [&](const fs::path& folder) {
        offered.push_back(folder);
        EXPECT_EQ(view.Calls, std::vector<bool>(1, false)); // input is off meanwhile
        return answer;
    };
    EXPECT_EQ(model.Ok(v1031, view), TOkOutcome::StayOpen);
    EXPECT_EQ(view.Calls, (std::vector<bool>{false, true}));
    EXPECT_TRUE(model.Folder.empty());
    answer = true;
    view.Calls.clear();
    EXPECT_EQ(model.Ok(v1031, view), TOkOutcome::Close);
    EXPECT_EQ(model.Folder, v1031);
    EXPECT_EQ(offered, (std::vector<fs::path>{v1031, v1031}));
    // A newer project never reaches the callback.
    EXPECT_EQ(model.Ok(v1032, view), TOkOutcome::StayOpen);
    EXPECT_EQ(offered.size(), 2u);
}

TEST_F(SelectDb, ReadOnlyProjectIsRefusedWithTheMessage) {
    const fs::path folder = Project("ro", 1031);
    fs::create_directories(folder / "00000001.MAP");
    std::ofstream(folder / "00000001.MAP" / "GROUP.DB") << "x";
    fs::permissions(folder / "00000001.MAP" / "GROUP.DB", fs::perms::owner_write,
                    fs::perm_options::remove);

    TL_DatabaseFormModel model;
    bool called = false;
    model.OnFolderSelected = [&](const fs::path&) { return called = true; };
    plat::ui::TScriptedMessagePresenter presenter;
    plat::ui::TScopedMessagePresenter scoped(presenter);
    presenter.Answer(0);
    TRecordingView view;
    EXPECT_EQ(model.Ok(folder, view), TOkOutcome::StayOpen);
    EXPECT_FALSE(called);
    ASSERT_EQ(presenter.Shown().size(), 1u);
    const plat::ui::TMessageRequest& shown = presenter.Shown()[0];
    EXPECT_EQ(shown.Kind, plat::ui::TMessageKind::Error);
    EXPECT_EQ(shown.Caption, "Open Project");
    EXPECT_EQ(shown.Buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(shown.Text, "Een of meerdere project bestanden zijn alleen lezen! \nZorg ervoor dat "
                          "uw lees en schrijf rechten op alle project bestanen\n en folders heeft "
                          "om project te kunnen openen.");
}

TEST_F(SelectDb, StartFolder) {
    fs::create_directories(root_ / "projects");
    fs::create_directories(root_ / "program");
    const fs::path demo = Project("projects/Demo", 1031);
    const fs::path copy = plat::ProcessTempFolder() / "Morvane" / "A1B2C3";
    fs::create_directories(copy);
    std::ofstream(copy / "DBID.DB") << "x";
    struct Case {
        fs::path Start;
        fs::path Program;
        fs::path Shown;
        bool SelectFirst;
        fs::path Selected = {};
    };
    const Case cases[] = {
        {"", root_ / "program", "/", true},
        {root_ / "projects", root_ / "program", root_ / "projects", false},
        {root_ / "projects" / "gone" / "deeper", root_ / "program", root_ / "projects", true},
        // A folder of another system's drive has no parent here.
        {"C:\\Zantor\\gone", root_ / "program", root_ / "program", true},
        {"C:\\Zantor\\gone", root_ / "missing", "/", true},
        // A project is shown where it can be chosen: selected in its parent.
        {demo, root_ / "program", root_ / "projects", false, demo},
        {demo / "", root_ / "program", root_ / "projects", false, demo},
        // A temporary copy is never where the dialog starts.
        {copy / "", root_ / "program", root_ / "program", true},
    };
    for (const Case& c : cases) {
        TL_DatabaseFormModel model;
        model.Folder = c.Start;
        const auto view = model.StartView(c.Program);
        EXPECT_EQ(view.Folder, c.Shown) << c.Start;
        EXPECT_EQ(view.SelectFirstItem, c.SelectFirst) << c.Start;
        EXPECT_EQ(view.SelectItem, c.Selected) << c.Start;
    }
    EXPECT_FALSE(TL_DatabaseFormModel::AcceptItem(copy, true));
    EXPECT_FALSE(TL_DatabaseFormModel::AcceptItem(copy.parent_path().parent_path(), true));
    EXPECT_TRUE(TL_DatabaseFormModel::AcceptItem(demo, true));
    EXPECT_FALSE(TL_DatabaseFormModel::AcceptItem(demo / "DBID.DB", false));
}

TEST(SelectDbHistory, BackReturnsInReverseOrder) {
    TL_DatabaseFormModel model;
    EXPECT_FALSE(model.CanGoBack());
    EXPECT_EQ(model.BackHint(), "");
    model.PushHistory("/a");
    model.PushHistory("/a/b");
    EXPECT_TRUE(model.CanGoBack());
    EXPECT_EQ(model.BackHint(), "/a/b");
    EXPECT_EQ(model.PopHistory(), fs::path("/a/b"));
    EXPECT_EQ(model.PopHistory(), fs::path("/a"));
    EXPECT_EQ(model.PopHistory(), std::nullopt);
}

TEST_F(SelectDb, ShellOperationsWaitForOpenSessions) {
    const fs::path open = Project("open", 1031);
    selectdb_test::WriteOpenRegister(open, 1);
    const fs::path closed = Project("closed", 1031);
    selectdb_test::WriteOpenRegister(closed, 0);
    const fs::path damaged = Project("damaged", 1031);
    std::ofstream(damaged / "OPENDB.DB") << "garbage";
    const fs::path plain = root_ / "plain";
    fs::create_directories(plain);
    std::ofstream(plain / "OPENDB.DB") << "no project here";

    EXPECT_FALSE(TL_DatabaseFormModel::CanOperateOn(open));
    EXPECT_TRUE(TL_DatabaseFormModel::CanOperateOn(closed));
    EXPECT_TRUE(TL_DatabaseFormModel::CanOperateOn(Project("none", 1031)));
    EXPECT_TRUE(TL_DatabaseFormModel::CanOperateOn(plain));

    // A register that cannot be read counts as in use, and says so.
    plat::ui::TScriptedMessagePresenter presenter;
    plat::ui::TScopedMessagePresenter scoped(presenter);
    presenter.Answer(0);
    EXPECT_FALSE(TL_DatabaseFormModel::CanOperateOn(damaged));
    ASSERT_EQ(presenter.Shown().size(), 1u);
    EXPECT_EQ(presenter.Shown()[0].Caption, "Project in use");
}

} // namespace
