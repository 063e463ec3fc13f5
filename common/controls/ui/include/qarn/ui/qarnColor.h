// Colours of the maker's controls on the Qt desktop.
#pragma once

#include "qarn/qarnColor.h"

#include <QColor>
#include <QPalette>

namespace qarn {

// The colour to paint with: system colours and the read-only colour resolved.
QColor ToQColor(TColor color);
// Takes the desktop's colours as the system colours (button face, window, ...).
void TakeSystemColors(const QPalette& palette);

} // namespace qarn
