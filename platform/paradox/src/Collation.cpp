#include <pdx/Collation.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace pdx {

// The ANSI orders as their language-driver tables give them (the ANSI INTL
// and ANSI INTL 850 tables published in the Firebird source tree,
// src/intl/collations/pw1252intl.h and pw1252i850.h): each byte of code page
// 1252 has a primary weight (its letter without case or accent), a secondary
// weight (accent and case: the small letter first, then its accented forms,
// then the capital and its accented forms; 0 where there is none), and
// \xC4 \xD6 \xDC \xDF \xDE and their small letters weigh as two letters (A then
// E, ..., s then s, T then H). Only the order of the weights matters here;
// the tables also give each small letter a capital.
struct TCollationWeights {
    std::array<std::uint8_t, 256> Primary;
    std::array<std::uint8_t, 256> Secondary;
    // The capital the table gives small letter C where it is not the code
    // page's, else 0.
    std::uint8_t (*OwnCapital)(std::uint8_t c);
};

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

// ANSIINTL: à á â è é ê ë ì í î ï ò ó ô ù ú û ý ÿ lose their accent as
// capitals, š œ ž keep their case.
constexpr char kIntlBase[] = "AAA?????EEEEIIII??OOO????UUU?Y?Y";

constexpr std::uint8_t IntlCapital(std::uint8_t c) {
    if ((c >= 0xE0 && c <= 0xE2) || (c >= 0xE8 && c <= 0xEF) || (c >= 0xF2 && c <= 0xF4) ||
        (c >= 0xF9 && c <= 0xFB) || c == 0xFD || c == 0xFF)
        return static_cast<std::uint8_t>(kIntlBase[c - 0xE0]);
    return c == 0x9A || c == 0x9C || c == 0x9E ? c : 0;
}

// ANSII850: ÿ loses its accent as a capital, š œ ž keep their case.
constexpr std::uint8_t I850Capital(std::uint8_t c) {
    if (c == 0xFF)
        return 'Y';
    return c == 0x9A || c == 0x9C || c == 0x9E ? c : 0;
}

// Every letter below 0x80 has its code page's capital, so a value of plain
// ASCII needs no look-up of its own capitals (see FoldsKnown).
constexpr bool OwnCapitalsFrom0x80(std::uint8_t (*ownCapital)(std::uint8_t)) {
    for (int c = 0; c < 0x80; ++c)
        if (ownCapital(static_cast<std::uint8_t>(c)) != 0)
            return false;
    return true;
}
static_assert(OwnCapitalsFrom0x80(IntlCapital) && OwnCapitalsFrom0x80(I850Capital));

constexpr TCollationWeights kAnsiIntl = {
    {
        0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,
        18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,
        36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,
        54,  55,  56,  57,  58,  59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  69,  70,  71,
        72,  73,  74,  75,  76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,
        90,  93,  94,  95,  96,  97,  98,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,
        76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  99,  100, 101,
        102, 103, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121,
        122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139,
        140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157,
        158, 159, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 65,  65,  65,  65,  65,  92,
        105, 67,  69,  69,  69,  69,  73,  73,  73,  73,  68,  78,  79,  79,  79,  79,  79,  170,
        79,  85,  85,  85,  85,  89,  84,  83,  65,  65,  65,  65,  65,  91,  104, 67,  69,  69,
        69,  69,  73,  73,  73,  73,  68,  78,  79,  79,  79,  79,  79,  171, 79,  85,  85,  85,
        85,  89,  84,  89,
    },
    {
        0, 0, 0, 0, 0,  0,  0,  0, 0,  0, 0, 0, 0,  0,  0,  0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0,
        0, 0, 0, 0, 0,  0,  0,  0, 0,  0, 0, 0, 0,  0,  0,  0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0,
        0, 0, 0, 0, 0,  0,  0,  0, 0,  0, 0, 0, 0,  6,  2,  3, 3, 6, 2, 2, 2,  6, 2, 2, 2,  2,
        3, 7, 2, 2, 2,  2,  2,  5, 2,  2, 2, 4, 2,  0,  0,  0, 0, 0, 0, 1, 1,  1, 1, 1, 1,  1,
        1, 1, 1, 1, 1,  1,  1,  1, 1,  1, 1, 1, 1,  1,  1,  1, 1, 1, 1, 0, 0,  0, 0, 0, 0,  0,
        0, 0, 0, 0, 0,  0,  0,  0, 0,  0, 0, 0, 0,  0,  0,  0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0,
        0, 0, 0, 0, 0,  0,  0,  0, 0,  0, 0, 0, 0,  0,  0,  0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0,
        0, 0, 0, 0, 0,  0,  0,  0, 0,  0, 8, 7, 9,  10, 11, 0, 0, 4, 9, 8, 10, 7, 9, 8, 10, 7,
        4, 4, 9, 8, 10, 11, 13, 0, 12, 7, 6, 8, 9,  5,  3,  3, 3, 2, 4, 5, 11, 0, 0, 2, 4,  3,
        5, 2, 4, 3, 5,  2,  2,  2, 3,  2, 4, 5, 13, 0,  6,  3, 2, 4, 9, 3, 3,  2,
    },
    IntlCapital};

constexpr TCollationWeights kAnsi850 = {
    {
        0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,
        18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,
        36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,
        54,  55,  56,  57,  58,  59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  69,  70,  71,
        72,  73,  74,  75,  76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,
        90,  91,  92,  93,  94,  95,  96,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,
        76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  97,  98,  99,
        100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117,
        118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135,
        136, 137, 138, 139, 140, 141, 142, 143, 65,  144, 145, 146, 147, 148, 149, 150, 151, 152,
        153, 154, 155, 156, 157, 158, 79,  159, 160, 161, 162, 163, 65,  65,  65,  65,  65,  65,
        65,  67,  69,  69,  69,  69,  73,  73,  73,  73,  68,  78,  79,  79,  79,  79,  79,  164,
        79,  85,  85,  85,  85,  89,  84,  83,  65,  65,  65,  65,  65,  65,  65,  67,  69,  69,
        69,  69,  73,  73,  73,  73,  68,  78,  79,  79,  79,  79,  79,  165, 79,  85,  85,  85,
        85,  89,  84,  89,
    },
    {
        0, 0, 0,  0, 0,  0,  0,  0, 0,  0, 0,  0,  0,  0,  0,  0,  0,  0, 0, 0, 0,  0, 0, 0, 0,  0,
        0, 0, 0,  0, 0,  0,  0,  0, 0,  0, 0,  0,  0,  0,  0,  0,  0,  0, 0, 0, 0,  0, 0, 0, 0,  0,
        0, 0, 0,  0, 0,  0,  0,  0, 0,  0, 0,  0,  0,  9,  2,  3,  3,  6, 2, 2, 2,  6, 2, 2, 2,  2,
        3, 8, 2,  2, 2,  2,  2,  5, 2,  2, 2,  4,  2,  0,  0,  0,  0,  0, 0, 1, 1,  1, 1, 1, 1,  1,
        1, 1, 1,  1, 1,  1,  1,  1, 1,  1, 1,  1,  1,  1,  1,  1,  1,  1, 1, 0, 0,  0, 0, 0, 0,  0,
        0, 0, 0,  0, 0,  0,  0,  0, 0,  0, 0,  0,  0,  0,  0,  0,  0,  0, 0, 0, 0,  0, 0, 0, 0,  0,
        0, 0, 0,  0, 0,  0,  0,  0, 0,  0, 0,  0,  0,  0,  2,  0,  0,  0, 0, 0, 0,  0, 0, 0, 0,  0,
        0, 0, 0,  0, 2,  0,  0,  0, 0,  0, 12, 11, 13, 15, 16, 14, 10, 4, 9, 8, 10, 7, 9, 8, 10, 7,
        4, 4, 10, 9, 11, 12, 14, 0, 13, 7, 6,  8,  9,  5,  3,  3,  5,  4, 6, 8, 16, 7, 3, 2, 4,  3,
        5, 2, 4,  3, 5,  2,  2,  2, 4,  3, 5,  6,  14, 0,  7,  3,  2,  4, 9, 3, 3,  2,
    },
    I850Capital};

// The second letter of a letter that weighs as two, or 0.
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
    TWeightWalk(const TCollationWeights& weights, const std::uint8_t* value, std::size_t size,
                bool fold)
        : weights_(weights), at_(value), fold_(fold) {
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
        primary = weights_.Primary[c];
        secondary = weights_.Secondary[c];
        return true;
    }

private:
    const TCollationWeights& weights_;
    const std::uint8_t* at_;
    const std::uint8_t* end_;
    bool fold_;
    std::uint8_t pending_ = 0;
};

// Primary weights over the whole of both fields decide first, a longer
// field after its own beginning; then the first secondary weight that
// differs. No two letters that weigh alike differ in expanding, so the
// weights leave nothing else to decide; fields they weigh equal (trailing
// spaces) keep byte order, so that distinct keys never compare equal. With fold
// the keys compared are those a case-insensitive index stores.
int CompareByWeights(const TCollationWeights& weights, const std::uint8_t* x, const std::uint8_t* y,
                     std::size_t size, bool fold) {
    TWeightWalk a(weights, x, size, fold), b(weights, y, size, fold);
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

// The bytes of a field as its compare goes over them last, the trailing NULs
// left out and every NUL within written as NUL 1, then NUL NUL: a shorter
// run of bytes before NULs sorts first, as the NULs would sort it, and no
// field's bytes begin another's.
void AppendBytesKey(std::vector<std::uint8_t>& key, const std::uint8_t* value, std::size_t size,
                    std::uint8_t (*fold)(std::uint8_t)) {
    while (size > 0 && value[size - 1] == 0)
        --size;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t c = fold ? fold(value[i]) : value[i];
        key.push_back(c);
        if (c == 0)
            key.push_back(1);
    }
    key.push_back(0);
    key.push_back(0);
}

// CompareByWeights as bytes: the primary weights (none is 0) ended by a 0,
// so that a field that ends first sorts first; the secondary weights, as
// many as the primary ones; then the bytes.
void AppendWeightsKey(std::vector<std::uint8_t>& key, const TCollationWeights& weights,
                      const std::uint8_t* value, std::size_t size, bool fold) {
    std::uint8_t primary = 0, secondary = 0;
    for (TWeightWalk walk(weights, value, size, fold); walk.Next(primary, secondary);)
        key.push_back(primary);
    key.push_back(0);
    for (TWeightWalk walk(weights, value, size, fold); walk.Next(primary, secondary);)
        key.push_back(secondary);
    AppendBytesKey(key, value, size, fold ? Fold1252 : nullptr);
}

} // namespace

TCollation TCollation::ForSortOrder(const std::string& name) {
    TCollation c;
    c.name_ = name;
    const std::string upper = Upper(name);
    if (upper.empty() || upper == "DBWINUS0" || upper == "ASCII" || upper == "INTL850" ||
        upper == "CYRR")
        c.known_ = true;
    else if (upper == "ANSIINTL")
        c.weights_ = &kAnsiIntl;
    else if (upper == "ANSII850")
        c.weights_ = &kAnsi850;
    c.known_ = c.known_ || c.weights_ != nullptr;
    return c;
}

std::uint8_t TCollation::Fold(std::uint8_t c) const {
    return weights_ ? Fold1252(c) : FoldAscii(c);
}

bool TCollation::FoldsKnown(const std::uint8_t* value, std::size_t size) const {
    if (!weights_)
        return true;
    // Asked of every alpha field of every row read: runs of eight bytes
    // below 0x80 are passed over at once, and only the rest are looked up.
    const auto unknown = [this](std::uint8_t c) {
        return c >= 0x80 && weights_->OwnCapital(c) != 0;
    };
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, value + i, sizeof word);
        if ((word & kHighBits) != 0 && std::any_of(value + i, value + i + 8, unknown))
            return false;
    }
    return std::none_of(value + i, value + size, unknown);
}

void TCollation::AppendSortKey(std::vector<std::uint8_t>& key, const std::uint8_t* value,
                               std::size_t size, bool caseInsensitive) const {
    if (weights_)
        AppendWeightsKey(key, *weights_, value, size, caseInsensitive);
    else
        AppendBytesKey(key, value, size, caseInsensitive ? FoldAscii : nullptr);
}

int TCollation::Compare(const std::uint8_t* x, const std::uint8_t* y, std::size_t size,
                        bool caseInsensitive) const {
    // Neighbours in an index often hold the same key: equal bytes weigh equal.
    if (std::memcmp(x, y, size) == 0)
        return 0;
    if (weights_)
        return CompareByWeights(*weights_, x, y, size, caseInsensitive);
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t a = caseInsensitive ? Fold(x[i]) : x[i];
        const std::uint8_t b = caseInsensitive ? Fold(y[i]) : y[i];
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

} // namespace pdx
