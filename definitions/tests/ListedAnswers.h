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
inline bool Expected(const TListedAnswer& row, const std::vector<std::uint16_t>& catalogue,
                     std::uint32_t argument) {
    const auto code = static_cast<std::uint16_t>(argument);
    auto listed = [&](std::uint16_t c) {
        return std::find(row.Codes.begin(), row.Codes.end(), c) != row.Codes.end();
    };
    if (row.ByTypeIndex) {
        const int index = (code / 100) % 256;
        const bool inSet = listed(static_cast<std::uint16_t>(index * 100));
        return inSet == row.TrueForListed;
    }
    if (std::find(catalogue.begin(), catalogue.end(), code) == catalogue.end())
        return row.Other;
    return listed(code) == row.TrueForListed;
}

// Every catalogue code, the codes the catalogue singles out as outside it, and
// every catalogue code with high bits set in its argument slot.
inline std::vector<std::uint32_t> ProbeArguments(const std::vector<std::uint16_t>& catalogue,
                                                 std::vector<std::uint32_t> outside) {
    std::vector<std::uint32_t> arguments(catalogue.begin(), catalogue.end());
    arguments.insert(arguments.end(), outside.begin(), outside.end());
    for (std::uint16_t code : catalogue) {
        arguments.push_back(0x00010000u | code);
        arguments.push_back(0xFFFF0000u | code);
    }
    return arguments;
}

} // namespace defs_test
