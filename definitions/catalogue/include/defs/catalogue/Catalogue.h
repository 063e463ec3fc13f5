// The element-type catalogue behind the exports of both element-definition
// libraries. Each library describes its own types, rules, presentations and
// methods in tables; this class answers every question from them.
#pragma once

#include <defs/Defs.h>
#include <defs/catalogue/CodeRule.h>
#include <defs/catalogue/ElementIcons.h>

#include <cstdint>
#include <span>

namespace defs {

// One element type, as the catalogue lists it.
struct TTypeRow {
    std::uint16_t Code;
    const char* Name;
    const char* Plural;
    std::uint8_t Category;
    std::uint8_t Shape;
    std::uint16_t KidType;
    bool Container;
    const char* Icon;         // resource name of the icon
    const char* OrgName = ""; // fixed internal name (5.0 catalogue only)
};

// The Boolean exports that answer from a list of codes. A library leaves the
// rules of exports it does not offer at their default.
struct TBooleanRules {
    TCodeRule IsReadOnlyElement;
    TCodeRule CanInputAsCircle;
    TCodeRule CanRotateElement;
    TCodeRule HasGroundLevel;
    TCodeRule HasHeight;
    TCodeRule UseItemHeightInCrossSection;
    TCodeRule ElementKidsGroundLevelsSaved;
    TCodeRule ShowInDisplayOptions;
    TCodeRule IsItemVisibleInModel;
    TCodeRule IsItemVisibleInCross;
    TCodeRule IsItemVisibleIn3dView;
    TCodeRule ItemKnowsAttribs;
    TCodeRule ItemKnowsElmInfo;
    TCodeRule ItemKnowsContours;
    TCodeRule ItemKnowsContours2D;
    TCodeRule CanEnterControlValue;
    TCodeRule ShownInControlTable;
    TCodeRule ShownInResultTable;
    TCodeRule ShownInComparisionTable;
    TCodeRule HasSamePosAsKid;
    TCodeRule HasSamePosAsParent;
    // The final test of ItemHasGroundModelGeoInfo for an editable polyline type.
    TCodeRule PolylineHasGroundModelGeoInfo;
};

// One default presentation, by presentation index.
struct TPresentationRow {
    std::uint8_t Index;
    std::uint32_t Color1;
    std::int32_t Value1;
    std::uint8_t Kind1;
    std::uint32_t Color2;
    std::uint8_t Kind2;
    std::uint32_t Color3;
    std::uint8_t Kind3;
    std::uint8_t Flag1;
    std::uint8_t Value2;
};

// The method type of a calculation method.
struct TMethodRow {
    std::uint16_t MethodId;
    std::uint8_t Type;
};

// A small answer (byte) for a few listed codes, a default for every other code.
struct TByteAnswerRow {
    std::uint16_t Code;
    std::uint8_t Answer;
};

struct TCatalogueTables {
    std::span<const TTypeRow> Types;
    const TBooleanRules& Rules;
    std::span<const TPresentationRow> Presentations;
    const TPresentationRow& OtherPresentation;
    std::span<const TMethodRow> Methods;
    std::span<const std::uint16_t> ThirdOctaveMethods;
    std::span<const TByteAnswerRow> Labels;
    std::span<const TByteAnswerRow> Results;
};

// Each colour byte brightened by 125 (at most 255): the background form of a
// foreground presentation colour.
std::uint32_t LightenColor(std::uint32_t color);

class TCatalogue {
public:
    TCatalogue(const TCatalogueTables& tables, const TElementIcons& icons)
        : tables_(tables), icons_(icons) {}

    // The catalogue row of a code (its low 16 bits), null outside the catalogue.
    const TTypeRow* Find(std::uint32_t typeCode) const;
    bool Answer(const TCodeRule& rule, std::uint32_t typeCode) const;

    void Name(TElementNameBuffer& name, std::uint32_t typeCode) const;
    void Plural(TElementNameBuffer& name, std::uint32_t typeCode) const;
    void OrgName(TElementNameBuffer& name, std::uint32_t typeCode) const;
    std::uint8_t Category(std::uint32_t typeCode) const;
    std::uint8_t Shape(std::uint32_t typeCode) const;
    std::uint16_t KidType(std::uint32_t typeCode) const;
    bool Container(std::uint32_t typeCode) const;
    const TElementIcon* Icon(std::uint32_t typeCode) const;

    std::int32_t MaxNodeCount(std::uint32_t typeCode) const;
    std::int32_t MinNodeCount(std::uint32_t typeCode) const;
    bool ShowUsingArrows(std::uint32_t typeCode) const;
    std::uint8_t DefaultHeightDef(std::uint32_t typeCode) const;
    std::uint8_t HeightDefOptions(std::uint32_t typeCode) const;
    bool HasGroundModelGeoInfo(std::uint32_t typeCode) const;
    std::uint8_t GISShapeType(std::uint32_t typeCode) const;

    std::uint8_t ForeGroundPresentationId(std::uint32_t typeCode) const;
    std::uint8_t BackGroundPresentationId(std::uint32_t typeCode) const;
    void DefaultPresentation(TPresentationRecord& rec, std::uint32_t presentationId) const;

    std::uint8_t KnowsLabels(std::uint32_t typeCode) const;
    std::uint8_t KnowsResults(std::uint32_t typeCode) const;

    std::uint8_t MethodType(std::uint32_t methodId) const;
    bool KnowsThirdOctave(std::uint32_t methodId) const;

    const TBooleanRules& Rules() const { return tables_.Rules; }

private:
    const TCatalogueTables& tables_;
    const TElementIcons& icons_;
};

// Writes text into a name buffer as a length byte and at most 45 characters.
void WriteElementName(TElementNameBuffer& name, const char* text);
// Writes text into a short-string field of capacity bytes (length byte
// included), cut to capacity - 1 characters.
void WriteShortString(std::uint8_t* field, std::size_t capacity, const char* text);

} // namespace defs

namespace defs {
// The catalogue of the library being built: each element-definition library
// defines it over its own tables.
const TCatalogue& ThisCatalogue();
} // namespace defs
