// One blob in memory: an opaque byte string and the id it is stored under;
// and the bytes of a blob written straight into the room that will hold them.
#pragma once

#include "plat/Stream.h"

#include <cstddef>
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

// The bytes of one blob, put by Fill straight where the blob table keeps
// them until they are written, so that they are laid out once. Size is known
// before anything is written; Fill writes exactly Size bytes and does not
// raise.
class TBlobFill {
public:
    virtual std::size_t Size() const = 0;
    virtual void Fill(char* out) const = 0;

protected:
    TBlobFill() = default;
    ~TBlobFill() = default;
    TBlobFill(const TBlobFill&) = default;
    TBlobFill& operator=(const TBlobFill&) = default;
};

} // namespace db51
