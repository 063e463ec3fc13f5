// The open-project register (OPENDB) and the open-model register (OPENMAP)
// of a project as the work database uses them, over the library's register
// tables.
#pragma once

#include "db50/Opd_Pdx.h"
#include "db50/OpenMap_Pdx.h"
#include "db50/ProjectTables.h"
#include <db50/DbIntf.h>

namespace db50 {

class TOpenDbRegisterTable : public TOpenDbRegister {
public:
    // Registers sessions of database's project.
    explicit TOpenDbRegisterTable(TDataTypesbaseInterface& database);

    void CreateTable() override;
    void OpenTable() override;
    void CloseTable() override;
    // Admits the session by the project's type.
    bool RegisterSession(const std::filesystem::path& workFolder) override;
    void UnregisterSession() override;
    bool Repair(repair::TParadoxRepair& repairer) { return table_.Repair(repairer); }

private:
    TDataTypesbaseInterface& database_;
    TOpenDBTable table_;
};

class TOpenModelRegisterTable : public TOpenModelRegister {
public:
    explicit TOpenModelRegisterTable(TDataTypesbaseAbstract& database);

    TOpenMapTableInterface& Table() override;
    void EnsureTable() override;
    void CreateTable() override;
    bool IsMapFree(std::int32_t mapId, std::int32_t mode) override;
    bool LockShared(std::int32_t mapId) override;
    bool LockExclusive(std::int32_t mapId) override;
    bool LockShort(std::int32_t mapId) override;
    void ReleaseShort(std::int32_t mapId) override;
    bool HasOwnLock(std::int32_t mapId) override;
    // The register keeps names as stored text cut to 10 characters: the
    // session's own names are those of the register's table, whatever the
    // caller's spelling of this session.
    void RemoveSessionLocks(const std::string& user, const std::string& machine) override;
    TOpenMapTable& OpenMapTable() { return openMap_; }

private:
    TDataTypesbaseAbstract& database_;
    TOpenMapTable openMap_;
};

} // namespace db50
