// Definition records of the project-level Paradox tables of a 5.1 project.
// Every such table is created from these records, and verify and repair
// builds its reference tables from them.
#pragma once

#include <array>
#include <pdx/TableDefs.h>

namespace db51 {

// DBID: the project's one-record identity table, without an index.
extern const std::array<pdx::TFieldDefRec, 9> kDbidFieldDefs;

// OPENDB: the open-project register, one entry per user and computer.
extern const std::array<pdx::TFieldDefRec, 4> kOpenDbFieldDefs;
extern const std::array<pdx::TIndexDefRec, 1> kOpenDbIndexDefs;

// OPENMAP: the open-model register.
extern const std::array<pdx::TFieldDefRec, 4> kOpenMapFieldDefs;
extern const std::array<pdx::TIndexDefRec, 1> kOpenMapIndexDefs;

// MEASRMNT: the project's measurements.
extern const std::array<pdx::TFieldDefRec, 46> kMeasurementFieldDefs;
extern const std::array<pdx::TIndexDefRec, 1> kMeasurementIndexDefs;
// The 27 third-octave level columns (25 Hz to 10 kHz) and the nine of them
// that hold the octave bands (31.5 Hz to 8 kHz).
extern const std::array<const char*, 27> kThirdOctaveFields;
extern const std::array<const char*, 9> kOctaveFields;

} // namespace db51
