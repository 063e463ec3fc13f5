// The program's client layer over the 5.1 database library: the database
// wrapper over the library's project object, which loads a model's items
// into the 5.1 element cache when it opens the model and repairs what it
// finds wrong there, and the element-table wrapper through which every
// client loads, saves and deletes a 5.1 model's items.
#pragma once

#include "contracts/db51/Res_Intf.h"
#include "contracts/db51/db_intf.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace db51 {
class TCtlTableInterface;
class TElmTableInterface;
class TGrpTableInterface;
class TMapInfo;
class TMapTableInterface;
} // namespace db51

namespace plat {
class TObjectArena;
}

namespace plat::ui {
class TUiHost;
}

namespace morvane {

class TCalculationMethod;
class TElementData;
class TElementDataList;
class THubMethod;
class TStatusLineAbstract;
class TZTaElement;

// Item state bits the wrappers read.
enum : std::uint8_t {
    isElmInfo = 0x01,
    isGroupChanged = 0x40,
    isKidIdsToRenumber = 0x80,
    isDeleting = 0xFF,
};

using TElmTableChanged = std::function<void(db51::TElmTableInterface*)>;

class TElmTableWrapper {
public:
    // Registers with the hub for the active model and hooks SetTable to
    // tableChanged.
    explicit TElmTableWrapper(TElmTableChanged& tableChanged);
    ~TElmTableWrapper();
    TElmTableWrapper(const TElmTableWrapper&) = delete;
    TElmTableWrapper& operator=(const TElmTableWrapper&) = delete;

    void SetTable(db51::TElmTableInterface* table) { table_ = table; }
    void SetActiveModel(std::int32_t mapId) { activeModelId_ = mapId; }
    // Gives up the held application element.
    void ReleaseModelElement();

    db51::TResTableInterface* GetResTable();
    void ClearGroupResults(std::int32_t mapId);
    void ClearResults(std::int32_t mapId);
    void WriteTransmission(const db51::TTransmissionRec& record);
    std::int32_t GetItemIdAt(std::int32_t mapId, int index);
    int GetItemCount(std::int32_t mapId);
    // Room in the cache for count more items of the model, for a caller
    // about to store them.
    void ReserveItems(std::int32_t mapId, int count);
    // The arena the model's items are best made in; see
    // TMapsBuffer::ModelArena.
    plat::TObjectArena& ModelArena(std::int32_t mapId);
    // New lists of cached items in id order; the caller releases the list.
    TElementDataList* GetModelItems(std::int32_t mapId);
    TElementDataList* GetItemsOfType(std::int32_t mapId, std::uint16_t type);
    TElementDataList* GetItemsInGroup(std::int32_t mapId, std::int32_t groupId);
    TElementDataList* GetItemsOfTypeInGroup(std::int32_t mapId, std::int32_t groupId,
                                            std::uint16_t type);

    // The cached item (kids by their negative id); else the stored item read
    // into the cache and checked by the model's method. Null when absent.
    TElementData* LoadItem(std::int32_t mapId, std::int32_t id);
    // Stores a changed or new item (a new item receives its id), first
    // deleting the results the change makes invalid and giving kids a free
    // id range. The cache owns item afterwards, unless it already held
    // another object for the id: that object takes over item's data and item
    // stays the caller's. Raises EWriteError when the library did not store
    // the item (the library keeps the reason for the project's close).
    std::int32_t SaveItem(std::int32_t mapId, TElementData* item);
    // As SaveItem, for an item new to a model that the caller made and has
    // written no results to since: such a model has none to delete. Answers
    // the object the cache keeps for the stored id: item itself, unless the
    // cache held another object for the id.
    TElementData* SaveItemOfNewModel(std::int32_t mapId, TElementData* item);
    // Deletes a stored item; items that linked to it lose the link and are
    // stored again.
    void DeleteItem(std::int32_t mapId, std::int32_t id);

    void ClearItemResults(std::int32_t mapId, TElementData* item);
    void RenumberKids(std::int32_t mapId, TElementData* item);
    void UpdateModelElement();

    std::int32_t ActiveModelId() const { return activeModelId_; }

private:
    void CheckLoadedItem(std::int32_t mapId, TElementData* item);
    // The object the cache keeps for item's id; null when item, unchanged
    // and with an id, needed no store.
    TElementData* Store(std::int32_t mapId, TElementData* item, bool clearResults);

    db51::TElmTableInterface* table_ = nullptr;
    std::int32_t currentModelId_ = 0;
    std::int32_t activeModelId_ = 0;
    TZTaElement* modelElement_ = nullptr;
    TCalculationMethod* method_ = nullptr;
    std::unique_ptr<THubMethod> hubMethod_;
};

class TDataTypesbaseWrapper {
public:
    // Borrows the library's project object database (it lives until the
    // process ends) and the 5.1 status line statusLine for the progress of
    // opening a model and saving items.
    TDataTypesbaseWrapper(db51::TDataTypesbaseInterface* database, TStatusLineAbstract* statusLine);
    ~TDataTypesbaseWrapper();
    TDataTypesbaseWrapper(const TDataTypesbaseWrapper&) = delete;
    TDataTypesbaseWrapper& operator=(const TDataTypesbaseWrapper&) = delete;

    db51::TCtlTableInterface* GetCtlTable();
    db51::TGrpTableInterface* GetGrpTable();
    db51::TMapTableInterface* GetMapTable();
    // Null while the library has no element table.
    TElmTableWrapper* GetElmTable();
    std::filesystem::path GetProjectPath();
    bool CreateNewDatabase(const std::filesystem::path& path, const std::string& description);
    bool Compress(const std::filesystem::path& path);
    std::int32_t AddModel(db51::TMapInfo& mapInfo);
    std::filesystem::path GetModelFolder(std::int32_t mapId);
    bool Open(const std::filesystem::path& path);
    bool Close();
    // Opens the model and loads its items into the cache, repairs
    // overlapping kid ranges and asks about items far from the model.
    bool OpenModel(std::int32_t mapId);
    bool CloseModel(std::int32_t mapId);
    // False when kid ranges overlapped and were repaired.
    bool RepairKidIds(std::int32_t mapId);
    void CheckItemPositions(std::int32_t mapId);

    db51::TDataTypesbaseInterface* Database() const { return database_; }
    TStatusLineAbstract* StatusLine() const { return statusLine_; }

private:
    db51::TDataTypesbaseInterface* database_;
    TStatusLineAbstract* statusLine_;
    TElmTableChanged tableChanged_;
    std::unique_ptr<TElmTableWrapper> elmTable_;
};

// The program's 5.1 database wrapper; null until the library is bound.
extern TDataTypesbaseWrapper* Database51;

// Binds the 5.1 library: a new project object, Database51 over it, then the
// library's status line and application.
void BindDatabase51(TStatusLineAbstract* statusLine, plat::ui::TUiHost* application);
// Undoes BindDatabase51: the library lets go of the status line and the
// application, and the project object and Database51 are released.
void UnbindDatabase51();

} // namespace morvane
