#include "SortKeys.h"

#include "TableStore.h"

#include <algorithm>
#include <cstring>

namespace pdx {

namespace {

constexpr std::size_t kLead = sizeof(std::uint64_t);

std::uint64_t LeadOf(const std::uint8_t* key, std::size_t length) {
    std::uint64_t lead = 0;
    for (std::size_t i = 0; i < kLead; ++i)
        lead = lead << 8 | (i < length ? key[i] : 0);
    return lead;
}

// Several items share one vector of bytes: Offset says whose they are, the
// scratch key's items lie past the kept bytes (kScratch on).
constexpr std::size_t kScratch = std::size_t{1} << 63;

} // namespace

void TSortKeys::Encode(std::vector<std::uint8_t>& bytes, const std::uint8_t* row) const {
    for (const TKeyPart& part : parts_) {
        const std::size_t start = bytes.size();
        const std::uint8_t* value = row + part.Offset;
        if (part.Alpha)
            collation_.AppendSortKey(bytes, value, part.Size, part.Folded);
        else
            bytes.insert(bytes.end(), value, value + part.Size);
        if (part.Reversed)
            for (std::size_t i = start; i < bytes.size(); ++i)
                bytes[i] = static_cast<std::uint8_t>(~bytes[i]);
    }
}

TSortKeys::TItem TSortKeys::Add(std::uint32_t id, const std::uint8_t* row) {
    const std::size_t start = kept_.size();
    Encode(kept_, row);
    const std::size_t length = kept_.size() - start;
    return {LeadOf(kept_.data() + start, length), start, static_cast<std::uint32_t>(length), id};
}

TSortKeys::TItem TSortKeys::Scratch(std::uint32_t id, const std::uint8_t* row) {
    scratch_.clear();
    Encode(scratch_, row);
    return {LeadOf(scratch_.data(), scratch_.size()), kScratch,
            static_cast<std::uint32_t>(scratch_.size()), id};
}

const std::uint8_t* TSortKeys::Bytes(const TItem& item) const {
    return item.Offset == kScratch ? scratch_.data() : kept_.data() + item.Offset;
}

int TSortKeys::Compare(const TItem& a, const TItem& b) const {
    if (a.Lead != b.Lead)
        return a.Lead < b.Lead ? -1 : 1;
    // No key begins another unless they are equal: the first eight bytes
    // alike, both keys go on past them or both end within them.
    const std::size_t common = std::min(a.Length, b.Length);
    if (common > kLead)
        if (const int c = std::memcmp(Bytes(a) + kLead, Bytes(b) + kLead, common - kLead))
            return c;
    return (a.Length > b.Length) - (a.Length < b.Length);
}

} // namespace pdx
