// Selecting an index of a table a version step works on, through the path
// that regenerates an index found out of date (pdx::SelectIndex): under the
// busy cursor, with "Regenerating Index..." on the running update's status
// line; when regenerating fails the advice to verify and repair the project
// is shown and the step ends (plat::EAbort).
#pragma once

#include <pdx/Table.h>

#include <string>

namespace dbup50 {

void SelectIndex(pdx::TTable& table, const std::string& indexName);

} // namespace dbup50
