/*
 * Keeps the three result tables of one model folder (transmissions, source results, group results)
 * open as one unit, and reads and writes their rows by a receiver id and a second id. Open makes
 * any table that is missing. Where the variant checks files, it also writes lost index files anew
 * from a table's rows and removes a table it made that lost files again. hasRows_ records whether
 * any open table holds a row, so reads, clears and deletes return at once when there are no
 * results. The two project-wide functions at the end visit every model folder's result tables with
 * fresh table objects.
 */
#include "restables/MapResTable.h"

#include "plat/Files.h"
#include "plat/Text.h"
#include "plat/ui/MessagePresenter.h"
#include "qarn/L_Busy.h"
#include "restables/TableRebuild.h"
#include <qarn/ModelFolder.h>
#include <repair/ParadoxRepair.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace restables {

namespace {

// The files every result table has: data, primary index, validity checks and
// the secondary index with its key file.
constexpr std::array<const char*, 5> kTableExtensions = {".DB", ".PX", ".VAL", ".XG0", ".YG0"};
// Column names of the nine transmission bands: bands[i] in ReadTransmission and WriteTransmission
// goes to kBandFields[i], so this order is the order of the caller's bands.
constexpr std::array<const char*, 9> kBandFields = {"F31",   "F63",   "F125",  "F250", "F500",
                                                    "F1000", "F2000", "F4000", "F8000"};
// Indexed by period 0..4; which level-set slot a period uses comes from LevelIndex, not from this
// order.
constexpr std::array<const char*, 5> kSourceLevelFields = {"LI0", "LI1", "LI2", "LI3", "LI4"};
// The group table's five period columns; its sixth level has a column of its own, LI.
constexpr std::array<const char*, 5> kGroupLevelFields = {"LP0", "LP1", "LP2", "LP3", "LP4"};

// Drops a pending edit or insert before closing; any error from either step is swallowed.
void CloseQuietly(pdx::TTable& table) {
    try {
        if (table.State() == pdx::TTableState::Edit || table.State() == pdx::TTableState::Insert)
            table.Cancel();
        table.Close();
    } catch (...) {
        // Closing after a failure: the failure is what the caller hears of.
    }
}

// Opens with the table's current exclusive flag and retries only on a lock conflict; any other
// error is rethrown at once. After kEmptyOpenTries failed tries the lock error is rethrown with a
// message that names the table. Between tries pending messages are processed and the thread sleeps
// kEmptyOpenPauseMs, so the wait is bounded by about their product.
void OpenExclusiveWithRetry(pdx::TTable& table) {
    for (int attempt = 1;; ++attempt) {
        try {
            table.Open();
            return;
        } catch (pdx::EDBEngineError& e) {
            if (e.Category() != pdx::ecLockConflict)
                throw;
            if (attempt >= kEmptyOpenTries) {
                e.Push(pdx::errTableLocked,
                       "The table " + table.TableName() + " stays in use by another session");
                throw;
            }
        }
        qarn::ProcessPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(kEmptyOpenPauseMs));
    }
}

// What step answers, or false where it finds the table's files or folder
// missing.
template <class F> bool UnlessGone(F step) {
    try {
        return step();
    } catch (const pdx::EDBEngineError& e) {
        // Only these two codes count as gone; a lock conflict or any other engine error still
        // reaches the caller.
        if (e.ErrorCode() == pdx::errNoSuchFile || e.ErrorCode() == pdx::errNoSuchPath)
            return false;
        throw;
    }
}

} // namespace

// Only names the tables: each gets the project folder as database and the model folder name, a
// slash and its own name as table name; nothing is opened until Open.
TMapResTable::TMapResTable(const fs::path& projectPath, std::int32_t mapId, TResultVariant variant,
                           pdx::TSelectIndexUi& ui)
    : projectPath_(projectPath), mapId_(mapId), variant_(variant), ui_(ui) {
    for (TResultTableKind kind : kResultTableKinds) {
        pdx::TTable& table = Table(kind);
        table.SetDatabaseName(projectPath_);
        table.SetTableName(qarn::ModelFolderName(mapId_) + "/" + ResultTableName(kind));
    }
}

// Closing is quiet here, so the destructor never lets an engine error escape.
TMapResTable::~TMapResTable() {
    for (pdx::TTable& table : tables_)
        CloseQuietly(table);
}

fs::path TMapResTable::ModelFolder() const {
    return qarn::ModelFolder(projectPath_, mapId_);
}

// The path of one of a table's files, passed through ResolveForCreate; CheckTableFiles removes
// files by it.
fs::path TMapResTable::TableFile(TResultTableKind kind, const char* extension) const {
    return plat::ResolveForCreate(ModelFolder() / (std::string(ResultTableName(kind)) + extension));
}

std::string TMapResTable::MissingFiles(TResultTableKind kind) const {
    // The model folder is found once for all of the table's files, and a
    // file that stands as spelled is found by one look, without resolving.
    const fs::path folder = ModelFolder();
    std::string missing;
    std::error_code ec;
    for (const char* extension : kTableExtensions) {
        const std::string name = std::string(ResultTableName(kind)) + extension;
        // With ec, exists answers false instead of throwing when a path cannot be checked, so such
        // a file counts as missing. Each missing name is followed by a space, e.g. "TRANS.YG0 "
        // for one lost file.
        if (!fs::exists(folder / name, ec) &&
            !fs::exists(plat::ResolveForCreate(folder / name), ec))
            missing += name + " ";
    }
    return missing;
}

// Answers false when another session holds a table (lock conflict) or when a table made here lost
// files since; the tables are closed in both cases. Other engine errors close the tables and then
// reach the caller.
bool TMapResTable::Open(bool exclusive) {
    // Only a table made here has its files looked at after the open: one
    // that stood with all of them was seen whole just before.
    std::array<bool, kResultTableKinds.size()> made{};
    try {
        // The flag is set on every table before any is opened, so all three open in the same mode.
        for (pdx::TTable& table : tables_)
            table.SetExclusive(exclusive);
        for (TResultTableKind kind : kResultTableKinds)
            made[Slot(kind)] = OpenOrMake(kind);
    } catch (const pdx::EDBEngineError& e) {
        // Closed before deciding, so a failed open never leaves part of the model open.
        Close();
        if (e.Category() == pdx::ecLockConflict)
            return false; // another session has the model
        throw;
    }
    if (variant_.CheckFiles) {
        // Every open table is flushed before its files are looked at.
        Save();
        for (TResultTableKind kind : kResultTableKinds)
            if (made[Slot(kind)] && !CheckTableFiles(kind)) {
                Close();
                return false;
            }
    }
    // A table made here counts as empty, so the flag reflects only rows that were already there.
    UpdateHasRows();
    return true;
}

// Answers whether the table was made here rather than opened as it stood, and leaves it open
// either way. Worked case: RESSD.VAL lost on a checking variant; RestoreIndexFiles writes only
// index files, so the name stays missing, usable turns false, and the table is made anew without
// its rows.
bool TMapResTable::OpenOrMake(TResultTableKind kind) {
    pdx::TTable& table = Table(kind);
    // Exists answering false and a missing file or folder both lead to making the table.
    bool usable = UnlessGone([&] { return table.Exists(); });
    if (usable && variant_.CheckFiles && !MissingFiles(kind).empty()) {
        // Lost index files are written anew from the data, so that the
        // table keeps its rows.
        try {
            RestoreIndexFiles(kind);
        } catch (const pdx::EDBEngineError& e) {
            // A failed repair is not fatal: the table is closed and, unless the failure was a lock
            // conflict, the check below decides whether to make the table anew.
            CloseQuietly(table);
            if (e.Category() == pdx::ecLockConflict)
                throw;
        }
        usable = MissingFiles(kind).empty();
    }
    // An open that finds the files or folder gone also falls through to making the table.
    if (usable && UnlessGone([&] {
            table.Open();
            return true;
        }))
        return false;
    // Making the table replaces whatever stood under its name, so rows not restored above are lost
    // here.
    pdx::CreateTableFromDefs(table, ResultFieldDefs(kind), ResultIndexDefs(kind));
    table.Open();
    return true;
}

// Needs an exclusive open; the caller's exclusive flag is put back only when every step succeeds.
void TMapResTable::RestoreIndexFiles(TResultTableKind kind) {
    pdx::TTable& table = Table(kind);
    const bool wasExclusive = table.Exclusive();
    table.SetExclusive(true);
    table.Open();
    // The engine knows a secondary index by its files: one that lost them is
    // added again from its definition.
    const std::vector<pdx::TIndexDef> present = table.IndexDefinitions();
    // Only secondary indexes are added here; the primary index is left to Pack. Names are compared
    // without regard to case.
    for (const pdx::TIndexDefRec& def : ResultIndexDefs(kind)) {
        if (def.Options & pdx::ixPrimary)
            continue;
        const bool known =
            std::any_of(present.begin(), present.end(), [&](const pdx::TIndexDef& index) {
                return plat::SameText(index.Name, def.Name);
            });
        if (!known)
            table.AddIndex(def.Name, def.Fields, def.Options);
    }
    table.Pack(); // writes the primary index file as well
    table.Close();
    table.SetExclusive(wasExclusive);
}

// Answers true when all of the table's files are present. Otherwise the table is closed, deleted
// through the engine, and each of its files removed by name as well. The user is then shown the
// list of missing names, and the answer is false.
bool TMapResTable::CheckTableFiles(TResultTableKind kind) {
    const std::string missing = MissingFiles(kind);
    if (missing.empty())
        return true;
    pdx::TTable& table = Table(kind);
    CloseQuietly(table);
    try {
        table.DeleteTable();
    } catch (const pdx::EDBEngineError&) {
        // The files are deleted one by one below.
    }
    // With the error_code, remove does not throw for a file that is already gone.
    std::error_code ec;
    for (const char* extension : kTableExtensions)
        fs::remove(TableFile(kind, extension), ec);
    plat::ui::MessagePresenter().ShowStandardMessage(
        plat::ui::TStandardKind::Error,
        plat::Format("Database Error: unable to create result table files (%s). This is a "
                     "known issue in some network environments. If reopening model does not "
                     "solve problem then please contact QARN.",
                     {missing}));
    return false;
}

// Makes all three tables from their definitions without opening them.
void TMapResTable::CreateResultTables() {
    for (TResultTableKind kind : kResultTableKinds)
        pdx::CreateTableFromDefs(Table(kind), ResultFieldDefs(kind), ResultIndexDefs(kind));
}

// Each table's exclusive flag is reset too, so a later open starts shared unless Open sets it
// again.
void TMapResTable::Close() {
    for (pdx::TTable& table : tables_) {
        CloseQuietly(table);
        table.SetExclusive(false);
    }
}

// Only active tables are flushed; a closed one is skipped.
void TMapResTable::Save() {
    for (pdx::TTable& table : tables_)
        if (table.Active())
            table.FlushBuffers();
}

void TMapResTable::Refresh() {
    for (pdx::TTable& table : tables_)
        if (table.Active())
            table.Refresh();
    UpdateHasRows();
}

// True when any active table has a row; a closed table counts as empty.
void TMapResTable::UpdateHasRows() {
    hasRows_ = false;
    for (pdx::TTable& table : tables_)
        if (table.Active() && !table.IsEmpty())
            hasRows_ = true;
}

// FindKey searches the current index, and DeleteRange can leave a secondary one selected; clearing
// the name goes back to the primary (RECID first) index.
void TMapResTable::SelectPrimary(TResultTableKind kind) {
    if (!Table(kind).IndexName().empty())
        Table(kind).SetIndexName("");
}

bool TMapResTable::FindRow(TResultTableKind kind, std::int32_t first, std::int32_t second) {
    SelectPrimary(kind);
    // The pair is in primary key order: receiver, then source or group.
    return Table(kind).FindKey({first, second});
}

// ---- reads and writes ---------------------------------------------------------------------

bool TMapResTable::ReadTransmission(std::int32_t receiverId, std::int32_t sourceId,
                                    std::array<std::int16_t, 9>& bands, std::int16_t& correction) {
    // hasRows_ lets a model with no results answer false without a lookup.
    if (!hasRows_ || !FindRow(TResultTableKind::Trans, receiverId, sourceId))
        return false;
    pdx::TTable& table = Table(TResultTableKind::Trans);
    for (std::size_t i = 0; i < bands.size(); ++i)
        bands[i] = static_cast<std::int16_t>(table.FieldByName(kBandFields[i]).AsInteger());
    correction = static_cast<std::int16_t>(table.FieldByName("CORRECT").AsInteger());
    return true;
}

void TMapResTable::WriteTransmission(std::int32_t receiverId, std::int32_t sourceId,
                                     const std::array<std::int16_t, 9>& bands,
                                     std::int16_t correction) {
    pdx::TTable& table = Table(TResultTableKind::Trans);
    // An existing pair is edited in place, so writing the same pair twice keeps one row.
    if (FindRow(TResultTableKind::Trans, receiverId, sourceId)) {
        table.Edit();
    } else {
        // A zero receiver or source id only stops an insert; an existing row with that pair is
        // still edited.
        if (receiverId == 0 || sourceId == 0)
            return;
        table.Insert();
    }
    table.FieldByName("RECID").SetAsInteger(receiverId);
    table.FieldByName("SRCID").SetAsInteger(sourceId);
    for (std::size_t i = 0; i < bands.size(); ++i)
        table.FieldByName(kBandFields[i]).SetAsInteger(bands[i]);
    table.FieldByName("CORRECT").SetAsInteger(correction);
    table.Post();
    // Set only after Post succeeds; a refused post leaves the flag as it was.
    hasRows_ = true;
}

std::int32_t TMapResTable::TransmissionCount() {
    return static_cast<std::int32_t>(Table(TResultTableKind::Trans).RecordCount());
}

bool TMapResTable::ReadSourceResult(std::int32_t receiverId, std::int32_t sourceId,
                                    qarn::TLevelSet& levels, std::int32_t& correction) {
    // The table's own emptiness is checked too, since hasRows_ may be true because of the other
    // tables.
    if (!hasRows_ || Table(TResultTableKind::SourceResults).IsEmpty() ||
        !FindRow(TResultTableKind::SourceResults, receiverId, sourceId))
        return false;
    pdx::TTable& table = Table(TResultTableKind::SourceResults);
    // Only five slots are filled, from LI0..LI4; the slot LevelIndex(5) names is left as the
    // caller passed it.
    for (int period = 0; period <= 4; ++period)
        levels[static_cast<std::size_t>(LevelIndex(period))] =
            static_cast<std::int16_t>(table.FieldByName(kSourceLevelFields[period]).AsInteger());
    correction = table.FieldByName("CORR").AsInteger();
    return true;
}

void TMapResTable::WriteSourceResult(std::int32_t receiverId, std::int32_t sourceId,
                                     const qarn::TLevelSet& levels, std::int32_t correction) {
    pdx::TTable& table = Table(TResultTableKind::SourceResults);
    if (FindRow(TResultTableKind::SourceResults, receiverId, sourceId)) {
        table.Edit();
    } else {
        table.Insert();
        table.FieldByName("RECID").SetAsInteger(receiverId);
        table.FieldByName("SRCID").SetAsInteger(sourceId);
    }
    for (int period = 0; period <= 4; ++period)
        table.FieldByName(kSourceLevelFields[period])
            .SetAsInteger(levels[static_cast<std::size_t>(LevelIndex(period))]);
    table.FieldByName("CORR").SetAsInteger(correction);
    table.Post();
    hasRows_ = true;
}

bool TMapResTable::ReadGroupResult(std::int32_t receiverId, std::int32_t groupId,
                                   qarn::TLevelSet& levels) {
    if (!hasRows_ || !FindRow(TResultTableKind::GroupResults, receiverId, groupId))
        return false;
    pdx::TTable& table = Table(TResultTableKind::GroupResults);
    for (int period = 0; period <= 4; ++period)
        levels[static_cast<std::size_t>(LevelIndex(period))] =
            static_cast<std::int16_t>(table.FieldByName(kGroupLevelFields[period]).AsInteger());
    // The sixth level, at LevelIndex(5), is kept in its own LI column.
    levels[static_cast<std::size_t>(LevelIndex(5))] =
        static_cast<std::int16_t>(table.FieldByName("LI").AsInteger());
    return true;
}

void TMapResTable::WriteGroupResult(std::int32_t receiverId, std::int32_t groupId,
                                    const qarn::TLevelSet& levels) {
    pdx::TTable& table = Table(TResultTableKind::GroupResults);
    if (FindRow(TResultTableKind::GroupResults, receiverId, groupId)) {
        table.Edit();
    } else {
        table.Insert();
        table.FieldByName("RECID").SetAsInteger(receiverId);
        table.FieldByName("GRPID").SetAsInteger(groupId);
    }
    for (int period = 0; period <= 4; ++period)
        table.FieldByName(kGroupLevelFields[period])
            .SetAsInteger(levels[static_cast<std::size_t>(LevelIndex(period))]);
    table.FieldByName("LI").SetAsInteger(levels[static_cast<std::size_t>(LevelIndex(5))]);
    table.Post();
    hasRows_ = true;
}

// ---- emptying and deleting ------------------------------------------------------------------

void TMapResTable::EmptyTable(TResultTableKind kind) {
    pdx::TTable& table = Table(kind);
    if (table.IsEmpty())
        return;
    // Emptying needs the table exclusively. A shared table is reopened exclusive, emptied and
    // reopened shared, so the caller finds it open in the mode it had.
    const bool wasExclusive = table.Exclusive();
    if (!wasExclusive) {
        table.Close();
        table.SetExclusive(true);
        try {
            OpenExclusiveWithRetry(table);
        } catch (...) {
            table.SetExclusive(false);
            table.Open();
            throw;
        }
    }
    table.EmptyTable();
    if (!wasExclusive) {
        table.Close();
        table.SetExclusive(false);
        table.Open();
    }
}

// Empties the source and group result tables; EmptyTable skips a table with no rows.
void TMapResTable::ClearResults() {
    if (!hasRows_)
        return;
    EmptyTable(TResultTableKind::SourceResults);
    EmptyTable(TResultTableKind::GroupResults);
    UpdateHasRows();
}

void TMapResTable::ClearTransmissions() {
    if (!hasRows_)
        return;
    EmptyTable(TResultTableKind::Trans);
    UpdateHasRows();
}

void TMapResTable::ClearGroupResults() {
    if (!hasRows_)
        return;
    EmptyTable(TResultTableKind::GroupResults);
    UpdateHasRows();
}

// Deletes every row whose first field in the chosen index equals id. An empty index name means the
// primary key (RECID first); otherwise the named secondary index is used. E.g. RESSDS is
// SRCID;RECID, so id 6 deletes source 6's rows for every receiver.
void TMapResTable::DeleteRange(TResultTableKind kind, const std::string& index, std::int32_t id) {
    qarn::TBusyGuard busy;
    pdx::TTable& table = Table(kind);
    if (index.empty())
        SelectPrimary(kind);
    else
        pdx::SelectIndex(table, index, ui_);
    table.SetRange({id}, {id});
    while (!table.Eof())
        table.Delete();
    // The range is lifted so later lookups see the whole table; the index chosen here stays
    // selected until FindRow resets it.
    table.CancelRange();
}

void TMapResTable::DeleteReceiverResults(std::int32_t receiverId) {
    if (!hasRows_)
        return;
    DeleteRange(TResultTableKind::SourceResults, "", receiverId);
    DeleteRange(TResultTableKind::GroupResults, "", receiverId);
    UpdateHasRows();
}

void TMapResTable::DeleteReceiverTransmissions(std::int32_t receiverId) {
    if (!hasRows_ || Table(TResultTableKind::Trans).IsEmpty())
        return;
    DeleteRange(TResultTableKind::Trans, "", receiverId);
    UpdateHasRows();
}

void TMapResTable::DeleteSourceTransmissions(std::int32_t sourceId) {
    if (!hasRows_ || Table(TResultTableKind::Trans).IsEmpty())
        return;
    // TRANSSR is keyed by source first, so a range on it picks out one source's rows.
    DeleteRange(TResultTableKind::Trans, "TRANSSR", sourceId);
    UpdateHasRows();
}

void TMapResTable::DeleteSourceResults(std::int32_t sourceId) {
    if (!hasRows_)
        return;
    DeleteRange(TResultTableKind::SourceResults, "RESSDS", sourceId);
    UpdateHasRows();
}

void TMapResTable::DeleteGroupResults(std::int32_t groupId) {
    if (!hasRows_)
        return;
    DeleteRange(TResultTableKind::GroupResults, "RESGDG", groupId);
    UpdateHasRows();
}

// ---- verify and repair of a project's result tables -------------------------------------------

namespace {

// Calls visit for every result table of the project's model folders whose
// data file exists; answers whether every visit answered True.
template <class F> bool ForEachResultTable(const fs::path& projectPath, F visit) {
    // One failed visit makes the answer false but does not stop the walk over the other tables.
    bool all = true;
    for (const plat::TFileEntry& entry : plat::ListFolder(projectPath, qarn::kModelFolderMask)) {
        if (!entry.Directory || entry.Hidden)
            continue;
        for (TResultTableKind kind : kResultTableKinds) {
            const std::string name = entry.Name + "/" + ResultTableName(kind);
            // A table without a data file is skipped, not made.
            if (!plat::ResolveExisting(projectPath / (name + ".DB")))
                continue;
            // A fresh table object for each visit, apart from any TMapResTable.
            pdx::TTable table;
            table.SetDatabaseName(projectPath);
            table.SetTableName(name);
            if (!visit(table, kind))
                all = false;
        }
    }
    return all;
}

} // namespace

bool VerifyProjectResultTables(const fs::path& projectPath, repair::TParadoxRepair& repair) {
    return ForEachResultTable(projectPath, [&](pdx::TTable& table, TResultTableKind kind) {
        // A table that fails the check is not rebuilt; the others are given back any lost indexes.
        // RestoreIndexesByRebuild's answer is ignored, so a table that still had indexes also
        // counts as passed.
        if (!repair.VerifyTableWithReference(table, ResultFieldDefs(kind), ResultIndexDefs(kind),
                                             true))
            return false;
        RestoreIndexesByRebuild(table, ResultFieldDefs(kind), ResultIndexDefs(kind));
        return true;
    });
}

bool RegenerateProjectResultTables(const fs::path& projectPath, repair::TParadoxRepair& repair) {
    return ForEachResultTable(projectPath, [&](pdx::TTable& table, TResultTableKind) {
        // Opened only for the regeneration and closed straight after.
        table.Open();
        const bool done = repair.RegenerateTable(table);
        table.Close();
        return done;
    });
}

} // namespace restables
