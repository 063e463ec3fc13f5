// The project object's dialogs: selecting, creating, describing, compressing
// and decompressing projects through the selection dialog's model, and
// archiving a project into a dated zip file.
#include "db51/ProjectDialogs.h"

#include "FacadeFixture.h"
#include "db51/F_ZipProject.h"
#include "db51/ProjectSelection.h"
#include "pdx/Table.h"
#include "plat/DateTime.h"
#include "plat/Files.h"
#include "qarn/F_InfoDb.h"
#include "qarn/F_NewDb.h"
#include "qarn/L_FileUtils.h"
#include "qarn/L_Zip.h"
#include "qarn/L_dbsele.h"
#include <FileBytes.h>

#include <zip.h>

#include <fstream>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace db51::test {
namespace {

// Every file below folder with its bytes, by its path below folder; files
// named in skip are left out.
std::map<std::string, std::string> Contents(const fs::path& folder,
                                            const std::set<std::string>& skip = {}) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && skip.count(entry.path().filename().string()) == 0)
            files[fs::relative(entry.path(), folder).string()] = ReadFileBytes(entry.path());
    return files;
}

// The same files with the same bytes; differences are named, not dumped.
void ExpectSameFiles(const std::map<std::string, std::string>& actual,
                     const std::map<std::string, std::string>& expected) {
    std::vector<std::string> actualNames, expectedNames;
    for (const auto& [name, bytes] : actual)
        actualNames.push_back(name);
    for (const auto& [name, bytes] : expected)
        expectedNames.push_back(name);
    EXPECT_EQ(actualNames, expectedNames);
    for (const auto& [name, bytes] : expected)
        if (actual.count(name)) {
            EXPECT_TRUE(actual.at(name) == bytes) << name << " differs";
        }
}

class TNoView : public qarn::TDatabaseFormView {
public:
    void SetInputEnabled(bool) override {}
};

// The progress window as a list of lines.
class TRecordingProgress : public TZipProgressView {
public:
    void AddLineDone(const std::string& text) override { Lines.push_back(text); }
    void AddLineStart(const std::string& text) override { Lines.push_back(text); }
    void SetPosition(int) override {}
    void ResetPosition() override {}
    void ReplaceLastLine(const std::string& text) override { Lines.back() = text; }
    void EnableClose(bool) override {}
    void ShowProgress() override {}
    void HideProgress() override {}
    void ShowModal() override { ++Modal; }
    std::vector<std::string> Lines;
    int Modal = 0;
};

class ProjectDialogsTest : public FacadeTest {
protected:
    void TearDown() override {
        SetProjectSelectionDialog({});
        SetZipProjectDialog({});
        FacadeTest::TearDown();
    }

    // Installs a selection dialog that runs script on the dialog's model made
    // from the caller's selection, as the window would.
    void Script(std::function<bool(qarn::TL_DatabaseFormModel&)> script) {
        SetProjectSelectionDialog([this, script](TProjectSelection& selection) {
            qarn::TL_DatabaseFormModel model(ProjectDialogRules());
            model.StartFolder = selection.StartFolder;
            model.OnOpen = selection.OnOpen;
            model.OnNewDatabase = selection.OnNewDatabase;
            model.OnCompress = selection.OnCompress;
            model.OnDecompress = selection.OnDecompress;
            model.OpenAfterCreate = selection.OpenAfterCreate;
            captions_.push_back(selection.Caption);
            const bool chosen = script(model);
            selection.StartFolder = model.StartFolder;
            return chosen;
        });
    }

    std::vector<std::string> captions_;
    TNoView view_;
};

TEST(ProjectDialogRules, VersionLabels) {
    const std::pair<int, const char*> cases[] = {
        {1011, "ZT1.1"},  {1023, "ZT4.0x"},         {1031, "ZT5.05"},         {1033, "ZT5.2"},
        {1035, "ZT5.22"}, {1024, "U1024 > ZT5.22"}, {1013, "U1013 > ZT5.22"}, {-1, "U-1 > ZT5.22"},
    };
    for (const auto& [version, label] : cases)
        EXPECT_EQ(GetVersionLabel(version), label) << version;
}

TEST_F(ProjectDialogsTest, SelectOpenCreatesAProjectInTheDialogAndOpensIt) {
    TDataTypesbase db("DB510");
    Script([&](qarn::TL_DatabaseFormModel& model) {
        model.NewProjectDialog = [](qarn::TFormNewDBModel& form) {
            form.FolderName = "Caf\xC3\xA9";
            form.Description = "Harbour \xC3\xA9t\xC3\xA9";
            return form.ValidateForm().empty();
        };
        const auto made = model.NewProject(Folder("parent"), view_);
        return made && model.Ok(*made, view_) == qarn::TDatabaseOkOutcome::Close;
    });
    fs::create_directories(Folder("parent"));
    ASSERT_TRUE(db.SelectOpen(Folder("parent")));
    EXPECT_EQ(captions_, std::vector<std::string>{"Open Project"});
    EXPECT_TRUE(db.IsConnected());
    EXPECT_EQ(db.GetDatabaseVersion(), 1035);
    EXPECT_EQ(db.GetDescription(), "Harbour \xE9t\xE9"); // stored bytes
    ASSERT_TRUE(db.Close());

    // The recent list now names it, with its figures.
    qarn::TL_DatabaseFormModel model(ProjectDialogRules());
    model.LoadRecent();
    ASSERT_EQ(model.Recent().size(), 1u);
    const qarn::TFolderItem& item = *model.Recent()[0];
    EXPECT_EQ(item.Path, Folder("parent") / "Caf\xC3\xA9");
    EXPECT_EQ(item.VersionLabel, "ZT5.22");
    EXPECT_EQ(item.Description, "Harbour \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(item.CreatedBy, plat::Cp1252ToUtf8(qarn::Identity().UserName).substr(0, 10));
    EXPECT_FALSE(item.Compressed);
}

TEST_F(ProjectDialogsTest, InfoShowsARealProjectAndSelectOpenOpensIt) {
    CreateProject("Harbour");
    TDataTypesbase db("DB510");
    qarn::TF_DBInfoModel info;
    std::string size;
    Script([&](qarn::TL_DatabaseFormModel& model) {
        model.InfoDialog = [&](qarn::TF_DBInfoModel& form) {
            info = form;
            bool readOnly = false;
            size = qarn::ProjectSizeText(qarn::GetFolderSize(Project(), readOnly));
            return false;
        };
        model.Info(Project());
        return model.Ok(Project(), view_) == qarn::TDatabaseOkOutcome::Close;
    });
    ASSERT_TRUE(db.SelectOpen(Project()));
    EXPECT_TRUE(db.IsConnected());
    EXPECT_EQ(info.Description, "Harbour");
    EXPECT_EQ(info.Compressed, "No");
    EXPECT_EQ(info.Size, size);
    EXPECT_FALSE(info.Created.empty());

    // A project open in this session cannot be renamed in the dialog.
    qarn::TL_DatabaseFormModel model(ProjectDialogRules());
    model.InfoDialog = [](qarn::TF_DBInfoModel& form) {
        EXPECT_FALSE(form.Editable());
        return false;
    };
    model.Info(Project());
    db.Close();
}

TEST_F(ProjectDialogsTest, CompressAndDecompressThroughTheDialogAndACraftedArchiveRefused) {
    CreateProject();
    TDataTypesbase db("DB510");
    // The project lock and its holder's note (name and time of the last
    // open) belong to the sessions, not to the project.
    const std::set<std::string> sessionFiles = {"DBID.lck", "DBID.nfo"};
    const auto before = Contents(Project(), sessionFiles);
    Script([&](qarn::TL_DatabaseFormModel& model) {
        EXPECT_TRUE(model.Actions(Project()).Compress);
        EXPECT_TRUE(model.Compress(Project(), view_));
        EXPECT_TRUE(model.Item(Project()).Compressed);
        EXPECT_TRUE(model.Actions(Project()).Decompress);
        EXPECT_TRUE(model.Decompress(Project(), view_));
        return false;
    });
    EXPECT_FALSE(db.SelectOpen(Project()));
    ExpectSameFiles(Contents(Project(), sessionFiles), before);

    // An archive whose item would leave the project folder does not unpack.
    ASSERT_TRUE(db.Compress(Project()));
    const fs::path archive = Project() / "DBID.ZAN";
    fs::remove(archive);
    int error = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(za, nullptr);
    static const char kText[] = "escaped";
    zip_file_add(za, "../escaped.txt", zip_source_buffer(za, kText, sizeof kText - 1, 0), 0);
    ASSERT_EQ(zip_close(za), 0);
    messages_.Answer(0); // the failed decompression is reported
    Script([&](qarn::TL_DatabaseFormModel& model) {
        EXPECT_FALSE(model.Decompress(Project(), view_));
        EXPECT_TRUE(model.Item(Project()).Compressed);
        return false;
    });
    EXPECT_FALSE(db.SelectOpen(Project()));
    EXPECT_FALSE(fs::exists(Folder("escaped.txt")));
    EXPECT_TRUE(messages_.AllAnswersUsed());
}

TEST_F(ProjectDialogsTest, ArchiveDbArchivesAProjectThatRestoresByteIdentical) {
    CreateProject();
    TDataTypesbase db("DB510");
    ASSERT_TRUE(db.Open(Project()));
    db.ArchiveDB();
    ASSERT_EQ(messages_.StandardShown().size(), 1u);
    EXPECT_EQ(messages_.StandardShown()[0].second,
              "TDataTypesbase.ArchiveDB - cannot execute in open database");
    ASSERT_TRUE(db.Close()); // the project's folder is now the last one used

    fs::create_directories(Project() / "plots");
    std::ofstream(Project() / "plots" / "RES1.BGR") << "grid";
    std::ofstream(Project() / "notes.dxf") << "drawing";
    std::ofstream(Project() / "ZTProj_2001-01-01.zip") << "older archive";
    const auto before = Contents(Project());

    TRecordingProgress progress;
    bool archived = false;
    std::string name;
    SetZipProjectDialog([&](TfrmZipProjectModel& form) {
        EXPECT_EQ(form.Folder, Project() / "");
        form.CheckFolder();
        EXPECT_TRUE(form.ZipEnabled);
        EXPECT_EQ(form.Caption, "Zip project");
        name = form.ArchiveName();
        archived = form.Archive(progress);
        // A second run on the same day replaces the archive, never adds it to itself.
        archived = archived && form.Archive(progress);
    });
    db.ArchiveDB();
    ASSERT_TRUE(archived);
    EXPECT_EQ(name, ProjectArchiveName(plat::LocalNow().Fields));
    EXPECT_EQ(progress.Modal, 2);
    EXPECT_EQ(progress.Lines.back().substr(0, Project().string().size()), Project().string());

    qarn::TQARNZipKit kit;
    kit.SetBaseDirectory(Folder("restored"));
    fs::create_directories(Folder("restored"));
    kit.OpenArchive(Project() / name);
    kit.Include = {"*.*"};
    kit.ExtractMasked();
    ASSERT_TRUE(kit.ExtractSuccess);
    auto expected = before;
    expected.erase("ZTProj_2001-01-01.zip");
    ExpectSameFiles(Contents(Folder("restored")), expected);
}

TEST_F(ProjectDialogsTest, ArchiveChecksTheFolderAndTheModesLeaveFilesOut) {
    const std::tm day = plat::LocalNow().Fields;
    TfrmZipProjectModel form(day);
    form.Folder = Folder("missing");
    form.CheckFolder();
    EXPECT_EQ(form.Caption, "Zip project   [directory does not exist]");
    fs::create_directories(Folder("plain"));
    form.Folder = Folder("plain");
    form.CheckFolder();
    EXPECT_EQ(form.Caption, "Zip project   [directory does not contain a project]");
    EXPECT_FALSE(form.ZipEnabled);

    CreateProject();
    {
        pdx::TTable held;
        held.SetDatabaseName(Project());
        held.SetTableName("DBID.DB");
        held.SetExclusive(true);
        held.Open();
        form.Folder = Project();
        form.CheckFolder();
        EXPECT_EQ(form.Caption, "Zip project   [project is in use]");
        EXPECT_FALSE(form.ZipEnabled);
    }
    for (const char* file : {"TRANS.DB", "RESSD.DB", "00000001.MAP/A.BGR", "MODEL.BTB"}) {
        fs::create_directories((Project() / file).parent_path());
        std::ofstream(Project() / file) << file;
    }
    struct TCase {
        TZipMode Mode;
        std::vector<std::string> Left;
    };
    const TCase cases[] = {{TZipMode::NoTransmission, {"TRANS.DB", "RESSD.DB", "A.BGR"}},
                           {TZipMode::NoResults, {"RESSD.DB", "A.BGR"}},
                           {TZipMode::Project, {}}};
    for (const TCase& c : cases) {
        form.Mode = c.Mode;
        TRecordingProgress progress;
        ASSERT_TRUE(form.Archive(progress));
        pzip::TZipKit kit;
        kit.OpenArchive(Project() / form.ArchiveName());
        std::vector<std::string> names;
        for (int i = 0; i < kit.Count(); ++i)
            names.push_back(fs::path(kit.Items(i).FileName).filename().string());
        for (const std::string& left : c.Left)
            EXPECT_EQ(std::count(names.begin(), names.end(), left), 0) << left;
        EXPECT_EQ(std::count(names.begin(), names.end(), "MODEL.BTB"), 1);
        EXPECT_EQ(std::count(names.begin(), names.end(), "DBID.DB"), 1);
    }
}

// A project another session has open holds its lock file, not its identity
// table: the list keeps its folder as it is and the archive leaves it alone.
TEST_F(ProjectDialogsTest, AProjectAnotherSessionHoldsIsInUseForTheListAndTheArchive) {
    CreateProject();
    qarn::TL_DatabaseFormModel model(ProjectDialogRules());
    TfrmZipProjectModel form(plat::LocalNow().Fields);
    form.Folder = Project();
    {
        TDataTypesbase other("DB510");
        ASSERT_TRUE(other.Open(Project()));
        EXPECT_TRUE(model.InUse(Project()));
        form.CheckFolder();
        EXPECT_EQ(form.Caption, "Zip project   [project is in use]");
        EXPECT_FALSE(form.ZipEnabled);
        other.Close();
    }
    EXPECT_FALSE(model.InUse(Project()));
    fs::create_directories(Folder("plain"));
    EXPECT_FALSE(model.InUse(Folder("plain")));
    form.CheckFolder();
    EXPECT_EQ(form.Caption, "Zip project");
    EXPECT_TRUE(form.ZipEnabled);
}

TEST(DebugList, ItsOwnFileLiesInTheProcessTemporaryFolder) {
    DebugList().Add("first line");
    const fs::path file = SaveDebugList();
    EXPECT_EQ(file.parent_path(), plat::ProcessTempFolder());
    EXPECT_EQ(file.filename().string().substr(0, 6), "Debug_");
    EXPECT_EQ(ReadFileBytes(file), "first line\r\n");
    fs::remove(file);
    DebugList().Clear();
}

} // namespace
} // namespace db51::test
