// The measurement table as its callers see it: the project's field
// measurements, one row each under its own id.
#pragma once

#include "contracts/db51/tb_abs.h"

#include <array>
#include <cstdint>
#include <string>

namespace db51 {

// One measurement. Levels in hundredths of a decibel; -20000 is no value.
struct TMeasurementRec {
    std::string ShortName; // at most 10 characters
    std::string LongName;  // at most 45 characters
    std::string User;      // at most 10 characters
    double Start = 0;      // date-times in days
    double Stop = 0;
    std::uint8_t ValueKind = 0; // 0 to 4
    // 0 none, 1 single value, 2 octave spectrum, 3 third-octave spectrum.
    std::uint8_t SpectrumKind = 0;
    std::int32_t Value = 0;
    std::array<std::int16_t, 9> Octaves{};       // 31.5 Hz to 8 kHz
    std::array<std::int16_t, 27> ThirdOctaves{}; // 25 Hz to 10 kHz
    bool GpsPresent = false;
    std::uint8_t LatDegrees = 0;
    std::uint8_t LatMinutes = 0;
    double LatSeconds = 0;
    char NorthSouth = ' ';
    std::uint8_t LonDegrees = 0;
    std::uint8_t LonMinutes = 0;
    double LonSeconds = 0;
    char EastWest = ' ';
    double Altitude = 0;
};

class TMesTableInterface : public TZtTableAbstract {
public:
    // Stores the record under the next free id and answers that id.
    virtual std::int32_t AddMeasurement(const TMeasurementRec& record) = 0;
    virtual void DeleteMeasurement(std::int32_t id) = 0;
    // Absent: the record is reset and the answer is False.
    virtual bool GetMeasurement(std::int32_t id, TMeasurementRec& record) = 0;
    // Rewrites an existing row; nothing for an unknown id.
    virtual void SaveMeasurement(std::int32_t id, const TMeasurementRec& record) = 0;
    // The enumeration: FirstMeasurement answers the number of rows,
    // NextMeasurement gives the next id until it answers False,
    // EndMeasurements ends it.
    virtual std::int32_t FirstMeasurement() = 0;
    virtual bool NextMeasurement(std::int32_t& id) = 0;
    virtual void EndMeasurements() = 0;
};

} // namespace db51
