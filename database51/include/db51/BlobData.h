// One blob in memory: an opaque byte string and the id it is stored under.
#pragma once

#include "plat/Stream.h"

#include <cstdint>
#include <memory>

namespace db51 {

class TBlobData {
public:
    TBlobData() = default;
    virtual ~TBlobData() = default;
    TBlobData(const TBlobData&) = delete;
    TBlobData& operator=(const TBlobData&) = delete;

    // Frees the object; for holders that received it as a raw pointer.
    virtual void Release() { delete this; }

    // A new empty stream and Id 0.
    void Clear();

    // 0 until the blob is stored.
    std::int32_t Id = 0;
    std::unique_ptr<plat::TMemoryStream> Stream = std::make_unique<plat::TMemoryStream>();
};

} // namespace db51
