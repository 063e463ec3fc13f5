// The map-method table MAPMET of a 5.0 project: per model and record type one
// blob holding that model's method records back to back (the road surfaces
// of a model are type 0, records of 639 bytes). Records read while a model is
// open in this table are cached until the model is closed.
#pragma once

#include "contracts/db50/GenInfo.h"
#include "contracts/db50/TableIntf.h"
#include "db50/TableBase.h"
#include <pdx/Table.h>

#include <cstdint>
#include <map>
#include <memory>

namespace repair {
class TParadoxRepair;
}

namespace db50 {

class TMapMethodTable : public TMapMethodTableInterface, public TZtTableBase {
public:
    static constexpr char kTableName[] = "MAPMET";

    explicit TMapMethodTable(TTableDatabase* database);
    ~TMapMethodTable() override;

    void CreateTable() override;
    void OpenTable() override;
    bool OpenExclusive() override;
    void CloseTable() override;
    void FlushTable() override;
    void RefreshTable() override;
    void DeleteTable() override;
    bool OpenMap(std::int32_t mapId, int mode) override;
    void CloseMap(std::int32_t mapId) override;
    void CreateMap(std::int32_t mapId) override;
    void CopyMap(std::int32_t srcMapId, std::int32_t dstMapId) override;
    void DeleteMap(std::int32_t mapId) override;
    void ExportMap(std::int32_t mapId, std::int32_t newMapId, std::int32_t reserved,
                   TDataTypesbaseAbstract* targetDatabase) override;
    void ReadMethodInfo(TMapMethodInfo* info) override;
    void WriteMethodInfo(TMapMethodInfo* info) override;

    // The repair engine's verification of the table.
    bool VerifyTable(repair::TParadoxRepair& repairer);
    // The same, and a table left without its index gets it again.
    bool RepairTable(repair::TParadoxRepair& repairer);

    // Writes every stored list of mapId into target as lists of newMapId.
    void ExportRows(std::int32_t mapId, std::int32_t newMapId, TMapMethodTableInterface& target);

private:
    using TTypeCache = std::map<std::uint16_t, std::unique_ptr<TMapMethodInfo>>;

    // Names the engine table after the project folder as it is now.
    void PrepareTable(pdx::TTable& table);
    // The stored lists of mapId, each with record size 1.
    std::vector<std::unique_ptr<TMapMethodInfo>> ReadRows(pdx::TTable& table, std::int32_t mapId);
    bool FindRow(std::int32_t mapId, std::uint16_t typeId);

    pdx::TTable data_;
    std::map<std::int32_t, TTypeCache> cache_;
};

} // namespace db50
