// The measurement table MEASRMNT of a 5.1 project (the shared measurement
// table with the 5.1 record).
#pragma once

#include "contracts/db51/Mes_Intf.h"
#include "db51/ProjectLevelTable.h"
#include "restables/MeasurementTable.h"

#include <cstdint>

namespace repair {
class TParadoxRepair;
}

namespace db51 {

class TDataTypesbaseInterface;

// TMesTable holds no state of its own: each operation is passed straight to core_, the shared
// measurement table built for the 5.1 record type.
class TMesTable : public TProjectLevelTable<TMesTableInterface> {
public:
    explicit TMesTable(TDataTypesbaseInterface* database);

    // Creating, opening, closing, flushing, refreshing and deleting the table are all the core's
    // work; these lines only fit it to the TProjectLevelTable interface.
    void CreateTable() override { core_.CreateTable(); }
    void OpenTable() override { core_.OpenTable(); }
    void CloseTable() override { core_.CloseTable(); }
    void FlushTable() override { core_.FlushTable(); }
    void RefreshTable() override { core_.RefreshTable(); }
    void DeleteTable() override { core_.DeleteTable(); }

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
    // A walk over the table calls FirstMeasurement, then NextMeasurement, then EndMeasurements;
    // where the walk stands is kept in core_.
    std::int32_t FirstMeasurement() override { return core_.FirstMeasurement(); }
    bool NextMeasurement(std::int32_t& id) override { return core_.NextMeasurement(id); }
    void EndMeasurements() override { core_.EndMeasurements(); }

    // Verifying and regenerating are not part of the measurement interface (no override), so
    // callers need a TMesTable to reach them.
    bool VerifyMeasurements(repair::TParadoxRepair& repair) {
        return core_.VerifyMeasurements(repair);
    }
    bool RegenerateMeasurements(repair::TParadoxRepair& repair) {
        return core_.RegenerateMeasurements(repair);
    }

    // The engine table inside core_, answered by reference and valid only while this object lives.
    pdx::TTable& Table() { return core_.Table(); }

private:
    restables::TMeasurementTable<TMeasurementRec> core_;
};

} // namespace db51
