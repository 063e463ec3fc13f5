// Little-endian values at byte offsets of stored blocks.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace dbup50 {

// Reads sizeof(T) bytes as a little-endian value. The bytes are reversed only on big-endian hosts,
// and memcpy avoids an unaligned or type-punned read. bytes must hold at least sizeof(T) bytes.
template <typename T> T LoadLe(const std::uint8_t* bytes) {
    std::array<std::uint8_t, sizeof(T)> image;
    std::copy_n(bytes, sizeof(T), image.begin());
    if constexpr (std::endian::native == std::endian::big)
        std::reverse(image.begin(), image.end());
    T value;
    std::memcpy(&value, image.data(), sizeof(T));
    return value;
}

// Mirror of LoadLe that writes exactly sizeof(T) bytes, low byte first; StoreLe<std::uint16_t>(p,
// 0x1234) puts 0x34 then 0x12.
template <typename T> void StoreLe(std::uint8_t* bytes, T value) {
    std::array<std::uint8_t, sizeof(T)> image;
    std::memcpy(image.data(), &value, sizeof(T));
    if constexpr (std::endian::native == std::endian::big)
        std::reverse(image.begin(), image.end());
    std::copy(image.begin(), image.end(), bytes);
}

// The bytes of a block held in a string.
inline std::uint8_t* BytesOf(std::string& block) {
    // Writes through this pointer change the string in place; the pointer lasts only until the
    // string is resized.
    return reinterpret_cast<std::uint8_t*>(block.data());
}

inline const std::uint8_t* BytesOf(const std::string& block) {
    return reinterpret_cast<const std::uint8_t*>(block.data());
}

} // namespace dbup50
