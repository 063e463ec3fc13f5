#include "qarn/qarnColor.h"

#include "plat/Text.h"

#include <array>
#include <map>

namespace qarn {

namespace {

struct TColorIdent {
    TColor Value;
    const char* Ident;
};

// The platform's colour identifiers.
constexpr std::array<TColorIdent, 39> kColorIdents = {{
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {kSystemColorFlag | 0, "clScrollBar"},
    {kSystemColorFlag | 1, "clBackground"},
    {kSystemColorFlag | 2, "clActiveCaption"},
    {kSystemColorFlag | 3, "clInactiveCaption"},
    {kSystemColorFlag | 4, "clMenu"},
    {clWindow, "clWindow"},
    {kSystemColorFlag | 6, "clWindowFrame"},
    {kSystemColorFlag | 7, "clMenuText"},
    {clWindowText, "clWindowText"},
    {kSystemColorFlag | 9, "clCaptionText"},
    {kSystemColorFlag | 10, "clActiveBorder"},
    {kSystemColorFlag | 11, "clInactiveBorder"},
    {kSystemColorFlag | 12, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {kSystemColorFlag | 16, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
}};

std::map<TColor, TColor>& SystemColors() {
    static std::map<TColor, TColor> colors = {
        {clWindow, 0xFFFFFF},        {clWindowText, 0x000000}, {clHighlight, 0xD77800},
        {clHighlightText, 0xFFFFFF}, {clBtnFace, 0xF0F0F0},    {clGrayText, 0x6D6D6D},
        {clBtnText, 0x000000},       {clInfoText, 0x000000},   {clInfoBk, 0xE1FFFF},
    };
    return colors;
}

} // namespace

TColor SystemColorRGB(TColor systemColor) {
    const auto& colors = SystemColors();
    const auto it = colors.find(systemColor);
    return it == colors.end() ? clBlack : it->second;
}

void SetSystemColor(TColor systemColor, TColor rgb) {
    SystemColors()[systemColor] = rgb & 0xFFFFFF;
}

TColor ReadOnlyColorRGB() {
    return ((SystemColorRGB(clBtnFace) & 0xFEFEFE) + (SystemColorRGB(clWindow) & 0xFEFEFE)) >> 1;
}

TColor GetReadOnlyColor() {
    return ReadOnlyColorRGB() | kReadOnlyColorMarker;
}

bool IsReadOnlyColor(TColor color) {
    return (static_cast<std::uint32_t>(color) & 0xFF000000u) ==
           static_cast<std::uint32_t>(kReadOnlyColorMarker);
}

TColor ColorToRGB(TColor color) {
    if (IsReadOnlyColor(color))
        return ReadOnlyColorRGB();
    if ((static_cast<std::uint32_t>(color) & 0xFF000000u) ==
        static_cast<std::uint32_t>(kSystemColorFlag))
        return SystemColorRGB(color);
    return color & 0xFFFFFF;
}

bool IdentToColor(std::string_view ident, TColor& color) {
    if (ident == kReadOnlyColorIdent) {
        color = GetReadOnlyColor();
        return true;
    }
    for (const TColorIdent& entry : kColorIdents)
        if (plat::SameText(ident, entry.Ident)) {
            color = entry.Value;
            return true;
        }
    return false;
}

bool ColorToIdent(TColor color, std::string& ident) {
    if (IsReadOnlyColor(color)) {
        ident = kReadOnlyColorIdent;
        return true;
    }
    for (const TColorIdent& entry : kColorIdents)
        if (color == entry.Value) {
            ident = entry.Ident;
            return true;
        }
    return false;
}

} // namespace qarn
