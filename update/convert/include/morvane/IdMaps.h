// Old-to-new id maps of a conversion: pairs of an old id and its new id in one
// vector sorted by old id, so that every lookup is a binary search. A big
// model's three item maps hold a pair for each of its items at the model's
// peak of memory, so a pair takes the two ids and nothing more.
#pragma once

#include <cstdint>
#include <vector>

namespace morvane {

class TIdPairMap {
public:
    // The new id of oldId; null when the map has none.
    const std::int32_t* Find(std::int32_t oldId) const;
    // Adds the pair; an old id already present keeps its first new id. Old
    // ids arriving in ascending order are appended.
    void Add(std::int32_t oldId, std::int32_t newId);
    bool Contains(std::int32_t oldId) const { return Find(oldId) != nullptr; }
    void Clear() { pairs_.clear(); }
    // Makes room for count more pairs at once, so that a map about to take
    // a known number of pairs does not grow step by step.
    void Reserve(int count);
    int Count() const { return static_cast<int>(pairs_.size()); }

private:
    struct TPair {
        std::int32_t OldId;
        std::int32_t NewId;
    };

    std::vector<TPair>::const_iterator LowerBound(std::int32_t oldId) const;

    std::vector<TPair> pairs_;
};

// The new id of oldId, 0 when map has none (so that 0, "none", stays 0).
std::int32_t TranslateId(const TIdPairMap& map, std::int32_t oldId);

// Whether an item of itemType may take newId: True when typeMap (new id ->
// item type) knows no item of that id, else exactly when that item has the
// same type.
bool CheckItemType(const TIdPairMap& typeMap, std::int32_t newId, std::uint16_t itemType);

// The three linked ids of an item's attributes.
struct TItemLinks {
    std::int32_t Id1 = 0;
    std::int32_t Id2 = 0;
    std::int32_t Id3 = 0;
};

// Each link that is not 0 replaced by its new id from itemMap (0 for an item
// that is not in the map); answers whether any link changed.
bool RemapLinks(TItemLinks& links, const TIdPairMap& itemMap);

} // namespace morvane
