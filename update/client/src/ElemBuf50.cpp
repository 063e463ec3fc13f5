#include "morvane/ElemBuf50.h"

#include "db50/ElemData.h"
#include "plat/Exceptions.h"

namespace morvane::v50 {

TElementData50Buffer::~TElementData50Buffer() {
    for (auto& [Id, Element] : FItems)
        Element->Release();
}

db50::TElementData* TElementData50Buffer::FindItem(std::int32_t Id) {
    if (auto It = FItems.find(Id); It != FItems.end())
        return It->second;
    if (Id >= 0)
        return nullptr;
    if (!FKidIndex) {
        FKidIndex = std::make_unique<std::unordered_map<std::int32_t, db50::TElementData*>>();
        for (auto& [ParentId, Parent] : FItems) {
            if (!Parent->HasKids())
                continue;
            const std::int32_t First = Parent->GetFirstKidId();
            for (int K = 0; K < Parent->KidCount(); ++K)
                if (Parent->KidExists(K))
                    FKidIndex->emplace(First - K, Parent->GetKid(K));
        }
    }
    auto It = FKidIndex->find(Id);
    return It == FKidIndex->end() ? nullptr : It->second;
}

db50::TElementData* TElementData50Buffer::AddItem(db50::TElementData* Element) {
    FKidIndex.reset();
    auto [It, IsNew] = FItems.emplace(Element->GetId(), Element);
    db50::TElementData* Cached = It->second;
    if (Cached != Element)
        Cached->Assign(Element);
    Cached->SetState(0);
    return Cached;
}

TElementData50List* TElementData50Buffer::GetModelItems() const {
    auto* List = new TElementData50List();
    for (const auto& [Id, Element] : FItems)
        List->Add(Element);
    return List;
}

db50::TElementData* TMapsBuffer::FindItem(std::int32_t MapId, std::int32_t Id) {
    TMapBuffer* Model = GetModel(MapId);
    return Model ? Model->Items.FindItem(Id) : nullptr;
}

db50::TElementData* TMapsBuffer::AddItem(db50::TElementData* Element) {
    TMapBuffer* Model = GetModel(Element->GetMapId());
    if (!Model)
        throw plat::Exception("An element without a model cannot be cached");
    return Model->Items.AddItem(Element);
}

TElementData50List* TMapsBuffer::GetModelItems(std::int32_t MapId) {
    TMapBuffer* Model = GetModel(MapId);
    return Model ? Model->Items.GetModelItems() : nullptr;
}

TMapsBuffer& MapsBuffer50() {
    static TMapsBuffer Buffer;
    return Buffer;
}

} // namespace morvane::v50
