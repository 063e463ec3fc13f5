// A large table in a folder that only this process changes is read from its
// data file as it is walked, a few blocks of rows in memory at a time. Every
// way of reading it must answer what the table holds, a change must keep
// every row, and a file changed under a walk must fail the read rather than
// mix rows of two versions.
#include "../src/RowPool.h"
#include "NamedRowsTable.h"
#include <FileBytes.h>
#include <ScratchDir.h>
#include <pdx/DataFile.h>
#include <pdx/Errors.h>
#include <pdx/Table.h>
#include <plat/DeferredSync.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

using namespace pdx;
namespace fs = std::filesystem;

namespace {

// Rows of 214 bytes: 6,000 of them make a data file of more than 1 MiB.
constexpr int kRows = 6000;

std::string NameOf(int id) {
    // Names sort in another order than the ids.
    const std::string n = std::to_string((id * 7919) % 10007);
    return "name " + std::string(5 - n.size(), '0') + n;
}

std::string NoteOf(int id) {
    return std::string(30 + id % 7, static_cast<char>('a' + id % 26));
}

void CreateLarge(const fs::path& folder, const std::string& name) {
    TTable t;
    DefineNamedRows(t, folder, name);
    t.CreateTable();
    t.SetExclusive(true);
    t.Open();
    for (int id = 1; id <= kRows; ++id) {
        t.Insert();
        t.Fields(0).SetAsInteger(id);
        t.Fields(1).SetAsString(NameOf(id));
        t.Fields(2).SetAsBlob(NoteOf(id));
        t.Post();
    }
}

// Id -> name of every row, walked in the open's current order; forward or
// from the last row back.
std::vector<std::pair<int, std::string>> Walk(TTable& t, bool forward = true) {
    std::vector<std::pair<int, std::string>> rows;
    if (forward) {
        for (t.First(); !t.Eof(); t.Next())
            rows.emplace_back(t.Fields(0).AsInteger(), t.Fields(1).AsString());
    } else {
        for (t.Last(); !t.Bof(); t.Prior())
            rows.emplace_back(t.Fields(0).AsInteger(), t.Fields(1).AsString());
    }
    return rows;
}

std::vector<std::pair<int, std::string>> Expected(const std::map<int, std::string>& rows) {
    return {rows.begin(), rows.end()};
}

std::map<int, std::string> AllRows() {
    std::map<int, std::string> rows;
    for (int id = 1; id <= kRows; ++id)
        rows[id] = NameOf(id);
    return rows;
}

void CopyTable(const fs::path& from, const fs::path& to, const std::string& name) {
    for (const char* ext : {".DB", ".PX", ".MB", ".XG0", ".YG0", ".VAL"})
        if (fs::exists(from / (name + ext)))
            fs::copy_file(from / (name + ext), to / (name + ext));
}

class OnDemand : public ::testing::Test {
protected:
    // Made elsewhere and copied in: the first open here reads the files.
    void SetUp() override {
        plat::DeferSyncIn(dir_.Path());
        TScratchDir made;
        CreateLarge(made.Path(), "BIG");
        CopyTable(made.Path(), dir_.Path(), "BIG");
    }
    const fs::path& Folder() const { return dir_.Path(); }
    fs::path File(const std::string& name) const { return dir_ / name; }

private:
    TScratchDir dir_;
    plat::TDeferredSyncScope scope_;
};

TEST_F(OnDemand, EveryWayOfReadingAnswersTheRows) {
    const auto expected = Expected(AllRows());
    // Shared, then exclusive for writing; the second open of each takes the store kept.
    for (int pass = 0; pass < 4; ++pass) {
        SCOPED_TRACE(pass);
        TTable t;
        DefineNamedRows(t, Folder(), "BIG");
        t.SetExclusive(pass >= 2);
        t.Open();
        EXPECT_EQ(Walk(t), expected);
        auto backward = Walk(t, false);
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward, expected);

        t.SetRange({2000}, {2002});
        EXPECT_EQ(Walk(t), std::vector(expected.begin() + 1999, expected.begin() + 2002));
        t.CancelRange();

        ASSERT_TRUE(t.FindKey({4321}));
        EXPECT_EQ(t.Fields(2).AsString(), NoteOf(4321));
        // Keys asked for all over the table, far more often than a walk
        // would read its blocks.
        for (int i = 0; i < 3 * kRows; ++i) {
            const int id = (i * 4001) % kRows + 1;
            ASSERT_TRUE(t.FindKey({id})) << id;
            ASSERT_EQ(t.Fields(1).AsString(), NameOf(id)) << id;
        }

        t.SetIndexName("BYNAME");
        const auto byName = Walk(t);
        ASSERT_EQ(byName.size(), expected.size());
        EXPECT_TRUE(std::is_sorted(byName.begin(), byName.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        }));
    }
}

// The rows read as asked for answer the file's records, and the blocks held
// for them stay few: two for a walk in file order, more (up to the most
// allowed) once rows are looked up all over the file.
TEST_F(OnDemand, RowsReadAsAskedForHoldFewBlocks) {
    TDataFile whole(File("BIG.DB"));
    const std::size_t size = whole.Header().RecordSize;
    const std::size_t rows = static_cast<std::size_t>(whole.RecordCount());
    std::vector<std::uint8_t> expected(rows * size);
    whole.ReadRecords([&](std::size_t row, std::size_t) {
        return std::pair{expected.data() + row * size, rows - row};
    });
    const auto record = [&](std::size_t row) { return expected.data() + row * size; };

    TRowPool pool;
    constexpr std::size_t kMost = 8;
    pool.Page(size, std::make_unique<TDataFile>(File("BIG.DB")), kMost);
    const TRowPool& paged = pool;
    const std::size_t block = paged.RowsInBlockFrom(0) * size;
    const std::size_t rowsPerBlock = paged.RowsInBlockFrom(0);
    ASSERT_GT(rows, 2 * kMost * rowsPerBlock) << "the table must span many blocks";

    for (std::size_t row = 0; row < rows; ++row)
        ASSERT_EQ(std::memcmp(paged.Row(static_cast<std::uint32_t>(row)), record(row), size), 0)
            << row;
    EXPECT_EQ(paged.Bytes(), 2 * block);

    // Rows of every other block, again and again.
    for (int pass = 0; pass < 10; ++pass)
        for (std::size_t b = 0; b < kMost; ++b) {
            const std::size_t row = 2 * b * rowsPerBlock + static_cast<std::size_t>(pass);
            ASSERT_EQ(std::memcmp(paged.Row(static_cast<std::uint32_t>(row)), record(row), size), 0)
                << row;
        }
    EXPECT_TRUE(paged.Paged());
    EXPECT_EQ(paged.Bytes(), kMost * block);

    // Once let go of, the blocks are read again as their rows are asked for,
    // the block asked for last before too.
    pool.ReleaseHeld();
    EXPECT_EQ(paged.Bytes(), 0u);
    for (const std::size_t row :
         {2 * (kMost - 1) * rowsPerBlock, rows - 1, std::size_t{0}, rows / 2})
        ASSERT_EQ(std::memcmp(paged.Row(static_cast<std::uint32_t>(row)), record(row), size), 0)
            << row;
}

// Taking every row in reads the blocks not held a run at a time, around
// those held; when the read fails (the file changed), no block it was to fill
// passes for read: the rows are asked for again and fail again.
TEST_F(OnDemand, HoldingAllReadsTheRunsAroundTheBlocksHeld) {
    TDataFile whole(File("BIG.DB"));
    const std::size_t size = whole.Header().RecordSize;
    const std::size_t rows = static_cast<std::size_t>(whole.RecordCount());
    std::vector<std::uint8_t> expected(rows * size);
    whole.ReadRecords([&](std::size_t row, std::size_t) {
        return std::pair{expected.data() + row * size, rows - row};
    });
    const auto open = [&](TRowPool& pool) {
        pool.Page(size, std::make_unique<TDataFile>(File("BIG.DB")), 4);
        const TRowPool& paged = pool;
        const std::size_t perBlock = paged.RowsInBlockFrom(0);
        ASSERT_GT(rows, 6 * perBlock);
        for (const std::size_t row : {perBlock + 3, 4 * perBlock})
            ASSERT_EQ(std::memcmp(paged.Row(static_cast<std::uint32_t>(row)),
                                  expected.data() + row * size, size),
                      0);
    };
    TRowPool pool;
    open(pool);
    pool.Unpage();
    EXPECT_FALSE(pool.Paged());
    for (std::size_t row = 0; row < rows; ++row)
        ASSERT_EQ(std::memcmp(pool.Row(static_cast<std::uint32_t>(row)),
                              expected.data() + row * size, size),
                  0)
            << row;

    TRowPool failing;
    open(failing);
    std::string bytes = ReadFileBytes(File("BIG.DB"));
    bytes.back() ^= 1;
    bytes += "changed";
    WriteFileBytes(File("BIG.DB"), bytes);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            failing.Unpage();
            ADD_FAILURE() << "no error";
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.Category(), ecDataCorrupt) << e.what();
        }
        EXPECT_TRUE(failing.Paged());
        const TRowPool& paged = failing;
        EXPECT_THROW(paged.Row(0), EDBEngineError);
    }
}

// Two opens of the table walk it at once, one from each end, and a third
// searches all over it meanwhile: each answers its own rows.
TEST_F(OnDemand, OpensWalkingApartEachAnswerTheirRows) {
    TTable forward, backward, searching;
    for (TTable* t : {&forward, &backward, &searching}) {
        DefineNamedRows(*t, Folder(), "BIG");
        t->Open();
    }
    forward.First();
    backward.Last();
    for (int i = 0; i < kRows; ++i) {
        ASSERT_FALSE(forward.Eof());
        ASSERT_FALSE(backward.Bof());
        const int id = (i * 4001) % kRows + 1;
        ASSERT_TRUE(searching.FindKey({id})) << id;
        ASSERT_EQ(forward.Fields(0).AsInteger(), i + 1);
        ASSERT_EQ(backward.Fields(0).AsInteger(), kRows - i);
        ASSERT_EQ(searching.Fields(1).AsString(), NameOf(id));
        ASSERT_EQ(forward.Fields(1).AsString(), NameOf(i + 1));
        forward.Next();
        backward.Prior();
    }
    EXPECT_TRUE(forward.Eof());
}

// A scan hands over the rows of a run of the order at once, where they lie:
// another open reading blocks all over the table into the room of the blocks
// held, and letting go of them, at the end of a visit leaves the rows of
// its run still to come as they were. In key order and in the order of
// names (blocks here and there).
TEST_F(OnDemand, ScanOutlivesReadsDuringItsVisits) {
    for (const char* order : {"", "BYNAME"}) {
        SCOPED_TRACE(order);
        TTable scanning, searching;
        for (TTable* t : {&scanning, &searching}) {
            DefineNamedRows(*t, Folder(), "BIG");
            t->Open();
        }
        scanning.SetIndexName(order);
        const std::vector<std::pair<int, std::string>> walked = Walk(scanning);
        const TFieldDesc& id = scanning.Header().Fields[0];
        const TFieldDesc& name = scanning.Header().Fields[1];
        std::vector<std::pair<int, std::string>> scanned;
        scanning.First();
        const std::size_t handed = scanning.Scan([&](const std::uint8_t* record) {
            scanned.emplace_back(FieldInteger(id, record),
                                 std::string(AlphaText(record + name.Offset, name.Size)));
            const int at = static_cast<int>(scanned.size());
            if (at % 37 == 5) {
                const int far = (at * 4001) % kRows + 1;
                EXPECT_TRUE(searching.FindKey({far}));
                EXPECT_EQ(searching.Fields(1).AsString(), NameOf(far));
                if (at % 3 == 0)
                    searching.ReleaseReadRows();
            }
            return true;
        });
        EXPECT_EQ(handed, walked.size());
        EXPECT_EQ(scanned, walked);
        EXPECT_TRUE(scanning.Eof());
        EXPECT_EQ(scanning.Fields(0).AsInteger(), walked.back().first);
    }
}

// Another open changing the table during a visit, a row of the batch being
// handed or one in a block far from it, ends the scan at that visit, which
// raises: no row after it is handed, and the scanning open stands on the
// row the scan started on, from which a scan reads the change.
TEST_F(OnDemand, ScanEndsAtAChangeByAnotherOpen) {
    for (const int changed : {151, 5000}) {
        SCOPED_TRACE(changed);
        TTable scanning, changing;
        for (TTable* t : {&scanning, &changing}) {
            DefineNamedRows(*t, Folder(), "BIG");
            t->Open();
        }
        const TFieldDesc& id = scanning.Header().Fields[0];
        const TFieldDesc& name = scanning.Header().Fields[1];
        ASSERT_TRUE(scanning.FindKey({100}));
        std::vector<int> handed;
        try {
            scanning.Scan([&](const std::uint8_t* record) {
                handed.push_back(FieldInteger(id, record));
                EXPECT_EQ(AlphaText(record + name.Offset, name.Size), NameOf(handed.back()));
                if (handed.back() == 150) {
                    EXPECT_TRUE(changing.FindKey({changed}));
                    changing.Edit();
                    changing.Fields(1).SetAsString("changed");
                    changing.Post();
                    EXPECT_TRUE(changing.FindKey({changed + 1}));
                    changing.Delete();
                }
                return true;
            });
            ADD_FAILURE() << "the scan read on after the change";
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), errInvalidRequest);
        }
        ASSERT_EQ(handed.size(), 51u);
        EXPECT_EQ(handed.front(), 100);
        EXPECT_EQ(handed.back(), 150);
        EXPECT_EQ(scanning.Fields(0).AsInteger(), 100);
        std::map<int, std::string> read;
        scanning.Scan([&](const std::uint8_t* record) {
            const int at = FieldInteger(id, record);
            read[at] = AlphaText(record + name.Offset, name.Size);
            return at < changed + 2;
        });
        EXPECT_EQ(read[changed], "changed");
        EXPECT_FALSE(read.contains(changed + 1));
        EXPECT_EQ(read[changed + 2], NameOf(changed + 2));
    }
}

// Scans lend the rows where they lie: a scan of a few rows at a time, with
// searches all over the table and the rows let go of between scans, reads
// every row as a walk does.
TEST_F(OnDemand, ScansBetweenSearchesAnswerTheRows) {
    TTable scanning, searching;
    for (TTable* t : {&scanning, &searching}) {
        DefineNamedRows(*t, Folder(), "BIG");
        t->Open();
    }
    const TFieldDesc& id = scanning.Header().Fields[0];
    const TFieldDesc& name = scanning.Header().Fields[1];
    std::vector<std::pair<int, std::string>> scanned;
    scanning.First();
    for (int round = 0; !scanning.Eof(); ++round) {
        // The record the last scan stood on was handed over already.
        bool first = round > 0;
        scanning.Scan([&](const std::uint8_t* record) {
            if (first) {
                first = false;
                return true;
            }
            scanned.emplace_back(FieldInteger(id, record),
                                 std::string(AlphaText(record + name.Offset, name.Size)));
            return scanned.size() % 37 != 0;
        });
        const int far = (round * 4001) % kRows + 1;
        ASSERT_TRUE(searching.FindKey({far}));
        ASSERT_EQ(searching.Fields(1).AsString(), NameOf(far));
        if (round % 50 == 49)
            searching.ReleaseReadRows();
    }
    EXPECT_EQ(scanned, Expected(AllRows()));
}

// An open standing on a row of a block read on demand keeps reading that
// row while another open reads blocks all over the table into the room of
// the blocks held, and lets go of them: the row is the one stood on, and the
// walk goes on from it. The same however the open came to stand there.
TEST_F(OnDemand, RowStoodOnOutlivesItsBlock) {
    struct TPlace {
        const char* Name;
        std::function<void(TTable&, int)> Go;
    };
    const std::vector<TPlace> places = {
        {"step",
         [](TTable& t, int id) {
             for (t.First(); t.Fields(0).AsInteger() < id;)
                 t.Next();
         }},
        {"search", [](TTable& t, int id) { ASSERT_TRUE(t.FindKey({id})); }},
        {"scan",
         [](TTable& t, int id) {
             t.First();
             t.Scan([&](const std::uint8_t* record) {
                 return FieldInteger(t.Header().Fields[0], record) < id;
             });
         }},
    };
    TTable reading;
    DefineNamedRows(reading, Folder(), "BIG");
    reading.Open();
    for (const TPlace& place : places)
        for (const int id : {1, 1234, kRows - 1}) {
            SCOPED_TRACE(std::string(place.Name) + " " + std::to_string(id));
            TTable standing;
            DefineNamedRows(standing, Folder(), "BIG");
            standing.Open();
            place.Go(standing, id);
            const TFieldDesc& name = standing.Header().Fields[1];
            for (int i = 0; i < 200; ++i)
                ASSERT_TRUE(reading.FindKey({(i * 4001) % kRows + 1}));
            EXPECT_EQ(standing.Fields(0).AsInteger(), id);
            EXPECT_EQ(AlphaText(TRecordView(standing).Bytes() + name.Offset, name.Size),
                      NameOf(id));
            reading.ReleaseReadRows();
            EXPECT_EQ(standing.Fields(1).AsString(), NameOf(id));
            standing.Next();
            EXPECT_EQ(standing.Fields(1).AsString(), NameOf(id + 1));
        }
}

// The rows in memory let go of while opens stand here and there in the
// table: a walk goes on where it stood, an open keeps its current record,
// searches find their rows, and a change made afterwards is kept.
TEST_F(OnDemand, RowsLetGoOfAreReadAgain) {
    TTable walking, searching;
    for (TTable* t : {&walking, &searching}) {
        DefineNamedRows(*t, Folder(), "BIG");
        t->Open();
    }
    std::vector<std::pair<int, std::string>> walked;
    const auto step = [&] {
        walked.emplace_back(walking.Fields(0).AsInteger(), walking.Fields(1).AsString());
        walking.Next();
    };
    for (walking.First(); walked.size() < kRows / 2;)
        step();
    ASSERT_TRUE(searching.FindKey({4321}));
    walking.ReleaseReadRows();
    EXPECT_EQ(searching.Fields(2).AsString(), NoteOf(4321));
    while (!walking.Eof())
        step();
    EXPECT_EQ(walked, Expected(AllRows()));

    searching.ReleaseReadRows();
    ASSERT_TRUE(searching.FindKey({17}));
    searching.Edit();
    searching.Fields(1).SetAsString("changed");
    searching.Post();
    // Held whole since the change: the rows stay.
    searching.ReleaseReadRows();
    auto rows = AllRows();
    rows[17] = "changed";
    EXPECT_EQ(Walk(walking), Expected(rows));
    walking.Close();
    searching.Close();

    TScratchDir plain;
    CopyTable(Folder(), plain.Path(), "BIG");
    TTable t;
    DefineNamedRows(t, plain.Path(), "BIG");
    t.Open();
    EXPECT_EQ(Walk(t), Expected(rows));
}

TEST_F(OnDemand, ChangesKeepEveryRow) {
    auto rows = AllRows();
    {
        TTable t;
        DefineNamedRows(t, Folder(), "BIG");
        t.Open();
        ASSERT_TRUE(t.FindKey({3000}));
        t.Edit();
        t.Fields(1).SetAsString("changed");
        t.Post();
        rows[3000] = "changed";
        ASSERT_TRUE(t.FindKey({10}));
        t.Delete();
        rows.erase(10);
        t.Insert();
        t.Fields(0).SetAsInteger(kRows + 1);
        t.Fields(1).SetAsString("added");
        t.Post();
        rows[kRows + 1] = "added";
        EXPECT_EQ(Walk(t), Expected(rows));
    }
    // Read afresh from a copy of the files in an ordinary folder.
    TScratchDir plain;
    CopyTable(Folder(), plain.Path(), "BIG");
    TTable t;
    DefineNamedRows(t, plain.Path(), "BIG");
    t.Open();
    EXPECT_EQ(Walk(t), Expected(rows));
    ASSERT_TRUE(t.FindKey({3000}));
    EXPECT_EQ(t.Fields(2).AsString(), NoteOf(3000));
}

// An exclusive open whose rows are still in the data file writes the files
// whole without a change to its rows (an index deleted): every row is read
// before the file is replaced, and the table read again holds them all.
TEST_F(OnDemand, WholeWriteWithoutRowChangesKeepsEveryRow) {
    {
        TTable t;
        DefineNamedRows(t, Folder(), "BIG");
        t.SetExclusive(true);
        t.Open();
        t.First();
        ASSERT_EQ(t.Fields(0).AsInteger(), 1);
        t.DeleteIndex("BYNAME");
        EXPECT_EQ(Walk(t), Expected(AllRows()));
    }
    TTable t;
    DefineNamedRows(t, Folder(), "BIG");
    t.Open();
    EXPECT_EQ(Walk(t), Expected(AllRows()));
    t.Close();
    TScratchDir plain;
    CopyTable(Folder(), plain.Path(), "BIG");
    DefineNamedRows(t, plain.Path(), "BIG");
    t.Open();
    EXPECT_EQ(Walk(t), Expected(AllRows()));
    ASSERT_TRUE(t.FindKey({4321}));
    EXPECT_EQ(t.Fields(2).AsString(), NoteOf(4321));
}

TEST_F(OnDemand, RenamedTableReadsItsRows) {
    {
        TTable t;
        DefineNamedRows(t, Folder(), "BIG");
        t.Open();
        ASSERT_TRUE(t.FindKey({17}));
    }
    TTable t;
    DefineNamedRows(t, Folder(), "BIG");
    t.RenameTable("MOVED");
    DefineNamedRows(t, Folder(), "MOVED");
    t.Open();
    EXPECT_EQ(Walk(t), Expected(AllRows()));
}

// Another writer changes the last rows in place while the table is open
// here: rows not read yet cannot be told from the new ones, and the read
// says so instead of answering them.
TEST_F(OnDemand, FileChangedUnderTheWalkFailsTheRead) {
    TTable t;
    DefineNamedRows(t, Folder(), "BIG");
    t.Open();
    t.First();
    ASSERT_EQ(t.Fields(0).AsInteger(), 1);
    // Rewritten in place: the same file, its time moved on.
    std::string bytes = ReadFileBytes(File("BIG.DB"));
    bytes[bytes.size() - 100] ^= 0x5A;
    WriteFileBytes(File("BIG.DB"), bytes);
    try {
        Walk(t);
        ADD_FAILURE() << "the walk read a changed file";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.Category(), ecDataCorrupt) << e.what();
    }
}

// Records a and b of file (counted in the order its blocks link them)
// trade places in the file, as a writer that keeps no key order would leave
// them.
void SwapRecords(const fs::path& file, std::uint32_t a, std::uint32_t b) {
    std::vector<std::size_t> at;
    {
        const TDataFile data(file);
        const TTableHeader& h = data.Header();
        for (const TBlockInfo& block : data.Blocks())
            for (std::uint16_t r = 0; r < block.RecordCount; ++r)
                at.push_back(h.HeaderSize + (block.Number - 1u) * std::size_t{h.BlockSize} + 6u +
                             std::size_t{r} * h.RecordSize);
    }
    const std::size_t size = ReadHeader(file).RecordSize;
    std::string bytes = ReadFileBytes(file);
    std::swap_ranges(bytes.begin() + static_cast<std::ptrdiff_t>(at.at(a)),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at.at(a) + size),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at.at(b)));
    WriteFileBytes(file, bytes);
}

// Rows a data file holds out of key order are read in key order, whether
// the table is read whole or as it is walked: two neighbours swapped within
// a block, across the first two blocks, across every power-of-two count of
// rows (wherever the rows are cut into runs in memory), and two far apart.
// The key is two numbers, negative ones among them.
TEST(OnDemandOrder, RowsStoredOutOfKeyOrderAreReadInKeyOrder) {
    const auto define = [](TTable& t, const fs::path& folder) {
        t.SetDatabaseName(folder);
        t.SetTableName("PAIRS");
        t.FieldDefs() = {{"MAPID", TFieldType::Long, 0, true},
                         {"ID", TFieldType::Long, 0, true},
                         {"NAME", TFieldType::Alpha, 200, false}};
        t.IndexDefs() = {{"PAIRS", "MAPID;ID", ixPrimary | ixUnique}};
    };
    std::vector<std::pair<int, int>> keys;
    for (int map : {-3, 1, 70000})
        for (int id = -1000; id < 1000; ++id)
            keys.emplace_back(map, id);
    TScratchDir made;
    {
        TTable t;
        define(t, made.Path());
        t.CreateTable();
        t.Open();
        for (const auto& [map, id] : keys) {
            t.Insert();
            t.Fields(0).SetAsInteger(map);
            t.Fields(1).SetAsInteger(id);
            t.Fields(2).SetAsString(std::to_string(map) + "/" + std::to_string(id));
            t.Post();
        }
    }
    const auto firstBlock =
        static_cast<std::uint32_t>(TDataFile(made / "PAIRS.DB").Blocks().at(0).RecordCount);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> swaps{
        {0, 1}, {firstBlock - 1, firstBlock}, {2500, 4500}};
    for (std::uint32_t run = 16; run < keys.size(); run *= 2)
        swaps.emplace_back(run - 1, run);

    for (const auto& [a, b] : swaps) {
        TScratchDir swapped;
        fs::copy_file(made / "PAIRS.DB", swapped / "PAIRS.DB");
        SwapRecords(swapped / "PAIRS.DB", a, b);
        for (const bool walked : {false, true}) {
            SCOPED_TRACE(std::to_string(a) + " <-> " + std::to_string(b) +
                         (walked ? ", read as walked" : ", read whole"));
            TScratchDir dir;
            plat::TDeferredSyncScope scope;
            if (walked)
                plat::DeferSyncIn(dir.Path());
            fs::copy_file(swapped / "PAIRS.DB", dir / "PAIRS.DB");
            TTable t;
            define(t, dir.Path());
            t.Open();
            std::vector<std::pair<int, int>> read;
            for (t.First(); !t.Eof(); t.Next()) {
                read.emplace_back(t.Fields(0).AsInteger(), t.Fields(1).AsInteger());
                ASSERT_EQ(t.Fields(2).AsString(), std::to_string(read.back().first) + "/" +
                                                      std::to_string(read.back().second));
            }
            EXPECT_EQ(read, keys);
            ASSERT_TRUE(t.FindKey({70000, 999}));
            EXPECT_EQ(t.Fields(2).AsString(), "70000/999");
        }
    }
}

} // namespace
