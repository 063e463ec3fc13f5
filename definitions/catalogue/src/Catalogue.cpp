#include <algorithm>
#include <cstring>
#include <defs/catalogue/Catalogue.h>
#include <limits>

namespace defs {

namespace {

constexpr std::uint8_t kNoPresentation = 255;
constexpr std::uint8_t kCategoryOther = 5;
constexpr std::uint8_t kBackgroundOffset = 100;

// The low 16 bits of an argument slot: the type code or method id it carries.
std::uint16_t Code16(std::uint32_t Argument) {
    return static_cast<std::uint16_t>(Argument);
}

const char* const kUnknownName = "Unknown";

} // namespace

void WriteShortString(std::uint8_t* Field, std::size_t Capacity, const char* Text) {
    const std::size_t Length = std::min(std::strlen(Text), Capacity - 1);
    Field[0] = static_cast<std::uint8_t>(Length);
    std::memcpy(Field + 1, Text, Length);
}

void WriteElementName(TElementNameBuffer& Name, const char* Text) {
    WriteShortString(Name, sizeof(TElementNameBuffer), Text);
}

std::uint32_t LightenColor(std::uint32_t Color) {
    // Every colour of the presentation tables is a plain RGB value; a system
    // colour (top bit set) never reaches this point.
    std::uint32_t Result = 0;
    for (int Shift = 0; Shift <= 16; Shift += 8) {
        const std::uint32_t Channel = (Color >> Shift) & 0xFF;
        Result |= std::min<std::uint32_t>(255, Channel + 125) << Shift;
    }
    return Result;
}

const TTypeRow* TCatalogue::Find(std::uint32_t TypeCode) const {
    const std::uint16_t Code = Code16(TypeCode);
    for (const TTypeRow& Row : FTables.Types)
        if (Row.Code == Code)
            return &Row;
    return nullptr;
}

bool TCatalogue::Answer(const TCodeRule& Rule, std::uint32_t TypeCode) const {
    const std::uint16_t Code = Code16(TypeCode);
    if (Rule.Match == TCodeMatch::TypeIndex) {
        const auto Index = static_cast<std::uint16_t>((Code / 100) % 256);
        return Rule.ListsIndex(Index) ? Rule.ListedAnswer : Rule.UnlistedAnswer;
    }
    if (!Find(Code))
        return Rule.OutsideAnswer;
    return Rule.Lists(Code) ? Rule.ListedAnswer : Rule.UnlistedAnswer;
}

void TCatalogue::Name(TElementNameBuffer& Name, std::uint32_t TypeCode) const {
    const TTypeRow* Row = Find(TypeCode);
    WriteElementName(Name, Row ? Row->Name : kUnknownName);
}

void TCatalogue::Plural(TElementNameBuffer& Name, std::uint32_t TypeCode) const {
    const TTypeRow* Row = Find(TypeCode);
    WriteElementName(Name, Row ? Row->Plural : kUnknownName);
}

void TCatalogue::OrgName(TElementNameBuffer& Name, std::uint32_t TypeCode) const {
    const TTypeRow* Row = Find(TypeCode);
    WriteElementName(Name, Row ? Row->OrgName : kUnknownName);
}

std::uint8_t TCatalogue::Category(std::uint32_t TypeCode) const {
    const TTypeRow* Row = Find(TypeCode);
    return Row ? Row->Category : kCategoryOther;
}

std::uint8_t TCatalogue::Shape(std::uint32_t TypeCode) const {
    const TTypeRow* Row = Find(TypeCode);
    return Row ? Row->Shape : 0;
}

std::uint16_t TCatalogue::KidType(std::uint32_t TypeCode) const {
    const TTypeRow* Row = Find(TypeCode);
    return Row ? Row->KidType : 0;
}

bool TCatalogue::Container(std::uint32_t TypeCode) const {
    const TTypeRow* Row = Find(TypeCode);
    return Row && Row->Container;
}

const TElementIcon* TCatalogue::Icon(std::uint32_t TypeCode) const {
    const TTypeRow* Row = Find(TypeCode);
    return Row ? FIcons.Find(Row->Icon) : nullptr;
}

std::int32_t TCatalogue::MaxNodeCount(std::uint32_t TypeCode) const {
    constexpr std::int32_t kUnlimited = std::numeric_limits<std::int32_t>::max();
    switch (Shape(TypeCode)) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 4;
    case 4:
        return kUnlimited;
    case 5:
        return kUnlimited;
    case 6:
        return 2;
    default:
        return 0;
    }
}

std::int32_t TCatalogue::MinNodeCount(std::uint32_t TypeCode) const {
    switch (Shape(TypeCode)) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 4;
    case 4:
        return 2;
    case 5:
        return 3;
    case 6:
        return 2;
    default:
        return 0;
    }
}

bool TCatalogue::ShowUsingArrows(std::uint32_t TypeCode) const {
    const std::uint8_t ShapeType = Shape(TypeCode);
    return ShapeType == 4 || ShapeType == 5;
}

std::uint8_t TCatalogue::DefaultHeightDef(std::uint32_t TypeCode) const {
    return Code16(TypeCode) == 3200 ? 1 : 0;
}

std::uint8_t TCatalogue::HeightDefOptions(std::uint32_t TypeCode) const {
    const std::uint16_t Code = Code16(TypeCode);
    if (Code == 1000)
        return 3; // {0, 1}
    if (Code == 3200)
        return 2; // {1}
    if (!Answer(Rules().HasHeight, Code) && !Answer(Rules().HasGroundLevel, Code))
        return 0;
    switch (Shape(Code)) {
    case 3:
    case 4:
    case 5:
    case 6:
        return 11; // {0, 1, 3}
    case 1:
        return 15; // {0, 1, 2, 3}
    default:
        return 2;
    }
}

bool TCatalogue::HasGroundModelGeoInfo(std::uint32_t TypeCode) const {
    if (Shape(TypeCode) != 4 || Answer(Rules().IsReadOnlyElement, TypeCode))
        return false;
    return Answer(Rules().PolylineHasGroundModelGeoInfo, TypeCode);
}

std::uint8_t TCatalogue::GISShapeType(std::uint32_t TypeCode) const {
    switch (Shape(TypeCode)) {
    case 1:
        return 1; // point
    case 2:
    case 4:
        return 2; // line
    case 3:
    case 5:
    case 6:
        return 3; // area
    default:
        return 0;
    }
}

std::uint8_t TCatalogue::ForeGroundPresentationId(std::uint32_t TypeCode) const {
    return Find(TypeCode) ? static_cast<std::uint8_t>(Code16(TypeCode) / 100) : kNoPresentation;
}

std::uint8_t TCatalogue::BackGroundPresentationId(std::uint32_t TypeCode) const {
    return Find(TypeCode) ? static_cast<std::uint8_t>(Code16(TypeCode) / 100 + kBackgroundOffset)
                          : kNoPresentation;
}

void TCatalogue::DefaultPresentation(TPresentationRecord& Rec, std::uint32_t PresentationId) const {
    const auto Id = static_cast<std::uint8_t>(PresentationId);
    const bool Background = Id > kBackgroundOffset;
    const std::uint8_t Index = Background ? Id - kBackgroundOffset : Id;

    const TPresentationRow* Row = &FTables.OtherPresentation;
    for (const TPresentationRow& Candidate : FTables.Presentations)
        if (Candidate.Index == Index)
            Row = &Candidate;

    Rec.Color1 = Row->Color1;
    Rec.Value1 = Row->Value1;
    Rec.Kind1 = Row->Kind1;
    Rec.Color2 = Row->Color2;
    Rec.Kind2 = Row->Kind2;
    Rec.Color3 = Row->Color3;
    Rec.Kind3 = Row->Kind3;
    Rec.Flag1 = Row->Flag1;
    Rec.Flag2 = 1;
    Rec.Value2 = Row->Value2;
    Rec.Spare1 = 0;
    Rec.Spare2 = 0;
    if (Background) {
        Rec.Color1 = LightenColor(Rec.Color1);
        Rec.Color2 = LightenColor(Rec.Color2);
        Rec.Color3 = LightenColor(Rec.Color3);
    }
}

namespace {
std::uint8_t ByteAnswer(std::span<const TByteAnswerRow> Rows, std::uint32_t TypeCode,
                        std::uint8_t Default) {
    const std::uint16_t Code = Code16(TypeCode);
    for (const TByteAnswerRow& Row : Rows)
        if (Row.Code == Code)
            return Row.Answer;
    return Default;
}
} // namespace

std::uint8_t TCatalogue::KnowsLabels(std::uint32_t TypeCode) const {
    return ByteAnswer(FTables.Labels, TypeCode, 1);
}

std::uint8_t TCatalogue::KnowsResults(std::uint32_t TypeCode) const {
    return ByteAnswer(FTables.Results, TypeCode, 0);
}

std::uint8_t TCatalogue::MethodType(std::uint32_t MethodId) const {
    const std::uint16_t Id = Code16(MethodId);
    for (const TMethodRow& Row : FTables.Methods)
        if (Row.MethodId == Id)
            return Row.Type;
    return 0;
}

bool TCatalogue::KnowsThirdOctave(std::uint32_t MethodId) const {
    const std::uint16_t Id = Code16(MethodId);
    return std::find(FTables.ThirdOctaveMethods.begin(), FTables.ThirdOctaveMethods.end(), Id) !=
           FTables.ThirdOctaveMethods.end();
}

} // namespace defs
