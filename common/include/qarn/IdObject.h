// The system's lists keep a second id in an item's untyped object slot (an old
// id's new id, a name's category id, a group's file number). These two
// conversions are the one place that stores an id as an object and reads it
// back; the lists' pair accessors use them.
#pragma once

#include <cstdint>

namespace qarn {

inline void* IdToObject(std::int32_t id) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(id));
}

inline std::int32_t ObjectToId(const void* object) {
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(object));
}

} // namespace qarn
