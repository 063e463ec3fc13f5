// Conversions between numbers and text under a chosen decimal separator.
#pragma once

#include <string>

namespace qarn {

// The decimal separator of this deliverable ('.' until set).
char GetDecimalSeparator();
void SetDecimalSeparator(char separator);

// Decimals 0..17: X in fixed notation with that many decimals; any other
// count: the general form. Both with the current decimal separator.
std::string FloatToStrDec(int decimals, double x);
// Text read with Separator as decimal separator; Default when it is no number.
// The current decimal separator stays as it is.
double StrToFloatSep(const std::string& text, char separator, double defaultValue);
double StrToFloatDefault(const std::string& text, double defaultValue);

} // namespace qarn
