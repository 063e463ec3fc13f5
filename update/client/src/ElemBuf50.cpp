/*
 * Caches version-50 element objects for each map by id, with negative kid ids resolved through a
 * kid index built on demand. AddItem keeps the first object cached for an id and copies later ones
 * into it. RemoveItem releases the object and drops the kid index when the object had kids.
 * TMapsBuffer sends each call to the buffer of the given map, or of the element's own map, and
 * MapsBuffer50 returns its one shared instance.
 */
#include "morvane/ElemBuf50.h"

#include "contracts/db50/ElemData.h"
#include "plat/Exceptions.h"

namespace morvane::v50 {

TElementData50Buffer::~TElementData50Buffer() {
    items_.ForEach([](std::int32_t, db50::TElementData* element) { element->Release(); });
}

// Only negative ids are looked up as kids. Kid k of a parent has the parent's first kid id minus
// k. Parents without kids, and kid slots that do not exist, are skipped.
db50::TElementData* TElementData50Buffer::FindItem(std::int32_t id) {
    if (db50::TElementData* const* element = items_.Find(id))
        return *element;
    if (id >= 0)
        return nullptr;
    if (!kidIndex_.IsBuilt())
        kidIndex_.Build([this](auto add) {
            items_.ForEach([&add](std::int32_t, db50::TElementData* parent) {
                if (!parent->HasKids())
                    return;
                const std::int32_t first = parent->GetFirstKidId();
                for (int k = 0; k < parent->KidCount(); ++k)
                    if (parent->KidExists(k))
                        add(first - k, parent->GetKid(k));
            });
        });
    return kidIndex_.Find(id);
}

db50::TElementData* TElementData50Buffer::AddItem(db50::TElementData* element) {
    const auto [slot, isNew] = items_.Insert(element->GetId());
    if (isNew)
        *slot = element;
    db50::TElementData* cached = *slot;
    // The kid index holds while no cached element gains or loses kids; an
    // element handed in again may have changed its kids in place.
    if (!isNew || element->HasKids())
        kidIndex_.Drop();
    // Copies into the cached object; the returned pointer is the one to keep.
    if (cached != element)
        cached->Assign(element);
    cached->SetState(0);
    return cached;
}

TElementData50List* TElementData50Buffer::GetModelItems() const {
    auto* list = new TElementData50List();
    list->SetCapacity(items_.Size());
    items_.ForEach([list](std::int32_t, db50::TElementData* element) { list->Add(element); });
    return list;
}

bool TElementData50Buffer::RemoveItem(std::int32_t id) {
    // The lambda runs on the object being taken out, before it is released.
    return items_.Take(id, [this](db50::TElementData* element) {
        // The kid index would still point at the element's kids.
        if (element->HasKids())
            kidIndex_.Drop();
        element->Release();
    });
}

db50::TElementData* TMapsBuffer::FindItem(std::int32_t mapId, std::int32_t id) {
    TMapBuffer* model = GetModel(mapId);
    return model ? model->Items.FindItem(id) : nullptr;
}

db50::TElementData* TMapsBuffer::AddItem(db50::TElementData* element) {
    // The model is chosen by the element's own map id, and the call throws when there is none.
    TMapBuffer* model = GetModel(element->GetMapId());
    if (!model)
        throw plat::Exception("An element without a model cannot be cached");
    return model->Items.AddItem(element);
}

TElementData50List* TMapsBuffer::GetModelItems(std::int32_t mapId) {
    TMapBuffer* model = GetModel(mapId);
    // An unknown map gives null here, not an empty list.
    return model ? model->Items.GetModelItems() : nullptr;
}

bool TMapsBuffer::RemoveItem(std::int32_t mapId, std::int32_t id) {
    TMapBuffer* model = GetModel(mapId);
    return model ? model->Items.RemoveItem(id) : false;
}

void TMapsBuffer::ReserveItems(std::int32_t mapId, int count) {
    if (TMapBuffer* model = GetModel(mapId))
        model->Items.Reserve(count);
}

TMapsBuffer& MapsBuffer50() {
    static TMapsBuffer buffer;
    return buffer;
}

} // namespace morvane::v50
