#include <morvane/IdMaps.h>

#include <algorithm>
#include <cstdint>

namespace morvane {

namespace {

std::int32_t RemapLink(std::int32_t id, const TIdPairMap& itemMap) {
    return id == 0 ? 0 : TranslateId(itemMap, id);
}

} // namespace

std::vector<TIdPairMap::TPair>::const_iterator TIdPairMap::LowerBound(std::int32_t oldId) const {
    return std::lower_bound(pairs_.begin(), pairs_.end(), oldId,
                            [](const TPair& pair, std::int32_t key) { return pair.OldId < key; });
}

// An id outside the map's range is answered without a search: a conversion
// asks for every old id before it adds it, in ascending order.
const std::int32_t* TIdPairMap::Find(std::int32_t oldId) const {
    if (pairs_.empty() || oldId < pairs_.front().OldId || oldId > pairs_.back().OldId)
        return nullptr;
    const auto it = LowerBound(oldId);
    return it != pairs_.end() && it->OldId == oldId ? &it->NewId : nullptr;
}

void TIdPairMap::Add(std::int32_t oldId, std::int32_t newId) {
    if (pairs_.empty() || oldId > pairs_.back().OldId) {
        pairs_.push_back({oldId, newId});
        return;
    }
    const auto it = LowerBound(oldId);
    if (it == pairs_.end() || it->OldId != oldId)
        pairs_.insert(it, {oldId, newId});
}

void TIdPairMap::Reserve(int count) {
    pairs_.reserve(pairs_.size() + static_cast<std::size_t>(std::max(count, 0)));
}

std::int32_t TranslateId(const TIdPairMap& map, std::int32_t oldId) {
    const std::int32_t* newId = map.Find(oldId);
    return newId ? *newId : 0;
}

bool CheckItemType(const TIdPairMap& typeMap, std::int32_t newId, std::uint16_t itemType) {
    const std::int32_t* type = typeMap.Find(newId);
    return !type || *type == itemType;
}

bool RemapLinks(TItemLinks& links, const TIdPairMap& itemMap) {
    const TItemLinks old = links;
    links.Id1 = RemapLink(links.Id1, itemMap);
    links.Id2 = RemapLink(links.Id2, itemMap);
    links.Id3 = RemapLink(links.Id3, itemMap);
    return links.Id1 != old.Id1 || links.Id2 != old.Id2 || links.Id3 != old.Id3;
}

} // namespace morvane
