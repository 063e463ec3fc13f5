// BCD values as the field readers take them (DecodeBcd, pdx/Format.h, is
// the text a caller asks for): spelled into room of the caller's, with no
// string made, and read as a number without the text where that is exact.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pdx {

// Room for the text of any BCD value: at most a sign, "0", the point and 32
// digits, then a NUL.
inline constexpr std::size_t kBcdTextRoom = 40;

// The value as text ("-13.123457") with decimals digits after the point,
// written to text and ended by a NUL: answers its length, 0 for a blank
// field.
std::size_t BcdText(const std::uint8_t* data, std::uint16_t decimals, char (&text)[kBcdTextRoom]);

// The value of that text as strtod reads it (0 for a blank field): worked
// out without the text where its digits and decimals allow it exactly.
double BcdValue(const std::uint8_t* data, std::uint16_t decimals);

} // namespace pdx
