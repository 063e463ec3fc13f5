// Definition records of the project-level Paradox tables of a 5.1 project.
// Every such table is created from these records, and verify and repair
// builds its reference tables from them.
#pragma once

#include <pdx/TableDefs.h>

#include <array>

namespace db51 {

// DBID: the project's one-record identity table, without an index.
extern const std::array<pdx::TFieldDefRec, 9> kDbidFieldDefs;

// OPENDB: the open-project register, one entry per user and computer.
extern const std::array<pdx::TFieldDefRec, 4> kOpenDbFieldDefs;
extern const std::array<pdx::TIndexDefRec, 1> kOpenDbIndexDefs;

// OPENMAP: the open-model register.
extern const std::array<pdx::TFieldDefRec, 4> kOpenMapFieldDefs;
extern const std::array<pdx::TIndexDefRec, 1> kOpenMapIndexDefs;

} // namespace db51
