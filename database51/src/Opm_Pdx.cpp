#include "db51/Opm_Pdx.h"

#include "RegisterTable.h"
#include "contracts/db51/GenInfo.h"
#include "contracts/db51/ModelInfo.h"
#include "contracts/db51/db_intf.h"
#include "db51/PdxDefs.h"
#include "db51/TableRepair.h"
#include "plat/DeferredSync.h"
#include "plat/Text.h"
#include "qarn/L_Identity.h"
#include "restables/TableRebuild.h"

#include <algorithm>

namespace db51 {

namespace {

constexpr std::size_t kNameLength = 10;

} // namespace

TOpenMapTable::TOpenMapTable(TDataTypesbaseInterface* database)
    : keptOpen_(plat::IsSyncDeferred(database->GetProjectPath() / "OPENMAP.DB")),
      ownUser_(qarn::Identity().UserName), ownMachine_(qarn::Identity().ComputerName) {
    table_.SetDatabaseName(database->GetProjectPath());
    table_.SetTableName("OPENMAP");
}

void TOpenMapTable::CreateTable() {
    pdx::CreateTableFromDefs(table_, kOpenMapFieldDefs, kOpenMapIndexDefs);
}

void TOpenMapTable::OpenTable() {
    OpenRegisterTable(table_, kOpenMapFieldDefs, kOpenMapIndexDefs);
}

void TOpenMapTable::CloseTable() {
    if (!keptOpen_)
        CloseRegisterTable(table_);
}

void TOpenMapTable::FlushTable() {
    if (!keptOpen_)
        FlushRegisterTable(table_);
}

void TOpenMapTable::RefreshTable() {
    RefreshRegisterTable(table_);
}

void TOpenMapTable::DeleteTable() {
    DeleteRegisterTable(table_);
}

void TOpenMapTable::DeleteMap(std::int32_t mapId) {
    const auto found = std::find(lockedModels_.begin(), lockedModels_.end(), mapId);
    if (found != lockedModels_.end())
        lockedModels_.erase(found);
}

bool TOpenMapTable::LockMap(std::int32_t mapId) {
    const bool free = IsMapFree(mapId);
    if (free)
        lockedModels_.push_back(mapId);
    return free;
}

void TOpenMapTable::UnlockMap(std::int32_t mapId) {
    DeleteMap(mapId);
}

TMapLockRec TOpenMapTable::LockRecord(int index) const {
    TMapLockRec record;
    record.MapId = lockedModels_[static_cast<std::size_t>(index)];
    record.UserName = ownUser_.substr(0, kNameLength);
    record.ComputerName = ownMachine_.substr(0, kNameLength);
    record.DateTime = Now();
    return record;
}

bool TOpenMapTable::GetLockInfo(std::int32_t mapId, TMapLockRec& record) {
    const auto found = std::find(lockedModels_.begin(), lockedModels_.end(), mapId);
    cursor_ = found == lockedModels_.end() ? -1 : static_cast<int>(found - lockedModels_.begin());
    if (cursor_ < 0)
        return false;
    record = LockRecord(cursor_);
    return true;
}

bool TOpenMapTable::IsMapFree(std::int32_t mapId) {
    TMapLockRec record;
    return !GetLockInfo(mapId, record);
}

TLockedMapList* TOpenMapTable::GetLockedMaps() {
    auto* list = new TLockedMapList;
    FirstLock();
    TMapLockRec record;
    while (NextLock(record))
        list->Add(record);
    EndLocks();
    return list;
}

std::int32_t TOpenMapTable::FirstLock() {
    cursor_ = -1;
    return static_cast<std::int32_t>(lockedModels_.size());
}

bool TOpenMapTable::NextLock(TMapLockRec& record) {
    ++cursor_;
    if (cursor_ >= static_cast<int>(lockedModels_.size()))
        return false;
    record = LockRecord(cursor_);
    return true;
}

void TOpenMapTable::EndLocks() {
    cursor_ = -1;
}

void TOpenMapTable::ClearOwnEntries() {
    const bool wasOpen = table_.Active();
    OpenTable();
    // A row holds at most ten characters of a name: compare with as much of
    // ours, so that a longer user name still finds its rows.
    const std::string own = RegisterText(ownUser_, kNameLength);
    table_.First();
    while (!table_.Eof()) {
        if (plat::SameText(table_.FieldByName("USERNAME").AsString(), own))
            table_.Delete();
        else
            table_.Next();
    }
    if (!wasOpen)
        CloseTable();
}

bool TOpenMapTable::Repair(TTableRepair& repair) {
    CloseRegisterTable(table_);
    const bool usable = repair.VerifyTableWithReference(table_, kOpenMapFieldDefs, {});
    if (usable)
        restables::RestoreIndexesByRebuild(table_, kOpenMapFieldDefs, kOpenMapIndexDefs);
    return usable;
}

} // namespace db51
