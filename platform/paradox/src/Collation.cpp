#include <pdx/Collation.h>

#include <algorithm>
#include <array>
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

// The capital the published table (below) gives a letter: that of code page
// 1252, but for à á â è é ê ë ì í î ï ò ó ô ù ú û ý ÿ, which lose their
// accent, and š œ ž, which keep their case.
std::uint8_t TableCapital(std::uint8_t c) {
    if ((c >= 0xE0 && c <= 0xE2) || (c >= 0xE8 && c <= 0xEF) || (c >= 0xF2 && c <= 0xF4) ||
        (c >= 0xF9 && c <= 0xFB) || c == 0xFD || c == 0xFF) {
        static constexpr char kBase[] = "AAA?????EEEEIIII??OOO????UUU?Y?Y";
        return static_cast<std::uint8_t>(kBase[c - 0xE0]);
    }
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<std::uint8_t>(c - 32);
    return FoldAscii(c);
}

// The ANSI international order as its language-driver table gives it (the
// ANSI INTL table published in the Firebird source tree,
// src/intl/collations/pw1252intl.h): each byte of code page 1252 has a
// primary weight (its letter without case or accent), a secondary weight
// (accent and case: the small letter first, then its accented forms, then
// the capital and its accented forms; 0 where there is none), and a few
// letters expand into two. Only the order of the weights matters here.
constexpr std::array<std::uint8_t, 256> kPrimary = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,
    19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36,  37,
    38,  39,  40,  41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,
    57,  58,  59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,
    76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  93,  94,  95,  96,
    97,  98,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  80,  81,
    82,  83,  84,  85,  86,  87,  88,  89,  90,  99,  100, 101, 102, 103, 106, 107, 108, 109, 110,
    111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129,
    130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148,
    149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165, 166, 167,
    168, 169, 65,  65,  65,  65,  65,  92,  105, 67,  69,  69,  69,  69,  73,  73,  73,  73,  68,
    78,  79,  79,  79,  79,  79,  170, 79,  85,  85,  85,  85,  89,  84,  83,  65,  65,  65,  65,
    65,  91,  104, 67,  69,  69,  69,  69,  73,  73,  73,  73,  68,  78,  79,  79,  79,  79,  79,
    171, 79,  85,  85,  85,  85,  89,  84,  89,
};
constexpr std::array<std::uint8_t, 256> kSecondary = {
    0, 0, 0, 0,  0, 0, 0, 0, 0, 0,  0,  0,  0, 0,  0,  0, 0, 0, 0, 0, 0, 0,  0,  0, 0, 0,  0, 0, 0,
    0, 0, 0, 0,  0, 0, 0, 0, 0, 0,  0,  0,  0, 0,  0,  0, 0, 0, 0, 0, 0, 0,  0,  0, 0, 0,  0, 0, 0,
    0, 0, 0, 0,  0, 0, 0, 6, 2, 3,  3,  6,  2, 2,  2,  6, 2, 2, 2, 2, 3, 7,  2,  2, 2, 2,  2, 5, 2,
    2, 2, 4, 2,  0, 0, 0, 0, 0, 0,  1,  1,  1, 1,  1,  1, 1, 1, 1, 1, 1, 1,  1,  1, 1, 1,  1, 1, 1,
    1, 1, 1, 1,  1, 1, 1, 0, 0, 0,  0,  0,  0, 0,  0,  0, 0, 0, 0, 0, 0, 0,  0,  0, 0, 0,  0, 0, 0,
    0, 0, 0, 0,  0, 0, 0, 0, 0, 0,  0,  0,  0, 0,  0,  0, 0, 0, 0, 0, 0, 0,  0,  0, 0, 0,  0, 0, 0,
    0, 0, 0, 0,  0, 0, 0, 0, 0, 0,  0,  0,  0, 0,  0,  0, 0, 0, 8, 7, 9, 10, 11, 0, 0, 4,  9, 8, 10,
    7, 9, 8, 10, 7, 4, 4, 9, 8, 10, 11, 13, 0, 12, 7,  6, 8, 9, 5, 3, 3, 3,  2,  4, 5, 11, 0, 0, 2,
    4, 3, 5, 2,  4, 3, 5, 2, 2, 2,  3,  2,  4, 5,  13, 0, 6, 3, 2, 4, 9, 3,  3,  2,
};

// The second letter of a letter that weighs as two (\xC4 as A then E, \xDF
// as s then s, ...), or 0.
std::uint8_t ExpansionOf(std::uint8_t c) {
    switch (c) {
    case 0xC4: // A umlaut
    case 0xD6: // O umlaut
    case 0xDC: // U umlaut
        return 'E';
    case 0xE4:
    case 0xF6:
    case 0xFC:
        return 'e';
    case 0xDE: // thorn
        return 'H';
    case 0xFE:
        return 'h';
    case 0xDF: // sharp s
        return 's';
    default:
        return 0;
    }
}

// The weights of an alpha field in turn: its bytes up to the first NUL
// (folded to capitals where Fold says so), trailing spaces left out, a
// letter that expands giving two weights.
class TWeightWalk {
public:
    TWeightWalk(const std::uint8_t* value, std::size_t size, bool fold) : at_(value), fold_(fold) {
        std::size_t length = 0;
        while (length < size && value[length] != 0)
            ++length;
        while (length > 0 && value[length - 1] == ' ')
            --length;
        end_ = value + length;
    }

    // The next weights as primary and secondary; false at the end.
    bool Next(std::uint8_t& primary, std::uint8_t& secondary) {
        std::uint8_t c = 0;
        if (pending_ != 0) {
            c = pending_;
            pending_ = 0;
        } else if (at_ != end_) {
            c = fold_ ? Fold1252(*at_) : *at_;
            ++at_;
            pending_ = ExpansionOf(c);
        } else {
            return false;
        }
        primary = kPrimary[c];
        secondary = kSecondary[c];
        return true;
    }

private:
    const std::uint8_t* at_;
    const std::uint8_t* end_;
    bool fold_;
    std::uint8_t pending_ = 0;
};

// Primary weights over the whole of both fields decide first, a longer
// field after its own beginning; then the first secondary weight that
// differs. No two letters that weigh alike differ in expanding, so the
// weights leave nothing else to decide; fields they weigh equal (trailing
// spaces) keep byte order, so that distinct keys never compare equal. Fold
// compares the keys a case-insensitive index stores.
int CompareByTable(const std::uint8_t* x, const std::uint8_t* y, std::size_t size, bool fold) {
    TWeightWalk a(x, size, fold), b(y, size, fold);
    int secondary = 0;
    while (true) {
        std::uint8_t ap = 0, as = 0, bp = 0, bs = 0;
        const bool haveA = a.Next(ap, as);
        const bool haveB = b.Next(bp, bs);
        if (!haveA || !haveB) {
            if (haveA != haveB)
                return haveA ? 1 : -1;
            break;
        }
        if (ap != bp)
            return ap < bp ? -1 : 1;
        if (secondary == 0 && as != bs)
            secondary = as < bs ? -1 : 1;
    }
    if (secondary != 0)
        return secondary;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t p = fold ? Fold1252(x[i]) : x[i], q = fold ? Fold1252(y[i]) : y[i];
        if (p != q)
            return p < q ? -1 : 1;
    }
    return 0;
}

} // namespace

TCollation TCollation::ForSortOrder(const std::string& name) {
    TCollation c;
    c.name_ = name;
    const std::string upper = Upper(name);
    if (upper.empty() || upper == "DBWINUS0" || upper == "ASCII" || upper == "INTL850" ||
        upper == "CYRR")
        c.kind_ = TKind::Bytes;
    else if (upper == "ANSIINTL")
        c.kind_ = TKind::AnsiIntl;
    else if (upper == "ANSII850")
        c.kind_ = TKind::AnsiAscii;
    return c;
}

std::uint8_t TCollation::Fold(std::uint8_t c) const {
    return kind_ == TKind::AnsiIntl || kind_ == TKind::AnsiAscii ? Fold1252(c) : FoldAscii(c);
}

bool TCollation::Places(const std::uint8_t* value, std::size_t size) const {
    // The table places every byte; what it leaves open is the capital a
    // case-insensitive index stores for some small letters.
    if (kind_ == TKind::AnsiIntl)
        return FoldsKnown(value, size);
    return kind_ != TKind::AnsiAscii ||
           std::none_of(value, value + size, [](std::uint8_t c) { return c >= 0x80; });
}

bool TCollation::Settles(const std::uint8_t* x, const std::uint8_t* y, std::size_t size) const {
    if (kind_ != TKind::AnsiAscii)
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
    if (kind_ == TKind::AnsiIntl)
        return std::all_of(value, value + size,
                           [](std::uint8_t c) { return Fold1252(c) == TableCapital(c); });
    return kind_ != TKind::AnsiAscii || std::all_of(value, value + size, [this](std::uint8_t c) {
               return c < 0x80 || Fold(c) == c;
           });
}

int TCollation::Compare(const std::uint8_t* x, const std::uint8_t* y, std::size_t size,
                        bool caseInsensitive) const {
    if (kind_ == TKind::AnsiIntl)
        return CompareByTable(x, y, size, caseInsensitive);
    if (kind_ != TKind::AnsiAscii && !caseInsensitive) {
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
    if (caseInsensitive || kind_ != TKind::AnsiAscii)
        return 0;
    // Equal but for case: the small letter first.
    for (std::size_t i = 0; i < size; ++i)
        if (x[i] != y[i])
            return Fold(x[i]) != x[i] ? -1 : 1;
    return 0;
}

} // namespace pdx
