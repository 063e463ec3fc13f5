// Copies of the few bytes of a field or two (a key's parts, an index
// entry's spans) in one or two fixed-size moves, which the compiler makes
// inline, rather than a call each: such copies run once per row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pdx {

// The size bytes at from to to; the two do not overlap. From 4 to 16 bytes
// go as two moves of four or eight that may overlap each other.
inline void CopyBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t size) {
    if (size >= 8 && size <= 16) {
        std::memcpy(to, from, 8);
        std::memcpy(to + size - 8, from + size - 8, 8);
    } else if (size >= 4 && size < 8) {
        std::memcpy(to, from, 4);
        std::memcpy(to + size - 4, from + size - 4, 4);
    } else if (size == 2) {
        std::memcpy(to, from, 2);
    } else {
        std::memcpy(to, from, size);
    }
}

} // namespace pdx
