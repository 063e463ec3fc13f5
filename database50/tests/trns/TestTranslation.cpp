// A stand-in for the element translation library. It lets every element type
// go between models of one calculation method; between two methods it
// refuses the type TRANSLATION_REFUSED. An element whose short name is
// "NOCOPY" cannot be converted (null). The copy it answers is made for the
// target model, under a new id or the element's own as asked, with its
// geometry moved Offset along X so that tests can see the offset.
#include <contracts/db50/ElemData.h>
#include <contracts/db50/GenInfo.h>
#include <contracts/db50/GeoInfo.h>
#include <contracts/db50/TranslateIntf.h>

#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

#if TRANSLATION_CAN
MODULE_EXPORT bool CanTranslateItem(std::int16_t sourceMethodId, std::int16_t targetMethodId,
                                    std::int16_t itemType) {
    return sourceMethodId == targetMethodId || itemType != TRANSLATION_REFUSED;
}
#endif

MODULE_EXPORT db50::TElementData* TranslateItem(db50::TDataTypesbaseInterface*, std::int16_t,
                                                std::int32_t, db50::TElementData* element,
                                                std::int16_t& targetMethodId,
                                                std::int32_t& targetMapId, bool newIds,
                                                std::int32_t offset) {
    if (element->HasElmInfo() && element->GetElmInfo()->ShortName == "NOCOPY")
        return nullptr;
    // A copy of the same kind, container or single element, in the target model.
    const std::int32_t id = newIds ? 0 : element->GetId();
    const auto methodId = static_cast<std::uint16_t>(targetMethodId);
    db50::TElementData* copy =
        dynamic_cast<db50::TParentElementData*>(element) != nullptr
            ? static_cast<db50::TElementData*>(
                  new db50::TParentElementData(element->ItemType, targetMapId, id, methodId))
            : new db50::TSingleElementData(element->ItemType, targetMapId, id, methodId);
    copy->SetGroupId(element->GetGroupId());
    if (element->HasElmInfo()) {
        auto* info = new db50::TElmInfo;
        info->Assign(element->GetElmInfo());
        copy->SetElmInfo(info);
    }
    if (element->GetGeoInfo()) {
        auto* geo = new db50::TGeoInfo;
        geo->Assign(element->GetGeoInfo());
        for (int i = 0; i < geo->Count(); ++i) {
            db50::TGeoLPoint node = geo->GetLPoint(i);
            node.X += offset;
            geo->SetLPoint(i, node);
        }
        copy->SetGeoInfo(geo, 0);
    }
    if (element->GetAttributesInfo()) {
        auto* attributes = new db50::TAttributesInfo;
        attributes->Assign(element->GetAttributesInfo());
        copy->SetAttributesInfo(attributes);
    }
    if (element->KidCount() > 0) {
        copy->SetKidCount(element->KidCount());
        copy->SetState(copy->GetState() | db50::esKidCount);
    }
    return copy;
}
