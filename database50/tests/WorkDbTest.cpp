// The work database over table objects that journal their calls: opening and
// closing a project, the model operations with their open counts and lock
// rows, adding a model, the repair of a damaged table while opening, and the
// model check after a version update.
#include "FakeTables.h"
#include "ProjectFixture.h"
#include <ScratchDir.h>
#include <db50/DataTypesbase.h>
#include <db50/RepairRun.h>
#include <plat/Files.h>
#include <plat/Settings.h>
#include <plat/ui/Headless.h>
#include <qarn/L_Identity.h>
#include <qarn/L_Ini.h>
#include <repair/RepairForm.h>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace db50;
using namespace db50::testing;

// True when entry appears in the journal at least once.
bool Journalled(const TJournal& journal, const std::string& entry) {
    return std::find(journal.begin(), journal.end(), entry) != journal.end();
}

// Each test gets a config folder, a project folder with an identity written into it, and a fake
// project with models 1, 2, 7 "Harbour" and 8 "Station". The table objects are fakes that write
// their calls into project_.Journal.
class WorkDb : public ::testing::Test {
protected:
    void SetUp() override {
        qarn::SetProductIdentity("V5.05");
        plat::SetConfigFolder(NewFolder("config"));
        folder_ = NewFolder("project");
        WriteIdentity(folder_, 1031, ptNormal);
        project_.Models[1] = {0, 0, "Top"};
        project_.Models[2] = {1, 1, "Folder"};
        project_.Models[7] = {2, 2, "Harbour"};
        project_.Models[8] = {2, 2, "Station"};
    }

    // The module folder is set to an empty folder before every open.
    bool OpenProject() {
        db_.ModuleFolder = moduleFolder_;
        return db_.Open(folder_);
    }
    // Counts lock rows for a model of one type. As the tests read them, type 1 is a shared open, 2
    // an exclusive one and 3 a short one.
    int Rows(std::int32_t mapId, std::uint8_t type) const {
        return project_.Locks.Count(mapId, type);
    }
    // A lock row owned by OTHER on PC2, standing for another session.
    void OtherSessionHolds(std::int32_t mapId, std::uint8_t type) {
        project_.Locks.Rows.push_back({mapId, "OTHER", "PC2", type, 0});
    }
    // How often the journal holds entry.
    int Times(const std::string& entry) const {
        return static_cast<int>(
            std::count(project_.Journal.begin(), project_.Journal.end(), entry));
    }

    // Members are built in declaration order and destroyed in reverse. The presenter and the fake
    // factory are therefore in place before db_ is built, and db_ is destroyed before them.
    plat::ui::TScriptedMessagePresenter presenter_;
    plat::ui::TScopedMessagePresenter installed_{presenter_};
    TFakeProject project_;
    TScopedFakeTables factory_{project_};
    TDataTypesbase db_{"ZANLOCAL"};
    std::filesystem::path folder_;
    std::filesystem::path moduleFolder_ = NewFolder("no-module");
};

TEST_F(WorkDb, TheUpdateProgramsRoadThroughAModel) {
    ASSERT_TRUE(OpenProject());
    EXPECT_TRUE(db_.IsConnected());
    EXPECT_TRUE(Journalled(project_.Journal, "OpenDb.RegisterSession"));
    ASSERT_NE(db_.GetMapTable(), nullptr);

    // Ten closes of a model this user holds no lock on change nothing.
    for (int i = 0; i < 10; ++i) {
        // Closing a model this user holds no lock on fails with leNotLockedByUser and closes no
        // table.
        EXPECT_FALSE(db_.CloseModel(7));
        EXPECT_EQ(db_.GetLastError(), leNotLockedByUser);
    }
    EXPECT_EQ(Times("Map.CloseMap 7"), 0);

    ASSERT_TRUE(db_.OpenModel(7, omShared));
    EXPECT_EQ(db_.GetLastError(), 0);
    EXPECT_EQ(db_.ModelOpenCount(7), 1);
    EXPECT_EQ(Rows(7, 1), 1);
    // A shared open opens each of the six tables once with mode 1, adds one lock row, and journals
    // Stamp 7.
    for (const char* table : {"Map", "Ctl", "Elm", "Grp", "MapMethod", "Mes"})
        EXPECT_EQ(Times(std::string(table) + ".OpenMap 7 1"), 1) << table;
    EXPECT_TRUE(Journalled(project_.Journal, "Stamp 7"));

    ASSERT_TRUE(db_.CloseModel(7));
    EXPECT_EQ(db_.ModelOpenCount(7), 0);
    EXPECT_EQ(Rows(7, 1), 0);
    EXPECT_EQ(Times("Mes.CloseMap 7"), 1);

    db_.Close();
    EXPECT_FALSE(db_.IsConnected());
    EXPECT_TRUE(Journalled(project_.Journal, "OpenDb.UnregisterSession"));
    EXPECT_EQ(db_.GetMapTable(), nullptr);
}

TEST_F(WorkDb, OpenLeavesTheEngineLockFilesAlone) {
    // Another program's engine may hold these while the project is opened.
    for (const char* name : {"PDOXUSRS.LCK", "PARADOX.LCK", "pdoxusrs.lck"})
        std::ofstream(folder_ / name) << "held by " << name;
    ASSERT_TRUE(OpenProject());
    db_.Close();
    for (const char* name : {"PDOXUSRS.LCK", "PARADOX.LCK", "pdoxusrs.lck"}) {
        std::ifstream in(folder_ / name);
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, std::string("held by ") + name);
    }
}

// A second shared open adds to the count and adds a lock row. Map opens the model only once, while
// Grp is opened on each call.
TEST_F(WorkDb, OpenCountsAndLockRows) {
    ASSERT_TRUE(OpenProject());
    ASSERT_TRUE(db_.OpenModel(7, omShared));
    ASSERT_TRUE(db_.OpenModel(7, omShared));
    EXPECT_EQ(db_.ModelOpenCount(7), 2);
    EXPECT_EQ(Rows(7, 1), 2);
    EXPECT_EQ(Times("Map.OpenMap 7 1"), 1) << "the tables open the model once";
    EXPECT_EQ(Times("Grp.OpenMap 7 1"), 2);

    ASSERT_TRUE(db_.CloseModel(7));
    EXPECT_EQ(db_.ModelOpenCount(7), 1);
    EXPECT_EQ(Rows(7, 1), 1);
    // Map.CloseMap happens only when the count falls to zero. A further close then fails with
    // leNotLockedByUser.
    EXPECT_EQ(Times("Map.CloseMap 7"), 0);
    ASSERT_TRUE(db_.CloseModel(7));
    EXPECT_EQ(Times("Map.CloseMap 7"), 1);
    EXPECT_FALSE(db_.CloseModel(7));
    EXPECT_EQ(db_.GetLastError(), leNotLockedByUser);
}

// A short open takes no lock, opens no table and keeps no count, but still stamps the model.
TEST_F(WorkDb, ShortOpenTakesNoLockAndOpensNoTable) {
    ASSERT_TRUE(OpenProject());
    EXPECT_TRUE(db_.OpenModel(7, omShort));
    EXPECT_TRUE(project_.Locks.Rows.empty());
    EXPECT_EQ(Times("Map.OpenMap 7 1") + Times("Map.OpenMap 7 0"), 0);
    EXPECT_EQ(db_.ModelOpenCount(7), 0);
    EXPECT_TRUE(Journalled(project_.Journal, "Stamp 7"));
}

TEST_F(WorkDb, RefusedOpens) {
    ASSERT_TRUE(OpenProject());
    OtherSessionHolds(7, 1);
    // Another session reading model 7 blocks an exclusive open but not a shared one.
    EXPECT_FALSE(db_.OpenModel(7, omExclusive)) << "another user reads the model";
    EXPECT_TRUE(db_.OpenModel(7, omShared)) << "shared opens go together";
    EXPECT_FALSE(db_.OpenModel(99, omShared)) << "no such model";
    // 4 is not a known mode: IsModelFree answers false, and ReleaseModel fails with leReleaseMode.
    EXPECT_FALSE(db_.IsModelFree(8, 4)) << "unknown mode";
    EXPECT_TRUE(db_.IsModelFree(8, omExclusive));
    EXPECT_FALSE(db_.ReleaseModel(8, 4));
    EXPECT_EQ(db_.GetLastError(), leReleaseMode);
    EXPECT_TRUE(db_.IsModelOpen(7));
    EXPECT_FALSE(db_.IsModelOpen(8));
}

TEST_F(WorkDb, ModelWithoutHeaderFileIsNotFree) {
    project_.Models[7].HeaderFile = false;
    ASSERT_TRUE(OpenProject());
    EXPECT_FALSE(db_.IsModelFree(7, omShared));
}

// With an unreadable header, the open fails with leHeaderFile, every table receives CloseMap, and
// neither a count nor a lock row is left. The second open therefore reaches Map.OpenMap again.
TEST_F(WorkDb, FailedOpenLeavesNeitherCountNorLock) {
    project_.UnreadableHeaders = {7};
    ASSERT_TRUE(OpenProject());
    EXPECT_FALSE(db_.OpenModel(7, omShared));
    EXPECT_EQ(db_.GetLastError(), leHeaderFile);
    EXPECT_EQ(db_.ModelOpenCount(7), 0);
    EXPECT_EQ(Rows(7, 1), 0);
    for (const char* table : {"Map", "Ctl", "Elm", "Grp", "MapMethod", "Mes"})
        EXPECT_EQ(Times(std::string(table) + ".CloseMap 7"), 1) << table;
    // The next open tries the tables again instead of answering True unopened.
    EXPECT_FALSE(db_.OpenModel(7, omShared));
    EXPECT_EQ(Times("Map.OpenMap 7 1"), 2);
}

// Seeds an exclusive lock by the other session on 7, a short lock by the other session on 8, and
// this user's shared and short locks on 8. Opening drops only this user's shared row and keeps the
// rest, without deleting the lock table.
TEST_F(WorkDb, OpenKeepsOtherSessionsLocksAndDropsOwnReadAndWriteLocks) {
    const qarn::TIdentity& me = qarn::Identity();
    OtherSessionHolds(7, 2);
    OtherSessionHolds(8, 3);
    project_.Locks.Rows.push_back({8, me.UserName, me.ComputerName, 1, 0});
    project_.Locks.Rows.push_back({8, me.UserName, me.ComputerName, 3, 0});
    ASSERT_TRUE(OpenProject());
    EXPECT_FALSE(Journalled(project_.Journal, "OpenMap.DeleteTable"));
    EXPECT_EQ(Rows(7, 2), 1);
    EXPECT_EQ(Rows(8, 3), 2) << "short locks stay";
    EXPECT_EQ(Rows(8, 1), 0);
}

// The register refuses the session, so the open fails, and no unregister is journalled because
// none was registered.
TEST_F(WorkDb, SessionRefusedByTheRegister) {
    project_.AdmitSession = false;
    EXPECT_FALSE(OpenProject());
    EXPECT_FALSE(db_.IsConnected());
    EXPECT_FALSE(Journalled(project_.Journal, "OpenDb.UnregisterSession"));
}

// A repair dialog whose user presses Start at once: the run's lines are kept.
class TScriptedRepairDialog : public repair::TRepairDialogPresenter {
public:
    // Records the mode, routes the run's log lines into Lines, and clears the callback again once
    // the run is over.
    bool Execute(repair::TRepairDatabase& database, int mode,
                 const std::string& projectPath) override {
        Modes.push_back(mode);
        database.SetOnLog([this](const std::string& line) { Lines.push_back(line); });
        const bool repaired = database.VerifyAndRepair(projectPath);
        database.SetOnLog(nullptr);
        return repaired;
    }

    std::vector<int> Modes;
    std::vector<std::string> Lines;
};

TEST_F(WorkDb, DamagedTableIsRepairedThroughTheDialogAndTheOpenTriedAgain) {
    // One damaged open: the dialog is run in mode 1, the open is tried again and succeeds. The
    // lines start with the start banner, and the fourth line from the end is "Statistics:".
    project_.DamagedOpens = 1;
    TScriptedRepairDialog dialog;
    repair::TRepairDialogPresenter* previous = repair::SetRepairDialogPresenter(&dialog);
    const bool opened = OpenProject();
    // The previous presenter is restored so that no later test reaches this local dialog.
    repair::SetRepairDialogPresenter(previous);
    EXPECT_TRUE(opened);
    EXPECT_EQ(dialog.Modes, std::vector<int>{1});
    ASSERT_GE(dialog.Lines.size(), 4u);
    EXPECT_EQ(dialog.Lines.front(), "--------- Starting Verify and repair ---------");
    EXPECT_EQ(dialog.Lines[dialog.Lines.size() - 4], "Statistics:");
    EXPECT_TRUE(db_.IsConnected());
}

// Repairing an open project runs the dialog in mode 2, journals VerifyTables, and stays connected.
TEST_F(WorkDb, RepairOfTheOpenProjectOnRequest) {
    ASSERT_TRUE(OpenProject());
    TScriptedRepairDialog dialog;
    repair::TRepairDialogPresenter* previous = repair::SetRepairDialogPresenter(&dialog);
    db_.Repair();
    repair::SetRepairDialogPresenter(previous);
    EXPECT_EQ(dialog.Modes, std::vector<int>{2});
    EXPECT_TRUE(Journalled(project_.Journal, "VerifyTables"));
    EXPECT_TRUE(db_.IsConnected());
}

TEST_F(WorkDb, DamagedTableWithoutRepairEndsTheOpen) {
    project_.DamagedOpens = 1;
    // Replaces the automatic repair with one that answers false, so the damaged open fails. The
    // previous handler is restored afterwards.
    auto previous = TZtWorkDatabase::SetAutomaticRepair([](TZtWorkDatabase&) { return false; });
    EXPECT_FALSE(OpenProject());
    TZtWorkDatabase::SetAutomaticRepair(std::move(previous));
    EXPECT_FALSE(db_.IsConnected());
}

// Model 9 starts from parent 7. Each table copies 7 to 9, Grp twice; Ctl also creates 9; and the
// short lock taken for the add is released.
TEST_F(WorkDb, AddedModelStartsAsACopyOfItsParent) {
    ASSERT_TRUE(OpenProject());
    TMapInfo info;
    info.PARENTID = 7;
    info.MAPTYPE = 2;
    info.DESC = "Copy";
    const std::int32_t id = db_.AddModel(&info);
    ASSERT_EQ(id, 9);
    const std::string copy = "CopyMap 7 9";
    for (const char* table : {"Ctl", "Elm", "MapMethod", "Mes"})
        EXPECT_EQ(Times(std::string(table) + "." + copy), 1) << table;
    EXPECT_EQ(Times("Grp." + copy), 2);
    EXPECT_EQ(Times("Ctl.CreateMap 9"), 1);
    EXPECT_TRUE(project_.Locks.Rows.empty()) << "the short lock is given back";
}

// Another session holds id 9, so the add answers -1, Map deletes model 9 again, and Ctl never
// creates it.
TEST_F(WorkDb, AddedModelIsDeletedWhenItCannotBeLocked) {
    ASSERT_TRUE(OpenProject());
    TMapInfo info;
    info.PARENTID = 7;
    // Another session holds the id the new model gets.
    OtherSessionHolds(9, 2);
    EXPECT_EQ(db_.AddModel(&info), -1);
    EXPECT_TRUE(Journalled(project_.Journal, "Map.DeleteMap 9"));
    EXPECT_EQ(Times("Ctl.CreateMap 9"), 0);
}

// A new project creates and opens each of the six tables once, and reports version 1031 and the
// given description.
TEST_F(WorkDb, CreatedProjectHasEveryTableOpen) {
    const auto folder = NewFolder("new");
    ASSERT_TRUE(db_.CreateNewDatabase(folder, "New project"));
    EXPECT_TRUE(db_.IsConnected());
    std::string description;
    db_.GetDescription(description);
    EXPECT_EQ(description, "New project");
    EXPECT_EQ(db_.GetDatabaseVersion(), 1031);
    for (const char* table : {"Ctl", "Elm", "Grp", "Map", "Mes", "MapMethod"}) {
        EXPECT_EQ(Times(std::string(table) + ".CreateTable"), 1) << table;
        EXPECT_EQ(Times(std::string(table) + ".OpenTable"), 1) << table;
    }
    EXPECT_TRUE(Journalled(project_.Journal, "OpenMap.CreateTable"));
    EXPECT_TRUE(Journalled(project_.Journal, "OpenDb.CreateTable"));
    EXPECT_TRUE(Journalled(project_.Journal, "WireTables"));
}

TEST_F(WorkDb, ModelCheckRepairsKidIdsAndSkipsModelsOthersHold) {
    // Models 7 and 8 both have disagreeing kid ids, and another session holds 8 shared. Model 7 is
    // repaired under an exclusive open that is given back afterwards. Model 8 is logged as in use,
    // is not renumbered, and keeps the other session's row.
    project_.KidIdsDisagree = {7, 8};
    OtherSessionHolds(8, 1);
    std::vector<std::string> lines;
    db_.OnLog = [&](const std::string& line) { lines.push_back(line); };
    db_.Connect(folder_);
    EXPECT_TRUE(db_.CheckModels());
    EXPECT_EQ(lines, (std::vector<std::string>{"", "Controleren modellen...", "",
                                               "Repareren model 'Harbour'",
                                               "Model 'Station' is in use and was not checked."}));
    EXPECT_TRUE(Journalled(project_.Journal, "RenumberKidIds 7"));
    EXPECT_FALSE(Journalled(project_.Journal, "RenumberKidIds 8"));
    EXPECT_EQ(Rows(7, 2), 0) << "the exclusive open was given back";
    EXPECT_EQ(Rows(8, 1), 1);
}

TEST_F(WorkDb, OnlyAProjectOutsideTheTemporaryFolderBecomesTheLastDatabaseFolder) {
    qarn::TIniFiles ini;
    const auto recorded = [&] {
        return ini.ReadString("Directories", "DatabaseDir", "", qarn::imUser);
    };
    // The library's own working copy, and the program's temporary copy in
    // the program's temporary folder.
    const TScratchDir program("zantor-" + std::to_string(::getpid()));
    for (const auto& copy :
         {plat::ProcessTempFolder() / "working-copy", program.Path() / "Morvane" / "A1B2C3"}) {
        std::filesystem::create_directories(copy);
        WriteIdentity(copy, 1031, ptNormal);
        ASSERT_TRUE(db_.Open(copy));
        db_.Close();
        // Opening either copy leaves DatabaseDir empty. Only the ordinary project folder is
        // recorded.
        EXPECT_EQ(recorded(), "") << copy;
    }

    ASSERT_TRUE(OpenProject());
    EXPECT_EQ(recorded(), folder_.string());
}

class VerifyRun : public WorkDb {
protected:
    // Sizes the model file so that, together with the identity files, the project holds 2,048,000
    // bytes. OnPack then shrinks it to 1,024,000.
    void SetUp() override {
        WorkDb::SetUp();
        // The model folder's file makes the project 2,048,000 bytes before
        // and 1,024,000 bytes after packing, beside the identity table.
        double identitySize = 0;
        // Sums the sizes of the DBID.* files so the model file can make up the rest of each total.
        for (const auto& file : plat::ListFolder(folder_, "DBID.*"))
            identitySize += static_cast<double>(file.Size);
        modelFile_ = folder_ / "00000007.MAP" / "TRANS.DB";
        std::filesystem::create_directories(modelFile_.parent_path());
        std::ofstream(modelFile_).close();
        std::filesystem::resize_file(modelFile_,
                                     2048000 - static_cast<std::uintmax_t>(identitySize));
        project_.OnPack = [this, identitySize] {
            std::filesystem::resize_file(modelFile_,
                                         1024000 - static_cast<std::uintmax_t>(identitySize));
        };
        db_.OnLog = [this](const std::string& line) { lines_.push_back(line); };
        db_.Connect(folder_);
    }

    std::filesystem::path modelFile_;
    std::vector<std::string> lines_;
};

// 2,048,000 bytes is 2000 kb and 1,024,000 is 1000 kb, so the reduction is 50 %. The run must also
// end without a lock held.
TEST_F(VerifyRun, PacksSoundTablesAndEndsWithTheStatistics) {
    ASSERT_TRUE(db_.VerifyAndRepair(folder_));
    const std::vector<std::string> expected{
        "--------- Starting Verify and repair ---------",
        "",
        "",
        "Writing status report file " + (folder_ / "PDREPAIR.LOG").string(),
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
    EXPECT_EQ(lines_, expected);
    EXPECT_TRUE(plat::ResolveExisting(folder_ / "PDREPAIR.LOG"));
    EXPECT_FALSE(db_.HoldsLock());
}

// The last statistics line says by how much the repair shrank the project,
// or, where it grew, by how much it grew: never a negative reduction.
TEST(RepairStatistics, SayReductionOrIncrease) {
    // Going from 1000 kb to 1070 kb is reported as a 7 % increase. An empty project before and
    // after reports a 0 % reduction.
    const struct {
        double Before, After;
        const char* Line;
    } cases[] = {
        {2048000, 1024000, "  reduction:\t\t50 %"},
        {1000 * 1024, 1070 * 1024, "  increase:\t\t7 %"},
        {0, 0, "  reduction:\t\t0 %"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        EXPECT_EQ(StatisticsLines(c.Before, c.After).back(), c.Line);
    }
}

TEST_F(VerifyRun, UnsoundTablesAreNeitherPackedNorCheckedButCounted) {
    // Unsound tables are neither packed nor checked, and PackTables is never journalled. The
    // statistics still end the run, showing 0 % with the size unchanged.
    project_.TablesSound = false;
    ASSERT_TRUE(db_.VerifyAndRepair(folder_));
    EXPECT_EQ(std::count(lines_.begin(), lines_.end(), "Packing project tables..."), 0);
    EXPECT_EQ(std::count(lines_.begin(), lines_.end(), "Controleren modellen..."), 0);
    EXPECT_FALSE(Journalled(project_.Journal, "PackTables"));
    ASSERT_GE(lines_.size(), 4u);
    EXPECT_EQ(lines_.back(), "  reduction:\t\t0 %");
}

} // namespace
