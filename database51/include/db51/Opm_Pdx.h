// The open-model register of a 5.1 project. The project lock already keeps
// other sessions out, so the locks on models live in this session's memory;
// the table OPENMAP is still made, purged of this user's rows and repaired,
// but no rows are written into it. In a folder that only this process
// changes (one whose syncs are deferred: a project being built to be
// published under another name), the table stays open from its first use
// until the register goes, rather than opened and closed around every step.
#pragma once

#include "contracts/db51/Opm_Intf.h"
#include "db51/ProjectLevelTable.h"
#include <pdx/Table.h>

#include <cstdint>
#include <string>
#include <vector>

namespace db51 {

class TDataTypesbaseInterface;

class TTableRepair;

class TOpenMapTable : public TProjectLevelTable<TOpenMapTableInterface> {
public:
    explicit TOpenMapTable(TDataTypesbaseInterface* database);

    void CreateTable() override;
    // Creates a missing table; opens it exclusively, waiting a little while
    // another session holds it, and then failing with the engine's error.
    void OpenTable() override;
    void CloseTable() override;
    void FlushTable() override;
    void RefreshTable() override;
    void DeleteTable() override;
    // Drops the model's lock.
    void DeleteMap(std::int32_t mapId) override;

    bool LockMap(std::int32_t mapId) override;
    void UnlockMap(std::int32_t mapId) override;
    bool GetLockInfo(std::int32_t mapId, TMapLockRec& record) override;
    TLockedMapList* GetLockedMaps() override;
    std::int32_t FirstLock() override;
    bool NextLock(TMapLockRec& record) override;
    void EndLocks() override;

    bool IsMapFree(std::int32_t mapId);
    // Deletes the table's rows of this user (any letter case).
    void ClearOwnEntries();
    // Verifies and repairs the table; a table that came out of it without its
    // index is rebuilt with it, keeping its rows.
    bool Repair(TTableRepair& repair);

private:
    // The lock record at position index of the locked models.
    TMapLockRec LockRecord(int index) const;

    pdx::TTable table_;
    bool keptOpen_; // see above
    std::string ownUser_;
    std::string ownMachine_;
    std::vector<std::int32_t> lockedModels_;
    int cursor_ = 0;
};

} // namespace db51
