// Stored values other than alpha sort bytewise (numbers are big-endian with
// the sign bit flipped): a field of up to eight bytes, or several back to
// back, read as one big-endian number orders as its bytes do.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace pdx {

template <typename T> T LoadBigEndian(const std::uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    if constexpr (std::endian::native == std::endian::big)
        return value;
    else if constexpr (sizeof value == 2)
        return __builtin_bswap16(value);
    else if constexpr (sizeof value == 4)
        return __builtin_bswap32(value);
    else
        return __builtin_bswap64(value);
}

// The size bytes at p (at most eight) as a big-endian number: the usual
// widths of a field in one load, others in two or three.
inline std::uint64_t BigEndianBytes(const std::uint8_t* p, unsigned size) {
    switch (size) {
    case 2:
        return LoadBigEndian<std::uint16_t>(p);
    case 4:
        return LoadBigEndian<std::uint32_t>(p);
    case 8:
        return LoadBigEndian<std::uint64_t>(p);
    default: {
        // Three, five, six or seven bytes: a load of four, two and one of them.
        std::uint64_t value = 0;
        unsigned at = 0;
        if (size & 4) {
            value = LoadBigEndian<std::uint32_t>(p);
            at = 4;
        }
        if (size & 2) {
            value = value << 16 | LoadBigEndian<std::uint16_t>(p + at);
            at += 2;
        }
        if (size & 1)
            value = value << 8 | p[at];
        return value;
    }
    }
}

} // namespace pdx
