/*
 * Formats and parses floating-point text using a decimal separator kept per deliverable. The
 * separator is '.' until SetDecimalSeparator changes it.
 */
#include "qarn/L_FloatText.h"

#include "plat/Text.h"

namespace qarn {
namespace {

// Per deliverable, as every deliverable links its own copy.
char DecimalSeparator = '.';

} // namespace

char GetDecimalSeparator() {
    return DecimalSeparator;
}

void SetDecimalSeparator(char separator) {
    DecimalSeparator = separator;
}

std::string FloatToStrDec(int decimals, double x) {
    plat::TFormatSettings settings;
    settings.DecimalSeparator = DecimalSeparator;
    // Only 0 to 17 decimals use fixed notation. Any other count, negative ones included, falls
    // back to the plain conversion.
    if (decimals >= 0 && decimals <= 17)
        return plat::FloatToStrF(x, plat::TFloatFormat::ffFixed, 18, decimals, settings);
    return plat::FloatToStr(x, settings);
}

double StrToFloatSep(const std::string& text, char separator, double defaultValue) {
    double value = 0;
    // Text that does not parse gives defaultValue.
    return plat::TryStrToFloat(text, value, separator) ? value : defaultValue;
}

double StrToFloatDefault(const std::string& text, double defaultValue) {
    return StrToFloatSep(text, DecimalSeparator, defaultValue);
}

} // namespace qarn
