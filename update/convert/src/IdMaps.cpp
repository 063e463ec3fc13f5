#include <morvane/IdMaps.h>

#include <cstdint>

namespace morvane {

namespace {

std::int32_t RemapLink(std::int32_t id, qarn::TLongIntListCom& itemMap) {
    return id == 0 ? 0 : TranslateId(itemMap, id);
}

} // namespace

void ResetIdMap(qarn::TLongIntListCom& map) {
    map.Clear();
    map.SetDuplicates(qarn::dupIgnore);
    map.SetSorted(true);
}

void ReserveIdPairs(qarn::TLongIntListCom& map, int count) {
    if (map.Count() + count > map.Capacity())
        map.SetCapacity(map.Count() + count);
}

void AddIdPair(qarn::TLongIntListCom& map, std::int32_t oldId, std::int32_t newId) {
    int index = 0;
    if (!map.Find(oldId, index))
        map.AddPair(oldId, newId);
}

std::int32_t TranslateId(qarn::TLongIntListCom& map, std::int32_t oldId) {
    int index = 0;
    return map.Find(oldId, index) ? map.PairedId(index) : 0;
}

bool HasId(qarn::TLongIntListCom& map, std::int32_t oldId) {
    int index = 0;
    return map.Find(oldId, index);
}

bool CheckItemType(qarn::TLongIntListCom& typeMap, std::int32_t newId, std::uint16_t itemType) {
    int index = 0;
    if (!typeMap.Find(newId, index))
        return true;
    return typeMap.PairedId(index) == itemType;
}

bool RemapLinks(TItemLinks& links, qarn::TLongIntListCom& itemMap) {
    const TItemLinks old = links;
    links.Id1 = RemapLink(links.Id1, itemMap);
    links.Id2 = RemapLink(links.Id2, itemMap);
    links.Id3 = RemapLink(links.Id3, itemMap);
    return links.Id1 != old.Id1 || links.Id2 != old.Id2 || links.Id3 != old.Id3;
}

} // namespace morvane
