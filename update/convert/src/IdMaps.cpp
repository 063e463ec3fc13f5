#include <cstdint>
#include <morvane/IdMaps.h>

namespace morvane {

namespace {

void* AsObject(std::int32_t Id) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(Id));
}

std::int32_t FromObject(void* Object) {
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(Object));
}

std::int32_t RemapLink(std::int32_t Id, qarn::TLongIntListCom& ItemMap) {
    return Id == 0 ? 0 : TranslateId(ItemMap, Id);
}

} // namespace

void ResetIdMap(qarn::TLongIntListCom& Map) {
    Map.Clear();
    Map.SetDuplicates(qarn::dupIgnore);
    Map.SetSorted(true);
}

void AddIdPair(qarn::TLongIntListCom& Map, std::int32_t OldId, std::int32_t NewId) {
    int Index = 0;
    if (!Map.Find(OldId, Index))
        Map.AddObject(OldId, AsObject(NewId));
}

std::int32_t TranslateId(qarn::TLongIntListCom& Map, std::int32_t OldId) {
    int Index = 0;
    return Map.Find(OldId, Index) ? FromObject(Map.GetObject(Index)) : 0;
}

bool HasId(qarn::TLongIntListCom& Map, std::int32_t OldId) {
    int Index = 0;
    return Map.Find(OldId, Index);
}

bool CheckItemType(qarn::TLongIntListCom& TypeMap, std::int32_t NewId, std::uint16_t ItemType) {
    int Index = 0;
    if (!TypeMap.Find(NewId, Index))
        return true;
    return FromObject(TypeMap.GetObject(Index)) == ItemType;
}

bool RemapLinks(TItemLinks& Links, qarn::TLongIntListCom& ItemMap) {
    const TItemLinks Old = Links;
    Links.Id1 = RemapLink(Links.Id1, ItemMap);
    Links.Id2 = RemapLink(Links.Id2, ItemMap);
    Links.Id3 = RemapLink(Links.Id3, ItemMap);
    return Links.Id1 != Old.Id1 || Links.Id2 != Old.Id2 || Links.Id3 != Old.Id3;
}

} // namespace morvane
