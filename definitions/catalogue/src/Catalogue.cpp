/*
 * Answers every catalogue question by scanning the tables handed to TCatalogue at construction.
 * Type rows give names, category, shape and icon; code rules give the Boolean answers; small
 * tables give presentations, labels, results and methods. Each query first cuts its 32-bit
 * argument to the low 16 bits, so 65636 answers as 100. Shape drives the node counts, arrows, GIS
 * shape and part of the height options, and a code outside the catalogue reads as shape 0.
 * Presentation ids come from the code's hundreds, and a background id is the foreground id plus
 * 100, which DefaultPresentation splits apart again before it brightens the colours.
 */
#include <defs/catalogue/Catalogue.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace defs {

namespace {

// Returned as the presentation id of a code outside the catalogue; DefaultPresentation reads it as
// background of index 155.
constexpr std::uint8_t kNoPresentation = 255;
// Category reported for a code that has no catalogue row.
constexpr std::uint8_t kCategoryOther = 5;
// Added to a foreground presentation id to make the background id; DefaultPresentation treats any
// id above it as background.
constexpr std::uint8_t kBackgroundOffset = 100;

// The low 16 bits of an argument slot: the type code or method id it carries.
std::uint16_t Code16(std::uint32_t argument) {
    return static_cast<std::uint16_t>(argument);
}

// Written by the name queries when the code has no catalogue row.
const char* const kUnknownName = "Unknown";

} // namespace

void WriteShortString(std::uint8_t* field, std::size_t capacity, const char* text) {
    // Cuts the text to capacity - 1 characters so that the length byte and the text both fit: with
    // capacity 46, a 60-character text keeps 45. Bytes after the text are left as they were.
    const std::size_t length = std::min(std::strlen(text), capacity - 1);
    field[0] = static_cast<std::uint8_t>(length);
    std::memcpy(field + 1, text, length);
}

void WriteElementName(TElementNameBuffer& name, const char* text) {
    WriteShortString(name, sizeof(TElementNameBuffer), text);
}

std::uint32_t LightenColor(std::uint32_t color) {
    // Every colour of the presentation tables is a plain RGB value; a system
    // colour (top bit set) never reaches this point.
    std::uint32_t result = 0;
    // Walks the three low bytes at shifts 0, 8 and 16; the top byte is never copied, so it comes
    // out zero. Example: 0x0000FF gives 0x7D7DFF, because 0 + 125 = 0x7D and 255 + 125 is capped
    // at 255.
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t channel = (color >> shift) & 0xFF;
        result |= std::min<std::uint32_t>(255, channel + 125) << shift;
    }
    return result;
}

const TTypeRow* TCatalogue::Find(std::uint32_t typeCode) const {
    const std::uint16_t code = Code16(typeCode);
    // Linear scan in which the first row with that code wins.
    for (const TTypeRow& row : tables_.Types)
        if (row.Code == code)
            return &row;
    return nullptr;
}

bool TCatalogue::Answer(const TCodeRule& rule, std::uint32_t typeCode) const {
    const std::uint16_t code = Code16(typeCode);
    // Index matching ignores whether the code is in the catalogue: 950 gives index 9 and answers
    // as 900 would, even though there is no 950 row.
    if (rule.Match == TCodeMatch::TypeIndex) {
        const auto index = static_cast<std::uint16_t>((code / 100) % 256);
        return rule.ListsIndex(index) ? rule.ListedAnswer : rule.UnlistedAnswer;
    }
    // Only Exact rules reach this line. A code without a row takes OutsideAnswer before the listed
    // codes are checked.
    if (!Find(code))
        return rule.OutsideAnswer;
    return rule.Lists(code) ? rule.ListedAnswer : rule.UnlistedAnswer;
}

void TCatalogue::Name(TElementNameBuffer& name, std::uint32_t typeCode) const {
    const TTypeRow* row = Find(typeCode);
    WriteElementName(name, row ? row->Name : kUnknownName);
}

void TCatalogue::Plural(TElementNameBuffer& name, std::uint32_t typeCode) const {
    const TTypeRow* row = Find(typeCode);
    WriteElementName(name, row ? row->Plural : kUnknownName);
}

void TCatalogue::OrgName(TElementNameBuffer& name, std::uint32_t typeCode) const {
    const TTypeRow* row = Find(typeCode);
    // TTypeRow defaults OrgName to an empty string, so a row that leaves it unset writes an empty
    // name, not Unknown.
    WriteElementName(name, row ? row->OrgName : kUnknownName);
}

std::uint8_t TCatalogue::Category(std::uint32_t typeCode) const {
    const TTypeRow* row = Find(typeCode);
    return row ? row->Category : kCategoryOther;
}

std::uint8_t TCatalogue::Shape(std::uint32_t typeCode) const {
    const TTypeRow* row = Find(typeCode);
    return row ? row->Shape : 0;
}

std::uint16_t TCatalogue::KidType(std::uint32_t typeCode) const {
    const TTypeRow* row = Find(typeCode);
    return row ? row->KidType : 0;
}

bool TCatalogue::Container(std::uint32_t typeCode) const {
    const TTypeRow* row = Find(typeCode);
    return row && row->Container;
}

const TElementIcon* TCatalogue::Icon(std::uint32_t typeCode) const {
    const TTypeRow* row = Find(typeCode);
    // A row whose icon name was not loaded into icons_ gives null, the same answer as a code
    // outside the catalogue.
    return row ? icons_.Find(row->Icon) : nullptr;
}

std::int32_t TCatalogue::MaxNodeCount(std::uint32_t typeCode) const {
    constexpr std::int32_t kUnlimited = std::numeric_limits<std::int32_t>::max();
    // Shapes 4 and 5 have no upper bound. Shape 0, which every code outside the catalogue gets,
    // allows no nodes.
    switch (Shape(typeCode)) {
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

std::int32_t TCatalogue::MinNodeCount(std::uint32_t typeCode) const {
    // Paired with MaxNodeCount: for shapes 1, 2, 3 and 6 the two counts match, so the node count
    // is fixed; shape 4 needs at least 2 nodes and shape 5 at least 3.
    switch (Shape(typeCode)) {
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

bool TCatalogue::ShowUsingArrows(std::uint32_t typeCode) const {
    const std::uint8_t shapeType = Shape(typeCode);
    return shapeType == 4 || shapeType == 5;
}

std::uint8_t TCatalogue::DefaultHeightDef(std::uint32_t typeCode) const {
    // Code 3200 defaults to height definition 1, which is the single option HeightDefOptions gives
    // it.
    return Code16(typeCode) == 3200 ? 1 : 0;
}

std::uint8_t TCatalogue::HeightDefOptions(std::uint32_t typeCode) const {
    const std::uint16_t code = Code16(typeCode);
    // The two fixed codes are checked before the rules, so their options hold even when HasHeight
    // and HasGroundLevel are both false for them.
    if (code == 1000)
        return 3; // {0, 1}
    if (code == 3200)
        return 2; // {1}
    // A type with neither height nor ground level gets no options. Example: in the 5.0 tables code
    // 100 has height and shape 5, so it gets 11; code 1500 is listed in both AllBut rules and gets
    // 0.
    if (!Answer(Rules().HasHeight, code) && !Answer(Rules().HasGroundLevel, code))
        return 0;
    switch (Shape(code)) {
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

bool TCatalogue::HasGroundModelGeoInfo(std::uint32_t typeCode) const {
    // Only editable polylines (shape 4 and not read-only) consult the per-library rule; every
    // other code answers false.
    if (Shape(typeCode) != 4 || Answer(Rules().IsReadOnlyElement, typeCode))
        return false;
    return Answer(Rules().PolylineHasGroundModelGeoInfo, typeCode);
}

std::uint8_t TCatalogue::GISShapeType(std::uint32_t typeCode) const {
    switch (Shape(typeCode)) {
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

std::uint8_t TCatalogue::ForeGroundPresentationId(std::uint32_t typeCode) const {
    // Example: 1400 gives 14, and the background id below gives 114.
    return Find(typeCode) ? static_cast<std::uint8_t>(Code16(typeCode) / 100) : kNoPresentation;
}

std::uint8_t TCatalogue::BackGroundPresentationId(std::uint32_t typeCode) const {
    return Find(typeCode) ? static_cast<std::uint8_t>(Code16(typeCode) / 100 + kBackgroundOffset)
                          : kNoPresentation;
}

void TCatalogue::DefaultPresentation(TPresentationRecord& rec, std::uint32_t presentationId) const {
    const auto id = static_cast<std::uint8_t>(presentationId);
    const bool background = id > kBackgroundOffset;
    // Example: 114 is background with index 14. An id of exactly 100 is taken as foreground index
    // 100.
    const std::uint8_t index = background ? id - kBackgroundOffset : id;

    const TPresentationRow* row = &tables_.OtherPresentation;
    // There is no break, so when two rows share an index the last one wins; an index with no row
    // uses OtherPresentation.
    for (const TPresentationRow& candidate : tables_.Presentations)
        if (candidate.Index == index)
            row = &candidate;

    rec.Color1 = row->Color1;
    rec.Value1 = row->Value1;
    rec.Kind1 = row->Kind1;
    rec.Color2 = row->Color2;
    rec.Kind2 = row->Kind2;
    rec.Color3 = row->Color3;
    rec.Kind3 = row->Kind3;
    rec.Flag1 = row->Flag1;
    // Flag2 and the two spare fields are not in the table and are set here for every record.
    rec.Flag2 = 1;
    rec.Value2 = row->Value2;
    rec.Spare1 = 0;
    rec.Spare2 = 0;
    // Brightening after the copy lets a background id and its foreground id share one table row.
    if (background) {
        rec.Color1 = LightenColor(rec.Color1);
        rec.Color2 = LightenColor(rec.Color2);
        rec.Color3 = LightenColor(rec.Color3);
    }
}

namespace {
// The first matching row wins; codes are compared on their low 16 bits.
std::uint8_t ByteAnswer(std::span<const TByteAnswerRow> rows, std::uint32_t typeCode,
                        std::uint8_t defaultAnswer) {
    const std::uint16_t code = Code16(typeCode);
    for (const TByteAnswerRow& row : rows)
        if (row.Code == code)
            return row.Answer;
    return defaultAnswer;
}
} // namespace

std::uint8_t TCatalogue::KnowsLabels(std::uint32_t typeCode) const {
    // Codes not in the table answer 1 for labels and 0 for results.
    return ByteAnswer(tables_.Labels, typeCode, 1);
}

std::uint8_t TCatalogue::KnowsResults(std::uint32_t typeCode) const {
    return ByteAnswer(tables_.Results, typeCode, 0);
}

std::uint8_t TCatalogue::MethodType(std::uint32_t methodId) const {
    const std::uint16_t id = Code16(methodId);
    // A method id not in the table answers type 0.
    for (const TMethodRow& row : tables_.Methods)
        if (row.MethodId == id)
            return row.Type;
    return 0;
}

bool TCatalogue::KnowsThirdOctave(std::uint32_t methodId) const {
    const std::uint16_t id = Code16(methodId);
    // An empty ThirdOctaveMethods span makes this false for every method.
    return std::find(tables_.ThirdOctaveMethods.begin(), tables_.ThirdOctaveMethods.end(), id) !=
           tables_.ThirdOctaveMethods.end();
}

} // namespace defs
