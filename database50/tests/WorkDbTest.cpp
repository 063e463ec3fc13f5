// The work database over table objects that journal their calls: opening and
// closing a project, the model operations with their open counts and lock
// rows, adding a model, the repair of a damaged table while opening, and the
// model check after a version update.
#include "FakeTables.h"
#include "ProjectFixture.h"

#include <db50/DataTypesbase.h>
#include <fstream>
#include <gtest/gtest.h>
#include <plat/Files.h>
#include <plat/Settings.h>
#include <plat/ui/Headless.h>
#include <qarn/L_Identity.h>
#include <qarn/L_Ini.h>
#include <repair/RepairForm.h>

namespace {

using namespace db50;
using namespace db50::testing;

bool Journalled(const TJournal& Journal, const std::string& Entry) {
    return std::find(Journal.begin(), Journal.end(), Entry) != Journal.end();
}

class WorkDb : public ::testing::Test {
protected:
    void SetUp() override {
        qarn::SetProductIdentity("V5.05");
        plat::SetConfigFolder(NewFolder("config"));
        Folder = NewFolder("project");
        WriteIdentity(Folder, 1031, ptNormal);
        Project.Models[1] = {0, 0, "Top"};
        Project.Models[2] = {1, 1, "Folder"};
        Project.Models[7] = {2, 2, "Harbour"};
        Project.Models[8] = {2, 2, "Station"};
    }

    bool OpenProject() {
        Db.ModuleFolder = ModuleFolder;
        return Db.Open(Folder);
    }
    int Rows(std::int32_t MapId, std::uint8_t Type) const {
        return Project.Locks.Count(MapId, Type);
    }
    void OtherSessionHolds(std::int32_t MapId, std::uint8_t Type) {
        Project.Locks.Rows.push_back({MapId, "OTHER", "PC2", Type, 0});
    }
    // How often the journal holds Entry.
    int Times(const std::string& Entry) const {
        return static_cast<int>(std::count(Project.Journal.begin(), Project.Journal.end(), Entry));
    }

    plat::ui::TScriptedMessagePresenter Presenter;
    plat::ui::TScopedMessagePresenter Installed{Presenter};
    TFakeProject Project;
    TScopedFakeTables Factory{Project};
    TDataTypesbase Db{"ZANLOCAL"};
    std::filesystem::path Folder;
    std::filesystem::path ModuleFolder = NewFolder("no-module");
};

TEST_F(WorkDb, TheUpdateProgramsRoadThroughAModel) {
    ASSERT_TRUE(OpenProject());
    EXPECT_TRUE(Db.IsConnected());
    EXPECT_TRUE(Journalled(Project.Journal, "OpenDb.RegisterSession"));
    ASSERT_NE(Db.GetMapTable(), nullptr);

    // Ten closes of a model this user holds no lock on change nothing.
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(Db.CloseModel(7));
        EXPECT_EQ(Db.GetLastError(), leNotLockedByUser);
    }
    EXPECT_EQ(Times("Map.CloseMap 7"), 0);

    ASSERT_TRUE(Db.OpenModel(7, omShared));
    EXPECT_EQ(Db.GetLastError(), 0);
    EXPECT_EQ(Db.ModelOpenCount(7), 1);
    EXPECT_EQ(Rows(7, 1), 1);
    for (const char* table : {"Map", "Ctl", "Elm", "Grp", "MapMethod", "Mes"})
        EXPECT_EQ(Times(std::string(table) + ".OpenMap 7 1"), 1) << table;
    EXPECT_TRUE(Journalled(Project.Journal, "Stamp 7"));

    ASSERT_TRUE(Db.CloseModel(7));
    EXPECT_EQ(Db.ModelOpenCount(7), 0);
    EXPECT_EQ(Rows(7, 1), 0);
    EXPECT_EQ(Times("Mes.CloseMap 7"), 1);

    Db.Close();
    EXPECT_FALSE(Db.IsConnected());
    EXPECT_TRUE(Journalled(Project.Journal, "OpenDb.UnregisterSession"));
    EXPECT_EQ(Db.GetMapTable(), nullptr);
}

TEST_F(WorkDb, OpenCountsAndLockRows) {
    ASSERT_TRUE(OpenProject());
    ASSERT_TRUE(Db.OpenModel(7, omShared));
    ASSERT_TRUE(Db.OpenModel(7, omShared));
    EXPECT_EQ(Db.ModelOpenCount(7), 2);
    EXPECT_EQ(Rows(7, 1), 2);
    EXPECT_EQ(Times("Map.OpenMap 7 1"), 1) << "the tables open the model once";
    EXPECT_EQ(Times("Grp.OpenMap 7 1"), 2);

    ASSERT_TRUE(Db.CloseModel(7));
    EXPECT_EQ(Db.ModelOpenCount(7), 1);
    EXPECT_EQ(Rows(7, 1), 1);
    EXPECT_EQ(Times("Map.CloseMap 7"), 0);
    ASSERT_TRUE(Db.CloseModel(7));
    EXPECT_EQ(Times("Map.CloseMap 7"), 1);
    EXPECT_FALSE(Db.CloseModel(7));
    EXPECT_EQ(Db.GetLastError(), leNotLockedByUser);
}

TEST_F(WorkDb, ShortOpenTakesNoLockAndOpensNoTable) {
    ASSERT_TRUE(OpenProject());
    EXPECT_TRUE(Db.OpenModel(7, omShort));
    EXPECT_TRUE(Project.Locks.Rows.empty());
    EXPECT_EQ(Times("Map.OpenMap 7 1") + Times("Map.OpenMap 7 0"), 0);
    EXPECT_EQ(Db.ModelOpenCount(7), 0);
    EXPECT_TRUE(Journalled(Project.Journal, "Stamp 7"));
}

TEST_F(WorkDb, RefusedOpens) {
    ASSERT_TRUE(OpenProject());
    OtherSessionHolds(7, 1);
    EXPECT_FALSE(Db.OpenModel(7, omExclusive)) << "another user reads the model";
    EXPECT_TRUE(Db.OpenModel(7, omShared)) << "shared opens go together";
    EXPECT_FALSE(Db.OpenModel(99, omShared)) << "no such model";
    EXPECT_FALSE(Db.IsModelFree(8, 4)) << "unknown mode";
    EXPECT_TRUE(Db.IsModelFree(8, omExclusive));
    EXPECT_FALSE(Db.ReleaseModel(8, 4));
    EXPECT_EQ(Db.GetLastError(), leReleaseMode);
    EXPECT_TRUE(Db.IsModelOpen(7));
    EXPECT_FALSE(Db.IsModelOpen(8));
}

TEST_F(WorkDb, ModelWithoutHeaderFileIsNotFree) {
    Project.Models[7].HeaderFile = false;
    ASSERT_TRUE(OpenProject());
    EXPECT_FALSE(Db.IsModelFree(7, omShared));
}

TEST_F(WorkDb, FailedOpenLeavesNeitherCountNorLock) {
    Project.UnreadableHeaders = {7};
    ASSERT_TRUE(OpenProject());
    EXPECT_FALSE(Db.OpenModel(7, omShared));
    EXPECT_EQ(Db.GetLastError(), leHeaderFile);
    EXPECT_EQ(Db.ModelOpenCount(7), 0);
    EXPECT_EQ(Rows(7, 1), 0);
    for (const char* table : {"Map", "Ctl", "Elm", "Grp", "MapMethod", "Mes"})
        EXPECT_EQ(Times(std::string(table) + ".CloseMap 7"), 1) << table;
    // The next open tries the tables again instead of answering True unopened.
    EXPECT_FALSE(Db.OpenModel(7, omShared));
    EXPECT_EQ(Times("Map.OpenMap 7 1"), 2);
}

TEST_F(WorkDb, OpenKeepsOtherSessionsLocksAndDropsOwnReadAndWriteLocks) {
    const qarn::TIdentity& me = qarn::Identity();
    OtherSessionHolds(7, 2);
    OtherSessionHolds(8, 3);
    Project.Locks.Rows.push_back({8, me.UserName, me.ComputerName, 1, 0});
    Project.Locks.Rows.push_back({8, me.UserName, me.ComputerName, 3, 0});
    ASSERT_TRUE(OpenProject());
    EXPECT_FALSE(Journalled(Project.Journal, "OpenMap.DeleteTable"));
    EXPECT_EQ(Rows(7, 2), 1);
    EXPECT_EQ(Rows(8, 3), 2) << "short locks stay";
    EXPECT_EQ(Rows(8, 1), 0);
}

TEST_F(WorkDb, SessionRefusedByTheRegister) {
    Project.AdmitSession = false;
    EXPECT_FALSE(OpenProject());
    EXPECT_FALSE(Db.IsConnected());
    EXPECT_FALSE(Journalled(Project.Journal, "OpenDb.UnregisterSession"));
}

// A repair dialog whose user presses Start at once: the run's lines are kept.
class TScriptedRepairDialog : public repair::TRepairDialogPresenter {
public:
    bool Execute(repair::TRepairDatabase& Database, int Mode,
                 const std::string& ProjectPath) override {
        Modes.push_back(Mode);
        Database.SetOnLog([this](const std::string& Line) { Lines.push_back(Line); });
        const bool repaired = Database.VerifyAndRepair(ProjectPath);
        Database.SetOnLog(nullptr);
        return repaired;
    }

    std::vector<int> Modes;
    std::vector<std::string> Lines;
};

TEST_F(WorkDb, DamagedTableIsRepairedThroughTheDialogAndTheOpenTriedAgain) {
    Project.DamagedOpens = 1;
    TScriptedRepairDialog dialog;
    repair::TRepairDialogPresenter* previous = repair::SetRepairDialogPresenter(&dialog);
    const bool opened = OpenProject();
    repair::SetRepairDialogPresenter(previous);
    EXPECT_TRUE(opened);
    EXPECT_EQ(dialog.Modes, std::vector<int>{1});
    ASSERT_GE(dialog.Lines.size(), 4u);
    EXPECT_EQ(dialog.Lines.front(), "--------- Starting Verify and repair ---------");
    EXPECT_EQ(dialog.Lines[dialog.Lines.size() - 4], "Statistics:");
    EXPECT_TRUE(Db.IsConnected());
}

TEST_F(WorkDb, RepairOfTheOpenProjectOnRequest) {
    ASSERT_TRUE(OpenProject());
    TScriptedRepairDialog dialog;
    repair::TRepairDialogPresenter* previous = repair::SetRepairDialogPresenter(&dialog);
    Db.Repair();
    repair::SetRepairDialogPresenter(previous);
    EXPECT_EQ(dialog.Modes, std::vector<int>{2});
    EXPECT_TRUE(Journalled(Project.Journal, "VerifyTables"));
    EXPECT_TRUE(Db.IsConnected());
}

TEST_F(WorkDb, DamagedTableWithoutRepairEndsTheOpen) {
    Project.DamagedOpens = 1;
    auto previous = TZtWorkDatabase::SetAutomaticRepair([](TZtWorkDatabase&) { return false; });
    EXPECT_FALSE(OpenProject());
    TZtWorkDatabase::SetAutomaticRepair(std::move(previous));
    EXPECT_FALSE(Db.IsConnected());
}

TEST_F(WorkDb, AddedModelStartsAsACopyOfItsParent) {
    ASSERT_TRUE(OpenProject());
    TMapInfo info;
    info.PARENTID = 7;
    info.MAPTYPE = 2;
    info.DESC = "Copy";
    const std::int32_t id = Db.AddModel(&info);
    ASSERT_EQ(id, 9);
    const std::string copy = "CopyMap 7 9";
    for (const char* table : {"Ctl", "Elm", "MapMethod", "Mes"})
        EXPECT_EQ(Times(std::string(table) + "." + copy), 1) << table;
    EXPECT_EQ(Times("Grp." + copy), 2);
    EXPECT_EQ(Times("Ctl.CreateMap 9"), 1);
    EXPECT_TRUE(Project.Locks.Rows.empty()) << "the short lock is given back";
}

TEST_F(WorkDb, AddedModelIsDeletedWhenItCannotBeLocked) {
    ASSERT_TRUE(OpenProject());
    TMapInfo info;
    info.PARENTID = 7;
    // Another session holds the id the new model gets.
    OtherSessionHolds(9, 2);
    EXPECT_EQ(Db.AddModel(&info), -1);
    EXPECT_TRUE(Journalled(Project.Journal, "Map.DeleteMap 9"));
    EXPECT_EQ(Times("Ctl.CreateMap 9"), 0);
}

TEST_F(WorkDb, CreatedProjectHasEveryTableOpen) {
    const auto folder = NewFolder("new");
    ASSERT_TRUE(Db.CreateNewDatabase(folder, "New project"));
    EXPECT_TRUE(Db.IsConnected());
    std::string description;
    Db.GetDescription(description);
    EXPECT_EQ(description, "New project");
    EXPECT_EQ(Db.GetDatabaseVersion(), 1031);
    for (const char* table : {"Ctl", "Elm", "Grp", "Map", "Mes", "MapMethod"}) {
        EXPECT_EQ(Times(std::string(table) + ".CreateTable"), 1) << table;
        EXPECT_EQ(Times(std::string(table) + ".OpenTable"), 1) << table;
    }
    EXPECT_TRUE(Journalled(Project.Journal, "OpenMap.CreateTable"));
    EXPECT_TRUE(Journalled(Project.Journal, "OpenDb.CreateTable"));
    EXPECT_TRUE(Journalled(Project.Journal, "WireTables"));
}

TEST_F(WorkDb, ModelCheckRepairsKidIdsAndSkipsModelsOthersHold) {
    Project.KidIdsDisagree = {7, 8};
    OtherSessionHolds(8, 1);
    std::vector<std::string> lines;
    Db.OnLog = [&](const std::string& line) { lines.push_back(line); };
    Db.Connect(Folder);
    EXPECT_TRUE(Db.CheckModels());
    EXPECT_EQ(lines, (std::vector<std::string>{"", "Controleren modellen...", "",
                                               "Repareren model 'Harbour'",
                                               "Model 'Station' is in use and was not checked."}));
    EXPECT_TRUE(Journalled(Project.Journal, "RenumberKidIds 7"));
    EXPECT_FALSE(Journalled(Project.Journal, "RenumberKidIds 8"));
    EXPECT_EQ(Rows(7, 2), 0) << "the exclusive open was given back";
    EXPECT_EQ(Rows(8, 1), 1);
}

TEST_F(WorkDb, OnlyAProjectOutsideTheTemporaryFolderBecomesTheLastDatabaseFolder) {
    qarn::TIniFiles ini;
    const auto recorded = [&] {
        return ini.ReadString("Directories", "DatabaseDir", "", qarn::imUser);
    };
    const auto copy = plat::ProcessTempFolder() / "working-copy";
    std::filesystem::create_directories(copy);
    WriteIdentity(copy, 1031, ptNormal);
    ASSERT_TRUE(Db.Open(copy));
    Db.Close();
    EXPECT_EQ(recorded(), "");

    ASSERT_TRUE(OpenProject());
    EXPECT_EQ(recorded(), Folder.string());
}

class VerifyRun : public WorkDb {
protected:
    void SetUp() override {
        WorkDb::SetUp();
        // The model folder's file makes the project 2,048,000 bytes before
        // and 1,024,000 bytes after packing, beside the identity table.
        double identitySize = 0;
        for (const auto& file : plat::ListFolder(Folder, "DBID.*"))
            identitySize += static_cast<double>(file.Size);
        ModelFile = Folder / "00000007.MAP" / "TRANS.DB";
        std::filesystem::create_directories(ModelFile.parent_path());
        std::ofstream(ModelFile).close();
        std::filesystem::resize_file(ModelFile,
                                     2048000 - static_cast<std::uintmax_t>(identitySize));
        Project.OnPack = [this, identitySize] {
            std::filesystem::resize_file(ModelFile,
                                         1024000 - static_cast<std::uintmax_t>(identitySize));
        };
        Db.OnLog = [this](const std::string& line) { Lines.push_back(line); };
        Db.Connect(Folder);
    }

    std::filesystem::path ModelFile;
    std::vector<std::string> Lines;
};

TEST_F(VerifyRun, PacksSoundTablesAndEndsWithTheStatistics) {
    ASSERT_TRUE(Db.VerifyAndRepair(Folder));
    const std::vector<std::string> expected{
        "--------- Starting Verify and repair ---------",
        "",
        "",
        "Writing status report file " + (Folder / "pdrepair.log").string(),
        "",
        "Packing project tables...",
        "",
        "Regenerating tables...",
        "",
        "Controleren modellen...",
        "",
        "",
        "--------- Verify and repair finished! ---------",
        "",
        "Statistics:",
        "  size before verify and repair:\t2000 kb",
        "  size after verify and repair:\t1000 kb",
        "  reduction:\t\t50 %",
    };
    EXPECT_EQ(Lines, expected);
    EXPECT_TRUE(plat::ResolveExisting(Folder / "PDREPAIR.LOG"));
    EXPECT_FALSE(Db.HoldsLock());
}

TEST_F(VerifyRun, UnsoundTablesAreNeitherPackedNorCheckedButCounted) {
    Project.TablesSound = false;
    ASSERT_TRUE(Db.VerifyAndRepair(Folder));
    EXPECT_EQ(std::count(Lines.begin(), Lines.end(), "Packing project tables..."), 0);
    EXPECT_EQ(std::count(Lines.begin(), Lines.end(), "Controleren modellen..."), 0);
    EXPECT_FALSE(Journalled(Project.Journal, "PackTables"));
    ASSERT_GE(Lines.size(), 4u);
    EXPECT_EQ(Lines.back(), "  reduction:\t\t0 %");
}

} // namespace
