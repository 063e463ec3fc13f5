// The project object: creating, opening under the project lock and the
// version gate, the damaged-table protocol, closing and the identity queries.
#include "FacadeFixture.h"
#include "db51/Id_Pdx.h"
#include "db51/ModelFolder.h"
#include "db51/Opd_Pdx.h"
#include "pdx/Table.h"
#include "plat/DeferredSync.h"
#include "plat/Files.h"
#include "qarn/L_Ini.h"
#include <FileBytes.h>
#include <StandingDescriptors.h>

#include <fstream>

namespace fs = std::filesystem;

namespace db51::test {
namespace {

// Rewrites the data version of the project's identity table.
void SetDataVersion(const fs::path& project, std::int32_t version) {
    pdx::TTable table;
    table.SetDatabaseName(project);
    table.SetTableName("DBID");
    table.Open();
    table.First();
    table.Edit();
    table.FieldByName("DBVRS").SetAsInteger(version);
    table.Post();
    table.Close();
}

// Number of sessions registered in the project's open-project register.
int OpenDbRows(const fs::path& project) {
    pdx::TTable table;
    table.SetDatabaseName(project);
    table.SetTableName("OPENDB");
    table.SetReadOnly(true);
    table.Open();
    int rows = 0;
    for (table.First(); !table.Eof(); table.Next())
        ++rows;
    table.Close();
    return rows;
}

// Spoils the header of a table file so that the engine reports it corrupt.
void Damage(const fs::path& file) {
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    const std::string garbage(64, '\xEE');
    stream.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

TEST_F(FacadeTest, CreateOpenCloseAndReopen) {
    CreateProject("Harbour");
    TDataTypesbase db("DB510");
    EXPECT_FALSE(db.IsConnected()) << "creating leaves no connection behind";
    EXPECT_EQ(db.GetDatabaseVersion(), -1);

    ASSERT_TRUE(db.Open(Project()));
    EXPECT_TRUE(db.IsConnected());
    EXPECT_EQ(db.GetProjectPath(), IncludeDelimiter(Project()));
    EXPECT_EQ(db.GetDescription(), "Harbour");
    EXPECT_EQ(db.GetDatabaseVersion(), 1035);
    EXPECT_EQ(db.GetDatabaseType(), 1);
    EXPECT_NE(db.GetMapTable(), nullptr);
    EXPECT_NE(db.GetElmTable(), nullptr);
    EXPECT_NE(db.GetGrpTable(), nullptr);
    EXPECT_NE(db.GetCtlTable(), nullptr);
    EXPECT_EQ(qarn::TIniFiles().ReadString("Directories", "DatabaseDir", "", qarn::imUser),
              IncludeDelimiter(Project()).string());
    const std::int32_t first = db.GetNextId();
    EXPECT_EQ(db.GetNextId(), first + 1);
    EXPECT_FALSE(db.Open(Project())) << "an open object opens nothing else";

    EXPECT_TRUE(db.Close());
    EXPECT_FALSE(db.IsConnected());
    EXPECT_EQ(db.GetMapTable(), nullptr);
    EXPECT_FALSE(fs::exists(Project() / "DBID.lck"));
    EXPECT_TRUE(fs::exists(Project() / "DBID.nfo"));

    ASSERT_TRUE(db.Open(Project()));
    EXPECT_EQ(db.GetNextId(), first + 2) << "unused reserved ids went back on close";
    EXPECT_TRUE(db.Close());
    EXPECT_TRUE(messages_.Shown().empty());
    EXPECT_TRUE(messages_.StandardShown().empty());
}

// A project built in a staging folder stands under no name until it is
// published: its open leaves the last project as it was, so that a run that
// ends before the project is published leaves no setting naming a folder
// that does not exist.
TEST_F(FacadeTest, OpenInAStagingFolderLeavesTheLastProjectAlone) {
    CreateProject();
    const std::string before = (Folder("earlier") / "").string();
    qarn::TIniFiles().WriteString("Directories", "DatabaseDir", before, qarn::imUser);
    const plat::TDeferredSyncScope scope;
    plat::DeferSyncIn(Project(), Folder("published") / "");
    TDataTypesbase db("DB510");
    ASSERT_TRUE(db.Open(Project()));
    EXPECT_EQ(qarn::TIniFiles().ReadString("Directories", "DatabaseDir", "", qarn::imUser), before);
    EXPECT_TRUE(db.Close());
}

TEST_F(FacadeTest, SecondSessionIsRefusedWhileTheFirstHoldsTheProject) {
    CreateProject();
    TDataTypesbase first("DB510");
    TDataTypesbase second("DB510");
    ASSERT_TRUE(first.Open(Project()));
    // The holder's registration, as a working copy of a compressed project has.
    TOpenDBTable entries(&first);
    entries.OpenTable();
    entries.RegisterSession(Project() / "work");
    entries.CloseTable();
    const int registered = OpenDbRows(Project());
    ASSERT_EQ(registered, 1);

    EXPECT_FALSE(second.Open(Project()));
    EXPECT_FALSE(second.IsConnected());
    EXPECT_EQ(OpenDbRows(Project()), registered) << "the refused session leaves the register alone";
    ASSERT_EQ(messages_.StandardShown().size(), 1u);
    EXPECT_EQ(messages_.StandardShown()[0].second.rfind("Project is locked. Opened by user ", 0),
              0u);

    ASSERT_TRUE(first.Close());
    EXPECT_TRUE(second.Open(Project()));
    EXPECT_TRUE(second.Close());
}

TEST_F(FacadeTest, CreatingOverAProjectOrUnderAForeignLockChangesNothing) {
    CreateProject("First");
    messages_.Answer(0);
    TDataTypesbase db("DB510");
    EXPECT_FALSE(db.CreateNewDatabase(Project(), "Second"));
    ASSERT_EQ(messages_.Shown().size(), 1u);
    EXPECT_EQ(messages_.Shown()[0].Text,
              "A project already exists in the selected directory, unable to create \nproject.");
    EXPECT_FALSE(db.IsConnected());

    // A folder held by another session is left alone.
    const fs::path other = Folder("other");
    fs::create_directories(other);
    TDataTypesbase holder("DB510");
    ASSERT_TRUE(holder.Connect(other));
    EXPECT_FALSE(db.CreateNewDatabase(other, "Intruder"));
    EXPECT_FALSE(fs::exists(other / "DBID.DB"));
    holder.Disconnect();

    ASSERT_TRUE(db.Open(Project()));
    EXPECT_EQ(db.GetDescription(), "First");
    db.Close();
}

TEST_F(FacadeTest, VersionGate) {
    CreateProject();
    TDataTypesbase db("DB510");

    SetDataVersion(Project(), 1031);
    EXPECT_FALSE(db.Open(Project()));
    ASSERT_EQ(messages_.StandardShown().size(), 1u);
    EXPECT_EQ(messages_.StandardShown()[0].second,
              "Project is older than V5.1. Use the Morvane program to update project.");
    EXPECT_FALSE(db.IsConnected());

    // No update module beside the program.
    SetDataVersion(Project(), 1033);
    messages_.Answer(0);
    EXPECT_FALSE(db.Open(Project()));
    ASSERT_EQ(messages_.Shown().size(), 1u);
    EXPECT_EQ(messages_.Shown()[0].Caption, "Project Update");

    // Beyond this library's versions the folder holds no project it knows.
    SetDataVersion(Project(), 1036);
    EXPECT_FALSE(db.Open(Project()));
    EXPECT_EQ(messages_.Shown().size(), 1u);
    EXPECT_EQ(messages_.StandardShown().size(), 1u);

    SetDataVersion(Project(), 1035);
    EXPECT_TRUE(db.Open(Project()));
    db.Close();
}

TEST_F(FacadeTest, DamagedTableIsRepairedAndTheOpenTriedAgain) {
    CreateProject();
    const fs::path table = Project() / "OPENMAP.DB";
    const fs::path kept = Folder("OPENMAP.keep");
    fs::copy_file(table, kept);
    Damage(table);
    repair_ = [&](repair::TRepairDatabase&, const fs::path& path) {
        EXPECT_EQ(path, IncludeDelimiter(Project()));
        fs::copy_file(kept, table, fs::copy_options::overwrite_existing);
        return true;
    };

    TDataTypesbase db("DB510");
    EXPECT_TRUE(db.Open(Project()));
    EXPECT_EQ(repairDialogs_, 1);
    EXPECT_EQ(repairMode_, 1);
    EXPECT_TRUE(messages_.StandardShown().empty());
    db.Close();
}

// A project whose identity table does not read (a run killed while writing
// it) is not opened, and the object is left unconnected.
TEST_F(FacadeTest, DamagedIdentityTableEndsTheOpen) {
    CreateProject();
    Damage(Project() / "DBID.DB");
    TDataTypesbase db("DB510");
    EXPECT_FALSE(db.Open(Project()));
    EXPECT_FALSE(db.IsConnected());
    EXPECT_TRUE(db.Close());
}

TEST_F(FacadeTest, RepairThatDoesNotHelpEndsTheOpen) {
    CreateProject();
    Damage(Project() / "OPENMAP.DB");
    // The dialog reports success but the table stays damaged: one retry only.
    repair_ = [](repair::TRepairDatabase&, const fs::path&) { return true; };

    TDataTypesbase db("DB510");
    EXPECT_FALSE(db.Open(Project()));
    EXPECT_EQ(repairDialogs_, 1);
    ASSERT_EQ(messages_.StandardShown().size(), 1u);
    EXPECT_EQ(messages_.StandardShown()[0].second, "Failed to repair corrupt database");
    EXPECT_FALSE(db.IsConnected());
    EXPECT_FALSE(fs::exists(Project() / "DBID.lck"));
}

// In a folder the run holds alone, the open keeps what it learnt of the
// folder from its first look to the project's own open; closed, or refused
// at that second step, nothing of the folder stays with the module.
TEST_F(FacadeTest, NothingOfAHeldFolderStandsOnceClosedOrRefused) {
    CreateProject();
    const plat::TDeferredSyncScope scope;
    plat::DeferSyncIn(Project());
    TDataTypesbase db("DB510");
    ASSERT_TRUE(db.Open(Project()));
    EXPECT_GT(ztsupport::StandingWatches(), 0);
    EXPECT_TRUE(db.Close());
    EXPECT_EQ(ztsupport::StandingWatches(), 0);
    EXPECT_EQ(ztsupport::OpenLockFiles(), 0);

    Damage(Project() / "OPENMAP.DB");
    repair_ = [](repair::TRepairDatabase&, const fs::path&) { return true; };
    EXPECT_FALSE(db.Open(Project()));
    EXPECT_EQ(repairDialogs_, 1) << "refused by the project's own open";
    EXPECT_EQ(ztsupport::StandingWatches(), 0);
    EXPECT_EQ(ztsupport::OpenLockFiles(), 0);
}

TEST_F(FacadeTest, TableThatVerifyAndRepairCannotMendEndsTheOpen) {
    CreateProject();
    Damage(Project() / "OPENMAP.DB");
    repair_ = [](repair::TRepairDatabase& database, const fs::path& path) {
        return database.VerifyAndRepair(path.string());
    };
    std::vector<std::string> lines;
    TDataTypesbase db("DB510");
    db.OnLog = [&](const std::string& line) { lines.push_back(line); };

    EXPECT_FALSE(db.Open(Project()));
    ASSERT_EQ(messages_.StandardShown().size(), 1u);
    EXPECT_EQ(messages_.StandardShown()[0].second, "Failed to repair corrupt database");
    // Nothing is packed after a failed verification; the statistics still come.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Packing project tables..."), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Statistics:"), lines.end());
    EXPECT_TRUE(plat::ResolveExisting(Project() / "PDREPAIR.LOG").has_value());
    EXPECT_FALSE(db.IsConnected());
}

TEST_F(FacadeTest, TemporaryWorkingCopyIsNotOpenedAsAProject) {
    CreateProject();
    {
        TZtWorkDatabase raw("DB510");
        ASSERT_TRUE(raw.Connect(Project()));
        raw.IdTable()->SetProjectKind(kProjectWorkingCopy);
        raw.Disconnect();
    }
    messages_.Answer(0);
    TDataTypesbase db("DB510");
    EXPECT_FALSE(db.Open(Project()));
    ASSERT_EQ(messages_.Shown().size(), 1u);
    EXPECT_EQ(messages_.Shown()[0].Text, "Can't open a temporary project as a normal project.");
    EXPECT_FALSE(db.IsConnected());
}

TEST_F(FacadeTest, IdentityOfACompressedProjectWithoutWorkingCopy) {
    CreateProject();
    TDataTypesbase db("DB510");
    ASSERT_TRUE(db.Connect(Project()));
    const std::int32_t id = db.IdTable()->GetDatabaseId();
    db.IdTable()->SetProjectKind(kProjectCompressed);
    // As while compressing: connected, no working copy.
    EXPECT_EQ(db.GetDatabaseId(), id);
    EXPECT_EQ(db.GetDatabaseVersion(), 1035);
    db.Disconnect();
}

TEST_F(FacadeTest, VerifyAndRepairOfAHealthyProject) {
    CreateProject();
    std::vector<std::string> lines;
    TDataTypesbase db("DB510");
    db.OnLog = [&](const std::string& line) { lines.push_back(line); };
    EXPECT_TRUE(db.VerifyAndRepair(Project()));
    EXPECT_FALSE(db.IsConnected());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "--------- Starting Verify and repair ---------");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Statistics:"), lines.end());
    EXPECT_EQ(lines.back().rfind("  reduction:\t\t", 0), 0u);
    EXPECT_TRUE(fs::exists(Project() / "PDREPAIR.LOG"));
}

TEST_F(FacadeTest, DebugInfoIsAppendedToAnExistingFileOnly) {
    const fs::path log = Folder("debug.txt");
    std::ofstream(log, std::ios::binary) << "program log\r\n";
    DebugList().Add("engine line");
    TDataTypesbase db("DB510");
    db.SaveDebugInfo(log);
    db.SaveDebugInfo(Folder("missing.txt"));
    DebugList().Clear();

    EXPECT_EQ(ReadFileBytes(log),
              "program log\r\n \r\n \r\n ---- database log ---- \r\nengine line\r\n");
    EXPECT_FALSE(fs::exists(Folder("missing.txt")));
}

TEST_F(FacadeTest, AWorkingCopyHasNoDialogOperations) {
    // Asking a working copy for a dialog operation is a programming error.
    TZtWorkDatabase work("TMPDB510");
    EXPECT_THROW(work.Compress(Project()), plat::Exception);
    std::string message;
    try {
        work.Repair();
    } catch (const plat::Exception& error) {
        message = error.what();
    }
    EXPECT_EQ(message, "TZtWorkDatabase.Repair - abstract method");
}

} // namespace
} // namespace db51::test
