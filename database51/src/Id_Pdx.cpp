/*
 * Manages a project's DBID table, a single record that holds the project's identity fields and the
 * LASTID counter from which record ids are drawn. Ids are claimed in blocks of kIdBlockSize:
 * lastGiven_ and reservedTop_ bound the range this object holds, and GetNextId hands ids out and
 * reserves a new block when the range runs out. The destructor, ReturnUnusedIds and ReturnIdsSince
 * give unused ids back only while the stored LASTID still ends at this object's range. Most steps
 * open the table around one read or write through TOpenTableScope.
 */
#include "db51/Id_Pdx.h"

#include "TableScope.h"
#include "contracts/db51/ModelInfo.h"
#include "contracts/db51/db_intf.h"
#include "contracts/db51/tb_abs.h"
#include "db51/ModelFolder.h"
#include "db51/PdxDefs.h"
#include "db51/TableRepair.h"
#include "plat/DeferredSync.h"
#include "plat/Text.h"
#include "qarn/DataVersions.h"
#include "qarn/L_Identity.h"

#include <algorithm>
#include <ctime>
#include <time.h>

namespace fs = std::filesystem;

namespace db51 {

namespace {

constexpr const char* kTableName = "DBID";
constexpr const char* kKindMark = "ZT01";
constexpr const char* kArchiveFile = "DBID.ZAN";

// Archive paths are stored in the table as CP-1252 text.
std::string ArchiveText(const fs::path& path) {
    return plat::Utf8ToCp1252(path.string());
}

} // namespace

// Packs local time into 32 bits: years since 1980 from bit 25, month from bit 21, day from bit 16,
// hour from bit 11, minute from bit 5 and halved seconds in the low five bits. The monotonic clock
// in milliseconds, cut to 32 bits, is then XORed in, so projects created within the same
// two-second step are likely to differ. For example, 14:30:59 packs hour 14, minute 30 and 29.
std::int32_t NewDatabaseId() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::uint32_t stamp = (static_cast<std::uint32_t>(local.tm_year - 80) << 25) |
                                (static_cast<std::uint32_t>(local.tm_mon + 1) << 21) |
                                (static_cast<std::uint32_t>(local.tm_mday) << 16) |
                                (static_cast<std::uint32_t>(local.tm_hour) << 11) |
                                (static_cast<std::uint32_t>(local.tm_min) << 5) |
                                static_cast<std::uint32_t>(local.tm_sec / 2);
    timespec uptime{};
    clock_gettime(CLOCK_MONOTONIC, &uptime);
    const auto ticks = static_cast<std::uint32_t>(uptime.tv_sec * 1000 + uptime.tv_nsec / 1000000);
    return static_cast<std::int32_t>(stamp ^ ticks);
}

// For a valid table both counters start at the stored LASTID, so nothing is held yet and the first
// GetNextId reserves a block; for an invalid one LASTID is not read.
TIdTable::TIdTable(TDataTypesbaseInterface* database) : database_(database) {
    table_.SetDatabaseName(database_->GetProjectPath());
    table_.SetTableName(kTableName);
    if (!IsValid())
        return;
    TOpenTableScope scope(table_);
    reservedTop_ = lastGiven_ = table_.FieldByName("LASTID").AsInteger();
    scope.Close();
}

// Closes both handles, then returns unused ids, which opens the table again through a scope.
TIdTable::~TIdTable() {
    try {
        Close();
        ReturnUnusedIds();
    } catch (...) {
        // A project that cannot take its ids back only leaves a gap in them.
    }
}

// Valid means exactly one record, the kind mark, and a data version in the supported range. A
// missing file or path reads as invalid, and any other engine error propagates.
bool TIdTable::IsValid() {
    if (!table_.Exists())
        return false;
    try {
        TOpenTableScope scope(table_);
        const std::int32_t version = table_.FieldByName("DBVRS").AsInteger();
        const bool valid = table_.RecordCount() == 1 &&
                           table_.FieldByName("DBSRT").AsString() == kKindMark &&
                           version >= qarn::kFirstDataVersion && version <= qarn::kDataVersion51;
        scope.Close();
        return valid;
    } catch (const pdx::EDBEngineError& e) {
        if (e.ErrorCode() == pdx::errNoSuchFile || e.ErrorCode() == pdx::errNoSuchPath)
            return false;
        throw;
    }
}

// The new record starts LASTID at 0 and gets a fresh database id; the counters restart at 0 to
// match.
void TIdTable::CreateTable(const std::string& description) {
    pdx::CreateTableFromDefs(table_, kDbidFieldDefs, {});
    TOpenTableScope scope(table_);
    table_.Append();
    table_.FieldByName("NAME").SetAsString(description);
    table_.FieldByName("CREADATE").SetAsDateTime(Now());
    table_.FieldByName("CREABY").SetAsString(plat::Utf8ToCp1252(qarn::Identity().UserName));
    table_.FieldByName("DBSRT").SetAsString(kKindMark);
    table_.FieldByName("DBVRS").SetAsInteger(qarn::kDataVersion51);
    table_.FieldByName("LASTID").SetAsInteger(0);
    table_.FieldByName("DBASEID").SetAsInteger(NewDatabaseId());
    table_.FieldByName("DBTYPE").SetAsInteger(kProjectNormal);
    table_.FieldByName("ARCHIVE").SetAsString("");
    table_.Post();
    scope.Close();
    reservedTop_ = lastGiven_ = 0;
}

void TIdTable::Open() {
    table_.Open();
}

// Flushes and closes the kept-open handle and the main one, skipping any that is not active.
void TIdTable::Close() {
    for (pdx::TTable* table : {&keptOpen_, &table_}) {
        if (!table->Active())
            continue;
        table->FlushBuffers();
        table->Close();
    }
}

// Any std::exception while opening or reading returns the fallback, so the getters below report a
// missing or unreadable table as that value.
template <class T, class F> T TIdTable::ReadOr(T fallback, F read) {
    try {
        TOpenTableScope scope(table_);
        T value = read();
        scope.Close();
        return value;
    } catch (const std::exception&) {
        return fallback;
    }
}

std::string TIdTable::GetName() {
    return ReadOr<std::string>("", [&] { return table_.FieldByName("NAME").AsString(); });
}

std::int32_t TIdTable::GetDatabaseId() {
    return ReadOr<std::int32_t>(0, [&] { return table_.FieldByName("DBASEID").AsInteger(); });
}

std::int32_t TIdTable::GetDatabaseVersion() {
    return ReadOr<std::int32_t>(0, [&] { return table_.FieldByName("DBVRS").AsInteger(); });
}

std::int32_t TIdTable::GetDatabaseType() {
    return ReadOr<std::int32_t>(kProjectNormal,
                                [&] { return table_.FieldByName("DBTYPE").AsInteger(); });
}

// Normal clears the archive path, and compressed points it at DBID.ZAN in the database folder;
// other kinds keep the stored path.
void TIdTable::SetProjectKind(std::int32_t kind) {
    TOpenTableScope scope(table_);
    table_.Edit();
    table_.FieldByName("DBTYPE").SetAsInteger(kind);
    if (kind == kProjectNormal)
        table_.FieldByName("ARCHIVE").SetAsString("");
    else if (kind == kProjectCompressed)
        table_.FieldByName("ARCHIVE").SetAsString(
            ArchiveText(IncludeDelimiter(database_->GetDatabasePath()) / kArchiveFile));
    table_.Post();
    scope.Close();
}

// Takes the other table's name and database id and the higher of the two data versions, so the
// copy never ends below either version.
void TIdTable::CopyIdentity(TIdTable& other) {
    TOpenTableScope otherScope(other.table_);
    TOpenTableScope scope(table_);
    table_.Edit();
    table_.FieldByName("NAME").SetAsString(other.table_.FieldByName("NAME").AsString());
    table_.FieldByName("DBVRS").SetAsInteger(std::max(
        table_.FieldByName("DBVRS").AsInteger(), other.table_.FieldByName("DBVRS").AsInteger()));
    table_.FieldByName("DBASEID").SetAsInteger(other.table_.FieldByName("DBASEID").AsInteger());
    // A working copy names the compressed project's own folder, even while
    // that project already reports the working folder as its project folder.
    if (table_.FieldByName("DBTYPE").AsInteger() == kProjectWorkingCopy)
        table_.FieldByName("ARCHIVE").SetAsString(ArchiveText(other.database_->GetDatabasePath()));
    table_.Post();
    scope.Close();
    otherScope.Close();
}

// Reads LASTID as it stands now, so blocks others took in the meantime are skipped, and claims the
// next block. The counters change only after Post succeeds; a failed write cancels the edit. For
// example, with LASTID 200 and a block of 50 the table stores 250, and ids 201 to 250 are handed
// out.
void TIdTable::ReserveBlock(pdx::TTable& table) {
    table.Edit();
    try {
        const std::int32_t last = table.FieldByName("LASTID").AsInteger();
        table.FieldByName("LASTID").SetAsInteger(last + kIdBlockSize);
        table.Post();
        lastGiven_ = last;
        reservedTop_ = last + kIdBlockSize;
    } catch (...) {
        table.Cancel();
        throw;
    }
}

// A second handle stays open only when sync of the table file is deferred; null tells GetNextId to
// open and close the main table around each reservation.
pdx::TTable* TIdTable::KeptOpenTable() {
    if (keptOpen_.Active())
        return &keptOpen_;
    const fs::path folder = database_->GetProjectPath();
    if (!plat::IsSyncDeferred(folder / kTableName))
        return nullptr;
    keptOpen_.SetDatabaseName(folder);
    keptOpen_.SetTableName(kTableName);
    keptOpen_.Open();
    return &keptOpen_;
}

// Reserves only once the held range is used up, then hands out the id one above lastGiven_.
std::int32_t TIdTable::GetNextId() {
    if (lastGiven_ >= reservedTop_) {
        if (pdx::TTable* kept = KeptOpenTable()) {
            ReserveBlock(*kept);
        } else {
            TOpenTableScope scope(table_);
            ReserveBlock(table_);
            scope.Close();
        }
    }
    return ++lastGiven_;
}

// Makes id count as already given, so later ids come after it. For example, with a block of 100,
// LASTID 250 and id 420 give blocks = (420 - 250 + 99) / 100 = 2; LASTID becomes 450, ids 421 to
// 450 stay held and lastGiven_ is 420.
void TIdTable::UpdateLastId(std::int32_t id) {
    if (lastGiven_ >= id)
        return;
    if (id <= reservedTop_) {
        lastGiven_ = id; // the ids up to Id are our own: pass over them
        return;
    }
    // Reserve, in one write, the blocks that GetNextId would have drawn one
    // by one up to the block holding Id. When others have reserved past Id
    // already, every later id lies above it and nothing need be reserved.
    TOpenTableScope scope(table_);
    table_.Edit();
    const std::int32_t last = table_.FieldByName("LASTID").AsInteger();
    if (last >= id) {
        table_.Cancel();
        scope.Close();
        lastGiven_ = reservedTop_ = last;
        return;
    }
    const std::int32_t blocks = (id - last + kIdBlockSize - 1) / kIdBlockSize;
    const std::int32_t top = last + blocks * kIdBlockSize;
    table_.FieldByName("LASTID").SetAsInteger(top);
    table_.Post();
    scope.Close();
    reservedTop_ = top;
    lastGiven_ = id;
}

// LASTID goes back to lastGiven_ only if it still equals reservedTop_, meaning nobody reserved
// after this object; otherwise the unused ids stay a gap. Either way the object holds no ids
// afterwards.
void TIdTable::ReturnUnusedIds() {
    if (lastGiven_ == reservedTop_)
        return;
    TOpenTableScope scope(table_);
    table_.Edit();
    if (table_.FieldByName("LASTID").AsInteger() == reservedTop_)
        table_.FieldByName("LASTID").SetAsInteger(lastGiven_);
    table_.Post();
    scope.Close();
    reservedTop_ = lastGiven_;
}

// Rolls back to an earlier mark, and lastGiven_ can only fall here.
void TIdTable::ReturnIdsSince(const TIdMark& mark) {
    if (reservedTop_ > mark.ReservedTop) {
        // The blocks reserved since go back only while the table still ends
        // with them; otherwise they stay reserved and unused.
        TOpenTableScope scope(table_);
        if (table_.FieldByName("LASTID").AsInteger() != reservedTop_) {
            scope.Close();
            return;
        }
        table_.Edit();
        table_.FieldByName("LASTID").SetAsInteger(mark.ReservedTop);
        table_.Post();
        scope.Close();
        reservedTop_ = mark.ReservedTop;
    }
    lastGiven_ = std::min(lastGiven_, mark.LastGiven);
}

// Both handles are closed first, so the repair works on the table with neither handle open.
bool TIdTable::Repair(TTableRepair& repair) {
    Close();
    return repair.VerifyTableWithReference(table_, kDbidFieldDefs, {});
}

} // namespace db51
