#include "db50/OpenMap_Pdx.h"

#include "DateTimes.h"
#include "db50/GenInfo.h"
#include "db50/db_abs.h"

#include <cmath>
#include <plat/Text.h>
#include <qarn/L_Identity.h>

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
    explicit TUse(TOpenMapTable& Owner) : Owner(Owner) {
        if (!Owner.Table.Active()) {
            Owner.OpenTable();
            Opened = true;
        }
    }
    ~TUse() {
        if (Opened)
            Owner.CloseTable();
    }
    TUse(const TUse&) = delete;
    TUse& operator=(const TUse&) = delete;

private:
    TOpenMapTable& Owner;
    bool Opened = false;
};

TOpenMapTable::TOpenMapTable(TDataTypesbaseAbstract* ADatabase)
    : TOpenMapTableInterface(ADatabase),
      OwnUser_(CutText(plat::Utf8ToCp1252(qarn::Identity().UserName), 10)),
      OwnMachine_(CutText(plat::Utf8ToCp1252(qarn::Identity().ComputerName), 10)) {
    Table.SetTableName(kTableName);
    Database()->RegisterTable(&Table);
}

TOpenMapTable::~TOpenMapTable() {
    Table.Close();
}

void TOpenMapTable::Prepare() {
    if (!Table.Active())
        Table.SetDatabaseName(Database()->ProjectPath());
}

void TOpenMapTable::CreateTable() {
    Prepare();
    CreateTableFromSchema(Table, SchemaOf(kTableName));
}

void TOpenMapTable::OpenTable() {
    Prepare();
    Table.SetExclusive(true);
    OpenRetryingWhileLocked(Table, LockRetry);
}

bool TOpenMapTable::OpenExclusive() {
    OpenTable();
    return true;
}

void TOpenMapTable::CloseTable() {
    FlushTable();
    Table.Close();
}

void TOpenMapTable::FlushTable() {
    if (Table.Active())
        Table.FlushBuffers();
}

void TOpenMapTable::RefreshTable() {
    RereadTable(Table);
}

void TOpenMapTable::DeleteTable() {
    CloseTable();
    Prepare();
    if (!Table.Exists())
        return;
    // Wait until no other session has it open.
    OpenExclusive();
    CloseTable();
    try {
        Table.DeleteTable();
    } catch (const std::exception&) {
        // A register that cannot be deleted now is made anew on the next
        // project open.
    }
}

bool TOpenMapTable::OpenMap(std::int32_t, int) {
    return false;
}

void TOpenMapTable::CloseMap(std::int32_t MapId) {
    if (HasExclusiveLock(MapId))
        RemoveOwnLock(MapId, ltExclusive);
    else if (HasSharedLock(MapId))
        RemoveOwnLock(MapId, ltShared);
}

// Locks are not carried from one model or project to another.
void TOpenMapTable::CreateMap(std::int32_t) {}
void TOpenMapTable::CopyMap(std::int32_t, std::int32_t) {}
void TOpenMapTable::ExportMap(std::int32_t, std::int32_t, std::int32_t, TDataTypesbaseAbstract*) {}

void TOpenMapTable::DeleteMap(std::int32_t MapId) {
    SelectIndex(Table, "");
    while (Table.FindKey({MapId}))
        Table.Delete();
}

template <typename Match> bool TOpenMapTable::AnyRow(std::int32_t MapId, Match Matches) {
    SelectIndex(Table, "");
    Table.SetRange({MapId}, {MapId});
    bool found = false;
    for (Table.First(); !found && !Table.Eof(); Table.Next()) {
        TLockRecord record;
        ReadRecord(Table, record);
        found = Matches(record);
    }
    Table.CancelRange();
    return found;
}

template <typename Match> bool TOpenMapTable::DeleteFirstRow(std::int32_t MapId, Match Matches) {
    SelectIndex(Table, "");
    Table.SetRange({MapId}, {MapId});
    bool deleted = false;
    for (Table.First(); !deleted && !Table.Eof(); Table.Next()) {
        TLockRecord record;
        ReadRecord(Table, record);
        if (Matches(record)) {
            Table.Delete();
            deleted = true;
        }
    }
    Table.CancelRange();
    return deleted;
}

std::int32_t TOpenMapTable::GetOpenType(std::int32_t MapId) {
    if (HasExclusiveLock(MapId))
        return ltExclusive;
    return HasSharedLock(MapId) ? ltShared : 0;
}

void TOpenMapTable::RemoveLock(const TLockRecord& Record) {
    const std::string user = CutText(Record.UserName, 10);
    const std::string machine = CutText(Record.Machine, 10);
    DeleteFirstRow(Record.MapId, [&](const TLockRecord& row) {
        return row.UserName == user && row.Machine == machine &&
               (Record.DateTime == 0 || std::fabs(row.DateTime - Record.DateTime) <= kSameTime) &&
               (Record.LockType == 0 || row.LockType == Record.LockType);
    });
}

std::int32_t TOpenMapTable::StartIteration(const pdx::TKey& From, const pdx::TKey& To) {
    TUse use(*this);
    SelectIndex(Table, "");
    Locks.clear();
    NextLockIndex = 0;
    if (From.empty())
        Table.CancelRange();
    else
        Table.SetRange(From, To);
    for (Table.First(); !Table.Eof(); Table.Next())
        ReadRecord(Table, Locks.emplace_back());
    Table.CancelRange();
    return static_cast<std::int32_t>(Locks.size());
}

std::int32_t TOpenMapTable::FirstLock() {
    return StartIteration({}, {});
}

std::int32_t TOpenMapTable::FirstMapLock(std::int32_t MapId) {
    return StartIteration({MapId}, {MapId});
}

bool TOpenMapTable::NextLock(TLockRecord& Record) {
    if (NextLockIndex >= Locks.size())
        return false;
    Record = Locks[NextLockIndex++];
    return true;
}

void TOpenMapTable::EndLocks() {
    Locks.clear();
    NextLockIndex = 0;
}

void TOpenMapTable::AddLock(std::int32_t MapId, std::uint8_t Type) {
    Table.Insert();
    Table.FieldByName(kMapIdField).SetAsInteger(MapId);
    Table.FieldByName(kUserField).SetAsString(OwnUser_);
    Table.FieldByName(kMachineField).SetAsString(OwnMachine_);
    Table.FieldByName(kDateTimeField).SetAsDateTime(NowDateTime());
    Table.FieldByName(kOpenTypeField).SetAsInteger(Type);
    Table.Post();
}

void TOpenMapTable::RemoveOwnLock(std::int32_t MapId, std::uint8_t Type) {
    DeleteFirstRow(MapId, [&](const TLockRecord& row) {
        return row.UserName == OwnUser_ && row.Machine == OwnMachine_ && row.LockType == Type;
    });
}

bool TOpenMapTable::HasExclusiveLock(std::int32_t MapId) {
    return AnyRow(MapId, [](const TLockRecord& row) { return row.LockType == ltExclusive; });
}

bool TOpenMapTable::HasSharedLock(std::int32_t MapId) {
    return AnyRow(MapId, [](const TLockRecord& row) { return row.LockType == ltShared; });
}

bool TOpenMapTable::IsMapUnlocked(std::int32_t MapId) {
    TUse use(*this);
    return !AnyRow(MapId, [](const TLockRecord&) { return true; });
}

bool TOpenMapTable::HasNoExclusiveLock(std::int32_t MapId) {
    TUse use(*this);
    return !HasExclusiveLock(MapId);
}

bool TOpenMapTable::IsMapFree(std::int32_t MapId, int Mode) {
    switch (Mode) {
    case ltShared:
    case ltShort:
        return HasNoExclusiveLock(MapId);
    case ltExclusive:
        return IsMapUnlocked(MapId);
    default:
        return false;
    }
}

bool TOpenMapTable::LockShared(std::int32_t MapId) {
    if (!HasNoExclusiveLock(MapId))
        return false;
    AddLock(MapId, ltShared);
    return true;
}

bool TOpenMapTable::LockExclusive(std::int32_t MapId) {
    if (!IsMapUnlocked(MapId))
        return false;
    AddLock(MapId, ltExclusive);
    return true;
}

bool TOpenMapTable::LockShort(std::int32_t MapId) {
    TUse use(*this);
    if (!HasNoExclusiveLock(MapId))
        return false;
    AddLock(MapId, ltShort);
    return true;
}

void TOpenMapTable::ReleaseShort(std::int32_t MapId) {
    TUse use(*this);
    RemoveOwnLock(MapId, ltShort);
}

bool TOpenMapTable::HasOwnLock(std::int32_t MapId) {
    return AnyRow(MapId, [&](const TLockRecord& row) {
        return row.UserName == OwnUser_ &&
               (row.LockType == ltShared || row.LockType == ltExclusive);
    });
}

void TOpenMapTable::RemoveSessionLocks(const std::string& User, const std::string& Machine) {
    const pdx::TKey key{CutText(User, 10), CutText(Machine, 10)};
    SelectIndex(Table, kSessionIndex);
    Table.SetRange(key, key);
    Table.First();
    while (!Table.Eof()) {
        const std::int32_t type = Table.FieldByName(kOpenTypeField).AsInteger();
        if (type == ltShared || type == ltExclusive)
            Table.Delete(); // moves to the next row
        else
            Table.Next();
    }
    Table.CancelRange();
    SelectIndex(Table, "");
}

void TOpenMapTable::ReadRecord(pdx::TTable& From, TLockRecord& Record) {
    Record.MapId = From.FieldByName(kMapIdField).AsInteger();
    Record.UserName = From.FieldByName(kUserField).AsString();
    Record.Machine = From.FieldByName(kMachineField).AsString();
    Record.DateTime = From.FieldByName(kDateTimeField).AsDateTime();
    Record.LockType = static_cast<std::uint8_t>(From.FieldByName(kOpenTypeField).AsInteger());
}

} // namespace db50
