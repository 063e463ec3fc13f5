// The control-value table: the categories and control values of each model in
// the blob table "CONTROL" of the model folder, one blob per category or
// control value, told apart by the block's tag. Both draw their ids from the
// one id sequence of the file. The records of every open model are kept in
// memory; each change is written through at once.
#pragma once

#include "contracts/db51/Ctl_Intf.h"
#include "contracts/db51/Map_Intf.h"
#include "db51/BlobTable.h"
#include "db51/TableDatabase.h"
#include "qarn/L_BinStreamer.h"
#include "qarn/ReleasePtr.h"

#include <cstdint>
#include <map>
#include <memory>

namespace db51 {

class TCtlTable : public TCtlTableInterface {
public:
    TCtlTable(TTableDatabase& database, TMapTableInterface& mapTable);
    ~TCtlTable() override;
    TCtlTable(const TCtlTable&) = delete;
    TCtlTable& operator=(const TCtlTable&) = delete;

    // Packs the control file of every model; refused while a model is open.
    void Pack() override;
    // Loads the model's categories and control values (a model only).
    bool OpenMap(std::int32_t mapId) override;
    void CloseMap(std::int32_t mapId) override;
    void CreateMap(std::int32_t mapId) override;
    void CopyMap(std::int32_t sourceMapId, std::int32_t targetMapId) override;
    // Deletes the model's control file; refused while the model is open.
    void DeleteMap(std::int32_t mapId) override;
    // A new control value (Id 0) gets the next id of the file; one that comes
    // with an id keeps it. Raises for an id already in the model.
    void AddControlValue(std::int32_t mapId, TControlInfo* info) override;
    void DeleteControlValue(std::int32_t mapId, std::int32_t id) override;
    TControlInfo* GetControlValue(std::int32_t mapId, std::int32_t id) override;
    void SaveControlValue(std::int32_t mapId, TControlInfo* info) override;
    // The lowest id among the control values of that category, item and group.
    bool FindControlValue(std::int32_t mapId, std::int32_t categoryId, std::int32_t itemId,
                          std::int32_t groupId, std::int32_t& id) override;
    qarn::TLongIntListCom* GetControlValueIds(std::int32_t mapId) override;
    std::int32_t AddCategory(std::int32_t mapId, TCategoryInfo* category) override;
    // Removes the category with its control values; raises the list's index
    // error for an unknown category.
    void DeleteCategory(std::int32_t mapId, std::int32_t categoryId) override;
    TCategoryInfo* GetCategory(std::int32_t mapId, std::int32_t categoryId) override;
    void SaveCategory(std::int32_t mapId, std::int32_t categoryId,
                      TCategoryInfo* category) override;
    bool HasCategories(std::int32_t mapId) override;
    qarn::TLongIntListCom* GetCategoryIds(std::int32_t mapId) override;
    qarn::TLongIntListCom* GetGroupCategoryIds(std::int32_t mapId, std::int32_t groupId) override;
    void DeleteItemControlValues(std::int32_t mapId, std::int32_t itemId) override;
    void DeleteGroupControlValues(std::int32_t mapId, std::int32_t groupId) override;
    qarn::TLongIntListCom* GetCategoryItemIds(std::int32_t mapId, std::int32_t categoryId,
                                              std::int32_t groupId) override;
    TModelControlData* GetModelControlData(std::int32_t mapId) override;
    virtual void Release();

    // A new blob table on the model's control file; raises while the model is open.
    std::unique_ptr<TBinaryTable> CreateControlTable(std::int32_t mapId);
    // Deletes the control file of every model.
    void DeleteAllControlFiles();
    // Saves the model's categories, the control values of its groups and
    // those of the items that itemIdMap maps (old item id -> new item id as
    // the entry's object) into target's model targetMapId under their own ids.
    void ExportControlValues(std::int32_t mapId, std::int32_t targetMapId,
                             qarn::TLongIntListCom& itemIdMap, TCtlTableInterface& target);

    bool IsMapOpen(std::int32_t mapId) const { return models_.count(mapId) != 0; }

private:
    struct TOpenModel {
        TOpenModel();
        ~TOpenModel();
        TOpenModel(TOpenModel&&) = default;

        std::unique_ptr<TBinaryTable> Table;
        qarn::TReleasePtr<TControlInfoList> ControlValues;
        // Category id -> TCategoryInfo, owned by this model entry.
        std::unique_ptr<qarn::TLongIntListCom> Categories;
    };

    TOpenModel& Model(std::int32_t mapId);
    void LoadRecords(TOpenModel& model);
    void DecodeBlob(TOpenModel& model, TBlobData& blob);
    void WriteControlValue(TBinaryTable& table, TControlInfo& info);
    void WriteCategory(TBinaryTable& table, TCategoryInfo& category);
    // Deletes the control values that match picks, highest id first.
    template <class Match> void DeleteControlValues(TOpenModel& model, Match&& match);

    TTableDatabase& database_;
    TMapTableInterface& mapTable_;
    std::map<std::int32_t, TOpenModel> models_;
    qarn::TBinaryStreamer streamer_;
};

} // namespace db51
