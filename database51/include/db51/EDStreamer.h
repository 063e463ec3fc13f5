// The element blob: how one item of a model is stored in the model's element
// table. A tagged layout (version 2, version 1 still read) of the item type,
// group, kid bookkeeping and four sections: short information, attribute
// bytes, the three linked item ids and the geometry. Kids are not stored; a
// container keeps only its first kid id and its kid count.
#pragma once

#include "db51/BlobData.h"
#include "qarn/L_BinStreamer.h"
#include "qarn/ReleasePtr.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace morvane {
class TElementData;
class TGeoInfo;
} // namespace morvane

namespace db51 {

class TAttributesInfo;
class TElmInfo;

// Node capacity of a stored geometry of count nodes: 1 for one node, else the
// smallest power of two that is at least 2 and at least count.
std::int32_t GeoNodeCapacity(std::int32_t count);

// The blob bytes of an element, checked and measured when made and laid out
// where Fill is asked to put them, so that a blob table takes them without a
// copy. The element must stay unchanged while the object is used. Making one
// raises plat::EInOutError for an element without a geometry or whose blob
// would not read back (a short-information text longer than the reader
// accepts).
class TElementBlob final : public TBlobFill {
public:
    // What the layout takes of the element, read once for the measure and
    // the bytes.
    struct TPieces {
        std::array<std::int32_t, 4> Head; // item type, group, first kid id, kid count
        const TElmInfo* Info;             // null: none stored
        const TAttributesInfo* Attributes;
        const morvane::TGeoInfo* Geometry;
        std::int32_t NodeCapacity;
    };

    explicit TElementBlob(morvane::TElementData& element);

    std::size_t Size() const override { return size_; }
    void Fill(char* out) const override;

private:
    TPieces pieces_;
    std::size_t size_;
};

class TElementDataStreamer {
public:
    // A new blob holding the element, under the element's id (0 for a new
    // one). The element must carry a geometry. Raises plat::EInOutError for
    // an element whose blob would not read back (a short-information text
    // longer than the reader accepts).
    std::unique_ptr<TBlobData> WriteElement(morvane::TElementData& element);
    // A new element read from blob and given blob's id; null when the blob is
    // no whole element blob. Never raises for bad content.
    qarn::TReleasePtr<morvane::TElementData> ReadElement(TBlobData& blob);

private:
    bool ReadSectionStart(const char* tag);
    bool ReadElmInfo(morvane::TElementData& element);
    bool ReadAttributes(morvane::TElementData& element, plat::TStream& stream);
    bool ReadLinks(morvane::TElementData& element);
    bool ReadGeometry(morvane::TElementData& element);

    qarn::TBinaryStreamer streamer_;
};

} // namespace db51
