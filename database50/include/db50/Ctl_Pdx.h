// The control-value tables of a 5.0 project, all in the project folder: the
// project's categories (CATEGORY), the categories each model uses (MAPCAT)
// and the control values, five levels per model, category, group and item
// (CONTROL). A control value counts only while its item lies in its group or
// above it.
#pragma once

#include "db50/GenInfo.h"
#include "db50/Ctl_Intf.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <pdx/Table.h>
#include <string>
#include <vector>

namespace qarn {
class TLongIntListCom;
class TZtStringList;
} // namespace qarn
namespace repair {
class TParadoxRepair;
}

namespace db50 {

class TCtlTable : public TCtlTableInterface {
public:
    static constexpr char kCategoryTable[] = "CATEGORY";
    static constexpr char kMapCatTable[] = "MAPCAT";
    static constexpr char kControlTable[] = "CONTROL";
    // How often a new category is inserted before a key taken by another
    // session ends the attempt.
    static constexpr int kCategoryInsertAttempts = 100;

    explicit TCtlTable(TDataTypesbaseAbstract* ADatabase);
    ~TCtlTable() override;

    void CreateTable() override;
    // Creates each table whose file is missing, then opens the three.
    void OpenTable() override;
    // True only when all three open for sole use.
    bool OpenExclusive() override;
    void CloseTable() override;
    void FlushTable() override;
    void RefreshTable() override;
    void DeleteTable() override;
    bool OpenMap(std::int32_t /*MapId*/, int /*Mode*/) override { return true; }
    void CloseMap(std::int32_t /*MapId*/) override {}
    void CreateMap(std::int32_t /*MapId*/) override {}
    void CopyMap(std::int32_t SrcMapId, std::int32_t DstMapId) override;
    // Removes the model's MAPCAT and CONTROL rows; the categories stay.
    void DeleteMap(std::int32_t MapId) override;
    // The target project's control-value table is not reachable from its
    // project object in this build: raises. ExportControlValues does the
    // copying.
    void ExportMap(std::int32_t MapId, std::int32_t NewMapId, std::int32_t Reserved,
                   TDataTypesbaseAbstract* TargetDatabase) override;

    std::int32_t AddCategory(const std::string& Name) override;
    void DeleteCategory(std::int32_t CatId) override;
    void GetCategoryName(std::int32_t CatId, std::string& Name) override;
    void SetCategoryName(std::int32_t CatId, const std::string& Name) override;
    std::int32_t TranslateCategoryId(std::int32_t DatabaseId, std::int32_t OrgCatId) override;
    void AddMapCategory(std::int32_t MapId, std::int32_t CatId) override;
    void DeleteMapCategory(std::int32_t MapId, std::int32_t CatId) override;
    void AddControlValue(const TControlInfo* Info) override;
    void DeleteControlValue(std::int32_t MapId, std::int32_t CatId, std::int32_t GrpId,
                            std::int32_t ElmId) override;
    bool ControlValueExists(std::int32_t MapId, std::int32_t CatId, std::int32_t GrpId,
                            std::int32_t ElmId) override;
    void DeleteItemControlValues(std::int32_t MapId, std::int32_t ElmId) override;
    void DeleteGroupControlValues(std::int32_t MapId, std::int32_t GrpId) override;
    TControlInfo* GetControlValue(std::int32_t MapId, std::int32_t CatId, std::int32_t GrpId,
                                  std::int32_t ElmId) override;
    void SaveControlValue(const TControlInfo* Info) override;
    bool HasCategories(std::int32_t MapId) override;
    qarn::TZtStringList* GetMapCategories(std::int32_t MapId) override;
    qarn::TZtStringList* GetGroupCategories(std::int32_t MapId, std::int32_t GrpId) override;
    qarn::TLongIntListCom* GetCategoryItemIds(std::int32_t MapId, std::int32_t CatId,
                                              std::int32_t GrpId) override;
    std::int32_t CountCategoryControlValues(std::int32_t MapId, std::int32_t CatId) override;
    std::int32_t FirstControlValue(std::int32_t MapId) override;
    bool NextControlValue(TControlInfo& Info) override;
    void EndControlValues() override;

    // Copies the categories of model MapId, and their control values with
    // ids mapped through ItemIdMapper and GroupIdMapper, into Target's model
    // NewMapId, finding or adding each category there by Mode: 0 by its
    // origin in this project, 1 by the target's category it came from, 2 by
    // its own origin.
    void ExportControlValues(std::int32_t MapId, std::int32_t NewMapId, int Mode,
                             TCtlTable& Target);
    // Records where category CatId came from; nothing when it is missing.
    void SetCategoryOrigin(std::int32_t CatId, std::int32_t DatabaseId, std::int32_t OrgCatId);
    bool CategoryExists(std::int32_t CatId);

    // Verifies and repairs MAPCAT, CATEGORY and CONTROL, giving a table that
    // lost its indexes both of them again; True when all three are usable.
    bool VerifyTables(repair::TParadoxRepair& Repairer);
    // Deletes every category that no model uses.
    void PackCategories();
    // Packs the three tables; True when all three succeeded.
    bool RegenerateTables(repair::TParadoxRepair& Repairer);

    // The neighbours the control values ask whether an item still lies in a
    // group; the work database connects them.
    // The group of the item as its topology row says (0 without a row).
    std::function<std::int32_t(std::int32_t MapId, std::int32_t ElmId)> ItemGroupOf;
    TGrpTableInterface* GroupTable = nullptr;
    // The identity number of the project the table belongs to.
    std::function<std::int32_t()> ProjectDatabaseId;
    // Old item and group ids to the target's, for the export.
    std::function<std::int32_t(std::int32_t OldId)> ItemIdMapper;
    std::function<std::int32_t(std::int32_t OldId)> GroupIdMapper;

protected:
    // The id a new category is first tried with: the highest id + 1, at least 1.
    virtual std::int32_t ProposeCategoryId();

private:
    void Prepare(pdx::TTable& Table);
    // The item lies in the group or above it (in one of its parents, or in
    // the main group).
    bool ItemInGroup(std::int32_t MapId, std::int32_t GrpId, std::int32_t ElmId);
    bool FindControl(std::int32_t MapId, std::int32_t CatId, std::int32_t GrpId,
                     std::int32_t ElmId);
    void WriteControl(const TControlInfo& Info);
    std::int32_t OwnDatabaseId();
    // The control values whose leading key fields are Prefix.
    std::vector<std::unique_ptr<TControlInfo>> ReadControlValues(const pdx::TKey& Prefix);
    std::vector<std::int32_t> MapCategoryIds(std::int32_t MapId);
    qarn::TZtStringList* NamedCategories(const std::vector<std::int32_t>& CatIds);
    std::int32_t FindExportTarget(std::int32_t CatId, int Mode, TCtlTable& Target);

    pdx::TTable Category;
    pdx::TTable MapCat;
    pdx::TTable Control;
    std::unique_ptr<pdx::TTable> Iteration;
};

} // namespace db50
