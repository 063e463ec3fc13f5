// The life of a table's store: read by its opens, changed, written, kept
// after the last close and taken again, discarded; its invariants checked
// at each step.
#include "../src/TableStore.h"
#include <ScratchDir.h>
#include <pdx/Table.h>

#include <gtest/gtest.h>

using namespace pdx;

namespace {

void Define(TTable& t, const std::filesystem::path& folder) {
    t.SetDatabaseName(folder);
    t.SetTableName("LIFE");
    t.FieldDefs() = {{"ID", TFieldType::Long, 0, true}, {"NAME", TFieldType::Alpha, 20, false}};
    t.IndexDefs() = {{"LIFE", "ID", ixPrimary | ixUnique}};
}

void Add(TTable& t, int id) {
    t.Insert();
    t.Fields(0).SetAsInteger(id);
    t.Fields(1).SetAsString("row " + std::to_string(id));
    t.Post();
}

// The store the open t shares, taken as one more open of it (released by
// the caller).
std::shared_ptr<TTableStore> StoreOf(const TTable& t, const std::filesystem::path& folder) {
    return TTableStore::Acquire(folder / "LIFE.DB", false, false, t.Exclusive());
}

void ExpectLife(const TTableStore& store, TStoreLife life, const char* step) {
    EXPECT_EQ(store.Life(), life) << step;
    EXPECT_NO_THROW(store.CheckInvariants()) << step;
}

} // namespace

TEST(StoreRegistry, AStoreIsReadChangedWrittenKeptAndTakenAgain) {
    TScratchDir dir;
    TTable t;
    Define(t, dir.Path());
    t.CreateTable();
    t.Open();
    std::shared_ptr<TTableStore> store = StoreOf(t, dir.Path());
    ExpectLife(*store, TStoreLife::Reading, "opened");
    Add(t, 1);
    ExpectLife(*store, TStoreLife::Changing, "posted");
    t.FlushBuffers();
    ExpectLife(*store, TStoreLife::Reading, "written");
    store->Release(false);
    t.Close();
    ExpectLife(*store, TStoreLife::Kept, "closed");
    t.Open();
    std::shared_ptr<TTableStore> again = StoreOf(t, dir.Path());
    EXPECT_EQ(again, store) << "files as left: the kept store is taken again";
    ExpectLife(*again, TStoreLife::Reading, "opened again");
    EXPECT_EQ(t.RecordCount(), 1);
    again->Release(false);
}

// A store whose files are deleted writes nothing and is never kept: the
// next open reads the files.
TEST(StoreRegistry, ADiscardedStoreIsNotKept) {
    TScratchDir dir;
    TTable t;
    Define(t, dir.Path());
    t.CreateTable();
    t.Open();
    Add(t, 1);
    std::shared_ptr<TTableStore> store = StoreOf(t, dir.Path());
    store->Discard();
    ExpectLife(*store, TStoreLife::Discarded, "discarded");
    store->Release(false);
    t.Close();
    ExpectLife(*store, TStoreLife::Discarded, "closed");
    t.Open();
    EXPECT_EQ(t.RecordCount(), 0) << "the row posted was never written";
    std::shared_ptr<TTableStore> again = StoreOf(t, dir.Path());
    EXPECT_NE(again, store);
    again->Release(false);
}
