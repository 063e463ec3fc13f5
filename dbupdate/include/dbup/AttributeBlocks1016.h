// The calculation specifications and attribute blocks that data version 1016
// gives the methods 257, 258 and 259: default specifications for models
// without one, the 80-byte industrial-site block of method 257 and the
// 81-byte building block of methods 258 and 259.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dbup50 {

inline constexpr std::int32_t kMethod257 = 257;
inline constexpr std::int32_t kMethod258 = 258;
inline constexpr std::int32_t kMethod259 = 259;

// The default calculation specification of method; empty for a method that
// has none.
std::string DefaultCalcSpecification1016(std::int32_t method);

// The blocks made from a stored block of StoredSize bytes (ATTRSIZE) whose
// stored bytes are Stored. Filled is set when the block was filled with
// defaults or a value was limited, so that the element's results no longer
// hold.
struct TUpgradedBlock {
    std::string Bytes;
    bool Filled = false;
};
// Industrial site, method 257: the whole 72-byte block, else the default
// values, and 10.0 behind them.
TUpgradedBlock IndustrialSiteBlock1016(std::int32_t storedSize, std::string_view stored);
// Building, method 258 or 259: the 81-byte block with the value at offset 72
// limited; any other block becomes the default one.
TUpgradedBlock BuildingBlock1016(std::int32_t storedSize, std::string_view stored,
                                 std::int32_t method);

} // namespace dbup50
