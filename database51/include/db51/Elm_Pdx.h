// The element table: the items of each model in the blob table "ELEMENTS" of
// the model folder, one element blob per item under the item's id. Item ids
// are unique in the whole project: they come from the project's id counter.
// The table also owns the project's result tables and passes the per-model
// open and close on to them.
#pragma once

#include "contracts/db51/Elm_Intf.h"
#include "contracts/db51/Map_Intf.h"
#include "db51/BlobTable.h"
#include "db51/EDStreamer.h"
#include "db51/ElmResults.h"
#include "db51/TableDatabase.h"
#include "qarn/L_IdList.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace db51 {

class TElmTable : public TElmTableInterface {
public:
    // Called when an item is deleted (model id, item id), to drop its control values.
    using TDeleteItemEvent = std::function<void(std::int32_t mapId, std::int32_t itemId)>;

    // Without results the table makes the project's own result tables.
    TElmTable(TTableDatabase& database, TMapTableInterface& mapTable,
              std::unique_ptr<TElementResults> results = nullptr);
    ~TElmTable() override;
    TElmTable(const TElmTable&) = delete;
    TElmTable& operator=(const TElmTable&) = delete;

    TResTableInterface* GetResTable() override;
    // Item operations need the model opened with OpenMap; on another model
    // they raise the list index error.
    std::int32_t GetItemIdAt(std::int32_t mapId, int index) override;
    // 0 for entries that are no model.
    int GetItemCount(std::int32_t mapId) override;
    // Opens a model's items (raising when they are open already), then its results.
    bool OpenMap(std::int32_t mapId) override;
    void CloseMap(std::int32_t mapId) override;
    void CreateMap(std::int32_t mapId) override;
    void CopyMap(std::int32_t sourceMapId, std::int32_t targetMapId) override;
    void DeleteMap(std::int32_t mapId) override;
    qarn::TLongIntListCom* GetItemIds(std::int32_t mapId) override;
    bool ItemExists(std::int32_t mapId, std::int32_t id) override;
    // A new element (id 0) draws its id from the project's counter; an
    // element that comes with an id raises the counter past it.
    std::int32_t SaveItem(std::int32_t mapId, morvane::TElementData* element) override;
    morvane::TElementData* LoadItem(std::int32_t mapId, std::int32_t id) override;
    // Deletes the item's blob, then tells OnDeleteItem, also for an id not stored.
    void DeleteItem(std::int32_t mapId, std::int32_t id) override;

    // The project-level work, passed on to the result tables.
    void CreateResultTable();
    void OpenTables();
    void CloseTables();
    void FlushTables();
    // Deletes the element file of every model and the result tables.
    void DeleteTables();
    // Packs the element file of every model, reporting each to the repair
    // run's log, and regenerates the result tables; refused while a model is open.
    bool Pack(repair::TParadoxRepair& repair);
    bool Verify(repair::TParadoxRepair& repair);
    // Copies every item of this project's model srcMapId into dstDatabase's
    // model dstMapId (both open) through a TElementExporter; answers its new
    // list of old item id -> new item id (object), which the caller releases.
    qarn::TLongIntListCom* ExportItems(std::int32_t srcMapId, std::int32_t dstMapId,
                                       TDataTypesbaseInterface& dstDatabase);
    virtual void Release();

    bool IsMapOpen(std::int32_t mapId) const { return open_.count(mapId) != 0; }

    TDeleteItemEvent OnDeleteItem;

private:
    std::filesystem::path ElementPath(std::int32_t mapId);
    // A new blob table on the model's element file whose progress goes to the
    // host's status line; raises while the model is open.
    std::unique_ptr<TBinaryTable> CreateElementTable(std::int32_t mapId);
    // The open table of the model; the list index error when it is not open.
    TBinaryTable& ModelTable(std::int32_t mapId);
    void CloseElementTables();

    TTableDatabase& database_;
    TMapTableInterface& mapTable_;
    std::map<std::int32_t, std::unique_ptr<TBinaryTable>> open_;
    std::unique_ptr<TElementResults> results_;
    TElementDataStreamer streamer_;
    std::int32_t progressHandle_ = -1;
};

// The element table as other deliverables reach it (the project object's
// GetElmTable): each slot calls the table and lets no exception out. A
// failure is answered by the slot's result (SaveItem 0, as no stored item
// has id 0; LoadItem null; ItemExists and OpenMap false; counts and ids 0;
// GetItemIds an empty list) and handed to onFailure with its reason, so that
// the project object answers its next model close and its close with
// failure and shows that reason once. The library's own code calls the
// table itself, which raises as described above.
class TElmTableSlots : public TElmTableInterface {
public:
    using TFailureEvent = std::function<void(const std::string& reason)>;

    TElmTableSlots(TElmTable& table, TFailureEvent onFailure)
        : table_(table), onFailure_(std::move(onFailure)) {}

    // The table itself, for the library's own work, which stops at the
    // first failure.
    TElmTable& Table() { return table_; }

    TResTableInterface* GetResTable() override;
    std::int32_t GetItemIdAt(std::int32_t mapId, int index) override;
    int GetItemCount(std::int32_t mapId) override;
    bool OpenMap(std::int32_t mapId) override;
    void CloseMap(std::int32_t mapId) override;
    void CreateMap(std::int32_t mapId) override;
    void CopyMap(std::int32_t sourceMapId, std::int32_t targetMapId) override;
    void DeleteMap(std::int32_t mapId) override;
    qarn::TLongIntListCom* GetItemIds(std::int32_t mapId) override;
    bool ItemExists(std::int32_t mapId, std::int32_t id) override;
    std::int32_t SaveItem(std::int32_t mapId, morvane::TElementData* element) override;
    morvane::TElementData* LoadItem(std::int32_t mapId, std::int32_t id) override;
    void DeleteItem(std::int32_t mapId, std::int32_t id) override;

private:
    // Runs work; false after onFailure_ was told why work raised.
    template <typename TWork> bool Guard(TWork&& work);

    TElmTable& table_;
    TFailureEvent onFailure_;
};

// Copies the items of a model into a model of another project. Each item gets
// a new id from the target project, or the id it had there when the model
// came from the target project earlier; links between the copied items follow
// the new ids, and links to items outside the model are cleared, since those
// items are not in the target. The target model keeps the exchange
// bookkeeping ("DBExport" and its ".eid" file) that lets a later copy back
// restore the ids.
class TElementExporter {
public:
    TElementExporter();
    TElementExporter(const TElementExporter&) = delete;
    TElementExporter& operator=(const TElementExporter&) = delete;

    // Both models must be open. Answers a new unsorted list, in ascending old
    // id order, of every copied item's old id with its new id as the object;
    // the caller releases it. An item that does not read back is skipped.
    // Raises when the target refuses a write, leaving what was copied so far.
    qarn::TLongIntListCom* Export(std::int32_t srcMapId, std::int32_t dstMapId,
                                  TDataTypesbaseInterface& dstDatabase,
                                  TDataTypesbaseInterface& srcDatabase);

private:
    // Fills the restore map from the source model's bookkeeping when it came
    // from the target project; drops bookkeeping that does not read.
    void ReadEarlierExchange();
    void CopyItems(TExchangeIDList& pairs);
    void FixLinks();
    // Leaves the bookkeeping on the target model: the exchange of this copy,
    // or none when the items went back to the project they came from.
    void LeaveExchange(TExchangeInfo& exchange);

    std::int32_t srcMapId_ = 0;
    std::int32_t dstMapId_ = 0;
    TDataTypesbaseInterface* srcDatabase_ = nullptr;
    TDataTypesbaseInterface* dstDatabase_ = nullptr;
    // New ids of copied items that carry a link.
    qarn::TLongIntListCom linkedItems_;
    // Old item id -> new item id.
    qarn::TLongIntListCom idMap_;
    // Source item id -> the id the item had in the target project.
    qarn::TLongIntListCom restoreMap_;
};

} // namespace db51
