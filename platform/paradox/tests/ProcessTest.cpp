// Opens from other processes, and writes interrupted by a killed process.
#include "TestFiles.h"
#include <ScratchDir.h>
#include <pdx/Table.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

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

// Runs Body in a child process; answers its exit code.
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
int TryOpen(const std::filesystem::path& folder, bool exclusive) {
    TTable t;
    Define(t, folder);
    t.SetExclusive(exclusive);
    try {
        t.Open();
        return 0;
    } catch (const EDBEngineError& e) {
        return e.Category() == ecLockConflict ? 1 : 2;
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
        // Killed between the data file and its index files: the index says it
        // is out of date, and regenerating it brings it back.
        try {
            t.SetIndexName("BYNAME");
        } catch (const EDBEngineError& e) {
            ASSERT_EQ(e.ErrorCode(), errIndexOutOfDate);
            t.RegenerateIndex("BYNAME");
            t.SetIndexName("BYNAME");
        }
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
