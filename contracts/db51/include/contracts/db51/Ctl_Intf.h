// The control-value table as its callers see it: the categories and control
// values of every open model, each stored at once.
#pragma once

#include "contracts/db51/GenInfo.h"
#include "qarn/L_IdList.h"

#include <cstdint>

namespace db51 {

class TCtlTableInterface {
public:
    // The operations in their fixed order.
    virtual void Pack() = 0;
    virtual bool OpenMap(std::int32_t mapId) = 0;
    virtual void CloseMap(std::int32_t mapId) = 0;
    virtual void CreateMap(std::int32_t mapId) = 0;
    virtual void CopyMap(std::int32_t sourceMapId, std::int32_t targetMapId) = 0;
    virtual void DeleteMap(std::int32_t mapId) = 0;
    // Stores a copy of info; info's Id receives the id it got.
    virtual void AddControlValue(std::int32_t mapId, TControlInfo* info) = 0;
    virtual void DeleteControlValue(std::int32_t mapId, std::int32_t id) = 0;
    // The table's own record, not a copy; null when unknown.
    virtual TControlInfo* GetControlValue(std::int32_t mapId, std::int32_t id) = 0;
    virtual void SaveControlValue(std::int32_t mapId, TControlInfo* info) = 0;
    virtual bool FindControlValue(std::int32_t mapId, std::int32_t categoryId, std::int32_t itemId,
                                  std::int32_t groupId, std::int32_t& id) = 0;
    virtual qarn::TLongIntListCom* GetControlValueIds(std::int32_t mapId) = 0;
    // Stores a copy of category and answers its id, also set in category.
    virtual std::int32_t AddCategory(std::int32_t mapId, TCategoryInfo* category) = 0;
    virtual void DeleteCategory(std::int32_t mapId, std::int32_t categoryId) = 0;
    virtual TCategoryInfo* GetCategory(std::int32_t mapId, std::int32_t categoryId) = 0;
    virtual void SaveCategory(std::int32_t mapId, std::int32_t categoryId,
                              TCategoryInfo* category) = 0;
    virtual bool HasCategories(std::int32_t mapId) = 0;
    virtual qarn::TLongIntListCom* GetCategoryIds(std::int32_t mapId) = 0;
    virtual qarn::TLongIntListCom* GetGroupCategoryIds(std::int32_t mapId,
                                                       std::int32_t groupId) = 0;
    virtual void DeleteItemControlValues(std::int32_t mapId, std::int32_t itemId) = 0;
    virtual void DeleteGroupControlValues(std::int32_t mapId, std::int32_t groupId) = 0;
    virtual qarn::TLongIntListCom* GetCategoryItemIds(std::int32_t mapId, std::int32_t categoryId,
                                                      std::int32_t groupId) = 0;
    // A new view on the table's lists; the caller releases the view only.
    virtual TModelControlData* GetModelControlData(std::int32_t mapId) = 0;

protected:
    virtual ~TCtlTableInterface() = default;
};

} // namespace db51
