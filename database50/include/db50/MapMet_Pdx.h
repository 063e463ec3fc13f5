// The map-method table MAPMET of a 5.0 project: per model and record type one
// blob holding that model's method records back to back (the road surfaces
// of a model are type 0, records of 639 bytes). Records read while a model is
// open in this table are cached until the model is closed.
#pragma once

#include "db50/GenInfo.h"
#include "db50/TableIntf.h"

#include <cstdint>
#include <map>
#include <memory>
#include <pdx/Table.h>

namespace repair {
class TParadoxRepair;
}

namespace db50 {

class TMapMethodTable : public TMapMethodTableInterface {
public:
    static constexpr char kTableName[] = "MAPMET";

    explicit TMapMethodTable(TDataTypesbaseAbstract* ADatabase);
    ~TMapMethodTable() override;

    void CreateTable() override;
    void OpenTable() override;
    bool OpenExclusive() override;
    void CloseTable() override;
    void FlushTable() override;
    void RefreshTable() override;
    void DeleteTable() override;
    bool OpenMap(std::int32_t MapId, int Mode) override;
    void CloseMap(std::int32_t MapId) override;
    void CreateMap(std::int32_t MapId) override;
    void CopyMap(std::int32_t SrcMapId, std::int32_t DstMapId) override;
    void DeleteMap(std::int32_t MapId) override;
    void ExportMap(std::int32_t MapId, std::int32_t NewMapId, std::int32_t Reserved,
                   TDataTypesbaseAbstract* TargetDatabase) override;
    void ReadMethodInfo(TMapMethodInfo* Info) override;
    void WriteMethodInfo(TMapMethodInfo* Info) override;

    // The repair engine's verification of the table.
    bool VerifyTable(repair::TParadoxRepair& Repairer);
    // The same, and a table left without its index gets it again.
    bool RepairTable(repair::TParadoxRepair& Repairer);

    // Writes every stored list of MapId into Target as lists of NewMapId.
    void ExportRows(std::int32_t MapId, std::int32_t NewMapId, TMapMethodTableInterface& Target);

private:
    using TTypeCache = std::map<std::uint16_t, std::unique_ptr<TMapMethodInfo>>;

    // Names the engine table after the project folder as it is now.
    void PrepareTable(pdx::TTable& Table);
    // The stored lists of MapId, each with record size 1.
    std::vector<std::unique_ptr<TMapMethodInfo>> ReadRows(pdx::TTable& Table, std::int32_t MapId);
    bool FindRow(std::int32_t MapId, std::uint16_t TypeId);

    pdx::TTable Data;
    std::map<std::int32_t, TTypeCache> Cache;
};

} // namespace db50
