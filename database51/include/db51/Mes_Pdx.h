// The measurement table MEASRMNT: the project's field measurements, one row
// each under its id, with a single value, an octave or a third-octave
// spectrum and an optional GPS position.
#pragma once

#include "db51/Mes_Intf.h"

#include <cstdint>
#include <memory>
#include <pdx/Table.h>

namespace repair {
class TParadoxRepair;
}

namespace db51 {

class TMesTable : public TMesTableInterface {
public:
    explicit TMesTable(TDataTypesbaseInterface* database);
    ~TMesTable() override;

    // Makes the table anew (an existing one is deleted first when the table
    // object is set to exclusive use).
    void CreateTable() override;
    // Makes a missing table, then opens it.
    void OpenTable() override;
    void CloseTable() override;
    void FlushTable() override;
    void RefreshTable() override;
    void DeleteTable() override;

    // Raises plat::EConvertError, storing nothing, for a single value that
    // does not fit the 16-bit column.
    std::int32_t AddMeasurement(const TMeasurementRec& record) override;
    void DeleteMeasurement(std::int32_t id) override;
    bool GetMeasurement(std::int32_t id, TMeasurementRec& record) override;
    void SaveMeasurement(std::int32_t id, const TMeasurementRec& record) override;
    // Enumerates on a table object of its own; a new enumeration ends the
    // one before.
    std::int32_t FirstMeasurement() override;
    bool NextMeasurement(std::int32_t& id) override;
    void EndMeasurements() override;

    // Verify and repair.
    bool VerifyMeasurements(repair::TParadoxRepair& repair);
    bool RegenerateMeasurements(repair::TParadoxRepair& repair);

    pdx::TTable& Table() { return table_; }

private:
    // Fills the current row (in edit or insert state) from Record.
    void WriteRow(const TMeasurementRec& record);
    void ReadRow(TMeasurementRec& record);
    double ReadDate(const char* field);

    pdx::TTable table_;
    std::unique_ptr<pdx::TTable> enumeration_;
};

// A date that cannot be read is answered as 1 January 1900, 18:00.
inline constexpr double kUnreadableMeasurementDate = 2.75;
inline constexpr std::int16_t kNoMeasurementValue = -20000;

} // namespace db51
