// The result tables of a 5.0 project: the per-model tables of the shared core
// in the 5.0 variant (period 0 first, shared or exclusive opens, no file
// check) and the 5.0 grid results. The 5.0 element table owns the object.
#pragma once

#include "db50/Res_Intf.h"
#include "gridres/BinGrRes.h"
#include "restables/MapResTable.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <pdx/TableDefs.h>

namespace repair {
class TParadoxRepair;
}

namespace db50 {

class TResTable : public TResTableInterface {
public:
    // The receiver's kid count: the number of points of a grid receiver.
    using TKidCount = std::function<std::int32_t(std::int32_t MapId, std::int32_t ReceiverId)>;
    // Maps an item id of this project to its id in the export's target.
    using TTranslateId = std::function<std::int32_t(std::int32_t Id)>;
    // The result table of another project, or null when it has none.
    using TTargetResults = std::function<TResTable*(TDataTypesbaseAbstract* Target)>;

    TResTable(TDataTypesbaseAbstract* ADatabase, TKidCount KidCount);
    ~TResTable() override;

    // The tables are per model.
    void CreateTable() override {}
    void OpenTable() override {}
    bool OpenExclusive() override { return true; }
    void CloseTable() override {}
    void DeleteTable() override {}
    void FlushTable() override;
    void RefreshTable() override;

    // Mode 0 holds the model's tables exclusively (False when another session
    // has them); any other mode opens them shared.
    bool OpenMap(std::int32_t MapId, int Mode) override;
    void CloseMap(std::int32_t MapId) override;
    void CreateMap(std::int32_t MapId) override;
    void CopyMap(std::int32_t SrcMapId, std::int32_t DstMapId) override;
    void DeleteMap(std::int32_t MapId) override;
    // Copies the model's transmissions into NewMapId of the target project,
    // with ids translated; runs only while OnTranslateId and OnTargetResults
    // are set.
    void ExportMap(std::int32_t MapId, std::int32_t NewMapId, std::int32_t Reserved,
                   TDataTypesbaseAbstract* TargetDatabase) override;

    bool ReadTransmission(std::int32_t MapId, std::int32_t ReceiverId, std::int32_t SourceId,
                          TTransmissionRec& Record) override;
    void DeleteReceiverTransmissions(std::int32_t MapId, std::int32_t ReceiverId) override;
    void WriteSourceResult(const TSourceResultRec& Record) override;
    bool ReadSourceResult(TSourceResultRec& Record) override;
    void WriteGroupResult(const TGroupResultRec& Record) override;
    bool ReadGroupResult(TGroupResultRec& Record) override;
    plat::TStream* GetGridResults(std::int32_t MapId, std::int32_t ReceiverId,
                                  std::int32_t GroupId) override;
    bool ReadGridResult(TGridResultRec& Record) override;
    bool WriteGridResult(const TGridResultRec& Record) override;

    void WriteTransmission(const TTransmissionRec& Record);
    void DeleteSourceTransmissions(std::int32_t MapId, std::int32_t SourceId);
    void ClearTransmissions(std::int32_t MapId);
    std::int32_t GetTransmissionCount(std::int32_t MapId);
    // Empties the source and group results while the model has no
    // transmission; the grid results stay.
    void ClearResultsWithoutTransmissions(std::int32_t MapId);
    void ClearGroupResults(std::int32_t MapId);
    void ClearResults(std::int32_t MapId);
    void DeleteReceiverResults(std::int32_t MapId, std::int32_t ReceiverId);
    void DeleteSourceResults(std::int32_t MapId, std::int32_t SourceId);
    void DeleteGroupResults(std::int32_t MapId, std::int32_t GroupId);
    bool VerifyResultTables(repair::TParadoxRepair& Repair);
    bool RegenerateResultTables(repair::TParadoxRepair& Repair);

    bool IsMapOpen(std::int32_t MapId) const { return Models.count(MapId) != 0; }

    TTranslateId OnTranslateId;
    TTargetResults OnTargetResults;

private:
    class TSelectIndexDisplay : public pdx::TSelectIndexUi {
    public:
        void BeginBusy() override;
        void EndBusy() override;
        std::string GetStatusText() override;
        void SetStatusText(const std::string& Text) override;
        void ShowMessage(const std::string& MessageString) override;
    };

    restables::TMapResTable* Model(std::int32_t MapId);
    gridres::TBinResults* Grid(std::int32_t MapId);
    std::filesystem::path ModelFolder(std::int32_t MapId);

    TKidCount KidCount;
    TSelectIndexDisplay Display;
    std::map<std::int32_t, std::unique_ptr<restables::TMapResTable>> Models;
    std::map<std::int32_t, std::unique_ptr<gridres::TBinResults>> GridResults;
};

} // namespace db50
