#include <appc/ModelInfo.h>
#include <contracts/db50/GeoInfo.h>
#include <contracts/elements/GeoInfo.h>
#include <morvane/ConvertRecords.h>
#include <plat/Exceptions.h>
#include <qarn/L_BinStreamer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace morvane {

namespace {

constexpr std::size_t kMaxDescriptionLength = 45;
constexpr std::int32_t kRoadSurfacesVersion = 1;
constexpr std::size_t kExtraCalcDataSize = 16;

// Attribute block layouts of the upgrade: a tag is a length byte 4 and four
// characters.
constexpr std::size_t kTagSize = 5;
constexpr std::size_t kUntaggedSize = 565;
constexpr std::size_t kV10Size = 607;
constexpr std::size_t kV11Size = 611;
constexpr std::size_t kV10FlagOffset = kTagSize + kUntaggedSize; // 570
constexpr std::int32_t kV11Setting = 50;

// A length-prefixed text field of a fixed 5.0 record: the length byte and at
// most Size - 1 characters.
template <std::size_t Size> std::string ShortField(const std::uint8_t (&field)[Size]) {
    const std::size_t length = std::min<std::size_t>(field[0], Size - 1);
    return std::string(reinterpret_cast<const char*>(field + 1), length);
}

// The period set of the new record: definitions 1 to 4 from old entries 1 to
// 4; old entry 0 names the set, gives its flag and, in its value, the periods
// that make up the overall value (bit i-1 for period i).
void ConvertPeriods(const db50::TPeriodInfo& old, db51::TPeriodInfo& converted) {
    const db50::TPeriodEntry& overall = old.Entries[0];
    const auto usedPeriods = static_cast<std::int64_t>(std::nearbyint(overall.OFFSET));
    for (int i = 1; i <= db51::TPeriodInfo::kDefinitionCount; ++i) {
        const db50::TPeriodEntry& entry = old.Entries[i];
        db51::TPeriodDefinition& period = converted.GetPeriod(i);
        period.ShortName = ShortField(entry.SHRTNAME);
        period.LongName = ShortField(entry.LONGNAME);
        period.StartHour = entry.START;
        period.EndHour = entry.STOP;
        period.Penalty = entry.OFFSET;
        period.NotUsed = (usedPeriods & (std::int64_t{1} << (i - 1))) == 0;
    }
    converted.Name = ShortField(overall.SHRTNAME);
    converted.Description = ShortField(overall.LONGNAME);
    converted.CalcType = overall.CALCTYPE;
}

void ConvertCalcSpecification(const db50::TMapInfo& old, db51::TCalcSpecificationInfo& converted) {
    converted.ClearData();
    plat::TMemoryStream& data = converted.MethodData();
    if (old.CalcSpecData != nullptr && !old.CalcSpecData->Data.empty())
        data.WriteBuffer(old.CalcSpecData->Data.data(),
                         static_cast<std::int64_t>(old.CalcSpecData->Data.size()));
    if (MethodHasExtraCalcData(old.METHODID)) {
        const std::array<std::uint8_t, kExtraCalcDataSize> zeros{};
        data.WriteBuffer(zeros.data(), zeros.size());
    }
    appc::SetCalcOption(converted, old.CalcOption);
    converted.CalcByte2 = old.CalcByte2;
    converted.CalcByte3 = old.CalcByte3;
    converted.CalcInt = old.CalcInt;
    converted.CalcReal = old.CalcHundredths * 0.01;
}

std::string CutText(const std::string& text, std::size_t maxLength) {
    return text.substr(0, maxLength);
}

void CopyLines(const db50::TTextLines& lines, qarn::TZtStringList& target) {
    for (const std::string& line : lines)
        target.Add(line);
}

bool HasTag(const db51::TAttributesInfo& attributes, const char (&tag)[5]) {
    return attributes.DataSize() >= kTagSize && attributes.Data()[0] == 4 &&
           std::memcmp(attributes.Data() + 1, tag, 4) == 0;
}

// A tag is a length byte 4 and "V", a digit, "." and a digit.
bool IsTagged(const db51::TAttributesInfo& attributes) {
    if (attributes.DataSize() < kTagSize)
        return false;
    const std::uint8_t* bytes = attributes.Data();
    auto isDigit = [](std::uint8_t c) { return c >= '0' && c <= '9'; };
    return bytes[0] == 4 && bytes[1] == 'V' && isDigit(bytes[2]) && bytes[3] == '.' &&
           isDigit(bytes[4]);
}

// The block's first size bytes, zero bytes standing in for those it lacks.
std::vector<std::uint8_t> Padded(const db51::TAttributesInfo& attributes, std::size_t size) {
    std::vector<std::uint8_t> bytes(size, 0);
    std::copy_n(attributes.Data(), std::min<std::size_t>(size, attributes.DataSize()),
                bytes.begin());
    return bytes;
}

void StartTagged(std::vector<std::uint8_t>& block, const char (&tag)[5]) {
    block[0] = 4;
    std::memcpy(block.data() + 1, tag, 4);
}

void Replace(db51::TAttributesInfo& attributes, const std::vector<std::uint8_t>& block) {
    attributes.SetDataSize(static_cast<std::uint16_t>(block.size()));
    std::copy(block.begin(), block.end(), attributes.Data());
}

void UpgradeUntagged(db51::TAttributesInfo& attributes) {
    const std::vector<std::uint8_t> old = Padded(attributes, kUntaggedSize);
    std::vector<std::uint8_t> block(kV10Size, 0);
    StartTagged(block, "V1.0");
    std::copy(old.begin(), old.end(), block.begin() + kTagSize);
    block[kV10FlagOffset] = 1;
    Replace(attributes, block);
}

void UpgradeV10(db51::TAttributesInfo& attributes) {
    std::vector<std::uint8_t> block = Padded(attributes, kV10Size);
    block.resize(kV11Size);
    StartTagged(block, "V1.1");
    const std::int32_t setting = kV11Setting; // stored little-endian, as every integer
    std::memcpy(block.data() + kV10Size, &setting, sizeof setting);
    Replace(attributes, block);
}

db51::TElmInfo* ConvertElmInfo(db50::TElmInfo& old) {
    auto* converted = new db51::TElmInfo;
    converted->SetShortName(old.ShortName);
    converted->Text = std::move(old.Text);
    return converted;
}

db51::TAttributesInfo* ConvertAttributes(const db50::TAttributesInfo& old) {
    auto* converted = new db51::TAttributesInfo;
    converted->LinkedId1 = old.LinkedId1;
    converted->LinkedId2 = old.LinkedId2;
    converted->LinkedId3 = old.LinkedId3;
    converted->SetDataSize(old.DataSize());
    std::copy(old.Data.begin(), old.Data.end(), converted->Data());
    return converted;
}

// A value in hundredths taken to metres and back, as the item's own point
// operations take a node (divided by 100, multiplied by 100, rounded and
// clamped to -2147483647 ... 2147483647). The two steps stay within 1e-6 of
// the value, which therefore rounds back to itself; only -2147483648 is
// changed, by the clamp. So the integers go over without the four roundings
// per node.
std::int32_t ThroughMetres(std::int32_t hundredths) {
    return std::max(hundredths, -std::numeric_limits<std::int32_t>::max());
}

TGeoInfo* ConvertGeometry(const db50::TGeoInfo* old) {
    auto* converted = new TGeoInfo;
    if (old == nullptr)
        return converted;
    converted->ShapeType = old->ShapeType;
    converted->SetHeightDefinition(old->HeightDefinition);
    const std::span<const db50::TGeoLPoint> nodes = old->Nodes();
    const std::span<TGeoLPoint> added = converted->AddNodes(static_cast<int>(nodes.size()));
    std::transform(nodes.begin(), nodes.end(), added.begin(), [](const db50::TGeoLPoint& node) {
        return TGeoLPoint{ThroughMetres(node.X), ThroughMetres(node.Y), ThroughMetres(node.M),
                          ThroughMetres(node.H)};
    });
    return converted;
}

} // namespace

db51::TMapInfo* ConvertMapRecord(const db50::TMapInfo& old, std::int32_t newParentId) {
    db51::TMapInfo* converted = appc::CreateMapInfo();
    try {
        appc::SetIdentity(*converted, 0, old.METHODID, old.MAPTYPE);
        converted->ParentId = newParentId;
        if (old.LOCKED != 0)
            appc::Lock(converted->UserInfo(), old.LOCKRS);
        converted->Description = CutText(old.DESC, kMaxDescriptionLength);
        CopyLines(old.MEMO, converted->MemoLines());
        appc::SetExtent(*converted, old.X1, old.Y1, old.X2, old.Y2);
        ConvertPeriods(old.Periods, converted->PeriodInfo());
        ConvertCalcSpecification(old, converted->CalcSpec());
    } catch (...) {
        converted->Release();
        throw;
    }
    return converted;
}

bool MethodHasRoadSurfaces(std::int16_t methodId) {
    return methodId == 258 || methodId == 770 || methodId == 1282;
}

bool MethodHasExtraCalcData(std::int16_t methodId) {
    return methodId == 258 || methodId == 259 || methodId == 1282;
}

bool AddRoadSurfaces(db51::TMapInfo& info, db50::TMapMethodInfo& surfaces) {
    const int count = surfaces.Count();
    if (count <= 0)
        return false;
    plat::TMemoryStream& stream = info.DataList().Add(db51::kRoadSurfacesEntry)->Stream();
    stream.SetPosition(0);
    qarn::TBinaryStreamer writer;
    writer.SetStream(&stream);
    writer.WriteString(db51::kRoadSurfacesEntry);
    writer.WriteInteger(kRoadSurfacesVersion);
    writer.WriteInteger(count);
    std::vector<std::uint8_t> record(surfaces.RecordSize);
    for (int i = 0; i < count; ++i) {
        surfaces.ReadRecord(record.data(), i);
        stream.WriteBuffer(record.data(), static_cast<std::int64_t>(record.size()));
    }
    writer.WriteSeparator();
    if (writer.Error())
        throw plat::EWriteError("The road surfaces of the model could not be stored");
    return true;
}

db51::TGroupInfo* ConvertGroupRecord(const db50::TGroupInfo& old, std::int32_t newParentId) {
    auto* converted = new db51::TGroupInfo;
    converted->GroupId = 0;
    converted->ParentId = newParentId;
    converted->Name = old.Name;
    CopyLines(old.MemoLines, converted->MemoLines());
    converted->D1 = old.D1;
    converted->D2 = old.D2;
    converted->D3 = old.D3;
    converted->D4 = old.D4;
    converted->TotalD1 = old.TotalD1;
    converted->TotalD2 = old.TotalD2;
    converted->TotalD3 = old.TotalD3;
    converted->TotalD4 = old.TotalD4;
    return converted;
}

db51::TControlInfo* ConvertControlRecord(const db50::TControlInfo& old, std::int32_t categoryId,
                                         std::int32_t itemId, std::int32_t groupId) {
    if (categoryId <= 0 || itemId <= 0)
        return nullptr;
    auto* converted = new db51::TControlInfo;
    converted->SetCategoryId(categoryId);
    converted->ItemId = itemId;
    converted->GroupId = groupId;
    CopyLines(old.DescriptionLines, converted->DescriptionLines());
    auto low16 = [](std::int32_t value) { return static_cast<std::int16_t>(value & 0xFFFF); };
    for (int i = 0; i < 4; ++i)
        converted->Levels[i] = low16(old.Levels[i + 1]);
    converted->Levels[4] = low16(old.Levels[0]);
    return converted;
}

std::uint16_t ConvertedItemType(std::int16_t methodId, std::uint16_t itemType) {
    if (methodId == kMethodWithUpgradedItems && itemType == kOldSourceType)
        return kUpgradedSourceType;
    return itemType;
}

bool NeedsAttributeUpgrade(std::int16_t methodId, std::uint16_t convertedType) {
    return methodId == kMethodWithUpgradedItems && convertedType == kUpgradedSourceType;
}

TElementData* ConvertItemRecord(db50::TElementData& old, std::int16_t methodId,
                                std::int32_t newGroupId) {
    const std::uint16_t type = ConvertedItemType(methodId, old.ItemType);
    TElementData* converted = TElementData::CreateElementData(type, 0);
    try {
        converted->SetGroupId(newGroupId);
        converted->SetFirstKidId(old.GetFirstKidId());
        if (old.HasElmInfo())
            converted->SetElmInfo(ConvertElmInfo(*old.GetElmInfo()));
        if (old.HasAttributesInfo()) {
            converted->SetAttributesInfo(ConvertAttributes(*old.GetAttributesInfo()));
            if (NeedsAttributeUpgrade(methodId, type))
                UpgradeAttributeBlob(*converted->GetAttributesInfo());
        }
        converted->SetGeoInfo(ConvertGeometry(old.GetGeoInfo()));
    } catch (...) {
        converted->Release();
        throw;
    }
    return converted;
}

bool UpgradeAttributeBlob(db51::TAttributesInfo& attributes) {
    if (!IsTagged(attributes))
        UpgradeUntagged(attributes);
    if (HasTag(attributes, "V1.0"))
        UpgradeV10(attributes);
    return HasTag(attributes, "V1.1");
}

} // namespace morvane
