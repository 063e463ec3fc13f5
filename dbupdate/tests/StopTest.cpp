// A stop asked of the program while the version update works on a project at
// 1023: the run ends at its next safe point as stopped and without a
// message; the steps done stay done, and the step it stopped in leaves none
// of the tables it made.
#include "UpdateTestSupport.h"
#include <FileBytes.h>
#include <ScratchDir.h>
#include <dbup/Db_UpdUtils.h>
#include <dbup/Db_upd.h>
#include <plat/DeferredSync.h>
#include <plat/Files.h>
#include <plat/ScopeExit.h>
#include <plat/StopRequest.h>
#include <plat/ui/Headless.h>
#include <testing/ProjectAtVersion.h>
#include <testing/VersionContent1012.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace dbup50;
using dbup50::testing::ReadVersion;

class UpdateStop : public ::testing::Test {
protected:
    void SetUp() override { testing50::MakeProjectAtVersion(dir_.Path(), 1023); }
    void TearDown() override {
        SetStepForVersion(1023, builtStep_);
        plat::ClearStopRequest();
    }

    // Step 1023 as built, with before run first.
    void WrapStep(std::function<void()> before) {
        SetStepForVersion(1023, [this, before](const fs::path& folder, TTableList& tables) {
            before();
            builtStep_(folder, tables);
        });
    }

    TUpdateOutcome Run() {
        TZantorDatabase database;
        TRunningUpdate running(database);
        SetProjectPath(database, dir_.Path());
        database.StatusLine = &status_;
        return RunUpdate(database);
    }

    // The files below the project folder, sorted.
    std::vector<std::string> FileNames() const {
        std::vector<std::string> names;
        for (const auto& [name, bytes] : FolderContents(dir_.Path()))
            names.push_back(name);
        return names;
    }

    // How many steps the run began.
    long StepsBegun() const {
        return std::count_if(status_.Calls.begin(), status_.Calls.end(), [](const auto& call) {
            return call.find(" data versie ") != std::string::npos;
        });
    }

    TScratchDir dir_{"dbup-stop"};
    const TStepEntry builtStep_ = StepForVersion(1023);
    plat::ui::TScriptedMessagePresenter presenter_;
    plat::ui::TScopedMessagePresenter installed_{presenter_};
    dbup50::testing::TRecordingStatusLine status_;
};

TEST_F(UpdateStop, AStopAfterAStepRunsNoFurtherStep) {
    SetStepForVersion(1023, [this](const fs::path& folder, TTableList& tables) {
        builtStep_(folder, tables);
        plat::RequestStop();
    });

    EXPECT_EQ(Run(), uoStopped);
    EXPECT_TRUE(presenter_.Shown().empty());
    EXPECT_EQ(ReadVersion(dir_.Path()), 1024) << "the step done stays done";
    EXPECT_EQ(StepsBegun(), 1);
}

TEST_F(UpdateStop, AStopWithinAStepUndoesThatStep) {
    const auto before = FileNames();
    // Every read of the clock is an event round; the stop comes at the
    // step's second round, after it has begun its work.
    bool inStep = false;
    int rounds = 0;
    std::int64_t now = 0;
    const TTickClock previous = SetTickClock([&] {
        if (inStep && ++rounds == 2)
            plat::RequestStop();
        return now += 100;
    });
    const auto restoreClock = plat::OnScopeExit([&] { SetTickClock(previous); });
    WrapStep([&] { inStep = true; });

    EXPECT_EQ(Run(), uoStopped);
    EXPECT_TRUE(presenter_.Shown().empty());
    EXPECT_EQ(rounds, 2) << "no event round after the stop";
    EXPECT_EQ(ReadVersion(dir_.Path()), 1023);
    std::vector<std::string> added;
    std::ranges::set_difference(FileNames(), before, std::back_inserter(added));
    EXPECT_TRUE(added.empty()) << "a table the stopped step made stays: " << added.front();
}

// A stop at any event round of the step to 1012, which replaces nineteen
// tables by fourteen: before the first drop the step is undone, after it the
// stop waits for the step's end. Either way every table of the project's
// version is there afterwards, with every row, and no table of the step is
// left under its temporary name.
class StopAtEveryRound : public ::testing::Test {
protected:
    static constexpr std::int32_t kVersion = 1011;

    void TearDown() override {
        SetStepForVersion(kVersion, builtStep_);
        SetTickClock(previousClock_);
        plat::ClearStopRequest();
    }

    // A project whose variants hold the rows of several methods, in a folder
    // whose syncs are deferred as in the program's working copy.
    static void MakeProject(const fs::path& folder) {
        plat::DeferSyncIn(folder);
        testing50::AddMethodSplitContent(
            folder, testing50::MakeProjectAtVersion(folder, kVersion, {{514, 1282}}));
    }

    // Runs the update of folder, a stop asked at the step's round stopAt
    // (none when 0); answers the outcome and counts the step's rounds.
    TUpdateOutcome Run(const fs::path& folder, int stopAt, int& rounds) {
        bool inStep = false;
        rounds = 0;
        SetTickClock([&, stopAt] {
            if (inStep && ++rounds == stopAt)
                plat::RequestStop();
            return now_ += 100;
        });
        SetStepForVersion(kVersion, [&](const fs::path& path, TTableList& tables) {
            inStep = true;
            const auto leaving = plat::OnScopeExit([&] { inStep = false; });
            builtStep_(path, tables);
            // The reference run ends after the step, as one stopped late does.
            plat::RequestStop();
        });
        TZantorDatabase database;
        TRunningUpdate running(database);
        SetProjectPath(database, folder);
        database.StatusLine = &status_;
        const TUpdateOutcome outcome = RunUpdate(database);
        plat::ClearStopRequest();
        return outcome;
    }

    // The rows of every table the plan of the project's version names.
    static std::map<std::string, std::int64_t> TableRows(const fs::path& folder) {
        std::map<std::string, std::int64_t> rows;
        std::vector<std::string> names = LockPlanTables(ReadVersion(folder));
        names.push_back("DBID");
        for (const std::string& name : names) {
            if (IsResultTable(name))
                continue;
            pdx::TTable table;
            table.SetDatabaseName(folder);
            table.SetTableName(name);
            table.Open();
            rows[name] = table.RecordCount();
        }
        return rows;
    }

    const plat::TDeferredSyncScope deferred_;
    const TStepEntry builtStep_ = StepForVersion(kVersion);
    const TTickClock previousClock_ = SetTickClock({});
    std::int64_t now_ = 0;
    plat::ui::TScriptedMessagePresenter presenter_;
    plat::ui::TScopedMessagePresenter installed_{presenter_};
    dbup50::testing::TRecordingStatusLine status_;
};

TEST_F(StopAtEveryRound, NoStopLosesATable) {
    TScratchDir reference{"dbup-stop-reference"};
    MakeProject(reference.Path());
    const auto before = TableRows(reference.Path());
    int rounds = 0;
    ASSERT_EQ(Run(reference.Path(), 0, rounds), uoStopped);
    ASSERT_EQ(ReadVersion(reference.Path()), kVersion + 1);
    const auto after = TableRows(reference.Path());
    ASSERT_GT(rounds, 2);

    std::set<std::int32_t> versions;
    for (int stopAt = 1; stopAt <= rounds; ++stopAt) {
        SCOPED_TRACE("stopped at round " + std::to_string(stopAt) + " of " +
                     std::to_string(rounds));
        TScratchDir dir{"dbup-stop-round"};
        MakeProject(dir.Path());
        int counted = 0;
        EXPECT_EQ(Run(dir.Path(), stopAt, counted), uoStopped);
        EXPECT_TRUE(presenter_.Shown().empty());
        const std::int32_t version = ReadVersion(dir.Path());
        versions.insert(version);
        EXPECT_EQ(TableRows(dir.Path()), version == kVersion ? before : after);
        for (const std::string& name : LockPlanTables(kVersion + 1))
            EXPECT_TRUE(plat::ListFolder(dir.Path(), TempTableName(name) + ".*").empty())
                << name << " left under its temporary name";
    }
    EXPECT_EQ(versions, (std::set<std::int32_t>{kVersion, kVersion + 1}))
        << "the rounds cover the step's work and its drops and renames";
}

} // namespace
