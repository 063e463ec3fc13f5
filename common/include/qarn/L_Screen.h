// Sizes designed at 96 pixels per inch, scaled to the screen's resolution.
#pragma once

namespace qarn {

// The screen's logical pixels per inch; 96 until the desktop sets it.
int ScreenPixelsPerInch();
void SetScreenPixelsPerInch(int pixelsPerInch);
// Answers value x pixels per inch div 96.
int ScaleToScreen(int value);

} // namespace qarn
