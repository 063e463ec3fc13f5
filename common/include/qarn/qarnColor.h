// Colours as the system's forms give them (0x00BBGGRR values, system colours
// 0x80000000 + index) and the maker's read-only colour: the per-channel mean
// of the button face and window colours, marked with 0x70 in the high byte
// and named "clQARNReadOnly" in the colour-name conversions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qarn {

using TColor = std::int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// System colours: their value is the system's colour index with the top bit.
inline constexpr TColor kSystemColorFlag = static_cast<TColor>(0x80000000u);
inline constexpr TColor clWindow = kSystemColorFlag | 5;
inline constexpr TColor clWindowText = kSystemColorFlag | 8;
inline constexpr TColor clHighlight = kSystemColorFlag | 13;
inline constexpr TColor clHighlightText = kSystemColorFlag | 14;
inline constexpr TColor clBtnFace = kSystemColorFlag | 15;
inline constexpr TColor clGrayText = kSystemColorFlag | 17;
inline constexpr TColor clBtnText = kSystemColorFlag | 18;
inline constexpr TColor clInfoText = kSystemColorFlag | 23;
inline constexpr TColor clInfoBk = kSystemColorFlag | 24;

inline constexpr TColor kReadOnlyColorMarker = 0x70000000;
inline constexpr const char* kReadOnlyColorIdent = "clQARNReadOnly";

// The RGB value of a system colour as the desktop shows it. Until the desktop
// sets them (SetSystemColor), the classic Windows values stand.
TColor SystemColorRGB(TColor systemColor);
void SetSystemColor(TColor systemColor, TColor rgb);

// ((button face and $FEFEFE) + (window and $FEFEFE)) shr 1.
TColor ReadOnlyColorRGB();
// ReadOnlyColorRGB with the marker bits.
TColor GetReadOnlyColor();
// True only when the high byte is exactly the marker, so that system colours
// and clNone/clDefault never count as read-only.
bool IsReadOnlyColor(TColor color);
// The RGB value to paint with: system colours and the read-only colour resolved.
TColor ColorToRGB(TColor color);

// Colour-name conversions with the read-only identifier made known. The
// platform's identifiers compare without regard to case; the read-only
// identifier only in its own spelling.
bool IdentToColor(std::string_view ident, TColor& color);
bool ColorToIdent(TColor color, std::string& ident);

} // namespace qarn
