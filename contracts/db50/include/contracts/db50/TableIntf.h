// The 5.0 project tables as other deliverables see them: the abstract classes
// of the open-model and method tables, on the table base; the other tables'
// classes have a header each (db50/*_Intf.h). The 5.0 library implements them; the
// program and the version-update library reach the project's tables only
// through these classes and call only their virtual operations.
//
// Objects that an operation answers as "new" belong to the caller, who frees
// them through their Release. No exception leaves an operation called from
// another deliverable.
#pragma once

#include "contracts/db50/tb_abs.h"

#include <cstdint>
#include <string>

namespace qarn {
class TLongIntListCom;
class TZtStringList;
} // namespace qarn

namespace db50 {

class TDataTypesbaseInterface;
// The control-value, group, item, item topology, geometry, attribute and
// model tables (<db50/Ctl_Intf.h>, <db50/Grp_Intf.h>, <db50/Elm_Intf.h>,
// <db50/Top_Intf.h>, <db50/Geo_Intf.h>, <db50/Att_Intf.h>, <db50/Map_Intf.h>),
// the result and measurement tables (<db50/Res_Intf.h>, <db50/Mes_Intf.h>).
class TCtlTableInterface;
class TElmTableInterface;
class TGrpTableInterface;
class TTopTableInterface;
class TGeoTableInterface;
class TAttTableInterface;
class TMapTableInterface;
class TResTableInterface;
class TMesTableInterface;
// Records of <db50/GenInfo.h>.
class TMapInfo;
class TMapMethodInfo;

// One lock of the open-model register: one user on one computer holds one
// model (lock type 1 shared, 2 exclusive, 3 short).
struct TLockRecord {
    std::int32_t MapId = 0;
    std::string UserName; // at most 10 characters
    std::string Machine;  // at most 10 characters
    std::uint8_t LockType = 0;
    double DateTime = 0;
};

// Every table interface builds on the table base TZtTableAbstract
// (<db50/tb_abs.h>): the operations every table object has.

// The open-model register (OPENMAP).
class TOpenMapTableInterface : public TZtTableAbstract {
public:
    // 2 when anyone holds the model exclusively, else 1 when anyone holds it
    // shared, else 0.
    virtual std::int32_t GetOpenType(std::int32_t mapId) = 0;
    virtual void RemoveLock(const TLockRecord& record) = 0;
    virtual std::int32_t FirstLock() = 0;
    virtual std::int32_t FirstMapLock(std::int32_t mapId) = 0;
    virtual bool NextLock(TLockRecord& record) = 0;
    virtual void EndLocks() = 0;
};

// The method records of the models (MAPMET).
class TMapMethodTableInterface : public TZtTableAbstract {
public:
    // Fills info (its MapId and TypeId say which list, its record size the
    // size of one record) with the stored records; info stays empty unless
    // the model is open in this table.
    virtual void ReadMethodInfo(TMapMethodInfo* info) = 0;
    // Stores info's records; an empty info deletes the stored list.
    virtual void WriteMethodInfo(TMapMethodInfo* info) = 0;
};

} // namespace db50
