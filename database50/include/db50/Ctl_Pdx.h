// The control-value tables of a 5.0 project, all in the project folder: the
// project's categories (CATEGORY), the categories each model uses (MAPCAT)
// and the control values, five levels per model, category, group and item
// (CONTROL). A control value counts only while its item lies in its group or
// above it.
//
// Two neighbours answer whether that holds: ItemGroupOf (the group of the
// item's topology row) and GroupTable (IsSubGroupOf); the project's identity
// number comes through ProjectDatabaseId. The tables raise while not
// connected. DeleteMap runs its DELETE statements through the local SQL.
// AddCategory tries again only on a key violation, at most
// kCategoryInsertAttempts times. A category without an origin (DBASEID or
// ORGCATID 0) is translated to no category, as item origins are. ExportMap
// reaches the target project's table through its project object
// (src/ExportTarget.h) and ExportControlValues does the copying on it.
#pragma once

#include "contracts/db50/Ctl_Intf.h"
#include "contracts/db50/GenInfo.h"
#include "db50/ExportJournal.h"
#include "db50/TableBase.h"
#include <pdx/Table.h>

#include <cstdint>
#include <functional>
#include <memory>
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

class TCtlTable : public TCtlTableInterface, public TZtTableBase {
public:
    static constexpr char kCategoryTable[] = "CATEGORY";
    static constexpr char kMapCatTable[] = "MAPCAT";
    static constexpr char kControlTable[] = "CONTROL";
    // How often a new category is inserted before a key taken by another
    // session ends the attempt.
    static constexpr int kCategoryInsertAttempts = 100;

    explicit TCtlTable(TTableDatabase* database);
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
    void CopyMap(std::int32_t srcMapId, std::int32_t dstMapId) override;
    // Removes the model's MAPCAT and CONTROL rows; the categories stay.
    void DeleteMap(std::int32_t mapId) override;
    // ExportControlValues into the target project's control-value table,
    // which must be a TCtlTable.
    void ExportMap(std::int32_t mapId, std::int32_t newMapId, std::int32_t reserved,
                   TDataTypesbaseAbstract* targetDatabase) override;

    std::int32_t AddCategory(const std::string& name) override;
    void DeleteCategory(std::int32_t catId) override;
    void GetCategoryName(std::int32_t catId, std::string& name) override;
    void SetCategoryName(std::int32_t catId, const std::string& name) override;
    std::int32_t TranslateCategoryId(std::int32_t databaseId, std::int32_t orgCatId) override;
    void AddMapCategory(std::int32_t mapId, std::int32_t catId) override;
    void DeleteMapCategory(std::int32_t mapId, std::int32_t catId) override;
    void AddControlValue(const TControlInfo* info) override;
    void DeleteControlValue(std::int32_t mapId, std::int32_t catId, std::int32_t grpId,
                            std::int32_t elmId) override;
    bool ControlValueExists(std::int32_t mapId, std::int32_t catId, std::int32_t grpId,
                            std::int32_t elmId) override;
    void DeleteItemControlValues(std::int32_t mapId, std::int32_t elmId) override;
    void DeleteGroupControlValues(std::int32_t mapId, std::int32_t grpId) override;
    TControlInfo* GetControlValue(std::int32_t mapId, std::int32_t catId, std::int32_t grpId,
                                  std::int32_t elmId) override;
    void SaveControlValue(const TControlInfo* info) override;
    bool HasCategories(std::int32_t mapId) override;
    qarn::TZtStringList* GetMapCategories(std::int32_t mapId) override;
    qarn::TZtStringList* GetGroupCategories(std::int32_t mapId, std::int32_t grpId) override;
    qarn::TLongIntListCom* GetCategoryItemIds(std::int32_t mapId, std::int32_t catId,
                                              std::int32_t grpId) override;
    std::int32_t CountCategoryControlValues(std::int32_t mapId, std::int32_t catId) override;
    std::int32_t FirstControlValue(std::int32_t mapId) override;
    bool NextControlValue(TControlInfo& info) override;
    void EndControlValues() override;

    // Copies the categories of model mapId, and their control values with
    // ids mapped through ItemIdMapper and GroupIdMapper, into target's model
    // newMapId, finding or adding each category there by mode: 0 by its
    // origin in this project, 1 by the target's category it came from, 2 by
    // its own origin.
    void ExportControlValues(std::int32_t mapId, std::int32_t newMapId, int mode,
                             TCtlTable& target);
    // Records where category catId came from; nothing when it is missing.
    void SetCategoryOrigin(std::int32_t catId, std::int32_t databaseId, std::int32_t orgCatId);
    bool CategoryExists(std::int32_t catId);

    // Verifies and repairs MAPCAT, CATEGORY and CONTROL, giving a table that
    // lost its indexes both of them again; True when all three are usable.
    bool VerifyTables(repair::TParadoxRepair& repairer);
    // Deletes every category that no model uses.
    void PackCategories();
    // Packs the three tables; True when all three succeeded.
    bool RegenerateTables(repair::TParadoxRepair& repairer);

    // The neighbours the control values ask whether an item still lies in a
    // group; the work database connects them.
    // The group of the item as its topology row says (0 without a row).
    std::function<std::int32_t(std::int32_t mapId, std::int32_t elmId)> ItemGroupOf;
    TGrpTableInterface* GroupTable = nullptr;
    // The identity number of the project the table belongs to.
    std::function<std::int32_t()> ProjectDatabaseId;
    // Old item and group ids to the target's, for the export.
    std::function<std::int32_t(std::int32_t oldId)> ItemIdMapper;
    std::function<std::int32_t(std::int32_t oldId)> GroupIdMapper;
    // When set, the export notes every category it adds to the target.
    TExportJournal* ExportJournal = nullptr;

protected:
    // The id a new category is first tried with: the highest id + 1, at least 1.
    virtual std::int32_t ProposeCategoryId();

private:
    void Prepare(pdx::TTable& table);
    // The item lies in the group or above it (in one of its parents, or in
    // the main group).
    bool ItemInGroup(std::int32_t mapId, std::int32_t grpId, std::int32_t elmId);
    bool FindControl(std::int32_t mapId, std::int32_t catId, std::int32_t grpId,
                     std::int32_t elmId);
    void WriteControl(const TControlInfo& info);
    std::int32_t OwnDatabaseId();
    // The control values whose leading key fields are prefix.
    std::vector<std::unique_ptr<TControlInfo>> ReadControlValues(const pdx::TKey& prefix);
    std::vector<std::int32_t> MapCategoryIds(std::int32_t mapId);
    qarn::TZtStringList* NamedCategories(const std::vector<std::int32_t>& catIds);
    std::int32_t FindExportTarget(std::int32_t catId, int mode, TCtlTable& target);
    std::int32_t AddExportedCategory(TCtlTable& target, const std::string& name);

    pdx::TTable category_;
    pdx::TTable mapCat_;
    pdx::TTable control_;
    std::unique_ptr<pdx::TTable> iteration_;
};

} // namespace db50
