/*
 * Exercises the project's register tables in a scratch project folder: the identity table
 * (creation, validity, kind, copying), the open-project register (sessions per user and machine,
 * admission by project type, retrying a table held elsewhere), and the model-lock register (lock
 * kinds, session cleanup, deferred writing, two processes). It also covers giving a damaged
 * register its index back. Different users are played by AsUser, which swaps the identity's user
 * name. Each test works on folder_ from TProjectFolderTest through a TFolderDatabase that every
 * register object takes by pointer.
 */
#include "TableTestSupport.h"
#include "db50/Id_Pdx.h"
#include "db50/Opd_Pdx.h"
#include "db50/OpenMap_Pdx.h"
#include "db50/PdxTools.h"
#include "schemas50/Schemas.h"
#include <pdx/Table.h>
#include <pdx/TableDefs.h>
#include <plat/DeferredSync.h>
#include <plat/ScopeExit.h>
#include <qarn/L_Identity.h>
#include <repair/ParadoxRepair.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>

using namespace db50;
using db50::testing::TFolderDatabase;

namespace {

// Runs body as another user of the project (the identity is put back after).
template <typename Body> void AsUser(const std::string& user, Body body) {
    // The register objects take the user name when they are built, so one built inside body keeps
    // that user afterwards. The scope guard puts the name back even when body throws.
    qarn::TIdentity& identity = qarn::Identity();
    const std::string saved = identity.UserName;
    identity.UserName = user;
    const auto restore = plat::OnScopeExit([&identity, saved] { identity.UserName = saved; });
    body();
}

class RegisterTables : public db50::testing::TProjectFolderTest {
protected:
    void SetUp() override {
        TProjectFolderTest::SetUp();
        // Made after the base SetUp so folder_ exists, and reset before the base TearDown so no
        // register object outlives its folder.
        database_ = std::make_unique<TFolderDatabase>(folder_);
    }
    void TearDown() override {
        database_.reset();
        TProjectFolderTest::TearDown();
    }

    // Changes the identity record through an engine table of its own.
    void EditIdentity(const char* field, int value) {
        // Goes through an engine table of its own, so the change reaches the file whatever
        // TIdTable objects exist; the identity table has a single record, the first.
        pdx::TTable table;
        table.SetDatabaseName(folder_);
        table.SetTableName("DBID");
        table.Open();
        table.First();
        table.Edit();
        table.FieldByName(field).SetAsInteger(value);
        table.Post();
    }

    std::unique_ptr<TFolderDatabase> database_;
};

} // namespace

// ---------------------------------------------------------------------------

TEST_F(RegisterTables, IdentityOfANewProject) {
    // Created as a long user to check that CREABY keeps only its first ten characters,
    // "a-very-lon".
    AsUser("a-very-long-user-name", [&] {
        TIdTable ids(database_.get());
        ids.CreateTable("My project");
    });
    TIdTable ids(database_.get());
    EXPECT_TRUE(ids.IsValid());
    std::string name;
    ids.GetName(name);
    EXPECT_EQ(name, "My project");
    // A new project gets data version 1031, type pkNormal and a non-zero id.
    EXPECT_EQ(ids.GetDatabaseVersion(), 1031);
    EXPECT_EQ(ids.GetDatabaseType(), pkNormal);
    EXPECT_NE(ids.GetDatabaseId(), 0);

    pdx::TTable table;
    table.SetDatabaseName(folder_);
    table.SetTableName("DBID");
    table.Open();
    table.First();
    EXPECT_EQ(table.FieldByName("CREABY").AsString(), "a-very-lon");
    EXPECT_EQ(table.FieldByName("DBSRT").AsString(), "ZT01");
    EXPECT_EQ(table.FieldByName("EMPTY").AsInteger(), 0);
    EXPECT_EQ(table.FieldByName("ARCHIVE").AsString(), "");
    EXPECT_GT(table.FieldByName("CREADATE").AsDateTime(), 45000.0);
}

TEST_F(RegisterTables, IdentityValidity) {
    TIdTable ids(database_.get());
    // With no identity table, or no folder at all, IsValid is false, the type falls back to
    // pkNormal and the version to 0.
    EXPECT_FALSE(ids.IsValid()) << "no identity table";
    TFolderDatabase nowhere(folder_ / "missing");
    EXPECT_FALSE(TIdTable(&nowhere).IsValid());
    EXPECT_EQ(TIdTable(&nowhere).GetDatabaseType(), pkNormal);
    EXPECT_EQ(TIdTable(&nowhere).GetDatabaseVersion(), 0);

    ids.CreateTable("P");
    // The valid versions run from 1008 to 1031: the neighbours 1007 and 1032 are refused.
    for (const auto& [version, valid] : {std::pair{1007, false}, std::pair{1008, true},
                                         std::pair{1031, true}, std::pair{1032, false}}) {
        EditIdentity("DBVRS", version);
        EXPECT_EQ(ids.IsValid(), valid) << version;
    }

    ids.Open();
    {
        pdx::TTable table;
        table.SetDatabaseName(folder_);
        table.SetTableName("DBID");
        // ids is closed before the engine table opens the file, so the second record is appended
        // while no TIdTable is open on it.
        ids.Close();
        table.Open();
        table.Append();
        table.FieldByName("NAME").SetAsString("second");
        table.FieldByName("DBSRT").SetAsString("ZT01");
        table.FieldByName("DBVRS").SetAsInteger(1031);
        table.Post();
    }
    EXPECT_FALSE(ids.IsValid()) << "two records";
}

TEST_F(RegisterTables, ProjectKindAndCopiedIdentity) {
    TIdTable ids(database_.get());
    ids.CreateTable("Compressed");
    // Marking the project compressed also fills its ARCHIVE field with its own DBID.ZAN path, as
    // checked below.
    ids.SetProjectKind(pkCompressed);
    EXPECT_EQ(ids.GetDatabaseType(), pkCompressed);

    const std::filesystem::path copyFolder = folder_ / "copy";
    std::filesystem::create_directories(copyFolder);
    TFolderDatabase copyDatabase(copyFolder);
    TIdTable copy(&copyDatabase);
    copy.CreateTable("Working copy");
    copy.SetProjectKind(pkWorkingCopy);
    // This edits folder_, the source ids, down to 1030, while the copy keeps its own 1031;
    // CopyIdentity keeps the larger of the two, 1031.
    EditIdentity("DBVRS", 1030);

    copy.CopyIdentity(ids);
    std::string name;
    copy.GetName(name);
    EXPECT_EQ(name, "Compressed");
    EXPECT_EQ(copy.GetDatabaseId(), ids.GetDatabaseId());
    EXPECT_EQ(copy.GetDatabaseVersion(), 1031) << "the larger version";

    pdx::TTable table;
    table.SetDatabaseName(copyFolder);
    table.SetTableName("DBID");
    table.Open();
    table.First();
    // The copy's ARCHIVE names the source project's folder.
    EXPECT_EQ(table.FieldByName("ARCHIVE").AsString(), folder_.string());
    table.Close();

    pdx::TTable own;
    own.SetDatabaseName(folder_);
    own.SetTableName("DBID");
    own.Open();
    own.First();
    EXPECT_EQ(own.FieldByName("ARCHIVE").AsString(), (folder_ / "DBID.ZAN").string());
    own.Close();
    // Setting the kind back to pkNormal empties ARCHIVE again.
    ids.SetProjectKind(pkNormal);
    own.Open();
    own.First();
    EXPECT_EQ(own.FieldByName("ARCHIVE").AsString(), "");
}

// ---------------------------------------------------------------------------

TEST_F(RegisterTables, OpenProjectRegisterWithTwoUsers) {
    // Built inside AsUser, so each object belongs to its own user; bert's long name is cut to ten
    // characters, as in CREABY.
    auto anna = std::unique_ptr<TOpenDBTable>();
    auto bert = std::unique_ptr<TOpenDBTable>();
    AsUser("anna", [&] { anna = std::make_unique<TOpenDBTable>(database_.get()); });
    AsUser("a-very-long-user-name",
           [&] { bert = std::make_unique<TOpenDBTable>(database_.get()); });
    EXPECT_EQ(bert->OwnUser(), "a-very-lon");

    anna->OpenTable(); // creates the missing table
    // A normal project admits several sessions, so bert registers below even though anna's entry
    // is there.
    EXPECT_TRUE(anna->RegisterIfFree(folder_, pkNormal));
    EXPECT_TRUE(anna->IsOpenByMe());
    EXPECT_FALSE(anna->IsOpenByOthers());
    anna->CloseTable();

    bert->OpenTable();
    EXPECT_FALSE(bert->IsOpenByMe());
    EXPECT_TRUE(bert->RegisterIfFree(folder_ / "work", pkNormal));
    EXPECT_TRUE(bert->IsOpenByOthers());
    std::filesystem::path path;
    bert->GetMyPath(path);
    EXPECT_EQ(path, folder_ / "work");
    // Same user and computer: the entry's path is replaced, not added.
    bert->RegisterSession(folder_ / "again");
    bert->GetMyPath(path);
    EXPECT_EQ(path, folder_ / "again") << "one entry per user and computer";
    bert->CloseTable();

    anna->OpenTable();
    EXPECT_TRUE(anna->IsOpenByOthers());
    // Unregistering removes only this session's entry; bert's stays until EmptyTable clears them
    // all.
    EXPECT_TRUE(anna->UnregisterSession());
    EXPECT_FALSE(anna->IsOpenByMe());
    EXPECT_TRUE(anna->IsOpenByOthers());
    anna->EmptyTable();
    EXPECT_FALSE(anna->IsOpenByOthers());
    anna->CloseTable();
}

TEST_F(RegisterTables, OpenProjectRegisterAdmitsByProjectType) {
    TOpenDBTable opendb(database_.get());
    opendb.OpenTable();
    struct Case {
        std::int32_t Type;
        bool WithEntry;
        bool CanOpen;
    } cases[] = {
        {pkNormal, false, true},     {pkNormal, true, true},       {pkCompressed, false, true},
        {pkCompressed, true, false}, {pkWorkingCopy, false, true}, {pkWorkingCopy, true, false},
        {4, false, false},
    };
    for (const Case& c : cases) {
        // The register is emptied for each case, so only that case's entry counts.
        opendb.EmptyTable();
        if (c.WithEntry)
            opendb.StoreRecord({"other", "pc2", 45000.0, "x"});
        // pkNormal opens with or without an entry, compressed projects and working copies only
        // with an empty register, and the unknown type 4 not even then.
        EXPECT_EQ(opendb.CanOpen(c.Type), c.CanOpen) << c.Type << " " << c.WithEntry;
    }
    opendb.CloseTable();
}

TEST_F(RegisterTables, RegisterOpensGiveUpOnAPersistentHolder) {
    TOpenDBTable opendb(database_.get());
    opendb.CreateTable();
    TOpenMapTable openmap(database_.get());
    openmap.CreateTable();
    pdx::TTable holder1, holder2;
    for (auto [holder, name] : {std::pair{&holder1, "OPENDB"}, std::pair{&holder2, "OPENMAP"}}) {
        holder->SetDatabaseName(folder_);
        holder->SetTableName(name);
        holder->Open();
    }
    // A short retry setting, so OpenTable gives up quickly with ETableInUse while the other engine
    // tables keep both files open.
    opendb.LockRetry = {3, std::chrono::milliseconds(1)};
    openmap.LockRetry = {3, std::chrono::milliseconds(1)};
    EXPECT_THROW(opendb.OpenTable(), ETableInUse);
    EXPECT_THROW(openmap.OpenTable(), ETableInUse);
    holder1.Close();
    holder2.Close();
    // Once the holders have closed, both registers open normally.
    opendb.OpenTable();
    openmap.OpenTable();
}

// ---------------------------------------------------------------------------

namespace {

class ModelLocks : public RegisterTables {
protected:
    void SetUp() override {
        RegisterTables::SetUp();
        // own_ creates the table; other_ is built as "other", so its locks belong to another user.
        own_ = std::make_unique<TOpenMapTable>(database_.get());
        own_->CreateTable();
        AsUser("other", [&] { other_ = std::make_unique<TOpenMapTable>(database_.get()); });
    }
    void TearDown() override {
        // Both are reset before the base TearDown resets database_, which they point to.
        own_.reset();
        other_.reset();
        RegisterTables::TearDown();
    }

    // Takes a lock as the other user.
    void OtherLocks(std::int32_t mapId, std::uint8_t type) {
        // Opening and closing around AddLock writes the lock, so own_ sees it on its next
        // OpenTable.
        other_->OpenTable();
        other_->AddLock(mapId, type);
        other_->CloseTable();
    }

    std::unique_ptr<TOpenMapTable> own_;
    std::unique_ptr<TOpenMapTable> other_;
};

} // namespace

TEST_F(ModelLocks, CompatibilityOfTheThreeKinds) {
    struct Case {
        const char* Existing;
        std::uint8_t OtherType; // 0: no lock
        bool Free[4];           // modes 1, 2, 3 and an unknown mode 4
        std::int32_t OpenType;
    } cases[] = {
        {"none", 0, {true, true, true, false}, 0},
        {"shared", ltShared, {true, false, true, false}, 1},
        {"exclusive", ltExclusive, {false, false, false, false}, 2},
        {"short", ltShort, {true, false, true, false}, 0},
    };
    // Each case uses a new model id, 11 to 14, so earlier cases' locks do not interfere.
    std::int32_t model = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Existing);
        ++model;
        if (c.OtherType != 0)
            OtherLocks(model, c.OtherType);
        own_->OpenTable();
        for (int mode = 1; mode <= 4; ++mode)
            EXPECT_EQ(own_->IsMapFree(model, mode), c.Free[mode - 1]) << "mode " << mode;
        EXPECT_EQ(own_->GetOpenType(model), c.OpenType);
        EXPECT_EQ(own_->LockShared(model), c.Free[0]);
        own_->CloseTable();
    }
    // A session's own shared lock keeps it from locking the model exclusively.
    own_->OpenTable();
    // Own locks count too: the exclusive lock on 30 blocks a shared one, and the shared lock on 31
    // blocks an exclusive one.
    EXPECT_TRUE(own_->LockExclusive(30));
    EXPECT_FALSE(own_->LockShared(30));
    EXPECT_TRUE(own_->LockShared(31));
    EXPECT_FALSE(own_->LockExclusive(31));
    own_->CloseTable();
    // The short-lock operations open and close the table themselves.
    EXPECT_FALSE(own_->LockShort(30));
    EXPECT_TRUE(own_->LockShort(31));
    EXPECT_TRUE(own_->IsMapFree(31, ltShort));
    own_->ReleaseShort(31);
}

TEST_F(ModelLocks, SessionCleanupKeepsShortLocks) {
    OtherLocks(1, ltShared);
    own_->OpenTable();
    own_->AddLock(1, ltShared);
    own_->AddLock(2, ltExclusive);
    own_->AddLock(3, ltShort);
    EXPECT_TRUE(own_->HasOwnLock(2));
    // Cleanup for this user and computer removes the shared and exclusive locks. It keeps the own
    // short lock and the other user's shared lock.
    own_->RemoveSessionLocks(own_->OwnUser(), own_->OwnMachine());
    EXPECT_FALSE(own_->HasOwnLock(1));
    EXPECT_FALSE(own_->HasOwnLock(2));
    // FirstLock answers 2, matching the two records the NextLock walk then returns until it
    // answers false; EndLocks ends the walk.
    EXPECT_EQ(own_->FirstLock(), 2);
    std::vector<std::pair<std::int32_t, std::string>> left;
    for (TLockRecord lock; own_->NextLock(lock);)
        left.emplace_back(lock.MapId, lock.UserName);
    own_->EndLocks();
    EXPECT_EQ(left, (std::vector<std::pair<std::int32_t, std::string>>{{1, "other"},
                                                                       {3, own_->OwnUser()}}));
    own_->CloseTable();
}

TEST_F(ModelLocks, RemovingAndClosingLocks) {
    own_->OpenTable();
    own_->AddLock(5, ltShared);
    own_->AddLock(5, ltExclusive);
    // Each CloseMap removes one lock, the exclusive first: open type 1 is left, and the second
    // call clears the model.
    own_->CloseMap(5);
    EXPECT_EQ(own_->GetOpenType(5), 1) << "the exclusive lock goes first";
    own_->CloseMap(5);
    EXPECT_EQ(own_->FirstMapLock(5), 0);

    own_->AddLock(6, ltShort);
    own_->AddLock(7, ltShared);
    TLockRecord record;
    record.MapId = 6;
    record.UserName = own_->OwnUser();
    record.Machine = own_->OwnMachine();
    own_->RemoveLock(record); // any time, any type
    EXPECT_EQ(own_->FirstMapLock(6), 0);

    ASSERT_EQ(own_->FirstMapLock(7), 1);
    // NextLock fills record with the stored lock, including its exact DateTime, which the two
    // removals below are compared against.
    own_->NextLock(record);
    own_->EndLocks();
    TLockRecord wrongTime = record;
    wrongTime.DateTime += 0.00001;
    // A time off by 0.00001 does not match and nothing is removed; off by 0.0000005 it matches, so
    // the tolerance lies between the two.
    own_->RemoveLock(wrongTime);
    EXPECT_EQ(own_->FirstMapLock(7), 1);
    TLockRecord nearTime = record;
    nearTime.DateTime += 0.0000005;
    own_->RemoveLock(nearTime);
    EXPECT_EQ(own_->FirstMapLock(7), 0);

    own_->AddLock(8, ltShared);
    // DeleteMap drops every lock of model 8.
    own_->DeleteMap(8);
    EXPECT_TRUE(own_->IsMapUnlocked(8));
    own_->CloseTable();
}

// In a folder only this process changes, the register's table stays open
// from its first use: the locks are answered from it, its files are not
// written between uses, and what the locks left is written when the register
// goes. A delete still removes the table.
TEST_F(ModelLocks, InAFolderOnlyThisProcessChangesTheRegisterIsWrittenAtItsEnd) {
    OtherLocks(1, ltShared);
    // Inode, size and modification time down to nanoseconds, so any rewrite or replacement of the
    // file shows up.
    const auto fileState = [&] {
        struct stat info {};
        EXPECT_EQ(::stat((folder_ / "OPENMAP.DB").c_str(), &info), 0);
        return std::tuple(info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    };
    const auto before = fileState();
    // The scope is made first and folder_ is named inside it; both last to the end of the test,
    // past held.
    const plat::TDeferredSyncScope scope;
    plat::DeferSyncIn(folder_);
    {
        TOpenMapTable held(database_.get());
        held.OpenTable();
        EXPECT_TRUE(held.LockExclusive(2));
        EXPECT_TRUE(held.LockShared(1));
        held.CloseTable();
        // Even after CloseTable and FlushTable the file is unchanged, as the check below the block
        // shows.
        held.FlushTable();
        // The kept table still has the exclusive lock on model 2 from before CloseTable.
        EXPECT_FALSE(held.LockShort(2)) << "the exclusive lock is still there";
        EXPECT_TRUE(held.LockShort(3));
        held.OpenTable();
        EXPECT_EQ(held.GetOpenType(2), ltExclusive);
        held.CloseMap(2);
        EXPECT_TRUE(held.IsMapUnlocked(2));
        // After CloseMap(2), three locks are left: the other user's and this session's shared
        // locks on 1, and the short lock on 3.
        EXPECT_EQ(held.FirstLock(), 3);
        held.EndLocks();
        held.CloseTable();
        EXPECT_EQ(fileState(), before) << "nothing written while the register is in use";
    }
    // Read after held is gone: the file holds exactly those three rows, and the closed exclusive
    // lock is not among them.
    pdx::TTable table;
    table.SetDatabaseName(folder_);
    table.SetTableName("OPENMAP");
    table.Open();
    std::vector<std::pair<std::int32_t, std::int32_t>> rows;
    for (table.First(); !table.Eof(); table.Next())
        rows.emplace_back(table.FieldByName("MAPID").AsInteger(),
                          table.FieldByName("OPENTYPE").AsInteger());
    table.Close();
    EXPECT_EQ(rows, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                        {1, ltShared}, {1, ltShared}, {3, ltShort}}));

    TOpenMapTable deleting(database_.get());
    deleting.OpenTable();
    // Even with writing deferred, the delete removes the file at once.
    deleting.DeleteTable();
    EXPECT_FALSE(std::filesystem::exists(folder_ / "OPENMAP.DB"));
}

TEST_F(ModelLocks, TwoProcessesShareTheRegister) {
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child builds its own database over the same folder as "child", takes model 7
    // exclusively, and reports through ready. It then waits on release, so its lock is still there
    // while the parent checks.
    if (child == 0) {
        bool locked = false;
        AsUser("child", [&] {
            TFolderDatabase childDatabase(folder_);
            TOpenMapTable openMaps(&childDatabase);
            openMaps.OpenTable();
            locked = openMaps.LockExclusive(7);
            openMaps.CloseTable();
        });
        char c = locked ? 1 : 0;
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    // The blocking read makes the parent check only after the child's lock is written.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 1) << "the other process took its lock";
    own_->OpenTable();
    EXPECT_FALSE(own_->LockShared(7)) << "the other process holds model 7 exclusively";
    EXPECT_TRUE(own_->LockShared(8));
    own_->CloseTable();
    (void)!::write(release[1], &c, 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A status of 0 means the child ran to its _exit(0) and was not killed.
    EXPECT_EQ(status, 0);
}

// ---------------------------------------------------------------------------

namespace {

// The register table as a damaged project may hold it: its rows without any
// index.
void WriteUnindexedRegister(const std::filesystem::path& folder,
                            const std::vector<std::pair<std::string, std::string>>& entries) {
    pdx::TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName("OPENDB");
    // The schema's fields with an empty index list, so the table has no primary key and duplicate
    // user-and-machine rows can be stored.
    pdx::CreateTableFromDefs(table, SchemaOf("OPENDB").Fields, {});
    table.Open();
    for (const auto& [user, machine] : entries) {
        table.Append();
        table.FieldByName("USERNAME").SetAsString(user);
        table.FieldByName("MACHINE").SetAsString(machine);
        table.FieldByName("DATETIME").SetAsDateTime(45000.5);
        table.FieldByName("PATH").SetAsString("C:\\work\\" + user);
        table.Post();
    }
}

} // namespace

TEST_F(RegisterTables, RepairGivesTheRegisterItsIndexBack) {
    WriteUnindexedRegister(folder_, {{"bert", "pc2"}, {"anna", "pc1"}});
    repair::TParadoxRepair repairer(folder_);
    TOpenDBTable opendb(database_.get());
    ASSERT_TRUE(opendb.Repair(repairer));

    pdx::TTable table;
    table.SetDatabaseName(folder_);
    table.SetTableName("OPENDB");
    table.Open();
    // Repair leaves one primary index, and the rows keep their values, found again by user and
    // machine.
    ASSERT_EQ(table.IndexDefinitions().size(), 1u);
    EXPECT_EQ(table.IndexDefinitions()[0].Options & pdx::ixPrimary, pdx::ixPrimary);
    ASSERT_TRUE(table.FindKey({"bert", "pc2"}));
    EXPECT_EQ(table.FieldByName("PATH").AsString(), "C:\\work\\bert");
    EXPECT_DOUBLE_EQ(table.FieldByName("DATETIME").AsDateTime(), 45000.5);
    EXPECT_EQ(table.RecordCount(), 2);
    table.Close();

    opendb.OpenTable();
    EXPECT_TRUE(opendb.IsOpenByOthers());
    opendb.CloseTable();
}

TEST_F(RegisterTables, RowsThatDoNotFitTheKeyKeepTheTableAsItWas) {
    WriteUnindexedRegister(folder_, {{"anna", "pc1"}, {"anna", "pc1"}, {"bert", "pc2"}});
    pdx::TTable table;
    table.SetDatabaseName(folder_);
    table.SetTableName("OPENDB");
    // The two "anna", "pc1" rows cannot share a key, so restoring fails, and the table keeps its
    // three rows and no index.
    EXPECT_FALSE(RestoreSchemaIndexes(table, SchemaOf("OPENDB")));
    table.Open();
    EXPECT_TRUE(table.IndexDefinitions().empty());
    EXPECT_EQ(table.RecordCount(), 3);
    table.Close();
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        EXPECT_EQ(entry.path().filename().string().find("_IX"), std::string::npos)
            << "no scratch table left behind";
}

TEST_F(RegisterTables, IdentityRepairOfAHealthyTable) {
    TIdTable ids(database_.get());
    ids.CreateTable("Healthy");
    repair::TParadoxRepair repairer(folder_);
    // Repairing a sound identity table keeps it valid.
    EXPECT_TRUE(ids.Repair(repairer));
    EXPECT_TRUE(ids.IsValid());
}
