// The project's result tables: for every open model its three result tables
// (held exclusively while the model is open) and its binary grid results.
// The element table owns the object, opens and closes models in it and hands
// it out to the program.
#pragma once

#include "contracts/db51/Res_Intf.h"
#include "db51/ElmResults.h"
#include "db51/SelectIndexUi.h"
#include "gridres/BinGrRes.h"
#include "restables/MapResTable.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>

namespace db51 {

class TResTable : public TResTableInterface, public TElementResults {
public:
    // The project the element table belongs to is database, borrowed. The
    // result table reaches the project only through it, so its Database()
    // of the table base is null.
    explicit TResTable(TTableDatabase& database);
    ~TResTable() override;

    // The tables are per model: nothing to do for the project as a whole.
    void CreateTable() override {}
    void OpenTable() override {}
    void CloseTable() override {}
    void DeleteTable() override {}
    // Writes or rereads the tables of every open model.
    void FlushTable() override;
    void RefreshTable() override;

    // Makes the model's missing tables and holds its tables exclusively;
    // False when the model is open here already or in another session.
    bool OpenMap(std::int32_t mapId) override;
    void CloseMap(std::int32_t mapId) override;
    // Makes the empty tables of a model that is not open.
    void CreateMap(std::int32_t mapId) override;
    // Copies the tables and grid results into the target's existing folder.
    void CopyMap(std::int32_t srcMapId, std::int32_t dstMapId) override;
    // Deletes the model's result files (closing the model first when open).
    void DeleteMap(std::int32_t mapId) override;

    bool ReadTransmission(std::int32_t mapId, std::int32_t receiverId, std::int32_t sourceId,
                          TTransmissionRec& record) override;
    void WriteTransmission(const TTransmissionRec& record) override;
    void ClearResults(std::int32_t mapId) override;
    void ClearTransmissions(std::int32_t mapId) override;
    void DeleteReceiverResults(std::int32_t mapId, std::int32_t receiverId) override;
    void DeleteReceiverTransmissions(std::int32_t mapId, std::int32_t receiverId) override;
    void DeleteSourceTransmissions(std::int32_t mapId, std::int32_t sourceId) override;
    void DeleteSourceResults(std::int32_t mapId, std::int32_t sourceId) override;
    void ClearGroupResults(std::int32_t mapId) override;
    void DeleteGroupResults(std::int32_t mapId, std::int32_t groupId) override;
    void WriteSourceResult(const TSourceResultRec& record) override;
    bool ReadSourceResult(TSourceResultRec& record) override;
    void WriteGroupResult(const TGroupResultRec& record) override;
    bool ReadGroupResult(TGroupResultRec& record) override;
    plat::TStream* GetGridResults(std::int32_t mapId, std::int32_t receiverId,
                                  std::int32_t groupId) override;
    bool ReadGridResult(TGridResultRec& record) override;
    bool WriteGridResult(const TGridResultRec& record) override;

    TResTableInterface* GetResTable() override { return this; }
    // Verify and repair of the result tables of every model folder.
    bool VerifyResultTables(repair::TParadoxRepair& repair) override;
    bool RegenerateResultTables(repair::TParadoxRepair& repair) override;

    bool IsMapOpen(std::int32_t mapId) const { return models_.count(mapId) != 0; }

private:
    restables::TMapResTable* Model(std::int32_t mapId);
    gridres::TBinResults* Grid(std::int32_t mapId);
    std::filesystem::path FolderOf(std::int32_t mapId);

    TTableDatabase& database_;
    TLibrarySelectIndexUi ui_;
    std::map<std::int32_t, std::unique_ptr<restables::TMapResTable>> models_;
    std::map<std::int32_t, std::unique_ptr<gridres::TBinResults>> gridResults_;
};

} // namespace db51
