#include "BcdText.h"
#include <pdx/Format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace pdx {

bool IsKnownFieldType(std::uint8_t code) {
    switch (code) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x09:
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x0F:
    case 0x10:
    case 0x14:
    case 0x15:
    case 0x16:
    case 0x17:
    case 0x18:
        return true;
    default:
        return false;
    }
}

std::uint16_t FixedFieldSize(TFieldType type) {
    switch (type) {
    case TFieldType::Logical:
        return 1;
    case TFieldType::Short:
        return 2;
    case TFieldType::Date:
    case TFieldType::Long:
    case TFieldType::Time:
    case TFieldType::AutoInc:
        return 4;
    case TFieldType::Money:
    case TFieldType::Number:
    case TFieldType::Timestamp:
        return 8;
    case TFieldType::BCD:
        return 17;
    default: // alpha, bytes and blob fields
        return 0;
    }
}

char FieldTypeLetter(TFieldType type) {
    switch (type) {
    case TFieldType::Alpha:
        return 'A';
    case TFieldType::Date:
        return 'D';
    case TFieldType::Short:
        return 'S';
    case TFieldType::Long:
        return 'I';
    case TFieldType::Money:
        return '$';
    case TFieldType::Number:
        return 'N';
    case TFieldType::Logical:
        return 'L';
    case TFieldType::Memo:
        return 'M';
    case TFieldType::Blob:
        return 'B';
    case TFieldType::FmtMemo:
        return 'F';
    case TFieldType::OLE:
        return 'O';
    case TFieldType::Graphic:
        return 'G';
    case TFieldType::Time:
        return 'T';
    case TFieldType::Timestamp:
        return '@';
    case TFieldType::AutoInc:
        return '+';
    case TFieldType::BCD:
        return '#';
    case TFieldType::Bytes:
        return 'Y';
    }
    return '?';
}

int TTableHeader::Level() const {
    if (FileVersionId <= 4)
        return 3;
    if (FileVersionId <= 9)
        return 4;
    if (FileVersionId <= 11)
        return 5;
    return 7;
}

int TTableHeader::Version() const {
    switch (FileVersionId) {
    case 3:
        return 30;
    case 4:
        return 35;
    case 10:
    case 11:
        return 50;
    case 12:
        return 70;
    default:
        return FileVersionId >= 5 && FileVersionId <= 9 ? 40 : 0;
    }
}

static bool SameTextAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<unsigned char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

int TTableHeader::FieldIndex(std::string_view name) const {
    // Asked for every field a step sets in every row: names of the same
    // length are told apart by their first letter before they are compared.
    for (std::size_t i = 0; i < Fields.size(); ++i) {
        const std::string& field = Fields[i].Name;
        if (field.size() == name.size() && (name.empty() || field[0] == name[0]) && field == name)
            return static_cast<int>(i);
    }
    for (std::size_t i = 0; i < Fields.size(); ++i)
        if (SameTextAscii(Fields[i].Name, name))
            return static_cast<int>(i);
    return -1;
}

// Eight bytes at a time: every null test of a field that is not alpha, and
// every blank test of a BCD value, reads its bytes here.
bool IsBlank(const std::uint8_t* data, std::size_t size) {
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, data + i, sizeof word);
        if (word != 0)
            return false;
    }
    for (; i < size; ++i)
        if (data[i] != 0)
            return false;
    return true;
}

bool DecodeDouble(const std::uint8_t* data, double& value) {
    std::uint64_t raw = 0;
    for (int i = 0; i < 8; ++i)
        raw = (raw << 8) | data[i];
    if (raw == 0)
        return false;
    // Positive values have the sign bit set; negative ones are stored inverted.
    raw = (raw & 0x8000000000000000ull) ? (raw ^ 0x8000000000000000ull) : ~raw;
    std::memcpy(&value, &raw, sizeof value);
    return true;
}

bool DecodeLogical(const std::uint8_t* data, bool& value) {
    if (data[0] == 0)
        return false;
    value = (data[0] & 0x7F) != 0;
    return true;
}

// BCD layout: byte 0 holds the sign (0x80 = positive), a set bit 0x40 and the
// number of decimals; bytes 1..16 hold 32 digits as nibbles, most significant
// first, the last decimals of them after the point. Negative values store
// every digit nibble inverted.
std::size_t BcdText(const std::uint8_t* data, std::uint16_t decimals, char (&text)[kBcdTextRoom]) {
    bool positive = (data[0] & 0x80) != 0;
    if (!positive && IsBlank(data + 1, 16))
        return 0;
    if (decimals > 32)
        decimals = 32;
    char digits[32];
    for (int i = 0; i < 32; ++i) {
        std::uint8_t b = data[1 + i / 2];
        if (!positive)
            b = static_cast<std::uint8_t>(~b);
        std::uint8_t nibble = (i % 2 == 0) ? (b >> 4) : (b & 0x0F);
        digits[i] = static_cast<char>('0' + (nibble > 9 ? 9 : nibble));
    }
    int intDigits = 32 - decimals;
    int first = 0;
    while (first < intDigits - 1 && digits[first] == '0')
        ++first;
    bool zero = true;
    for (char c : digits)
        if (c != '0')
            zero = false;
    std::size_t length = 0;
    if (!positive && !zero)
        text[length++] = '-';
    if (intDigits == 0)
        text[length++] = '0';
    for (int i = first; i < intDigits; ++i)
        text[length++] = digits[i];
    if (decimals > 0) {
        text[length++] = '.';
        for (int i = intDigits; i < 32; ++i)
            text[length++] = digits[i];
    }
    text[length] = 0;
    return length;
}

// A value of at most 15 significant digits is exact as a double, and so is
// a power of ten up to 10^22: their quotient is then the double nearest the
// decimal value, which is what strtod answers for its text. Other values
// are spelled and read by strtod.
double BcdValue(const std::uint8_t* data, std::uint16_t decimals) {
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr int kExactDigits = 15;
    const bool positive = (data[0] & 0x80) != 0;
    if (!positive && IsBlank(data + 1, 16))
        return 0.0;
    if (decimals > 32)
        decimals = 32;
    // A negative value holds its digits inverted; a half above 9 reads as 9.
    const std::uint8_t flip = positive ? 0 : 0xFF;
    int first = 1;
    while (first < 17 && (data[first] ^ flip) == 0)
        ++first;
    // Two digits a byte from the first that is not 0, less its high half if 0.
    const int significant =
        first == 17 ? 0 : 2 * (17 - first) - (((data[first] ^ flip) >> 4) == 0 ? 1 : 0);
    if (significant > kExactDigits || decimals >= std::size(kPowersOfTen)) {
        char text[kBcdTextRoom];
        BcdText(data, decimals, text);
        return std::strtod(text, nullptr);
    }
    std::uint64_t digits = 0;
    for (int i = first; i < 17; ++i) {
        const std::uint8_t b = data[i] ^ flip;
        digits = digits * 100 +
                 static_cast<std::uint64_t>(std::min(b >> 4, 9) * 10 + std::min(b & 0x0F, 9));
    }
    // Zero is spelled without a sign, whatever the sign bit says.
    const double value = static_cast<double>(digits) / kPowersOfTen[decimals];
    return positive || digits == 0 ? value : -value;
}

bool DecodeBcd(const std::uint8_t* data, std::uint16_t decimals, std::string& text) {
    char spelled[kBcdTextRoom];
    const std::size_t length = BcdText(data, decimals, spelled);
    if (length == 0)
        return false;
    text.assign(spelled, length);
    return true;
}

bool DecodeAlpha(const std::uint8_t* data, std::size_t size, std::string& value) {
    if (size == 0 || data[0] == 0)
        return false;
    value.assign(AlphaText(data, size));
    return true;
}

void EncodeDouble(std::uint8_t* data, double value) {
    std::uint64_t raw;
    std::memcpy(&raw, &value, sizeof raw);
    raw = (raw & 0x8000000000000000ull) ? ~raw : (raw | 0x8000000000000000ull);
    for (int i = 0; i < 8; ++i)
        data[i] = static_cast<std::uint8_t>(raw >> (56 - 8 * i));
}

void EncodeLogical(std::uint8_t* data, bool value) {
    data[0] = value ? 0x81 : 0x80;
}

bool EncodeBcd(std::uint8_t* data, std::uint16_t decimals, std::string_view text) {
    if (decimals > 32)
        return false;
    bool negative = false;
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
        negative = text[pos++] == '-';
    std::string intPart, fracPart;
    bool seenPoint = false;
    for (; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else if (c >= '0' && c <= '9') {
            (seenPoint ? fracPart : intPart) += c;
        } else {
            return false;
        }
    }
    if (intPart.empty() && fracPart.empty())
        return false;
    intPart.erase(0, intPart.find_first_not_of('0') == std::string::npos
                         ? intPart.size()
                         : intPart.find_first_not_of('0'));
    int intDigits = 32 - decimals;
    if (static_cast<int>(intPart.size()) > intDigits)
        return false;
    fracPart.resize(decimals, '0'); // extra decimals are cut off
    std::string digits(static_cast<std::size_t>(intDigits) - intPart.size(), '0');
    digits += intPart;
    digits += fracPart;
    bool zero = digits.find_first_not_of('0') == std::string::npos;
    if (zero)
        negative = false;
    data[0] = static_cast<std::uint8_t>((negative ? 0x00 : 0x80) | 0x40 | decimals);
    for (int i = 0; i < 16; ++i) {
        std::uint8_t b =
            static_cast<std::uint8_t>(((digits[2 * i] - '0') << 4) | (digits[2 * i + 1] - '0'));
        data[1 + i] = negative ? static_cast<std::uint8_t>(~b) : b;
    }
    return true;
}

void EncodeAlpha(std::uint8_t* data, std::size_t size, std::string_view value) {
    std::size_t n = value.size() < size ? value.size() : size;
    std::memcpy(data, value.data(), n);
    std::memset(data + n, 0, size - n);
}

double DateToDateTime(std::int32_t days) {
    return static_cast<double>(days) - kDateDelta;
}

double TimeToDateTime(std::int32_t msecs) {
    return msecs / kMSecsPerDay;
}

double TimestampToDateTime(double msecs) {
    double days = std::floor(msecs / kMSecsPerDay);
    double time = (msecs - days * kMSecsPerDay) / kMSecsPerDay;
    double date = days - kDateDelta;
    // Before 1899-12-30 the fraction counts away from zero, as date-time doubles do.
    return date < 0 ? date - time : date + time;
}

std::int32_t DateTimeToDate(double dateTime) {
    return static_cast<std::int32_t>(std::trunc(dateTime) + kDateDelta);
}

std::int32_t DateTimeToTime(double dateTime) {
    double frac = std::fabs(dateTime - std::trunc(dateTime));
    auto ms = static_cast<std::int32_t>(std::llround(frac * kMSecsPerDay));
    return ms >= 86400000 ? 86400000 - 1 : ms;
}

double DateTimeToTimestamp(double dateTime) {
    double days = std::trunc(dateTime) + kDateDelta;
    double ms = std::round(std::fabs(dateTime - std::trunc(dateTime)) * kMSecsPerDay);
    return days * kMSecsPerDay + ms;
}

} // namespace pdx
