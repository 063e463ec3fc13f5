/*
 * Converts between TColor and QColor and loads a Qt palette into the library's system colour
 * table. A TColor keeps red in its low byte, green in the next and blue in the third. ToQColor
 * passes its value through ColorToRGB before unpacking it.
 */
#include "qarn/ui/qarnColor.h"

namespace qarn {

QColor ToQColor(TColor color) {
    const TColor rgb = ColorToRGB(color);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

namespace {
TColor FromQColor(const QColor& color) {
    // Alpha is dropped. Example: QColor(0x12, 0x34, 0x56) gives 0x563412.
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}
} // namespace

void TakeSystemColors(const QPalette& palette) {
    SetSystemColor(clBtnFace, FromQColor(palette.color(QPalette::Button)));
    SetSystemColor(clBtnText, FromQColor(palette.color(QPalette::ButtonText)));
    SetSystemColor(clWindow, FromQColor(palette.color(QPalette::Base)));
    SetSystemColor(clWindowText, FromQColor(palette.color(QPalette::Text)));
    SetSystemColor(clHighlight, FromQColor(palette.color(QPalette::Highlight)));
    SetSystemColor(clHighlightText, FromQColor(palette.color(QPalette::HighlightedText)));
    // Grey text comes from the Disabled group; the other roles use the palette's current group.
    SetSystemColor(clGrayText, FromQColor(palette.color(QPalette::Disabled, QPalette::Text)));
    SetSystemColor(clInfoBk, FromQColor(palette.color(QPalette::ToolTipBase)));
    SetSystemColor(clInfoText, FromQColor(palette.color(QPalette::ToolTipText)));
}

} // namespace qarn
