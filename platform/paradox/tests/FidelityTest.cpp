// Files our engine writes against the files the original engine wrote for the
// same tables: real tables are opened, rewritten whole (Pack) and their
// primary and secondary index files compared with the originals.
#include "TestFiles.h"
#include <FileBytes.h>
#include <PxlibCheck.h>
#include <ScratchDir.h>
#include <pdx/DataFile.h>
#include <pdx/Table.h>

#include <gtest/gtest.h>

using namespace pdx;

namespace {

struct TEntry {
    std::string Key;
    int Block, Count;
    bool operator==(const TEntry&) const = default;
};

// The entries of an index-tree file (.PX, .YGn), block by block.
std::vector<TEntry> IndexEntries(const std::filesystem::path& file, TTableHeader& h) {
    h = ReadHeader(file);
    std::string bytes = ReadFileBytes(file);
    std::vector<TEntry> entries;
    const std::size_t keySize = h.RecordSize - 6u;
    for (std::size_t b = 0; b < h.FileBlocks; ++b) {
        const auto* block =
            reinterpret_cast<const std::uint8_t*>(bytes.data()) + h.HeaderSize + b * h.BlockSize;
        int count = BlockRecordCount(block, h.RecordSize, h.BlockSize);
        for (int i = 0; i < count; ++i) {
            const std::uint8_t* e = block + 6 + i * h.RecordSize;
            std::int16_t blockNo = 0, n = 0;
            DecodeShort(e + keySize, blockNo);
            DecodeShort(e + keySize + 2, n);
            entries.push_back({std::string(reinterpret_cast<const char*>(e), keySize), blockNo, n});
        }
    }
    return entries;
}

// The records of a file, without the last drop bytes of each.
std::vector<std::string> Records(const std::filesystem::path& file, std::size_t drop = 0) {
    TTableReader reader(file);
    std::vector<std::string> records;
    for (reader.First(); !reader.Eof(); reader.Next())
        records.emplace_back(reinterpret_cast<const char*>(reader.RecordData()),
                             reader.Header().RecordSize - drop);
    return records;
}

// Every record of a secondary index file names, in its last field, the data
// block that holds the record it indexes.
void ExpectBlockNumbersPointHome(const std::filesystem::path& xg, const std::filesystem::path& db) {
    TDataFile data(db);
    std::vector<std::vector<std::string>> blocks(data.Header().FileBlocks + 1u);
    std::vector<std::uint8_t> buffer;
    for (const TBlockInfo& b : data.Blocks()) {
        data.ReadBlock(b.Number, buffer);
        for (int i = 0; i < b.RecordCount; ++i)
            blocks[b.Number].emplace_back(reinterpret_cast<const char*>(buffer.data()) + 6 +
                                              i * data.Header().RecordSize,
                                          data.Header().RecordSize);
    }
    TTableReader index(xg);
    const TTableHeader& h = index.Header();
    for (index.First(); !index.Eof(); index.Next()) {
        std::int16_t block = 0;
        ASSERT_TRUE(DecodeShort(index.RecordData() + h.RecordSize - 2, block));
        ASSERT_GT(block, 0);
        ASSERT_LT(static_cast<std::size_t>(block), blocks.size());
        // The primary key fields of the index record, found among the block's records.
        bool found = false;
        for (const std::string& record : blocks[static_cast<std::size_t>(block)]) {
            bool same = true;
            for (std::size_t f = 0; f + 1 < h.Fields.size() && same; ++f) {
                const int at = data.Header().FieldIndex(h.Fields[f].Name);
                same = at >= 0 &&
                       std::memcmp(record.data() +
                                       data.Header().Fields[static_cast<std::size_t>(at)].Offset,
                                   index.RecordData() + h.Fields[f].Offset, h.Fields[f].Size) == 0;
            }
            found = found || same;
        }
        EXPECT_TRUE(found) << "index record not in block " << block;
    }
}

void CopyTable(const std::filesystem::path& from, const std::string& stem,
               const std::filesystem::path& to) {
    for (const auto& e : std::filesystem::directory_iterator(from)) {
        const std::string name = e.path().filename().string();
        if (name.size() > stem.size() && name.compare(0, stem.size() + 1, stem + ".") == 0)
            std::filesystem::copy_file(e.path(), to / name);
    }
}

void Pack(const std::filesystem::path& folder, const std::string& name) {
    TTable t;
    t.SetDatabaseName(folder);
    t.SetTableName(name);
    t.SetExclusive(true);
    t.Open();
    t.Pack();
    t.Close();
}

// The marks the original engine writes, unchanged, in the header of every
// data and .XGn file: 0x3E, 0x3F and 0x56 at every level, 0x58..0x5B from
// level 4 up (level 3 starts its field descriptors there).
void ExpectSameHeaderMarks(const std::filesystem::path& ours, const std::filesystem::path& theirs) {
    const std::string a = ReadFileBytes(ours), b = ReadFileBytes(theirs);
    ASSERT_TRUE(a.size() >= 0x78 && b.size() >= 0x78);
    std::vector<std::size_t> marks{0x3E, 0x3F, 0x56};
    if (ReadHeader(theirs).Level() >= 4)
        marks.insert(marks.end(), {0x58, 0x59, 0x5A, 0x5B});
    for (const std::size_t at : marks)
        EXPECT_EQ(a[at], b[at]) << "header byte " << at;
}

void ExpectSameFields(const TTableHeader& ours, const TTableHeader& theirs) {
    ASSERT_EQ(ours.Fields.size(), theirs.Fields.size());
    for (std::size_t i = 0; i < ours.Fields.size(); ++i) {
        EXPECT_EQ(ours.Fields[i].Name, theirs.Fields[i].Name);
        EXPECT_EQ(ours.Fields[i].Type, theirs.Fields[i].Type);
        EXPECT_EQ(ours.Fields[i].Size, theirs.Fields[i].Size);
    }
}

// A new table NOTES in folder, keyed by ID with a memo TEXT of 10 bytes in
// the record, opened: its blobs go to NOTES.MB.
void OpenNewNotesTable(TTable& t, const std::filesystem::path& folder) {
    t.SetDatabaseName(folder);
    t.SetTableName("NOTES");
    t.FieldDefs() = {{"ID", TFieldType::Long}, {"TEXT", TFieldType::Memo, 10}};
    t.IndexDefs() = {{"NOTES", "ID", ixPrimary | ixUnique}};
    t.CreateTable();
    t.Open();
}

} // namespace

TEST(Fidelity, TypSammlungRewrittenKeepsItsDataAndPrimaryIndex) {
    PDX_REQUIRE_SAMPLES();
    TScratchDir dir;
    CopyTable(pdxtest::ParadoxSamples(), "TypSammlung", dir.Path());
    const auto original = pdxtest::ParadoxSamples() / "TypSammlung";
    Pack(dir.Path(), "TypSammlung");

    TTableHeader ours = ReadHeader(dir / "TypSammlung.DB"),
                 theirs = ReadHeader(original.string() + ".DB");
    ExpectSameFields(ours, theirs);
    EXPECT_EQ(ours.RecordSize, theirs.RecordSize);
    EXPECT_EQ(ours.FileType, theirs.FileType);
    EXPECT_EQ(ours.KeyFieldCount, theirs.KeyFieldCount);
    EXPECT_EQ(ours.FileVersionId, theirs.FileVersionId);
    EXPECT_EQ(ours.BlockSize, theirs.BlockSize);
    EXPECT_EQ(ours.CodePage, theirs.CodePage);
    EXPECT_EQ(ours.SortOrder, theirs.SortOrder);
    EXPECT_EQ(ours.SortOrderName, theirs.SortOrderName);
    EXPECT_EQ(ours.AutoInc, theirs.AutoInc);
    EXPECT_EQ(ours.HeaderSize, theirs.HeaderSize);
    ExpectSameHeaderMarks(dir / "TypSammlung.DB", original.string() + ".DB");
    EXPECT_EQ(Records(dir / "TypSammlung.DB"), Records(original.string() + ".DB"));
    EXPECT_EQ(pdxtest::CheckBlobs(dir / "TypSammlung.DB"), 1);
    pdxtest::CompareWithPxlib(dir / "TypSammlung.DB");

    TTableHeader px, realPx;
    EXPECT_EQ(IndexEntries(dir / "TypSammlung.PX", px),
              IndexEntries(original.string() + ".PX", realPx));
    EXPECT_EQ(px.FileType, realPx.FileType);
    EXPECT_EQ(px.RecordSize, realPx.RecordSize);
    EXPECT_EQ(px.RecordCount, realPx.RecordCount);
    EXPECT_EQ(px.IndexRoot, realPx.IndexRoot);
    EXPECT_EQ(px.IndexLevels, realPx.IndexLevels);
    EXPECT_EQ(px.HeaderSize, realPx.HeaderSize);
    ExpectSameFields(px, realPx);
}

// The real level-3 tables (unkeyed, 1 KB blocks) rewritten whole keep their
// level, their rows and the marks of the originals' headers.
TEST(Fidelity, LevelThreeTablesRewrittenKeepTheirHeaderMarks) {
    const auto folder = pdxtest::CorpusDir() / "teverett+paradoxReader" / "src" / "test" /
                        "resources" / "examples" / "PCLDATA";
    PDX_REQUIRE_SAMPLE(folder);
    int tables = 0;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        if (item.path().extension() != ".DB")
            continue;
        const std::string stem = item.path().stem().string();
        SCOPED_TRACE(stem);
        TScratchDir dir;
        CopyTable(folder, stem, dir.Path());
        Pack(dir.Path(), stem);
        const TTableHeader ours = ReadHeader(dir / (stem + ".DB")),
                           theirs = ReadHeader(item.path());
        EXPECT_EQ(theirs.Level(), 3);
        EXPECT_EQ(ours.FileVersionId, theirs.FileVersionId);
        EXPECT_EQ(ours.BlockSize, theirs.BlockSize);
        ExpectSameFields(ours, theirs);
        ExpectSameHeaderMarks(dir / (stem + ".DB"), item.path());
        EXPECT_EQ(Records(dir / (stem + ".DB")), Records(item.path()));
        pdxtest::CompareWithPxlib(dir / (stem + ".DB"));
        ++tables;
    }
    EXPECT_EQ(tables, 10);
}

// A blob file we create starts with the header the original engine writes
// (up to 0x38, where it lists blocks with free space: a file of ours lists
// none, as a real file whose blobs each fill blocks of their own).
TEST(Fidelity, NewBlobFileHasTheOriginalsHeader) {
    PDX_REQUIRE_SAMPLES();
    TScratchDir dir;
    TTable t;
    OpenNewNotesTable(t, dir.Path());
    t.Insert();
    t.Fields(0).SetAsInteger(1);
    t.Fields(1).SetAsString(std::string(100, 'n'));
    t.Post();
    t.Close();
    const std::string ours = ReadFileBytes(dir / "NOTES.MB");
    ASSERT_GE(ours.size(), 4096u);
    EXPECT_EQ(ours.substr(0, 0x38),
              ReadFileBytes(pdxtest::ParadoxSamples() / "biolife.mb").substr(0, 0x38));
    const std::string whole =
        ReadFileBytes(pdxtest::CorpusDir() / "delphi-pascal-archive+electro_store_system" /
                      "tables" / "Produtos.MB");
    ASSERT_GE(whole.size(), 4096u);
    EXPECT_EQ(ours.substr(0, 4096), whole.substr(0, 4096));
}

// Where a blob goes in the blob file, by its size, as the original engine
// places the blobs of the real files: into a block shared with others up to
// 2,027 bytes, into blocks of its own from 2,046 bytes on.
TEST(Fidelity, BlobsTakeSharedOrOwnBlocksByTheirSizeAsTheOriginals) {
    struct TPlacement {
        std::size_t Size;
        bool OwnBlock;
    };
    const TPlacement cases[] = {
        {100, false}, {2027, false}, {2046, true}, {2048, true}, {9000, true}};
    TScratchDir dir;
    TTable t;
    OpenNewNotesTable(t, dir.Path());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        t.Insert();
        t.Fields(0).SetAsInteger(static_cast<int>(i));
        t.Fields(1).SetAsString(std::string(cases[i].Size, static_cast<char>('a' + i)));
        t.Post();
    }
    t.Close();
    TTableReader reader(dir / "NOTES.DB");
    const TFieldDesc& memo = reader.Header().Fields[1];
    std::size_t i = 0;
    for (reader.First(); !reader.Eof(); reader.Next(), ++i) {
        ASSERT_LT(i, std::size(cases));
        SCOPED_TRACE(cases[i].Size);
        const TBlobRef ref = ReadBlobRef(reader.RecordData() + memo.Offset, memo.Size);
        EXPECT_EQ(ref.Length, cases[i].Size);
        EXPECT_EQ((ref.Offset & 0xFF) == 0xFF, cases[i].OwnBlock);
        EXPECT_EQ(reader.GetBlob(1), std::string(cases[i].Size, static_cast<char>('a' + i)));
    }
    EXPECT_EQ(i, std::size(cases));
}

// Tables of the corpus with named secondary indexes: our .XGn and .YGn
// against the original engine's, field by field and entry by entry.
TEST(Fidelity, NamedSecondaryIndexesMatchTheOriginals) {
    const auto folder =
        pdxtest::CorpusDir() / "delphi-pascal-archive+electro_store_system" / "tables";
    PDX_REQUIRE_SAMPLE(folder);
    for (const char* stem : {"Produtos", "Clientes", "Entrada", "Historico", "Fornecedores"}) {
        SCOPED_TRACE(stem);
        TScratchDir dir;
        CopyTable(folder, stem, dir.Path());
        Pack(dir.Path(), stem);
        EXPECT_EQ(Records(dir / (std::string(stem) + ".DB")),
                  Records(folder / (std::string(stem) + ".DB")));
        for (int n = 0;
             std::filesystem::exists(folder / (std::string(stem) + ".XG" + std::to_string(n)));
             ++n) {
            const std::string xg = std::string(stem) + ".XG" + std::to_string(n);
            const std::string yg = std::string(stem) + ".YG" + std::to_string(n);
            SCOPED_TRACE(xg);
            TTableHeader ours = ReadHeader(dir / xg), theirs = ReadHeader(folder / xg);
            ExpectSameFields(ours, theirs);
            EXPECT_EQ(ours.FileType, theirs.FileType);
            EXPECT_EQ(ours.RecordSize, theirs.RecordSize);
            EXPECT_EQ(ours.RecordCount, theirs.RecordCount);
            EXPECT_EQ(ours.KeyFieldCount, theirs.KeyFieldCount);
            EXPECT_EQ(ours.IndexFieldNumber, theirs.IndexFieldNumber);
            EXPECT_EQ(ours.FieldNumbers, theirs.FieldNumbers);
            EXPECT_EQ(ours.IndexName, theirs.IndexName);
            EXPECT_EQ(ours.SortOrderName, theirs.SortOrderName);
            EXPECT_EQ(ours.CodePage, theirs.CodePage);
            ExpectSameHeaderMarks(dir / xg, folder / xg);
            // Block numbers differ: ours name the block that holds the record;
            // the original engine's are hints that it does not keep exact as
            // records move between blocks.
            EXPECT_EQ(Records(dir / xg, 2), Records(folder / xg, 2));
            ExpectBlockNumbersPointHome(dir / xg, dir / (std::string(stem) + ".DB"));
            TTableHeader ourY, theirY;
            auto ourEntries = IndexEntries(dir / yg, ourY);
            auto theirEntries = IndexEntries(folder / yg, theirY);
            EXPECT_EQ(ourY.FileType, theirY.FileType);
            EXPECT_EQ(ourY.RecordSize, theirY.RecordSize);
            EXPECT_EQ(ourY.IndexLevels, theirY.IndexLevels);
            ExpectSameFields(ourY, theirY);
            EXPECT_EQ(ourEntries, theirEntries);
        }
    }
}
