// The measurement table MEASRMNT of a 5.0 project (the shared measurement
// table with the 5.0 record), registered with its project object.
#pragma once

#include "db50/Mes_Intf.h"
#include "restables/MeasurementTable.h"

#include <cstdint>

namespace db50 {

class TMesTable : public TMesTableInterface {
public:
    explicit TMesTable(TDataTypesbaseAbstract* ADatabase);

    void CreateTable() override { Core.CreateTable(); }
    void OpenTable() override { Core.OpenTable(); }
    bool OpenExclusive() override { return OpenExclusiveTable(Core.Table()); }
    void CloseTable() override { Core.CloseTable(); }
    void FlushTable() override { Core.FlushTable(); }
    void RefreshTable() override { Core.RefreshTable(); }
    void DeleteTable() override { Core.DeleteTable(); }
    // The table is the project's: nothing per model.
    bool OpenMap(std::int32_t, int) override { return true; }
    void CloseMap(std::int32_t) override {}
    void CreateMap(std::int32_t) override {}
    void CopyMap(std::int32_t, std::int32_t) override {}
    void DeleteMap(std::int32_t) override {}
    void ExportMap(std::int32_t, std::int32_t, std::int32_t, TDataTypesbaseAbstract*) override {}

    // Raises plat::EConvertError, storing nothing, for a single value that
    // does not fit the 16-bit column.
    std::int32_t AddMeasurement(const TMeasurementRec& Record) override {
        return Core.AddMeasurement(Record);
    }
    void DeleteMeasurement(std::int32_t Id) override { Core.DeleteMeasurement(Id); }
    bool GetMeasurement(std::int32_t Id, TMeasurementRec& Record) override {
        return Core.GetMeasurement(Id, Record);
    }
    void SaveMeasurement(std::int32_t Id, const TMeasurementRec& Record) override {
        Core.SaveMeasurement(Id, Record);
    }
    std::int32_t FirstMeasurement() override { return Core.FirstMeasurement(); }
    bool NextMeasurement(std::int32_t& Id) override { return Core.NextMeasurement(Id); }
    void EndMeasurements() override { Core.EndMeasurements(); }

    bool VerifyMeasurements(repair::TParadoxRepair& Repair) {
        return Core.VerifyMeasurements(Repair);
    }
    // Packing happens in RegenerateMeasurements.
    void PackMeasurements() {}
    bool RegenerateMeasurements(repair::TParadoxRepair& Repair) {
        return Core.RegenerateMeasurements(Repair);
    }

    pdx::TTable& Table() { return Core.Table(); }

private:
    restables::TMeasurementTable<TMeasurementRec> Core;
};

} // namespace db50
