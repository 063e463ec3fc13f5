// The step from data version 1027 to 1028: every attribute record an element
// uses is rebuilt by the element's type and its model's method (heights of
// railways and road-like elements move from their nodes into the record,
// roads and line sources get kid elements, buildings of method 1538 and
// barriers of methods 514 and 1794 get shorter records), element types 2900
// and 3100 become roads and every result file in the model folders goes.
#pragma once

#include "dbup/Db_upd.h"

#include <cstdint>
#include <string>

namespace dbup50 {

void UpdateTo1028(const std::filesystem::path& folder, TTableList& tables);

// The record writers, on the old record's bytes.
// The record with height appended as int16 when append.
std::string CopyAttributeRecordWithHeight(const std::string& record, std::int16_t height,
                                          bool append);
// The record, 24 zero bytes and height as int16.
std::string AppendRailwayHeight(const std::string& record, std::int16_t height);
// The record and the kid spacing 25.0 as a double; kids := the number of
// 25 m kids of a line length metres long.
std::string AppendLineSourceSpacing(const std::string& record, double length, std::int32_t& kids);
// Byte 0 of the record, then its bytes 8 to 79: 73 bytes.
std::string ConvertBuildingRecord1538(const std::string& record);
// The first 24 bytes.
std::string TruncateBarrierRecord(const std::string& record);

// Deletes the result files of every sub-folder of folder.
void DeleteAllResults(const std::filesystem::path& folder);

} // namespace dbup50
