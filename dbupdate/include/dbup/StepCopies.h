// Table work the later steps share: a new table whose files take another
// letter case than its catalogue name, rows copied by position and tables
// the step cannot do without.
#pragma once

#include "dbup/Db_UpdUtils.h"

#include <cstdint>
#include <string>

namespace dbup50 {

// NewTableAt of catalogueName whose files are named finalName ("Attribs").
TNewTable NewTableNamed(const std::string& catalogueName, const std::string& finalName,
                        std::int32_t version);
// Every row of Old into New, field by field by position below Old's field
// count (CopyFieldValue), with a progress tick per row.
void CopyRows(pdx::TTable& oldTable, pdx::TTable& newTable);
// Copies the current record of source, the fields copy covers, into
// destination's record being edited, as CopyFieldValue sets each of them.
void CopyRecordFields(pdx::TStoredFieldCopy& copy, pdx::TTable& source, pdx::TTable& destination);
// The open table name of the list; a missing one fails the step.
pdx::TTable& RequireTable(TTableList& tables, const std::string& name);

} // namespace dbup50
