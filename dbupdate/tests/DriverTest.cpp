// The update driver: lock plans, locking, the pre-pass, the step loop with
// its progress texts, and the outcome and message of every way a run ends.
#include "UpdateTestSupport.h"
#include <FileBytes.h>
#include <ScratchDir.h>
#include <dbup/Db_UpdUtils.h>
#include <dbup/Messages.h>
#include <dbup/RunLog.h>
#include <plat/ui/Headless.h>
#include <qarn/DataVersions.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <map>
#include <new>

namespace {

namespace fs = std::filesystem;
using namespace dbup50;
using dbup50::testing::ReadVersion;
using dbup50::testing::TRecordingStatusLine;
using dbup50::testing::WritePlanProject;

// A step that only stamps the next version, as every real step does last.
void StampStep(std::int32_t from, TTableList& tables) {
    // Steps look their tables up by name in the locked list; field 4 of the first DBID record
    // holds the data version that ReadVersion reads back.
    pdx::TTable* dbid = FindOpenTable(tables, "DBID");
    ASSERT_NE(dbid, nullptr);
    ASSERT_TRUE(dbid->Active()) << "steps run on locked tables";
    dbid->First();
    dbid->Edit();
    dbid->Fields(4).SetAsInteger(from + 1);
    dbid->Post();
}

// Empties every step registration before each test and restores the saved ones afterwards, so each
// test runs only the steps it registers.
class Driver : public ::testing::Test {
protected:
    void SetUp() override {
        for (std::int32_t v = qarn::kFirstUpdatableDataVersion; v < qarn::kLastDataVersion50; ++v)
            saved_[v] = SetStepForVersion(v, {});
    }
    void TearDown() override {
        for (auto& [v, step] : saved_)
            SetStepForVersion(v, step);
    }

    // Registers stamping steps from the version from up to the last one; each
    // notes its source version in ran_.
    void RegisterStampSteps(std::int32_t from) {
        // Each step leads from v to v + 1, so registration stops one short of the last version.
        // Starting at 1011, that is 20 steps ending at 1031.
        for (std::int32_t v = from; v < qarn::kLastDataVersion50; ++v)
            SetStepForVersion(v, [this, v](const fs::path&, TTableList& tables) {
                ran_.push_back(v);
                StampStep(v, tables);
            });
    }

    TUpdateOutcome Run() {
        // SetProjectPath comes first: it reads the version and builds the lock plan. ProductName
        // and VersionText then appear in the failure texts.
        SetProjectPath(database_, dir_.Path());
        database_.ProductName = "Zantor";
        database_.VersionText = "V5.05";
        database_.StatusLine = &status_;
        return RunUpdate(database_);
    }

    std::vector<std::string> ShownTexts() const {
        std::vector<std::string> texts;
        for (const auto& shown : presenter_.Shown())
            texts.push_back(shown.Text);
        return texts;
    }

    TScratchDir dir_{"dbup-driver"};
    plat::ui::TScriptedMessagePresenter presenter_;
    // Declared after presenter_, so this is destroyed first and uninstalls the presenter while it
    // still exists.
    plat::ui::TScopedMessagePresenter installed_{presenter_};
    TZantorDatabase database_;
    TRunningUpdate running_{database_};
    TRecordingStatusLine status_;
    std::vector<std::int32_t> ran_;
    // The registrations replaced in SetUp, put back by TearDown.
    std::map<std::int32_t, TStepEntry> saved_;
};

TEST_F(Driver, LockPlanOfEveryVersion) {
    // The tables each version's plan locks after DBID, which every plan begins with. Versions
    // 1022, 1024, 1026, 1031 and 1032 lock DBID alone.
    const std::map<std::int32_t, std::vector<std::string>> plans = {
        {1010, {"OPENMAP", "MAP",    "GROUP",    "MAPGRP",  "CATEGORY", "MAPCAT",  "CONTROL",
                "ELEMENT", "MAPELM", "GEO",      "PNT",     "MAPATTR",  "ATTRIBS", "LINKS",
                "TRANS",   "PERIOD", "MEASRMNT", "RESULTS", "SPECTRUM", "WORKING", "CALCSPEC"}},
        {1011,
         {"OPENMAP",  "MAP",      "GROUP",   "MAPGRP",   "CATEGORY", "MAPCAT", "CONTROL", "ELEMENT",
          "MAPELM",   "GEO",      "PNT",     "MAPATTR",  "ATTRIBS",  "LINKS",  "TRANS",   "PERIOD",
          "MEASRMNT", "CALCSPEC", "NOTRANS", "ALLTRANS", "RESSD",    "RESGD",  "RESSO",   "RESGO"}},
        {1012,
         {"OPENMAP",  "MAP",     "GROUP",    "MAPGRP",  "CATEGORY", "MAPCAT", "CONTROL", "ELEMENT",
          "MAPELM",   "GEO",     "PNT",      "MAPATTR", "ATTRIBS",  "LINKS",  "TRANS",   "PERIOD",
          "MEASRMNT", "NOTRANS", "ALLTRANS", "RESSD",   "RESGD",    "RESSO",  "RESGO"}},
        {1013, {"MAP", "ATTRIBS", "MEASRMNT"}},
        {1014, {"ALLTRANS", "RESSD", "RESGD", "RESSO", "RESGO"}},
        {1015,
         {"MAP", "ELEMENT", "MAPELM", "GEO", "PNT", "MAPATTR", "ATTRIBS", "LINKS", "TRANS", "RESSD",
          "RESSO", "RESGD", "RESGO", "MAPMET"}},
        {1016, {"MAP", "NOTRANS", "TRANS", "RESSD", "RESSO", "RESGD", "RESGO"}},
        {1017, {"PNT"}},
        {1018, {"ATTRIBS", "MAPMET", "GROUP", "MAPGRP", "MAPELM"}},
        {1019, {"MAPELM"}},
        {1020, {"ATTRIBS", "ELEMENT", "MAPELM", "MAP", "GEO", "PNT", "MAPATTR", "LINKS"}},
        {1021, {"MAP", "MAPELM"}},
        {1022, {}},
        {1023, {"GEO", "MAP"}},
        {1024, {}},
        {1025, {"GEO", "PNT", "MAPELM"}},
        {1026, {}},
        {1027, {"MAPELM", "ATTRIBS", "MAP", "MAPATTR", "PNT"}},
        {1028, {"MAPELM", "ATTRIBS", "MAPATTR", "PERIOD", "MAPMET", "MAP", "PNT", "GEO", "LINKS"}},
        {1029, {"MAPELM", "ATTRIBS", "MAPATTR", "MAP", "PNT", "GEO"}},
        {1030, {"MAPELM", "MAP", "ATTRIBS", "MAPATTR", "PNT", "GEO", "LINKS"}},
        {1031, {}},
        {1032, {}},
    };
    for (const auto& [version, names] : plans) {
        TScratchDir dir("dbup-plan");
        dbup50::testing::WriteIdentity(dir.Path(), version);
        TZantorDatabase database;
        SetProjectPath(database, dir.Path());
        EXPECT_EQ(database.Version, version);
        std::vector<std::string> planned;
        for (const auto& table : *database.TableList)
            planned.push_back(table->TableName());
        std::vector<std::string> expected{"DBID"};
        expected.insert(expected.end(), names.begin(), names.end());
        EXPECT_EQ(planned, expected) << version;
        // SetProjectPath marks each planned table for exclusive use but leaves it closed; locking
        // happens later in the run.
        for (const auto& table : *database.TableList)
            EXPECT_TRUE(table->Exclusive() && !table->Active());
    }
}

TEST_F(Driver, ProjectAtTheLastVersionEndsWithoutAStep) {
    // At the last version no step runs, nothing is shown and the status line is never touched.
    WritePlanProject(dir_.Path(), 1031);
    RegisterStampSteps(qarn::kFirstUpdatableDataVersion);
    EXPECT_EQ(Run(), uoAlreadyCurrent);
    EXPECT_TRUE(ran_.empty());
    EXPECT_TRUE(presenter_.Shown().empty());
    EXPECT_TRUE(status_.Calls.empty());
    EXPECT_EQ(database_.TableList, nullptr) << "the tables are given back";
}

TEST_F(Driver, VersionBelowTheFirstIsRefusedAfterThePrePass) {
    WritePlanProject(dir_.Path(), 1010);
    // At 1010 the pre-pass still runs before the refusal. Results.txt in the project folder and
    // RESSD.PX in the model folder are deleted, keep.txt stays, and then one warning is shown.
    fs::create_directory(dir_ / "0000000A.MAP");
    for (const fs::path& file : {dir_ / "TRANS.DB", dir_ / "Results.txt",
                                 dir_ / "0000000A.MAP" / "RESSD.PX", dir_ / "keep.txt"})
        WriteFileBytes(file, "x");
    // Queues the answer to the one message this run will show.
    presenter_.Answer(0);
    EXPECT_EQ(Run(), uoNotSupported);
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{
                                "Project update is not supported for this project version."});
    EXPECT_EQ(presenter_.Shown()[0].Kind, plat::ui::TMessageKind::Warning);
    EXPECT_FALSE(fs::exists(dir_ / "Results.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "0000000A.MAP" / "RESSD.PX"));
    EXPECT_TRUE(fs::exists(dir_ / "keep.txt"));
}

TEST_F(Driver, VersionWhoseStepIsNotBuiltIsRefusedBeforeAnyStep) {
    WritePlanProject(dir_.Path(), 1025);
    RegisterStampSteps(1027); // 1025 and 1026 are missing
    presenter_.Answer(0);
    EXPECT_EQ(Run(), uoNotSupported);
    EXPECT_TRUE(ran_.empty());
    // A refused run leaves the stored version at 1025.
    EXPECT_EQ(ReadVersion(dir_.Path()), 1025);
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{
                                "Project update is not supported for this project version."});
}

// What a program asks before it offers to convert a project.
TEST_F(Driver, AVersionCanBeUpdatedWhenItAndEveryLaterStepAreBuilt) {
    RegisterStampSteps(1027);
    // A version can be updated only when it and every later version up to the last have a step.
    // With steps from 1027 on, 1026 and below fail, 1027 to 1030 pass, and 1031 and 1032 have no
    // step left to run.
    const std::pair<std::int32_t, bool> cases[] = {
        {1010, false}, {1011, false}, {1026, false}, {1027, true},
        {1030, true},  {1031, false}, {1032, false},
    };
    for (const auto& [version, updatable] : cases)
        EXPECT_EQ(CanUpdateVersion(version), updatable) << version;
}

TEST_F(Driver, EveryStepRunsWithItsStatusText) {
    WritePlanProject(dir_.Path(), 1011);
    RegisterStampSteps(1011);
    EXPECT_EQ(Run(), uoUpdated);
    EXPECT_EQ(ran_.size(), 20u);
    EXPECT_EQ(ReadVersion(dir_.Path()), 1031);
    // The 23 calls are one Begin, one Text per step (20), one End, and a final Text 0 that puts
    // back the earlier text. Step texts use the last two digits of each version, from 11 -> 12 up
    // to 30 -> 31.
    ASSERT_EQ(status_.Calls.size(), 23u);
    EXPECT_EQ(status_.Calls.front(), "Begin Update project -100 busy");
    EXPECT_EQ(status_.Calls[1], "Text 7 Update 1/20.... data versie 11 -> 12");
    EXPECT_EQ(status_.Calls[20], "Text 7 Update 20/20.... data versie 30 -> 31");
    EXPECT_EQ(status_.Calls[21], "End 7");
    EXPECT_EQ(status_.Calls[22], "Text 0 before");
    EXPECT_TRUE(presenter_.Shown().empty());
}

TEST_F(Driver, OneStepFromTheLastVersionButOne) {
    WritePlanProject(dir_.Path(), 1030);
    RegisterStampSteps(1030);
    EXPECT_EQ(Run(), uoUpdated);
    EXPECT_EQ(ran_, std::vector<std::int32_t>{1030});
    EXPECT_EQ(status_.Calls[1], "Text 7 Update 1/1.... data versie 30 -> 31");
}

TEST_F(Driver, MissingTableStopsTheRunWithItsName) {
    // The project is written without MAPATTR, a table the 1012 plan locks, so no step may run.
    WritePlanProject(dir_.Path(), 1012, {"MAPATTR"});
    RegisterStampSteps(1012);
    presenter_.Answer(0);
    EXPECT_EQ(Run(), uoNotLocked);
    EXPECT_TRUE(ran_.empty());
    EXPECT_EQ(ShownTexts(),
              std::vector<std::string>{"Table MAPATTR doesn't exist. Project can't be updated!"});
    EXPECT_EQ(presenter_.Shown()[0].Kind, plat::ui::TMessageKind::Error);
}

TEST_F(Driver, MissingResultTableDoesNotStopTheRun) {
    WritePlanProject(dir_.Path(), 1012, {"RESSD"});
    RegisterStampSteps(1012);
    EXPECT_EQ(Run(), uoUpdated);
    // A missing RESSD is tolerated, and the steps from 1012 to 1030 run, 19 in all.
    EXPECT_EQ(ran_.size(), 19u);
    EXPECT_TRUE(presenter_.Shown().empty());
}

TEST_F(Driver, TableInUseElsewhereIsRefused) {
    WritePlanProject(dir_.Path(), 1013);
    // holder keeps ATTRIBS open in this process, so the run cannot take it exclusively.
    pdx::TTable holder;
    holder.SetDatabaseName(dir_.Path());
    holder.SetTableName("ATTRIBS");
    holder.Open();
    RegisterStampSteps(1013);
    presenter_.Answer(0); // the pre-pass cannot check it either
    presenter_.Answer(0);
    EXPECT_EQ(Run(), uoNotLocked);
    EXPECT_EQ(ShownTexts().back(), "At least one table could not be opened for exclusive use. "
                                   "Project can't be updated!");
}

TEST_F(Driver, DamagedTableIsNamed) {
    WritePlanProject(dir_.Path(), 1021);
    // 100 bytes of 0x7f make MAPELM.DB unreadable as a table; MAPELM is in the 1021 plan.
    WriteFileBytes(dir_ / "MAPELM.DB", std::string(100, '\x7f'));
    RegisterStampSteps(1021);
    presenter_.Answer(0); // the pre-pass cannot check it either
    presenter_.Answer(0);
    EXPECT_EQ(Run(), uoNotLocked);
    EXPECT_EQ(ShownTexts().back(), "Table MAPELM contains errors. Project can't be updated!");
}

TEST_F(Driver, LockFailureAfterTheFirstStepEndsTheRunWithOneMessage) {
    WritePlanProject(dir_.Path(), 1016);
    RegisterStampSteps(1016);
    // The step from 1016 leaves no PNT, which the plan of 1017 needs.
    SetStepForVersion(1016, [this](const fs::path&, TTableList& tables) {
        ran_.push_back(1016);
        pdx::TTable pnt;
        pnt.SetDatabaseName(dir_.Path());
        pnt.SetTableName("PNT");
        pnt.DeleteTable();
        StampStep(1016, tables);
    });
    presenter_.Answer(0);
    EXPECT_EQ(Run(), uoNotLocked);
    // The step from 1016 stays done and the version reads 1017. The lock for the 1017 plan then
    // fails with a single error.
    EXPECT_EQ(ran_, std::vector<std::int32_t>{1016});
    EXPECT_EQ(ReadVersion(dir_.Path()), 1017);
    EXPECT_EQ(ShownTexts(),
              std::vector<std::string>{"Table PNT doesn't exist. Project can't be updated!"});
    EXPECT_EQ(status_.Calls.back(), "Text 0 before") << "the progress display ends";
}

struct TFailureCase {
    const char* Name;
    // Throws the failure from inside the step from 1027.
    std::function<void()> Raise;
    TUpdateOutcome Outcome;
    const char* Message; // null: none
};

TEST_F(Driver, StepFailuresEndWithTheirOutcomeAndMessage) {
    // Each failure comes from the step from 1027, after the step from 1026 has already stamped
    // 1027. Step and reason lines name that step as 27 -> 28. In the "other" case, "|" becomes "/"
    // and "$" becomes a space in the reason. A thrown non-exception gets a fixed reason, and
    // ENotEnoughSpace shows no message at all.
    const TFailureCase cases[] = {
        {"engine", [] { pdx::RaiseEngineError(pdx::errKeyViolation, "Key violation"); },
         uoEngineError,
         "An irrecoverable project error occurred while updating your Zantor project to version "
         "V5.05. Please contact your supplier.\nStap: data versie 27 -> 28\nReden: Key "
         "violation"},
        {"memory", [] { throw std::bad_alloc(); }, uoOutOfMemory,
         "Not enough memory available while performing project update. Close some applications "
         "and try again."},
        {"own memory", [] { throw EOutOfMemory("Out of memory while copying blob"); },
         uoOutOfMemory,
         "Not enough memory available while performing project update. Close some applications "
         "and try again."},
        {"space", [] { throw ENotEnoughSpace(); }, uoNoSpace, nullptr},
        {"other", [] { throw std::runtime_error("Model 12: MAPINFO.DAT ontbreekt | 100% $"); },
         uoOtherError,
         "An unrecoverable error occured. The project has not been updated.\nStap: data versie "
         "27 -> 28\nReden: Model 12: MAPINFO.DAT ontbreekt / 100%  "},
        {"anything", [] { throw 7; }, uoOtherError,
         "An unrecoverable error occured. The project has not been updated.\nStap: data versie "
         "27 -> 28\nReden: onbekende fout"},
    };
    for (const TFailureCase& failure : cases) {
        TScratchDir dir("dbup-fail");
        WritePlanProject(dir.Path(), 1026);
        ran_.clear();
        RegisterStampSteps(1026);
        // Registered after RegisterStampSteps, so it replaces the stamping step from 1027.
        SetStepForVersion(1027, [&](const fs::path&, TTableList&) { failure.Raise(); });
        // Each case gets its own presenter and database, so the messages counted belong to that
        // case alone.
        plat::ui::TScriptedMessagePresenter presenter;
        plat::ui::TScopedMessagePresenter installed(presenter);
        presenter.Answer(0);
        TZantorDatabase database;
        TRunningUpdate running(database);
        SetProjectPath(database, dir.Path());
        database.ProductName = "Zantor";
        database.VersionText = "V5.05";
        database.StatusLine = &status_;
        EXPECT_EQ(RunUpdate(database), failure.Outcome) << failure.Name;
        EXPECT_EQ(ran_, std::vector<std::int32_t>{1026}) << "no step after the failed one";
        EXPECT_EQ(ReadVersion(dir.Path()), 1027) << "the steps done stay done";
        if (failure.Message) {
            ASSERT_EQ(presenter.Shown().size(), 1u) << failure.Name;
            EXPECT_EQ(presenter.Shown()[0].Text, failure.Message);
        } else {
            EXPECT_TRUE(presenter.Shown().empty()) << failure.Name;
        }
    }
}

TEST_F(Driver, NotesOfAFailedStepAreForgotten) {
    WritePlanProject(dir_.Path(), 1028);
    RegisterStampSteps(1028);
    // The step from 1028 notes "kept" and succeeds. The step from 1029 notes "kept" and "undone",
    // then throws.
    SetStepForVersion(1028, [](const fs::path&, TTableList& tables) {
        NoteInRunLog("kept");
        StampStep(1028, tables);
    });
    SetStepForVersion(1029, [](const fs::path&, TTableList&) {
        NoteInRunLog("kept");
        NoteInRunLog("undone");
        throw std::runtime_error("boom");
    });
    presenter_.Answer(0);
    EXPECT_EQ(Run(), uoOtherError);
    EXPECT_EQ(database_.RunLog.Lines(), std::vector<std::string>{"kept"})
        << "a failed step's note goes, an earlier step's note that it repeated stays";
}

TEST_F(Driver, GroupFilesGoAtVersion1020Only) {
    // At 1020 the project's Group.DB and GROUP.PX are deleted and the model folder's GROUP.DB
    // stays. At 1021 the files remain, and the one-byte file draws a single warning.
    for (std::int32_t version : {1020, 1021}) {
        TScratchDir dir("dbup-group");
        WritePlanProject(dir.Path(), version);
        WriteFileBytes(dir / "Group.DB", "x");
        WriteFileBytes(dir / "GROUP.PX", "x");
        fs::create_directory(dir / "00000001.MAP");
        WriteFileBytes(dir / "00000001.MAP" / "GROUP.DB", "x");
        RegisterStampSteps(version);
        plat::ui::TScriptedMessagePresenter presenter;
        plat::ui::TScopedMessagePresenter installed(presenter);
        presenter.Answer(0);
        TZantorDatabase database;
        TRunningUpdate running(database);
        SetProjectPath(database, dir.Path());
        EXPECT_EQ(RunUpdate(database), uoUpdated);
        // A group file left in place is checked like every table, and fails.
        EXPECT_EQ(presenter.Shown().size(), version == 1020 ? 0u : 1u);
        EXPECT_EQ(fs::exists(dir / "Group.DB"), version != 1020);
        EXPECT_EQ(fs::exists(dir / "GROUP.PX"), version != 1020);
        EXPECT_TRUE(fs::exists(dir / "00000001.MAP" / "GROUP.DB"));
    }
}

TEST_F(Driver, UnreadableDateTimeBecomesTheRepairValue) {
    WritePlanProject(dir_.Path(), 1031);
    static constexpr pdx::TFieldDefRec kFields[] = {{0, "ID", pdx::ftInteger, 0, true},
                                                    {1, "WHEN", pdx::ftDateTime, 0, false},
                                                    {2, "DAY", pdx::ftDate, 0, false}};
    pdx::TTable table;
    table.SetDatabaseName(dir_.Path());
    table.SetTableName("Dates.db");
    pdx::CreateTableFromDefs(table, kFields, {});
    table.Open();
    // Row 1 is readable, row 2 holds a time stamp before day 1 (no date), row 3
    // is empty.
    for (double when : {45000.5, -800000.0}) {
        // Field 0 takes the whole days of each value, 45000 and -800000, so the two rows can be
        // told apart.
        table.Append();
        table.Fields(0).SetAsInteger(static_cast<int>(when));
        table.Fields(1).SetAsDateTime(when);
        table.Post();
    }
    table.Append();
    table.Fields(0).SetAsInteger(3);
    table.Post();
    table.First();
    table.Next();
    EXPECT_THROW(table.Fields(1).AsDateTime(), pdx::EDBEngineError) << "the engine refuses it";
    table.Close();

    // A run at 1031 takes no step, but its pre-pass repairs row 2 to 2.75 and logs it; 0.75 of a
    // day is 18:00, the time in the log line. Rows 1 and 3 are left as they were.
    EXPECT_EQ(Run(), uoAlreadyCurrent);
    table.Open();
    table.First();
    EXPECT_DOUBLE_EQ(table.Fields(1).AsDateTime(), 45000.5);
    table.Next();
    EXPECT_DOUBLE_EQ(table.Fields(1).AsDateTime(), 2.75);
    table.Next();
    EXPECT_TRUE(table.Fields(1).IsNull());
    EXPECT_EQ(database_.RunLog.Lines(),
              std::vector<std::string>{"Table Dates.db: the unreadable date and time of WHEN in "
                                       "row 2 set to 1 January 1900 18:00"});
}

TEST_F(Driver, TableThatCannotBeCheckedIsWarnedAboutAndTheRunGoesOn) {
    WritePlanProject(dir_.Path(), 1031);
    // 64 bytes of 0x01 cannot be checked as a table, so a warning is shown and the run still ends
    // as already current.
    WriteFileBytes(dir_ / "BROKEN.DB", std::string(64, '\x01'));
    presenter_.Answer(0);
    EXPECT_EQ(Run(), uoAlreadyCurrent);
    ASSERT_EQ(presenter_.Shown().size(), 1u);
    EXPECT_EQ(presenter_.Shown()[0].Kind, plat::ui::TMessageKind::Warning);
    // rfind at position 0 tests only that the text starts with this prefix; the exception text
    // after it varies and is not compared.
    EXPECT_EQ(presenter_.Shown()[0].Text.rfind("Unable to verify table BROKEN.DB. Exception "
                                               "generated : ",
                                               0),
              0u);
}

TEST_F(Driver, ProgressTickHandlesEventsAtMostEvery50Milliseconds) {
    plat::ui::THeadlessUiHost host;
    plat::ui::TScopedUiHost installedHost(host);
    std::int64_t now = 1000;
    // Starts a fake clock at 1000. SetTickClock returns the clock it replaces, which the test puts
    // back at the end.
    const TTickClock previous = SetTickClock([&] { return now; });
    ProgressTick();
    now += 49;
    // At 49 ms no round has run. At 50 ms one round runs, and a further tick at the same instant
    // adds none, because the 50 ms are counted from that round.
    ProgressTick();
    EXPECT_EQ(host.EventRounds(), 0);
    now += 1;
    ProgressTick();
    EXPECT_EQ(host.EventRounds(), 1);
    ProgressTick();
    EXPECT_EQ(host.EventRounds(), 1);
    SetTickClock(previous);
}

// Under a watch a tick reads a flag the watch's thread raises, not the
// clock: rounds still come at the first tick 50 ms after the last one.
TEST_F(Driver, UnderAWatchTicksHandleEventsEvery50MillisecondsOfTheSteadyClock) {
    plat::ui::THeadlessUiHost host;
    plat::ui::TScopedUiHost installedHost(host);
    const TTickWatch watch;
    using TSteady = std::chrono::steady_clock;
    // Ticks until one more event round happens, gives up after 20 seconds, and returns the time
    // the round was seen.
    const auto tickUntilARound = [&] {
        const int before = host.EventRounds();
        const TSteady::time_point limit = TSteady::now() + std::chrono::seconds(20);
        while (host.EventRounds() == before && TSteady::now() < limit)
            ProgressTick();
        EXPECT_EQ(host.EventRounds(), before + 1);
        return TSteady::now();
    };
    const TSteady::time_point first = tickUntilARound();
    const TSteady::time_point second = tickUntilARound();
    // The steady clock ticks read moves in steps of the kernel's tick.
    EXPECT_GE(second - first, std::chrono::milliseconds(40));
}

// The threads of this process, as the system lists them.
std::size_t Threads() {
    // Counts the entries of /proc/self/task, one per thread of the process, which ties this count
    // to Linux.
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// The same once it is expected: a thread just joined may stay listed a
// moment (two seconds at most are waited for).
std::size_t ThreadsOnce(std::size_t expected) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::size_t count = Threads();
    while (count != expected && std::chrono::steady_clock::now() < limit)
        count = Threads();
    return count;
}

// A watch starts its thread only once its ticks are many (a short step
// starts none), and the thread ends with the outermost watch.
TEST_F(Driver, AWatchStartsItsThreadAtItsThousandthTickAndEndsItWithTheWatch) {
    plat::ui::THeadlessUiHost host;
    plat::ui::TScopedUiHost installedHost(host);
    // Taken with no watch alive. 1000 ticks start no thread. After 100 more ticks under a nested
    // watch a thread is running, and it survives the nested watch, ending only with the outer one.
    const std::size_t before = Threads();
    {
        const TTickWatch watch;
        for (int i = 0; i < 1000; ++i)
            ProgressTick();
        EXPECT_EQ(ThreadsOnce(before), before);
        {
            const TTickWatch nested;
            for (int i = 0; i < 100; ++i)
                ProgressTick();
        }
        EXPECT_EQ(ThreadsOnce(before + 1), before + 1);
    }
    EXPECT_EQ(ThreadsOnce(before), before);
    // The next watch counts its ticks anew.
    const TTickWatch next;
    for (int i = 0; i < 1000; ++i)
        ProgressTick();
    // The fresh watch's 1000 ticks again start no thread.
    EXPECT_EQ(ThreadsOnce(before), before);
}

} // namespace
