// The open-model register as its callers see it: the locks this session
// holds on models.
#pragma once

#include "contracts/db51/GenInfo.h"
#include "contracts/db51/tb_abs.h"

#include <cstdint>

namespace db51 {

class TOpenMapTableInterface : public TZtTableAbstract {
public:
    // Locks mapId for this session; False when it is locked already.
    virtual bool LockMap(std::int32_t mapId) = 0;
    virtual void UnlockMap(std::int32_t mapId) = 0;
    // Fills record and answers True when mapId is locked.
    virtual bool GetLockInfo(std::int32_t mapId, TMapLockRec& record) = 0;
    // A new list of every lock, owned by the caller (free it with Release).
    virtual TLockedMapList* GetLockedMaps() = 0;
    // The lock iteration: FirstLock answers the number of locks, NextLock
    // fills the next one until it answers False, EndLocks ends it.
    virtual std::int32_t FirstLock() = 0;
    virtual bool NextLock(TMapLockRec& record) = 0;
    virtual void EndLocks() = 0;
};

} // namespace db51
