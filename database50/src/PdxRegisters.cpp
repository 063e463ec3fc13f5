#include "db50/PdxRegisters.h"

#include "db50/WorkDb.h"
#include <plat/Files.h>
#include <qarn/L_Identity.h>

namespace db50 {

TOpenDbRegisterTable::TOpenDbRegisterTable(TZtWorkDatabase& database)
    : database_(database), table_(&database) {}

void TOpenDbRegisterTable::CreateTable() {
    table_.CreateTable();
}
void TOpenDbRegisterTable::OpenTable() {
    table_.OpenTable();
}
void TOpenDbRegisterTable::CloseTable() {
    table_.CloseTable();
}

bool TOpenDbRegisterTable::RegisterSession(const std::filesystem::path& workFolder) {
    return table_.RegisterIfFree(workFolder, database_.GetDatabaseType());
}

void TOpenDbRegisterTable::UnregisterSession() {
    table_.UnregisterSession();
}

TOpenModelRegisterTable::TOpenModelRegisterTable(TTableDatabase& database)
    : database_(database), openMap_(&database) {}

TOpenMapTableInterface& TOpenModelRegisterTable::Table() {
    return openMap_;
}

void TOpenModelRegisterTable::EnsureTable() {
    if (!plat::ResolveExisting(database_.ProjectPath() / "OPENMAP.DB"))
        openMap_.CreateTable();
}

void TOpenModelRegisterTable::CreateTable() {
    openMap_.CreateTable();
}

bool TOpenModelRegisterTable::IsMapFree(std::int32_t mapId, std::int32_t mode) {
    return openMap_.IsMapFree(mapId, mode);
}
bool TOpenModelRegisterTable::LockShared(std::int32_t mapId) {
    return openMap_.LockShared(mapId);
}
bool TOpenModelRegisterTable::LockExclusive(std::int32_t mapId) {
    return openMap_.LockExclusive(mapId);
}
bool TOpenModelRegisterTable::LockShort(std::int32_t mapId) {
    return openMap_.LockShort(mapId);
}
void TOpenModelRegisterTable::ReleaseShort(std::int32_t mapId) {
    openMap_.ReleaseShort(mapId);
}
bool TOpenModelRegisterTable::HasOwnLock(std::int32_t mapId) {
    return openMap_.HasOwnLock(mapId);
}

void TOpenModelRegisterTable::RemoveSessionLocks(const std::string& user,
                                                 const std::string& machine) {
    const qarn::TIdentity& me = qarn::Identity();
    const bool ownSession = user == me.UserName && machine == me.ComputerName;
    openMap_.RemoveSessionLocks(ownSession ? openMap_.OwnUser() : user,
                                ownSession ? openMap_.OwnMachine() : machine);
}

} // namespace db50
