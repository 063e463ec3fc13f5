#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <db50/GeoInfo.h>
#include <morvane/ConvertRecords.h>
#include <morvane/GeoInfo.h>
#include <morvane/ModelInfo.h>
#include <plat/Exceptions.h>
#include <qarn/L_BinStreamer.h>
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
template <std::size_t Size> std::string ShortField(const std::uint8_t (&Field)[Size]) {
    const std::size_t Length = std::min<std::size_t>(Field[0], Size - 1);
    return std::string(reinterpret_cast<const char*>(Field + 1), Length);
}

// The period set of the new record: definitions 1 to 4 from old entries 1 to
// 4; old entry 0 names the set, gives its flag and, in its value, the periods
// that make up the overall value (bit i-1 for period i).
void ConvertPeriods(const db50::TPeriodInfo& Old, db51::TPeriodInfo& New) {
    const db50::TPeriodEntry& Overall = Old.Entries[0];
    const auto UsedPeriods = static_cast<std::int64_t>(std::nearbyint(Overall.OFFSET));
    for (int i = 1; i <= db51::TPeriodInfo::kDefinitionCount; ++i) {
        const db50::TPeriodEntry& Entry = Old.Entries[i];
        db51::TPeriodDefinition& Period = New.GetPeriod(i);
        Period.ShortName = ShortField(Entry.SHRTNAME);
        Period.LongName = ShortField(Entry.LONGNAME);
        Period.StartHour = Entry.START;
        Period.EndHour = Entry.STOP;
        Period.Penalty = Entry.OFFSET;
        Period.NotUsed = (UsedPeriods & (std::int64_t{1} << (i - 1))) == 0;
    }
    New.Name = ShortField(Overall.SHRTNAME);
    New.Description = ShortField(Overall.LONGNAME);
    New.CalcType = Overall.CALCTYPE;
}

void ConvertCalcSpecification(const db50::TMapInfo& Old, db51::TCalcSpecificationInfo& New) {
    New.ClearData();
    plat::TMemoryStream& Data = New.MethodData();
    if (Old.CalcSpecData != nullptr && !Old.CalcSpecData->Data.empty())
        Data.WriteBuffer(Old.CalcSpecData->Data.data(),
                         static_cast<std::int64_t>(Old.CalcSpecData->Data.size()));
    if (MethodHasExtraCalcData(Old.METHODID)) {
        const std::array<std::uint8_t, kExtraCalcDataSize> Zeros{};
        Data.WriteBuffer(Zeros.data(), Zeros.size());
    }
    SetCalcOption(New, Old.CalcOption);
    New.CalcByte2 = Old.CalcByte2;
    New.CalcByte3 = Old.CalcByte3;
    New.CalcInt = Old.CalcInt;
    New.CalcReal = Old.CalcHundredths * 0.01;
}

std::string CutText(const std::string& Text, std::size_t MaxLength) {
    return Text.substr(0, MaxLength);
}

void CopyLines(const db50::TTextLines& Lines, qarn::TZtStringList& Target) {
    for (const std::string& Line : Lines)
        Target.Add(Line);
}

bool HasTag(const db51::TAttributesInfo& Attributes, const char (&Tag)[5]) {
    return Attributes.DataSize() >= kTagSize && Attributes.Data()[0] == 4 &&
           std::memcmp(Attributes.Data() + 1, Tag, 4) == 0;
}

// A tag is a length byte 4 and "V", a digit, "." and a digit.
bool IsTagged(const db51::TAttributesInfo& Attributes) {
    if (Attributes.DataSize() < kTagSize)
        return false;
    const std::uint8_t* Bytes = Attributes.Data();
    auto IsDigit = [](std::uint8_t c) { return c >= '0' && c <= '9'; };
    return Bytes[0] == 4 && Bytes[1] == 'V' && IsDigit(Bytes[2]) && Bytes[3] == '.' &&
           IsDigit(Bytes[4]);
}

// The block's first Size bytes, zero bytes standing in for those it lacks.
std::vector<std::uint8_t> Padded(const db51::TAttributesInfo& Attributes, std::size_t Size) {
    std::vector<std::uint8_t> Bytes(Size, 0);
    std::copy_n(Attributes.Data(), std::min<std::size_t>(Size, Attributes.DataSize()),
                Bytes.begin());
    return Bytes;
}

void StartTagged(std::vector<std::uint8_t>& Block, const char (&Tag)[5]) {
    Block[0] = 4;
    std::memcpy(Block.data() + 1, Tag, 4);
}

void Replace(db51::TAttributesInfo& Attributes, const std::vector<std::uint8_t>& Block) {
    Attributes.SetDataSize(static_cast<std::uint16_t>(Block.size()));
    std::copy(Block.begin(), Block.end(), Attributes.Data());
}

void UpgradeUntagged(db51::TAttributesInfo& Attributes) {
    const std::vector<std::uint8_t> Old = Padded(Attributes, kUntaggedSize);
    std::vector<std::uint8_t> Block(kV10Size, 0);
    StartTagged(Block, "V1.0");
    std::copy(Old.begin(), Old.end(), Block.begin() + kTagSize);
    Block[kV10FlagOffset] = 1;
    Replace(Attributes, Block);
}

void UpgradeV10(db51::TAttributesInfo& Attributes) {
    std::vector<std::uint8_t> Block = Padded(Attributes, kV10Size);
    Block.resize(kV11Size);
    StartTagged(Block, "V1.1");
    const std::int32_t Setting = kV11Setting; // stored little-endian, as every integer
    std::memcpy(Block.data() + kV10Size, &Setting, sizeof Setting);
    Replace(Attributes, Block);
}

db51::TElmInfo* ConvertElmInfo(db50::TElmInfo& Old) {
    auto* New = new db51::TElmInfo;
    New->SetShortName(Old.ShortName);
    New->Text = Old.Text;
    return New;
}

db51::TAttributesInfo* ConvertAttributes(const db50::TAttributesInfo& Old) {
    auto* New = new db51::TAttributesInfo;
    New->LinkedId1 = Old.LinkedId1;
    New->LinkedId2 = Old.LinkedId2;
    New->LinkedId3 = Old.LinkedId3;
    New->SetDataSize(Old.DataSize());
    std::copy(Old.Data.begin(), Old.Data.end(), New->Data());
    return New;
}

// The nodes pass through metres, as the item's own point operations take them,
// and are stored again in hundredths.
TGeoInfo* ConvertGeometry(const db50::TGeoInfo* Old) {
    auto* New = new TGeoInfo;
    if (Old == nullptr)
        return New;
    New->ShapeType = Old->ShapeType;
    New->SetHeightDefinition(Old->HeightDefinition);
    for (int i = 0; i < Old->Count(); ++i) {
        const db50::TGeoLPoint Node = Old->GetLPoint(i);
        New->AddPoint({Node.X / 100.0, Node.Y / 100.0, Node.M / 100.0, Node.H / 100.0});
    }
    return New;
}

} // namespace

db51::TMapInfo* ConvertMapRecord(const db50::TMapInfo& Old, std::int32_t NewParentId) {
    db51::TMapInfo* New = CreateMapInfo();
    try {
        SetIdentity(*New, 0, Old.METHODID, Old.MAPTYPE);
        New->ParentId = NewParentId;
        if (Old.LOCKED != 0)
            Lock(New->UserInfo(), Old.LOCKRS);
        New->Description = CutText(Old.DESC, kMaxDescriptionLength);
        CopyLines(Old.MEMO, New->MemoLines());
        SetExtent(*New, Old.X1, Old.Y1, Old.X2, Old.Y2);
        ConvertPeriods(Old.Periods, New->PeriodInfo());
        ConvertCalcSpecification(Old, New->CalcSpec());
    } catch (...) {
        New->Release();
        throw;
    }
    return New;
}

bool MethodHasRoadSurfaces(std::int16_t MethodId) {
    return MethodId == 258 || MethodId == 770 || MethodId == 1282;
}

bool MethodHasExtraCalcData(std::int16_t MethodId) {
    return MethodId == 258 || MethodId == 259 || MethodId == 1282;
}

bool AddRoadSurfaces(db51::TMapInfo& Info, db50::TMapMethodInfo& Surfaces) {
    const int Count = Surfaces.Count();
    if (Count <= 0)
        return false;
    plat::TMemoryStream& Stream = Info.DataList().Add(db51::kRoadSurfacesEntry)->Stream();
    Stream.SetPosition(0);
    qarn::TBinaryStreamer Writer;
    Writer.SetStream(&Stream);
    Writer.WriteString(db51::kRoadSurfacesEntry);
    Writer.WriteInteger(kRoadSurfacesVersion);
    Writer.WriteInteger(Count);
    std::vector<std::uint8_t> Record(Surfaces.RecordSize);
    for (int i = 0; i < Count; ++i) {
        Surfaces.ReadRecord(Record.data(), i);
        Stream.WriteBuffer(Record.data(), static_cast<std::int64_t>(Record.size()));
    }
    Writer.WriteSeparator();
    if (Writer.Error())
        throw plat::EWriteError("The road surfaces of the model could not be stored");
    return true;
}

db51::TGroupInfo* ConvertGroupRecord(const db50::TGroupInfo& Old, std::int32_t NewParentId) {
    auto* New = new db51::TGroupInfo;
    New->GroupId = 0;
    New->ParentId = NewParentId;
    New->Name = Old.Name;
    CopyLines(Old.MemoLines, New->MemoLines());
    New->D1 = Old.D1;
    New->D2 = Old.D2;
    New->D3 = Old.D3;
    New->D4 = Old.D4;
    New->TotalD1 = Old.TotalD1;
    New->TotalD2 = Old.TotalD2;
    New->TotalD3 = Old.TotalD3;
    New->TotalD4 = Old.TotalD4;
    return New;
}

db51::TControlInfo* ConvertControlRecord(const db50::TControlInfo& Old, std::int32_t CategoryId,
                                         std::int32_t ItemId, std::int32_t GroupId) {
    if (CategoryId <= 0 || ItemId <= 0)
        return nullptr;
    auto* New = new db51::TControlInfo;
    New->SetCategoryId(CategoryId);
    New->ItemId = ItemId;
    New->GroupId = GroupId;
    CopyLines(Old.DescriptionLines, New->DescriptionLines());
    auto Low16 = [](std::int32_t Value) { return static_cast<std::int16_t>(Value & 0xFFFF); };
    for (int i = 0; i < 4; ++i)
        New->Levels[i] = Low16(Old.Levels[i + 1]);
    New->Levels[4] = Low16(Old.Levels[0]);
    return New;
}

std::uint16_t ConvertedItemType(std::int16_t MethodId, std::uint16_t ItemType) {
    if (MethodId == kMethodWithUpgradedItems && ItemType == kOldSourceType)
        return kUpgradedSourceType;
    return ItemType;
}

bool NeedsAttributeUpgrade(std::int16_t MethodId, std::uint16_t ConvertedType) {
    return MethodId == kMethodWithUpgradedItems && ConvertedType == kUpgradedSourceType;
}

TElementData* ConvertItemRecord(db50::TElementData& Old, std::int16_t MethodId,
                                std::int32_t NewGroupId) {
    const std::uint16_t Type = ConvertedItemType(MethodId, Old.ItemType);
    TElementData* New = TElementData::CreateElementData(Type, 0);
    try {
        New->SetGroupId(NewGroupId);
        New->SetFirstKidId(Old.GetFirstKidId());
        if (Old.HasElmInfo())
            New->SetElmInfo(ConvertElmInfo(*Old.GetElmInfo()));
        if (Old.HasAttributesInfo()) {
            New->SetAttributesInfo(ConvertAttributes(*Old.GetAttributesInfo()));
            if (NeedsAttributeUpgrade(MethodId, Type))
                UpgradeAttributeBlob(*New->GetAttributesInfo());
        }
        New->SetGeoInfo(ConvertGeometry(Old.GetGeoInfo()));
    } catch (...) {
        New->Release();
        throw;
    }
    return New;
}

bool UpgradeAttributeBlob(db51::TAttributesInfo& Attributes) {
    if (!IsTagged(Attributes))
        UpgradeUntagged(Attributes);
    if (HasTag(Attributes, "V1.0"))
        UpgradeV10(Attributes);
    return HasTag(Attributes, "V1.1");
}

} // namespace morvane
