// Table work the later steps share: a new table made from the catalogue
// layout of its target version, rows copied by position, the identity row
// carried over and tables the step cannot do without.
#pragma once

#include "dbup/Db_UpdUtils.h"

#include <cstdint>
#include <string>

namespace dbup50 {

// A slot that becomes FinalName, made with the catalogue layout of the table
// CatalogueName at Version.
TNewTable CatalogueSlot(const std::string& finalName, const std::string& catalogueName,
                        std::int32_t version);
// Every row of Old into New, field by field by position below Old's field
// count (CopyFieldValue), with a progress tick per row.
void CopyRows(pdx::TTable& oldTable, pdx::TTable& newTable);
// The open table Name of the list; a missing one fails the step.
pdx::TTable& RequireTable(TTableList& tables, const std::string& name);

} // namespace dbup50
