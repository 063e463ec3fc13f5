// A stop asked of the program while the version update works on a project at
// 1023: the run ends at its next safe point as stopped and without a
// message; the steps done stay done, and the step it stopped in leaves none
// of the tables it made.
#include "UpdateTestSupport.h"
#include <FileBytes.h>
#include <ScratchDir.h>
#include <dbup/Db_upd.h>
#include <plat/ScopeExit.h>
#include <plat/StopRequest.h>
#include <plat/ui/Headless.h>
#include <testing/ProjectAtVersion.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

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

} // namespace
