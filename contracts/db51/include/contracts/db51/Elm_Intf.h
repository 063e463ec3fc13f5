// The element table as its callers see it: the items of every open model,
// stored under project-wide ids.
//
// No operation lets an exception out. A failure is answered by the
// operation's result: SaveItem 0 (no stored item has id 0), LoadItem null,
// ItemExists and OpenMap false, GetItemIdAt and GetItemCount 0, GetItemIds an
// empty list; an operation without a result answers nothing. The project
// object keeps the failure's reason: its next CloseModel and its Close answer
// failure, and the first of them shows the reason once.
#pragma once

#include "qarn/L_IdList.h"

#include <cstdint>

namespace morvane {
class TElementData;
}

namespace db51 {

class TResTableInterface;

class TElmTableInterface {
public:
    // The operations in their fixed order.
    virtual TResTableInterface* GetResTable() = 0;
    virtual std::int32_t GetItemIdAt(std::int32_t mapId, int index) = 0;
    virtual int GetItemCount(std::int32_t mapId) = 0;
    virtual bool OpenMap(std::int32_t mapId) = 0;
    virtual void CloseMap(std::int32_t mapId) = 0;
    virtual void CreateMap(std::int32_t mapId) = 0;
    virtual void CopyMap(std::int32_t sourceMapId, std::int32_t targetMapId) = 0;
    virtual void DeleteMap(std::int32_t mapId) = 0;
    // A new list the caller releases.
    virtual qarn::TLongIntListCom* GetItemIds(std::int32_t mapId) = 0;
    virtual bool ItemExists(std::int32_t mapId, std::int32_t id) = 0;
    // Stores the element (a new id for id 0, written back) and answers its
    // id; 0 when it was not stored.
    virtual std::int32_t SaveItem(std::int32_t mapId, morvane::TElementData* element) = 0;
    // A new element the caller releases; null when absent or unreadable.
    virtual morvane::TElementData* LoadItem(std::int32_t mapId, std::int32_t id) = 0;
    virtual void DeleteItem(std::int32_t mapId, std::int32_t id) = 0;

protected:
    virtual ~TElmTableInterface() = default;
};

} // namespace db51
