// Opens from other processes, and writes interrupted by a killed process.
#include "../src/FileLatch.h"
#include "../src/Journal.h"
#include "InPlaceCheck.h"
#include "TestFiles.h"
#include <ScratchDir.h>
#include <pdx/ClosingTogether.h>
#include <pdx/Table.h>
#include <plat/DeferredSync.h>
#include <plat/FolderNames.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <map>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace pdx;

namespace {

void Define(TTable& t, const std::filesystem::path& folder) {
    t.SetDatabaseName(folder);
    t.SetTableName("SHARED");
    t.FieldDefs() = {{"ID", TFieldType::Long, 0, true},
                     {"NAME", TFieldType::Alpha, 40, false},
                     {"NOTE", TFieldType::Memo, 10, false}};
    t.IndexDefs() = {{"SHARED", "ID", ixPrimary | ixUnique}, {"BYNAME", "NAME", 0}};
}

// Runs body in a child process; answers its exit code.
int InChild(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 0: opened; 1: lock conflict; 2: another error.
int TryOpen(const std::filesystem::path& folder, bool exclusive, const char* name = "SHARED") {
    TTable t;
    Define(t, folder);
    t.SetTableName(name);
    t.SetExclusive(exclusive);
    try {
        t.Open();
        return 0;
    } catch (const EDBEngineError& e) {
        return e.Category() == ecLockConflict ? 1 : 2;
    }
}

// The descriptors of engine lock files this process holds open.
int LockFileDescriptors() {
    int count = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        count += target.find(std::string("/") + kEngineLockFile) != std::string::npos ? 1 : 0;
    }
    return count;
}

// Two table names whose opens lock the same byte of the lock file.
constexpr const char* kSameByte[] = {"T238418", "T810696"};

void CreateTables(const std::filesystem::path& folder) {
    for (const char* name : {"SHARED", kSameByte[0], kSameByte[1]}) {
        TTable t;
        Define(t, folder);
        t.SetTableName(name);
        t.CreateTable();
    }
}

} // namespace

TEST(Processes, ExclusiveOpenRefusedSharedOpensCoexist) {
    TScratchDir dir;
    TTable t;
    Define(t, dir.Path());
    t.CreateTable();
    t.Open();
    EXPECT_EQ(InChild([&] { return TryOpen(dir.Path(), true); }), 1);
    EXPECT_EQ(InChild([&] { return TryOpen(dir.Path(), false); }), 0);
    t.Close();
    t.SetExclusive(true);
    t.Open();
    EXPECT_EQ(InChild([&] { return TryOpen(dir.Path(), false); }), 1);
    t.Close();
    EXPECT_EQ(InChild([&] { return TryOpen(dir.Path(), true); }), 0);
}

// Tables copied into a folder without the engine's lock file: the first
// shared open, in another process, makes it and holds its table there, by
// the name on disk or another spelling, so that an exclusive open here is
// refused while it reads; a read-only open makes nothing and holds nothing.
// (A child forked after an open here would find the table in the registry
// it inherited: the holder is the child.)
TEST(Processes, SharedOpenOfCopiedTablesIsSeenByAnExclusiveOpenElsewhere) {
    TScratchDir made;
    {
        TTable t;
        Define(t, made.Path());
        t.CreateTable();
    }
    for (const char* name : {"SHARED", "shared"})
        for (const bool readOnly : {true, false}) {
            SCOPED_TRACE(std::string(name) + (readOnly ? " read-only" : " shared"));
            TScratchDir copy;
            for (const auto& entry : std::filesystem::directory_iterator(made.Path()))
                if (entry.path().stem() == "SHARED")
                    std::filesystem::copy_file(entry.path(), copy.Path() / entry.path().filename());
            const pid_t holder = fork();
            if (holder == 0) {
                TTable t;
                Define(t, copy.Path());
                t.SetTableName(name);
                t.SetReadOnly(readOnly);
                t.Open();
                raise(SIGSTOP); // holding the table open
                t.Close();
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(holder, &status, WUNTRACED), holder);
            ASSERT_TRUE(WIFSTOPPED(status));
            EXPECT_EQ(std::filesystem::exists(copy.Path() / "PDXENGINE.LCK"), !readOnly);
            EXPECT_EQ(TryOpen(copy.Path(), true), readOnly ? 0 : 1);
            EXPECT_EQ(TryOpen(copy.Path(), false), 0);
            kill(holder, SIGCONT);
            ASSERT_EQ(waitpid(holder, &status, 0), holder);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            EXPECT_EQ(TryOpen(copy.Path(), true), 0);
        }
}

// An open that spells the table's name in another case locks what an open
// by its name on disk locks, here and in other processes, and finds what
// another process wrote and added since the table was last open here.
TEST(Processes, OpensByAnotherSpellingLockAlikeAndSeeOtherWriters) {
    TScratchDir dir;
    TTable t;
    Define(t, dir.Path());
    t.CreateTable();
    t.SetExclusive(true);
    t.Open();
    EXPECT_EQ(InChild([&] { return TryOpen(dir.Path(), false, "shared"); }), 1);
    EXPECT_EQ(TryOpen(dir.Path(), false, "Shared.db"), 1);
    t.Close();
    t.SetExclusive(false);
    t.Open();
    EXPECT_EQ(InChild([&] { return TryOpen(dir.Path(), true, "sHARED"); }), 1);
    EXPECT_EQ(InChild([&] { return TryOpen(dir.Path(), false, "shared"); }), 0);
    t.Insert();
    t.Fields(0).SetAsInteger(1);
    t.Post();
    {
        TTable u;
        Define(u, dir.Path());
        u.SetTableName("shared");
        u.Open();
        EXPECT_EQ(u.RecordCount(), 1); // the same store: the post is seen unwritten
    }
    t.Close();
    ASSERT_EQ(InChild([&] {
                  TTable c;
                  Define(c, dir.Path());
                  c.SetExclusive(true);
                  c.Open();
                  c.Insert();
                  c.Fields(0).SetAsInteger(2);
                  c.Fields(2).SetAsBlob("written by another process");
                  c.Post();
                  c.AddIndex("BYNAMEID", "NAME;ID", 0);
                  return 0;
              }),
              0);
    TTable v;
    Define(v, dir.Path());
    v.SetTableName("Shared");
    v.Open();
    EXPECT_EQ(v.RecordCount(), 2);
    ASSERT_TRUE(v.FindKey({2}));
    EXPECT_EQ(v.Fields(2).AsBlob(), "written by another process");
    v.SetIndexName("BYNAMEID");
    v.First();
    EXPECT_EQ(v.Fields(0).AsInteger(), 1);
}

// What another process wrote is seen after Refresh, by every open of the
// table in this process, and by a new open.
TEST(Processes, RefreshSeesAnotherProcessesWrites) {
    TScratchDir dir;
    TTable a, b;
    Define(a, dir.Path());
    a.CreateTable();
    a.Open();
    a.Insert();
    a.Fields(0).SetAsInteger(1);
    a.Post();
    a.FlushBuffers();
    Define(b, dir.Path());
    b.Open();
    ASSERT_EQ(InChild([&] {
                  // A forked process starts with a copy of this process's
                  // image of the table; what it flushes reaches the files.
                  TTable c;
                  Define(c, dir.Path());
                  c.Open();
                  for (int id : {2, 3}) {
                      c.Insert();
                      c.Fields(0).SetAsInteger(id);
                      c.Post();
                  }
                  c.FlushBuffers();
                  return 0;
              }),
              0);
    EXPECT_EQ(a.RecordCount(), 1);
    a.First();
    b.Refresh();
    EXPECT_EQ(a.RecordCount(), 3);
    EXPECT_EQ(b.RecordCount(), 3);
    EXPECT_EQ(a.Fields(0).AsInteger(), 1); // still on its record
    a.Next();
    EXPECT_EQ(a.Fields(0).AsInteger(), 2);
}

// A process killed while it writes a table leaves a table that opens, with
// either the old or the new contents.
TEST(Processes, KilledWriterLeavesATableThatOpens) {
    TScratchDir dir;
    {
        TTable t;
        Define(t, dir.Path());
        t.CreateTable();
    }
    for (int delayMs : {5, 20, 60}) {
        SCOPED_TRACE(delayMs);
        pid_t pid = fork();
        if (pid == 0) {
            // The child never returns into the test: it writes until killed.
            try {
                TTable t;
                Define(t, dir.Path());
                t.Open();
                for (int round = 0;; ++round) {
                    for (int i = 0; i < 2000; ++i) {
                        t.Insert();
                        t.Fields(0).SetAsInteger(delayMs * 1000000 + round * 2000 + i);
                        t.Fields(1).SetAsString("name " + std::to_string(i));
                        t.Fields(2).SetAsString(std::string(50 + i % 100, 'm'));
                        t.Post();
                    }
                    t.FlushBuffers();
                }
            } catch (...) {
            }
            _exit(1);
        }
        usleep(static_cast<useconds_t>(delayMs) * 1000);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        TTable t;
        Define(t, dir.Path());
        t.Open();
        std::int64_t count = 0;
        for (t.First(); !t.Eof(); t.Next(), ++count)
            ASSERT_EQ(t.Fields(2).AsString().size(),
                      50 + static_cast<std::size_t>(t.Fields(0).AsInteger() % 2000 % 100));
        EXPECT_EQ(count, t.RecordCount());
        EXPECT_EQ(count % 2000, 0);
        // The index files were written with the data file, whatever the kill cut.
        t.SetIndexName("BYNAME");
        EXPECT_EQ(t.RecordCount(), count);
        t.Close();
    }
    // An exclusive open clears what killed writers left under temporary names.
    {
        TTable t;
        Define(t, dir.Path());
        t.SetExclusive(true);
        t.Open();
    }
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
        EXPECT_EQ(e.path().filename().string().find(".~"), std::string::npos) << e.path();
    }
}

namespace {

struct TSharedRow {
    std::string Name, Note;
    bool operator==(const TSharedRow&) const = default;
};
using TSharedRows = std::map<int, TSharedRow>;

// A seeded change to the table: a post of a new id, a rename (which moves
// the record in the name index) or a delete.
struct TSharedChange {
    int Id;
    bool Delete;
    TSharedRow Row;
};

std::vector<TSharedChange> MakeChanges(std::mt19937& rng, const TSharedRows& rows, int count) {
    std::vector<TSharedChange> changes;
    std::vector<int> ids;
    for (const auto& [id, row] : rows)
        ids.push_back(id);
    for (int i = 0; i < count; ++i) {
        const int kind = static_cast<int>(rng() % 3);
        const std::string name = "name " + std::to_string(rng() % 1000);
        const std::string note(rng() % 4 == 0 ? 100 + rng() % 5000 : rng() % 8, 'a' + rng() % 26);
        if (kind == 0 || ids.empty())
            changes.push_back({static_cast<int>(100000 + rng() % 100000), false, {name, note}});
        else
            changes.push_back({ids[rng() % ids.size()], kind == 2, {name, note}});
    }
    return changes;
}

void ApplyChanges(const std::vector<TSharedChange>& changes, TSharedRows& rows, TTable* table) {
    for (const TSharedChange& c : changes) {
        const bool exists = rows.count(c.Id) > 0;
        if (c.Delete && !exists)
            continue;
        if (c.Delete)
            rows.erase(c.Id);
        else
            rows[c.Id] = c.Row;
        if (!table)
            continue;
        if (exists) {
            ASSERT_TRUE(table->FindKey({c.Id}));
        }
        if (c.Delete) {
            table->Delete();
            continue;
        }
        if (exists) {
            table->Edit();
        } else {
            table->Insert();
            table->Fields(0).SetAsInteger(c.Id);
        }
        table->Fields(1).SetAsString(c.Row.Name);
        table->Fields(2).SetAsString(c.Row.Note);
        table->Post();
    }
}

TSharedRows ReadRows(TTable& t) {
    TSharedRows rows;
    for (t.First(); !t.Eof(); t.Next())
        rows[t.Fields(0).AsInteger()] = {t.Fields(1).AsString(), t.Fields(2).AsString()};
    return rows;
}

} // namespace

// A writer killed at seeded points of its write, from before its journal is
// synced, between the journal and the writes in place, among those and after
// them: the table reads as before the write or after it, never between, its
// files agree with the table written whole, and a journal left is gone.
TEST(Processes, WriterKilledAtSeededStepsLeavesTheTableBeforeOrAfter) {
    TScratchDir dir;
    TSharedRows rows;
    {
        TTable t;
        Define(t, dir.Path());
        t.CreateTable();
        t.Open();
        std::mt19937 rng(1);
        ApplyChanges(MakeChanges(rng, rows, 600), rows, &t);
    }
    int rolledBack = 0, written = 0, journalsLeft = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // The first changes are written whole; the second are being written when killed.
        const auto first = MakeChanges(rng, rows, 1 + static_cast<int>(rng() % 20));
        TSharedRows before = rows;
        ApplyChanges(first, before, nullptr);
        const auto second = MakeChanges(rng, before, 1 + static_cast<int>(rng() % 20));
        TSharedRows after = before;
        ApplyChanges(second, after, nullptr);
        const int step = 1 + static_cast<int>(rng() % 30);
        const pid_t pid = fork();
        if (pid == 0) {
            try {
                TTable t;
                Define(t, dir.Path());
                t.Open();
                TSharedRows mine = rows;
                ApplyChanges(first, mine, &t);
                t.FlushBuffers();
                ApplyChanges(second, mine, &t);
                RaiseAtWriteStep(step, SIGKILL);
                t.FlushBuffers();
            } catch (...) {
                _exit(2);
            }
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
        journalsLeft += std::filesystem::exists(dir / "SHARED.JNL");
        {
            TTable t;
            Define(t, dir.Path());
            t.Open();
            rows = ReadRows(t);
            ASSERT_TRUE(rows == before || rows == after);
            (rows == after ? written : rolledBack) += 1;
            t.SetIndexName("BYNAME");
            std::int64_t count = 0;
            std::string previous;
            for (t.First(); !t.Eof(); t.Next(), ++count) {
                ASSERT_LE(previous, t.Fields(1).AsString());
                previous = t.Fields(1).AsString();
            }
            EXPECT_EQ(count, static_cast<std::int64_t>(rows.size()));
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "SHARED.JNL"));
        pdxtest::CheckAgainstWholeWrite(dir.Path(), "SHARED",
                                        [&](TTable& t) { Define(t, dir.Path()); });
        ASSERT_FALSE(HasFatalFailure());
    }
    EXPECT_GT(rolledBack, 0);
    EXPECT_GT(written, 0);
    EXPECT_GT(journalsLeft, 0);
}

// A journal beside a table whose writer still lives (stopped between its
// writes in place) is not rolled back: another open waits for the write to
// end and reads the table as written.
TEST(Processes, OpenWaitsForALiveWriterInsteadOfRollingItBack) {
    TScratchDir dir;
    {
        TTable t;
        Define(t, dir.Path());
        t.CreateTable();
        t.Open();
        for (int id = 0; id < 300; ++id) {
            t.Insert();
            t.Fields(0).SetAsInteger(id);
            t.Fields(1).SetAsString("name " + std::to_string(id));
            t.Post();
        }
    }
    const pid_t writer = fork();
    if (writer == 0) {
        TTable t;
        Define(t, dir.Path());
        t.Open();
        t.FindKey({7});
        t.Delete();
        RaiseAtWriteStep(3, SIGSTOP); // after the first write in place
        t.FlushBuffers();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, WUNTRACED), writer);
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_TRUE(std::filesystem::exists(dir / "SHARED.JNL"));
    const pid_t reader = fork();
    if (reader == 0) {
        TTable t;
        Define(t, dir.Path());
        t.Open();
        _exit(t.RecordCount() == 299 && !t.FindKey({7}) ? 0 : 1);
    }
    usleep(300 * 1000);
    EXPECT_EQ(waitpid(reader, &status, WNOHANG), 0) << "the reader did not wait";
    EXPECT_TRUE(std::filesystem::exists(dir / "SHARED.JNL"));
    kill(writer, SIGCONT);
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(waitpid(reader, &status, 0), reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// In a folder this process holds alone (its syncs deferred) the lock file is
// opened once and kept, for every open there, until the folder is let go;
// elsewhere each open has a descriptor of its own, closed with it. Opens
// here are told apart as before either way: an exclusive open refuses
// another table's open that locks the same byte.
TEST(Processes, AHeldFolderKeepsOneLockFileForAllItsOpens) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held);
        TScratchDir dir;
        const plat::TDeferredSyncScope scope;
        if (held)
            plat::DeferSyncIn(dir.Path());
        CreateTables(dir.Path());
        for (int round = 0; round < 3; ++round) {
            TTable a, b, c;
            for (TTable* t : {&a, &b, &c})
                Define(*t, dir.Path());
            b.SetTableName(kSameByte[0]);
            b.SetExclusive(true);
            c.SetTableName(kSameByte[1]);
            a.Open();
            b.Open();
            EXPECT_EQ(LockFileDescriptors(), held ? 1 : 2);
            EXPECT_THROW(c.Open(), EDBEngineError);
            b.Close();
            c.Open();
            EXPECT_EQ(LockFileDescriptors(), held ? 1 : 2);
            a.Close();
            c.Close();
            EXPECT_EQ(LockFileDescriptors(), held ? 1 : 0);
        }
        plat::ForgetFolderTree(dir.Path());
        EXPECT_EQ(LockFileDescriptors(), 0);
    }
}

// The opens of a process in a folder it holds, through their one shared
// descriptor, are seen by another process as separate opens would be: a
// byte two of them hold stays held until the last lets it go, and an
// exclusive open stays exclusive.
TEST(Processes, OpensInAHeldFolderAreSeenByAnotherProcess) {
    TScratchDir dir;
    const plat::TDeferredSyncScope scope;
    plat::DeferSyncIn(dir.Path());
    CreateTables(dir.Path());
    const pid_t holder = fork();
    if (holder == 0) {
        TTable a, b, c;
        for (TTable* t : {&a, &b, &c})
            Define(*t, dir.Path());
        a.SetTableName(kSameByte[0]);
        b.SetTableName(kSameByte[1]);
        c.SetExclusive(true);
        a.Open();
        b.Open();
        c.Open();
        a.Close(); // b still holds the byte a held
        raise(SIGSTOP);
        b.Close();
        c.Close();
        _exit(LockFileDescriptors() == 1 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, WUNTRACED), holder);
    ASSERT_TRUE(WIFSTOPPED(status));
    EXPECT_EQ(TryOpen(dir.Path(), true, kSameByte[0]), 1);
    EXPECT_EQ(TryOpen(dir.Path(), false, kSameByte[0]), 0);
    EXPECT_EQ(TryOpen(dir.Path(), false), 1);
    kill(holder, SIGCONT);
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(TryOpen(dir.Path(), true), 0);
    EXPECT_EQ(TryOpen(dir.Path(), true, kSameByte[1]), 0);
}

// The descriptor kept in a held folder serves only while it is still the
// lock file there: once the folder is moved away and another made in its
// place, or the lock file is removed and made again, the next open here
// locks the file that is there now, which another process's open holds.
TEST(Processes, AKeptLockFileIsLetGoWhenTheFolderOrFileIsReplaced) {
    namespace fs = std::filesystem;
    enum class TChange { LockFileRemade, FolderReplaced };
    for (const TChange change : {TChange::LockFileRemade, TChange::FolderReplaced}) {
        SCOPED_TRACE(static_cast<int>(change));
        TScratchDir root;
        const fs::path folder = root.Path() / "copy";
        fs::create_directories(folder);
        const plat::TDeferredSyncScope scope;
        plat::DeferSyncIn(folder);
        CreateTables(folder);
        ASSERT_EQ(TryOpen(folder, true), 0);
        ASSERT_EQ(LockFileDescriptors(), 1);
        if (change == TChange::LockFileRemade) {
            fs::remove(folder / kEngineLockFile);
        } else {
            fs::rename(folder, root.Path() / "moved");
            fs::create_directories(folder);
            for (const auto& entry : fs::directory_iterator(root.Path() / "moved"))
                if (entry.path().stem() == "SHARED")
                    fs::copy_file(entry.path(), folder / entry.path().filename());
        }
        const pid_t holder = fork();
        if (holder == 0) {
            TTable t;
            Define(t, folder);
            t.SetExclusive(true);
            t.Open(); // makes the lock file where it is missing
            raise(SIGSTOP);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(holder, &status, WUNTRACED), holder);
        ASSERT_TRUE(WIFSTOPPED(status));
        EXPECT_EQ(TryOpen(folder, false), 1);
        kill(holder, SIGCONT);
        ASSERT_EQ(waitpid(holder, &status, 0), holder);
        EXPECT_EQ(TryOpen(folder, false), 0);
        EXPECT_EQ(LockFileDescriptors(), 1);
    }
}

// Tables closed together in a held folder keep their bytes, as if open,
// until the scope ends; then their bytes go, but none that a table still
// open holds, wherever it lies among them: neither the byte of a table kept
// open nor that of one closed and opened again within the scope.
TEST(Processes, TablesClosedTogetherLetTheirBytesGoAsTheScopeEnds) {
    TScratchDir dir;
    const plat::TDeferredSyncScope scope;
    plat::DeferSyncIn(dir.Path());
    std::vector<std::string> names = {"SHARED", "LOW", "MIDDLE", "HIGH"};
    for (const std::string& name : names) {
        TTable t;
        Define(t, dir.Path());
        t.SetTableName(name);
        t.CreateTable();
    }
    // In the order of their bytes: those of 1 and 2 lie between 0's and 3's.
    const auto byteOf = [&](const std::string& name) {
        return LockByteOf(dir.Path() / (name + ".DB"));
    };
    std::sort(names.begin(), names.end(),
              [&](const std::string& a, const std::string& b) { return byteOf(a) < byteOf(b); });
    const pid_t holder = fork();
    if (holder == 0) {
        std::array<TTable, 4> tables;
        for (std::size_t i = 0; i < tables.size(); ++i) {
            Define(tables[i], dir.Path());
            tables[i].SetTableName(names[i]);
            tables[i].SetExclusive(true);
            tables[i].Open();
        }
        {
            const TClosingTogether closing;
            for (const std::size_t i : {0, 2, 3})
                tables[i].Close();
            tables[2].Open();
            raise(SIGSTOP);
        }
        raise(SIGSTOP);
        _exit(0);
    }
    const auto stopped = [&] {
        int status = 0;
        return waitpid(holder, &status, WUNTRACED) == holder && WIFSTOPPED(status);
    };
    ASSERT_TRUE(stopped());
    for (const std::string& name : names)
        EXPECT_EQ(TryOpen(dir.Path(), false, name.c_str()), 1) << name;
    kill(holder, SIGCONT);
    ASSERT_TRUE(stopped());
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(TryOpen(dir.Path(), false, names[i].c_str()), i == 1 || i == 2 ? 1 : 0)
            << names[i];
    kill(holder, SIGCONT);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
