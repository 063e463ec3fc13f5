// The string table of the version-update library (ids 65300 to 65309) in the
// message-string format of the message front end.
#pragma once

#include <string>

namespace dbup50 {

inline constexpr int kStrDescription = 65300;
inline constexpr int kStrNoDiskSpace = 65301;
inline constexpr int kStrNoMemory = 65302;
inline constexpr int kStrFinalVersion = 65303;
inline constexpr int kStrEngineError = 65304;
inline constexpr int kStrOtherError = 65305;
inline constexpr int kStrNoTable = 65306;
inline constexpr int kStrTableErrors = 65307;
inline constexpr int kStrNotExclusive = 65308;
inline constexpr int kStrNotSupported = 65309;

// The text of string id; raises std::out_of_range for an id outside the table.
const std::string& LoadStr(int id);

} // namespace dbup50
