// The temporary copy of a project that another process is writing: every
// table copied is one whole state of it.
#include "morvane/TableCopy.h"

#include <ScratchDir.h>
#include <pdx/Errors.h>
#include <pdx/Table.h>
#include <qarn/L_FileUtils.h>

#include <gtest/gtest.h>

#include <FileFaults.h>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void Define(pdx::TTable& t, const fs::path& folder) {
    t.SetDatabaseName(folder);
    t.SetTableName("SHARED");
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

std::vector<fs::path> FilesOf(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    return files;
}

} // namespace

// A copy of a table that another process is rewriting whole, taken while
// that process stands still between the renames of its files (the data file
// new, the index files old), waits for the write to end and then holds the
// new table whole.
TEST(TableCopy, CopyWaitsForAWriteUnderWayAndIsNeverTorn) {
    TScratchDir dir;
    const fs::path project = dir / "project";
    const fs::path target = dir / "copy";
    fs::create_directories(project);
    fs::create_directories(target);
    {
        pdx::TTable t;
        Define(t, project);
        t.CreateTable();
        t.Open();
        AddRows(t, 0, 100);
    }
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
    struct TEndChild {
        pid_t Pid;
        ~TEndChild() {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
    } endWriter{writer};
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, WUNTRACED), writer);
    ASSERT_TRUE(WIFSTOPPED(status));
    const pid_t copier = fork();
    // The files listed before the hold that the write replaced are gone by
    // the time the copy takes them.
    const auto copyFile = [](const fs::path& file, const fs::path& to, bool mayBeGone) {
        std::error_code error;
        return qarn::CopyFileOver(file, to) ||
               (mayBeGone && !fs::exists(fs::symlink_status(file, error)));
    };
    if (copier == 0)
        _exit(morvane::CopyFilesByTable(FilesOf(project), target, copyFile, [](std::size_t) {})
                  ? 0
                  : 1);
    TEndChild endCopier{copier};
    usleep(300 * 1000);
    EXPECT_EQ(waitpid(copier, &status, WNOHANG), 0) << "the copy did not wait for the write";
    kill(writer, SIGCONT);
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(waitpid(copier, &status, 0), copier);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    pdx::TTable t;
    Define(t, target);
    t.SetReadOnly(true);
    t.Open();
    EXPECT_EQ(t.RecordCount(), 200);
    t.SetIndexName("BYNAME");
    std::int64_t named = 0;
    for (t.First(); !t.Eof(); t.Next(), ++named)
        ASSERT_EQ(t.Fields(2).AsString().size(),
                  30 + static_cast<std::size_t>(t.Fields(0).AsInteger() % 40));
    EXPECT_EQ(named, 200);
}
