#include "db51/EDStreamer.h"

#include "db51/GenInfo.h"
#include "db51/ModelTables.h"
#include "morvane/ElemData.h"
#include "morvane/GeoInfo.h"
#include "plat/Exceptions.h"

#include <string>
#include <vector>

namespace db51 {
namespace {

const char kElementTag[] = "ELMDATA";
constexpr std::int32_t kElementVersion = 2;
const char kElmInfoTag[] = "ELMINFO";
const char kAttributesTag[] = "ATTRIBUTES";
const char kLinksTag[] = "LINKINFO";
const char kGeometryTag[] = "GEOINFO";
constexpr std::int32_t kSectionVersion = 1;

// More kid places than any element has: a stored count above it is damage,
// not a container to allocate.
constexpr std::int32_t kMaxKidCount = 1 << 20;

bool HasLinks(const TAttributesInfo& attributes) {
    return attributes.LinkedId1 != 0 || attributes.LinkedId2 != 0 || attributes.LinkedId3 != 0;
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

std::unique_ptr<TBlobData> TElementDataStreamer::WriteElement(morvane::TElementData& element) {
    if (!element.HasGeoInfo())
        throw plat::EInOutError("TElementDataStreamer.WriteElement - Element has no geometry");
    auto blob = std::make_unique<TBlobData>();
    std::string room;
    room.reserve(lastSize_);
    blob->Stream = std::make_unique<plat::TMemoryStream>(std::move(room));
    plat::TStream& stream = *blob->Stream;
    streamer_.SetStream(&stream);
    streamer_.WriteString(kElementTag);
    streamer_.WriteInteger(kElementVersion);
    streamer_.WriteInteger(element.ItemType);
    streamer_.WriteInteger(element.GetGroupId());
    streamer_.WriteInteger(element.GetFirstKidId());
    streamer_.WriteInteger(element.KidCount());
    WriteElmInfo(element);
    WriteAttributes(element, stream);
    WriteLinks(element);
    WriteGeometry(element);
    streamer_.WriteSeparator();
    CheckEncoded(streamer_.Error(), "TElementDataStreamer.WriteElement");
    lastSize_ = blob->Stream->Bytes().size();
    blob->Id = element.GetId();
    return blob;
}

void TElementDataStreamer::WriteElmInfo(morvane::TElementData& element) {
    streamer_.WriteString(kElmInfoTag);
    streamer_.WriteInteger(kSectionVersion);
    streamer_.WriteByte(element.HasElmInfo() ? 1 : 0);
    if (element.HasElmInfo()) {
        const TElmInfo& info = *element.GetElmInfo();
        streamer_.WriteString(info.ShortName());
        streamer_.WriteString(info.Text);
    }
    streamer_.WriteSeparator();
}

// The attribute bytes go to the stream as they are, not through the streamer.
void TElementDataStreamer::WriteAttributes(morvane::TElementData& element, plat::TStream& stream) {
    streamer_.WriteString(kAttributesTag);
    streamer_.WriteInteger(kSectionVersion);
    const TAttributesInfo* attributes = element.GetAttributesInfo();
    streamer_.WriteByte(attributes ? 1 : 0);
    if (attributes) {
        streamer_.WriteInteger(attributes->DataSize());
        if (attributes->DataSize() > 0)
            stream.WriteBuffer(attributes->Data(), attributes->DataSize());
    }
    streamer_.WriteSeparator();
}

void TElementDataStreamer::WriteLinks(morvane::TElementData& element) {
    streamer_.WriteString(kLinksTag);
    streamer_.WriteInteger(kSectionVersion);
    const TAttributesInfo* attributes = element.GetAttributesInfo();
    const bool present = attributes && HasLinks(*attributes);
    streamer_.WriteByte(present ? 1 : 0);
    if (present) {
        streamer_.WriteInteger(attributes->LinkedId1);
        streamer_.WriteInteger(attributes->LinkedId2);
        streamer_.WriteInteger(attributes->LinkedId3);
    }
    streamer_.WriteSeparator();
}

void TElementDataStreamer::WriteGeometry(morvane::TElementData& element) {
    const morvane::TGeoInfo& geometry = *element.GetGeoInfo();
    streamer_.WriteString(kGeometryTag);
    streamer_.WriteInteger(kSectionVersion);
    streamer_.WriteInteger(geometry.ShapeType);
    streamer_.WriteInteger(geometry.HeightDefinition);
    const std::int32_t count = geometry.Count();
    const std::int32_t capacity = GeoNodeCapacity(count);
    streamer_.WriteInteger(count);
    streamer_.WriteInteger(capacity);
    for (std::int32_t i = 0; i < capacity; ++i) {
        const morvane::TGeoLPoint node = i < count ? geometry.GetLPoint(i) : morvane::TGeoLPoint{};
        streamer_.WriteInteger(node.X);
        streamer_.WriteInteger(node.Y);
        streamer_.WriteInteger(node.M);
        streamer_.WriteInteger(node.H);
    }
    streamer_.WriteSeparator();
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
