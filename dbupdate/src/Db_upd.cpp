#include "dbup/Db_upd.h"

#include "StepTable.h"
#include "dbup/Db_UpdUtils.h"
#include "dbup/Messages.h"
#include "dbup/dirreader.h"
#include <contracts/program/StatusLineIntf.h>
#include <pdx/ClosingTogether.h>
#include <pdx/Table.h>
#include <plat/Files.h>
#include <plat/ScopeExit.h>
#include <plat/Text.h>
#include <qarn/DataVersions.h>
#include <qarn/L_Busy.h>
#include <qarn/L_Identity.h>
#include <qarn/L_MsgDlg.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <new>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>

namespace dbup50 {

namespace fs = std::filesystem;

namespace {

// The run of UpdateDatabase; helpers take the project folder from it.
TZantorDatabase*& Running() {
    static TZantorDatabase* running = nullptr;
    return running;
}

// Result tables: a plan lists them, but a project without them can be updated.
constexpr std::array<const char*, 7> kResultTables = {"TRANS", "NOTRANS", "ALLTRANS", "RESSD",
                                                      "RESGD", "RESSO",   "RESGO"};

// The date-time that replaces a value the engine refuses: 1 January 1900, 18:00.
constexpr double kRepairedDateTime = 2.75;

std::unique_ptr<pdx::TTable> NewPlanTable(const fs::path& folder, const std::string& name) {
    auto table = std::make_unique<pdx::TTable>();
    table->SetDatabaseName(folder);
    table->SetTableName(name);
    table->SetExclusive(true);
    return table;
}

// The monotonic clock at the kernel tick's resolution: read once per row a
// step copies, it costs a few nanoseconds where the precise clock costs tens,
// and the 50 ms between event rounds need no more.
std::int64_t SteadyMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A clock a test installed (SetTickClock). While there is none, a tick reads
// the steady clock directly: the state below is constant-initialised, so a
// tick pays no guard of a function-local static and no call through a
// std::function (the steps tick once per row they copy).
TTickClock& InstalledClock() {
    static TTickClock clock;
    return clock;
}
constinit bool ClockInstalled = false;

std::int64_t ReadTickClock() {
    return ClockInstalled ? InstalledClock()() : SteadyMilliseconds();
}

// The last event round; the first starts when the module is loaded. The
// watch's thread reads it too.
constinit std::atomic<std::int64_t> LastTick{0};
[[maybe_unused]] const bool kTickClockStarted = (LastTick = SteadyMilliseconds(), true);
constexpr std::int64_t kTickInterval = 50; // milliseconds between event rounds
// The watches alive, and whether the outermost one runs its thread (the
// running thread's state).
constinit int TickWatches = 0;
constinit bool TickWatched = false;

std::map<std::int32_t, TStepEntry>& StepTable() {
    static std::map<std::int32_t, TStepEntry> table = BuiltInSteps();
    return table;
}

// The lines a failure message ends with: the step that failed and the reason
// it failed with, as text of a message string (no formatting, no field
// separators, "$" breaks the line).
std::string StepAndReason(std::int32_t version, std::string reason) {
    std::string text;
    for (char c : reason) {
        if (c == '%')
            text += "%%";
        else
            text += c == '|' ? '/' : c == '$' || c == '\n' ? ' ' : c;
    }
    return plat::Format("$Stap: data versie %d -> %d$Reden: ", {version - 1000, version - 999}) +
           text;
}

// Shows the message of the step from version that failed and answers its
// outcome. The messages of an engine error and of any other error name the
// step and the reason, so that the user can tell which model needs care.
TUpdateOutcome ReportStepFailure(const TZantorDatabase& database, std::int32_t version) {
    try {
        throw;
    } catch (const EUpdateStopped&) {
        return uoStopped;
    } catch (const ENotEnoughSpace&) {
        return uoNoSpace;
    } catch (const pdx::EDBEngineError& error) {
        qarn::MessageStrFmt(
            LoadStr(kStrEngineError) + StepAndReason(version, error.what()),
            {plat::TFormatArg(database.ProductName), plat::TFormatArg(database.VersionText)});
        return uoEngineError;
    } catch (const EOutOfMemory&) {
        qarn::MessageStr(LoadStr(kStrNoMemory));
        return uoOutOfMemory;
    } catch (const std::bad_alloc&) {
        qarn::MessageStr(LoadStr(kStrNoMemory));
        return uoOutOfMemory;
    } catch (const std::exception& error) {
        qarn::MessageStr(LoadStr(kStrOtherError) + StepAndReason(version, error.what()));
        return uoOtherError;
    } catch (...) {
        qarn::MessageStr(LoadStr(kStrOtherError) + StepAndReason(version, "onbekende fout"));
        return uoOtherError;
    }
}

// A step that fails leaves the project at its version: what it noted did not
// stay either.
void RunStep(TZantorDatabase& database, std::int32_t version) {
    const std::size_t noted = database.RunLog.Lines().size();
    auto forget = plat::OnScopeExit([&database, noted] { database.RunLog.Truncate(noted); });
    StepForVersion(version)(database.Path, *database.TableList);
    forget.Dismiss();
}

// The stop holds alive (TStopHold).
constinit int StopHolds = 0;

// Ends the run when the program that hosts it was asked to stop and no hold
// keeps the stop waiting; what the steps done so far wrote stays, in the
// copy the program throws away.
void StopPoint() {
    if (StopHolds == 0 && qarn::HostApplicationHost().StopRequested())
        throw EUpdateStopped();
}

// Every step from version up to the last version is built.
bool HasEveryStep(std::int32_t version) {
    for (std::int32_t v = version; v < qarn::kLastDataVersion50; ++v)
        if (!StepForVersion(v))
            return false;
    return true;
}

} // namespace

TZantorDatabase::~TZantorDatabase() {
    FreeTableList(*this);
}

TZantorDatabase* RunningUpdate() {
    return Running();
}

TRunningUpdate::TRunningUpdate(TZantorDatabase& database) {
    Running() = &database;
}

TRunningUpdate::~TRunningUpdate() {
    Running() = nullptr;
}

const std::vector<std::string>& LockPlanTables(std::int32_t version) {
    static const std::map<std::int32_t, std::vector<std::string>> kPlans = {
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
        // The project's result tables, which the step to 1017 replaces by those
        // of the model folders and drops.
        {1016, {"MAP", "NOTRANS", "TRANS", "RESSD", "RESSO", "RESGD", "RESGO"}},
        {1017, {"PNT"}},
        {1018, {"ATTRIBS", "MAPMET", "GROUP", "MAPGRP", "MAPELM"}},
        {1019, {"MAPELM"}},
        {1020, {"ATTRIBS", "ELEMENT", "MAPELM", "MAP", "GEO", "PNT", "MAPATTR", "LINKS"}},
        {1021, {"MAP", "MAPELM"}},
        {1023, {"GEO", "MAP"}},
        {1025, {"GEO", "PNT", "MAPELM"}},
        {1027, {"MAPELM", "ATTRIBS", "MAP", "MAPATTR", "PNT"}},
        {1028, {"MAPELM", "ATTRIBS", "MAPATTR", "PERIOD", "MAPMET", "MAP", "PNT", "GEO", "LINKS"}},
        {1029, {"MAPELM", "ATTRIBS", "MAPATTR", "MAP", "PNT", "GEO"}},
        {1030, {"MAPELM", "MAP", "ATTRIBS", "MAPATTR", "PNT", "GEO", "LINKS"}},
    };
    static const std::vector<std::string> kNone;
    // Every version below 1011 has the plan of the oldest layout.
    const auto it = kPlans.find(version < qarn::kFirstUpdatableDataVersion ? 1010 : version);
    return it == kPlans.end() ? kNone : it->second;
}

void SetProjectPath(TZantorDatabase& database, const fs::path& path) {
    FreeTableList(database);
    database.Path = path;
    database.TableList = BuildLockPlan(database);
}

std::unique_ptr<TTableList> BuildLockPlan(TZantorDatabase& database) {
    auto list = std::make_unique<TTableList>();
    list->push_back(NewPlanTable(database.Path, "DBID"));
    pdx::TTable* dbid = FindOpenTable(*list, "DBID");
    dbid->Open();
    dbid->First();
    database.Version = dbid->FieldByName("DBVRS").AsInteger();
    dbid->Close();
    for (const std::string& name : LockPlanTables(database.Version))
        list->push_back(NewPlanTable(database.Path, name));
    return list;
}

void FreeTableList(TZantorDatabase& database) {
    // The tables close one after another: their lock bytes go together.
    const pdx::TClosingTogether closing;
    database.TableList.reset();
}

bool IsResultTable(const std::string& name) {
    for (const char* result : kResultTables)
        if (name == result)
            return true;
    return false;
}

bool LockTables(TZantorDatabase& database) {
    TTableList& list = *database.TableList;
    for (std::size_t i = list.size(); i-- > 0;) {
        pdx::TTable& table = *list[i];
        try {
            table.Open();
        } catch (const pdx::EDBEngineError& error) {
            // RESULTS of the oldest layout is removed by the pre-pass itself,
            // like the result tables, so its absence is no obstacle either.
            if (IsResultTable(table.TableName()) || table.TableName() == "RESULTS") {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            const pdx::TErrorEntry& first = error.Errors().front();
            const std::uint8_t category = first.Category;
            // This engine reports a missing table as a missing file or path.
            if (category == pdx::ecInvalidRequest || first.ErrorCode == pdx::errNoSuchFile ||
                first.ErrorCode == pdx::errNoSuchPath)
                qarn::MessageStrFmt(LoadStr(kStrNoTable), {plat::TFormatArg(table.TableName())});
            else if (category == pdx::ecDataCorrupt || category == pdx::ecVersion)
                qarn::MessageStrFmt(LoadStr(kStrTableErrors),
                                    {plat::TFormatArg(table.TableName())});
            else if (category == pdx::ecLockConflict)
                qarn::MessageStr(LoadStr(kStrNotExclusive));
            return false;
        }
    }
    return true;
}

void ClearResultFiles(const fs::path& folder) {
    TDirectoryReader reader;
    reader.ReadFolder(folder);
    std::error_code ignored;
    for (const char* prefix : {"trans", "res"})
        for (const fs::path& file : reader.GetFilesByPrefix(prefix))
            fs::remove(file, ignored);
    for (const fs::path& sub : reader.Folders())
        ClearResultFiles(sub);
}

bool RepairDateFields(pdx::TTable& table, TRunLog& log) {
    try {
        table.Open();
        for (int i = 0; i < table.FieldCount(); ++i) {
            if (table.Fields(i).DataType() != pdx::TFieldType::Timestamp)
                continue;
            int row = 1;
            for (table.First(); !table.Eof(); table.Next(), ++row) {
                try {
                    (void)table.Fields(i).AsDateTime();
                } catch (...) {
                    table.Edit();
                    table.Fields(i).SetAsDateTime(kRepairedDateTime);
                    table.Post();
                    log.Note("Table " + table.TableName() + ": the unreadable date and time of " +
                             table.Fields(i).FieldName() + " in row " + std::to_string(row) +
                             " set to 1 January 1900 18:00");
                }
            }
        }
        table.Close();
        return true;
    } catch (const std::exception& error) {
        qarn::ShowMessageDialog(qarn::mdkWarning, "",
                                plat::Format("Unable to verify table %s. Exception generated : %s",
                                             {plat::TFormatArg(table.TableName()),
                                              plat::TFormatArg(std::string(error.what()))}),
                                {"OK"});
        return false;
    }
}

bool VerifyProjectTables(TZantorDatabase& database) {
    ClearResultFiles(database.Path);
    for (const plat::TFileEntry& entry : plat::ListFolder(database.Path, "*.db")) {
        if (entry.Directory)
            continue;
        try {
            auto table = NewPlanTable(database.Path, entry.Name);
            RepairDateFields(*table, database.RunLog);
        } catch (...) {
            // One table's trouble does not stop the check of the others.
        }
    }
    return true;
}

void DeleteGroupFiles(const TZantorDatabase& database) {
    std::error_code ignored;
    for (const plat::TFileEntry& entry : plat::ListFolder(database.Path, "group.*"))
        if (!entry.Directory)
            fs::remove(database.Path / entry.Name, ignored);
}

bool IsSupportedVersion(std::int32_t version) {
    return version >= qarn::kFirstUpdatableDataVersion && version < qarn::kLastDataVersion50;
}

bool CanUpdateVersion(std::int32_t version) {
    return IsSupportedVersion(version) && HasEveryStep(version);
}

TStepEntry StepForVersion(std::int32_t version) {
    const auto it = StepTable().find(version);
    return it == StepTable().end() ? TStepEntry() : it->second;
}

TStepEntry SetStepForVersion(std::int32_t version, TStepEntry step) {
    TStepEntry previous = StepForVersion(version);
    if (step)
        StepTable()[version] = std::move(step);
    else
        StepTable().erase(version);
    return previous;
}

TUpdateOutcome RunUpdate(TZantorDatabase& database) {
    TUpdateOutcome result = uoNotSupported;
    if (database.Version == 1020)
        DeleteGroupFiles(database);
    VerifyProjectTables(database);
    if (!LockTables(database)) {
        FreeTableList(database);
        return uoNotLocked;
    }
    const auto freeList = plat::OnScopeExit([&database] { FreeTableList(database); });

    if (CanUpdateVersion(database.Version)) {
        morvane::v50::TStatusLineIntf* statusLine = database.StatusLine;
        qarn::BeginBusy();
        const std::int32_t total = qarn::kLastDataVersion50 - database.Version;
        std::int32_t index = 1;
        database.ProgressHandle =
            statusLine ? statusLine->BeginProgress("Update project", -100, true) : 0;
        std::string saved;
        std::int32_t step = database.Version;
        try {
            if (statusLine)
                statusLine->GetText(saved);
            result = uoUpdated;
            for (std::int32_t v = qarn::kFirstUpdatableDataVersion; v < qarn::kLastDataVersion50;
                 ++v) {
                if (database.Version != v)
                    continue;
                step = v;
                StopPoint();
                if (statusLine)
                    statusLine->SetText(database.ProgressHandle,
                                        plat::Format("Update %d/%d.... data versie %d -> %d",
                                                     {index, total, v - 1000, v - 999}));
                if (index > 1) {
                    FreeTableList(database);
                    database.TableList = BuildLockPlan(database);
                    // A plan that cannot be locked has shown its message: no
                    // step runs on closed tables.
                    if (!LockTables(database)) {
                        result = uoNotLocked;
                        break;
                    }
                }
                RunStep(database, v);
                database.Version = v + 1;
                result = uoUpdated;
                ++index;
            }
        } catch (...) {
            result = ReportStepFailure(database, step);
        }
        if (statusLine) {
            statusLine->EndProgress(database.ProgressHandle);
            statusLine->SetText(0, saved);
        }
        qarn::EndBusy();
    } else if (database.Version == qarn::kLastDataVersion50) {
        result = uoAlreadyCurrent;
    } else {
        qarn::MessageStr(LoadStr(kStrNotSupported));
        result = uoNotSupported;
    }
    return result;
}

constinit std::atomic<bool> TickDue{true};

namespace {

// Marks a round due when the steady clock reaches the last round's time and
// the interval, then sleeps until the next one can be; it wakes at most once
// per interval while a mark waits for a tick.
struct TClockWatcher {
    std::mutex Mutex;
    std::condition_variable_any Wake;
    std::jthread Thread{[this](const std::stop_token& stop) { Watch(stop); }};

    void Watch(const std::stop_token& stop) {
        std::unique_lock lock(Mutex);
        while (!stop.stop_requested()) {
            std::int64_t wait =
                LastTick.load(std::memory_order_relaxed) + kTickInterval - SteadyMilliseconds();
            if (wait <= 0) {
                TickDue.store(true, std::memory_order_relaxed);
                wait = kTickInterval;
            }
            Wake.wait_for(lock, stop, std::chrono::milliseconds(wait), [] { return false; });
        }
    }
};

// The watcher of the outermost watch, once it runs.
std::unique_ptr<TClockWatcher>& RunningWatcher() {
    static std::unique_ptr<TClockWatcher> watcher;
    return watcher;
}

// A watch starts its thread at this many ticks: a step that ticks fewer
// times (one per model or per table) is over before a thread would pay for
// itself, and its ticks read the clock as without a watch.
constexpr int kTicksBeforeWatching = 1024;
constinit int UnwatchedTicks = 0;

// Starts the watcher of the outermost watch; without a thread to be had
// every tick goes on reading the clock.
void StartWatcher() {
    try {
        RunningWatcher() = std::make_unique<TClockWatcher>();
        TickWatched = true;
    } catch (const std::system_error&) {
        // No thread: the ticks read the clock, as without a watch.
    }
}

} // namespace

void ProgressRound() {
    // A watch without its thread yet counts the ticks that read the clock.
    if (TickWatches > 0 && !TickWatched && !ClockInstalled &&
        ++UnwatchedTicks == kTicksBeforeWatching)
        StartWatcher();
    // Under a watch the flag waits for its next mark from here on, cleared
    // before the clock is read: a mark made meanwhile stays, and one made
    // before finds the clock past it.
    if (TickWatched && !ClockInstalled)
        TickDue.store(false, std::memory_order_relaxed);
    const std::int64_t now = ReadTickClock();
    if (now - LastTick.load(std::memory_order_relaxed) < kTickInterval)
        return;
    LastTick.store(now, std::memory_order_relaxed);
    qarn::ProcessPendingMessages();
    StopPoint();
}

TStopHold::TStopHold() {
    ++StopHolds;
}

TStopHold::~TStopHold() {
    --StopHolds;
}

TTickWatch::TTickWatch() {
    if (TickWatches++ == 0)
        UnwatchedTicks = 0;
}

TTickWatch::~TTickWatch() {
    if (--TickWatches > 0)
        return;
    RunningWatcher().reset();
    TickWatched = false;
    TickDue.store(true, std::memory_order_relaxed);
}

TTickClock SetTickClock(TTickClock clock) {
    TTickClock previous = std::exchange(InstalledClock(), std::move(clock));
    ClockInstalled = static_cast<bool>(InstalledClock());
    LastTick = ReadTickClock();
    TickDue.store(true, std::memory_order_relaxed);
    return previous;
}

} // namespace dbup50
