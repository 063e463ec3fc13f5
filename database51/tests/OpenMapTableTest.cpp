#include "FakeProjectDatabase.h"
#include "TempProject.h"
#include "contracts/db51/GenInfo.h"
#include "contracts/db51/ModelInfo.h"
#include "db51/Opm_Pdx.h"
#include "db51/PdxDefs.h"
#include "db51/TableRepair.h"
#include "plat/DeferredSync.h"
#include "plat/Text.h"
#include "qarn/L_Identity.h"

#include <gtest/gtest.h>

using namespace db51;
using db51::test::TFakeProjectDatabase;
using db51::test::TTempProject;

namespace {

class OpenMapTableTest : public ::testing::Test {
protected:
    void AddRow(pdx::TTable& table, std::int32_t mapId, const std::string& user) {
        table.Insert();
        table.FieldByName("MAPID").SetAsInteger(mapId);
        table.FieldByName("USERNAME").SetAsString(user);
        table.FieldByName("MACHINE").SetAsString("pc");
        table.FieldByName("DATETIME").SetAsDateTime(45000.5);
        table.Post();
    }
    void OpenRaw(pdx::TTable& table) {
        table.SetDatabaseName(project_.Path());
        table.SetTableName("OPENMAP");
        table.Open();
    }
    std::vector<std::int32_t> StoredIds() {
        pdx::TTable table;
        OpenRaw(table);
        std::vector<std::int32_t> ids;
        for (table.First(); !table.Eof(); table.Next())
            ids.push_back(table.FieldByName("MAPID").AsInteger());
        return ids;
    }

    TTempProject project_;
    TFakeProjectDatabase database_{project_.Path()};
};

struct TAnsweringRepair : TTableRepair {
    explicit TAnsweringRepair(bool answer) : Answer(answer) {}
    bool VerifyTableWithReference(pdx::TTable&, std::span<const pdx::TFieldDefRec>,
                                  std::span<const pdx::TIndexDefRec>) override {
        return Answer;
    }
    bool Answer;
};

} // namespace

TEST_F(OpenMapTableTest, LocksLiveInTheSession) {
    TOpenMapTable table(&database_);
    EXPECT_TRUE(table.LockMap(5));
    EXPECT_FALSE(table.LockMap(5));
    EXPECT_FALSE(table.IsMapFree(5));
    table.UnlockMap(5);
    EXPECT_TRUE(table.LockMap(5));
    table.DeleteMap(5);
    EXPECT_TRUE(table.IsMapFree(5));
    table.UnlockMap(77); // not locked: nothing happens
}

TEST_F(OpenMapTableTest, LockedMapsCarryThisSessionsNamesAndTheQueryTime) {
    const std::string savedUser = qarn::Identity().UserName;
    qarn::Identity().UserName = "averyverylongname";
    TOpenMapTable table(&database_);
    qarn::Identity().UserName = savedUser;
    table.LockMap(5);
    table.LockMap(9);

    const double before = Now();
    TLockedMapList* list = table.GetLockedMaps();
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->GetItem(0).MapId, 5);
    EXPECT_EQ(list->GetItem(1).MapId, 9);
    EXPECT_EQ(list->GetItem(1).UserName, "averyveryl");
    EXPECT_EQ(list->GetItem(1).ComputerName, qarn::Identity().ComputerName.substr(0, 10));
    EXPECT_GE(list->GetItem(0).DateTime, before);
    list->Release();

    TMapLockRec record;
    EXPECT_TRUE(table.GetLockInfo(9, record));
    EXPECT_EQ(record.MapId, 9);
    EXPECT_FALSE(table.GetLockInfo(6, record));
    EXPECT_EQ(table.FirstLock(), 2);
    EXPECT_TRUE(table.NextLock(record));
    EXPECT_TRUE(table.NextLock(record));
    EXPECT_FALSE(table.NextLock(record));
    table.EndLocks();
}

TEST_F(OpenMapTableTest, ClearOwnEntriesRemovesOnlyThisUsersRows) {
    TOpenMapTable table(&database_);
    table.OpenTable(); // creates the table
    table.CloseTable();
    {
        pdx::TTable raw;
        OpenRaw(raw);
        AddRow(raw, 1, plat::UpperCase(qarn::Identity().UserName.substr(0, 10)));
        AddRow(raw, 2, "someoneels");
        AddRow(raw, 3, qarn::Identity().UserName.substr(0, 10));
        raw.FlushBuffers();
    }
    table.ClearOwnEntries();
    EXPECT_EQ(StoredIds(), std::vector<std::int32_t>{2});
}

TEST_F(OpenMapTableTest, RepairGivesARegisterWithoutIndexItsIndexBack) {
    {
        pdx::TTable raw;
        raw.SetDatabaseName(project_.Path());
        raw.SetTableName("OPENMAP");
        pdx::CreateTableFromDefs(raw, kOpenMapFieldDefs, {});
        raw.Open();
        AddRow(raw, 8, "a");
        AddRow(raw, 4, "b");
        AddRow(raw, 8, "c"); // one model twice: the index keeps one
        raw.FlushBuffers();
    }
    TOpenMapTable table(&database_);
    TAnsweringRepair refuses(false);
    EXPECT_FALSE(table.Repair(refuses));

    TAnsweringRepair accepts(true);
    EXPECT_TRUE(table.Repair(accepts));
    pdx::TTable raw;
    OpenRaw(raw);
    const auto indexes = raw.IndexDefinitions();
    ASSERT_EQ(indexes.size(), 1u);
    EXPECT_EQ(indexes[0].Fields, "MAPID");
    EXPECT_EQ(indexes[0].Options & (pdx::ixPrimary | pdx::ixUnique),
              pdx::ixPrimary | pdx::ixUnique);
    raw.Close();
    EXPECT_EQ(StoredIds(), (std::vector<std::int32_t>{4, 8}));
}

// In a folder only this process changes the table stays open from its first
// use: no other open gets at it meanwhile, what a purge removed is written
// when the register goes, and a repair still closes it first.
TEST_F(OpenMapTableTest, InAFolderOnlyThisProcessChangesTheTableStaysOpenBetweenSteps) {
    {
        TOpenMapTable made(&database_);
        made.OpenTable(); // creates the table
        made.CloseTable();
        pdx::TTable raw;
        OpenRaw(raw);
        AddRow(raw, 1, qarn::Identity().UserName.substr(0, 10));
        AddRow(raw, 2, "someoneels");
        raw.FlushBuffers();
    }
    const plat::TDeferredSyncScope scope;
    plat::DeferSyncIn(project_.Path());
    {
        TOpenMapTable held(&database_);
        held.OpenTable();
        held.CloseTable();
        held.ClearOwnEntries();
        held.FlushTable();
        EXPECT_THROW(StoredIds(), pdx::EDBEngineError) << "still held by the register";
    }
    EXPECT_EQ(StoredIds(), std::vector<std::int32_t>{2});

    TOpenMapTable repaired(&database_);
    repaired.OpenTable();
    TAnsweringRepair accepts(true);
    EXPECT_TRUE(repaired.Repair(accepts));
    EXPECT_EQ(StoredIds(), std::vector<std::int32_t>{2});
}
