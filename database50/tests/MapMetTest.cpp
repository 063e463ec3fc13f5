/*
 * Tests TMapMethodTable, which keeps one blob row per (MAPID, TYPEID) in the MAPMET table and
 * hands it to TMapMethodInfo objects that count records as blob length divided by their own
 * RecordSize. Each test starts from a MAPMET table created and opened in a fresh project folder.
 * WriteMethodInfo can be called at any time, but ReadMethodInfo only answers for models first
 * opened with OpenMap, which keeps their rows cached until CloseMap. Several tests check the file
 * through a separate pdx::TTable to see what was really stored, and one writes from a forked
 * process to show that RefreshTable picks up outside changes.
 */
#include "TableTestSupport.h"
#include "db50/MapMet_Pdx.h"
#include <pdx/Table.h>
#include <repair/ParadoxRepair.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace db50;
using db50::testing::TFolderDatabase;

namespace {

// Type id and record size used for the road-surface rows; with 639-byte records a 1917-byte blob
// holds 1917 / 639 = 3 records.
constexpr std::uint16_t kRoadSurfaces = 0;
constexpr std::uint16_t kRoadSurfaceSize = 639;

// Repeats a seven-character pattern from first, so Bytes(9, 'a') is "abcdefgab"; blobs that differ
// in length or start letter compare unequal.
std::string Bytes(std::size_t size, char first) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(first + static_cast<char>(i % 7));
    return bytes;
}

// Builds a method info for one model and type and loads its records from bytes; the default empty
// string gives an info with no records, which WriteMethodInfo treats as a request to delete the
// row.
std::unique_ptr<TMapMethodInfo> MethodInfo(std::int32_t mapId, std::uint16_t typeId,
                                           std::uint16_t recordSize,
                                           const std::string& bytes = "") {
    auto info = std::make_unique<TMapMethodInfo>();
    info->MapId = mapId;
    info->TypeId = typeId;
    info->RecordSize = recordSize;
    plat::TMemoryStream stream(bytes);
    info->LoadFromStream(&stream);
    return info;
}

class MapMethodTable : public db50::testing::TProjectFolderTest {
protected:
    void SetUp() override {
        TProjectFolderTest::SetUp();
        database_ = std::make_unique<TFolderDatabase>(folder_);
        table_ = std::make_unique<TMapMethodTable>(database_.get());
        table_->CreateTable();
        table_->OpenTable();
    }
    // table_ is closed before the base fixture's teardown runs.
    void TearDown() override {
        table_.reset();
        TProjectFolderTest::TearDown();
    }

    // The stored rows as (model, type) -> bytes, read through a table object of
    // its own.
    std::map<std::pair<int, int>, std::string> StoredRows() {
        // The flush comes first so that the independent reader below sees the rows table_ has
        // written.
        table_->FlushTable();
        pdx::TTable rows;
        rows.SetDatabaseName(folder_);
        rows.SetTableName("MAPMET");
        rows.Open();
        std::map<std::pair<int, int>, std::string> stored;
        for (rows.First(); !rows.Eof(); rows.Next())
            stored[{rows.FieldByName("MAPID").AsInteger(),
                    rows.FieldByName("TYPEID").AsInteger()}] = rows.FieldByName("INFO").AsBlob();
        return stored;
    }

    std::unique_ptr<TFolderDatabase> database_;
    std::unique_ptr<TMapMethodTable> table_;
};

} // namespace

TEST_F(MapMethodTable, ReadsOnlyForModelsOpenInTheTable) {
    // Constructing the table registered it with the database exactly once.
    EXPECT_EQ(database_->Registered.size(), 1u);
    table_->WriteMethodInfo(MethodInfo(5, kRoadSurfaces, kRoadSurfaceSize, Bytes(1917, 'a')).get());

    auto info = MethodInfo(5, kRoadSurfaces, kRoadSurfaceSize, Bytes(10, 'x'));
    table_->ReadMethodInfo(info.get());
    EXPECT_EQ(info->Count(), 0) << "the model is not open in the table";

    // OpenMap loads model 5's rows; the 1917-byte blob read at record size 639 counts 3 records.
    ASSERT_TRUE(table_->OpenMap(5, 1));
    table_->ReadMethodInfo(info.get());
    EXPECT_EQ(info->Count(), 3);
    EXPECT_EQ(info->Bytes(), Bytes(1917, 'a'));

    // Type 3 was never written for model 5.
    auto otherType = MethodInfo(5, 3, 1);
    table_->ReadMethodInfo(otherType.get());
    EXPECT_EQ(otherType->Count(), 0) << "no row of that type";

    // ReadMethodInfo must accept a null info without throwing.
    table_->ReadMethodInfo(nullptr);
}

TEST_F(MapMethodTable, SecondReadComesFromTheCacheWithTheReadersRecordSize) {
    // Written with record size 1, which is not stored with the blob: only the reader's RecordSize
    // decides how the bytes are counted later.
    table_->WriteMethodInfo(MethodInfo(5, kRoadSurfaces, 1, Bytes(1917, 'a')).get());
    ASSERT_TRUE(table_->OpenMap(5, 1));
    // A model that is already open cannot be opened a second time.
    EXPECT_FALSE(table_->OpenMap(5, 1)) << "already open";

    // At record size 1, each of the 1917 bytes is one record.
    auto asBytes = MethodInfo(5, kRoadSurfaces, 1);
    table_->ReadMethodInfo(asBytes.get());
    EXPECT_EQ(asBytes->Count(), 1917);

    // Change the stored row behind the table object's back: the open model
    // keeps answering what it read.
    {
        pdx::TTable rows;
        rows.SetDatabaseName(folder_);
        rows.SetTableName("MAPMET");
        rows.Open();
        // The key is (MAPID, TYPEID), so {5, 0} finds model 5's road-surface row.
        ASSERT_TRUE(rows.FindKey({5, 0}));
        rows.Edit();
        rows.FieldByName("INFO").SetAsBlob(Bytes(639, 'z'));
        rows.Post();
    }
    auto roads = MethodInfo(5, kRoadSurfaces, kRoadSurfaceSize);
    table_->ReadMethodInfo(roads.get());
    // The answer comes from the cache, sized by this reader's RecordSize: 1917 / 639 = 3, not the
    // single record of 639 'z' bytes now on disk.
    EXPECT_EQ(roads->RecordSize, kRoadSurfaceSize);
    EXPECT_EQ(roads->Count(), 3);
    EXPECT_EQ(roads->Bytes(), Bytes(1917, 'a'));

    // After CloseMap and a new OpenMap the row is read again: 639 'z' bytes at 639 bytes per
    // record give one record.
    table_->CloseMap(5);
    table_->OpenMap(5, 1);
    table_->ReadMethodInfo(roads.get());
    EXPECT_EQ(roads->Count(), 1) << "closing the model drops its cache";
}

TEST_F(MapMethodTable, EmptyRecordsDeleteTheRowAndRecordsBringItBack) {
    table_->WriteMethodInfo(MethodInfo(5, kRoadSurfaces, kRoadSurfaceSize, Bytes(639, 'a')).get());
    table_->WriteMethodInfo(MethodInfo(6, kRoadSurfaces, kRoadSurfaceSize, Bytes(639, 'b')).get());
    ASSERT_EQ(StoredRows().size(), 2u);

    // An info with no bytes deletes model 5's row and leaves model 6's row in place.
    table_->WriteMethodInfo(MethodInfo(5, kRoadSurfaces, kRoadSurfaceSize).get());
    EXPECT_EQ(StoredRows(),
              (std::map<std::pair<int, int>, std::string>{{{6, 0}, Bytes(639, 'b')}}));

    // Writing records for the deleted key inserts a new row.
    table_->WriteMethodInfo(MethodInfo(5, kRoadSurfaces, kRoadSurfaceSize, Bytes(1278, 'c')).get());
    EXPECT_EQ(StoredRows().at({5, 0}), Bytes(1278, 'c'));

    // Writing to an open model updates what it reads.
    table_->OpenMap(5, 1);
    // With model 5 open, the write also refreshes its cache, so the read below sees the 'd' bytes
    // without reopening.
    table_->WriteMethodInfo(MethodInfo(5, kRoadSurfaces, kRoadSurfaceSize, Bytes(639, 'd')).get());
    auto read = MethodInfo(5, kRoadSurfaces, kRoadSurfaceSize);
    table_->ReadMethodInfo(read.get());
    EXPECT_EQ(read->Bytes(), Bytes(639, 'd'));

    // WriteMethodInfo must accept a null info without throwing.
    table_->WriteMethodInfo(nullptr);
}

TEST_F(MapMethodTable, CopyDeleteAndExportMoveEveryTypeOfAModel) {
    table_->WriteMethodInfo(MethodInfo(5, 0, 1, Bytes(639, 'a')).get());
    table_->WriteMethodInfo(MethodInfo(5, 3, 1, Bytes(20, 'b')).get());
    table_->WriteMethodInfo(MethodInfo(7, 0, 1, Bytes(5, 'c')).get());

    // CopyMap duplicates each type row of model 5 under id 9, so the three rows become five.
    table_->CopyMap(5, 9);
    auto rows = StoredRows();
    EXPECT_EQ(rows.at({9, 0}), Bytes(639, 'a'));
    EXPECT_EQ(rows.at({9, 3}), Bytes(20, 'b'));
    EXPECT_EQ(rows.size(), 5u);

    // DeleteMap removes both of model 5's rows and leaves model 7's row and the two copies.
    table_->DeleteMap(5);
    rows = StoredRows();
    EXPECT_FALSE(rows.count({5, 0}) || rows.count({5, 3}));
    EXPECT_EQ(rows.size(), 3u);

    const std::filesystem::path other = folder_ / "other";
    std::filesystem::create_directories(other);
    TFolderDatabase otherDatabase(other);
    TMapMethodTable target(&otherDatabase);
    target.CreateTable();
    target.OpenTable();
    // ExportRows writes model 9's rows into another database's table under id 2, and the target
    // must open model 2 before it can read them.
    table_->ExportRows(9, 2, target);
    target.OpenMap(2, 1);
    auto exported = MethodInfo(2, 3, 1);
    target.ReadMethodInfo(exported.get());
    EXPECT_EQ(exported->Bytes(), Bytes(20, 'b'));

    // ExportMap into that database is expected to throw.
    EXPECT_THROW(table_->ExportMap(9, 2, 0, &otherDatabase), plat::Exception);
}

TEST_F(MapMethodTable, OpenCreatesAMissingTable) {
    // Removing the file and then calling OpenTable shows that opening recreates a missing table.
    table_->CloseTable();
    table_->DeleteTable();
    EXPECT_FALSE(std::filesystem::exists(folder_ / "MAPMET.DB"));
    table_->OpenTable();
    EXPECT_TRUE(std::filesystem::exists(folder_ / "MAPMET.DB"));
    table_->WriteMethodInfo(MethodInfo(1, 0, 1, "x").get());
    EXPECT_EQ(StoredRows().size(), 1u);
}

TEST_F(MapMethodTable, VerifyAndRepairKeepTheRows) {
    table_->WriteMethodInfo(MethodInfo(5, 0, 1, Bytes(639, 'a')).get());
    table_->WriteMethodInfo(MethodInfo(6, 3, 1, Bytes(20, 'b')).get());
    repair::TParadoxRepair repairer(folder_);
    // Both checks must succeed and leave the two rows unchanged.
    EXPECT_TRUE(table_->VerifyTable(repairer));
    EXPECT_TRUE(table_->RepairTable(repairer));
    table_->OpenTable();
    auto rows = StoredRows();
    EXPECT_EQ(rows.at({5, 0}), Bytes(639, 'a'));
    EXPECT_EQ(rows.at({6, 3}), Bytes(20, 'b'));
}

TEST_F(MapMethodTable, RefreshSeesWhatAnotherProcessWrote) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit in the child skips atexit handlers and static destructors, so the child does not run
    // gtest's reporting or this fixture's teardown.
    if (child == 0) {
        pdx::TTable rows;
        rows.SetDatabaseName(folder_);
        rows.SetTableName("MAPMET");
        rows.Open();
        rows.Insert();
        rows.FieldByName("MAPID").SetAsInteger(4);
        rows.FieldByName("TYPEID").SetAsInteger(0);
        rows.FieldByName("INFO").SetAsBlob("written elsewhere");
        rows.Post();
        // The forked process shares this process's open of the table: write
        // the change out explicitly.
        rows.FlushBuffers();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A status of 0 means the child exited normally with code 0.
    ASSERT_EQ(status, 0);

    // RefreshTable comes before OpenMap, so the model's cache is filled with the row the child
    // added.
    table_->RefreshTable();
    table_->OpenMap(4, 1);
    auto info = MethodInfo(4, 0, 1);
    table_->ReadMethodInfo(info.get());
    EXPECT_EQ(info->Bytes(), "written elsewhere");
}
