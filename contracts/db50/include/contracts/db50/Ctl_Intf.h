// The 5.0 category and control-value tables (CATEGORY, MAPCAT, CONTROL) as
// other deliverables see them.
#pragma once

#include "contracts/db50/GenInfo.h"
#include "contracts/db50/tb_abs.h"

#include <cstdint>
#include <string>

namespace qarn {
class TLongIntListCom;
class TZtStringList;
} // namespace qarn

namespace db50 {

class TGrpTableInterface;

class TCtlTableInterface : public TZtTableAbstract {
public:
    // A new category named name; answers its id.
    virtual std::int32_t AddCategory(const std::string& name) = 0;
    virtual void DeleteCategory(std::int32_t catId) = 0;
    virtual void GetCategoryName(std::int32_t catId, std::string& name) = 0;
    virtual void SetCategoryName(std::int32_t catId, const std::string& name) = 0;
    // The id here of the category orgCatId of the project databaseId; 0 when
    // it has none.
    virtual std::int32_t TranslateCategoryId(std::int32_t databaseId, std::int32_t orgCatId) = 0;
    virtual void AddMapCategory(std::int32_t mapId, std::int32_t catId) = 0;
    // Removes the category from the model with its control values there.
    virtual void DeleteMapCategory(std::int32_t mapId, std::int32_t catId) = 0;
    // Adds the control value unless one with its ids exists.
    virtual void AddControlValue(const TControlInfo* info) = 0;
    virtual void DeleteControlValue(std::int32_t mapId, std::int32_t catId, std::int32_t grpId,
                                    std::int32_t elmId) = 0;
    virtual bool ControlValueExists(std::int32_t mapId, std::int32_t catId, std::int32_t grpId,
                                    std::int32_t elmId) = 0;
    virtual void DeleteItemControlValues(std::int32_t mapId, std::int32_t elmId) = 0;
    virtual void DeleteGroupControlValues(std::int32_t mapId, std::int32_t grpId) = 0;
    // New record (the caller frees it), or null.
    virtual TControlInfo* GetControlValue(std::int32_t mapId, std::int32_t catId,
                                          std::int32_t grpId, std::int32_t elmId) = 0;
    // Stores the control value, replacing one with its ids.
    virtual void SaveControlValue(const TControlInfo* info) = 0;
    // Whether the model (0: any model) uses a category.
    virtual bool HasCategories(std::int32_t mapId) = 0;
    // New lists: category names, each with its category id as the line's object.
    virtual qarn::TZtStringList* GetMapCategories(std::int32_t mapId) = 0;
    virtual qarn::TZtStringList* GetGroupCategories(std::int32_t mapId, std::int32_t grpId) = 0;
    virtual qarn::TLongIntListCom* GetCategoryItemIds(std::int32_t mapId, std::int32_t catId,
                                                      std::int32_t grpId) = 0;
    virtual std::int32_t CountCategoryControlValues(std::int32_t mapId, std::int32_t catId) = 0;
    // The walk over a model's control values: First answers the number of its
    // rows, Next fills Info with each control value that still counts until
    // it answers false, End finishes the walk.
    virtual std::int32_t FirstControlValue(std::int32_t mapId) = 0;
    virtual bool NextControlValue(TControlInfo& info) = 0;
    virtual void EndControlValues() = 0;
};

} // namespace db50
