// Verify and rebuild on tables the engine wrote and then damaged: truncated,
// block chain cut, index files deleted or stale, duplicate key forced in,
// header and blobs broken.
#include <ScratchDir.h>
#include <pdx/DataFile.h>
#include <pdx/Errors.h>
#include <pdx/Table.h>
#include <tu/TableUtil.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <unistd.h>

using namespace tu;
namespace fs = std::filesystem;

namespace {

// 1500 records fill several data blocks, which the damage cases need (the sound-table test asserts
// at least three). They also give 150 records with a long note: ids 10, 20, ... 1500.
constexpr int kRecords = 1500;
const std::string kLongNote(300, 'n'); // too long for the record: kept in the .MB

// Every name is unique because it ends in the id, while the part before the dash repeats every 97
// ids: id 10 gives "Item 10-10" and id 107 gives "Item 10-107". ReadIds compares each record's
// NAME against this to spot records whose fields got mixed up.
std::string NameOf(int id) {
    return "Item " + std::to_string(id % 97) + "-" + std::to_string(id);
}

// ITEMS: ID key, NAME with a secondary index, NOTE memo; every tenth record's
// note lives in the blob file.
void MakeItems(const fs::path& folder) {
    // Creates the table in the given folder and fills it through an exclusive open. The fourth
    // value of each field definition is the flag the required-fields test reads back as Required,
    // and here it is set only on ID.
    pdx::TTable t;
    t.SetDatabaseName(folder);
    t.SetTableName("ITEMS");
    t.FieldDefs() = {{"ID", pdx::TFieldType::Long, 0, true},
                     {"NAME", pdx::TFieldType::Alpha, 24, false},
                     {"NOTE", pdx::TFieldType::Memo, 8, false}};
    // The primary index ITEMS on ID yields the .PX file. The secondary index ITEMNAME on NAME
    // yields the .XG0 and .YG0 files that the damage cases delete or alter.
    t.IndexDefs() = {{"ITEMS", "ID", pdx::ixPrimary | pdx::ixUnique}, {"ITEMNAME", "NAME", 0}};
    t.CreateTable();
    t.SetExclusive(true);
    t.Open();
    for (int id = 1; id <= kRecords; ++id) {
        t.Append();
        t.FieldByName("ID").SetAsInteger(id);
        t.FieldByName("NAME").SetAsString(NameOf(id));
        // Ids divisible by ten get the 300-character note that goes to the blob file; every other
        // record keeps "short" in the record itself.
        t.FieldByName("NOTE").SetAsString(id % 10 == 0 ? kLongNote : "short");
        t.Post();
    }
    t.Close();
}

// The ids a table holds, checking that each record still says what it said.
std::vector<int> ReadIds(const fs::path& folder, const std::string& name = "ITEMS") {
    // Walks the table from First to Eof and returns the ids in the order the table yields them, so
    // an untouched ITEMS gives AllIds. A mismatched NAME is recorded as a test failure but the
    // walk goes on, so one bad record does not hide later ones.
    pdx::TTable t;
    t.SetDatabaseName(folder);
    t.SetTableName(name);
    t.Open();
    std::vector<int> ids;
    for (t.First(); !t.Eof(); t.Next()) {
        const int id = t.FieldByName("ID").AsInteger();
        EXPECT_EQ(t.FieldByName("NAME").AsString(), NameOf(id));
        ids.push_back(id);
    }
    t.Close();
    return ids;
}

// Holds a whole file in memory for byte-level damage. At gives a writable pointer at an offset,
// which must lie inside Bytes. Save rewrites the file from Bytes, so shrinking Bytes before Save
// also shortens the file.
struct TFileBytes {
    explicit TFileBytes(fs::path file) : File(std::move(file)) {
        std::ifstream in(File, std::ios::binary);
        // In binary mode istreambuf_iterator copies every byte, zeros included, with no newline
        // translation; a file that fails to open leaves Bytes empty.
        Bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    void Save() const {
        // trunc makes the file exactly as long as Bytes.
        std::ofstream out(File, std::ios::binary | std::ios::trunc);
        out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    }
    std::uint8_t* At(std::size_t offset) { return reinterpret_cast<std::uint8_t*>(&Bytes[offset]); }
    fs::path File;
    std::string Bytes;
};

// The data blocks of a sound table in chain order, with their offsets.
struct TLayout {
    pdx::TTableHeader Header;
    std::vector<pdx::TBlockInfo> Blocks;
    // Block numbers count from 1 after the header, so chain entry i lies at HeaderSize + (Number -
    // 1) * BlockSize; with a 2048-byte header and 2048-byte blocks, block 3 starts at 2048 + 2 *
    // 2048 = 6144. Chain order can differ from file order, which is why the chain index and the
    // block number are kept apart.
    std::int64_t Offset(std::size_t chainIndex) const {
        return Header.HeaderSize +
               static_cast<std::int64_t>(Blocks[chainIndex].Number - 1) * Header.BlockSize;
    }
};
// Reads the header and block chain of an undamaged data file; the damage cases call it before they
// change any byte.
TLayout Layout(const fs::path& db) {
    pdx::TDataFile data(db);
    return {data.Header(), data.Blocks()};
}

// Opens a fresh session per call and closes it whatever the verification answers, so each call
// stands alone. Option 0 starts the error table afresh and option 1 adds to it, as the error-table
// test shows. level receives the severity the verification assigns.
int Verify(const fs::path& db, const fs::path& errTable, int option, int& level) {
    TUSession session = 0;
    EXPECT_EQ(TUInit(session), tuOK);
    const int result = TUVerifyTable(session, db, "PARADOX", errTable, "", option, level);
    TUExit(session);
    return result;
}

struct TErrorRow {
    std::string Table;
    int ErrorNo;
    int Level;
};
// Reads the error table by column position: column 2 is the table name, 4 the error number and 5
// the level. An empty table gives an empty vector, which is how a clean verification shows up.
std::vector<TErrorRow> ErrorRows(const fs::path& errTable) {
    pdx::TTable t;
    t.SetDatabaseName(errTable.parent_path());
    t.SetTableName(errTable.filename().string());
    t.Open();
    std::vector<TErrorRow> rows;
    if (t.IsEmpty())
        return rows;
    for (t.First(); !t.Eof(); t.Next())
        rows.push_back({t.Fields(2).AsString(), t.Fields(4).AsInteger(), t.Fields(5).AsInteger()});
    t.Close();
    return rows;
}

// Rebuilds folder/name from source the way a caller would: ask for the field and index counts, let
// the library fill the description from the source, check the filled description against those
// counts, then rebuild. name_ becomes the backup name, and KEYVIOL and PROBLEM receive records
// that cannot go back. lost, when given, receives what the rebuild could not carry over.
int Rebuild(const fs::path& folder, const std::string& name, const fs::path& source,
            TRebuildCounts* lost = nullptr) {
    TUSession session = 0;
    EXPECT_EQ(TUInit(session), tuOK);
    TCRTblCounts counts;
    EXPECT_EQ(TUGetCRTblDescCount(session, source, counts), tuOK);
    TCRTblDesc desc;
    desc.TableName = folder / name;
    desc.TableType = "PARADOX";
    desc.ErrorTableName = folder / "CPROB";
    EXPECT_EQ(TUFillCRTblDesc(session, desc, source, ""), tuOK);
    // The counts from TUGetCRTblDescCount and the sizes TUFillCRTblDesc produces must agree; a
    // mismatch fails the test, but the rebuild still runs.
    EXPECT_EQ(static_cast<int>(desc.Fields.size()), counts.Fields);
    EXPECT_EQ(static_cast<int>(desc.Indexes.size()), counts.Indexes);
    const int result = TURebuildTable(session, folder / name, "PARADOX", folder / (name + "_"),
                                      folder / "KEYVIOL", folder / "PROBLEM", desc, lost);
    TUExit(session);
    return result;
}

// Returns 1 to kRecords in ascending order, the order ReadIds returns for an untouched ITEMS.
std::vector<int> AllIds() {
    std::vector<int> ids;
    for (int id = 1; id <= kRecords; ++id)
        ids.push_back(id);
    return ids;
}

} // namespace

TEST(TableUtil, SoundTableVerifiesAtLevelZeroAndRebuildsWhole) {
    TScratchDir dir;
    MakeItems(dir.Path());
    // At least three blocks, so damage to one block leaves others readable.
    ASSERT_GE(Layout(dir / "ITEMS.DB").Blocks.size(), 3u);
    // level starts at -1 so a verification that never writes it cannot pass for 0.
    int level = -1;
    ASSERT_EQ(Verify(dir / "ITEMS", dir / "ERR", 0, level), tuOK);
    EXPECT_EQ(level, 0);
    EXPECT_TRUE(ErrorRows(dir / "ERR").empty());

    ASSERT_EQ(Rebuild(dir.Path(), "ITEMS", dir / "ITEMS"), tuOK);
    EXPECT_EQ(ReadIds(dir.Path()), AllIds());
    EXPECT_TRUE(fs::exists(dir / "ITEMS_.DB")); // the old table stays under the backup name
    EXPECT_FALSE(fs::exists(dir / "KEYVIOL.DB"));
    pdx::TTable t;
    t.SetDatabaseName(dir.Path());
    t.SetTableName("ITEMS");
    t.Open();
    t.SetIndexName("ITEMNAME"); // the secondary index came back with the rebuild
    ASSERT_TRUE(t.FindKey({pdx::TKeyValue(NameOf(10))}));
    EXPECT_EQ(t.FieldByName("ID").AsInteger(), 10);
    // An empty index name switches back to the primary index, so FindKey now searches by ID. Id 20
    // carries a blob note, which must be read back whole from the rebuilt blob file.
    t.SetIndexName("");
    ASSERT_TRUE(t.FindKey({pdx::TKeyValue(20)}));
    EXPECT_EQ(t.FieldByName("NOTE").AsString(), kLongNote);
}

// Each damage, the level and error number verification reports for it, and
// which records the rebuild must bring back; the others it counts as unsaved,
// but for records the damage deleted the proper way.
struct TDamageCase {
    const char* Name;
    // Damages the table in folder and trims survivors, which starts as every id in ascending
    // order, to the ids the rebuild must bring back, in the order ReadIds will return them.
    std::function<void(const fs::path& folder, std::vector<int>& survivors)> Damage;
    // Level and ErrorNo must appear together in one row of the error table; other rows may appear
    // besides.
    int Level;
    int ErrorNo;
    // Counts records the damage removed through the engine itself; they count neither as survivors
    // nor as unsaved.
    int Deleted = 0;
};

class DamagedTable : public ::testing::TestWithParam<TDamageCase> {};

// Each case runs in a fresh folder: damage, verify at the expected level, rebuild, check survivors
// and counts, then verify again and expect level 0.
TEST_P(DamagedTable, VerifiesAtItsLevelAndRebuildsFromWhatIsReadable) {
    const TDamageCase& c = GetParam();
    TScratchDir dir;
    MakeItems(dir.Path());
    std::vector<int> survivors = AllIds();
    c.Damage(dir.Path(), survivors);

    int level = -1;
    ASSERT_EQ(Verify(dir / "ITEMS", dir / "ERR", 0, level), tuOK);
    EXPECT_EQ(level, c.Level);
    bool found = false;
    for (const TErrorRow& row : ErrorRows(dir / "ERR")) {
        EXPECT_EQ(row.Table, "ITEMS");
        // found needs only one matching row, while the check on Table holds for every row.
        found = found || (row.ErrorNo == c.ErrorNo && row.Level == c.Level);
    }
    EXPECT_TRUE(found) << "no row with error " << c.ErrorNo << " at level " << c.Level;

    TRebuildCounts lost;
    ASSERT_EQ(Rebuild(dir.Path(), "ITEMS", dir / "ITEMS", &lost), tuOK);
    std::vector<int> ids = ReadIds(dir.Path());
    EXPECT_EQ(ids, survivors);
    // Every record either survives, was deleted properly, or is counted unsaved. For
    // PrimaryIndexStale that is 1500 - 1 - 1499 = 0; for DuplicateKeyForcedIn it is 1500 - 0 -
    // 1499 = 1, the duplicate that goes to KEYVIOL.
    EXPECT_EQ(lost.Unsaved(), kRecords - c.Deleted - static_cast<int>(survivors.size()));
    // Option 0 replaces the rows of the first verification, so the level read here belongs to the
    // rebuilt table alone.
    ASSERT_EQ(Verify(dir / "ITEMS", dir / "ERR", 0, level), tuOK);
    EXPECT_EQ(level, 0) << "the rebuilt table verifies clean";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedTable,
    ::testing::Values(TDamageCase{"Truncated",
                                  [](const fs::path& folder, std::vector<int>& survivors) {
                                      const TLayout l = Layout(folder / "ITEMS.DB");
                                      // Cut the file after the chain's first two blocks.
                                      const std::size_t keep =
                                          std::max(l.Blocks[0].Number, l.Blocks[1].Number);
                                      // Keeping keep whole blocks keeps every block numbered up to
                                      // keep. That covers the first two in the chain and any block
                                      // lying physically before them: a chain 1 -> 3 -> 2 gives
                                      // keep 3, so all three survive.
                                      fs::resize_file(folder / "ITEMS.DB",
                                                      l.Header.HeaderSize +
                                                          keep * l.Header.BlockSize);
                                      std::vector<int> kept;
                                      int first = 0;
                                      // Walks the chain in order. survivors, still all ids
                                      // ascending, lines up with the records in chain order, so
                                      // first + r indexes the id of record r in chain entry i.
                                      for (std::size_t i = 0; i < l.Blocks.size(); ++i) {
                                          for (int r = 0; r < l.Blocks[i].RecordCount; ++r)
                                              if (l.Blocks[i].Number <= keep)
                                                  kept.push_back(survivors[static_cast<std::size_t>(
                                                      first + r)]);
                                          // first advances for dropped blocks too, so later kept
                                          // blocks still map to their own ids.
                                          first += l.Blocks[i].RecordCount;
                                      }
                                      survivors = kept;
                                  },
                                  2, tuvTruncated},
                      TDamageCase{
                          "TruncatedInTheMiddleOfTheChain",
                          [](const fs::path& folder, std::vector<int>& survivors) {
                              // Chain 1 -> 4 -> 2 -> 3, then the file cut after block 3:
                              // blocks 2 and 3 follow a block that is gone.
                              const TLayout l = Layout(folder / "ITEMS.DB");
                              // The relinking below needs the chain to run through blocks 1 to 4
                              // in file order.
                              ASSERT_GE(l.Blocks.size(), 4u);
                              for (std::uint16_t i = 0; i < 4; ++i)
                                  ASSERT_EQ(l.Blocks[i].Number, i + 1);
                              TFileBytes db(folder / "ITEMS.DB");
                              // Rewrites a block's next and previous block numbers, the first two
                              // 16-bit values at the block's start.
                              auto link = [&](std::size_t chainIndex, std::uint16_t next,
                                              std::uint16_t previous) {
                                  auto* p = db.At(static_cast<std::size_t>(l.Offset(chainIndex)));
                                  pdx::PutU16(p, next);
                                  pdx::PutU16(p + 2, previous);
                              };
                              // Gives the chain 1 -> 4 -> 2 -> 3 with matching back links, so
                              // block 4, which the cut removes, sits between block 1 and the
                              // blocks that survive.
                              link(0, 4, 0);
                              link(3, 2, 1);
                              link(1, 3, 4);
                              link(2, 0, 2);
                              pdx::PutU16(db.At(0x10), 3); // the last block
                              // Keeps the header and blocks 1 to 3; Save writes only what remains.
                              db.Bytes.resize(l.Header.HeaderSize + 3u * l.Header.BlockSize);
                              db.Save();
                              // By the assertion above, chain entries 0 to 2 are blocks 1 to 3,
                              // and they hold the lowest ids in order, so the survivors are the
                              // first ids. The rebuild must find blocks 2 and 3 although the chain
                              // reaches them only through the missing block.
                              const int kept = l.Blocks[0].RecordCount + l.Blocks[1].RecordCount +
                                               l.Blocks[2].RecordCount;
                              survivors.resize(static_cast<std::size_t>(kept));
                          },
                          2, tuvBlockOutOfRange},
                      TDamageCase{"ChainCut",
                                  [](const fs::path& folder, std::vector<int>&) {
                                      const TLayout l = Layout(folder / "ITEMS.DB");
                                      TFileBytes db(folder / "ITEMS.DB");
                                      // Zeroes the next block number of the chain's second block,
                                      // ending the chain there. survivors stays whole, so the
                                      // rebuild must still reach the blocks past the cut.
                                      pdx::PutU16(db.At(static_cast<std::size_t>(l.Offset(1))), 0);
                                      db.Save();
                                  },
                                  2, tuvChainBroken},
                      TDamageCase{"ChainPointsOutside",
                                  [](const fs::path& folder, std::vector<int>&) {
                                      const TLayout l = Layout(folder / "ITEMS.DB");
                                      TFileBytes db(folder / "ITEMS.DB");
                                      // Gives the chain's first block a next block number past the
                                      // end of the file; every record must still come back.
                                      pdx::PutU16(db.At(static_cast<std::size_t>(l.Offset(0))),
                                                  0x7000);
                                      db.Save();
                                  },
                                  2, tuvBlockOutOfRange},
                      TDamageCase{"PrimaryIndexDeleted",
                                  [](const fs::path& folder, std::vector<int>&) {
                                      // The rebuild must recover every record from the data file
                                      // alone.
                                      fs::remove(folder / "ITEMS.PX");
                                  },
                                  2, tuvPrimaryIndexMissing},
                      TDamageCase{"PrimaryIndexStale",
                                  [](const fs::path& folder, std::vector<int>& survivors) {
                                      // The index of before the first record was deleted.
                                      fs::copy_file(folder / "ITEMS.PX", folder / "OLD.PX");
                                      // Deleting through the engine updates ITEMS.PX; putting the
                                      // saved copy back leaves an index that still lists the
                                      // deleted record.
                                      pdx::TTable t;
                                      t.SetDatabaseName(folder);
                                      t.SetTableName("ITEMS");
                                      t.Open();
                                      // First on the primary index is id 1, the id erased from
                                      // survivors and counted in Deleted.
                                      t.First();
                                      t.Delete();
                                      t.Close();
                                      fs::copy_file(folder / "OLD.PX", folder / "ITEMS.PX",
                                                    fs::copy_options::overwrite_existing);
                                      survivors.erase(survivors.begin());
                                  },
                                  2, tuvIndexOutOfDate, 1},
                      TDamageCase{"SecondaryIndexFileDeleted",
                                  [](const fs::path& folder, std::vector<int>&) {
                                      // Losing a secondary index file is reported at level 1,
                                      // below the level 2 of primary index and data damage.
                                      fs::remove(folder / "ITEMS.YG0");
                                  },
                                  1, tuvSecondaryFileMissing},
                      TDamageCase{"SecondaryIndexStale",
                                  [](const fs::path& folder, std::vector<int>&) {
                                      TFileBytes xg(folder / "ITEMS.XG0");
                                      // Overwrites a 32-bit value in ITEMS.XG0 with 1495, five
                                      // below the record count. Verification must report this as
                                      // an out-of-date index at level 1.
                                      pdx::PutU32(xg.At(0x06), kRecords - 5);
                                      xg.Save();
                                  },
                                  1, tuvIndexOutOfDate},
                      TDamageCase{"RecordCountWrong",
                                  [](const fs::path& folder, std::vector<int>&) {
                                      TFileBytes db(folder / "ITEMS.DB");
                                      // Writes 1507 into the data file's header at this offset; it
                                      // is reported at level 1, and no record is lost.
                                      pdx::PutU32(db.At(0x06), kRecords + 7);
                                      db.Save();
                                  },
                                  1, tuvRecordCount},
                      TDamageCase{"DuplicateKeyForcedIn",
                                  [](const fs::path& folder, std::vector<int>& survivors) {
                                      const TLayout l = Layout(folder / "ITEMS.DB");
                                      TFileBytes db(folder / "ITEMS.DB");
                                      // The second record of the first block takes the first one's
                                      // id.
                                      const std::size_t first =
                                          static_cast<std::size_t>(l.Offset(0)) + 6;
                                      // Records start 6 bytes into a block, past the link values,
                                      // and ID is the first field. Copying the first record's
                                      // first 4 bytes one record further on gives the second
                                      // record id 1, while it keeps the name of id 2.
                                      std::memcpy(db.At(first + l.Header.RecordSize), db.At(first),
                                                  4);
                                      db.Save();
                                      // The second record loses: id 2 leaves survivors, and the
                                      // rebuild counts it as unsaved.
                                      survivors.erase(survivors.begin() + 1);
                                  },
                                  2, tuvDuplicateKey},
                      TDamageCase{"BlobPointerIntoNowhere",
                                  [](const fs::path& folder, std::vector<int>&) {
                                      const TLayout l = Layout(folder / "ITEMS.DB");
                                      TFileBytes db(folder / "ITEMS.DB");
                                      // Record 10 (id 10) holds a note in the blob file.
                                      const std::size_t record =
                                          static_cast<std::size_t>(l.Offset(0)) + 6 +
                                          9u * l.Header.RecordSize;
                                      // NOTE is the third field; the value is written 10 bytes
                                      // before the field's end. survivors stays whole because the
                                      // record itself must come back, with its note cleared, as
                                      // the blob test further down checks.
                                      const pdx::TFieldDesc& note = l.Header.Fields[2];
                                      pdx::PutU32(db.At(record + note.Offset + note.Size - 10),
                                                  0x7FFFFF00u);
                                      db.Save();
                                  },
                                  2, tuvBlobPointer}),
    [](const ::testing::TestParamInfo<TDamageCase>& info) { return info.param.Name; });

// Applies the same forced duplicate as DuplicateKeyForcedIn. The first record keeps id 1 in the
// rebuilt table. The second, now also id 1, lands in KEYVIOL with its own NAME, NameOf(2), which
// tells the two apart.
TEST(TableUtil, DuplicateKeysGoToTheKeyViolationTable) {
    TScratchDir dir;
    MakeItems(dir.Path());
    const TLayout l = Layout(dir / "ITEMS.DB");
    TFileBytes db(dir / "ITEMS.DB");
    const std::size_t first = static_cast<std::size_t>(l.Offset(0)) + 6;
    std::memcpy(db.At(first + l.Header.RecordSize), db.At(first), 4);
    db.Save();
    ASSERT_EQ(Rebuild(dir.Path(), "ITEMS", dir / "ITEMS"), tuOK);
    pdx::TTable kv;
    kv.SetDatabaseName(dir.Path());
    kv.SetTableName("KEYVIOL");
    kv.Open();
    ASSERT_EQ(kv.RecordCount(), 1);
    EXPECT_EQ(kv.FieldByName("ID").AsInteger(), 1);
    EXPECT_EQ(kv.FieldByName("NAME").AsString(), NameOf(2));
}

// Applies the same blob damage as BlobPointerIntoNowhere. The record is kept, so nothing is
// unsaved, but its note is lost, which counts it as Incomplete and writes it to PROBLEM.
TEST(TableUtil, UnreadableBlobIsClearedAndTheRecordNotedAsAProblem) {
    TScratchDir dir;
    MakeItems(dir.Path());
    const TLayout l = Layout(dir / "ITEMS.DB");
    TFileBytes db(dir / "ITEMS.DB");
    const pdx::TFieldDesc& note = l.Header.Fields[2];
    const std::size_t record = static_cast<std::size_t>(l.Offset(0)) + 6 + 9u * l.Header.RecordSize;
    pdx::PutU32(db.At(record + note.Offset + note.Size - 10), 0x7FFFFF00u);
    db.Save();
    TRebuildCounts lost;
    ASSERT_EQ(Rebuild(dir.Path(), "ITEMS", dir / "ITEMS", &lost), tuOK);
    EXPECT_EQ(lost.Incomplete, 1);
    EXPECT_EQ(lost.Unsaved(), 0);

    pdx::TTable t;
    t.SetDatabaseName(dir.Path());
    t.SetTableName("ITEMS");
    t.Open();
    ASSERT_TRUE(t.FindKey({pdx::TKeyValue(10)}));
    EXPECT_TRUE(t.FieldByName("NOTE").IsNull());
    // Id 20 also has a blob note and keeps it, so only the damaged pointer's note was cleared.
    ASSERT_TRUE(t.FindKey({pdx::TKeyValue(20)}));
    EXPECT_EQ(t.FieldByName("NOTE").AsString(), kLongNote);
    pdx::TTable problems;
    problems.SetDatabaseName(dir.Path());
    problems.SetTableName("PROBLEM");
    problems.Open();
    ASSERT_EQ(problems.RecordCount(), 1);
    EXPECT_EQ(problems.FieldByName("ID").AsInteger(), 10);
}

// Each case gets its own folder and table. The header damage is reported at level 4, above
// anything the data and index cases reach, and the missing blob file at level 2. Only the first
// error row is checked.
TEST(TableUtil, UnreadableHeaderAndLostBlobFile) {
    struct TCase {
        const char* Name;
        std::function<void(const fs::path&)> Damage;
        int Level, ErrorNo;
    };
    const TCase cases[] = {
        {"field count zeroed",
         [](const fs::path& folder) {
             TFileBytes db(folder / "ITEMS.DB");
             // Zeroes the 16-bit value the case label calls the field count.
             pdx::PutU16(db.At(0x21), 0);
             db.Save();
         },
         4, tuvHeaderCorrupt},
        {"blob file gone", [](const fs::path& folder) { fs::remove(folder / "ITEMS.MB"); }, 2,
         tuvBlobFileMissing},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TScratchDir dir;
        MakeItems(dir.Path());
        c.Damage(dir.Path());
        int level = -1;
        ASSERT_EQ(Verify(dir / "ITEMS", dir / "ERR", 0, level), tuOK);
        EXPECT_EQ(level, c.Level);
        const auto rows = ErrorRows(dir / "ERR");
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].ErrorNo, c.ErrorNo);
    }
}

// With the same header damage, neither counting nor rebuilding gets past the header. Even with a
// description given by hand, the rebuild answers tuErrUnreadable, the data file stays byte for
// byte as it was, and no backup exists.
TEST(TableUtil, HeaderThatCannotBeReadRefusesTheRebuildAndKeepsTheFile) {
    TScratchDir dir;
    MakeItems(dir.Path());
    TFileBytes db(dir / "ITEMS.DB");
    pdx::PutU16(db.At(0x21), 0);
    db.Save();
    TUSession session = 0;
    ASSERT_EQ(TUInit(session), tuOK);
    TCRTblCounts counts;
    EXPECT_EQ(TUGetCRTblDescCount(session, dir / "ITEMS", counts), tuErrUnreadable);
    TCRTblDesc desc;
    desc.Fields = {{"ID", pdx::TFieldType::Long, 0, true}};
    EXPECT_EQ(TURebuildTable(session, dir / "ITEMS", "PARADOX", dir / "ITEMS_", dir / "KV",
                             dir / "PR", desc),
              tuErrUnreadable);
    TUExit(session);
    // db still holds the damaged bytes saved above, so this compares against the damaged file, not
    // the one first made.
    EXPECT_EQ(TFileBytes(dir / "ITEMS.DB").Bytes, db.Bytes);
    EXPECT_FALSE(fs::exists(dir / "ITEMS_.DB"));
}

// Removing the .PX gives each verification one error row. Option 1 creates ERR on the first call
// and adds to it on the second, giving two rows; option 0 then empties it first, leaving one. The
// table may be named with or without .DB.
TEST(TableUtil, ErrorTableCollectsTablesWithOptionOneAndStartsAfreshWithZero) {
    TScratchDir dir;
    MakeItems(dir.Path());
    fs::remove(dir / "ITEMS.PX");
    int level = 0;
    ASSERT_EQ(Verify(dir / "ITEMS", dir / "ERR", 1, level), tuOK); // made when absent
    ASSERT_EQ(Verify(dir / "ITEMS.DB", dir / "ERR", 1, level), tuOK);
    EXPECT_EQ(ErrorRows(dir / "ERR").size(), 2u);
    ASSERT_EQ(Verify(dir / "ITEMS", dir / "ERR", 0, level), tuOK);
    EXPECT_EQ(ErrorRows(dir / "ERR").size(), 1u);
}

TEST(TableUtil, CallFailuresAnswerCodesWithTexts) {
    TScratchDir dir;
    // level starts at 7 to show that a failed call still resets it to 0.
    int level = 7;
    // 12345 was never handed out by TUInit, so it names no session.
    EXPECT_EQ(TUVerifyTable(12345, dir / "X", "PARADOX", dir / "ERR", "", 0, level),
              tuErrNoSession);
    EXPECT_EQ(level, 0);
    // A missing table and a missing folder get different codes.
    EXPECT_EQ(Verify(dir / "MISSING", dir / "ERR", 0, level), pdx::errNoSuchFile);
    EXPECT_EQ(Verify(dir / "sub" / "MISSING", dir / "ERR", 0, level), pdx::errNoSuchPath);
    TUSession session = 0;
    ASSERT_EQ(TUInit(session), tuOK);
    // A driver name other than PARADOX is refused with tuErrDriver even in a valid session.
    EXPECT_EQ(TUVerifyTable(session, dir / "X", "DBASE", dir / "ERR", "", 0, level), tuErrDriver);
    EXPECT_EQ(TUExit(session), tuOK);
    // A session ends once; a second TUExit on it fails.
    EXPECT_EQ(TUExit(session), tuErrNoSession);

    EXPECT_EQ(TUGetErrorString(tuvIndexOutOfDate), "Index is out of date");
    EXPECT_EQ(TUGetErrorString(pdx::errNoSuchFile), "Table does not exist");
    // Codes without a text come back with the number in hexadecimal after a dollar sign.
    EXPECT_EQ(TUGetErrorString(0x1234), "Unknown error $1234");
}

// A plain Open by another handle holds the table. The rebuild answers errTableLocked and leaves
// the file, the open handle and the backup name alone.
TEST(TableUtil, TableOpenElsewhereIsNotRebuilt) {
    TScratchDir dir;
    MakeItems(dir.Path());
    const std::string before = TFileBytes(dir / "ITEMS.DB").Bytes;
    pdx::TTable open;
    open.SetDatabaseName(dir.Path());
    open.SetTableName("ITEMS");
    open.Open();
    EXPECT_EQ(Rebuild(dir.Path(), "ITEMS", dir / "ITEMS"), pdx::errTableLocked);
    EXPECT_TRUE(open.FindKey({pdx::TKeyValue(7)}));
    open.Close();
    EXPECT_EQ(TFileBytes(dir / "ITEMS.DB").Bytes, before);
    EXPECT_FALSE(fs::exists(dir / "ITEMS_.DB"));
}

// The description puts NAME before ID and keys ID, which cannot be created, so the rebuild fails
// with tuErrCreate. The checks afterwards show data file, primary index and records as before, and
// no backup left.
TEST(TableUtil, FailedRebuildPutsTheOriginalBack) {
    TScratchDir dir;
    MakeItems(dir.Path());
    const std::string before = TFileBytes(dir / "ITEMS.DB").Bytes;
    TUSession session = 0;
    ASSERT_EQ(TUInit(session), tuOK);
    TCRTblDesc desc;
    // A primary key on a field that is not the leading one cannot be made.
    desc.Fields = {{"NAME", pdx::TFieldType::Alpha, 24, false},
                   {"ID", pdx::TFieldType::Long, 0, true}};
    desc.Indexes = {{"", "ID", pdx::ixPrimary | pdx::ixUnique}};
    EXPECT_EQ(TURebuildTable(session, dir / "ITEMS", "PARADOX", dir / "ITEMS_", dir / "KV",
                             dir / "PR", desc),
              tuErrCreate);
    TUExit(session);
    EXPECT_EQ(TFileBytes(dir / "ITEMS.DB").Bytes, before);
    EXPECT_TRUE(fs::exists(dir / "ITEMS.PX"));
    EXPECT_FALSE(fs::exists(dir / "ITEMS_.DB"));
    EXPECT_EQ(ReadIds(dir.Path()), AllIds());
}

// The real tables of the sample folders, written by the original engine,
// verify without damage (apart from companion files the samples lack).
TEST(TableUtil, OriginalEngineTablesVerifyClean) {
    // Every .DB under the sample folder is verified, subfolders included.
    const fs::path samples = ZT_SAMPLES_DIR;
    ASSERT_TRUE(fs::is_directory(samples / "paradox")) << "sample tables not found at " << samples;
    TScratchDir dir;
    int verified = 0;
    for (const auto& entry : fs::recursive_directory_iterator(samples)) {
        std::string ext = entry.path().extension().string();
        // Upper-cases the extension so .db and .DB both match.
        for (char& c : ext)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (ext != ".DB")
            continue;
        int level = -1;
        const int result = Verify(entry.path(), dir / "ERR", 0, level);
        // A table that answers errPassword is skipped and not counted.
        if (result == pdx::errPassword)
            continue;
        SCOPED_TRACE(entry.path().string());
        ASSERT_EQ(result, tuOK);
        // Some samples come without their primary index or blob file, and
        // events.xg0 counts 16 of its table's 23 records.
        for (const TErrorRow& row : ErrorRows(dir / "ERR"))
            if (row.ErrorNo != tuvPrimaryIndexMissing && row.ErrorNo != tuvBlobFileMissing &&
                (row.ErrorNo != tuvIndexOutOfDate || row.Level != 1))
                ADD_FAILURE() << "error " << row.ErrorNo << " at level " << row.Level;
        // Counting the verified tables makes sure the walk found the samples and did not pass on
        // an empty folder.
        ++verified;
    }
    EXPECT_GT(verified, 50);
}

// Tables of the original engine rebuilt: every record keeps every value, of
// every field type, blobs included.
TEST(TableUtil, OriginalEngineTablesRebuildWithEveryValue) {
    // Copies every file sharing the table's stem into a fresh folder and keeps copies of the data
    // and blob files as ORIGINAL. It then rebuilds and compares the rebuilt table record by record
    // and field by field against the copy read directly.
    const fs::path samples = fs::path(ZT_SAMPLES_DIR) / "paradox";
    ASSERT_TRUE(fs::is_directory(samples)) << "sample tables not found at " << samples;
    for (const char* name : {"TypSammlung", "biolife"}) {
        SCOPED_TRACE(name);
        TScratchDir dir;
        for (const auto& entry : fs::directory_iterator(samples))
            if (entry.path().stem() == name)
                fs::copy_file(entry.path(), dir / entry.path().filename().string());
        // FindFileNoCase finds the data file whatever the case of its name.
        const fs::path db = pdx::FindFileNoCase(dir.Path(), std::string(name) + ".DB");
        fs::copy_file(db, dir / "ORIGINAL.DB");
        // The blob file may carry a lower- or upper-case extension.
        if (fs::exists(dir / (std::string(name) + ".mb")))
            fs::copy_file(dir / (std::string(name) + ".mb"), dir / "ORIGINAL.MB");
        if (fs::exists(dir / (std::string(name) + ".MB")))
            fs::copy_file(dir / (std::string(name) + ".MB"), dir / "ORIGINAL.MB");
        ASSERT_EQ(Rebuild(dir.Path(), name, dir / name), tuOK);

        // The reader reads the untouched copy directly, and the loop advances it in step with the
        // rebuilt table, so the two must yield records in the same order as well as the same
        // count.
        pdx::TTableReader original(dir / "ORIGINAL.DB");
        pdx::TTable rebuilt;
        rebuilt.SetDatabaseName(dir.Path());
        rebuilt.SetTableName(name);
        rebuilt.Open();
        // TypSammlung's picture on its first field came along.
        EXPECT_EQ(rebuilt.Validity().Fields[0].Picture,
                  name == std::string("TypSammlung") ? "###-####" : "");
        ASSERT_EQ(rebuilt.RecordCount(), original.RecordCount());
        original.First();
        for (rebuilt.First(); !rebuilt.Eof(); rebuilt.Next(), original.Next()) {
            for (int f = 0; f < rebuilt.FieldCount(); ++f) {
                SCOPED_TRACE(rebuilt.Fields(f).FieldName());
                // Blob fields are compared as raw bytes, every other type by its string form.
                if (pdx::IsBlobType(rebuilt.Fields(f).DataType()))
                    EXPECT_EQ(rebuilt.Fields(f).AsBlob(), original.GetBlob(f));
                else
                    EXPECT_EQ(rebuilt.Fields(f).AsString(), original.GetString(f));
            }
        }
    }
}

// Required fields survive a rebuild; a record that leaves one blank goes to
// the problem table, not to the key violations.
TEST(TableUtil, RebuildKeepsRequiredFields) {
    // Builds a three-row table by hand, then adds a rule that one stored row breaks.
    TScratchDir dir;
    pdx::TTable t;
    t.SetDatabaseName(dir.Path());
    t.SetTableName("PEOPLE");
    t.FieldDefs() = {{"ID", pdx::TFieldType::Long, 0, true},
                     {"NAME", pdx::TFieldType::Alpha, 20, false}};
    t.IndexDefs() = {{"", "ID", pdx::ixPrimary | pdx::ixUnique}};
    t.CreateTable();
    t.SetExclusive(true);
    t.Open();
    // Row 2 is posted with NAME blank, which is allowed while NAME is not yet required.
    for (int id = 1; id <= 3; ++id) {
        t.Append();
        t.FieldByName("ID").SetAsInteger(id);
        if (id != 2)
            t.FieldByName("NAME").SetAsString("N" + std::to_string(id));
        t.Post();
    }
    // Made required after the rows were written: row 2 breaks the check.
    pdx::TValidity checks = t.Validity();
    // Fields[1] is NAME; setting Validity after the rows leaves row 2 breaking the new rule on
    // disk.
    checks.Fields[1].Required = true;
    t.SetValidity(checks);
    t.Close();

    // Row 2 fails the required check during the rebuild and goes to PROBLEM; KEYVIOL is never
    // created because no key clashes.
    ASSERT_EQ(Rebuild(dir.Path(), "PEOPLE", dir / "PEOPLE"), tuOK);
    auto ids = [&](const std::string& name) {
        pdx::TTable table;
        table.SetDatabaseName(dir.Path());
        table.SetTableName(name);
        table.Open();
        std::vector<int> found;
        for (table.First(); !table.Eof(); table.Next())
            found.push_back(table.FieldByName("ID").AsInteger());
        return found;
    };
    EXPECT_EQ(ids("PEOPLE"), (std::vector<int>{1, 3}));
    EXPECT_EQ(ids("PROBLEM"), (std::vector<int>{2}));
    EXPECT_FALSE(fs::exists(dir / "KEYVIOL.DB"));
    pdx::TTable rebuilt;
    rebuilt.SetDatabaseName(dir.Path());
    rebuilt.SetTableName("PEOPLE");
    rebuilt.Open();
    // Fields[0] is required from its definition and Fields[1] from the changed validity; both must
    // carry over.
    EXPECT_TRUE(rebuilt.Validity().Fields[0].Required);
    EXPECT_TRUE(rebuilt.Validity().Fields[1].Required);
}

// A real table whose data and primary index files were cut after their last
// records: the engine reads them, verify reports both short files, and the
// rebuild writes them whole with every record.
TEST(TableUtil, FilesCutAfterTheirRecordsAreReportedAndRepaired) {
    // Only the data file and its primary index are copied.
    const fs::path corpus = fs::path(ZT_SAMPLES_DIR) / "paradox-corpus" /
                            "delphi-pascal-archive+database-samples" / "DataBase_Samples" /
                            "_my_data";
    ASSERT_TRUE(fs::is_directory(corpus)) << "corpus not found at " << corpus;
    TScratchDir dir;
    for (const char* name : {"Calcul.db", "Calcul.PX"})
        fs::copy_file(corpus / name, dir / name);
    const pdx::TTableHeader dh = pdx::ReadHeader(dir / "Calcul.db");
    // Cuts the data file right after its last record: header, 6 bytes of block header, then
    // RecordCount records. With a 2048-byte header, 5 records of 20 bytes would leave 2048 + 6 +
    // 100 = 2154 bytes; all records must sit in the first block for this to end after the last
    // one.
    fs::resize_file(dir / "Calcul.db", dh.HeaderSize + 6u + dh.RecordCount * dh.RecordSize);
    const pdx::TTableHeader ph = pdx::ReadHeader(dir / "Calcul.PX");
    // The primary index keeps its header, the block's 6 bytes and one index record.
    fs::resize_file(dir / "Calcul.PX", ph.HeaderSize + 6u + ph.RecordSize);

    int level = -1;
    ASSERT_EQ(Verify(dir / "Calcul.db", dir / "ERR", 0, level), tuOK);
    EXPECT_EQ(level, 2);
    int truncated = 0; // the data file and its primary index
    for (const TErrorRow& row : ErrorRows(dir / "ERR"))
        truncated += row.ErrorNo == tuvTruncated ? 1 : 0;
    EXPECT_EQ(truncated, 2);

    // Removes the first error table before the rebuild, so the later verification starts with no
    // ERR.DB.
    fs::remove(dir / "ERR.DB");
    ASSERT_EQ(Rebuild(dir.Path(), "Calcul", dir / "Calcul"), tuOK);
    pdx::TDataFile data(pdx::FindFileNoCase(dir.Path(), "Calcul.db"));
    // After the rebuild the data file holds whole blocks again, so it is no longer short, and it
    // keeps the 5 records.
    EXPECT_FALSE(data.IsShort());
    EXPECT_EQ(data.RecordCount(), 5);
    // Its keys (from 0x80 on) keep the byte order of the table's sort order.
    EXPECT_EQ(data.Header().SortOrderName, "DBWINUS0");
    ASSERT_EQ(Verify(dir / "Calcul.db", dir / "ERR", 0, level), tuOK);
    EXPECT_EQ(level, 0);
}
