#include "morvane/ElemBuf50.h"

#include "db50/ElemData.h"
#include "plat/Exceptions.h"

namespace morvane::v50 {

TElementData50Buffer::~TElementData50Buffer() {
    for (auto& [Id, Element] : items_)
        Element->Release();
}

db50::TElementData* TElementData50Buffer::FindItem(std::int32_t id) {
    if (auto it = items_.find(id); it != items_.end())
        return it->second;
    if (id >= 0)
        return nullptr;
    if (!kidIndex_) {
        kidIndex_ = std::make_unique<std::unordered_map<std::int32_t, db50::TElementData*>>();
        for (auto& [ParentId, Parent] : items_) {
            if (!Parent->HasKids())
                continue;
            const std::int32_t first = Parent->GetFirstKidId();
            for (int k = 0; k < Parent->KidCount(); ++k)
                if (Parent->KidExists(k))
                    kidIndex_->emplace(first - k, Parent->GetKid(k));
        }
    }
    auto it = kidIndex_->find(id);
    return it == kidIndex_->end() ? nullptr : it->second;
}

db50::TElementData* TElementData50Buffer::AddItem(db50::TElementData* element) {
    kidIndex_.reset();
    // A model is loaded in ascending id order: each new id goes at the end.
    const auto it = items_.emplace_hint(items_.end(), element->GetId(), element);
    db50::TElementData* cached = it->second;
    if (cached != element)
        cached->Assign(element);
    cached->SetState(0);
    return cached;
}

TElementData50List* TElementData50Buffer::GetModelItems() const {
    auto* list = new TElementData50List();
    for (const auto& [Id, Element] : items_)
        list->Add(Element);
    return list;
}

db50::TElementData* TMapsBuffer::FindItem(std::int32_t mapId, std::int32_t id) {
    TMapBuffer* model = GetModel(mapId);
    return model ? model->Items.FindItem(id) : nullptr;
}

db50::TElementData* TMapsBuffer::AddItem(db50::TElementData* element) {
    TMapBuffer* model = GetModel(element->GetMapId());
    if (!model)
        throw plat::Exception("An element without a model cannot be cached");
    return model->Items.AddItem(element);
}

TElementData50List* TMapsBuffer::GetModelItems(std::int32_t mapId) {
    TMapBuffer* model = GetModel(mapId);
    return model ? model->Items.GetModelItems() : nullptr;
}

TMapsBuffer& MapsBuffer50() {
    static TMapsBuffer buffer;
    return buffer;
}

} // namespace morvane::v50
