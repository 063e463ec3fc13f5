// A data file is read in long runs: pieces that lie close together in one
// read, each landing where it belongs, and a file that ends inside a run
// fails the read.
#include "../src/RunRead.h"
#include <FileBytes.h>
#include <ScratchDir.h>
#include <pdx/DataFile.h>
#include <pdx/Errors.h>

#include <gtest/gtest.h>

#include <cstring>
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

} // namespace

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
