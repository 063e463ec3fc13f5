// Text helpers: the Windows-1252 <-> UTF-8 edge, number conversions and the
// formatting of message templates, with the rules the system's code was
// written against (Delphi-compatible Format, StrToInt, FloatToStrF, Round).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace plat {

// --- Code page edge ------------------------------------------------------

// Stored bytes to UTF-8. The five bytes that Windows-1252 leaves undefined
// (0x81 0x8D 0x8F 0x90 0x9D) become the control characters U+0081.. so that
// they come back unchanged.
std::string Cp1252ToUtf8(std::string_view bytes);
// UTF-8 to stored bytes; a character without a Windows-1252 byte and every
// byte of a malformed sequence become '?'.
std::string Utf8ToCp1252(std::string_view text);

// --- Small string helpers --------------------------------------------------

// Letter case of 'a'..'z' only, as the system's code expects.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);
// Removes characters up to and including ' ' (blanks and control characters).
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string IntToStr(std::int64_t value);
// Upper-case hexadecimal of value's two's complement, padded with zeros to digits digits.
std::string IntToHex(std::int64_t value, int digits);

// --- Numbers ---------------------------------------------------------------

// Leading blanks, an optional sign, decimal digits or '$'/'0x' and hex digits,
// nothing after. Out of range or anything else raises EConvertError
// "'<s>' is not a valid integer value".
std::int32_t StrToInt(std::string_view s);
std::int64_t StrToInt64(std::string_view s);
bool TryStrToInt(std::string_view s, std::int32_t& value);
bool TryStrToInt64(std::string_view s, std::int64_t& value);

// Blanks around, optional sign, digits with decimalSeparator, optional exponent.
// StrToFloat raises EConvertError "'<s>' is not a valid floating point value".
double StrToFloat(std::string_view s, char decimalSeparator = '.');
bool TryStrToFloat(std::string_view s, double& value, char decimalSeparator = '.');

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber };

struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
};

// The text of value with precision significant digits (1..17). For
// ffFixed/ffNumber digits is the number of decimals, for ffGeneral/ffExponent
// the minimum exponent digits (0..4). Fixed forms whose integer part needs more
// than precision digits fall back to the exponent form.
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& settings = {});
// ffGeneral with 15 digits.
std::string FloatToStr(double value, const TFormatSettings& settings = {});

// Rounds to the nearest integer, halves to the even neighbour.
std::int64_t Round(double value);

// --- Format ----------------------------------------------------------------

// One value of a Format argument list. A null pointer is what the system passes
// when a template takes no arguments.
class TFormatArg {
public:
    TFormatArg(int value) : value_(std::int64_t{value}), wide_(false) {}
    TFormatArg(unsigned value) : value_(std::int64_t{value}), wide_(false) {}
    TFormatArg(long value) : value_(std::int64_t{value}), wide_(true) {}
    TFormatArg(long long value) : value_(std::int64_t{value}), wide_(true) {}
    TFormatArg(double value) : value_(value) {}
    TFormatArg(const char* value) : value_(std::string(value ? value : "")) {}
    TFormatArg(std::string value) : value_(std::move(value)) {}
    TFormatArg(std::string_view value) : value_(std::string(value)) {}
    TFormatArg(char value) : value_(std::string(1, value)) {}
    TFormatArg(std::nullptr_t) : value_(static_cast<const void*>(nullptr)) {}
    TFormatArg(const void* value) : value_(value) {}

    bool IsInteger() const { return std::holds_alternative<std::int64_t>(value_); }
    bool IsFloat() const { return std::holds_alternative<double>(value_); }
    bool IsString() const { return std::holds_alternative<std::string>(value_); }
    bool IsPointer() const { return std::holds_alternative<const void*>(value_); }
    // A 64-bit integer argument; %x shows its full width.
    bool IsWide() const { return wide_; }
    std::int64_t Integer() const { return std::get<std::int64_t>(value_); }
    double Float() const { return std::get<double>(value_); }
    const std::string& String() const { return std::get<std::string>(value_); }
    const void* Pointer() const { return std::get<const void*>(value_); }

private:
    std::variant<std::int64_t, double, std::string, const void*> value_;
    bool wide_ = false;
};

// Formats templ with args: %[index:][-][width][.precision]type with the
// types d u x e f g n s p, '*' taking a width or precision from the
// arguments, and %% for '%'. A placeholder without a fitting argument raises
// EConvertError.
std::string Format(std::string_view templ, std::span<const TFormatArg> args,
                   const TFormatSettings& settings = {});
std::string Format(std::string_view templ, std::initializer_list<TFormatArg> args,
                   const TFormatSettings& settings = {});

} // namespace plat
