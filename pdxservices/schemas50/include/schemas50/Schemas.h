// The schema of every Paradox table of a 5.0 project: one field record per
// field and one index record per index, primary index first, from which the
// tables are created and against which they are verified.
#pragma once

#include <pdx/TableDefs.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace db50 {

using pdx::TFieldDefRec;
using pdx::TIndexDefRec;

struct TTableSchema {
    const char* TableName;
    std::span<const TFieldDefRec> Fields;
    std::span<const TIndexDefRec> Indexes; // may be empty (DBID)
};

// Every 5.0 schema, in a fixed order.
std::span<const TTableSchema> AllSchemas();
// The schema named name (as the tables are named, e.g. "MAPMET"); raises
// std::out_of_range for a name that has none.
const TTableSchema& SchemaOf(std::string_view name);

} // namespace db50
