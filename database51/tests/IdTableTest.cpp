#include "FakeProjectDatabase.h"
#include "TempProject.h"
#include "db51/Id_Pdx.h"
#include "db51/PdxDefs.h"
#include "db51/TableRepair.h"
#include <FileBytes.h>
#include <plat/DeferredSync.h>
#include <repair/ParadoxRepair.h>

#include <gtest/gtest.h>

#include <optional>

namespace fs = std::filesystem;
using namespace db51;
using db51::test::TFakeProjectDatabase;
using db51::test::TTempProject;

namespace {

class IdTableTest : public ::testing::Test {
protected:
    IdTableTest() { TIdTable(&database_).CreateTable("Project A"); }

    // Reads or changes the stored record directly.
    std::int32_t Stored(const char* field) {
        pdx::TTable table;
        table.SetDatabaseName(project_.Path());
        table.SetTableName("DBID");
        table.Open();
        const std::int32_t value = table.FieldByName(field).AsInteger();
        table.Close();
        return value;
    }
    std::string StoredText(const char* field) {
        pdx::TTable table;
        table.SetDatabaseName(project_.Path());
        table.SetTableName("DBID");
        table.Open();
        std::string value = table.FieldByName(field).AsString();
        table.Close();
        return value;
    }
    void Store(const char* field, std::int32_t value, const char* text = nullptr) {
        pdx::TTable table;
        table.SetDatabaseName(project_.Path());
        table.SetTableName("DBID");
        table.Open();
        table.Edit();
        if (text)
            table.FieldByName(field).SetAsString(text);
        else
            table.FieldByName(field).SetAsInteger(value);
        table.Post();
        table.Close();
    }

    TTempProject project_;
    TFakeProjectDatabase database_{project_.Path()};
};

} // namespace

TEST_F(IdTableTest, NewProjectRecord) {
    TIdTable ids(&database_);
    EXPECT_TRUE(ids.IsValid());
    EXPECT_EQ(ids.GetName(), "Project A");
    EXPECT_EQ(ids.GetDatabaseVersion(), 1035);
    EXPECT_EQ(ids.GetDatabaseType(), 1);
    EXPECT_NE(ids.GetDatabaseId(), 0);
    EXPECT_EQ(StoredText("DBSRT"), "ZT01");
    EXPECT_EQ(Stored("LASTID"), 0);
}

TEST_F(IdTableTest, ReservesIdsInBlocksOf200) {
    TIdTable ids(&database_);
    EXPECT_EQ(ids.GetNextId(), 1);
    EXPECT_EQ(Stored("LASTID"), 200);
    for (int id = 2; id <= 199; ++id)
        ids.GetNextId();
    Store("LASTID", 200); // the 200th id must come without reading the table again
    EXPECT_EQ(ids.GetNextId(), 200);
    EXPECT_EQ(ids.GetNextId(), 201);
    EXPECT_EQ(Stored("LASTID"), 400);
}

// A project built in a folder that is synced once, whole, keeps its counter
// open: the blocks reach the file on Close, and another object of the same
// process still skips them meanwhile.
TEST_F(IdTableTest, KeepsTheCounterOpenInAFolderBuiltWhole) {
    const plat::TDeferredSyncScope deferred;
    plat::DeferSyncIn(project_.Path());
    const fs::path file = project_.Path() / "DBID.DB";
    const std::string before = ReadFileBytes(file);
    TIdTable ids(&database_);
    for (int id = 1; id <= 400; ++id)
        ids.GetNextId();
    EXPECT_EQ(ids.GetNextId(), 401);
    EXPECT_EQ(ReadFileBytes(file), before) << "a block was written on its own";
    {
        TIdTable other(&database_);
        EXPECT_EQ(other.GetNextId(), 601);
    }
    ids.Close();
    EXPECT_EQ(TIdTable(&database_).ReservedTop(), 601)
        << "the other object gave its unused ids back";
    EXPECT_EQ(ids.GetNextId(), 402) << "the reserved block stays the object's own";
}

TEST_F(IdTableTest, GivesUnusedIdsBackOnlyWhenNobodyReservedSince) {
    {
        TIdTable ids(&database_);
        for (int id = 1; id <= 5; ++id)
            ids.GetNextId();
    }
    EXPECT_EQ(Stored("LASTID"), 5);

    std::optional<TIdTable> first(std::in_place, &database_);
    EXPECT_EQ(first->GetNextId(), 6); // reserves 6..205
    TIdTable second(&database_);
    EXPECT_EQ(second.GetNextId(), 206); // skips the first one's block
    first.reset();
    EXPECT_EQ(Stored("LASTID"), 405);
}

TEST_F(IdTableTest, UpdateLastIdReservesUpToTheIdInOneStep) {
    TIdTable ids(&database_);
    ids.UpdateLastId(450);
    EXPECT_EQ(Stored("LASTID"), 600);
    EXPECT_EQ(ids.GetNextId(), 451);

    ids.UpdateLastId(470); // inside its own block: no write
    Store("LASTID", 600);
    EXPECT_EQ(ids.GetNextId(), 471);
    ids.UpdateLastId(100); // below what was handed out: nothing
    EXPECT_EQ(ids.GetNextId(), 472);
}

TEST_F(IdTableTest, UpdateLastIdEndsWhenAnotherReservationSkippedPastTheId) {
    TIdTable mine(&database_);
    TIdTable other(&database_);
    other.UpdateLastId(1000); // LASTID 1000
    mine.UpdateLastId(300);
    EXPECT_EQ(Stored("LASTID"), 1000);
    EXPECT_EQ(mine.GetNextId(), 1001);
}

TEST_F(IdTableTest, Validity) {
    struct Case {
        const char* What;
        const char* Field;
        std::int32_t Value;
        const char* Text;
        bool Valid;
    };
    const Case cases[] = {
        {"version 1035", "DBVRS", 1035, nullptr, true},
        {"version 1008", "DBVRS", 1008, nullptr, true},
        {"version 1036", "DBVRS", 1036, nullptr, false},
        {"version 1007", "DBVRS", 1007, nullptr, false},
        {"another kind mark", "DBSRT", 0, "ZT02", false},
    };
    for (const Case& c : cases) {
        Store(c.Field, c.Value, c.Text);
        EXPECT_EQ(TIdTable(&database_).IsValid(), c.Valid) << c.What;
        Store("DBVRS", 1035);
        Store("DBSRT", 0, "ZT01");
    }

    pdx::TTable table;
    table.SetDatabaseName(project_.Path());
    table.SetTableName("DBID");
    table.Open();
    table.Append();
    table.FieldByName("NAME").SetAsString("second");
    table.Post();
    table.Close();
    EXPECT_FALSE(TIdTable(&database_).IsValid()) << "two records";
}

TEST(IdTableMissingTest, MissingTableIsNoProjectAndReadsNeutralValues) {
    TTempProject project;
    TFakeProjectDatabase database(project.Path());
    TIdTable ids(&database);
    EXPECT_FALSE(ids.IsValid());
    EXPECT_EQ(ids.GetName(), "");
    EXPECT_EQ(ids.GetDatabaseId(), 0);
    EXPECT_EQ(ids.GetDatabaseVersion(), 0);
    EXPECT_EQ(ids.GetDatabaseType(), 1);
    EXPECT_THROW(ids.GetNextId(), pdx::EDBEngineError);
}

TEST_F(IdTableTest, ProjectKindSetsTheArchive) {
    TIdTable ids(&database_);
    ids.SetProjectKind(2);
    EXPECT_EQ(ids.GetDatabaseType(), 2);
    EXPECT_EQ(StoredText("ARCHIVE"), (project_.Path() / "DBID.ZAN").string());
    ids.SetProjectKind(3); // leaves the archive
    EXPECT_EQ(StoredText("ARCHIVE"), (project_.Path() / "DBID.ZAN").string());
    ids.SetProjectKind(1);
    EXPECT_EQ(StoredText("ARCHIVE"), "");
}

TEST_F(IdTableTest, CopyIdentityTakesTheHigherVersionAndNamesTheArchiveOfAWorkingCopy) {
    TTempProject copyFolder;
    TFakeProjectDatabase copyDatabase(copyFolder.Path());
    TIdTable copy(&copyDatabase);
    copy.CreateTable("Working copy");
    copy.SetProjectKind(3);

    TIdTable ids(&database_);
    Store("DBVRS", 1034);
    ids.CopyIdentity(copy);
    EXPECT_EQ(ids.GetDatabaseVersion(), 1035);
    EXPECT_EQ(ids.GetName(), "Working copy");
    EXPECT_EQ(ids.GetDatabaseId(), copy.GetDatabaseId());

    copy.CopyIdentity(ids);
    EXPECT_EQ(copy.GetName(), "Working copy");
    EXPECT_EQ(copy.GetDatabaseType(), 3);
    pdx::TTable table;
    table.SetDatabaseName(copyFolder.Path());
    table.SetTableName("DBID");
    table.Open();
    EXPECT_EQ(table.FieldByName("ARCHIVE").AsString(), project_.Path().string());
}

TEST_F(IdTableTest, RepairVerifiesAgainstTheDefinition) {
    struct TRecordingRepair : TTableRepair {
        bool VerifyTableWithReference(pdx::TTable& table, std::span<const pdx::TFieldDefRec> fields,
                                      std::span<const pdx::TIndexDefRec> indexes) override {
            Closed = !table.Active();
            Fields = fields.size();
            Indexes = indexes.size();
            return true;
        }
        bool Closed = false;
        std::size_t Fields = 0;
        std::size_t Indexes = 1;
    } repair;
    TIdTable ids(&database_);
    ids.Open();
    EXPECT_TRUE(ids.Repair(repair));
    EXPECT_TRUE(repair.Closed);
    EXPECT_EQ(repair.Fields, 9u);
    EXPECT_EQ(repair.Indexes, 0u);
}

TEST_F(IdTableTest, RepairEngineFindsAHealthyTableUsable) {
    repair::TParadoxRepair engine(project_.Path());
    TParadoxTableRepair repair(engine);
    TIdTable ids(&database_);
    EXPECT_TRUE(ids.Repair(repair));
    EXPECT_TRUE(ids.IsValid());
}
