// The step from data version 1029 to 1030: attribute records no element uses
// are dropped, every line source of a method-513 model gets a record of its
// own whose first nine levels are raised by ten times the decimal logarithm
// of its length in metres, and the results of the models of methods 257,
// 513, 769, 1025 and 770 are deleted. A record is carried over whenever an
// element other than a method-513 line source uses it.
#pragma once

#include "dbup/Db_upd.h"

#include <string>

namespace dbup50 {

void UpdateTo1030(const std::filesystem::path& folder, TTableList& tables);

// The line-source record with round(1000 × log10(length)) added to its
// first nine 16-bit levels: a level of -20000 ("no level") stays, a sum
// beyond 16 bits is limited to them, a length of 0 adds nothing.
std::string ScaleLineSourceRecord(const std::string& record, double length);

} // namespace dbup50
