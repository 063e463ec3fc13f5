// The Boolean exports written as the catalogue lists them ("True for", "all
// but", the answer for any other code), to check every export over every code.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace defs_test {

using TBoolExport = bool (*)(std::uint32_t);

struct TListedAnswer {
    std::string Export;
    TBoolExport Function;
    bool TrueForListed;               // "True for" (true) or "all but" (false)
    std::vector<std::uint16_t> Codes; // the listed codes
    bool Other;                       // the answer for any other code
    bool ByTypeIndex = false;         // answered by the set test on (code div 100) mod 256
};

// The answer the list gives for Code, given the catalogue's codes.
inline bool Expected(const TListedAnswer& Row, const std::vector<std::uint16_t>& Catalogue,
                     std::uint32_t Argument) {
    const auto Code = static_cast<std::uint16_t>(Argument);
    auto Listed = [&](std::uint16_t C) {
        return std::find(Row.Codes.begin(), Row.Codes.end(), C) != Row.Codes.end();
    };
    if (Row.ByTypeIndex) {
        const int Index = (Code / 100) % 256;
        const bool InSet = Listed(static_cast<std::uint16_t>(Index * 100));
        return InSet == Row.TrueForListed;
    }
    if (std::find(Catalogue.begin(), Catalogue.end(), Code) == Catalogue.end())
        return Row.Other;
    return Listed(Code) == Row.TrueForListed;
}

// Every catalogue code, the codes the catalogue singles out as outside it, and
// every catalogue code with high bits set in its argument slot.
inline std::vector<std::uint32_t> ProbeArguments(const std::vector<std::uint16_t>& Catalogue,
                                                 std::vector<std::uint32_t> Outside) {
    std::vector<std::uint32_t> Arguments(Catalogue.begin(), Catalogue.end());
    Arguments.insert(Arguments.end(), Outside.begin(), Outside.end());
    for (std::uint16_t Code : Catalogue) {
        Arguments.push_back(0x00010000u | Code);
        Arguments.push_back(0xFFFF0000u | Code);
    }
    return Arguments;
}

} // namespace defs_test
