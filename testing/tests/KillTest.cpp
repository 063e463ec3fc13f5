// The update run killed (SIGKILL) at seeded random moments, each run in a
// child process of its own that runs the program's update: the old folder
// stays the same to the byte, no partial project ever stands under the new
// folder's name, and what a killed run left behind (its temporary copy, its
// staging folder) goes at the next start. A run killed between two of the
// moves that bring its project up into an existing folder leaves a project
// that the next start finishes, or takes out again where it cannot.
#include "morvane/ProgramLibraries.h"
#include "morvane/UpdateRun.h"
#include "qarn/ReleasePtr.h"
#include "testing/ProjectBuilder.h"
#include <FileBytes.h>
#include <FileFaults.h>
#include <contracts/db51/Elm_Intf.h>
#include <contracts/db51/Exports.h>
#include <contracts/db51/Map_Intf.h>
#include <contracts/db51/ModelInfo.h>
#include <plat/Files.h>
#include <plat/SystemError.h>
#include <plat/ui/Headless.h>
#include <qarn/L_IdList.h>
#include <testing/RunFixture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

constexpr char kOldEnv[] = "ZT_KILL_TEST_OLD";
constexpr char kNewEnv[] = "ZT_KILL_TEST_NEW";
// The move into the new folder (counted from 1) before which the child kills
// itself.
constexpr char kMoveEnv[] = "ZT_KILL_TEST_MOVE";
constexpr int kKilledRuns = 12;
constexpr unsigned kSeed = 20261214;

struct TView : morvane::TUpdateRunView {
    void SetCaption(const std::string&) override {}
    void ShowProgressPage(bool) override {}
    void SetCloseEnabled(bool) override {}
    void SetUpdateEnabled(bool) override {}
    void SetProgressMax(int) override {}
    void SetProgressPosition(int) override {}
};

// The project in folder as the 5.1 library reads it: each entry's name with
// its number of items (-1 for an entry that is no model); empty when the
// library does not open it.
std::map<std::string, int> ProjectSummary(const fs::path& folder) {
    std::map<std::string, int> summary;
    db51::TDataTypesbaseInterface* db = GetZantorDatabase();
    if (db->Open(folder)) {
        qarn::TReleasePtr<db51::TMapList> maps(db->GetMapTable()->GetMapList());
        for (int i = 0; maps && i < maps->Count(); ++i) {
            const db51::TMapInfo* info = maps->GetItem(i);
            int count = -1;
            if (info->MapType == db51::mtModel && db->OpenModel(info->MapId)) {
                qarn::TReleasePtr<qarn::TLongIntListCom> ids(
                    db->GetElmTable()->GetItemIds(info->MapId));
                count = ids ? ids->Count() : 0;
                db->CloseModel(info->MapId);
            }
            summary[info->Description] = count;
        }
        db->Close();
    }
    db->Release();
    return summary;
}

class KillTest : public ::testing::Test {
protected:
    KillTest() {
        root_ = fs::temp_directory_path() / ("zt_kill_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "config");
        fs::create_directories(root_ / "tmp");
        // A child keeps the config folder of the test that started it, as
        // every start of the program on one account shares one.
        if (!std::getenv(kOldEnv))
            ::setenv("ZT_CONFIG_DIR", (root_ / "config").c_str(), 1);
    }
    ~KillTest() override { fs::remove_all(root_); }

    // Starts this test program as a child that runs the update of Old into
    // New (the test ChildRun), with its temporary folder under the test's own.
    pid_t StartRun(const fs::path& oldFolder, const fs::path& newFolder, int killAtMove = 0) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("TMPDIR=", 0) != 0)
                env.emplace_back(*e);
        env.push_back(std::string(kOldEnv) + "=" + oldFolder.string());
        env.push_back(std::string(kNewEnv) + "=" + newFolder.string());
        if (killAtMove > 0)
            env.push_back(std::string(kMoveEnv) + "=" + std::to_string(killAtMove));
        env.push_back("TMPDIR=" + (root_ / "tmp").string());
        std::vector<char*> envp;
        for (std::string& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string filter = "--gtest_filter=KillTest.ChildRun";
        std::string program = "/proc/self/exe";
        char* argv[] = {program.data(), filter.data(), nullptr};
        const std::string log = (root_ / "child.log").string();

        const pid_t pid = ::fork();
        if (pid == 0) {
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (out >= 0) {
                ::dup2(out, 1);
                ::dup2(out, 2);
            }
            ::execve(program.c_str(), argv, envp.data());
            ::_exit(127);
        }
        return pid;
    }

    static int Reap(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }

    // What a run of a process that ended may have left: its temporary folders
    // and the staging folders in the new folder and beside it.
    std::vector<std::string> LeftBehind(const std::vector<pid_t>& ended,
                                        const fs::path& newFolder) {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(root_ / "tmp"))
            for (pid_t pid : ended)
                if (entry.path().filename().string().rfind("zantor-" + std::to_string(pid) + "-",
                                                           0) == 0)
                    left.push_back(entry.path().string());
        for (const fs::path& place : {newFolder, newFolder.parent_path()}) {
            if (!fs::is_directory(place))
                continue;
            for (const auto& entry : fs::directory_iterator(place))
                if (entry.path().filename().string().rfind(".~update-", 0) == 0)
                    left.push_back(entry.path().string());
        }
        return left;
    }

    // The staging folders in folder and beside it.
    static std::vector<std::string> StagingFoldersAt(const fs::path& folder) {
        std::vector<std::string> found;
        for (const fs::path& place : {folder, folder.parent_path()})
            for (const auto& entry : fs::directory_iterator(place))
                if (entry.path().filename().string().rfind(".~update-", 0) == 0)
                    found.push_back(entry.path().string());
        return found;
    }

    void KillRunsOf(bool compressed);

    fs::path root_;
    TView view_;
    plat::ui::THeadlessUiHost host_;
    plat::ui::TScopedUiHost hostScope_{host_};
    plat::ui::TScriptedMessagePresenter messages_;
    plat::ui::TScopedMessagePresenter messagesScope_{messages_};
};

// The child's side: the program's start-up clean-up, then the update run of
// the folders the parent names. Skipped when the kill test did not start it.
TEST_F(KillTest, ChildRun) {
    const char* oldFolder = std::getenv(kOldEnv);
    const char* newFolder = std::getenv(kNewEnv);
    if (!oldFolder || !newFolder)
        GTEST_SKIP() << "runs only as a child of the kill test";
    plat::RemoveOrphanedTempFolders();
    // Killed just before the given move into the new folder.
    const int killAtMove = std::getenv(kMoveEnv) ? std::atoi(std::getenv(kMoveEnv)) : 0;
    const fs::path into = fs::weakly_canonical(newFolder);
    if (killAtMove > 0)
        SetFileFaultHook(
            [killAtMove, into, moves = 0](plat::TFileStep step, const fs::path& file) mutable {
                if (step == plat::TFileStep::Rename && file.parent_path() == into &&
                    ++moves == killAtMove)
                    ::raise(SIGKILL);
                return 0;
            });
    TView view;
    runtest::TBoundLibraries bound(host_, view);
    morvane::TProgramLibraries& libraries = bound.Libraries();
    morvane::TUpdateRunner runner(view, libraries.OldProject(), libraries.NewProject(),
                                  libraries.Conversion());
    EXPECT_TRUE(runner.Run(fs::path(oldFolder) / "", fs::path(newFolder) / ""));
}

// Kills runs of a project (stored compressed when asked) at random moments:
// nothing half done stays, and a run left alone converts it whole.
void KillTest::KillRunsOf(bool compressed) {
    testing::TProjectBuilder builder(ZT_BIN_DIR);
    const testing::TBuiltProject built =
        builder.Build(root_ / "Geluid", testing::TProjectSize::Tiny);
    if (compressed)
        builder.Compress(built.Folder);
    const auto before = FolderContents(built.Folder);
    const fs::path target = root_ / "Geluid_v5.22";

    // Two whole runs: what the whole project holds, and how long a run takes.
    // The shorter of the two is the span the kills are spread over: the first
    // run after a build pays for cold caches, and a span longer than the runs
    // that follow lets most kills land after they have ended.
    microseconds whole = microseconds::max();
    std::map<std::string, int> reference;
    for (int run = 0; run < 2; ++run) {
        const auto started = steady_clock::now();
        ASSERT_EQ(Reap(StartRun(built.Folder, target)), 0) << ReadFileBytes(root_ / "child.log");
        whole = std::min(whole, duration_cast<microseconds>(steady_clock::now() - started));
        reference = ProjectSummary(target);
        ASSERT_EQ(reference.size(), built.Entries.size());
        fs::remove_all(target);
    }

    std::mt19937 random(kSeed);
    std::uniform_int_distribution<std::int64_t> moment(0, whole.count());
    std::vector<pid_t> ended;
    int killed = 0;
    int partialAside = 0; // killed runs whose staging folder opened with part of the data
    for (int run = 0; run < kKilledRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // Every other run finds the new folder made and empty.
        if (run % 2 == 1)
            fs::create_directories(target);
        const pid_t child = StartRun(built.Folder, target);
        std::this_thread::sleep_for(microseconds(moment(random)));
        ::kill(child, SIGKILL);
        const int status = Reap(child);
        if (WIFSIGNALED(status))
            ++killed;
        ended.push_back(child);

        EXPECT_EQ(FolderContents(built.Folder), before);
        // Under the new name stands the whole project or none that opens
        // (an existing folder may hold the killed run's staging folder).
        if (const std::map<std::string, int> summary = ProjectSummary(target); !summary.empty()) {
            EXPECT_EQ(summary, reference);
        }
        // What the run had made of the project before it was killed: before
        // the project was built aside, such a folder stood under the new name.
        for (const std::string& left : LeftBehind({child}, target))
            if (left.find(".~update-") != std::string::npos) {
                const std::map<std::string, int> part = ProjectSummary(left);
                if (!part.empty() && part != reference)
                    ++partialAside;
            }
        // The next start removes the killed run's temporary folder, and the
        // next run for the folder its staging folder.
        const char* ownTmp = std::getenv("TMPDIR");
        const std::string savedTmp = ownTmp ? ownTmp : "";
        ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
        plat::RemoveOrphanedTempFolders();
        if (ownTmp)
            ::setenv("TMPDIR", savedTmp.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        morvane::TUpdateRunner::RemoveStaleStagingFolders(target);
        EXPECT_EQ(LeftBehind(ended, target), std::vector<std::string>{});
        fs::remove_all(target);
    }
    EXPECT_GE(killed, kKilledRuns / 2);
    RecordProperty("PartialProjectsAside", partialAside);
    std::printf("%d of %d runs killed; %d left a partial project that opens aside\n", killed,
                kKilledRuns, partialAside);

    // After all that, a run that is left alone converts the project whole.
    ASSERT_EQ(Reap(StartRun(built.Folder, target)), 0) << ReadFileBytes(root_ / "child.log");
    EXPECT_EQ(ProjectSummary(target), reference);
    EXPECT_EQ(FolderContents(built.Folder), before);
    EXPECT_EQ(LeftBehind(ended, target), std::vector<std::string>{});
}

// The project moves up into an existing empty folder (a mount point, which
// no rename can replace) one entry at a time, the identity table last, after
// the staging folder has been synced whole. A run killed before any one of
// those moves leaves no project that opens there; the next start moves up
// the rest and says that the project was completed. Where the moves into the
// folder fail at that start, those already up go back and the staging folder
// goes whole: the folder is empty again, and says so.
TEST_F(KillTest, ARunKilledWhileMovingIntoAnExistingFolderIsFinishedAtTheNextStart) {
    testing::TProjectBuilder builder(ZT_BIN_DIR);
    const testing::TBuiltProject built =
        builder.Build(root_ / "Geluid", testing::TProjectSize::Tiny);
    const auto before = FolderContents(built.Folder);
    const fs::path target = root_ / "stick";
    fs::create_directories(target);
    const fs::path canonical = fs::weakly_canonical(target);
    ASSERT_EQ(Reap(StartRun(built.Folder, target)), 0) << ReadFileBytes(root_ / "child.log");
    const std::map<std::string, int> reference = ProjectSummary(target);
    ASSERT_EQ(reference.size(), built.Entries.size());
    const int moves =
        static_cast<int>(std::distance(fs::directory_iterator(target), fs::directory_iterator()));
    const std::string lead = "Een vorige update werd afgebroken terwijl het nieuwe project in " +
                             canonical.string() + " werd gezet. ";
    const auto intoTarget = [&](plat::TFileStep step, const fs::path& file) {
        return step == plat::TFileStep::Rename && file.parent_path() == canonical;
    };

    std::string outcomes;
    for (int move = 1; move <= moves; ++move)
        for (const bool refused : {false, true}) {
            if (refused && move != 1 && move != moves / 2 && move != moves)
                continue;
            SCOPED_TRACE("killed before move " + std::to_string(move) +
                         (refused ? ", moves refused at the start" : ""));
            fs::remove_all(target);
            fs::create_directories(target);
            const int status = Reap(StartRun(built.Folder, target, move));
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
                << ReadFileBytes(root_ / "child.log");
            EXPECT_EQ(FolderContents(built.Folder), before);
            // No project opens there: its identity table moves last. (An
            // open of the folder would register itself in it.)
            EXPECT_FALSE(plat::ResolveExisting(target / "DBID.DB"));

            plat::ui::TScriptedMessagePresenter shown;
            plat::ui::TScopedMessagePresenter shownScope(shown);
            TFileFaults refusal(refused ? 1 : 0, intoTarget, EACCES);
            { runtest::TBoundLibraries start(host_, view_); }
            ASSERT_EQ(shown.StandardShown().size(), 1u);
            const auto& [kind, text] = shown.StandardShown()[0];
            if (refused) {
                EXPECT_EQ(kind, plat::ui::TStandardKind::Error);
                EXPECT_EQ(text, lead + "Het project kon niet worden voltooid (" +
                                    plat::SystemErrorText(EACCES) +
                                    "); de folder is weer zoals hij was.");
                EXPECT_TRUE(fs::is_empty(target));
            } else {
                EXPECT_EQ(kind, plat::ui::TStandardKind::Information);
                EXPECT_EQ(text, lead + "Het project is nu voltooid.");
                EXPECT_EQ(ProjectSummary(target), reference);
            }
            EXPECT_EQ(StagingFoldersAt(target), std::vector<std::string>{});
            outcomes += "killed before move " + std::to_string(move) + " of " +
                        std::to_string(moves) + ": " +
                        (refused ? "moves refused, folder emptied" : "completed") + "\n";
        }
    RecordProperty("MoveKillOutcomes", outcomes);
    std::printf("%s", outcomes.c_str());

    // The folder emptied at the start takes the next run's project.
    fs::remove_all(target);
    fs::create_directories(target);
    ASSERT_EQ(Reap(StartRun(built.Folder, target)), 0) << ReadFileBytes(root_ / "child.log");
    EXPECT_EQ(ProjectSummary(target), reference);
    EXPECT_EQ(FolderContents(built.Folder), before);
}

TEST_F(KillTest, AKilledRunLeavesNoProjectThatOpensAndNothingAfterTheNextStart) {
    KillRunsOf(false);
}

// The 5.0 library unpacks a compressed project into a working copy of its
// own; the project it unpacks is the run's throwaway copy, so the working
// copy goes with the killed run's temporary folder at the next start.
TEST_F(KillTest, AKilledRunOfACompressedProjectLeavesNoWorkingCopyAfterTheNextStart) {
    KillRunsOf(true);
}

} // namespace
