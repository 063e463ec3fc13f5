// Making a keyed table anew from its definition while keeping its rows: the
// engine makes a primary index only together with a table, so a table that
// lost its indexes in a repair gets them back this way.
#pragma once

#include <pdx/Table.h>
#include <pdx/TableDefs.h>

#include <span>

namespace restables {

// When the open or closed table has no index, recreates it from the
// definition and copies its rows back (a row the new key refuses, as a
// second row with one key, is left out). The table is closed afterwards.
// Answers whether it was rebuilt.
bool RestoreIndexesByRebuild(pdx::TTable& table, std::span<const pdx::TFieldDefRec> fields,
                             std::span<const pdx::TIndexDefRec> indexes);

} // namespace restables
