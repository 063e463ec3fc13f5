// The temporary copy of a project that another process is writing: every
// table copied is one whole state of it.
#include "morvane/TableCopy.h"

#include <FileFaults.h>
#include <ScratchDir.h>
#include <pdx/Errors.h>
#include <pdx/Table.h>
#include <qarn/L_FileUtils.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void Define(pdx::TTable& t, const fs::path& folder, const char* name = "SHARED") {
    t.SetDatabaseName(folder);
    t.SetTableName(name);
    t.FieldDefs() = {{"ID", pdx::TFieldType::Long, 0, true},
                     {"NAME", pdx::TFieldType::Alpha, 40, false},
                     {"NOTE", pdx::TFieldType::Memo, 10, false}};
    t.IndexDefs() = {{"SHARED", "ID", pdx::ixPrimary | pdx::ixUnique}, {"BYNAME", "NAME", 0}};
}

void AddRows(pdx::TTable& t, int from, int count) {
    for (int id = from; id < from + count; ++id) {
        t.Insert();
        t.Fields(0).SetAsInteger(id);
        t.Fields(1).SetAsString("name " + std::to_string(id * 7919 % 1000));
        t.Fields(2).SetAsString(std::string(30 + id % 40, 'm'));
        t.Post();
    }
}

// The folder's files in name order: FIRST's before SHARED's.
std::vector<fs::path> FilesOf(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Starts a process that adds rows to SHARED and packs it, and answers once
// it stands still between the renames of the pack's files (the data file
// new, the index files old).
pid_t StartStoppedWriter(const fs::path& project) {
    const pid_t writer = fork();
    if (writer == 0) {
        SetFileFaultHook([](plat::TFileStep step, const fs::path& file) {
            if (step == plat::TFileStep::Rename && file.extension() == ".PX")
                ::raise(SIGSTOP);
            return 0;
        });
        try {
            pdx::TTable t;
            Define(t, project);
            t.Open();
            AddRows(t, 100, 100);
            t.Pack();
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    if (waitpid(writer, &status, WUNTRACED) != writer || !WIFSTOPPED(status))
        return -1;
    return writer;
}

} // namespace

// A copy of a table that another process is rewriting whole, taken while
// that process stands still between the renames of its files, waits for the
// write to end and then holds the new table whole. The table is held after
// another of its folder, through the lock file the first hold opened, or,
// where the folder had no lock file then, through the one the write made
// since.
TEST(TableCopy, CopyWaitsForAWriteUnderWayAndIsNeverTorn) {
    for (const bool lockFileLater : {false, true}) {
        SCOPED_TRACE(lockFileLater ? "lock file made after the first hold" : "lock file there");
        TScratchDir dir;
        const fs::path project = dir / "project";
        const fs::path target = dir / "copy";
        fs::create_directories(project);
        fs::create_directories(target);
        for (const char* name : {"FIRST", "SHARED"}) {
            pdx::TTable t;
            Define(t, project, name);
            t.CreateTable();
            t.Open();
            AddRows(t, 0, 100);
        }
        if (lockFileLater) {
            ASSERT_TRUE(fs::remove(project / "PDXENGINE.LCK"));
        }
        // The writer stands still before the copy begins, or, without a lock
        // file, once the copy has held FIRST; its process id comes through
        // the pipe either way.
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        pid_t writer = -1;
        if (!lockFileLater) {
            writer = StartStoppedWriter(project);
            ASSERT_GT(writer, 0);
        }
        const pid_t copier = fork();
        if (copier == 0) {
            ::close(pipeEnds[0]);
            const std::vector<fs::path> files = FilesOf(project);
            // The files listed before the hold that the write replaced are
            // gone by the time the copy takes them.
            const auto copyFile = [](const fs::path& file, const fs::path& to, bool mayBeGone) {
                std::error_code error;
                return qarn::CopyFileOver(file, to) ||
                       (mayBeGone && !fs::exists(fs::symlink_status(file, error)));
            };
            // FIRST's last file done: its hold has ended, SHARED's is next.
            const auto progress = [&](std::size_t i) {
                if (!lockFileLater || i + 1 >= files.size() || files[i].stem() != "FIRST" ||
                    files[i + 1].stem() != "SHARED")
                    return;
                const pid_t late = StartStoppedWriter(project);
                if (late < 0 || ::write(pipeEnds[1], &late, sizeof late) != sizeof late)
                    _exit(2);
            };
            _exit(morvane::CopyFilesByTable(files, target, copyFile, progress) ? 0 : 1);
        }
        ::close(pipeEnds[1]);
        if (lockFileLater) {
            ASSERT_EQ(::read(pipeEnds[0], &writer, sizeof writer),
                      static_cast<ssize_t>(sizeof writer));
        }
        ::close(pipeEnds[0]);
        struct TEndChild {
            pid_t Pid;
            ~TEndChild() {
                kill(Pid, SIGKILL);
                waitpid(Pid, nullptr, 0);
            }
        } endCopier{copier}, endWriter{writer};
        int status = 0;
        usleep(300 * 1000);
        EXPECT_EQ(waitpid(copier, &status, WNOHANG), 0) << "the copy did not wait for the write";
        kill(writer, SIGCONT);
        if (!lockFileLater) {
            ASSERT_EQ(waitpid(writer, &status, 0), writer);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        ASSERT_EQ(waitpid(copier, &status, 0), copier);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        for (const auto& [name, rows] : {std::pair{"FIRST", 100}, std::pair{"SHARED", 200}}) {
            pdx::TTable t;
            Define(t, target, name);
            t.SetReadOnly(true);
            t.Open();
            EXPECT_EQ(t.RecordCount(), rows) << name;
            t.SetIndexName("BYNAME");
            std::int64_t named = 0;
            for (t.First(); !t.Eof(); t.Next(), ++named)
                ASSERT_EQ(t.Fields(2).AsString().size(),
                          30 + static_cast<std::size_t>(t.Fields(0).AsInteger() % 40));
            EXPECT_EQ(named, rows) << name;
        }
    }
}
