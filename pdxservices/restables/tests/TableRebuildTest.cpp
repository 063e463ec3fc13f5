/*
 * Tests RestoreIndexesByRebuild on a small table of integer, string, memo and float fields with a
 * primary index and a case-insensitive secondary index. A table created without indexes is rebuilt
 * with both, keeping its rows and ending closed. A table that already has its indexes is left
 * alone, and the call reports false.
 */
#include "restables/TableRebuild.h"

#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <array>

namespace {

const std::array<pdx::TFieldDefRec, 4> kFields = {{
    {0, "ID", pdx::ftInteger, 0, true},
    {1, "NAME", pdx::ftString, 10, false},
    {2, "NOTE", pdx::ftMemo, 10, false},
    {3, "VALUE", pdx::ftFloat, 0, false},
}};
const std::array<pdx::TIndexDefRec, 2> kIndexes = {{
    {"PEOPLE", "ID", pdx::ixPrimary | pdx::ixUnique},
    {"BYNAME", "NAME", pdx::ixCaseInsensitive},
}};

class TableRebuildTest : public ::testing::Test {
protected:
    TableRebuildTest() {
        table_.SetDatabaseName(folder_.Path());
        table_.SetTableName("PEOPLE");
    }
    // Inserts one row; a null name leaves NAME unset, so it reads back as null.
    void Add(std::int32_t id, const char* name, const char* note, double value) {
        table_.Insert();
        table_.FieldByName("ID").SetAsInteger(id);
        if (name)
            table_.FieldByName("NAME").SetAsString(name);
        table_.FieldByName("NOTE").SetAsBlob(note);
        table_.FieldByName("VALUE").SetAsFloat(value);
        table_.Post();
    }

    TScratchDir folder_;
    pdx::TTable table_;
};

} // namespace

TEST_F(TableRebuildTest, ATableWithoutIndexesGetsThemBackWithItsRows) {
    pdx::CreateTableFromDefs(table_, kFields, {});
    table_.Open();
    // The third row repeats key 1, which the rebuilt primary index cannot hold, and the first row
    // with that key is the one kept. Its note is longer than the 10 the field definition gives,
    // yet it comes back whole.
    Add(1, "Anna", "first note, longer than the record keeps of it", 1.5);
    Add(2, nullptr, "", 2.5);
    Add(1, "Again", "a second row under a taken key", 3.5);

    ASSERT_TRUE(restables::RestoreIndexesByRebuild(table_, kFields, kIndexes));
    EXPECT_FALSE(table_.Active()) << "closed afterwards";
    table_.Open();
    EXPECT_EQ(table_.IndexDefinitions().size(), 2u);
    EXPECT_EQ(table_.RecordCount(), 2) << "the row the key refuses is left out";
    ASSERT_TRUE(table_.FindKey({1}));
    EXPECT_EQ(table_.FieldByName("NAME").AsString(), "Anna");
    EXPECT_EQ(table_.FieldByName("NOTE").AsBlob(),
              "first note, longer than the record keeps of it");
    EXPECT_EQ(table_.FieldByName("VALUE").AsFloat(), 1.5);
    ASSERT_TRUE(table_.FindKey({2}));
    EXPECT_TRUE(table_.FieldByName("NAME").IsNull());
    EXPECT_EQ(table_.FieldByName("VALUE").AsFloat(), 2.5);
    // The secondary index ignores case, so "anna" finds the row stored as "Anna".
    table_.SetIndexName("BYNAME"); // the secondary index is there too
    ASSERT_TRUE(table_.FindKey({"anna"}));
    EXPECT_EQ(table_.FieldByName("ID").AsInteger(), 1);
}

TEST_F(TableRebuildTest, AnIndexedTableIsLeftAsItIsOpenOrClosed) {
    pdx::CreateTableFromDefs(table_, kFields, kIndexes);
    table_.Open();
    Add(1, "Anna", "", 0);
    // False with the table open and again with it closed, and the open or closed state is kept
    // either way.
    EXPECT_FALSE(restables::RestoreIndexesByRebuild(table_, kFields, kIndexes));
    EXPECT_TRUE(table_.Active());
    table_.Close();
    EXPECT_FALSE(restables::RestoreIndexesByRebuild(table_, kFields, kIndexes));
    EXPECT_FALSE(table_.Active());
    table_.Open();
    EXPECT_EQ(table_.RecordCount(), 1);
}
