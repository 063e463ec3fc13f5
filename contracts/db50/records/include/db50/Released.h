// Owning pointers to objects that free themselves through Release (the
// library's element data, lists and records): the object is released, never
// deleted, when the pointer goes.
#pragma once

#include <memory>

namespace db50 {

template <typename T> struct TReleaser {
    void operator()(T* object) const { object->Release(); }
};
template <typename T> using TReleased = std::unique_ptr<T, TReleaser<T>>;

} // namespace db50
