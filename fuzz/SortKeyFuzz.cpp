// Alpha fields (a sort order, folded or not, a width, then fields of that
// width in the input): the bytes a sort compares in place of each field
// must order every pair as the full compare does, and no field's bytes may
// begin another's unless the two compare equal.
#include <pdx/Collation.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

int Sign(int c) {
    return (c > 0) - (c < 0);
}

int CompareBytes(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    const bool below = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
    const bool above = std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end());
    return below ? -1 : above ? 1 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    static const pdx::TCollation kOrders[] = {pdx::TCollation::ForSortOrder("ANSIINTL"),
                                              pdx::TCollation::ForSortOrder("ANSII850"),
                                              pdx::TCollation::ForSortOrder("DBWINUS0")};
    const pdx::TCollation& collation = kOrders[(data[0] & 0x7F) % 3];
    const bool folded = data[0] & 0x80;
    const std::size_t width = 1 + data[1] % 64;
    std::vector<std::vector<std::uint8_t>> fields;
    for (std::size_t at = 2; at < size && fields.size() < 16; at += width) {
        std::vector<std::uint8_t> field(width, 0);
        std::copy(data + at, data + std::min(size, at + width), field.begin());
        fields.push_back(std::move(field));
    }
    std::vector<std::vector<std::uint8_t>> keys(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i)
        collation.AppendSortKey(keys[i], fields[i].data(), width, folded);
    for (std::size_t i = 0; i < fields.size(); ++i)
        for (std::size_t j = 0; j < fields.size(); ++j) {
            const int full =
                Sign(collation.Compare(fields[i].data(), fields[j].data(), width, folded));
            if (CompareBytes(keys[i], keys[j]) != full)
                std::abort();
            if (keys[i].size() < keys[j].size() &&
                std::equal(keys[i].begin(), keys[i].end(), keys[j].begin()))
                std::abort();
        }
    return 0;
}
