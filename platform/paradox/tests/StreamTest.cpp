// Rows posted to a table made empty by this process and held by one
// exclusive open reach its data file as they come; the files written at the
// close are those the same posts write into a copy of the table that keeps
// its rows in memory, a key violation raises at the row's post either way,
// a secondary order asked for midway answers as the copy's does, and a
// writer killed in the close leaves the empty table or the whole one.
#include "../src/Journal.h"
#include <FileFaults.h>
#include <PxlibCheck.h>
#include <ScratchDir.h>
#include <pdx/Errors.h>
#include <pdx/Table.h>
#include <plat/DeferredSync.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace pdx;

namespace {

namespace fs = std::filesystem;

// A table's fields and indexes, one kind of index after another.
struct TShape {
    const char* Name;
    bool Keyed;
    std::vector<TIndexDef> Secondaries;
    const char* Primary = "ID";
};

const std::vector<TShape>& Shapes() {
    static const std::vector<TShape> shapes = {
        {"plain", true, {{"BYNAME", "NAME", 0}}},
        {"composite", true, {{"BYVAL", "VAL", 0}}, "CODE;ID"},
        {"descending", true, {{"BYNAME", "NAME", ixDescending}}},
        {"caseless", true, {{"BYNAME", "NAME", ixCaseInsensitive}, {"BYBOTH", "NAME;VAL", 0}}},
        {"unique", true, {{"BYVAL", "VAL", ixUnique}}},
        {"unkeyed", false, {{"BYNAME", "NAME", 0}}},
        // Own keys of numbers, rising and falling in many runs as the rows come.
        {"numbers", true, {{"BYVAL", "VAL", ixDescending}, {"BYVALID", "VAL;ID", 0}}},
        {"unkeyed numbers", false, {{"BYVAL", "VAL", 0}}},
        // Own keys of numbers in nine to sixteen bytes (and one past them),
        // many rows alike in some, rising and falling as the rows come.
        {"wide numbers",
         true,
         {{"BYSIZEPART", "SIZE;PART", 0},
          {"BYSIZEVAL", "SIZE;VAL", ixDescending},
          {"BYVALSIZEID", "VAL;SIZE;ID", 0},
          {"BYALL", "SIZE;VAL;ID;PART", 0}}},
        {"unkeyed wide numbers", false, {{"BYSIZEPART", "SIZE;PART", ixDescending}}},
    };
    return shapes;
}

void Define(TTable& t, const fs::path& folder, const TShape& shape) {
    t.SetDatabaseName(folder);
    t.SetTableName("FILLED");
    const bool codeFirst = std::string(shape.Primary) == "CODE;ID";
    t.FieldDefs() = {{"ID", TFieldType::Long, 0, false},     {"CODE", TFieldType::Alpha, 8, false},
                     {"NAME", TFieldType::Alpha, 30, false}, {"VAL", TFieldType::Long, 0, false},
                     {"SIZE", TFieldType::Number, 0, false}, {"PART", TFieldType::Short, 0, false}};
    if (codeFirst)
        std::swap(t.FieldDefs()[0], t.FieldDefs()[1]);
    t.IndexDefs() = shape.Secondaries;
    if (shape.Keyed)
        t.IndexDefs().insert(t.IndexDefs().begin(),
                             {"FILLED", shape.Primary, ixPrimary | ixUnique});
}

// Row n's values: its key grows with n (the code leads a composite key),
// its name repeats in both cases and its value is unique for n below 3000;
// its size (below zero and above) and part take a few values each.
void SetRow(TTable& t, int n) {
    char code[16];
    std::snprintf(code, sizeof code, "K%05d", n / 40);
    t.FieldByName("ID").SetAsInteger(n);
    t.FieldByName("CODE").SetAsString(code);
    t.FieldByName("NAME").SetAsString((n % 3 ? "name " : "NAME ") + std::to_string(n * 7 % 97));
    t.FieldByName("VAL").SetAsInteger(n * 37 % 3000);
    t.FieldByName("SIZE").SetAsFloat(n % 7 * 1.1 - 3.0);
    t.FieldByName("PART").SetAsInteger(n % 5);
}

// Posts row n; answers whether the post raised a key violation (the row is
// then cancelled).
bool Post(TTable& t, int n) {
    t.Insert();
    SetRow(t, n);
    try {
        t.Post();
    } catch (const EDBEngineError& e) {
        t.Cancel();
        if (e.ErrorCode() != errKeyViolation)
            throw;
        return true;
    }
    return false;
}

bool HasStagedFile(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().find(".~") != std::string::npos)
            return true;
    return false;
}

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Whether posted rows reached the files before the close: a staged data
// file, or the data file itself grown past its header (where the folder's
// syncs are deferred).
bool RowsReachedFiles(const fs::path& folder) {
    const fs::path data = folder / "FILLED.DB";
    return HasStagedFile(folder) || fs::file_size(data) > ReadHeader(data).HeaderSize;
}

// A file as a stamp tells it (inode, size, modification time) with its bytes.
struct TFileState {
    ino_t Inode = 0;
    off_t Size = 0;
    std::int64_t Modified = 0;
    std::string Bytes;

    bool operator==(const TFileState&) const = default;
};

TFileState StateOf(const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    return {st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
            Bytes(file)};
}

// The state of every file in folder but the lock file, by name.
std::map<std::string, TFileState> StatesOf(const fs::path& folder) {
    std::map<std::string, TFileState> states;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename() != kEngineLockFile)
            states[e.path().filename().string()] = StateOf(e.path());
    return states;
}

std::map<std::string, ino_t> InodesOf(const fs::path& folder) {
    std::map<std::string, ino_t> inodes;
    for (const auto& [name, state] : StatesOf(folder))
        inodes[name] = state.Inode;
    return inodes;
}

// The rows posted, in order, and where the table is flushed on the way.
struct TPosts {
    const char* Name;
    std::vector<int> Rows;
    std::size_t FlushAfter = 0; // posts before a flush; 0: none
    std::size_t Repeats = 0;    // posts of a key posted before, in a keyed table
};

std::vector<int> Ascending(int from, int to) {
    std::vector<int> rows;
    for (int n = from; n < to; ++n)
        rows.push_back(n);
    return rows;
}

std::vector<TPosts> PostCases() {
    std::vector<TPosts> cases;
    cases.push_back({"in order", Ascending(0, 2500)});
    // A row out of key order once the first blocks are written.
    std::vector<int> late = Ascending(0, 1500);
    late.push_back(2600);
    late.push_back(1700);
    late.push_back(1600);
    for (int n = 2601; n < 2700; ++n)
        late.push_back(n);
    cases.push_back({"out of order", late});
    // Repeats of a row long written, of the last one and of one in the block
    // being filled: each raises at its post, and the rows go on streaming.
    std::vector<int> repeats = Ascending(0, 2000);
    for (int n : {3, 1999, 1990})
        repeats.push_back(n);
    for (int n = 2000; n < 2400; ++n)
        repeats.push_back(n);
    repeats.push_back(17);
    cases.push_back({"repeated keys", repeats, 0, 4});
    cases.push_back({"flushed midway", Ascending(0, 2400), 1200});
    // Many rows out of key order once the stream stopped, each placed where
    // its key's check found it, falling and rising, among them repeats of
    // the first, the last and one between of those placed so.
    std::vector<int> mixed = Ascending(0, 1500);
    for (int n = 2999; n >= 2000; n -= 7)
        mixed.push_back(n);
    for (int n : {2999, 2999 - 7 * 5, 2005})
        mixed.push_back(n);
    for (int n = 1500; n < 1600; ++n)
        mixed.push_back(n);
    mixed.push_back(1550);
    cases.push_back({"falling and rising", mixed, 0, 4});
    return cases;
}

// Creates the table in streamed and copies its files into kept, where the
// rows posted stay in memory (the copy was not made by this process).
void CreateBoth(const TShape& shape, const fs::path& streamed, const fs::path& kept) {
    TTable t;
    Define(t, streamed, shape);
    t.CreateTable();
    for (const auto& e : fs::directory_iterator(streamed))
        if (e.path().filename() != kEngineLockFile)
            fs::copy_file(e.path(), kept / e.path().filename());
}

// Posts rows into the table in folder, opened exclusively; answers which
// posts raised, and whether a staged data file was seen while posting.
std::vector<bool> PostAll(const TShape& shape, const fs::path& folder, const TPosts& posts,
                          bool& staged) {
    TTable t;
    Define(t, folder, shape);
    t.SetExclusive(true);
    t.Open();
    std::vector<bool> raised;
    staged = false;
    for (std::size_t i = 0; i < posts.Rows.size(); ++i) {
        raised.push_back(Post(t, posts.Rows[i]));
        if (i + 1 == posts.FlushAfter)
            t.FlushBuffers();
        if (i == 1000)
            staged = RowsReachedFiles(folder);
    }
    return raised;
}

void ExpectSameFiles(const fs::path& streamed, const fs::path& kept) {
    std::set<std::string> names, keptNames;
    for (const auto& e : fs::directory_iterator(streamed))
        names.insert(e.path().filename().string());
    for (const auto& e : fs::directory_iterator(kept))
        keptNames.insert(e.path().filename().string());
    EXPECT_EQ(names, keptNames);
    for (const std::string& name : names) {
        if (name == kEngineLockFile)
            continue;
        SCOPED_TRACE(name);
        EXPECT_TRUE(Bytes(streamed / name) == Bytes(kept / name));
    }
}

} // namespace

TEST(Streaming, PostsWriteTheFilesOfATableKeptInMemory) {
    for (const TShape& shape : Shapes()) {
        for (const TPosts& posts : PostCases()) {
            SCOPED_TRACE(std::string(shape.Name) + ", " + posts.Name);
            TScratchDir streamed, kept;
            CreateBoth(shape, streamed.Path(), kept.Path());
            bool staged = false, keptStaged = false;
            const std::vector<bool> raised = PostAll(shape, streamed.Path(), posts, staged);
            EXPECT_EQ(raised, PostAll(shape, kept.Path(), posts, keptStaged));
            // A unique secondary index is checked in memory: such a table does not stream.
            EXPECT_EQ(staged, std::string(shape.Name) != "unique");
            EXPECT_FALSE(keptStaged);
            const std::size_t repeats =
                static_cast<std::size_t>(std::count(raised.begin(), raised.end(), true));
            EXPECT_EQ(repeats, shape.Keyed ? posts.Repeats : 0u);
            ExpectSameFiles(streamed.Path(), kept.Path());
            pdxtest::CompareWithPxlib(streamed.Path() / "FILLED.DB");
            // Each row once, in key order (the code leading a composite key grows with the id).
            if (shape.Keyed) {
                std::set<int> posted(posts.Rows.begin(), posts.Rows.end());
                std::vector<int> walked;
                TTable t;
                Define(t, streamed.Path(), shape);
                t.Open();
                for (t.First(); !t.Eof(); t.Next())
                    walked.push_back(t.FieldByName("ID").AsInteger());
                EXPECT_EQ(walked, std::vector<int>(posted.begin(), posted.end()));
            }
        }
    }
}

// Large enough to stay in its data file once written (where the folder is
// synced by its maker): the rows read back, by key and in every order, are
// those posted.
TEST(Streaming, ALargeTableReadsBackFromItsFiles) {
    const TShape& shape = Shapes()[3];
    TScratchDir streamed, kept;
    const plat::TDeferredSyncScope deferred;
    plat::DeferSyncIn(streamed.Path());
    CreateBoth(shape, streamed.Path(), kept.Path());
    const ino_t made = StateOf(streamed.Path() / "FILLED.DB").Inode;
    const TPosts posts{"large", Ascending(0, 16000)};
    bool staged = false;
    PostAll(shape, streamed.Path(), posts, staged);
    // The rows streamed: here into the data file itself, which a whole
    // write of rows kept in memory would have replaced.
    EXPECT_EQ(StateOf(streamed.Path() / "FILLED.DB").Inode, made);
    PostAll(shape, kept.Path(), posts, staged);
    ExpectSameFiles(streamed.Path(), kept.Path());
    TTable t;
    Define(t, streamed.Path(), shape);
    t.Open();
    EXPECT_EQ(t.RecordCount(), 16000);
    ASSERT_TRUE(t.FindKey({12345}));
    EXPECT_EQ(t.FieldByName("VAL").AsInteger(), 12345 * 37 % 3000);
    t.SetIndexName("BYNAME");
    std::int64_t rows = 0;
    for (t.First(); !t.Eof(); t.Next())
        ++rows;
    EXPECT_EQ(rows, 16000);
}

// Rows past the first runs of blocks written while posting: repeats of a row
// in a run written and of one in the run still gathered raise at their post,
// and a row out of order at the end brings every row back from the staged
// file; the files are those a table kept in memory writes.
TEST(Streaming, RowsPastSeveralRunsOfBlocksWriteTheSameFiles) {
    const TShape& shape = Shapes()[0];
    constexpr int kRows = 50000; // about three runs of blocks
    std::vector<int> rows = Ascending(0, kRows);
    rows.erase(rows.begin() + 40000);
    const std::vector<int> ending[] = {{100, kRows - 10, kRows, kRows + 1},
                                       {100, kRows - 10, kRows, 40000}};
    for (const std::vector<int>& last : ending) {
        SCOPED_TRACE(last.back());
        TScratchDir streamed, kept;
        CreateBoth(shape, streamed.Path(), kept.Path());
        TPosts posts{"long", rows};
        posts.Rows.insert(posts.Rows.end(), last.begin(), last.end());
        std::uintmax_t stagedBytes = 0;
        std::vector<bool> raised;
        {
            TTable t;
            Define(t, streamed.Path(), shape);
            t.SetExclusive(true);
            t.Open();
            for (int n : posts.Rows) {
                raised.push_back(Post(t, n));
                if (n == kRows - 1)
                    for (const auto& e : fs::directory_iterator(streamed.Path()))
                        if (e.path().filename().string().find(".~") != std::string::npos)
                            stagedBytes = e.file_size();
            }
        }
        // Several runs were written before the close.
        EXPECT_GT(stagedBytes, 2u << 20);
        bool keptStaged = false;
        EXPECT_EQ(raised, PostAll(shape, kept.Path(), posts, keptStaged));
        EXPECT_EQ(std::count(raised.begin(), raised.end(), true), 2);
        ExpectSameFiles(streamed.Path(), kept.Path());
        pdxtest::CompareWithPxlib(streamed.Path() / "FILLED.DB");
    }
}

// The data file is written from the rows where the table holds them: rows
// read while posting, from a run written, a block closed and the block being
// filled, read as posted and leave the stream going; an edit and a delete of
// streamed rows before the close stop it, and the files are those a table
// kept in memory writes either way.
TEST(Streaming, RowsReadAndChangedWhileStreamingWriteTheSameFiles) {
    const TShape& shape = Shapes()[1];
    constexpr int kRows = 30000; // past the first run of blocks
    for (const bool change : {false, true}) {
        SCOPED_TRACE(change ? "changed" : "read");
        TScratchDir streamed, kept;
        CreateBoth(shape, streamed.Path(), kept.Path());
        const auto fill = [&](const fs::path& folder) -> std::pair<std::vector<int>, bool> {
            TTable t;
            Define(t, folder, shape);
            t.SetExclusive(true);
            t.Open();
            std::vector<int> read;
            for (int n = 0; n < kRows; ++n) {
                EXPECT_FALSE(Post(t, n));
                if (n % 9000 != 8999)
                    continue;
                char code[16];
                for (const int at : {0, n - 100, n}) {
                    std::snprintf(code, sizeof code, "K%05d", at / 40);
                    EXPECT_TRUE(t.FindKey({std::string(code), at}));
                    read.push_back(t.FieldByName("VAL").AsInteger());
                }
            }
            const bool staged = RowsReachedFiles(folder);
            if (change) {
                EXPECT_TRUE(t.FindKey({std::string("K00000"), 5}));
                t.Edit();
                t.FieldByName("NAME").SetAsString("changed");
                t.Post();
                EXPECT_TRUE(t.FindKey({std::string("K00749"), kRows - 3}));
                t.Delete();
                EXPECT_FALSE(Post(t, kRows));
            }
            t.Close();
            return {read, staged};
        };
        const auto [read, staged] = fill(streamed.Path());
        EXPECT_TRUE(staged);
        std::vector<int> expected;
        for (int n = 8999; n < kRows; n += 9000)
            for (const int at : {0, n - 100, n})
                expected.push_back(at * 37 % 3000);
        EXPECT_EQ(read, expected);
        EXPECT_EQ(fill(kept.Path()).first, expected);
        ExpectSameFiles(streamed.Path(), kept.Path());
        pdxtest::CompareWithPxlib(streamed.Path() / "FILLED.DB");
    }
}

// A writer killed at each point of the close of a streamed table: the table
// then opens empty, as made, or with every row, and the staged files and the
// journal are gone once an exclusive open has run.
TEST(Streaming, KilledCloseLeavesTheEmptyOrTheWholeTable) {
    const TShape& shape = Shapes()[0];
    std::set<std::string> outcomes;
    for (int step = 1; step <= 12; ++step) {
        SCOPED_TRACE(step);
        TScratchDir dir;
        {
            TTable t;
            Define(t, dir.Path(), shape);
            t.CreateTable();
        }
        const pid_t pid = fork();
        if (pid == 0) {
            try {
                TTable t;
                Define(t, dir.Path(), shape);
                t.SetExclusive(true);
                t.Open();
                for (int n = 0; n < 2000; ++n)
                    Post(t, n);
                if (!HasStagedFile(dir.Path()))
                    _exit(3);
                RaiseAtWriteStep(step, SIGKILL);
                t.Close();
            } catch (...) {
                _exit(2);
            }
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << status;
        TTable t;
        Define(t, dir.Path(), shape);
        t.SetExclusive(true);
        t.Open();
        const std::int64_t rows = t.RecordCount();
        ASSERT_TRUE(rows == 0 || rows == 2000) << rows;
        t.SetIndexName("BYNAME");
        std::int64_t named = 0;
        for (t.First(); !t.Eof(); t.Next())
            ++named;
        EXPECT_EQ(named, rows);
        t.Close();
        outcomes.insert(std::string(WIFSIGNALED(status) ? "killed " : "ran ") +
                        (rows ? "after" : "before"));
        EXPECT_FALSE(HasStagedFile(dir.Path()));
        EXPECT_FALSE(fs::exists(dir.Path() / "FILLED.JNL"));
    }
    EXPECT_EQ(outcomes, (std::set<std::string>{"killed before", "killed after", "ran after"}));
}

namespace {

// Where an open of a streamed table asks for a secondary order.
enum class TAsk {
    Never,   // the order is first made at the close
    Midway,  // read midway, then the open goes back to the primary order
    Staying, // read midway, and the open stays on it while the rows come
};

// What an open reads in the order of index def: the ids of its first and
// last rows, its count, a search, a nearest key and a range.
std::vector<std::int64_t> ReadOrder(TTable& t, const TIndexDef& def) {
    const auto id = [&] { return t.FieldByName("ID").AsInteger(); };
    std::vector<std::int64_t> seen{t.RecordCount()};
    int n = 0;
    for (t.First(); !t.Eof() && n < 30; t.Next(), ++n)
        seen.push_back(id());
    n = 0;
    for (t.Last(); !t.Bof() && n < 30; t.Prior(), ++n)
        seen.push_back(id());
    const bool byName = std::string(def.Fields).rfind("NAME", 0) == 0;
    const TKeyValue low = byName ? TKeyValue("name 1") : TKeyValue(1200);
    const TKeyValue high = byName ? TKeyValue("NAME 3") : TKeyValue(1260);
    seen.push_back(t.FindKey({byName ? TKeyValue("name 50") : TKeyValue(1234)}) ? id() : -1);
    t.FindNearest({high});
    seen.push_back(t.Eof() ? -1 : id());
    t.SetRange({low}, {high});
    seen.push_back(t.RecordCount());
    n = 0;
    for (t.First(); !t.Eof() && n < 10; t.Next(), ++n)
        seen.push_back(id());
    t.CancelRange();
    return seen;
}

} // namespace

// The secondary orders of a streamed table wait for the rows, kept as the
// entries of their files: an order asked for once rows have left memory
// answers as the same order of a table kept in memory does, whether the open
// then leaves it or stays on it while the rows come, also in a descending, a
// case-insensitive and an unkeyed table's order; the files written at the
// close are the same, also where no order was asked for.
TEST(Streaming, SecondaryOrdersAskedForMidwayAnswerAsInMemory) {
    constexpr int kRows = 26000; // past the first run of blocks
    constexpr int kAskAt = 24000;
    const plat::TDeferredSyncScope deferred;
    for (const TShape& shape : Shapes()) {
        if (std::string(shape.Name) == "unique")
            continue;
        const TIndexDef& def = shape.Secondaries.front();
        for (const TAsk ask : {TAsk::Never, TAsk::Midway, TAsk::Staying}) {
            SCOPED_TRACE(std::string(shape.Name) + ", asked " + std::to_string(int(ask)));
            TScratchDir streamed, kept;
            plat::DeferSyncIn(streamed.Path());
            CreateBoth(shape, streamed.Path(), kept.Path());
            const auto fill = [&](const fs::path& folder) {
                TTable t;
                Define(t, folder, shape);
                t.SetExclusive(true);
                t.Open();
                std::vector<std::int64_t> seen;
                for (int n = 0; n < kRows; ++n) {
                    Post(t, n);
                    if (n != kAskAt || ask == TAsk::Never)
                        continue;
                    t.SetIndexName(def.Name);
                    seen = ReadOrder(t, def);
                    if (ask == TAsk::Midway)
                        t.SetIndexName("");
                }
                const bool staged = RowsReachedFiles(folder);
                if (ask != TAsk::Never) {
                    t.SetIndexName(def.Name);
                    const std::vector<std::int64_t> last = ReadOrder(t, def);
                    seen.insert(seen.end(), last.begin(), last.end());
                }
                t.Close();
                return std::pair{seen, staged};
            };
            const auto [seen, staged] = fill(streamed.Path());
            EXPECT_TRUE(staged);
            EXPECT_EQ(seen, fill(kept.Path()).first);
            if (ask != TAsk::Never) {
                EXPECT_EQ(seen.front(), kAskAt + 1);
                EXPECT_GT(seen.size(), 100u);
            }
            ExpectSameFiles(streamed.Path(), kept.Path());
            pdxtest::CompareWithPxlib(streamed.Path() / "FILLED.DB");
            // Read again from the files: every row in the secondary order.
            TTable t;
            Define(t, streamed.Path(), shape);
            t.Open();
            t.SetIndexName(def.Name);
            std::int64_t rows = 0;
            for (t.First(); !t.Eof(); t.Next())
                ++rows;
            EXPECT_EQ(rows, kRows);
        }
    }
}

// A streamed close that fails at any write, rename or sync raises, and
// leaves the rows that had left memory back in it: the next flush writes
// the files a table kept in memory writes. The table's files, written in
// place in a folder whose syncs are deferred, are then as made: bytes,
// size and time.
TEST(Streaming, FailedCloseKeepsEveryRowForTheNextFlush) {
    const TShape& shape = Shapes()[3];
    constexpr int kRows = 24000; // past the first run of blocks
    const plat::TDeferredSyncScope deferred;
    bool written = false;
    int failed = 0;
    for (int failAt = 1; !written && failAt < 100; ++failAt) {
        SCOPED_TRACE(failAt);
        TScratchDir streamed, kept;
        plat::DeferSyncIn(streamed.Path());
        CreateBoth(shape, streamed.Path(), kept.Path());
        const std::map<std::string, TFileState> made = StatesOf(streamed.Path());
        TTable t;
        Define(t, streamed.Path(), shape);
        t.SetExclusive(true);
        t.Open();
        for (int n = 0; n < kRows; ++n)
            Post(t, n);
        ASSERT_TRUE(RowsReachedFiles(streamed.Path()));
        {
            const TFileFaults faults(failAt, {}, ENOSPC, true);
            try {
                t.FlushBuffers();
                written = faults.Failed() == 0;
            } catch (const EDBEngineError&) {
                EXPECT_EQ(faults.Failed(), 1);
                EXPECT_TRUE(StatesOf(streamed.Path()) == made);
                ++failed;
            }
        }
        EXPECT_EQ(t.RecordCount(), kRows);
        t.Close();
        bool staged = false;
        PostAll(shape, kept.Path(), {"kept", Ascending(0, kRows)}, staged);
        ExpectSameFiles(streamed.Path(), kept.Path());
    }
    EXPECT_TRUE(written);
    EXPECT_GT(failed, 0);
}

// Where the folder's syncs are deferred the rows go to the data file itself:
// no staged file is made, and every file of the table keeps its inode
// through the close. A stream that stops once blocks are written (an edit)
// puts the data file back as made, bytes, size and time, before the close
// writes it; either way the files are those a table kept in memory writes.
TEST(Streaming, InADeferredFolderTheFilesAreWrittenInPlace) {
    const TShape& shape = Shapes()[0];
    constexpr int kRows = 24000; // past the first run of blocks
    const plat::TDeferredSyncScope deferred;
    for (const bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "edited" : "posted");
        TScratchDir streamed, kept;
        plat::DeferSyncIn(streamed.Path());
        CreateBoth(shape, streamed.Path(), kept.Path());
        const fs::path data = streamed.Path() / "FILLED.DB";
        const TFileState made = StateOf(data);
        const std::map<std::string, ino_t> inodes = InodesOf(streamed.Path());
        const auto fill = [&](const fs::path& folder) {
            TTable t;
            Define(t, folder, shape);
            t.SetExclusive(true);
            t.Open();
            for (int n = 0; n < kRows; ++n)
                Post(t, n);
            if (folder == streamed.Path()) {
                EXPECT_FALSE(HasStagedFile(folder));
                EXPECT_TRUE(RowsReachedFiles(folder));
                EXPECT_EQ(StateOf(data).Inode, made.Inode);
            }
            if (edit) {
                ASSERT_TRUE(t.FindKey({7}));
                t.Edit();
                t.FieldByName("NAME").SetAsString("edited");
                t.Post();
                if (folder == streamed.Path()) {
                    EXPECT_TRUE(StateOf(data) == made);
                }
            }
            t.Close();
        };
        fill(streamed.Path());
        fill(kept.Path());
        // Once stopped, the rows are written whole, as kept ones are.
        if (!edit) {
            EXPECT_EQ(InodesOf(streamed.Path()), inodes);
        }
        ExpectSameFiles(streamed.Path(), kept.Path());
    }
}
