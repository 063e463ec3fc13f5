// Byte images of stored values for tests that build or check stream content
// by hand: a 32-bit integer in little-endian order, and a string as its
// 32-bit length followed by its bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

inline std::string Le32(std::int32_t value) {
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

inline std::string Str(const std::string& text) {
    return Le32(static_cast<std::int32_t>(text.size())) + text;
}
