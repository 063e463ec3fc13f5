// Cross-check against pxlib, an independent reader of the format. pxlib is
// never given a .MB file (it aborts on them), so blob contents are checked by
// the callers against the blob leaders instead.
#pragma once

#include <pdx/DataFile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifdef ZT_HAVE_PXLIB
extern "C" {
#include <paradox.h>
}
#endif

namespace pdxtest {

#ifdef ZT_HAVE_PXLIB
// Reads every record with pxlib and with our reader, and compares the raw
// records (as sets: the two may walk the blocks differently) and then every
// non-blob field's value as pxlib decodes it against ours.
inline void CompareWithPxlib(const std::filesystem::path& dbFile) {
    SCOPED_TRACE(dbFile.string());
    pdx::TTableReader reader(dbFile);
    const pdx::TTableHeader& h = reader.Header();
    std::vector<std::string> ours;
    for (reader.First(); !reader.Eof(); reader.Next())
        ours.emplace_back(reinterpret_cast<const char*>(reader.RecordData()), h.RecordSize);

    pxdoc_t* doc = PX_new();
    ASSERT_EQ(PX_open_file(doc, dbFile.c_str()), 0);
    ASSERT_EQ(PX_get_num_fields(doc), static_cast<int>(h.Fields.size()));
    ASSERT_EQ(PX_get_recordsize(doc), h.RecordSize);
    ASSERT_EQ(PX_get_num_records(doc), static_cast<int>(reader.RecordCount()));
    pxfield_t* pf = PX_get_fields(doc);
    for (std::size_t i = 0; i < h.Fields.size(); ++i) {
        EXPECT_EQ(std::string(pf[i].px_fname), h.Fields[i].Name);
        EXPECT_EQ(pf[i].px_ftype, static_cast<char>(h.Fields[i].Type));
        EXPECT_EQ(pf[i].px_flen, h.Fields[i].Size);
    }
    std::vector<std::string> theirs;
    std::vector<char> buffer(h.RecordSize);
    for (int r = 0; r < PX_get_num_records(doc); ++r) {
        ASSERT_NE(PX_get_record(doc, r, buffer.data()), nullptr) << "record " << r;
        theirs.emplace_back(buffer.data(), buffer.size());
    }
    auto sortedOurs = ours;
    std::sort(sortedOurs.begin(), sortedOurs.end());
    std::sort(theirs.begin(), theirs.end());
    ASSERT_TRUE(sortedOurs == theirs) << "records differ from pxlib's";

    // Field values, pxlib's decoding against ours, over our records.
    for (const std::string& rec : ours) {
        auto* raw = reinterpret_cast<const std::uint8_t*>(rec.data());
        for (const pdx::TFieldDesc& f : h.Fields) {
            SCOPED_TRACE(f.Name);
            char* p = const_cast<char*>(rec.data()) + f.Offset;
            if (pdx::IsBlobType(f.Type) || f.Type == pdx::TFieldType::Bytes)
                continue;
            if (pdx::FieldIsNull(f, raw)) {
                if (f.Type != pdx::TFieldType::BCD) {
                    EXPECT_TRUE(pdx::IsBlank(raw + f.Offset, f.Size));
                }
                continue;
            }
            switch (f.Type) {
            case pdx::TFieldType::Alpha: {
                char* v = nullptr;
                ASSERT_GT(PX_get_data_alpha(doc, p, f.Size, &v), 0);
                EXPECT_EQ(std::string(v), pdx::FieldString(f, raw));
                doc->free(doc, v);
                break;
            }
            case pdx::TFieldType::Short: {
                short v = 0;
                ASSERT_GT(PX_get_data_short(doc, p, f.Size, &v), 0);
                EXPECT_EQ(v, pdx::FieldInteger(f, raw));
                break;
            }
            case pdx::TFieldType::Long:
            case pdx::TFieldType::AutoInc:
            case pdx::TFieldType::Date:
            case pdx::TFieldType::Time: {
                long v = 0;
                ASSERT_GT(PX_get_data_long(doc, p, f.Size, &v), 0);
                EXPECT_EQ(static_cast<std::int32_t>(v), pdx::FieldInteger(f, raw));
                break;
            }
            case pdx::TFieldType::Number:
            case pdx::TFieldType::Money:
            case pdx::TFieldType::Timestamp: {
                double v = 0;
                ASSERT_GT(PX_get_data_double(doc, p, f.Size, &v), 0);
                EXPECT_EQ(v, pdx::FieldFloat(f, raw));
                break;
            }
            case pdx::TFieldType::Logical: {
                char v = 0;
                ASSERT_GT(PX_get_data_byte(doc, p, 1, &v), 0);
                EXPECT_EQ(v != 0, pdx::FieldBoolean(f, raw));
                break;
            }
            case pdx::TFieldType::BCD: {
                char* v = nullptr;
                ASSERT_GT(PX_get_data_bcd(doc, reinterpret_cast<unsigned char*>(p), f.Decimals, &v),
                          0);
                EXPECT_EQ(std::string(v), pdx::FieldString(f, raw));
                doc->free(doc, v);
                break;
            }
            default:
                break;
            }
        }
    }
    PX_close(doc);
    PX_delete(doc);
}
#endif

// One entry of an index tree as stored: the key, the block it names, the
// records under it.
struct TTreeEntry {
    std::string Key;
    std::uint16_t Block;
    std::uint16_t Count;
};

// Walks the chain of an index tree (.PX, .YGn) from the header's first
// block and checks it is laid out as the original engine lays it out: the
// root first (block 1, the header's root), then every level in key order
// down to the leaves, each upper entry naming the next block of the level
// below with that block's first key and the records under it; the header
// counts the blocks, the entries of every level and the levels, and its
// last block ends the chain. Answers the leaves in order.
inline std::vector<TTreeEntry> CheckTreeChain(const std::filesystem::path& file) {
    SCOPED_TRACE(file.string());
    const pdx::TTableHeader h = pdx::ReadHeader(file);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::filesystem::file_size(file)));
    {
        std::FILE* f = std::fopen(file.c_str(), "rb");
        EXPECT_NE(f, nullptr);
        if (!f)
            return {};
        EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
    if (bytes.size() != h.HeaderSize + std::size_t{h.FileBlocks} * h.BlockSize) {
        ADD_FAILURE() << "the file holds other than the blocks its header counts";
        return {};
    }
    EXPECT_EQ(h.UsedBlocks, h.FileBlocks);
    EXPECT_EQ(h.IndexRoot, 1);
    if (h.RecordCount == 0) {
        EXPECT_EQ(h.IndexLevels, 0);
        EXPECT_EQ(h.FileBlocks, 0);
        return {};
    }
    EXPECT_EQ(h.FirstBlock, 1);
    // The blocks in chain order, each with its entries.
    const std::size_t keySize = h.RecordSize - 6u;
    std::vector<std::uint16_t> chain;
    std::vector<std::vector<TTreeEntry>> blocks;
    std::uint16_t prev = 0;
    for (std::uint16_t n = h.FirstBlock; n != 0 && chain.size() < h.FileBlocks;) {
        if (n > h.FileBlocks) {
            ADD_FAILURE() << "the chain leaves the file at block " << n;
            return {};
        }
        const std::uint8_t* b = bytes.data() + h.HeaderSize + (n - 1u) * std::size_t{h.BlockSize};
        EXPECT_EQ(pdx::GetU16(b + 2), prev) << "block " << n;
        const int count = pdx::GetI16(b + 4) / h.RecordSize + 1;
        std::vector<TTreeEntry> entries;
        for (int i = 0; i < count; ++i) {
            const std::uint8_t* e = b + 6 + static_cast<std::size_t>(i) * h.RecordSize;
            std::int16_t block = 0, records = 0;
            pdx::DecodeShort(e + keySize, block);
            pdx::DecodeShort(e + keySize + 2, records);
            entries.push_back({std::string(reinterpret_cast<const char*>(e), keySize),
                               static_cast<std::uint16_t>(block),
                               static_cast<std::uint16_t>(records)});
        }
        chain.push_back(n);
        blocks.push_back(std::move(entries));
        prev = n;
        n = pdx::GetU16(b);
    }
    EXPECT_EQ(chain.size(), h.FileBlocks) << "blocks chained";
    EXPECT_EQ(chain.empty() ? 0 : chain.back(), h.LastBlock);
    // Level by level from the root: the next blocks of the chain are those
    // the level above names, in its order, until the leaves end it.
    std::vector<std::size_t> level{0}; // the current level's blocks, by place in the chain
    std::size_t entries = blocks[0].size(), next = 1;
    int levels = 1;
    for (; next < chain.size(); ++levels) {
        std::vector<std::size_t> below;
        for (const std::size_t i : level) {
            for (const TTreeEntry& e : blocks[i]) {
                if (next >= chain.size()) {
                    ADD_FAILURE() << "an upper entry names no block of the chain";
                    return {};
                }
                EXPECT_EQ(e.Block, chain[next]);
                std::uint32_t sum = 0;
                for (const TTreeEntry& c : blocks[next])
                    sum += c.Count;
                EXPECT_EQ(e.Count, std::min<std::uint32_t>(sum, 32767));
                EXPECT_EQ(e.Key, blocks[next].front().Key);
                entries += blocks[next].size();
                below.push_back(next++);
            }
        }
        level = std::move(below);
    }
    EXPECT_EQ(levels, h.IndexLevels);
    EXPECT_EQ(entries, h.RecordCount) << "the header counts the entries of every level";
    std::vector<TTreeEntry> leaves;
    for (const std::size_t i : level)
        leaves.insert(leaves.end(), blocks[i].begin(), blocks[i].end());
    return leaves;
}

#ifdef ZT_HAVE_PXLIB
// The leaves of an index tree as pxlib reads them: it reads every entry of
// the chain, and takes every block after the first for a leaf. A .YGn is
// read through a copy that says it is a primary index, which is all pxlib
// reads.
inline std::vector<TTreeEntry> PxlibTreeLeaves(const std::filesystem::path& file) {
    SCOPED_TRACE(file.string());
    std::filesystem::path copy = file;
    if (pdx::ReadHeader(file).FileType != pdx::TFileType::PrimaryIndex) {
        copy = file.parent_path() / (file.filename().string() + ".asPX");
        std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
        std::FILE* f = std::fopen(copy.c_str(), "r+b");
        EXPECT_NE(f, nullptr);
        if (!f)
            return {};
        std::fseek(f, 4, SEEK_SET);
        std::fputc(static_cast<int>(pdx::TFileType::PrimaryIndex), f);
        std::fclose(f);
    }
    pxdoc_t* px = PX_new();
    std::vector<TTreeEntry> leaves;
    EXPECT_EQ(PX_open_file(px, copy.c_str()), 0);
    EXPECT_EQ(PX_read_primary_index(px), 0);
    const auto* entries = static_cast<const pxpindex_t*>(px->px_data);
    EXPECT_EQ(px->px_datalen, px->px_head->px_numrecords);
    const std::size_t keySize = static_cast<std::size_t>(px->px_head->px_recordsize) - 6;
    for (int j = 0; entries && j < px->px_datalen; ++j)
        if (entries[j].level == 1)
            leaves.push_back({std::string(entries[j].data, keySize),
                              static_cast<std::uint16_t>(entries[j].blocknumber),
                              static_cast<std::uint16_t>(entries[j].numrecords)});
    PX_close(px);
    PX_delete(px);
    if (copy != file)
        std::filesystem::remove(copy);
    return leaves;
}

// The leaves of an index tree name the blocks of the file it indexes in
// their chain order, each with its record count and its first record's key.
inline void ExpectLeavesNameBlocks(const std::vector<TTreeEntry>& leaves,
                                   const std::filesystem::path& indexed) {
    pdx::TDataFile data(indexed);
    ASSERT_EQ(leaves.size(), data.Blocks().size());
    std::vector<std::uint8_t> block;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(leaves[i].Block, data.Blocks()[i].Number);
        EXPECT_EQ(leaves[i].Count, data.Blocks()[i].RecordCount);
        data.ReadBlock(data.Blocks()[i].Number, block);
        EXPECT_EQ(leaves[i].Key, std::string(reinterpret_cast<const char*>(block.data()) + 6,
                                             leaves[i].Key.size()));
    }
}

// Every row of a data or .XGn file as pxlib reads it, through the primary
// index file index where one is given, byte for byte against ours in the
// order of the file's chain (key order in a keyed table or an index).
inline void ExpectRowsAsPxlibReads(const std::filesystem::path& file,
                                   const std::filesystem::path& index = {}) {
    SCOPED_TRACE(file.string());
    pdx::TTableReader reader(file);
    const std::size_t size = reader.Header().RecordSize;
    pxdoc_t* doc = PX_new();
    EXPECT_EQ(PX_open_file(doc, file.c_str()), 0);
    if (!index.empty()) {
        pxdoc_t* px = PX_new();
        EXPECT_EQ(PX_open_file(px, index.c_str()), 0);
        EXPECT_EQ(PX_read_primary_index(px), 0);
        EXPECT_EQ(PX_add_primary_index(doc, px), 0);
    }
    EXPECT_EQ(PX_get_num_records(doc), static_cast<int>(reader.RecordCount()));
    std::vector<char> record(size);
    int r = 0;
    for (reader.First(); !reader.Eof(); reader.Next(), ++r) {
        if (PX_get_record(doc, r, record.data()) == nullptr ||
            std::memcmp(record.data(), reader.RecordData(), size) != 0) {
            ADD_FAILURE() << "row " << r << " differs from pxlib's";
            break;
        }
    }
    PX_close(doc);
    PX_delete(doc);
}

// Reads a keyed table's every row and index with pxlib: the data file
// through its primary index (.PX), its rows in key order as our reader
// walks its chain, where the index is of two levels or fewer (pxlib uses no
// more; else along the chain); every index tree (.PX, .YGn) walked along its
// chain, its leaves naming the blocks of the file it indexes; every .XGn
// read whole. Without everyRow the index files alone. Answers the primary
// index's levels.
inline int CompareIndexesWithPxlib(const std::filesystem::path& dbFile, bool everyRow = true) {
    SCOPED_TRACE(dbFile.string());
    const std::filesystem::path folder = dbFile.parent_path();
    const std::string stem = dbFile.stem().string();
    const std::filesystem::path pxFile = folder / (stem + ".PX");
    const pdx::TTableHeader px = pdx::ReadHeader(pxFile);
    const std::vector<TTreeEntry> leaves = CheckTreeChain(pxFile);
    ExpectLeavesNameBlocks(leaves, dbFile);
    if (px.IndexLevels <= 2) {
        std::vector<TTreeEntry> theirs = PxlibTreeLeaves(pxFile);
        EXPECT_EQ(theirs.size(), leaves.size());
        for (std::size_t i = 0; i < std::min(theirs.size(), leaves.size()); ++i) {
            EXPECT_EQ(theirs[i].Block, leaves[i].Block) << i;
            EXPECT_EQ(theirs[i].Count, leaves[i].Count) << i;
        }
        // Every row through the index, in key order.
        if (everyRow)
            ExpectRowsAsPxlibReads(dbFile, pxFile);
    } else {
        // Read whole all the same; the rows along the data file's chain.
        PxlibTreeLeaves(pxFile);
        if (everyRow)
            ExpectRowsAsPxlibReads(dbFile);
    }
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        const std::string name = item.path().filename().string();
        if (name.size() != stem.size() + 4 || name.compare(0, stem.size() + 3, stem + ".YG") != 0)
            continue;
        std::filesystem::path xg = item.path();
        xg.replace_extension(".XG" + name.substr(name.size() - 1));
        if (everyRow)
            ExpectRowsAsPxlibReads(xg);
        const std::vector<TTreeEntry> yLeaves = CheckTreeChain(item.path());
        ExpectLeavesNameBlocks(yLeaves, xg);
        if (pdx::ReadHeader(item.path()).IndexLevels <= 2) {
            const std::vector<TTreeEntry> theirs = PxlibTreeLeaves(item.path());
            EXPECT_EQ(theirs.size(), yLeaves.size());
            for (std::size_t i = 0; i < std::min(theirs.size(), yLeaves.size()); ++i)
                EXPECT_EQ(theirs[i].Block, yLeaves[i].Block) << i;
        }
    }
    return px.IndexLevels;
}

// What the headers of a table's files say of its size.
struct TTableFigures {
    std::filesystem::path File;
    std::uint32_t Rows = 0;
    std::uint16_t DataBlocks = 0;
    int PrimaryLevels = 0; // 0: no primary index
    std::uint16_t PrimaryBlocks = 0;
    std::uint16_t IndexBlocks = 0; // of its largest index file (.PX, .XGn, .YGn)
    int SecondaryLevels = 0;       // of its deepest .YGn
};

// The figures as a line of a test's record.
inline std::string Describe(const TTableFigures& figures) {
    return std::to_string(figures.Rows) + " rows, " + std::to_string(figures.DataBlocks) +
           " data blocks, .PX " + std::to_string(figures.PrimaryLevels) + " levels / " +
           std::to_string(figures.PrimaryBlocks) + " blocks, deepest .YGn " +
           std::to_string(figures.SecondaryLevels) + " levels, largest index file " +
           std::to_string(figures.IndexBlocks) + " blocks";
}

inline TTableFigures FiguresOf(const std::filesystem::path& dbFile) {
    TTableFigures figures;
    figures.File = dbFile;
    const pdx::TTableHeader data = pdx::ReadHeader(dbFile);
    figures.Rows = data.RecordCount;
    figures.DataBlocks = data.FileBlocks;
    const std::string stem = dbFile.stem().string();
    for (const auto& item : std::filesystem::directory_iterator(dbFile.parent_path())) {
        std::string ext = item.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (item.path().stem().string() != stem || ext.size() < 3 ||
            (ext != ".PX" && ext[1] != 'X' && ext[1] != 'Y'))
            continue;
        const pdx::TTableHeader index = pdx::ReadHeader(item.path());
        figures.IndexBlocks = std::max(figures.IndexBlocks, index.FileBlocks);
        if (ext == ".PX") {
            figures.PrimaryLevels = index.IndexLevels;
            figures.PrimaryBlocks = index.FileBlocks;
        } else if (ext.starts_with(".YG")) {
            figures.SecondaryLevels = std::max<int>(figures.SecondaryLevels, index.IndexLevels);
        }
    }
    return figures;
}

// Reads with pxlib every table below folder whose largest index file spans
// minIndexBlocks blocks or more, and the one of most rows whatever its
// indexes: every row and field value against ours and, in a keyed table,
// every row through its primary index in key order, every index tree walked
// along its chain and every .XGn read whole. Answers the figures of the
// tables read, the one of most rows first.
inline std::vector<TTableFigures> ReadTablesWithPxlib(const std::filesystem::path& folder,
                                                      std::uint16_t minIndexBlocks) {
    std::vector<TTableFigures> tables;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        std::string ext = item.path().extension().string();
        if (item.is_regular_file() && (ext == ".DB" || ext == ".db"))
            tables.push_back(FiguresOf(item.path()));
    }
    std::stable_sort(
        tables.begin(), tables.end(),
        [](const TTableFigures& a, const TTableFigures& b) { return a.Rows > b.Rows; });
    std::vector<TTableFigures> read;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        if (i > 0 && tables[i].IndexBlocks < minIndexBlocks)
            continue;
        CompareWithPxlib(tables[i].File);
        if (tables[i].PrimaryLevels > 0) {
            EXPECT_EQ(CompareIndexesWithPxlib(tables[i].File), tables[i].PrimaryLevels);
        }
        read.push_back(tables[i]);
    }
    return read;
}
#else
inline void CompareWithPxlib(const std::filesystem::path&) {
    GTEST_SKIP() << "pxlib not available";
}
#endif

// Reads every blob of the table and checks it against its leader: the length
// the record gives, and for memos the leader's copy of the first bytes.
inline int CheckBlobs(const std::filesystem::path& dbFile) {
    pdx::TTableReader reader(dbFile);
    int read = 0;
    for (reader.First(); !reader.Eof(); reader.Next()) {
        for (std::size_t i = 0; i < reader.Header().Fields.size(); ++i) {
            const pdx::TFieldDesc& f = reader.Header().Fields[i];
            if (!pdx::IsBlobType(f.Type))
                continue;
            pdx::TBlobRef ref = pdx::ReadBlobRef(reader.RecordData() + f.Offset, f.Size);
            std::string blob = reader.GetBlob(static_cast<int>(i));
            std::size_t expected = ref.Length;
            if (f.Type == pdx::TFieldType::Graphic && blob.size() + 8 == ref.Length)
                expected -= 8;
            EXPECT_EQ(blob.size(), expected) << f.Name;
            if (f.Type == pdx::TFieldType::Memo) {
                std::size_t leader = std::min<std::size_t>(f.Size - 10u, blob.size());
                EXPECT_EQ(0, std::memcmp(blob.data(), reader.RecordData() + f.Offset, leader))
                    << f.Name;
            }
            if (ref.Length)
                ++read;
        }
    }
    return read;
}

} // namespace pdxtest
