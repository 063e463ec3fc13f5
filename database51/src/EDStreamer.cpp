#include "db51/EDStreamer.h"

#include "contracts/db51/GenInfo.h"
#include "contracts/elements/ElemData.h"
#include "contracts/elements/GeoInfo.h"
#include "db51/ModelTables.h"
#include "plat/Exceptions.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace db51 {
namespace {

constexpr char kElementTag[] = "ELMDATA";
constexpr std::int32_t kElementVersion = 2;
constexpr char kElmInfoTag[] = "ELMINFO";
constexpr char kAttributesTag[] = "ATTRIBUTES";
constexpr char kLinksTag[] = "LINKINFO";
constexpr char kGeometryTag[] = "GEOINFO";
constexpr std::int32_t kSectionVersion = 1;

// The start of a section as stored: the tag's length, the tag and the
// version, laid out once so that each element appends it in one piece.
template <std::size_t TagSize> struct TSectionStart {
    static constexpr std::size_t kTagLength = TagSize - 1;
    std::array<char, 4 + kTagLength + 4> Bytes{};

    constexpr TSectionStart(const char (&tag)[TagSize], std::int32_t version) {
        PutLittleEndian(0, static_cast<std::int32_t>(kTagLength));
        for (std::size_t i = 0; i < kTagLength; ++i)
            Bytes[4 + i] = tag[i];
        PutLittleEndian(4 + kTagLength, version);
    }
    constexpr void PutLittleEndian(std::size_t at, std::int32_t value) {
        const auto bits = static_cast<std::uint32_t>(value);
        for (std::size_t i = 0; i < 4; ++i)
            Bytes[at + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
};

constexpr TSectionStart kElementStart(kElementTag, kElementVersion);
constexpr TSectionStart kElmInfoStart(kElmInfoTag, kSectionVersion);
constexpr TSectionStart kAttributesStart(kAttributesTag, kSectionVersion);
constexpr TSectionStart kLinksStart(kLinksTag, kSectionVersion);
constexpr TSectionStart kGeometryStart(kGeometryTag, kSectionVersion);

// More kid places than any element has: a stored count above it is damage,
// not a container to allocate.
constexpr std::int32_t kMaxKidCount = 1 << 20;

constexpr std::array<char, 2> kSeparator{'\r', '\n'};

// A node is stored as its four values X, Y, M, H, as the node itself lies in
// memory.
constexpr std::size_t kNodeSize = 16;
static_assert(sizeof(morvane::TGeoLPoint) == kNodeSize);

bool HasLinks(const TAttributesInfo& attributes) {
    return attributes.LinkedId1 != 0 || attributes.LinkedId2 != 0 || attributes.LinkedId3 != 0;
}

bool StringFits(std::string_view text) {
    return text.size() <= static_cast<std::size_t>(qarn::TBinaryStreamer::kMaxStringLength);
}

// Counts the bytes of an element's pieces (see LayOut).
class TMeasure {
public:
    std::size_t Size() const { return size_; }

    template <class T> void Put(const T&) { size_ += sizeof(T); }
    void PutBytes(const void*, std::size_t count) { size_ += count; }
    void PutZeros(std::size_t count) { size_ += count; }

private:
    std::size_t size_ = 0;
};

// Copies an element's pieces one after the other into room of their size,
// measured beforehand: no check of room or growth between the pieces. A
// piece of a fixed size is copied with its size known, so that it takes a
// few moves.
class TPlacer {
public:
    explicit TPlacer(char* at) : at_(at) {}

    template <class T> void Put(const T& value) {
        std::memcpy(at_, &value, sizeof value);
        at_ += sizeof value;
    }
    void PutBytes(const void* bytes, std::size_t count) {
        if (count > 0)
            std::memcpy(at_, bytes, count);
        at_ += count;
    }
    void PutZeros(std::size_t count) {
        std::memset(at_, 0, count);
        at_ += count;
    }

private:
    char* at_;
};

template <class TOut> void PutFlag(TOut& out, bool value) {
    out.Put(static_cast<std::uint8_t>(value ? 1 : 0));
}

template <class TOut> void PutString(TOut& out, std::string_view text) {
    out.Put(static_cast<std::int32_t>(text.size()));
    out.PutBytes(text.data(), text.size());
}

// The element's stored pieces in their order, given to out: measured by a
// TMeasure, then written by a TPlacer, from the one layout. Inlined where it
// is used, so that the placer's position stays in a register rather than
// being read back after each piece it copies.
template <class TOut>
[[gnu::always_inline]] inline void LayOut(const TElementBlob::TPieces& pieces, TOut& out) {
    out.Put(kElementStart.Bytes);
    out.Put(pieces.Head);

    const TElmInfo* info = pieces.Info;
    out.Put(kElmInfoStart.Bytes);
    PutFlag(out, info != nullptr);
    if (info) {
        PutString(out, info->ShortName());
        PutString(out, info->Text);
    }
    out.Put(kSeparator);

    // The attribute bytes follow their size as they are.
    const TAttributesInfo* attributes = pieces.Attributes;
    out.Put(kAttributesStart.Bytes);
    PutFlag(out, attributes != nullptr);
    if (attributes) {
        out.Put(static_cast<std::int32_t>(attributes->DataSize()));
        out.PutBytes(attributes->Data(), attributes->DataSize());
    }
    out.Put(kSeparator);

    out.Put(kLinksStart.Bytes);
    const bool links = attributes && HasLinks(*attributes);
    PutFlag(out, links);
    if (links)
        out.Put(std::array<std::int32_t, 3>{attributes->LinkedId1, attributes->LinkedId2,
                                            attributes->LinkedId3});
    out.Put(kSeparator);

    // Every place of the capacity is stored, the places past the last node
    // as zeros.
    const morvane::TGeoInfo& geometry = *pieces.Geometry;
    out.Put(kGeometryStart.Bytes);
    const std::int32_t count = geometry.Count();
    const std::int32_t capacity = pieces.NodeCapacity;
    out.Put(std::array<std::int32_t, 4>{geometry.ShapeType, geometry.HeightDefinition, count,
                                        capacity});
    out.PutBytes(geometry.Nodes().data(), geometry.Nodes().size_bytes());
    out.PutZeros(static_cast<std::size_t>(capacity - count) * kNodeSize);
    out.Put(kSeparator);

    out.Put(kSeparator);
}

} // namespace

std::int32_t GeoNodeCapacity(std::int32_t count) {
    if (count == 1)
        return 1;
    std::int32_t capacity = 2;
    while (capacity < count)
        capacity *= 2;
    return capacity;
}

// --- Writing --------------------------------------------------------------------------

namespace {

// The pieces of an element whose blob reads back; raises for one whose blob
// would not.
TElementBlob::TPieces CheckedPieces(morvane::TElementData& element) {
    if (!element.HasGeoInfo())
        throw plat::EInOutError("TElementDataStreamer.WriteElement - Element has no geometry");
    const TElmInfo* info = element.HasElmInfo() ? element.GetElmInfo() : nullptr;
    CheckEncoded(info && !(StringFits(info->ShortName()) && StringFits(info->Text)),
                 "TElementDataStreamer.WriteElement");
    const morvane::TGeoInfo* geometry = element.GetGeoInfo();
    return {{element.ItemType, element.GetGroupId(), element.GetFirstKidId(), element.KidCount()},
            info,
            element.GetAttributesInfo(),
            geometry,
            GeoNodeCapacity(geometry->Count())};
}

std::size_t MeasuredSize(const TElementBlob::TPieces& pieces) {
    TMeasure measure;
    LayOut(pieces, measure);
    return measure.Size();
}

} // namespace

TElementBlob::TElementBlob(morvane::TElementData& element)
    : pieces_(CheckedPieces(element)), size_(MeasuredSize(pieces_)) {}

void TElementBlob::Fill(char* out) const {
    TPlacer placer(out);
    LayOut(pieces_, placer);
}

std::unique_ptr<TBlobData> TElementDataStreamer::WriteElement(morvane::TElementData& element) {
    const TElementBlob bytes(element);
    std::string encoded(bytes.Size(), '\0');
    bytes.Fill(encoded.data());
    auto blob = std::make_unique<TBlobData>();
    blob->Stream = std::make_unique<plat::TMemoryStream>(std::move(encoded));
    blob->Id = element.GetId();
    return blob;
}

// --- Reading --------------------------------------------------------------------------

qarn::TReleasePtr<morvane::TElementData> TElementDataStreamer::ReadElement(TBlobData& blob) {
    plat::TStream& stream = *blob.Stream;
    stream.SetPosition(0);
    streamer_.SetStream(&stream);
    std::string tag;
    streamer_.ReadString(tag);
    const std::int32_t version = streamer_.ReadInteger();
    if (streamer_.Error() || tag != kElementTag || (version != 1 && version != 2))
        return nullptr;

    const auto itemType = static_cast<std::uint16_t>(streamer_.ReadInteger());
    auto element = qarn::Adopt(morvane::TElementData::CreateElementData(itemType, 0));
    element->SetGeoInfo(new morvane::TGeoInfo());
    element->SetGroupId(streamer_.ReadInteger());
    element->SetFirstKidId(streamer_.ReadInteger());
    if (version >= 2) {
        const std::int32_t kids = streamer_.ReadInteger();
        if (kids < 0 || kids > kMaxKidCount)
            return nullptr;
        element->SetKidCount(kids);
    }
    const bool whole = !streamer_.Error() && ReadElmInfo(*element) &&
                       ReadAttributes(*element, stream) && ReadLinks(*element) &&
                       ReadGeometry(*element) && streamer_.ReadSeparator();
    if (!whole)
        return nullptr;
    element->SetId(blob.Id);
    return element;
}

bool TElementDataStreamer::ReadSectionStart(const char* tag) {
    std::string read;
    streamer_.ReadString(read);
    return streamer_.ReadInteger() == kSectionVersion && !streamer_.Error() && read == tag;
}

bool TElementDataStreamer::ReadElmInfo(morvane::TElementData& element) {
    if (!ReadSectionStart(kElmInfoTag))
        return false;
    if (streamer_.ReadByte() != 0) {
        auto* info = new TElmInfo();
        element.SetElmInfo(info);
        std::string shortName;
        streamer_.ReadString(shortName);
        info->SetShortName(shortName);
        streamer_.ReadString(info->Text);
    }
    return streamer_.ReadSeparator();
}

bool TElementDataStreamer::ReadAttributes(morvane::TElementData& element, plat::TStream& stream) {
    if (!ReadSectionStart(kAttributesTag))
        return false;
    if (streamer_.ReadByte() != 0) {
        const std::int32_t size = streamer_.ReadInteger();
        if (streamer_.Error() || size < 0 || size > 0xFFFF || size > streamer_.BytesLeft())
            return false;
        if (!element.HasAttributesInfo())
            element.SetAttributesInfo(new TAttributesInfo());
        TAttributesInfo& attributes = *element.GetAttributesInfo();
        attributes.SetDataSize(static_cast<std::uint16_t>(size));
        if (size > 0 && stream.Read(attributes.Data(), size) != size)
            return false;
    }
    return streamer_.ReadSeparator();
}

bool TElementDataStreamer::ReadLinks(morvane::TElementData& element) {
    if (!ReadSectionStart(kLinksTag))
        return false;
    if (streamer_.ReadByte() != 0) {
        if (!element.HasAttributesInfo())
            element.SetAttributesInfo(new TAttributesInfo());
        TAttributesInfo& attributes = *element.GetAttributesInfo();
        attributes.LinkedId1 = streamer_.ReadInteger();
        attributes.LinkedId2 = streamer_.ReadInteger();
        attributes.LinkedId3 = streamer_.ReadInteger();
    }
    return streamer_.ReadSeparator();
}

bool TElementDataStreamer::ReadGeometry(morvane::TElementData& element) {
    if (!ReadSectionStart(kGeometryTag))
        return false;
    morvane::TGeoInfo& geometry = *element.GetGeoInfo();
    geometry.Clear();
    geometry.ShapeType = static_cast<std::uint8_t>(streamer_.ReadInteger());
    geometry.HeightDefinition = static_cast<std::uint8_t>(streamer_.ReadInteger());
    const std::int32_t count = streamer_.ReadInteger();
    const std::int32_t capacity = streamer_.ReadInteger();
    // Every place of the capacity is stored, 16 bytes each.
    constexpr std::int64_t kNodeSize = 16;
    if (streamer_.Error() || count < 0 || count > capacity ||
        capacity * kNodeSize > streamer_.BytesLeft())
        return false;
    geometry.Reserve(count);
    for (std::int32_t i = 0; i < capacity && !streamer_.Error(); ++i) {
        morvane::TGeoLPoint node;
        node.X = streamer_.ReadInteger();
        node.Y = streamer_.ReadInteger();
        node.M = streamer_.ReadInteger();
        node.H = streamer_.ReadInteger();
        if (i < count && !streamer_.Error())
            geometry.AddLPoint(node);
    }
    return streamer_.ReadSeparator();
}

} // namespace db51
