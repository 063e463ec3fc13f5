// Old-to-new id maps of a conversion: sorted id lists whose entries pair an
// old id with the new id, kept as the entry's object, so that every lookup is
// a binary search.
#pragma once

#include <qarn/L_IdList.h>

#include <cstdint>

namespace morvane {

// Empties map and keeps it sorted from now on.
void ResetIdMap(qarn::TLongIntListCom& map);
// Makes room for count more pairs at once, so that a map about to take a
// known number of pairs does not grow step by step.
void ReserveIdPairs(qarn::TLongIntListCom& map, int count);
// Adds the pair (oldId, newId); an old id already present keeps its first new id.
void AddIdPair(qarn::TLongIntListCom& map, std::int32_t oldId, std::int32_t newId);
// The new id of oldId, 0 when map has none (so that 0, "none", stays 0).
std::int32_t TranslateId(qarn::TLongIntListCom& map, std::int32_t oldId);
bool HasId(qarn::TLongIntListCom& map, std::int32_t oldId);

// Whether an item of itemType may take newId: True when typeMap (new id ->
// item type) knows no item of that id, else exactly when that item has the
// same type.
bool CheckItemType(qarn::TLongIntListCom& typeMap, std::int32_t newId, std::uint16_t itemType);

// The three linked ids of an item's attributes.
struct TItemLinks {
    std::int32_t Id1 = 0;
    std::int32_t Id2 = 0;
    std::int32_t Id3 = 0;
};

// Each link that is not 0 replaced by its new id from itemMap (0 for an item
// that is not in the map); answers whether any link changed.
bool RemapLinks(TItemLinks& links, qarn::TLongIntListCom& itemMap);

} // namespace morvane
