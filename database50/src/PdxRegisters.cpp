#include "db50/PdxRegisters.h"

#include <plat/Files.h>
#include <qarn/L_Identity.h>

namespace db50 {

TOpenDbRegisterTable::TOpenDbRegisterTable(TDataTypesbaseInterface& ADatabase)
    : Database(ADatabase), Table(&ADatabase) {}

void TOpenDbRegisterTable::CreateTable() {
    Table.CreateTable();
}
void TOpenDbRegisterTable::OpenTable() {
    Table.OpenTable();
}
void TOpenDbRegisterTable::CloseTable() {
    Table.CloseTable();
}

bool TOpenDbRegisterTable::RegisterSession(const std::filesystem::path& WorkFolder) {
    return Table.RegisterIfFree(WorkFolder, Database.GetDatabaseType());
}

void TOpenDbRegisterTable::UnregisterSession() {
    Table.UnregisterSession();
}

TOpenModelRegisterTable::TOpenModelRegisterTable(TDataTypesbaseAbstract& ADatabase)
    : Database(ADatabase), OpenMap(&ADatabase) {}

TOpenMapTableInterface& TOpenModelRegisterTable::Table() {
    return OpenMap;
}

void TOpenModelRegisterTable::EnsureTable() {
    if (!plat::ResolveExisting(Database.ProjectPath() / "OPENMAP.DB"))
        OpenMap.CreateTable();
}

void TOpenModelRegisterTable::CreateTable() {
    OpenMap.CreateTable();
}

bool TOpenModelRegisterTable::IsMapFree(std::int32_t MapId, std::int32_t Mode) {
    return OpenMap.IsMapFree(MapId, Mode);
}
bool TOpenModelRegisterTable::LockShared(std::int32_t MapId) {
    return OpenMap.LockShared(MapId);
}
bool TOpenModelRegisterTable::LockExclusive(std::int32_t MapId) {
    return OpenMap.LockExclusive(MapId);
}
bool TOpenModelRegisterTable::LockShort(std::int32_t MapId) {
    return OpenMap.LockShort(MapId);
}
void TOpenModelRegisterTable::ReleaseShort(std::int32_t MapId) {
    OpenMap.ReleaseShort(MapId);
}
bool TOpenModelRegisterTable::HasOwnLock(std::int32_t MapId) {
    return OpenMap.HasOwnLock(MapId);
}

void TOpenModelRegisterTable::RemoveSessionLocks(const std::string& User,
                                                 const std::string& Machine) {
    const qarn::TIdentity& me = qarn::Identity();
    const bool ownSession = User == me.UserName && Machine == me.ComputerName;
    OpenMap.RemoveSessionLocks(ownSession ? OpenMap.OwnUser() : User,
                               ownSession ? OpenMap.OwnMachine() : Machine);
}

} // namespace db50
