// The update driver: one run brings a 5.0 project from its data version up to
// 1031, one step per version. It cleans the project folder, repairs
// unreadable date-times, locks the tables each step needs for exclusive use,
// runs the steps with progress on the host's status line and turns every
// failure into one message and an outcome code. The message of a step that
// failed with an engine error or any other error ends with two lines: the
// step ("Stap: data versie 27 -> 28") and the reason the step failed with
// ("Reden: ..."), so that the user can tell what to look at.
//
// The library's logic is the static library dbup50_core (tested in
// dbupdate/tests), linked into ZTS_DBUP50, whose exports (src/Exports.cpp,
// symbol version "ZTS_DBUP50") catch everything: a failure while the lock
// plan is made or the tables are checked shows the library's "unrecoverable
// error" message and answers false. While a run lasts the caller's
// application is the library's UI host, and where a Qt application runs the
// library shows its messages on it. A version whose steps are not all
// registered (src/StepTable.cpp) is refused with "not supported" before any
// step runs; the export CanUpdateVersion answers the same question for a
// program before it copies a project. When a later plan cannot be locked
// the run ends there with that message. The pre-pass turns a time stamp the
// engine refuses (no number, or outside 0001-01-01 to 9999-12-31) into 2.75.
//
// Loading the library sets its identity (src/Module.cpp) and starts its own
// copy of the carried server settings from the settings store
// (src/StartUp.cpp over appc/Server_Types.h; a failure there never fails the
// load); unloading frees them. The file carries its version information as
// the "name=value" lines of ZTS_DBUP50.version in its ELF section
// "zt_version".
//
// Each step runs inside the step frame (dbup/Db_UpdUtils.h), so a step that
// fails leaves the project at its version; the table layouts of every
// version are one catalogue (dbup/Catalogue.h). What a step sets aside
// without failing the run (a measurement that two models held under one id,
// step to 1014) goes into the run log through NoteInRunLog (dbup/RunLog.h),
// one line each; the library appends the log of a run that noted anything to
// DBUPDATE.LOG in the project folder. Every date-time that the pre-pass
// repairs is noted there too, and what a step noted goes with the step when
// it fails.
// bench/dbupdate/run.sh times every step of a large project beside a plain
// copy of the files the step wrote, with the syncs deferred as the program
// defers them in its working copy unless given "sync".
#pragma once

#include "dbup/RunLog.h"
#include <pdx/Table.h>
#include <plat/Exceptions.h>
#include <plat/Text.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvane::v50 {
class TStatusLineIntf;
}

namespace dbup50 {

// The open-table list of a lock plan: owns its table objects.
using TTableList = std::vector<std::unique_ptr<pdx::TTable>>;

// A step brings the project in Folder from version v to v + 1, working on the
// tables of v's lock plan.
using TStepEntry = std::function<void(const std::filesystem::path& folder, TTableList& tables)>;

// Raised by a step whose disk-space check refuses, after its message.
class ENotEnoughSpace : public plat::Exception {
public:
    ENotEnoughSpace() : plat::Exception("Not enough disk space") {}
};

// An out-of-memory failure the helpers raise in their own words.
class EOutOfMemory : public plat::Exception {
public:
    using plat::Exception::Exception;
};

// How a run ends that was asked to stop: no std::exception, so that no
// handler of a step's failures takes it for one and shows a message.
struct EUpdateStopped {};

// Outcome codes of RunUpdate.
enum TUpdateOutcome : std::uint8_t {
    uoOutOfMemory = 1,
    uoNotLocked = 2,
    uoEngineError = 3,
    uoUpdated = 4,
    uoAlreadyCurrent = 5,
    uoNotSupported = 6,
    uoNoSpace = 7,
    uoOtherError = 8,
    uoStopped = 9,
};

// The state of one update run.
class TZantorDatabase {
public:
    TZantorDatabase() = default;
    ~TZantorDatabase();
    TZantorDatabase(const TZantorDatabase&) = delete;
    TZantorDatabase& operator=(const TZantorDatabase&) = delete;

    std::filesystem::path Path;
    std::int32_t Version = 0;
    std::unique_ptr<TTableList> TableList;
    std::string ProductName;
    std::string VersionText;
    std::int32_t ProgressHandle = 0;
    morvane::v50::TStatusLineIntf* StatusLine = nullptr; // borrowed
    // What the pre-pass and the steps set aside without failing the run.
    TRunLog RunLog;
};

// The run in progress (one at a time); null outside UpdateDatabase.
TZantorDatabase* RunningUpdate();
// Makes Database the running update for the guard's lifetime.
class TRunningUpdate {
public:
    explicit TRunningUpdate(TZantorDatabase& database);
    ~TRunningUpdate();
    TRunningUpdate(const TRunningUpdate&) = delete;
    TRunningUpdate& operator=(const TRunningUpdate&) = delete;
};

// The table names of one lock-plan row, DBID not included.
const std::vector<std::string>& LockPlanTables(std::int32_t version);

void SetProjectPath(TZantorDatabase& database, const std::filesystem::path& path);
// Reads DBID.DBVRS into Version and answers the tables of its plan, closed.
std::unique_ptr<TTableList> BuildLockPlan(TZantorDatabase& database);
void FreeTableList(TZantorDatabase& database);
// Opens the plan's tables exclusively, last first. A result table that does
// not open leaves the list; any other failure shows its message (65306,
// 65307, 65308 or none) and answers false.
bool LockTables(TZantorDatabase& database);
bool IsResultTable(const std::string& name);

// The pre-pass.
bool VerifyProjectTables(TZantorDatabase& database);
void ClearResultFiles(const std::filesystem::path& folder);
// Sets every date-time value the engine refuses to read to 2.75 (1 January
// 1900, 18:00), a line in log for each; false after a warning when the table
// cannot be checked.
bool RepairDateFields(pdx::TTable& table, TRunLog& log);
void DeleteGroupFiles(const TZantorDatabase& database);

bool IsSupportedVersion(std::int32_t version);
// Whether RunUpdate brings a project of version up to the last data version:
// the version is supported and a step is registered for it and every later one.
bool CanUpdateVersion(std::int32_t version);
// The step from version to version + 1; empty when none is built.
TStepEntry StepForVersion(std::int32_t version);
// Replaces the step from version (an empty entry removes it) and answers the
// one before; the built-in steps are registered in StepTable.cpp.
TStepEntry SetStepForVersion(std::int32_t version, TStepEntry step);

TUpdateOutcome RunUpdate(TZantorDatabase& database);

// Whether ProgressTick may find an event round due: always, but while a
// TTickWatch watches the steady clock, which raises it once 50 ms have
// passed since the last round.
extern std::atomic<bool> TickDue;
// ProgressTick when a round may be due: reads the clock.
void ProgressRound();
// Lets the host handle pending events, at most once per 50 ms; then raises
// EUpdateStopped when the program that hosts the run was asked to stop. The
// steps tick once per row they copy: under a watch a tick between rounds
// reads one flag, not the clock.
inline void ProgressTick() {
    if (TickDue.load(std::memory_order_relaxed))
        ProgressRound();
}
// While one lives, a stop asked of the host waits: the event rounds go on,
// but ProgressTick raises EUpdateStopped only once the last hold has ended.
// The step frame holds from its first drop of an old table to its end, so
// that a stop never leaves a project between its old tables and its new
// ones; the driver's check before the next step then ends the run.
class TStopHold {
public:
    TStopHold();
    ~TStopHold();
    TStopHold(const TStopHold&) = delete;
    TStopHold& operator=(const TStopHold&) = delete;
};
// While it lives, a thread watches the steady clock for ProgressTick (see
// TickDue); a round is then handled at the first tick after 50 ms, as when
// every tick reads the clock. The thread starts at the watch's 1024th tick:
// the ticks before read the clock, and a short step starts none. Watches
// nest (the outermost one watches); a clock a test installed is read at
// every tick all the same.
class TTickWatch {
public:
    TTickWatch();
    ~TTickWatch();
    TTickWatch(const TTickWatch&) = delete;
    TTickWatch& operator=(const TTickWatch&) = delete;
};
// The clock ProgressTick reads (milliseconds); tests install their own. An
// empty clock is the steady one; answers the clock it replaces (empty for
// the steady one).
using TTickClock = std::function<std::int64_t()>;
TTickClock SetTickClock(TTickClock clock);

} // namespace dbup50
