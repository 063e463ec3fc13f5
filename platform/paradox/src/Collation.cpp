#include <pdx/Collation.h>

#include <algorithm>
#include <cctype>

namespace pdx {

namespace {

std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::uint8_t FoldAscii(std::uint8_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c;
}

// Capitals of code page 1252 for the ANSI orders.
std::uint8_t Fold1252(std::uint8_t c) {
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<std::uint8_t>(c - 32);
    switch (c) {
    case 0x9A:
        return 0x8A;
    case 0x9C:
        return 0x8C;
    case 0x9E:
        return 0x8E;
    case 0xFF:
        return 0x9F;
    default:
        return FoldAscii(c);
    }
}

} // namespace

TCollation TCollation::ForSortOrder(const std::string& name) {
    TCollation c;
    c.name_ = name;
    const std::string upper = Upper(name);
    if (upper.empty() || upper == "DBWINUS0" || upper == "ASCII" || upper == "INTL850" ||
        upper == "CYRR")
        c.kind_ = TKind::Bytes;
    else if (upper == "ANSIINTL" || upper == "ANSII850")
        c.kind_ = TKind::AnsiIntl;
    return c;
}

std::uint8_t TCollation::Fold(std::uint8_t c) const {
    return kind_ == TKind::AnsiIntl ? Fold1252(c) : FoldAscii(c);
}

bool TCollation::Places(const std::uint8_t* value, std::size_t size) const {
    return kind_ != TKind::AnsiIntl ||
           std::none_of(value, value + size, [](std::uint8_t c) { return c >= 0x80; });
}

bool TCollation::Settles(const std::uint8_t* x, const std::uint8_t* y, std::size_t size) const {
    if (kind_ != TKind::AnsiIntl)
        return true;
    for (std::size_t i = 0; i < size; ++i) {
        if (x[i] == y[i])
            continue;
        if (x[i] >= 0x80 || y[i] >= 0x80)
            return false;
        if (Fold(x[i]) != Fold(y[i]))
            return true;
    }
    // Equal but for the case of ASCII letters: the case decides, or nothing.
    return true;
}

bool TCollation::FoldsKnown(const std::uint8_t* value, std::size_t size) const {
    return kind_ != TKind::AnsiIntl || std::all_of(value, value + size, [this](std::uint8_t c) {
               return c < 0x80 || Fold(c) == c;
           });
}

int TCollation::Compare(const std::uint8_t* x, const std::uint8_t* y, std::size_t size,
                        bool caseInsensitive) const {
    if (kind_ != TKind::AnsiIntl && !caseInsensitive) {
        const auto mismatch = std::mismatch(x, x + size, y);
        if (mismatch.first == x + size)
            return 0;
        return *mismatch.first < *mismatch.second ? -1 : 1;
    }
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t a = Fold(x[i]), b = Fold(y[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    if (caseInsensitive || kind_ != TKind::AnsiIntl)
        return 0;
    // Equal but for case: the small letter first.
    for (std::size_t i = 0; i < size; ++i)
        if (x[i] != y[i])
            return Fold(x[i]) != x[i] ? -1 : 1;
    return 0;
}

} // namespace pdx
