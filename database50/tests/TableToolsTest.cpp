/*
 * Tests the library's table helpers on real table files in a scratch folder. The tests cover
 * creating every known schema, checking whether a table file exists, selecting and regenerating
 * indexes, and a primary-key look-up that must leave the table as a plain select-and-find would.
 * They also cover counting records under a key, exclusive opens against holders in this process
 * and in a child process, and field references by name. ToolsTest creates tables from schemas.
 * TProbeTable reaches the protected helpers of TZtTableBase through using-declarations and stubs
 * out every abstract table operation.
 */
#include "TableTestSupport.h"
#include "contracts/db50/tb_abs.h"
#include "db50/LibStatus.h"
#include "db50/PdxTools.h"
#include "db50/TableBase.h"
#include <RecordingStatusLine.h>
#include <pdx/Errors.h>
#include <pdx/Table.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>

using namespace db50;
using db50::testing::TFolderDatabase;

namespace {

class ToolsTest : public db50::testing::TProjectFolderTest {
protected:
    // A table of the given schema, created in the project folder.
    std::unique_ptr<pdx::TTable> Created(const char* schema) {
        // The returned table is not opened here; each test calls Open itself before use.
        auto table = std::make_unique<pdx::TTable>();
        table->SetDatabaseName(folder_);
        table->SetTableName(schema);
        CreateTableFromSchema(*table, SchemaOf(schema));
        return table;
    }
};

// Exposes the services of the table base.
class TProbeTable : public TZtTableAbstract, public TZtTableBase {
public:
    using TZtTableBase::CountKeyRecords;
    using TZtTableBase::OpenExclusiveTable;
    using TZtTableBase::TZtTableBase;

    // The stubs do nothing, and the ones that answer a bool answer false. The tests only call the
    // helpers inherited from TZtTableBase.
    void CreateTable() override {}
    void OpenTable() override {}
    bool OpenExclusive() override { return false; }
    void CloseTable() override {}
    void FlushTable() override {}
    void RefreshTable() override {}
    void DeleteTable() override {}
    bool OpenMap(std::int32_t, int) override { return false; }
    void CloseMap(std::int32_t) override {}
    void CreateMap(std::int32_t) override {}
    void CopyMap(std::int32_t, std::int32_t) override {}
    void DeleteMap(std::int32_t) override {}
    void ExportMap(std::int32_t, std::int32_t, std::int32_t, TDataTypesbaseAbstract*) override {}
};

} // namespace

// For each schema, the created table must have a file on disk, the schema's field names at the
// schema's field numbers, and as many indexes as the schema lists.
TEST_F(ToolsTest, EverySchemaCreatesATableThatOpens) {
    for (const TTableSchema& schema : AllSchemas()) {
        SCOPED_TRACE(schema.TableName);
        auto table = Created(schema.TableName);
        ASSERT_TRUE(TableFileExists(folder_, *table));
        table->Open();
        ASSERT_EQ(table->FieldCount(), static_cast<int>(schema.Fields.size()));
        for (const TFieldDefRec& field : schema.Fields)
            EXPECT_EQ(table->Fields(field.FieldNo).FieldName(), field.Name);
        const std::vector<pdx::TIndexDef> indexes = table->IndexDefinitions();
        ASSERT_EQ(indexes.size(), schema.Indexes.size());
        // Names are compared from the second index on; the first index's name is left out of the
        // check.
        for (std::size_t i = 1; i < indexes.size(); ++i)
            EXPECT_EQ(indexes[i].Name, schema.Indexes[i].Name);
    }
}

// Without a file, and with a folder that does not exist, the answer is false. Once a file with the
// table's name is present, the engine is asked and raises on content that is not a table, instead
// of answering false.
TEST_F(ToolsTest, TableFileExistsAsksTheEngineOnlyWhenTheFileIsThere) {
    pdx::TTable missing;
    missing.SetDatabaseName(folder_);
    missing.SetTableName("MAPMET");
    EXPECT_FALSE(TableFileExists(folder_, missing));
    EXPECT_FALSE(TableFileExists(folder_ / "nowhere", missing));

    std::ofstream(folder_ / "MAPMET.DB", std::ios::binary) << "not a table at all";
    EXPECT_THROW(TableFileExists(folder_, missing), pdx::EDBEngineError)
        << "a damaged table is the caller's business";
}

// A failed selection raises pdx::EDBEngineError and leaves the index selected before it in place.
TEST_F(ToolsTest, SelectIndexRaisesWhatItCannotMend) {
    auto table = Created("MAP");
    table->Open();
    SelectIndex(*table, "MAPPARNT");
    EXPECT_EQ(table->IndexName(), "MAPPARNT");
    EXPECT_THROW(SelectIndex(*table, "NOSUCH"), pdx::EDBEngineError);
    EXPECT_EQ(table->IndexName(), "MAPPARNT");
}

// Where the look-up skips selecting the index, the table must still end as
// selecting it and then searching would leave it: on the same record, index
// and range, with the same answer.
TEST_F(ToolsTest, FindPrimaryKeyEndsWhereSelectIndexAndFindKeyEnd) {
    auto table = Created("MAP");
    table->Open();
    for (int id = 1; id <= 5; ++id) {
        table->Insert();
        table->FieldByName("MAPID").SetAsInteger(id * 10);
        // MAPID runs 10 to 50 while PARENTID runs 5 down to 1, so MAPPARNT order is the reverse of
        // primary order.
        table->FieldByName("PARENTID").SetAsInteger(6 - id);
        table->Post();
    }
    struct TStart {
        const char* Name;
        std::function<void(pdx::TTable&)> Set;
    };
    // Three starts: on the primary index at record 40, on the primary index limited to keys 20 to
    // 30, and on MAPPARNT at its last record.
    const TStart starts[] = {
        {"on the primary index, on a record",
         [](pdx::TTable& t) {
             SelectIndex(t, "");
             t.FindKey({40});
         }},
        {"on the primary index, in a range",
         [](pdx::TTable& t) {
             SelectIndex(t, "");
             t.SetRange({20}, {30});
         }},
        {"on another index",
         [](pdx::TTable& t) {
             SelectIndex(t, "MAPPARNT");
             t.Last();
         }},
    };
    // Everything the comparison checks: the answer, the selected index, whether a range is set,
    // the current MAPID, and end-of-file.
    struct TState {
        bool Found;
        std::string Index;
        bool Range;
        std::int32_t MapId;
        bool Eof;
        bool operator==(const TState&) const = default;
    };
    const auto state = [&](bool found) {
        return TState{found, table->IndexName(), table->HasRange(),
                      table->FieldByName("MAPID").AsInteger(), table->Eof()};
    };
    for (const TStart& start : starts) {
        // 50 is the last key and 10 the first, both outside the 20 to 30 range. 35 falls between
        // keys and is not in the table.
        for (const std::int32_t key : {50, 10, 35}) {
            SCOPED_TRACE(std::string(start.Name) + ", key " + std::to_string(key));
            // The start is set up again before each of the two look-ups, so the reference (select
            // the primary index, then FindKey) and FindPrimaryKey both begin from the same state.
            start.Set(*table);
            SelectIndex(*table, "");
            const TState expected = state(table->FindKey({key}));
            start.Set(*table);
            const TState found = state(FindPrimaryKey(*table, {key}));
            EXPECT_TRUE(found == expected)
                << "found " << found.Found << " on " << found.MapId << " (expected "
                << expected.Found << " on " << expected.MapId << "), range " << found.Range;
        }
    }
}

TEST_F(ToolsTest, CountKeyRecordsFollowsTheSourceTable) {
    TFolderDatabase database(folder_);
    TProbeTable probe(&database);
    auto map = Created("MAP");
    auto mapelm = Created("MAPELM");
    map->Open();
    for (int id = 1; id <= 4; ++id) {
        map->Insert();
        map->FieldByName("MAPID").SetAsInteger(id);
        // PARENTID is id % 2, so ids 1 and 3 get 1 and ids 2 and 4 get 0. Each parent key
        // therefore counts two records, and key 9 counts none.
        map->FieldByName("PARENTID").SetAsInteger(id % 2);
        map->Post();
    }
    mapelm->Open();
    for (int elm = 1; elm <= 3; ++elm) {
        mapelm->Insert();
        mapelm->FieldByName("MAPID").SetAsInteger(1);
        mapelm->FieldByName("ELMID").SetAsInteger(elm);
        mapelm->FieldByName("GEOID").SetAsInteger(77);
        mapelm->Post();
    }
    EXPECT_EQ(probe.CountKeyRecords(*map, 1, "MAPPARNT"), 2);
    // All three MAPELM rows carry GEOID 77, so counting on MAPELMG gives three.
    EXPECT_EQ(probe.CountKeyRecords(*mapelm, 77, "MAPELMG"), 3);
    EXPECT_EQ(probe.CountKeyRecords(*map, 0, "MAPPARNT"), 2);
    EXPECT_EQ(probe.CountKeyRecords(*map, 9, "MAPPARNT"), 0);
}

TEST_F(ToolsTest, OpenExclusiveTableAnswersFalseWhileAnotherHoldsIt) {
    TFolderDatabase database(folder_);
    TProbeTable probe(&database);
    Created("MAPMET");

    pdx::TTable holder;
    holder.SetDatabaseName(folder_);
    holder.SetTableName("MAPMET");
    // A holder in this same process also blocks the exclusive open until it closes.
    holder.Open();
    pdx::TTable table;
    table.SetDatabaseName(folder_);
    table.SetTableName("MAPMET");
    EXPECT_FALSE(probe.OpenExclusiveTable(table));
    holder.Close();
    EXPECT_TRUE(probe.OpenExclusiveTable(table));
    // Closed so that the child process is the only holder in the next part.
    table.Close();

    // A holder in another process.
    int ready[2], release[2];
    // The child writes to ready once it holds the table open, then blocks on release. This way the
    // parent tests while the hold is certain.
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child ends with _exit, so none of the test process's exit handlers run in it.
    if (child == 0) {
        pdx::TTable other;
        other.SetDatabaseName(folder_);
        other.SetTableName("MAPMET");
        other.Open();
        char c = 1;
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char c;
    // Blocks until the child reports that it has the table open.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_FALSE(probe.OpenExclusiveTable(table));
    (void)!::write(release[1], &c, 1);
    // waitpid makes sure the child has exited, and so let go of the table, before the last
    // exclusive open is tried.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(probe.OpenExclusiveTable(table));
}

TEST_F(ToolsTest, SelectIndexRegeneratesAnOutOfDateIndex) {
    auto table = Created("MAP");
    auto addRow = [&](int id) {
        table->Insert();
        table->FieldByName("MAPID").SetAsInteger(id);
        table->FieldByName("PARENTID").SetAsInteger(10 - id);
        table->Post();
    };
    table->Open();
    addRow(1);
    addRow(2);
    // The table is closed before its index files are copied aside.
    table->Close();
    // Keep the secondary indexes of two records, then add a third record.
    const std::filesystem::path saved = folder_ / "saved";
    std::filesystem::create_directories(saved);
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
        const std::string ext = entry.path().extension().string();
        // Files whose extension begins with .XG or .YG are the secondary index files the comment
        // above says are kept.
        if (ext.rfind(".XG", 0) == 0 || ext.rfind(".YG", 0) == 0)
            std::filesystem::copy_file(entry.path(), saved / entry.path().filename());
    }
    table->Open();
    addRow(3);
    table->Close();
    // Copying them back leaves indexes that cover only records 1 and 2, while the data holds
    // three.
    for (const auto& entry : std::filesystem::directory_iterator(saved))
        std::filesystem::copy_file(entry.path(), folder_ / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);

    // The recording line collects every text set while SelectIndex runs. The expected list shows
    // the regeneration message, then the earlier "Ready" text set again, each prefixed with 0:.
    TRecordingStatusLine50 statusLine;
    statusLine.Text = "Ready";
    SetLibraryStatusLine(&statusLine);
    table->Open();
    SelectIndex(*table, "MAPPARNT");
    // Unset before statusLine goes out of scope.
    SetLibraryStatusLine(nullptr);
    EXPECT_EQ(table->IndexName(), "MAPPARNT");
    std::vector<int> ids;
    for (table->First(); !table->Eof(); table->Next())
        ids.push_back(table->FieldByName("MAPID").AsInteger());
    // PARENTID is 10 - id, so ascending PARENTID 7, 8, 9 walks ids 3, 2, 1.
    EXPECT_EQ(ids, (std::vector<int>{3, 2, 1})) << "in PARENTID order, all three records";
    EXPECT_EQ(statusLine.Texts, (std::vector<std::string>{"0:Regenerating Index...", "0:Ready"}));
}

// A named field keeps its number only while the table has that field there:
// the same table made again with its fields in another order is read right.
TEST_F(ToolsTest, FieldRefFollowsATableMadeAnew) {
    // Remakes REFS with the given field order and one row in which each field holds its letter's
    // place: A 1, B 2, C 3.
    const auto make = [&](std::vector<pdx::TFieldDef> fields) {
        pdx::TTable table;
        table.SetDatabaseName(folder_);
        table.SetTableName("REFS");
        table.FieldDefs() = std::move(fields);
        table.CreateTable();
        table.Open();
        table.Insert();
        for (int i = 0; i < table.FieldCount(); ++i) // A = 1, B = 2, C = 3
            table.Fields(i).SetAsInteger(1 + table.Fields(i).FieldName()[0] - 'A');
        table.Post();
    };
    // One reference is reused across three layouts: B at index 1, then at index 0, then missing.
    TFieldRef b("B");
    pdx::TTable table;
    table.SetDatabaseName(folder_);
    table.SetTableName("REFS");
    make({{"A", pdx::TFieldType::Long, 0, false}, {"B", pdx::TFieldType::Long, 0, false}});
    table.Open();
    EXPECT_EQ(b.In(table).AsInteger(), 2);
    table.Close();
    make({{"B", pdx::TFieldType::Long, 0, false}, {"A", pdx::TFieldType::Long, 0, false}});
    table.Open();
    EXPECT_EQ(b.In(table).Index(), 0);
    EXPECT_EQ(b.In(table).AsInteger(), 2);
    table.Close();
    make({{"A", pdx::TFieldType::Long, 0, false}, {"C", pdx::TFieldType::Long, 0, false}});
    table.Open();
    // With no field B, the reference raises pdx::EDBEngineError instead of reading some other
    // field.
    EXPECT_THROW(b.In(table), pdx::EDBEngineError);
}
