// Import and export of models through the project object: the project
// selection (a script here), the folder tester, the progress window's model
// and the copy, round trip included.
#include "db51/ImportExport.h"

#include "ExchangeFixture.h"
#include "db51/ProjectSelection.h"
#include "plat/Text.h"

namespace db51::test {
namespace {

// Notes what an import or export showed of its progress window.
class TRecordingWindow : public TImportExportWindow {
public:
    TRecordingWindow(TImportExportFormModel& form, std::vector<std::string>& log)
        : form_(form), log_(log) {}
    ~TRecordingWindow() override { log_.push_back("closed"); }
    void ShowWindow() override {
        log_.push_back(form_.Caption + " | " + form_.Message + (form_.Busy ? " | busy" : ""));
    }

private:
    TImportExportFormModel& form_;
    std::vector<std::string>& log_;
};

class ImportExportTest : public ExchangeTest {
protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        SetProjectSelectionDialog([this](TProjectSelection& selection) {
            selections_.push_back(selection);
            return pick_ ? pick_(selection) : false;
        });
        SetImportExportWindowFactory([this](TImportExportFormModel& form) {
            return std::make_unique<TRecordingWindow>(form, windows_);
        });
    }
    void TearDown() override {
        SetProjectSelectionDialog({});
        SetImportExportWindowFactory({});
        ExchangeTest::TearDown();
    }

    // The user picks folder: the dialog closes when the open callback takes it.
    void PickFolder(const fs::path& folder) {
        pick_ = [folder](TProjectSelection& selection) { return selection.OnOpen(folder); };
    }

    std::function<bool(TProjectSelection&)> pick_;
    std::vector<TProjectSelection> selections_;
    std::vector<std::string> windows_;
};

TEST_F(ImportExportTest, ExportIntoANewProjectThenImportItBackRestoresTheIds) {
    TDataTypesbase& a = NewProject("A");
    a.UpdateLastId(5000);
    const std::int32_t folder = AddEntry(a, mtFolder, 0, "Folder");
    const TBuiltModel model = BuildModel(a, folder, "Model");
    BuildModel(a, model.MapId, "Sub-model");

    // Export into a project the user creates in the dialog.
    const fs::path created = Folder("Created");
    pick_ = [&](TProjectSelection& selection) {
        fs::create_directories(created);
        return selection.OnNewDatabase(created, "Made in the dialog") && selection.OnOpen(created);
    };
    a.ExportDatabase(model.MapId);
    ASSERT_EQ(selections_.size(), 1u);
    EXPECT_EQ(selections_[0].Caption, "Select Destination Project");
    EXPECT_EQ(selections_[0].HelpContext, 1240);
    EXPECT_EQ(selections_[0].StartFolder, a.GetProjectPath());
    EXPECT_TRUE(selections_[0].OpenAfterCreate);
    EXPECT_EQ(windows_,
              (std::vector<std::string>{
                  "Export Zantor project | Performing export of Zantor project. This is a "
                  "lengthy process. Please wait for the export to finish... | busy",
                  "closed"}));
    EXPECT_TRUE(messages_.StandardShown().empty());

    {
        TDataTypesbase b("DB510");
        ASSERT_TRUE(b.Open(created)) << "the other project object let go of it";
        EXPECT_EQ(b.GetDescription(), "Made in the dialog");
        ASSERT_EQ(Children(b, 0).size(), 1u);
        const std::int32_t copiedFolder = Children(b, 0)[0];
        ASSERT_EQ(Children(b, copiedFolder).size(), 1u);
        const std::int32_t copiedModel = Children(b, copiedFolder)[0];
        ExpectCopyEqual(a, model, b, copiedModel);
        EXPECT_EQ(Children(b, copiedModel).size(), 1u) << "the sub-model came along";
        b.Close();
    }

    // Importing that project brings the model back with its own ids.
    windows_.clear();
    PickFolder(created);
    a.ImportDatabase();
    ASSERT_EQ(selections_.size(), 2u);
    EXPECT_EQ(selections_[1].Caption, "Select Project to Import");
    EXPECT_EQ(selections_[1].HelpContext, 1480);
    EXPECT_EQ(selections_[1].StartFolder, a.GetDatabasePath());
    EXPECT_FALSE(selections_[1].OnNewDatabase);
    ASSERT_EQ(windows_.size(), 2u);
    EXPECT_EQ(windows_[0], "Import Zantor project | Performing import of Zantor project. This is "
                           "a lengthy process. Please wait for the import to finish... | busy");

    const std::vector<std::int32_t> tops = Children(a, 0);
    ASSERT_EQ(tops.size(), 2u);
    ASSERT_EQ(Children(a, tops[1]).size(), 1u);
    const std::int32_t imported = Children(a, tops[1])[0];
    const auto idMap = ExpectCopyEqual(a, model, a, imported);
    for (const auto& [oldId, newId] : idMap)
        EXPECT_EQ(oldId, newId);
    EXPECT_FALSE(HasExportEntry(a, imported));
    EXPECT_TRUE(messages_.StandardShown().empty());
}

TEST_F(ImportExportTest, TheCurrentProjectIsRefusedByFolderAndByIdentity) {
    TDataTypesbase& a = NewProject("ProjectA");
    const std::int32_t model = AddEntry(a, mtModel, 0, "Model");

    // Its own folder, typed in lower case.
    PickFolder(plat::LowerCase(a.GetDatabasePath().string()));
    messages_.Answer(0);
    a.ImportDatabase();
    messages_.Answer(0);
    PickFolder(a.GetProjectPath());
    a.ExportDatabase(model);
    ASSERT_EQ(messages_.Shown().size(), 2u);
    EXPECT_EQ(messages_.Shown()[0].Text, "Import project must be different from current project");
    EXPECT_EQ(messages_.Shown()[1].Text, "Export project must be different from current project.");

    // A copy of the project in another folder opens, and is then refused.
    a.Close();
    fs::copy(Folder("ProjectA"), Folder("Copy"), fs::copy_options::recursive);
    ASSERT_TRUE(a.Open(Folder("ProjectA")));
    PickFolder(Folder("Copy"));
    messages_.Answer(0);
    a.ImportDatabase();
    ASSERT_EQ(messages_.Shown().size(), 3u);
    EXPECT_EQ(messages_.Shown()[2].Text, "Import project must be different from current project");
    EXPECT_EQ(Children(a, 0), std::vector<std::int32_t>{model});
    EXPECT_TRUE(windows_.empty()) << "nothing was copied";
}

TEST_F(ImportExportTest, AFailedExportIsReportedAndLeavesTheTargetEmpty) {
    TDataTypesbase& a = NewProject("A");
    NewProject("B").Close();
    PickFolder(Folder("B"));
    a.ExportDatabase(4711);
    ASSERT_EQ(messages_.StandardShown().size(), 1u);
    EXPECT_EQ(messages_.StandardShown()[0].first, plat::ui::TStandardKind::Error);
    EXPECT_EQ(messages_.StandardShown()[0].second, "Model 4711 does not exist");
    EXPECT_EQ(windows_.back(), "closed");

    TDataTypesbase b("DB510");
    ASSERT_TRUE(b.Open(Folder("B")));
    EXPECT_TRUE(Children(b, 0).empty());
    b.Close();
}

TEST_F(ImportExportTest, WithoutASelectionDialogTheUserIsToldSo) {
    TDataTypesbase& a = NewProject("A");
    SetProjectSelectionDialog({});
    a.ImportDatabase();
    ASSERT_EQ(messages_.StandardShown().size(), 1u);
    EXPECT_EQ(messages_.StandardShown()[0].second,
              "Project selection - not available in this version");
    EXPECT_TRUE(windows_.empty());
}

TEST(ImportExportForm, FitsToItsMessageAndRefusesToCloseWhileBusy) {
    TImportExportFormModel form;
    form.SetMode(false);
    EXPECT_FALSE(form.IsExport);
    form.FitToLabel(26);
    EXPECT_EQ(form.BevelHeight, 42);
    EXPECT_EQ(form.ClientHeight, 58);
    EXPECT_TRUE(form.CanClose());
    form.Busy = true;
    EXPECT_FALSE(form.CanClose());
}

} // namespace
} // namespace db51::test
