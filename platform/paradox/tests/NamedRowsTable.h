// The table of rows with a key, a name and a note that the reopen and
// on-demand tests fill: keyed by ID, with a secondary index on NAME.
#pragma once

#include <pdx/Table.h>

#include <filesystem>
#include <string>

inline void DefineNamedRows(pdx::TTable& t, const std::filesystem::path& folder,
                            const std::string& name) {
    t.SetDatabaseName(folder);
    t.SetTableName(name);
    t.FieldDefs() = {{"ID", pdx::TFieldType::Long, 0, true},
                     {"NAME", pdx::TFieldType::Alpha, 200, false},
                     {"NOTE", pdx::TFieldType::Memo, 10, false}};
    t.IndexDefs() = {{name, "ID", pdx::ixPrimary | pdx::ixUnique}, {"BYNAME", "NAME", 0}};
}
