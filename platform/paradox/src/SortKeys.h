// The keys of many rows of one index encoded once each, for a sort: the
// bytes of a row's key (each part as TCollation::AppendSortKey writes an
// alpha field, other fields as they are stored, a descending part's bytes
// inverted) compare bytewise as TTableStore::Compare compares the rows, so
// that a sort reads each row's key once rather than at each comparison,
// and compares bytes rather than collation weights.
#pragma once

#include <pdx/Collation.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pdx {

struct TKeyPart;

class TSortKeys {
public:
    // A row with its key: its first eight bytes big-endian (zeros after a
    // shorter key), and where the whole key lies.
    struct TItem {
        std::uint64_t Lead = 0;
        std::size_t Offset = 0;
        std::uint32_t Length = 0;
        std::uint32_t Id = 0;
    };

    TSortKeys(const std::vector<TKeyPart>& parts, const TCollation& collation)
        : parts_(parts), collation_(collation) {}

    // Encodes the key of row (record id) and keeps it.
    TItem Add(std::uint32_t id, const std::uint8_t* row);
    // Encodes the key of row into the one scratch key, which the next call
    // replaces: for a row compared with the kept ones and not kept.
    TItem Scratch(std::uint32_t id, const std::uint8_t* row);
    // Orders two rows by their keys' bytes: below 0, 0 or above 0 as the
    // rows' keys compare (0 only for keys that compare equal).
    int Compare(const TItem& a, const TItem& b) const;

private:
    void Encode(std::vector<std::uint8_t>& bytes, const std::uint8_t* row) const;
    const std::uint8_t* Bytes(const TItem& item) const;

    const std::vector<TKeyPart>& parts_;
    const TCollation& collation_;
    std::vector<std::uint8_t> kept_;
    std::vector<std::uint8_t> scratch_;
};

} // namespace pdx
