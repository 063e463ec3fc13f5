// The open-model register OPENMAP of a 5.0 project: the model locks of every
// session that has the project open, one row per user, computer, model and
// kind of lock. Each check and the insert after it run while the caller holds
// the table exclusively, so that they are one step for the other sessions.
// The lock iteration works on a snapshot taken by FirstLock, so it needs no
// second open of a table the caller may hold exclusively.
//
// In a folder that only this process changes (one whose syncs are deferred:
// the update program's temporary copy of a project), no other session can
// look at the register: its table, once opened, stays open exclusively until
// the register goes, and what this session's locks change in it is written
// once, then. Each lock is still a row, answered from the open table.
#pragma once

#include "contracts/db50/TableIntf.h"
#include "db50/PdxTools.h"
#include "db50/TableBase.h"
#include <pdx/Table.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace db50 {

// Kinds of model lock.
enum TModelLockType : std::uint8_t {
    ltShared = 1,    // opened for reading alongside others
    ltExclusive = 2, // opened for sole use
    ltShort = 3,     // held for one structural model operation
};

class TOpenMapTable : public TOpenMapTableInterface, public TZtTableBase {
public:
    static constexpr char kTableName[] = "OPENMAP";

    explicit TOpenMapTable(TTableDatabase* database);
    ~TOpenMapTable() override;

    void CreateTable() override;
    // Opens the table exclusively, trying again while another session holds
    // it (ETableInUse when it stays held).
    void OpenTable() override;
    bool OpenExclusive() override;
    void CloseTable() override;
    void FlushTable() override;
    void RefreshTable() override;
    void DeleteTable() override;
    bool OpenMap(std::int32_t mapId, int mode) override;
    // Drops this session's exclusive lock on the model, else its shared one.
    void CloseMap(std::int32_t mapId) override;
    void CreateMap(std::int32_t mapId) override;
    void CopyMap(std::int32_t srcMapId, std::int32_t dstMapId) override;
    void DeleteMap(std::int32_t mapId) override;
    void ExportMap(std::int32_t mapId, std::int32_t newMapId, std::int32_t reserved,
                   TDataTypesbaseAbstract* targetDatabase) override;

    // 2 when the model has an exclusive lock, else 1 when it has a shared
    // one, else 0 (short locks do not count).
    std::int32_t GetOpenType(std::int32_t mapId) override;
    // Deletes the first row of the record's model, user and computer whose
    // time lies within 0.000001 day of the record's and whose type is the
    // record's; a time of 0 or a type of 0 matches any.
    void RemoveLock(const TLockRecord& record) override;
    // Iteration over every lock, or over the locks of one model, as they
    // stand when it starts; the answer is the number of locks.
    std::int32_t FirstLock() override;
    std::int32_t FirstMapLock(std::int32_t mapId) override;
    bool NextLock(TLockRecord& record) override;
    void EndLocks() override;

    void AddLock(std::int32_t mapId, std::uint8_t type);
    void RemoveOwnLock(std::int32_t mapId, std::uint8_t type);
    bool HasExclusiveLock(std::int32_t mapId);
    bool HasSharedLock(std::int32_t mapId);
    // These four open the table for their own duration when it is closed.
    bool IsMapUnlocked(std::int32_t mapId);
    bool HasNoExclusiveLock(std::int32_t mapId);
    bool LockShort(std::int32_t mapId);
    void ReleaseShort(std::int32_t mapId);
    // Whether a lock of kind mode could be taken now.
    bool IsMapFree(std::int32_t mapId, int mode);
    bool LockShared(std::int32_t mapId);
    bool LockExclusive(std::int32_t mapId);
    // A shared or exclusive lock of this user on the model.
    bool HasOwnLock(std::int32_t mapId);
    // Deletes the shared and exclusive locks of user on machine; short locks
    // stay.
    void RemoveSessionLocks(const std::string& user, const std::string& machine);
    static void ReadRecord(pdx::TTable& from, TLockRecord& record);

    const std::string& OwnUser() const { return ownUser_; }
    const std::string& OwnMachine() const { return ownMachine_; }

    TLockRetry LockRetry;

private:
    // Opens the table when it is closed; closes what it opened when it goes.
    class TUse;

    void Prepare();
    // Writes the table's changes and closes it, kept open or not.
    void CloseNow();
    // Whether mapId has a row for which matches answers true.
    template <typename Match> bool AnyRow(std::int32_t mapId, Match matches);
    template <typename Match> bool DeleteFirstRow(std::int32_t mapId, Match matches);

    std::int32_t StartIteration(const pdx::TKey& from, const pdx::TKey& to);

    pdx::TTable table_;
    // The table stays open between uses (see above); set whenever the table
    // is pointed at its folder.
    bool keptOpen_ = false;
    std::vector<TLockRecord> locks_; // the iteration
    std::size_t nextLockIndex_ = 0;
    std::string ownUser_;
    std::string ownMachine_;
};

} // namespace db50
