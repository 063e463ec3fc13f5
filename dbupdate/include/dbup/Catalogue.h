// The table layouts of a 5.0 project from data version 1011 to 1031, project
// tables and model-folder tables: each layout is the field and index definition records of
// one table from the version that first has it up to the version before the
// step that replaces it. The steps create their new tables from it and the
// tests make projects at any version from it.
#pragma once

#include <pdx/TableDefs.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dbup50 {

// Where a table lives: in the project folder or in every model folder.
enum class TTableScope { Project, ModelFolder };

struct TTableLayout {
    const char* TableName;
    std::int32_t FirstVersion; // the first data version with this layout
    std::int32_t LastVersion;  // the last one
    std::span<const pdx::TFieldDefRec> Fields;
    std::span<const pdx::TIndexDefRec> Indexes;
    TTableScope Scope;
    // Null for a layout as the tables of that version were made; else how it
    // was derived from what the steps read of it.
    const char* Assumption;
};

// Every layout, ordered by table and version.
std::span<const TTableLayout> AllLayouts();
// The layout of table at version; null when the table does not exist then.
const TTableLayout* LayoutAt(std::string_view table, std::int32_t version,
                             TTableScope scope = TTableScope::Project);
// The tables of version, in catalogue order.
std::vector<std::string> TablesAt(std::int32_t version, TTableScope scope = TTableScope::Project);

} // namespace dbup50
