// Checks that a table's files, as changes were written into them in place,
// hold what the same table written whole holds: the data records and every
// secondary index's entries in the same order, each index tree over the
// blocks its file links, and every entry naming the data block of its record.
#pragma once

#include <ScratchDir.h>
#include <pdx/DataFile.h>
#include <pdx/Table.h>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pdxtest {

struct TChainRecord {
    std::string Bytes;
    std::uint16_t Block;
};

// The records of a data-form file (.DB, .XGn) in its blocks' linked order.
inline std::vector<TChainRecord> ChainRecords(const std::filesystem::path& file) {
    pdx::TDataFile data(file);
    const pdx::TTableHeader& h = data.Header();
    EXPECT_FALSE(data.IsShort()) << file;
    EXPECT_EQ(data.Blocks().size(), h.FileBlocks) << file << ": a block out of use";
    std::vector<TChainRecord> records;
    std::vector<std::uint8_t> block;
    for (const pdx::TBlockInfo& b : data.Blocks()) {
        data.ReadBlock(b.Number, block);
        for (int r = 0; r < b.RecordCount; ++r)
            records.push_back({std::string(reinterpret_cast<const char*>(block.data()) + 6 +
                                               static_cast<std::size_t>(r) * h.RecordSize,
                                           h.RecordSize),
                               b.Number});
    }
    return records;
}

// An index tree (.PX, .YGn) holds, in order, one entry per block of data:
// its number, its record count and its first record's key.
inline void CheckTree(const std::filesystem::path& tree, const std::filesystem::path& data) {
    SCOPED_TRACE(tree.filename().string());
    const std::vector<pdx::TIndexEntry> entries = pdx::ReadIndexEntries(tree);
    pdx::TDataFile d(data);
    ASSERT_EQ(entries.size(), d.Blocks().size());
    std::vector<std::uint8_t> block;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ASSERT_EQ(entries[i].Block, d.Blocks()[i].Number);
        ASSERT_EQ(entries[i].Count, d.Blocks()[i].RecordCount);
        d.ReadBlock(entries[i].Block, block);
        ASSERT_EQ(entries[i].Key, std::string(reinterpret_cast<const char*>(block.data()) + 6,
                                              entries[i].Key.size()));
    }
}

inline void CheckAgainstWholeWrite(const std::filesystem::path& folder, const std::string& name,
                                   const std::function<void(pdx::TTable&)>& define) {
    namespace fs = std::filesystem;
    TScratchDir copy;
    std::vector<std::string> secondaries;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string file = e.path().filename().string();
        if (file.rfind(name + ".", 0) != 0)
            continue;
        fs::copy_file(e.path(), copy / file);
        const std::string ext = file.substr(name.size() + 1);
        if (ext.size() == 3 && ext[0] == 'X' && ext[1] == 'G')
            secondaries.push_back(ext.substr(1));
    }
    {
        pdx::TTable whole;
        define(whole);
        whole.SetDatabaseName(copy.Path());
        whole.SetTableName(name);
        whole.SetExclusive(true);
        whole.Open();
        whole.Pack();
        whole.Close();
    }
    const fs::path db = folder / (name + ".DB");
    const std::vector<TChainRecord> data = ChainRecords(db);
    const std::vector<TChainRecord> wholeData = ChainRecords(copy / (name + ".DB"));
    ASSERT_EQ(data.size(), wholeData.size());
    for (std::size_t i = 0; i < data.size(); ++i)
        ASSERT_EQ(data[i].Bytes, wholeData[i].Bytes) << "record " << i;
    const pdx::TTableHeader h = pdx::ReadHeader(db);
    std::size_t keySize = 0;
    for (int f = 0; f < h.KeyFieldCount; ++f)
        keySize += h.Fields[static_cast<std::size_t>(f)].Size;
    if (keySize > 0)
        CheckTree(folder / (name + ".PX"), db);
    std::map<std::string, std::uint16_t> blockOfKey;
    for (const TChainRecord& r : data)
        blockOfKey[r.Bytes.substr(0, keySize)] = r.Block;

    for (const std::string& n : secondaries) {
        SCOPED_TRACE(n);
        const fs::path xg = folder / (name + ".X" + n);
        const std::vector<TChainRecord> entries = ChainRecords(xg);
        const std::vector<TChainRecord> wholeEntries = ChainRecords(copy / (name + ".X" + n));
        ASSERT_EQ(entries.size(), wholeEntries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::string& e = entries[i].Bytes;
            ASSERT_EQ(e.substr(0, e.size() - 2), wholeEntries[i].Bytes.substr(0, e.size() - 2))
                << "entry " << i;
            std::int16_t stored = 0;
            ASSERT_TRUE(pdx::DecodeShort(
                reinterpret_cast<const std::uint8_t*>(e.data()) + e.size() - 2, stored));
            const auto block = static_cast<std::uint16_t>(stored);
            if (keySize > 0) {
                ASSERT_EQ(block, blockOfKey.at(e.substr(e.size() - 2 - keySize, keySize)))
                    << "entry " << i;
            } else {
                ASSERT_GE(block, 1);
                ASSERT_LE(block, h.FileBlocks);
            }
        }
        CheckTree(folder / (name + ".Y" + n), xg);
    }
}

} // namespace pdxtest
