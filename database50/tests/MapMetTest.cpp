#include "TableTestSupport.h"
#include "db50/MapMet_Pdx.h"

#include <gtest/gtest.h>
#include <pdx/Table.h>
#include <repair/ParadoxRepair.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace db50;
using db50::testing::TFolderDatabase;

namespace {

constexpr std::uint16_t kRoadSurfaces = 0;
constexpr std::uint16_t kRoadSurfaceSize = 639;

std::string Bytes(std::size_t Size, char First) {
    std::string bytes(Size, '\0');
    for (std::size_t i = 0; i < Size; ++i)
        bytes[i] = static_cast<char>(First + static_cast<char>(i % 7));
    return bytes;
}

std::unique_ptr<TMapMethodInfo> MethodInfo(std::int32_t MapId, std::uint16_t TypeId,
                                           std::uint16_t RecordSize,
                                           const std::string& Bytes = "") {
    auto info = std::make_unique<TMapMethodInfo>();
    info->MapId = MapId;
    info->TypeId = TypeId;
    info->RecordSize = RecordSize;
    plat::TMemoryStream stream(Bytes);
    info->LoadFromStream(&stream);
    return info;
}

class MapMethodTable : public db50::testing::TProjectFolderTest {
protected:
    void SetUp() override {
        TProjectFolderTest::SetUp();
        database = std::make_unique<TFolderDatabase>(folder);
        table = std::make_unique<TMapMethodTable>(database.get());
        table->CreateTable();
        table->OpenTable();
    }
    void TearDown() override {
        table.reset();
        TProjectFolderTest::TearDown();
    }

    // The stored rows as (model, type) -> bytes, read through a table object of
    // its own.
    std::map<std::pair<int, int>, std::string> StoredRows() {
        table->FlushTable();
        pdx::TTable rows;
        rows.SetDatabaseName(folder);
        rows.SetTableName("MAPMET");
        rows.Open();
        std::map<std::pair<int, int>, std::string> stored;
        for (rows.First(); !rows.Eof(); rows.Next())
            stored[{rows.FieldByName("MAPID").AsInteger(),
                    rows.FieldByName("TYPEID").AsInteger()}] = rows.FieldByName("INFO").AsBlob();
        return stored;
    }

    std::unique_ptr<TFolderDatabase> database;
    std::unique_ptr<TMapMethodTable> table;
};

} // namespace

TEST_F(MapMethodTable, ReadsOnlyForModelsOpenInTheTable) {
    EXPECT_EQ(database->Registered.size(), 1u);
    table->WriteMethodInfo(MethodInfo(5, kRoadSurfaces, kRoadSurfaceSize, Bytes(1917, 'a')).get());

    auto info = MethodInfo(5, kRoadSurfaces, kRoadSurfaceSize, Bytes(10, 'x'));
    table->ReadMethodInfo(info.get());
    EXPECT_EQ(info->Count(), 0) << "the model is not open in the table";

    ASSERT_TRUE(table->OpenMap(5, 1));
    table->ReadMethodInfo(info.get());
    EXPECT_EQ(info->Count(), 3);
    EXPECT_EQ(info->Bytes(), Bytes(1917, 'a'));

    auto otherType = MethodInfo(5, 3, 1);
    table->ReadMethodInfo(otherType.get());
    EXPECT_EQ(otherType->Count(), 0) << "no row of that type";

    table->ReadMethodInfo(nullptr);
}

TEST_F(MapMethodTable, SecondReadComesFromTheCacheWithTheReadersRecordSize) {
    table->WriteMethodInfo(MethodInfo(5, kRoadSurfaces, 1, Bytes(1917, 'a')).get());
    ASSERT_TRUE(table->OpenMap(5, 1));
    EXPECT_FALSE(table->OpenMap(5, 1)) << "already open";

    auto asBytes = MethodInfo(5, kRoadSurfaces, 1);
    table->ReadMethodInfo(asBytes.get());
    EXPECT_EQ(asBytes->Count(), 1917);

    // Change the stored row behind the table object's back: the open model
    // keeps answering what it read.
    {
        pdx::TTable rows;
        rows.SetDatabaseName(folder);
        rows.SetTableName("MAPMET");
        rows.Open();
        ASSERT_TRUE(rows.FindKey({5, 0}));
        rows.Edit();
        rows.FieldByName("INFO").SetAsBlob(Bytes(639, 'z'));
        rows.Post();
    }
    auto roads = MethodInfo(5, kRoadSurfaces, kRoadSurfaceSize);
    table->ReadMethodInfo(roads.get());
    EXPECT_EQ(roads->RecordSize, kRoadSurfaceSize);
    EXPECT_EQ(roads->Count(), 3);
    EXPECT_EQ(roads->Bytes(), Bytes(1917, 'a'));

    table->CloseMap(5);
    table->OpenMap(5, 1);
    table->ReadMethodInfo(roads.get());
    EXPECT_EQ(roads->Count(), 1) << "closing the model drops its cache";
}

TEST_F(MapMethodTable, EmptyRecordsDeleteTheRowAndRecordsBringItBack) {
    table->WriteMethodInfo(MethodInfo(5, kRoadSurfaces, kRoadSurfaceSize, Bytes(639, 'a')).get());
    table->WriteMethodInfo(MethodInfo(6, kRoadSurfaces, kRoadSurfaceSize, Bytes(639, 'b')).get());
    ASSERT_EQ(StoredRows().size(), 2u);

    table->WriteMethodInfo(MethodInfo(5, kRoadSurfaces, kRoadSurfaceSize).get());
    EXPECT_EQ(StoredRows(),
              (std::map<std::pair<int, int>, std::string>{{{6, 0}, Bytes(639, 'b')}}));

    table->WriteMethodInfo(MethodInfo(5, kRoadSurfaces, kRoadSurfaceSize, Bytes(1278, 'c')).get());
    EXPECT_EQ(StoredRows().at({5, 0}), Bytes(1278, 'c'));

    // Writing to an open model updates what it reads.
    table->OpenMap(5, 1);
    table->WriteMethodInfo(MethodInfo(5, kRoadSurfaces, kRoadSurfaceSize, Bytes(639, 'd')).get());
    auto read = MethodInfo(5, kRoadSurfaces, kRoadSurfaceSize);
    table->ReadMethodInfo(read.get());
    EXPECT_EQ(read->Bytes(), Bytes(639, 'd'));

    table->WriteMethodInfo(nullptr);
}

TEST_F(MapMethodTable, CopyDeleteAndExportMoveEveryTypeOfAModel) {
    table->WriteMethodInfo(MethodInfo(5, 0, 1, Bytes(639, 'a')).get());
    table->WriteMethodInfo(MethodInfo(5, 3, 1, Bytes(20, 'b')).get());
    table->WriteMethodInfo(MethodInfo(7, 0, 1, Bytes(5, 'c')).get());

    table->CopyMap(5, 9);
    auto rows = StoredRows();
    EXPECT_EQ(rows.at({9, 0}), Bytes(639, 'a'));
    EXPECT_EQ(rows.at({9, 3}), Bytes(20, 'b'));
    EXPECT_EQ(rows.size(), 5u);

    table->DeleteMap(5);
    rows = StoredRows();
    EXPECT_FALSE(rows.count({5, 0}) || rows.count({5, 3}));
    EXPECT_EQ(rows.size(), 3u);

    const std::filesystem::path other = folder / "other";
    std::filesystem::create_directories(other);
    TFolderDatabase otherDatabase(other);
    TMapMethodTable target(&otherDatabase);
    target.CreateTable();
    target.OpenTable();
    table->ExportRows(9, 2, target);
    target.OpenMap(2, 1);
    auto exported = MethodInfo(2, 3, 1);
    target.ReadMethodInfo(exported.get());
    EXPECT_EQ(exported->Bytes(), Bytes(20, 'b'));

    EXPECT_THROW(table->ExportMap(9, 2, 0, &otherDatabase), plat::Exception);
}

TEST_F(MapMethodTable, OpenCreatesAMissingTable) {
    table->CloseTable();
    table->DeleteTable();
    EXPECT_FALSE(std::filesystem::exists(folder / "MAPMET.DB"));
    table->OpenTable();
    EXPECT_TRUE(std::filesystem::exists(folder / "MAPMET.DB"));
    table->WriteMethodInfo(MethodInfo(1, 0, 1, "x").get());
    EXPECT_EQ(StoredRows().size(), 1u);
}

TEST_F(MapMethodTable, VerifyAndRepairKeepTheRows) {
    table->WriteMethodInfo(MethodInfo(5, 0, 1, Bytes(639, 'a')).get());
    table->WriteMethodInfo(MethodInfo(6, 3, 1, Bytes(20, 'b')).get());
    repair::TParadoxRepair repairer(folder);
    EXPECT_TRUE(table->VerifyTable(repairer));
    EXPECT_TRUE(table->RepairTable(repairer));
    table->OpenTable();
    auto rows = StoredRows();
    EXPECT_EQ(rows.at({5, 0}), Bytes(639, 'a'));
    EXPECT_EQ(rows.at({6, 3}), Bytes(20, 'b'));
}

TEST_F(MapMethodTable, RefreshSeesWhatAnotherProcessWrote) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        pdx::TTable rows;
        rows.SetDatabaseName(folder);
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
    ASSERT_EQ(status, 0);

    table->RefreshTable();
    table->OpenMap(4, 1);
    auto info = MethodInfo(4, 0, 1);
    table->ReadMethodInfo(info.get());
    EXPECT_EQ(info->Bytes(), "written elsewhere");
}
