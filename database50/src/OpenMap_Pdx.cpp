#include "db50/OpenMap_Pdx.h"

#include "DateTimes.h"
#include "contracts/db50/GenInfo.h"
#include "contracts/db50/db_abs.h"
#include <plat/DeferredSync.h>
#include <plat/Text.h>
#include <qarn/L_Identity.h>

#include <cmath>

namespace db50 {

namespace {

constexpr char kMapIdField[] = "MAPID";
constexpr char kUserField[] = "USERNAME";
constexpr char kMachineField[] = "MACHINE";
constexpr char kDateTimeField[] = "DATETIME";
constexpr char kOpenTypeField[] = "OPENTYPE";
constexpr char kSessionIndex[] = "OPENMAPU";
// About 0.09 s: the stored time of a lock may differ that much from the
// record a caller kept.
constexpr double kSameTime = 0.000001;

} // namespace

class TOpenMapTable::TUse {
public:
    explicit TUse(TOpenMapTable& owner) : owner_(owner) {
        if (!owner.table_.Active()) {
            owner.OpenTable();
            opened_ = true;
        }
    }
    ~TUse() {
        if (opened_)
            owner_.CloseTable();
    }
    TUse(const TUse&) = delete;
    TUse& operator=(const TUse&) = delete;

private:
    TOpenMapTable& owner_;
    bool opened_ = false;
};

TOpenMapTable::TOpenMapTable(TTableDatabase* database)
    : TZtTableBase(database), ownUser_(CutText(plat::Utf8ToCp1252(qarn::Identity().UserName), 10)),
      ownMachine_(CutText(plat::Utf8ToCp1252(qarn::Identity().ComputerName), 10)) {
    table_.SetTableName(kTableName);
    Database()->RegisterTable(&table_);
}

TOpenMapTable::~TOpenMapTable() {
    try {
        table_.Close();
    } catch (const std::exception&) {
        // A table kept open whose changes cannot be written keeps the rows it
        // had; this session's locks among them go at its next open.
    }
}

void TOpenMapTable::Prepare() {
    if (table_.Active())
        return;
    const std::filesystem::path folder = Database()->ProjectPath();
    table_.SetDatabaseName(folder);
    keptOpen_ = plat::IsSyncDeferred(folder / (std::string(kTableName) + ".DB"));
}

void TOpenMapTable::CreateTable() {
    Prepare();
    CreateTableFromSchema(table_, SchemaOf(kTableName));
}

void TOpenMapTable::OpenTable() {
    if (keptOpen_ && table_.Active())
        return;
    Prepare();
    table_.SetExclusive(true);
    OpenRetryingWhileLocked(table_, LockRetry);
}

bool TOpenMapTable::OpenExclusive() {
    OpenTable();
    return true;
}

void TOpenMapTable::CloseTable() {
    if (!keptOpen_)
        CloseNow();
}

void TOpenMapTable::FlushTable() {
    if (!keptOpen_ && table_.Active())
        table_.FlushBuffers();
}

void TOpenMapTable::CloseNow() {
    if (table_.Active())
        table_.FlushBuffers();
    table_.Close();
}

void TOpenMapTable::RefreshTable() {
    RereadTable(table_);
}

void TOpenMapTable::DeleteTable() {
    CloseNow();
    Prepare();
    if (!table_.Exists())
        return;
    // Wait until no other session has it open.
    OpenExclusive();
    CloseNow();
    try {
        table_.DeleteTable();
    } catch (const std::exception&) {
        // A register that cannot be deleted now is made anew on the next
        // project open.
    }
}

bool TOpenMapTable::OpenMap(std::int32_t, int) {
    return false;
}

void TOpenMapTable::CloseMap(std::int32_t mapId) {
    if (HasExclusiveLock(mapId))
        RemoveOwnLock(mapId, ltExclusive);
    else if (HasSharedLock(mapId))
        RemoveOwnLock(mapId, ltShared);
}

// Locks are not carried from one model or project to another.
void TOpenMapTable::CreateMap(std::int32_t) {}
void TOpenMapTable::CopyMap(std::int32_t, std::int32_t) {}
void TOpenMapTable::ExportMap(std::int32_t, std::int32_t, std::int32_t, TDataTypesbaseAbstract*) {}

void TOpenMapTable::DeleteMap(std::int32_t mapId) {
    SelectIndex(table_, "");
    while (table_.FindKey({mapId}))
        table_.Delete();
}

template <typename Match> bool TOpenMapTable::AnyRow(std::int32_t mapId, Match matches) {
    SelectIndex(table_, "");
    table_.SetRange({mapId}, {mapId});
    bool found = false;
    for (table_.First(); !found && !table_.Eof(); table_.Next()) {
        TLockRecord record;
        ReadRecord(table_, record);
        found = matches(record);
    }
    table_.CancelRange();
    return found;
}

template <typename Match> bool TOpenMapTable::DeleteFirstRow(std::int32_t mapId, Match matches) {
    SelectIndex(table_, "");
    table_.SetRange({mapId}, {mapId});
    bool deleted = false;
    for (table_.First(); !deleted && !table_.Eof(); table_.Next()) {
        TLockRecord record;
        ReadRecord(table_, record);
        if (matches(record)) {
            table_.Delete();
            deleted = true;
        }
    }
    table_.CancelRange();
    return deleted;
}

std::int32_t TOpenMapTable::GetOpenType(std::int32_t mapId) {
    if (HasExclusiveLock(mapId))
        return ltExclusive;
    return HasSharedLock(mapId) ? ltShared : 0;
}

void TOpenMapTable::RemoveLock(const TLockRecord& record) {
    const std::string user = CutText(record.UserName, 10);
    const std::string machine = CutText(record.Machine, 10);
    DeleteFirstRow(record.MapId, [&](const TLockRecord& row) {
        return row.UserName == user && row.Machine == machine &&
               (record.DateTime == 0 || std::fabs(row.DateTime - record.DateTime) <= kSameTime) &&
               (record.LockType == 0 || row.LockType == record.LockType);
    });
}

std::int32_t TOpenMapTable::StartIteration(const pdx::TKey& from, const pdx::TKey& to) {
    TUse use(*this);
    SelectIndex(table_, "");
    locks_.clear();
    nextLockIndex_ = 0;
    if (from.empty())
        table_.CancelRange();
    else
        table_.SetRange(from, to);
    for (table_.First(); !table_.Eof(); table_.Next())
        ReadRecord(table_, locks_.emplace_back());
    table_.CancelRange();
    return static_cast<std::int32_t>(locks_.size());
}

std::int32_t TOpenMapTable::FirstLock() {
    return StartIteration({}, {});
}

std::int32_t TOpenMapTable::FirstMapLock(std::int32_t mapId) {
    return StartIteration({mapId}, {mapId});
}

bool TOpenMapTable::NextLock(TLockRecord& record) {
    if (nextLockIndex_ >= locks_.size())
        return false;
    record = locks_[nextLockIndex_++];
    return true;
}

void TOpenMapTable::EndLocks() {
    locks_.clear();
    nextLockIndex_ = 0;
}

void TOpenMapTable::AddLock(std::int32_t mapId, std::uint8_t type) {
    table_.Insert();
    table_.FieldByName(kMapIdField).SetAsInteger(mapId);
    table_.FieldByName(kUserField).SetAsString(ownUser_);
    table_.FieldByName(kMachineField).SetAsString(ownMachine_);
    table_.FieldByName(kDateTimeField).SetAsDateTime(NowDateTime());
    table_.FieldByName(kOpenTypeField).SetAsInteger(type);
    table_.Post();
}

void TOpenMapTable::RemoveOwnLock(std::int32_t mapId, std::uint8_t type) {
    DeleteFirstRow(mapId, [&](const TLockRecord& row) {
        return row.UserName == ownUser_ && row.Machine == ownMachine_ && row.LockType == type;
    });
}

bool TOpenMapTable::HasExclusiveLock(std::int32_t mapId) {
    return AnyRow(mapId, [](const TLockRecord& row) { return row.LockType == ltExclusive; });
}

bool TOpenMapTable::HasSharedLock(std::int32_t mapId) {
    return AnyRow(mapId, [](const TLockRecord& row) { return row.LockType == ltShared; });
}

bool TOpenMapTable::IsMapUnlocked(std::int32_t mapId) {
    TUse use(*this);
    return !AnyRow(mapId, [](const TLockRecord&) { return true; });
}

bool TOpenMapTable::HasNoExclusiveLock(std::int32_t mapId) {
    TUse use(*this);
    return !HasExclusiveLock(mapId);
}

bool TOpenMapTable::IsMapFree(std::int32_t mapId, int mode) {
    switch (mode) {
    case ltShared:
    case ltShort:
        return HasNoExclusiveLock(mapId);
    case ltExclusive:
        return IsMapUnlocked(mapId);
    default:
        return false;
    }
}

bool TOpenMapTable::LockShared(std::int32_t mapId) {
    if (!HasNoExclusiveLock(mapId))
        return false;
    AddLock(mapId, ltShared);
    return true;
}

bool TOpenMapTable::LockExclusive(std::int32_t mapId) {
    if (!IsMapUnlocked(mapId))
        return false;
    AddLock(mapId, ltExclusive);
    return true;
}

bool TOpenMapTable::LockShort(std::int32_t mapId) {
    TUse use(*this);
    if (!HasNoExclusiveLock(mapId))
        return false;
    AddLock(mapId, ltShort);
    return true;
}

void TOpenMapTable::ReleaseShort(std::int32_t mapId) {
    TUse use(*this);
    RemoveOwnLock(mapId, ltShort);
}

bool TOpenMapTable::HasOwnLock(std::int32_t mapId) {
    return AnyRow(mapId, [&](const TLockRecord& row) {
        return row.UserName == ownUser_ &&
               (row.LockType == ltShared || row.LockType == ltExclusive);
    });
}

void TOpenMapTable::RemoveSessionLocks(const std::string& user, const std::string& machine) {
    const pdx::TKey key{CutText(user, 10), CutText(machine, 10)};
    SelectIndex(table_, kSessionIndex);
    table_.SetRange(key, key);
    table_.First();
    while (!table_.Eof()) {
        const std::int32_t type = table_.FieldByName(kOpenTypeField).AsInteger();
        if (type == ltShared || type == ltExclusive)
            table_.Delete(); // moves to the next row
        else
            table_.Next();
    }
    table_.CancelRange();
    SelectIndex(table_, "");
}

void TOpenMapTable::ReadRecord(pdx::TTable& from, TLockRecord& record) {
    record.MapId = from.FieldByName(kMapIdField).AsInteger();
    record.UserName = from.FieldByName(kUserField).AsString();
    record.Machine = from.FieldByName(kMachineField).AsString();
    record.DateTime = from.FieldByName(kDateTimeField).AsDateTime();
    record.LockType = static_cast<std::uint8_t>(from.FieldByName(kOpenTypeField).AsInteger());
}

} // namespace db50
