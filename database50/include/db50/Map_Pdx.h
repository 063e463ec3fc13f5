// The model tree of a 5.0 project: the table MAP with one row per entry
// (top-level entry, folder, model), the table PERIOD with five period rows
// per entry, and per model folder the header file "MAPINFO.DAT" and the
// ground-model file "GROUNDINFO.DAT". A model's record is merged from its MAP
// row, its header file and its PERIOD rows.
//
// The MAP row wins for DESC, PARENTID, MAPTYPE, LOCKED and METHODID. Period
// rows are matched by MAPID and INDEX, so a model with missing rows gets the
// method's defaults for them and never another model's; saving completes
// missing rows. The walks up and down the tree keep a set of the ids met, so
// a parent cycle in damaged data ends them. A header that cannot be opened
// reports last error 4 through OnLastError, which the work database wires.
#pragma once

#include "contracts/db50/GenInfo.h"
#include "contracts/db50/Map_Intf.h"
#include "db50/MapMapTable.h"
#include "db50/PdxTools.h"
#include "db50/TableBase.h"
#include <pdx/Table.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace qarn {
class TLongIntListCom;
}
namespace repair {
class TParadoxRepair;
}

namespace db50 {

// Kinds of entry in MAPTYPE.
enum TMapType : std::uint8_t {
    mtTopMap = 0,
    mtFolder = 1,
    mtModel = 2,
};

class TMapTable : public TMapTableInterface, public TZtTableBase {
public:
    static constexpr char kMapTableName[] = "MAP";
    static constexpr char kPeriodTableName[] = "PERIOD";
    static constexpr char kGroundInfoFileName[] = "GROUNDINFO.DAT";
    // The last error the work database reports when a model's header file
    // could not be opened.
    static constexpr std::uint8_t kHeaderUnreadable = 4;
    // The import date stored for a model saved without one, and for a row
    // whose import date does not read.
    static constexpr double kNoImportDate = 2.75;

    explicit TMapTable(TTableDatabase* database);
    ~TMapTable() override;

    void CreateTable() override;
    void OpenTable() override;
    bool OpenExclusive() override;
    void CloseTable() override;
    void FlushTable() override;
    void RefreshTable() override;
    void DeleteTable() override;
    // Reads the model's header file; mode 1 shares it with other readers,
    // any other mode takes it for sole use. False when the model is open
    // here already, or when the header cannot be opened (OnLastError then
    // gets kHeaderUnreadable).
    bool OpenMap(std::int32_t mapId, int mode) override;
    void CloseMap(std::int32_t mapId) override;
    void CreateMap(std::int32_t mapId) override;
    void CopyMap(std::int32_t srcMapId, std::int32_t dstMapId) override;
    // Removes the model's MAP and PERIOD rows and its header and ground-model
    // files.
    void DeleteMap(std::int32_t mapId) override;
    void ExportMap(std::int32_t mapId, std::int32_t newMapId, std::int32_t reserved,
                   TDataTypesbaseAbstract* targetDatabase) override;

    std::int32_t GetMethodId(std::int32_t mapId) override;
    // Adds a MAP row with the next free id, the model folder with its header
    // file and the five period rows; answers the new id.
    std::int32_t AddMap(TMapInfo* mapInfo) override;
    void SaveMapInfo(std::int32_t mapId, TMapInfo* mapInfo) override;
    TMapInfo* GetMapInfo(std::int32_t mapId, bool& found) override;
    bool HasMaps() override;
    std::uint8_t GetMapType(std::int32_t mapId) override;
    bool MapInfoFileExists(std::int32_t mapId) override;
    // A model that is not open here counts as locked, without a reason.
    bool IsMapLocked(std::int32_t mapId, std::string& reason) override;
    void GetMapName(std::int32_t mapId, std::string& name) override;
    std::int32_t GetParentId(std::int32_t mapId) override;
    // The top-level entry above mapId; 0 when mapId has no row. A parent
    // chain that runs in a circle ends at the last entry before it repeats.
    std::int32_t GetRootId(std::int32_t mapId) override;
    void MarkMapChanged(std::int32_t mapId) override;
    void SaveGroundInfo(std::int32_t mapId, TGroundInfo* groundInfo) override;
    TGroundInfo* LoadGroundInfo(std::int32_t mapId) override;
    // Null when count < 1 or the model has no row.
    qarn::TLongIntListCom* ReserveKidIds(std::int32_t mapId, std::int32_t count) override;
    // Writes entry i into the row with INDEX i, adding the rows that are
    // missing.
    void SavePeriodInfo(std::int32_t mapId, const TPeriodInfo& periods) override;
    // Reads the model's rows by their INDEX; an entry without a row gets the
    // method's default. False, with every entry the method's default, when
    // the model has no period row at all.
    bool GetPeriodInfo(std::int32_t mapId, TPeriodInfo& periods) override;
    // An entry met twice (a circle in damaged data) is listed and walked once.
    qarn::TLongIntListCom* GetMapTreeIds(std::int32_t parentId) override;
    TMapList* GetFolders(std::int32_t parentId) override;
    TMapList* GetModels(std::int32_t parentId) override;
    TMapList* GetTopMaps() override;
    // Model: "model - folder - top"; folder: "folder - top"; top entry:
    // "top - top".
    void GetMapFullName(std::int32_t mapId, std::string& name) override;
    // Asks the model object, opening the model for sole use when it is not
    // open, so that the answer is that of the file as it is now.
    THeaderFill GetHeaderFill(std::int32_t mapId, std::string& firstDefault) override;

    // Whether MAP holds a row for mapId.
    bool MapExists(std::int32_t mapId);
    // Every child of parentId, of any kind, in MAPPARNT order.
    TMapList* GetChildren(std::int32_t parentId);
    std::int32_t GetLastKid(std::int32_t mapId);
    void SetLastKid(std::int32_t mapId, std::int32_t value);
    std::int32_t AddMapWithLastKid(TMapInfo* mapInfo, std::int32_t lastKid);
    // The model imported from model orgMapId of project dbaseId: orgMapId
    // itself for this project; else the row of that origin with impDate, or
    // the last row of that origin, or 0.
    std::int32_t FindImportedMap(std::int32_t dbaseId, std::int32_t orgMapId, double impDate);
    // Copies mapId's period rows to target as the periods of newMapId.
    void ExportPeriods(std::int32_t mapId, std::int32_t newMapId, TMapTableInterface& target);
    // The repair engine's verification of MAP and PERIOD (both always run).
    bool VerifyTables(repair::TParadoxRepair& repairer);
    // The same, and a table left without its indexes gets them again.
    bool RepairTables(repair::TParadoxRepair& repairer);
    // Forgets every open model.
    void FreeMaps();

    // Receives the work database's last error for a model operation; the
    // work database wires it when it makes the table.
    std::function<void(std::uint8_t code)> OnLastError;

private:
    class TModelUse;

    void PrepareTable(pdx::TTable& table);
    bool FindMap(std::int32_t mapId);
    TMapList* ListRange(const std::string& indexName, std::int32_t key, int mapType);
    std::int32_t InsertMapRow(const TMapInfo& mapInfo);
    void WriteMapRow(const TMapInfo& mapInfo);
    TMapMapTable* OpenModel(std::int32_t mapId);
    // The model object of mapId closed last in this project folder, or a new one.
    std::unique_ptr<TMapMapTable> TakeClosedModel(std::int32_t mapId);
    std::filesystem::path ModelFile(std::int32_t mapId, const char* fileName);
    std::int32_t ProjectDatabaseId();

    pdx::TTable mapData_;
    TSearchKey mapKey_; // FindMap's
    pdx::TTable periodData_;
    std::map<std::int32_t, std::unique_ptr<TMapMapTable>> openMaps_;
    // Model objects closed, kept with the header they read: opened again,
    // each reads its header anew only where it may have changed.
    std::map<std::int32_t, std::unique_ptr<TMapMapTable>> closedMaps_;
};

} // namespace db50
