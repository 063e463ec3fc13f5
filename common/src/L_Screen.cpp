#include "qarn/L_Screen.h"

namespace qarn {

namespace {
int PixelsPerInch = 96;
}

int ScreenPixelsPerInch() {
    return PixelsPerInch;
}

void SetScreenPixelsPerInch(int pixelsPerInch) {
    PixelsPerInch = pixelsPerInch;
}

int ScaleToScreen(int value) {
    return static_cast<int>(static_cast<long long>(value) * PixelsPerInch / 96);
}

} // namespace qarn
