// Writers of one table in two processes, and whole writes of a table's files
// cut short by a kill: no change is lost, and no table is left with one file
// newer than the others.
#include "../src/Journal.h"
#include <FileFaults.h>
#include <ScratchDir.h>
#include <pdx/Errors.h>
#include <pdx/Table.h>
#include <plat/DeferredSync.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace pdx;

namespace {

namespace fs = std::filesystem;

void Define(TTable& t, const fs::path& folder) {
    t.SetDatabaseName(folder);
    t.SetTableName("SHARED");
    t.FieldDefs() = {{"ID", TFieldType::Long, 0, true},
                     {"NAME", TFieldType::Alpha, 40, false},
                     {"NOTE", TFieldType::Memo, 10, false}};
    t.IndexDefs() = {{"SHARED", "ID", ixPrimary | ixUnique}, {"BYNAME", "NAME", 0}};
}

void Put(TTable& t, int id, const std::string& name) {
    t.Insert();
    t.Fields(0).SetAsInteger(id);
    t.Fields(1).SetAsString(name);
    t.Fields(2).SetAsString(std::string(20 + id % 50, 'n'));
    t.Post();
}

// Creates the table in folder with twenty rows named "old"; answers them.
std::map<int, std::string> CreateOldRows(const fs::path& folder) {
    TTable t;
    Define(t, folder);
    t.CreateTable();
    t.Open();
    std::map<int, std::string> rows;
    for (int id = 0; id < 20; ++id)
        Put(t, id, rows[id] = "old");
    return rows;
}

// Every id with its name, read in the order of the name index, which must
// hold every record.
std::map<int, std::string> ReadByName(const fs::path& folder) {
    TTable t;
    Define(t, folder);
    t.Open();
    t.SetIndexName("BYNAME");
    std::map<int, std::string> rows;
    std::string previous;
    for (t.First(); !t.Eof(); t.Next()) {
        EXPECT_LE(previous, t.Fields(1).AsString());
        previous = t.Fields(1).AsString();
        rows[t.Fields(0).AsInteger()] = previous;
    }
    EXPECT_EQ(static_cast<std::int64_t>(rows.size()), t.RecordCount());
    return rows;
}

// Writer number writer: in each round it inserts a row of its own, deletes
// the one it inserted two rounds before (every third round), adds one to the
// count in row 0 and flushes; every 40th round it packs the table (a whole
// write). Exits 0, or 1 with the engine's message.
[[noreturn]] void Write(const fs::path& folder, int writer, int rounds) {
    try {
        TTable t;
        Define(t, folder);
        t.Open();
        for (int round = 0; round < rounds; ++round) {
            const int id = writer * 100000 + round;
            Put(t, id, "w" + std::to_string(writer) + " " + std::to_string(round % 17));
            if (round % 3 == 2) {
                if (!t.FindKey({id - 2}))
                    _exit(2);
                t.Delete();
            }
            if (!t.FindKey({0}))
                _exit(2);
            t.Edit();
            t.Fields(1).SetAsString(std::to_string(std::stoi(t.Fields(1).AsString()) + 1));
            t.Post();
            if (round % 40 == 39)
                t.Pack();
            else
                t.FlushBuffers();
        }
        t.Close();
    } catch (const EDBEngineError& e) {
        std::fprintf(stderr, "writer %d: %s\n", writer, e.what());
        _exit(1);
    }
    _exit(0);
}

} // namespace

// Two processes change one table open shared at once, each flushing after
// every round: every row either inserted stays, every row either deleted
// stays gone, and each count added to the shared row is there.
TEST(Writers, TwoProcessesLoseNoChangeOfTheOther) {
    TScratchDir dir;
    {
        TTable t;
        Define(t, dir.Path());
        t.CreateTable();
        t.Open();
        Put(t, 0, "0");
    }
    constexpr int kRounds = 150;
    std::vector<pid_t> writers;
    for (int writer = 1; writer <= 2; ++writer) {
        const pid_t pid = fork();
        if (pid == 0)
            Write(dir.Path(), writer, kRounds);
        writers.push_back(pid);
    }
    for (const pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
    }
    std::map<int, std::string> expected{{0, std::to_string(2 * kRounds)}};
    for (int writer = 1; writer <= 2; ++writer)
        for (int round = 0; round < kRounds; ++round) {
            const bool deleted = round + 2 < kRounds && (round + 2) % 3 == 2;
            if (!deleted)
                expected[writer * 100000 + round] =
                    "w" + std::to_string(writer) + " " + std::to_string(round % 17);
        }
    EXPECT_EQ(ReadByName(dir.Path()), expected);
}

// While another process holds unwritten changes, a second writer waits a
// bounded time and then fails with a lock conflict; once they are written it
// changes the table as the first left it.
TEST(Writers, SecondWriterFailsClearlyWhileTheFirstHoldsChanges) {
    TScratchDir dir;
    {
        TTable t;
        Define(t, dir.Path());
        t.CreateTable();
        t.Open();
        Put(t, 0, "0");
    }
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        TTable t;
        Define(t, dir.Path());
        t.Open();
        Put(t, 1, "held");
        char c = 0;
        (void)!write(toParent[1], &c, 1);
        (void)!read(toChild[0], &c, 1);
        t.FlushBuffers();
        (void)!write(toParent[1], &c, 1);
        (void)!read(toChild[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    TTable t;
    Define(t, dir.Path());
    t.Open();
    try {
        Put(t, 2, "second");
        ADD_FAILURE() << "posted while another process held changes";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.Category(), ecLockConflict);
        EXPECT_NE(std::string(e.what()).find("being changed by another session"),
                  std::string::npos);
    }
    t.Cancel();
    ASSERT_EQ(write(toChild[1], &c, 1), 1);
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    Put(t, 2, "second");
    t.Close();
    ASSERT_EQ(write(toChild[1], &c, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_EQ(ReadByName(dir.Path()),
              (std::map<int, std::string>{{0, "0"}, {1, "held"}, {2, "second"}}));
}

// A writer killed at each point of a whole write of the table's files
// (staging, the journal, each rename, the end): the table then opens as it
// was before or after, whole, its name index never out of date, and the
// staged files and the journal are gone once an exclusive open has run.
TEST(Writers, KilledWholeWriteLeavesTheOldOrTheNewTable) {
    TScratchDir dir;
    std::map<int, std::string> rows;
    {
        TTable t;
        Define(t, dir.Path());
        t.CreateTable();
        t.Open();
        for (int id = 0; id < 100; ++id) {
            Put(t, id, "old " + std::to_string(id % 13));
            rows[id] = "old " + std::to_string(id % 13);
        }
    }
    std::set<std::string> outcomes;
    for (int step = 1; step <= 12; ++step) {
        SCOPED_TRACE(step);
        std::map<int, std::string> after = rows;
        for (int k = 0; k < 120; ++k) {
            const int id = 1000 * step + k;
            after[id] = "new " + std::to_string(k % 7);
        }
        const pid_t pid = fork();
        if (pid == 0) {
            try {
                TTable t;
                Define(t, dir.Path());
                t.Open();
                for (int k = 0; k < 120; ++k)
                    Put(t, 1000 * step + k, "new " + std::to_string(k % 7));
                RaiseAtWriteStep(step, SIGKILL);
                t.Pack();
            } catch (...) {
                _exit(2);
            }
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
        const bool killed = WIFSIGNALED(status);
        const std::map<int, std::string> now = ReadByName(dir.Path());
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(now == rows || now == after);
        outcomes.insert(std::string(killed ? "killed " : "ran ") +
                        (now == after ? "after" : "before"));
        rows = now;
        {
            TTable t;
            Define(t, dir.Path());
            t.SetExclusive(true);
            t.Open();
        }
        for (const auto& e : fs::directory_iterator(dir.Path()))
            EXPECT_EQ(e.path().filename().string().find(".~"), std::string::npos) << e.path();
        EXPECT_FALSE(fs::exists(dir / "SHARED.JNL"));
    }
    // Killed before its journal was whole, killed after it, and left alone.
    EXPECT_EQ(outcomes, (std::set<std::string>{"killed before", "killed after", "ran after"}));
}

// A rename of a whole write that fails: the first one leaves the table as it
// was, with neither journal nor staged file; a later one, once the write is
// journalled, is completed (here at once, as the rename then succeeds). The
// write raises the failure either way.
TEST(Writers, FailedRenameOfAWholeWriteLeavesTheOldOrTheNewTable) {
    for (const int failAt : {1, 2}) {
        SCOPED_TRACE(failAt);
        TScratchDir dir;
        const std::map<int, std::string> before = CreateOldRows(dir.Path());
        std::map<int, std::string> after = before;
        for (int id = 100; id < 120; ++id)
            after[id] = "new";
        const pid_t pid = fork();
        if (pid == 0) {
            TTable t;
            Define(t, dir.Path());
            t.Open();
            for (int id = 100; id < 120; ++id)
                Put(t, id, "new");
            const TFileFaults faults(
                failAt,
                [](plat::TFileStep step, const fs::path&) {
                    return step == plat::TFileStep::Rename;
                },
                EIO, true);
            try {
                t.Pack();
            } catch (const EDBEngineError&) {
                _exit(faults.Failed() == 1 ? 0 : 2);
            }
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not raise the failed rename";
        EXPECT_EQ(ReadByName(dir.Path()), failAt == 1 ? before : after);
        for (const auto& e : fs::directory_iterator(dir.Path()))
            EXPECT_EQ(e.path().filename().string().find(".~"), std::string::npos) << e.path();
        EXPECT_FALSE(fs::exists(dir / "SHARED.JNL"));
    }
}

// Creating a table puts each of its files in place once.
TEST(Writers, CreateRenamesEachFileIntoPlaceOnce) {
    TScratchDir dir;
    std::map<std::string, int> renamed;
    {
        const TFileFaults faults(0, [&](plat::TFileStep step, const fs::path& file) {
            if (step == plat::TFileStep::Rename)
                ++renamed[file.filename().string()];
            return false;
        });
        TTable t;
        Define(t, dir.Path());
        t.CreateTable();
    }
    for (const std::string name : {"SHARED.DB", "SHARED.PX", "SHARED.XG0", "SHARED.YG0"})
        EXPECT_TRUE(renamed.count(name)) << name;
    for (const auto& [name, count] : renamed)
        EXPECT_EQ(count, 1) << name;
    EXPECT_EQ(ReadByName(dir.Path()), (std::map<int, std::string>{}));
}

// In a folder synced whole by its maker, a new table's files are written
// under their own names: a create that fails at any write leaves no file
// behind that does not open, no temporary name and no journal.
TEST(Writers, CreateInAFolderSyncedWholeLeavesATableThatOpensOrNone) {
    bool created = false;
    for (int failAt = 1; !created && failAt < 200; ++failAt) {
        TScratchDir dir;
        const plat::TDeferredSyncScope scope;
        plat::DeferSyncIn(dir.Path());
        {
            const TFileFaults faults(
                failAt,
                [](plat::TFileStep step, const fs::path&) {
                    return step == plat::TFileStep::Write;
                },
                ENOSPC, true);
            TTable t;
            Define(t, dir.Path());
            try {
                t.CreateTable();
                created = faults.Failed() == 0;
            } catch (const EDBEngineError&) {
                EXPECT_EQ(faults.Failed(), 1);
            }
        }
        TTable t;
        Define(t, dir.Path());
        EXPECT_TRUE(!created || t.Exists());
        if (t.Exists()) {
            EXPECT_NO_THROW(t.Open()) << "failed at write " << failAt;
        }
        for (const auto& e : fs::directory_iterator(dir.Path())) {
            const std::string name = e.path().filename().string();
            EXPECT_EQ(name.find(".~"), std::string::npos) << name << " at write " << failAt;
            EXPECT_NE(name, "SHARED.JNL") << "at write " << failAt;
        }
    }
    EXPECT_TRUE(created);
}

// In a folder synced whole by its maker, a write's journal stays in memory:
// a write that fails at any step is rolled back (or forward) from there,
// leaving the old or the new rows, and no journal or staged file on the disk.
TEST(Writers, FailedWriteInAFolderSyncedWholeLeavesTheOldOrTheNewRows) {
    bool written = false;
    for (int failAt = 1; !written && failAt < 400; ++failAt) {
        TScratchDir dir;
        const plat::TDeferredSyncScope scope;
        plat::DeferSyncIn(dir.Path());
        const std::map<int, std::string> before = CreateOldRows(dir.Path());
        std::map<int, std::string> after = before;
        for (auto& [id, name] : after)
            name = "edited";
        {
            const TFileFaults faults(failAt, {}, ENOSPC, true);
            try {
                TTable t;
                Define(t, dir.Path());
                t.Open();
                for (t.First(); !t.Eof(); t.Next()) {
                    t.Edit();
                    t.Fields(1).SetAsString("edited");
                    t.Post();
                }
                t.FlushBuffers();
                t.Pack();
                t.Close();
                written = faults.Failed() == 0;
            } catch (const EDBEngineError& e) {
                EXPECT_EQ(faults.Failed(), 1) << e.what();
            }
        }
        const std::map<int, std::string> now = ReadByName(dir.Path());
        EXPECT_TRUE(now == before || now == after) << "failed at step " << failAt;
        for (const auto& e : fs::directory_iterator(dir.Path())) {
            const std::string name = e.path().filename().string();
            EXPECT_EQ(name.find(".~"), std::string::npos) << name << " at step " << failAt;
            EXPECT_NE(name, "SHARED.JNL") << "at step " << failAt;
        }
    }
    EXPECT_TRUE(written);
}

// A write of a table's index files removes those of indexes that are gone as
// the folder holds them then, a file another hand put there since the folder
// was last looked at included: also in a folder synced whole by its maker,
// whose listing is kept between looks.
TEST(Writers, AWholeWriteRemovesTheFilesOfIndexesThatAreGone) {
    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred);
        TScratchDir dir;
        const plat::TDeferredSyncScope scope;
        if (deferred)
            plat::DeferSyncIn(dir.Path());
        CreateOldRows(dir.Path());
        TTable t;
        Define(t, dir.Path());
        t.Open();
        std::ofstream(dir / "shared.yg7") << "left by another";
        t.DeleteIndex("BYNAME");
        t.Close();
        for (const char* name : {"SHARED.XG0", "SHARED.YG0", "shared.yg7"})
            EXPECT_FALSE(fs::exists(dir / name)) << name;
        t.IndexDefs().pop_back();
        t.Open();
        EXPECT_EQ(t.RecordCount(), 20);
    }
}
