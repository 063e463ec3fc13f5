// Reading a table's files into its store: a store kept after its last close
// is taken again without a read only where the files' stamps tell every
// write; where times are coarse it is read anew.
#include "../src/TableStore.h"
#include "RoundedStamps.h"
#include <ScratchDir.h>
#include <pdx/Table.h>

#include <gtest/gtest.h>

using namespace pdx;

TEST(TableLoad, AKeptStoreIsTakenWithoutAReadOnlyWhereStampsTellEveryWrite) {
    const struct {
        const char* What;
        std::int64_t Rounding;
        bool Reused;
    } cases[] = {
        {"times to the nanosecond", 0, true},
        {"times in whole seconds", 1000000000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TScratchDir dir;
        const TRoundedStamps rounded(c.Rounding);
        TTable t;
        t.SetDatabaseName(dir.Path());
        t.SetTableName("KEPT");
        t.FieldDefs() = {{"ID", TFieldType::Long, 0, true}};
        t.IndexDefs() = {{"KEPT", "ID", ixPrimary | ixUnique}};
        t.CreateTable();
        const std::filesystem::path file = dir / "KEPT.DB";
        std::shared_ptr<TTableStore> store = TTableStore::Acquire(file, false, false);
        const std::uint64_t read = store->LayoutStamp(); // taken anew by every read
        store->Release(false);
        ASSERT_EQ(store->Life(), TStoreLife::Kept);
        std::shared_ptr<TTableStore> again = TTableStore::Acquire(file, false, false);
        EXPECT_EQ(again, store);
        EXPECT_EQ(again->LayoutStamp() == read, c.Reused);
        again->Release(false);
    }
}
