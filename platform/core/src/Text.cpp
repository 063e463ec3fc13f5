#include "plat/Text.h"

#include "Utf8Decode.h"
#include "plat/Exceptions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace plat {

// --- Code page edge ------------------------------------------------------

namespace {

// Code points of the bytes 0x80..0x9F; the undefined five keep their own value.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char ToCp1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<char>(cp);
    for (std::size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == cp)
            return static_cast<char>(0x80 + i);
    return '?';
}

} // namespace

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char32_t{b});
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const detail::TUtf8Sequence seq = detail::DecodeUtf8At(text, i);
        // Overlong forms are malformed too.
        if (!seq.Valid || detail::IsOverlong(seq)) {
            out += '?';
            ++i;
            continue;
        }
        out += ToCp1252(seq.CodePoint);
        i += static_cast<std::size_t>(seq.Length);
    }
    return out;
}

// --- Small string helpers --------------------------------------------------

std::string UpperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string LowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && UpperCase(a) == UpperCase(b);
}

namespace {
bool IsTrimmed(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}
} // namespace

std::string TrimLeft(std::string_view s) {
    std::size_t first = 0;
    while (first < s.size() && IsTrimmed(s[first]))
        ++first;
    return std::string(s.substr(first));
}

std::string TrimRight(std::string_view s) {
    std::size_t end = s.size();
    while (end > 0 && IsTrimmed(s[end - 1]))
        --end;
    return std::string(s.substr(0, end));
}

std::string Trim(std::string_view s) {
    return TrimRight(TrimLeft(s));
}

std::string IntToStr(std::int64_t value) {
    return std::to_string(value);
}

std::string IntToHex(std::int64_t value, int digits) {
    char buffer[17];
    const int n =
        std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(value));
    std::string hex(buffer, static_cast<std::size_t>(n));
    if (static_cast<int>(hex.size()) < digits)
        hex.insert(0, static_cast<std::size_t>(digits) - hex.size(), '0');
    return hex;
}

// --- Numbers ---------------------------------------------------------------

namespace {

// Reads an integer as the system's conversions do. Hexadecimal may use the
// whole unsigned range of the type (so $FFFFFFFF is -1 as a 32-bit value).
template <typename T> bool ParseInteger(std::string_view s, T& value) {
    using U = std::make_unsigned_t<T>;
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    int base = 10;
    if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == s.size())
        return false;
    const U limit = base == 16 ? std::numeric_limits<U>::max()
                               : static_cast<U>(std::numeric_limits<T>::max()) + (negative ? 1 : 0);
    U magnitude = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        if (magnitude > (limit - digit) / base)
            return false;
        magnitude = magnitude * base + digit;
    }
    value = static_cast<T>(negative ? U(0) - magnitude : magnitude);
    return true;
}

[[noreturn]] void RaiseInvalidInteger(std::string_view s) {
    throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
}

} // namespace

bool TryStrToInt(std::string_view s, std::int32_t& value) {
    return ParseInteger(s, value);
}
bool TryStrToInt64(std::string_view s, std::int64_t& value) {
    return ParseInteger(s, value);
}

std::int32_t StrToInt(std::string_view s) {
    std::int32_t value;
    if (!TryStrToInt(s, value))
        RaiseInvalidInteger(s);
    return value;
}

std::int64_t StrToInt64(std::string_view s) {
    std::int64_t value;
    if (!TryStrToInt64(s, value))
        RaiseInvalidInteger(s);
    return value;
}

bool TryStrToFloat(std::string_view s, double& value, char decimalSeparator) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    std::size_t end = s.size();
    while (end > i && s[end - 1] == ' ')
        --end;
    // Rebuild the number in the form from_chars reads: sign, digits, '.', exponent.
    std::string plain;
    if (i < end && (s[i] == '-' || s[i] == '+')) {
        if (s[i] == '-')
            plain += '-';
        ++i;
    }
    int mantissaDigits = 0;
    for (; i < end && s[i] >= '0' && s[i] <= '9'; ++i, ++mantissaDigits)
        plain += s[i];
    if (i < end && s[i] == decimalSeparator) {
        plain += '.';
        for (++i; i < end && s[i] >= '0' && s[i] <= '9'; ++i, ++mantissaDigits)
            plain += s[i];
    }
    if (mantissaDigits == 0)
        return false;
    if (i < end && (s[i] == 'e' || s[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < end && (s[i] == '-' || s[i] == '+'))
            plain += s[i++];
        int exponentDigits = 0;
        for (; i < end && s[i] >= '0' && s[i] <= '9'; ++i, ++exponentDigits)
            plain += s[i];
        if (exponentDigits == 0)
            return false;
    }
    if (i != end)
        return false;
    double parsed = 0;
    const auto result = std::from_chars(plain.data(), plain.data() + plain.size(), parsed);
    if (result.ec != std::errc() || result.ptr != plain.data() + plain.size())
        return false;
    value = parsed;
    return true;
}

double StrToFloat(std::string_view s, char decimalSeparator) {
    double value;
    if (!TryStrToFloat(s, value, decimalSeparator))
        throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
    return value;
}

namespace {

// A finite value as decimal digits: Value = 0.Digits x 10^Exponent, Digits
// without leading zeros (empty for zero).
struct TDecimal {
    bool Negative = false;
    std::string Digits;
    int Exponent = 0;
};

// Rounds d (half away from zero) to keep significant digits.
void RoundDigits(TDecimal& d, int keep) {
    if (keep >= static_cast<int>(d.Digits.size())) {
        // nothing to round away
    } else if (keep < 0) {
        d.Digits.clear();
    } else {
        const bool up = d.Digits[static_cast<std::size_t>(keep)] >= '5';
        d.Digits.resize(static_cast<std::size_t>(keep));
        if (up) {
            int k = keep - 1;
            while (k >= 0 && d.Digits[static_cast<std::size_t>(k)] == '9')
                d.Digits[static_cast<std::size_t>(k--)] = '0';
            if (k >= 0) {
                ++d.Digits[static_cast<std::size_t>(k)];
            } else {
                d.Digits.insert(d.Digits.begin(), '1');
                ++d.Exponent;
            }
        }
    }
    while (!d.Digits.empty() && d.Digits.back() == '0')
        d.Digits.pop_back();
    if (d.Digits.empty())
        d.Negative = false;
}

// The decimal form of value rounded to precision significant digits, trailing
// zeros removed. The exact binary value is first taken to 17 digits (enough to
// tell every double apart) and then rounded in decimal, half away from zero.
TDecimal ToDecimal(double value, int precision) {
    TDecimal d;
    d.Negative = std::signbit(value);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.16e", std::fabs(value));
    const std::string text = buffer;
    const std::size_t e = text.find('e');
    for (std::size_t k = 0; k < e; ++k)
        if (text[k] != '.')
            d.Digits += text[k];
    d.Exponent = std::stoi(text.substr(e + 1)) + 1;
    if (d.Digits.find_first_not_of('0') == std::string::npos)
        d.Digits.clear();
    RoundDigits(d, precision);
    return d;
}

// Rounds d to decimals digits after the decimal point.
void RoundToDecimals(TDecimal& d, int decimals) {
    RoundDigits(d, d.Exponent + decimals);
}

char DigitAt(const TDecimal& d, int index) {
    return index >= 0 && index < static_cast<int>(d.Digits.size())
               ? d.Digits[static_cast<std::size_t>(index)]
               : '0';
}

std::string ExponentText(int exponent, int minDigits, bool alwaysSign) {
    std::string digits = std::to_string(std::abs(exponent));
    if (static_cast<int>(digits.size()) < minDigits)
        digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), '0');
    const char* sign = exponent < 0 ? "-" : alwaysSign ? "+" : "";
    return "E" + std::string(sign) + digits;
}

// d.ddd with mantissaDigits digits (trailing zeros kept or dropped) and the exponent.
std::string ScientificText(const TDecimal& d, int mantissaDigits, bool keepZeros, int expDigits,
                           bool alwaysSign, const TFormatSettings& settings) {
    std::string out = d.Negative ? "-" : "";
    out += DigitAt(d, 0);
    std::string fraction;
    for (int k = 1; k < mantissaDigits; ++k)
        fraction += DigitAt(d, k);
    if (!keepZeros)
        while (!fraction.empty() && fraction.back() == '0')
            fraction.pop_back();
    if (!fraction.empty())
        out += settings.DecimalSeparator + fraction;
    return out + ExponentText(d.Digits.empty() ? 0 : d.Exponent - 1, expDigits, alwaysSign);
}

std::string FixedText(const TDecimal& d, int decimals, bool thousands,
                      const TFormatSettings& settings) {
    std::string integer;
    for (int k = 0; k < d.Exponent; ++k)
        integer += DigitAt(d, k);
    if (integer.empty())
        integer = "0";
    if (thousands)
        for (int k = static_cast<int>(integer.size()) - 3; k > 0; k -= 3)
            integer.insert(static_cast<std::size_t>(k), 1, settings.ThousandSeparator);
    std::string out = (d.Negative ? "-" : "") + integer;
    if (decimals > 0) {
        out += settings.DecimalSeparator;
        for (int k = 0; k < decimals; ++k)
            out += DigitAt(d, d.Exponent + k);
    }
    return out;
}

} // namespace

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& settings) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    precision = std::clamp(precision, 1, 18);
    TDecimal d = ToDecimal(value, precision);
    switch (format) {
    case TFloatFormat::ffExponent:
        return ScientificText(d, precision, true, std::clamp(digits, 0, 4), true, settings);
    case TFloatFormat::ffGeneral:
        if (d.Digits.empty())
            return "0";
        if (d.Exponent > precision || d.Exponent < -4)
            return ScientificText(d, precision, false, std::clamp(digits, 0, 4), false, settings);
        return FixedText(d, std::max(0, static_cast<int>(d.Digits.size()) - d.Exponent), false,
                         settings);
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber:
        if (d.Exponent > precision)
            return ScientificText(d, precision, false, 0, false, settings);
        digits = std::clamp(digits, 0, 18);
        RoundToDecimals(d, digits);
        return FixedText(d, digits, format == TFloatFormat::ffNumber, settings);
    }
    return {};
}

std::string FloatToStr(double value, const TFormatSettings& settings) {
    return FloatToStrF(value, TFloatFormat::ffGeneral, 15, 0, settings);
}

std::int64_t Round(double value) {
    const double rounded = std::nearbyint(value); // the default mode: half to even
    if (!std::isfinite(rounded) || rounded < -9223372036854775808.0 ||
        rounded >= 9223372036854775808.0)
        throw EConvertError("Invalid floating point operation");
    return static_cast<std::int64_t>(rounded);
}

// --- Format ----------------------------------------------------------------

namespace {

// Significant digits of %f and %n: what a double holds reliably, so that a
// value such as 1.005 shows as it was written.
constexpr int kFormatPrecision = 15;

class TFormatter {
public:
    TFormatter(std::string_view templ, std::span<const TFormatArg> args,
               const TFormatSettings& settings)
        : t_(templ), args_(args), settings_(settings) {}

    std::string Run() {
        std::string out;
        while (pos_ < t_.size()) {
            const std::size_t percent = t_.find('%', pos_);
            out.append(
                t_.substr(pos_, percent == std::string_view::npos ? percent : percent - pos_));
            if (percent == std::string_view::npos)
                break;
            pos_ = percent + 1;
            out += Placeholder(percent);
        }
        return out;
    }

private:
    // Reads a number or '*' (taken from the arguments); -1 when neither is there.
    int ReadCount(std::size_t start) {
        if (pos_ < t_.size() && t_[pos_] == '*') {
            ++pos_;
            const TFormatArg& arg = NextArg(start);
            if (!arg.IsInteger())
                Invalid(start);
            return static_cast<int>(arg.Integer());
        }
        if (pos_ >= t_.size() || t_[pos_] < '0' || t_[pos_] > '9')
            return -1;
        int value = 0;
        while (pos_ < t_.size() && t_[pos_] >= '0' && t_[pos_] <= '9')
            value = std::min(value * 10 + (t_[pos_++] - '0'), 1 << 20);
        return value;
    }

    std::string Placeholder(std::size_t start) {
        if (pos_ < t_.size() && t_[pos_] == '%') {
            ++pos_;
            return "%";
        }
        // Index specifier: digits followed by ':'.
        const std::size_t mark = pos_;
        std::size_t index = 0;
        while (pos_ < t_.size() && t_[pos_] >= '0' && t_[pos_] <= '9')
            index = std::min<std::size_t>(index * 10 + (t_[pos_++] - '0'), 1 << 20);
        if (pos_ > mark && pos_ < t_.size() && t_[pos_] == ':') {
            ++pos_;
            next_ = index;
        } else {
            pos_ = mark;
        }
        bool left = false;
        if (pos_ < t_.size() && t_[pos_] == '-') {
            left = true;
            ++pos_;
        }
        int width = ReadCount(start);
        if (width < -1) {
            left = true;
            width = -width;
        }
        int precision = -1;
        if (pos_ < t_.size() && t_[pos_] == '.') {
            ++pos_;
            precision = ReadCount(start);
            if (precision < 0)
                precision = -1;
        }
        if (pos_ >= t_.size())
            Invalid(start);
        const char type = static_cast<char>(UpperCase(std::string(1, t_[pos_++]))[0]);
        std::string text = Convert(type, precision, start);
        if (width > static_cast<int>(text.size()))
            text.insert(left ? text.size() : 0, static_cast<std::size_t>(width) - text.size(), ' ');
        return text;
    }

    std::string Convert(char type, int precision, std::size_t start) {
        const TFormatArg& arg = NextArg(start);
        switch (type) {
        case 'D':
        case 'U': {
            if (!arg.IsInteger())
                Invalid(start);
            std::int64_t v = arg.Integer();
            if (type == 'U' && v < 0 && !arg.IsWide())
                v += std::int64_t{1} << 32;
            std::string digits = std::to_string(v < 0 ? -(v + 1) + 1ULL : std::uint64_t(v));
            if (precision > static_cast<int>(digits.size()))
                digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
            return (v < 0 ? "-" : "") + digits;
        }
        case 'X': {
            if (!arg.IsInteger())
                Invalid(start);
            const std::int64_t v = arg.IsWide()
                                       ? arg.Integer()
                                       : std::int64_t{static_cast<std::uint32_t>(arg.Integer())};
            return IntToHex(v, precision);
        }
        case 'E':
            return FloatToStrF(FloatArg(arg, start), TFloatFormat::ffExponent,
                               precision < 0 ? 15 : precision, 3, settings_);
        case 'F':
            return FloatToStrF(FloatArg(arg, start), TFloatFormat::ffFixed, kFormatPrecision,
                               precision < 0 ? 2 : precision, settings_);
        case 'G':
            return FloatToStrF(FloatArg(arg, start), TFloatFormat::ffGeneral,
                               precision < 0 ? 15 : precision, 3, settings_);
        case 'N':
            return FloatToStrF(FloatArg(arg, start), TFloatFormat::ffNumber, kFormatPrecision,
                               precision < 0 ? 2 : precision, settings_);
        case 'S': {
            if (!arg.IsString())
                Invalid(start);
            const std::string& s = arg.String();
            return precision >= 0 ? s.substr(0, static_cast<std::size_t>(precision)) : s;
        }
        case 'P':
            if (!arg.IsPointer())
                Invalid(start);
            return IntToHex(
                static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(arg.Pointer())),
                static_cast<int>(2 * sizeof(void*)));
        default:
            Invalid(start);
        }
    }

    double FloatArg(const TFormatArg& arg, std::size_t start) {
        if (!arg.IsFloat())
            Invalid(start);
        return arg.Float();
    }

    const TFormatArg& NextArg(std::size_t start) {
        if (next_ >= args_.size())
            throw EConvertError("No argument for format '" + Spec(start) + "'");
        return args_[next_++];
    }

    [[noreturn]] void Invalid(std::size_t start) {
        throw EConvertError("Format '" + Spec(start) + "' invalid or incompatible with argument");
    }

    std::string Spec(std::size_t start) const {
        return std::string(t_.substr(start, std::max(pos_, start + 1) - start));
    }

    std::string_view t_;
    std::span<const TFormatArg> args_;
    const TFormatSettings& settings_;
    std::size_t pos_ = 0;
    std::size_t next_ = 0;
};

} // namespace

std::string Format(std::string_view templ, std::span<const TFormatArg> args,
                   const TFormatSettings& settings) {
    return TFormatter(templ, args, settings).Run();
}

std::string Format(std::string_view templ, std::initializer_list<TFormatArg> args,
                   const TFormatSettings& settings) {
    return Format(templ, std::span<const TFormatArg>(args.begin(), args.size()), settings);
}

} // namespace plat
