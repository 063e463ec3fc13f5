// The result tables of a 5.0 project: the per-model tables of the shared core
// in the 5.0 variant (period 0 first, shared or exclusive opens, no file
// check) and the 5.0 grid results. The 5.0 element table owns the object.
#pragma once

#include "contracts/db50/Res_Intf.h"
#include "db50/TableBase.h"
#include "gridres/BinGrRes.h"
#include "restables/MapResTable.h"
#include <pdx/TableDefs.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

namespace repair {
class TParadoxRepair;
}

namespace db50 {

class TResTable : public TResTableInterface, public TZtTableBase {
public:
    // The receiver's kid count: the number of points of a grid receiver.
    using TKidCount = std::function<std::int32_t(std::int32_t mapId, std::int32_t receiverId)>;
    // Maps an item id of this project to its id in the export's target.
    using TTranslateId = std::function<std::int32_t(std::int32_t id)>;
    // The result table of another project, or null when it has none.
    using TTargetResults = std::function<TResTable*(TDataTypesbaseAbstract* target)>;

    TResTable(TTableDatabase* database, TKidCount kidCount);
    ~TResTable() override;

    // The tables are per model.
    void CreateTable() override {}
    void OpenTable() override {}
    bool OpenExclusive() override { return true; }
    void CloseTable() override {}
    void DeleteTable() override {}
    void FlushTable() override;
    void RefreshTable() override;

    // With mode 0 the model's tables are held exclusively (False when another
    // session has them); any other mode opens them shared. Without model
    // results nothing is opened or made, and the model counts as opened.
    bool OpenMap(std::int32_t mapId, int mode) override;
    // Whether OpenMap opens (and, where they are missing, makes) a model's
    // result tables; set by default.
    void SetModelResults(bool wanted) { modelResults_ = wanted; }
    void CloseMap(std::int32_t mapId) override;
    void CreateMap(std::int32_t mapId) override;
    void CopyMap(std::int32_t srcMapId, std::int32_t dstMapId) override;
    void DeleteMap(std::int32_t mapId) override;
    // Copies the model's transmissions into newMapId of the target project,
    // with ids translated; runs only while OnTranslateId and OnTargetResults
    // are set.
    void ExportMap(std::int32_t mapId, std::int32_t newMapId, std::int32_t reserved,
                   TDataTypesbaseAbstract* targetDatabase) override;

    bool ReadTransmission(std::int32_t mapId, std::int32_t receiverId, std::int32_t sourceId,
                          TTransmissionRec& record) override;
    void DeleteReceiverTransmissions(std::int32_t mapId, std::int32_t receiverId) override;
    void WriteSourceResult(const TSourceResultRec& record) override;
    bool ReadSourceResult(TSourceResultRec& record) override;
    void WriteGroupResult(const TGroupResultRec& record) override;
    bool ReadGroupResult(TGroupResultRec& record) override;
    plat::TStream* GetGridResults(std::int32_t mapId, std::int32_t receiverId,
                                  std::int32_t groupId) override;
    bool ReadGridResult(TGridResultRec& record) override;
    bool WriteGridResult(const TGridResultRec& record) override;

    void WriteTransmission(const TTransmissionRec& record);
    void DeleteSourceTransmissions(std::int32_t mapId, std::int32_t sourceId);
    void ClearTransmissions(std::int32_t mapId);
    std::int32_t GetTransmissionCount(std::int32_t mapId);
    // Empties the source and group results while the model has no
    // transmission; the grid results stay.
    void ClearResultsWithoutTransmissions(std::int32_t mapId);
    void ClearGroupResults(std::int32_t mapId);
    void ClearResults(std::int32_t mapId);
    void DeleteReceiverResults(std::int32_t mapId, std::int32_t receiverId);
    void DeleteSourceResults(std::int32_t mapId, std::int32_t sourceId);
    void DeleteGroupResults(std::int32_t mapId, std::int32_t groupId);
    bool VerifyResultTables(repair::TParadoxRepair& repair);
    bool RegenerateResultTables(repair::TParadoxRepair& repair);

    bool IsMapOpen(std::int32_t mapId) const { return models_.count(mapId) != 0; }

    TTranslateId OnTranslateId;
    TTargetResults OnTargetResults;

private:
    class TSelectIndexDisplay : public pdx::TSelectIndexUi {
    public:
        void BeginBusy() override;
        void EndBusy() override;
        std::string GetStatusText() override;
        void SetStatusText(const std::string& text) override;
        void ShowMessage(const std::string& messageString) override;
    };

    restables::TMapResTable* Model(std::int32_t mapId);
    gridres::TBinResults* Grid(std::int32_t mapId);
    std::filesystem::path ModelFolder(std::int32_t mapId);

    TKidCount kidCount_;
    TSelectIndexDisplay display_;
    std::map<std::int32_t, std::unique_ptr<restables::TMapResTable>> models_;
    std::map<std::int32_t, std::unique_ptr<gridres::TBinResults>> gridResults_;
    bool modelResults_ = true;
};

} // namespace db50
