// The 5.0 element cache: per model, every 5.0 element that the 5.0 client
// layer has loaded from the 5.0 library, so that each is read once and the
// conversion can list a model's elements. The cache owns the elements it
// keeps; the conversion removes each one as soon as it has converted it, so
// that a big model's old and new items are not all held at once.
#pragma once

#include "morvane/IdMap.h"
#include "morvane/ModelBuffers.h"
#include <qarn/SafeClass.h>

#include <algorithm>
#include <cstdint>

namespace db50 {
class TElementData;
}

namespace morvane::v50 {

// A list of 5.0 elements; it owns none of them.
class TElementData50List : public qarn::TZtList {
public:
    db50::TElementData* GetItem(int index) const {
        return static_cast<db50::TElementData*>(Get(index));
    }
};

// The cached elements of one model.
class TElementData50Buffer {
public:
    TElementData50Buffer() = default;
    ~TElementData50Buffer();
    TElementData50Buffer(const TElementData50Buffer&) = delete;
    TElementData50Buffer& operator=(const TElementData50Buffer&) = delete;

    // The element, or for a negative id the kid of that id of the first
    // cached parent (in id order) whose range holds it; null otherwise.
    db50::TElementData* FindItem(std::int32_t id);
    // Answers the object the cache keeps for the element's id: element
    // itself when the cache took it, else the cached object, which took over
    // element's data (element stays the caller's). Its state becomes 0.
    db50::TElementData* AddItem(db50::TElementData* element);
    TElementData50List* GetModelItems() const;
    // Frees the element with its kids; false when it is not cached.
    bool RemoveItem(std::int32_t id);
    int Count() const { return items_.Size(); }
    // Room for count elements, for a whole model about to be loaded.
    void Reserve(int count) { items_.Reserve(static_cast<std::size_t>(std::max(count, 0))); }

private:
    TIdMap<db50::TElementData*> items_;
    // Built on the first negative lookup and dropped whenever the kids of a
    // cached element may have changed.
    TKidIndex<db50::TElementData> kidIndex_;
};

class TMapBuffer {
public:
    TElementData50Buffer Items;
};

class TMapsBuffer : public TModelBuffers<TMapBuffer> {
public:
    db50::TElementData* FindItem(std::int32_t mapId, std::int32_t id);
    // Adds element to the buffer of its own model id; see
    // TElementData50Buffer::AddItem.
    db50::TElementData* AddItem(db50::TElementData* element);
    // A new list in ascending id order; null for mapId 0.
    TElementData50List* GetModelItems(std::int32_t mapId);
    // See TElementData50Buffer::RemoveItem; false for mapId 0.
    bool RemoveItem(std::int32_t mapId, std::int32_t id);
    // See TElementData50Buffer::Reserve; nothing for mapId 0.
    void ReserveItems(std::int32_t mapId, int count);
};

// The program's 5.0 element cache.
TMapsBuffer& MapsBuffer50();

} // namespace morvane::v50
