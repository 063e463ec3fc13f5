// The measurement table MEASRMNT of a 5.0 project (the shared measurement
// table with the 5.0 record), registered with its project object.
#pragma once

#include "contracts/db50/Mes_Intf.h"
#include "db50/TableBase.h"
#include "restables/MeasurementTable.h"

#include <cstdint>

namespace db50 {

class TMesTable : public TMesTableInterface, public TZtTableBase {
public:
    explicit TMesTable(TTableDatabase* database);

    void CreateTable() override { core_.CreateTable(); }
    void OpenTable() override { core_.OpenTable(); }
    bool OpenExclusive() override { return OpenExclusiveTable(core_.Table()); }
    void CloseTable() override { core_.CloseTable(); }
    void FlushTable() override { core_.FlushTable(); }
    void RefreshTable() override { core_.RefreshTable(); }
    void DeleteTable() override { core_.DeleteTable(); }
    // The table is the project's: nothing per model.
    bool OpenMap(std::int32_t, int) override { return true; }
    void CloseMap(std::int32_t) override {}
    void CreateMap(std::int32_t) override {}
    void CopyMap(std::int32_t, std::int32_t) override {}
    void DeleteMap(std::int32_t) override {}
    void ExportMap(std::int32_t, std::int32_t, std::int32_t, TDataTypesbaseAbstract*) override {}

    // Raises plat::EConvertError, storing nothing, for a single value that
    // does not fit the 16-bit column.
    std::int32_t AddMeasurement(const TMeasurementRec& record) override {
        return core_.AddMeasurement(record);
    }
    void DeleteMeasurement(std::int32_t id) override { core_.DeleteMeasurement(id); }
    bool GetMeasurement(std::int32_t id, TMeasurementRec& record) override {
        return core_.GetMeasurement(id, record);
    }
    void SaveMeasurement(std::int32_t id, const TMeasurementRec& record) override {
        core_.SaveMeasurement(id, record);
    }
    std::int32_t FirstMeasurement() override { return core_.FirstMeasurement(); }
    bool NextMeasurement(std::int32_t& id) override { return core_.NextMeasurement(id); }
    void EndMeasurements() override { core_.EndMeasurements(); }

    bool VerifyMeasurements(repair::TParadoxRepair& repair) {
        return core_.VerifyMeasurements(repair);
    }
    // Packing happens in RegenerateMeasurements.
    void PackMeasurements() {}
    bool RegenerateMeasurements(repair::TParadoxRepair& repair) {
        return core_.RegenerateMeasurements(repair);
    }

    pdx::TTable& Table() { return core_.Table(); }

private:
    restables::TMeasurementTable<TMeasurementRec> core_;
};

} // namespace db50
