// The table toolkit: creation from definition records, existence, and index
// selection with regeneration of an out-of-date index.
#include "TestFiles.h"
#include <FileBytes.h>
#include <ScratchDir.h>
#include <pdx/DataFile.h>
#include <pdx/TableDefs.h>
#include <plat/Exceptions.h>

#include <gtest/gtest.h>

using namespace pdx;

namespace {

// Ten definition records, but the table gets nine fields: the record numbered 42 is dropped. The
// test expects ftDateTime to be stored as Timestamp and ftMemo as Memo, and NAME to keep its size
// of 30.
constexpr TFieldDefRec kTransFields[] = {
    {0, "TRANSID", ftInteger, 0, true},   {1, "SOURCE", ftInteger, 0, true},
    {2, "RECEIVER", ftInteger, 0, false}, {3, "NAME", ftString, 30, false},
    {4, "LEVEL", ftFloat, 0, false},      {5, "KIND", ftSmallint, 0, false},
    {6, "STAMP", ftDateTime, 0, false},   {7, "DATA", ftBlob, 0, false},
    {8, "NOTES", ftMemo, 0, false},       {42, "STRAY", ftInteger, 0, false},
};
// One primary unique index on TRANSID and one secondary index, TRANSSR, over two fields with no
// options. The test expects both back from IndexDefinitions in this order.
constexpr TIndexDefRec kTransIndexes[] = {
    {"TRANS", "TRANSID", ixPrimary | ixUnique},
    {"TRANSSR", "SOURCE;RECEIVER", 0},
};
// Created with no index records, so the test expects no .PX file and zero key fields.
constexpr TFieldDefRec kIdFields[] = {
    {0, "DBVERS", ftInteger, 0, false},
    {1, "DBNAME", ftString, 40, false},
};

// Records every callback as a string in call order, so a test can compare the whole sequence at
// once. Text starts as "before" so a test can check that the status text was restored.
struct TRecordingUi : TSelectIndexUi {
    std::vector<std::string> Calls;
    std::string Text = "before";
    void BeginBusy() override { Calls.push_back("busy"); }
    void EndBusy() override { Calls.push_back("idle"); }
    std::string GetStatusText() override { return Text; }
    void SetStatusText(const std::string& t) override {
        Text = t;
        Calls.push_back("text:" + t);
    }
    void ShowMessage(const std::string& m) override { Calls.push_back("message:" + m); }
};

// Creates TRANS in folder and posts 20 rows: TRANSID 1..20, SOURCE i % 4 and RECEIVER 100 - i. It
// then closes the table, so callers get it inactive. For example, i = 4 gives SOURCE 0, which is
// why row 4 leads in TRANSSR order.
void MakeTrans(TTable& t, const std::filesystem::path& folder) {
    t.SetDatabaseName(folder);
    t.SetTableName("TRANS");
    CreateTableFromDefs(t, kTransFields, kTransIndexes);
    t.Open();
    for (int i = 1; i <= 20; ++i) {
        t.Insert();
        t.FieldByName("TRANSID").SetAsInteger(i);
        t.FieldByName("SOURCE").SetAsInteger(i % 4);
        t.FieldByName("RECEIVER").SetAsInteger(100 - i);
        t.Post();
    }
    t.Close();
}

// Makes the secondary index files say they index fewer records than the table holds.
void OutdateIndex(const std::filesystem::path& xg) {
    std::string bytes = ReadFileBytes(xg);
    bytes[6] = 3;
    WriteFileBytes(xg, bytes);
}

} // namespace

TEST(TableDefs, CreatesFromRecords) {
    TScratchDir dir;
    TTable trans;
    MakeTrans(trans, dir.Path());
    trans.Open();
    const TTableHeader& h = trans.Header();
    ASSERT_EQ(h.Fields.size(), 9u); // the record numbered 42 is skipped
    EXPECT_EQ(h.Level(), 7);
    EXPECT_EQ(h.BlockSize, 16384u);
    EXPECT_EQ(h.KeyFieldCount, 1);
    EXPECT_EQ(h.Fields[3].Size, 30);
    EXPECT_EQ(h.Fields[6].Type, TFieldType::Timestamp);
    EXPECT_EQ(h.Fields[8].Type, TFieldType::Memo);
    auto defs = trans.IndexDefinitions();
    ASSERT_EQ(defs.size(), 2u);
    EXPECT_EQ(defs[0].Fields, "TRANSID"); // a primary index keeps no name in the files
    EXPECT_EQ(defs[0].Options, ixPrimary | ixUnique);
    EXPECT_EQ(defs[1].Name, "TRANSSR");
    EXPECT_EQ(defs[1].Fields, "SOURCE;RECEIVER");
    EXPECT_EQ(defs[1].Options, 0);
    trans.Close();

    TTable id;
    id.SetDatabaseName(dir.Path());
    id.SetTableName("DBID");
    CreateTableFromDefs(id, kIdFields, {});
    EXPECT_TRUE(std::filesystem::exists(dir / "DBID.DB"));
    EXPECT_FALSE(std::filesystem::exists(dir / "DBID.PX"));
    id.Open();
    EXPECT_EQ(id.Header().KeyFieldCount, 0);
    EXPECT_TRUE(id.IndexDefinitions().empty());
}

TEST(TableDefs, TableExists) {
    TScratchDir dir;
    TTable t;
    t.SetDatabaseName(dir.Path());
    t.SetTableName("TRANS");
    EXPECT_FALSE(TableExists(t));
    // A table name whose folder does not exist also reports false rather than throwing.
    t.SetTableName("NOFOLDER\\TRANS");
    EXPECT_FALSE(TableExists(t));
    TTable trans;
    MakeTrans(trans, dir.Path());
    EXPECT_TRUE(TableExists(trans));
    EXPECT_FALSE(trans.Active());
    // A damaged table is an error, not a missing one.
    std::string bytes = ReadFileBytes(dir / "TRANS.DB");
    bytes[0x05] = 0;
    WriteFileBytes(dir / "TRANS.DB", bytes);
    try {
        TableExists(trans);
        FAIL();
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.Category(), ecDataCorrupt);
    }
}

TEST(TableDefs, SelectIndexRegeneratesAnOutOfDateIndex) {
    TScratchDir dir;
    TTable t;
    MakeTrans(t, dir.Path());
    OutdateIndex(dir / "TRANS.XG0");
    t.Open();
    try {
        t.SetIndexName("TRANSSR");
        FAIL();
    } catch (const EDBEngineError& e) {
        // With the index out of date, a plain SetIndexName refuses. SelectIndex is then expected
        // to regenerate the index and succeed.
        EXPECT_EQ(e.ErrorCode(), 12034);
    }
    TRecordingUi ui;
    // The regeneration is bracketed by busy and idle. The status text is saved, replaced during
    // the work, then set back to the saved value.
    SelectIndex(t, "TRANSSR", ui);
    EXPECT_EQ(t.IndexName(), "TRANSSR");
    EXPECT_EQ(ui.Text, "before");
    EXPECT_EQ(ui.Calls, (std::vector<std::string>{"busy", "text:Regenerating Index...",
                                                  "text:before", "idle"}));
    t.First();
    EXPECT_EQ(t.FieldByName("SOURCE").AsInteger(), 0);
    // After regeneration the index header again counts all 20 rows.
    EXPECT_EQ(ReadHeader(dir / "TRANS.XG0").RecordCount, 20u);
}

TEST(TableDefs, SelectIndexRaisesOtherErrorsAndAbortsWhenRegenerationFails) {
    TScratchDir dir;
    TTable t;
    MakeTrans(t, dir.Path());
    t.Open();
    TRecordingUi ui;
    // Any error other than an out-of-date index passes straight through. No UI call is made and
    // the index name stays empty.
    EXPECT_THROW(SelectIndex(t, "NOSUCH", ui), EDBEngineError);
    EXPECT_EQ(t.IndexName(), "");
    EXPECT_TRUE(ui.Calls.empty());
    t.Close();

    OutdateIndex(dir / "TRANS.XG0");
    t.Open();
    // The index file cannot be replaced: a folder stands in its way.
    std::filesystem::remove(dir / "TRANS.YG0");
    // A non-empty folder under the index file's name makes the regeneration's file replacement
    // fail.
    std::filesystem::create_directory(dir / "TRANS.YG0");
    std::filesystem::create_directory(dir / "TRANS.YG0" / "inside");
    // A failed regeneration shows a message and ends in EAbort, not in the engine error. Five
    // calls are expected: the message is third, idle is last, and the status text is back to
    // "before".
    EXPECT_THROW(SelectIndex(t, "TRANSSR", ui), plat::EAbort);
    ASSERT_EQ(ui.Calls.size(), 5u);
    EXPECT_EQ(ui.Calls[2],
              "message:3|Repair Project|OK||Regerating indexes failed. Please perform project "
              "Verify and repair.");
    EXPECT_EQ(ui.Calls.back(), "idle");
    EXPECT_EQ(ui.Text, "before");
    // The folder is removed again after the test.
    std::filesystem::remove_all(dir / "TRANS.YG0");
}
