// Objects that cross a library boundary free themselves through their virtual
// Release, so that the module that made them also frees them. TReleasePtr
// holds such an object and releases it when it goes out of scope; every
// deliverable and the program use this one holder.
#pragma once

#include <memory>

namespace qarn {

template <class T> struct TReleaser {
    void operator()(T* object) const {
        if (object)
            object->Release();
    }
};

template <class T> using TReleasePtr = std::unique_ptr<T, TReleaser<T>>;

// Takes over a new object that the caller must release.
template <class T> TReleasePtr<T> Adopt(T* object) {
    return TReleasePtr<T>(object);
}

} // namespace qarn
