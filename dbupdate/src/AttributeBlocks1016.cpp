/*
 * Builds the byte blocks that the step to data version 1016 stores: a default calculation
 * specification per method, an industrial-site block and a building block. Each block-building
 * function keeps a stored block when its stated size and its bytes both match the expected length,
 * and otherwise writes a default. It sets Filled whenever it writes defaults or changes a stored
 * value.
 */
#include "dbup/AttributeBlocks1016.h"

#include "BlockBytes.h"

#include <cmath>
#include <initializer_list>

namespace dbup50 {

namespace {

constexpr std::size_t kSiteBlockSize = 72;
constexpr std::size_t kBuildingSize = 81;
constexpr std::size_t kBuildingLimitAt = 72;
// Two doubles this close count as equal, and a building limit at or below it counts as no limit.
constexpr double kTolerance = 0.001;

// Packs the values back to back as 8-byte doubles through PutAt; three values give 24 bytes.
std::string Doubles(std::initializer_list<double> values) {
    std::string bytes(values.size() * sizeof(double), '\0');
    std::size_t offset = 0;
    for (double value : values) {
        PutAt<double>(bytes, offset, value);
        offset += sizeof(double);
    }
    return bytes;
}

bool Near(double value, double target) {
    return std::fabs(value - target) <= kTolerance;
}

} // namespace

// Method 257 gets eleven doubles (88 bytes), methods 258 and 259 get two bytes and one double (10
// bytes), and every other method gets an empty specification.
std::string DefaultCalcSpecification1016(std::int32_t method) {
    if (method == kMethod257)
        return Doubles({0.0, 5.0, 0, 0, 0, 1, 2, 3, 7, 19, 46});
    if (method == kMethod258 || method == kMethod259)
        return std::string("\x02\x05", 2) + Doubles({1.0});
    return {};
}

// The answer is always 80 bytes: either the 72 stored bytes or nine default doubles (72 bytes),
// followed by the double 10.0.
TUpgradedBlock IndustrialSiteBlock1016(std::int32_t storedSize, std::string_view stored) {
    TUpgradedBlock result;
    // A block whose bytes fall short of its stated size is no whole block.
    if (storedSize == static_cast<std::int32_t>(kSiteBlockSize) &&
        stored.size() >= kSiteBlockSize) {
        result.Bytes.assign(stored.substr(0, kSiteBlockSize));
    } else {
        result.Bytes = Doubles({0, 0, 0.02, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05});
        result.Filled = true;
    }
    result.Bytes += Doubles({10.0});
    return result;
}

// A whole stored block keeps its bytes; only the double at offset 72 may be reset. For example,
// method 259 with a limit of 5.0 keeps it, method 258 with 5.0 gets 2.0 and Filled, and a limit of
// 0.0005 stays under any method. The default is ten doubles plus a zero byte, which is 81 bytes.
TUpgradedBlock BuildingBlock1016(std::int32_t storedSize, std::string_view stored,
                                 std::int32_t method) {
    TUpgradedBlock result;
    if (storedSize == static_cast<std::int32_t>(kBuildingSize) && stored.size() >= kBuildingSize) {
        result.Bytes.assign(stored.substr(0, kBuildingSize));
        const auto limit = GetAt<double>(result.Bytes, kBuildingLimitAt);
        const bool allowed = method == kMethod259 && (Near(limit, 2.0) || Near(limit, 5.0));
        if (limit > kTolerance && !allowed) {
            PutAt<double>(result.Bytes, kBuildingLimitAt, 2.0);
            result.Filled = true;
        }
        return result;
    }
    // Nine times 0.8, the limit 0.0 and a zero byte behind it.
    result.Bytes = Doubles({0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.0});
    result.Bytes.push_back('\0');
    result.Filled = true;
    return result;
}

} // namespace dbup50
