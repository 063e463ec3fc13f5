// A data file is read in long runs: its chain of blocks walked from windows
// of many blocks, where its blocks are small, every link still checked;
// pieces that lie close together in one read, each landing where it
// belongs, and a file that ends inside a run fails the read.
#include "../src/RunRead.h"
#include <FileBytes.h>
#include <ScratchDir.h>
#include <pdx/DataFile.h>
#include <pdx/Errors.h>
#include <pdx/Format.h>
#include <pdx/Table.h>

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

using namespace pdx;

namespace {

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + i / 251) % 256);
    return bytes;
}

struct TPiece {
    std::int64_t Offset;
    std::size_t Bytes;
};

// N pieces of bytes, each step bytes after the one before from first on.
std::vector<TPiece> Spaced(std::int64_t first, std::size_t n, std::size_t bytes,
                           std::int64_t step) {
    std::vector<TPiece> pieces;
    for (std::size_t i = 0; i < n; ++i)
        pieces.push_back({first + static_cast<std::int64_t>(i) * step, bytes});
    return pieces;
}

// The header of an empty unkeyed table of 24-byte records, its blocks made
// blockKb KB.
std::string EmptyHeader(const std::filesystem::path& folder, std::uint8_t blockKb) {
    {
        TTable t;
        t.SetDatabaseName(folder);
        t.SetTableName("EMPTY");
        t.FieldDefs() = {{"ID", TFieldType::Long, 0, false},
                         {"NAME", TFieldType::Alpha, 20, false}};
        t.CreateTable();
    }
    std::string head = ReadFileBytes(folder / "EMPTY.DB");
    head[5] = static_cast<char>(blockKb);
    return head;
}

// The bytes of record slot of block number.
std::uint8_t RecordByte(std::size_t number, std::size_t slot, std::size_t at) {
    return static_cast<std::uint8_t>(number * 7 + slot * 3 + at);
}

// A data file of blocks blocks of the header's size, each full of records,
// linked in the order chain gives (each link to the next and the one
// before, the last one's to lastNext), the header counting them all.
std::string ChainedFile(const std::string& head, std::size_t blocks,
                        const std::vector<std::uint16_t>& chain, std::uint16_t lastNext) {
    const std::size_t blockSize = static_cast<std::uint8_t>(head[5]) * 1024u;
    const std::size_t recordSize = 24, perBlock = (blockSize - 6) / recordSize;
    std::string file = head;
    file.resize(head.size() + blocks * blockSize, '\0');
    auto* bytes = reinterpret_cast<std::uint8_t*>(file.data());
    for (std::size_t i = 0; i < chain.size(); ++i) {
        std::uint8_t* block = bytes + head.size() + (chain[i] - 1u) * blockSize;
        PutU16(block, i + 1 < chain.size() ? chain[i + 1] : lastNext);
        PutU16(block + 2, i > 0 ? chain[i - 1] : 0);
        PutU16(block + 4, static_cast<std::uint16_t>((perBlock - 1) * recordSize));
        for (std::size_t slot = 0; slot < perBlock; ++slot)
            for (std::size_t at = 0; at < recordSize; ++at)
                block[6 + slot * recordSize + at] = RecordByte(chain[i], slot, at);
    }
    PutU32(bytes + 0x06, static_cast<std::uint32_t>(chain.size() * perBlock));
    PutU16(bytes + 0x0A, static_cast<std::uint16_t>(blocks));
    PutU16(bytes + 0x0C, static_cast<std::uint16_t>(blocks));
    PutU16(bytes + 0x0E, chain.empty() ? 0 : chain.front());
    PutU16(bytes + 0x10, chain.empty() ? 0 : chain.back());
    return file;
}

std::vector<std::uint16_t> Ascending(std::size_t blocks) {
    std::vector<std::uint16_t> chain(blocks);
    std::iota(chain.begin(), chain.end(), std::uint16_t{1});
    return chain;
}

} // namespace

// Files of 300 blocks: more than a window holds at 1, 2 and 4 KB, read by
// their links one by one at 16 KB.
TEST(LongReads, ChainsAreWalkedAndCheckedAcrossWindows) {
    constexpr std::size_t kBlocks = 300;
    std::vector<std::uint16_t> shuffled = Ascending(kBlocks);
    for (std::size_t i = 0; i < kBlocks; ++i)
        std::swap(shuffled[i], shuffled[(i * 7919) % kBlocks]);
    std::vector<std::uint16_t> backwards = Ascending(kBlocks);
    std::reverse(backwards.begin(), backwards.end());
    // Every other block, then back over the ones left out.
    std::vector<std::uint16_t> zigzag;
    for (std::uint16_t n = 1; n <= kBlocks; n += 2)
        zigzag.push_back(n);
    for (std::uint16_t n = kBlocks; n >= 2; n -= 2)
        zigzag.push_back(n);
    const std::vector<std::uint16_t> firstHalf(Ascending(149));
    // A file cut after whole blocks and bytes of one more (0: not cut).
    struct TCase {
        const char* Name;
        std::vector<std::uint16_t> Chain;
        std::uint16_t LastNext = 0;
        std::size_t CutBlocks = 0;
        std::size_t CutBytes = 0;
        bool Corrupt = false;
    };
    const TCase cases[] = {
        {"in file order", Ascending(kBlocks)},
        {"backwards", backwards},
        {"shuffled", shuffled},
        {"zigzag", zigzag},
        {"a link past the end", shuffled, kBlocks + 1, 0, 0, true},
        {"a loop back", Ascending(kBlocks), 3, 0, 0, true},
        {"a loop ahead", backwards, 290, 0, 0, true},
        {"cut after the links of a block", Ascending(kBlocks), 0, 150, 6, true},
        {"cut inside the links of a block", Ascending(kBlocks), 0, 149, 3, true},
        {"cut inside the records of a block", Ascending(kBlocks), 0, 149, 106, true},
        {"the chain's first half, the file cut after it", firstHalf, 0, 149},
    };
    for (const std::uint8_t blockKb : {1, 2, 4, 16}) {
        TScratchDir dir;
        const std::string head = EmptyHeader(dir.Path(), blockKb);
        const std::size_t blockSize = blockKb * 1024u;
        const std::size_t perBlock = (blockSize - 6) / 24;
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + ", " + std::to_string(blockKb) + " KB");
            std::string bytes = ChainedFile(head, kBlocks, c.Chain, c.LastNext);
            if (c.CutBlocks != 0)
                bytes.resize(head.size() + c.CutBlocks * blockSize + c.CutBytes);
            WriteFileBytes(dir / "T.DB", bytes);
            try {
                const TDataFile data(dir / "T.DB");
                ASSERT_FALSE(c.Corrupt) << "no error";
                ASSERT_EQ(data.Blocks().size(), c.Chain.size());
                std::vector<std::uint8_t> records(c.Chain.size() * perBlock * 24);
                data.ReadRecords([&](std::size_t row, std::size_t) {
                    return std::pair{records.data() + row * 24, records.size() / 24 - row};
                });
                for (std::size_t i = 0; i < c.Chain.size(); ++i) {
                    ASSERT_EQ(data.Blocks()[i].Number, c.Chain[i]) << i;
                    for (const std::size_t slot : {std::size_t{0}, perBlock - 1})
                        ASSERT_EQ(records[(i * perBlock + slot) * 24 + 5],
                                  RecordByte(c.Chain[i], slot, 5))
                            << i;
                }
            } catch (const EDBEngineError& e) {
                EXPECT_TRUE(c.Corrupt) << e.what();
                EXPECT_EQ(e.Category(), ecDataCorrupt) << e.what();
            }
        }
    }
}

// A file just written takes the chain its writer laid out only where the
// header and the file's size agree with it; else its own chain is walked.
TEST(LongReads, AChainAsWrittenIsTakenWhereTheFileAgrees) {
    TScratchDir dir;
    constexpr std::size_t kBlocks = 40;
    const std::uint16_t perBlock = (2048 - 6) / 24;
    WriteFileBytes(dir / "T.DB",
                   ChainedFile(EmptyHeader(dir.Path(), 2), kBlocks, Ascending(kBlocks), 0));
    const std::vector<std::uint16_t> written(kBlocks, perBlock);
    std::vector<std::uint16_t> countOff = written, emptyBlock = written;
    countOff[7] = perBlock - 1;
    emptyBlock[3] = 0;
    const std::vector<std::uint16_t> blockFewer(kBlocks - 1, perBlock);
    const std::pair<const char*, std::vector<std::uint16_t>> cases[] = {
        {"as written", written},
        {"a count off", countOff},
        {"an empty block", emptyBlock},
        {"a block fewer", blockFewer},
        {"none", {}},
    };
    for (const auto& [name, counts] : cases) {
        SCOPED_TRACE(name);
        const TDataFile data(dir / "T.DB", counts);
        ASSERT_EQ(data.Blocks().size(), kBlocks);
        for (std::size_t i = 0; i < kBlocks; ++i) {
            EXPECT_EQ(data.Blocks()[i].Number, i + 1);
            EXPECT_EQ(data.Blocks()[i].RecordCount, perBlock);
        }
        std::vector<std::uint8_t> records(kBlocks * perBlock * 24);
        data.ReadRecords([&](std::size_t row, std::size_t) {
            return std::pair{records.data() + row * 24, records.size() / 24 - row};
        });
        EXPECT_EQ(records[(9 * perBlock + 2) * 24 + 1], RecordByte(10, 2, 1));
    }
}

TEST(LongReads, PiecesLandWhereTheyBelong) {
    constexpr std::size_t kFile = 1 << 20;
    struct TCase {
        const char* Name;
        std::vector<TPiece> Pieces;
        std::size_t GapMost;
    };
    const TCase cases[] = {
        {"one after another", Spaced(100, 40, 50, 50), 16},
        {"gaps within reach", Spaced(0, 40, 50, 56), 6},
        {"gaps out of reach", Spaced(0, 40, 50, 57), 6},
        {"going back", {{5000, 100}, {1000, 100}, {1100, 7}, {0, 1}}, 64},
        {"more pieces than one read takes", Spaced(10, 3000, 90, 100), 10},
        {"one long piece", {{3, kFile - 3}}, 1},
        {"pieces to the last byte", Spaced(kFile - 1000, 100, 4, 10), 6},
    };
    TScratchDir dir;
    const std::string bytes = Pattern(kFile);
    WriteFileBytes(dir / "F", bytes);
    const TRawFile file(dir / "F", false);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::vector<std::uint8_t>> rooms;
        for (const TPiece& p : c.Pieces)
            rooms.emplace_back(p.Bytes);
        TRunRead run(file, c.GapMost);
        for (std::size_t i = 0; i < c.Pieces.size(); ++i)
            run.Add(c.Pieces[i].Offset, rooms[i].data(), c.Pieces[i].Bytes);
        run.Finish();
        for (std::size_t i = 0; i < c.Pieces.size(); ++i)
            ASSERT_EQ(
                std::memcmp(rooms[i].data(), bytes.data() + c.Pieces[i].Offset, c.Pieces[i].Bytes),
                0)
                << "piece " << i;
    }
}

// Pieces whose room follows on in memory and in the file join one part:
// the bytes still land whole.
TEST(LongReads, PiecesOneAfterAnotherInMemoryJoin) {
    TScratchDir dir;
    const std::string bytes = Pattern(4096);
    WriteFileBytes(dir / "F", bytes);
    const TRawFile file(dir / "F", false);
    std::vector<std::uint8_t> room(3000);
    TRunRead run(file, 0);
    for (std::size_t at = 0; at < room.size(); at += 100)
        run.Add(static_cast<std::int64_t>(500 + at), room.data() + at, 100);
    run.Finish();
    EXPECT_EQ(std::memcmp(room.data(), bytes.data() + 500, room.size()), 0);
}

TEST(LongReads, AFileEndingInsideARunIsDataCorrupt) {
    TScratchDir dir;
    WriteFileBytes(dir / "F", Pattern(10000));
    const TRawFile file(dir / "F", false);
    std::vector<std::uint8_t> room(50 * 100);
    TRunRead run(file, 16);
    try {
        for (std::size_t i = 0; i < 50; ++i)
            run.Add(static_cast<std::int64_t>(9000 + i * 110), room.data() + i * 100, 100);
        run.Finish();
        ADD_FAILURE() << "no error";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.Category(), ecDataCorrupt) << e.what();
    }
}

// A header is read with the file's first bytes; one longer than that first
// read (many fields with long names) is read again whole.
TEST(LongReads, HeadersShortAndLongReadWhole) {
    for (const int fields : {2, 250}) {
        SCOPED_TRACE(fields);
        TScratchDir dir;
        TTable t;
        t.SetDatabaseName(dir.Path());
        t.SetTableName("WIDE");
        for (int i = 0; i < fields; ++i)
            t.FieldDefs().push_back(
                {"FIELD NAME NUMBER " + std::to_string(i), TFieldType::Alpha, 2, false});
        t.CreateTable();
        const TTableHeader h = ReadHeader(dir / "WIDE.DB");
        ASSERT_EQ(h.Fields.size(), static_cast<std::size_t>(fields));
        EXPECT_EQ(h.Fields.back().Name, "FIELD NAME NUMBER " + std::to_string(fields - 1));
        EXPECT_EQ(h.HeaderSize > 4096, fields > 100);
    }
}
