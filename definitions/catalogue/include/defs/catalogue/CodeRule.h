// A Boolean answer over element type codes, written the way the catalogue lists
// it: "True for these codes" or "all but these codes", with the answer for a
// code outside the catalogue.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

namespace defs {

// How a rule compares a type code with its listed codes.
enum class TCodeMatch : std::uint8_t {
    // The code must equal a listed code; codes outside the catalogue take the
    // rule's own answer for them.
    Exact,
    // The type index (code div 100) mod 256 must be the index of a listed code,
    // so 950 answers as 900 and 26500 wraps to 900. Every code is answered by
    // the set test, codes outside the catalogue included.
    TypeIndex,
};

struct TCodeRule {
    static constexpr std::size_t kMaxCodes = 16;

    bool ListedAnswer = false;   // the answer for a listed code
    bool UnlistedAnswer = false; // the answer for a catalogue code that is not listed
    bool OutsideAnswer = false;  // the answer for a code outside the catalogue (Exact only)
    TCodeMatch Match = TCodeMatch::Exact;
    std::array<std::uint16_t, kMaxCodes> Codes{};
    std::size_t Count = 0;

    constexpr bool Lists(std::uint16_t code) const {
        return std::find(Codes.begin(), Codes.begin() + Count, code) != Codes.begin() + Count;
    }
    constexpr bool ListsIndex(std::uint16_t index) const {
        return std::any_of(Codes.begin(), Codes.begin() + Count,
                           [index](std::uint16_t code) { return code / 100 == index; });
    }
};

namespace rule_detail {
constexpr TCodeRule Make(bool listed, bool outside, TCodeMatch match,
                         std::initializer_list<std::uint16_t> codes) {
    TCodeRule rule;
    rule.ListedAnswer = listed;
    rule.UnlistedAnswer = !listed;
    rule.OutsideAnswer = outside;
    rule.Match = match;
    // More codes than the rule holds is a mistake in a table: refuse to compile.
    if (codes.size() > TCodeRule::kMaxCodes)
        throw "too many codes in one rule";
    for (std::uint16_t code : codes)
        rule.Codes[rule.Count++] = code;
    return rule;
}
} // namespace rule_detail

// True for the listed codes, False for every other code.
constexpr TCodeRule TrueFor(std::initializer_list<std::uint16_t> codes) {
    return rule_detail::Make(true, false, TCodeMatch::Exact, codes);
}
// False for the listed codes, True for the other catalogue codes, outside for
// codes outside the catalogue.
constexpr TCodeRule AllBut(std::initializer_list<std::uint16_t> codes, bool outside) {
    return rule_detail::Make(false, outside, TCodeMatch::Exact, codes);
}
// True for every code.
constexpr TCodeRule All() {
    return rule_detail::Make(false, true, TCodeMatch::Exact, {});
}
// True for the codes whose type index is that of a listed code.
constexpr TCodeRule TrueForIndexOf(std::initializer_list<std::uint16_t> codes) {
    return rule_detail::Make(true, false, TCodeMatch::TypeIndex, codes);
}
// False for the codes whose type index is that of a listed code, True otherwise.
constexpr TCodeRule AllButIndexOf(std::initializer_list<std::uint16_t> codes) {
    return rule_detail::Make(false, true, TCodeMatch::TypeIndex, codes);
}

} // namespace defs
