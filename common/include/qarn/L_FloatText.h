// Conversions between numbers and text under a chosen decimal separator.
#pragma once

#include <string>

namespace qarn {

// The decimal separator of this deliverable ('.' until set).
char GetDecimalSeparator();
void SetDecimalSeparator(char separator);

// For decimals 0..17, x in fixed notation with that many decimals; any other
// count: the general form. Both with the current decimal separator.
std::string FloatToStrDec(int decimals, double x);
// The number in text, read with separator as decimal separator; defaultValue
// when it is none. The current decimal separator stays as it is.
double StrToFloatSep(const std::string& text, char separator, double defaultValue);
double StrToFloatDefault(const std::string& text, double defaultValue);

} // namespace qarn
