// The step from data version 1030 to 1031, the version the 5.0 library
// reads: buildings of methods 258, 259 and 1282 become barriers (two
// passes), road records of methods 514 and 1794 become their 363- and
// 420-byte forms and the results of every model with converted elements
// are deleted. The road records are read in both stored forms, told apart by
// their size (1158 bytes packed, 1179 aligned); a record of any other size
// stays as it is, with a line in the run log.
#pragma once

#include "dbup/Db_upd.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace dbup50 {

void UpdateTo1031(const std::filesystem::path& folder, TTableList& tables);

// The fields of a road record of methods 514 and 1794 that the conversion
// reads.
struct TRoadRecord1030 {
    double P0 = 0;
    std::uint8_t Byte8 = 0;
    std::uint8_t Byte10 = 0;
    double P11 = 0;
    std::uint8_t Byte19 = 0;
    double P20 = 0;
    double P28 = 0;
    std::array<double, 24> A{};
    std::array<double, 24> B{};
    std::array<double, 24> C{};
    std::array<std::string, 4> DBytes; // the 8 bytes of each D(j)
    std::array<double, 4> E{};
    std::uint8_t Byte1124 = 0;
    std::string XBytes; // the 8 bytes of X
    double Y = 0;
    double Z = 0;
    std::uint8_t Byte1157 = 0;
};

// The packed record of 1158 bytes, and the aligned one that the step to
// 1014 writes (1144 bytes) with the appends of the steps to 1021 (33 bytes)
// and 1028 (2 bytes).
inline constexpr std::size_t kPackedRoadRecordSize = 1158;
inline constexpr std::size_t kAlignedRoadRecordSize = 1144 + 33 + 2;

// The fields of a packed or aligned record, told apart by its size; none
// for a record of any other size.
std::optional<TRoadRecord1030> ReadRoadRecord1030(const std::string& record);
std::string ConvertRoadRecord363(const TRoadRecord1030& road);
std::string ConvertRoadRecord420(const TRoadRecord1030& road);

} // namespace dbup50
