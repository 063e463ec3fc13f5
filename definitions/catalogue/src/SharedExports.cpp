// The exports both element-definition libraries offer under the same names.
// Each library compiles this file itself and answers from its own catalogue.
#include <defs/catalogue/Catalogue.h>

using defs::ThisCatalogue;

namespace {
// Both helpers go through ThisCatalogue, which each library defines over its own tables, so the
// same export answers from whichever library it was compiled into.
const defs::TBooleanRules& Rules() {
    return ThisCatalogue().Rules();
}
// Each export below passes a rule taken from the same catalogue's Rules, so the rule and the type
// table it is checked against always belong to one library.
bool Answer(const defs::TCodeRule& rule, std::uint32_t typeCode) {
    return ThisCatalogue().Answer(rule, typeCode);
}
} // namespace

// The name exports write a length-prefixed name; a code outside the catalogue gets Unknown.
void GetElementName(TElementNameBuffer& name, std::uint32_t typeCode) {
    ThisCatalogue().Name(name, typeCode);
}
void GetElementNamePlural(TElementNameBuffer& name, std::uint32_t typeCode) {
    ThisCatalogue().Plural(name, typeCode);
}
// Codes outside the catalogue answer category 5 here and shape 0 below.
std::uint8_t GetElementCat(std::uint32_t typeCode) {
    return ThisCatalogue().Category(typeCode);
}
std::uint8_t GetElementShape(std::uint32_t typeCode) {
    return ThisCatalogue().Shape(typeCode);
}
std::uint16_t GetKidType(std::uint32_t typeCode) {
    return ThisCatalogue().KidType(typeCode);
}
bool IsContainer(std::uint32_t typeCode) {
    return ThisCatalogue().Container(typeCode);
}
// Each Boolean export picks one field of the library's TBooleanRules. A field the library leaves
// at its default answers false for every code, because all three of its answers are false.
bool IsReadOnlyElement(std::uint32_t typeCode) {
    return Answer(Rules().IsReadOnlyElement, typeCode);
}
// Null when the code is outside the catalogue or when its icon was not loaded.
const TElementIcon* GetElementIcon(std::uint32_t typeCode) {
    return ThisCatalogue().Icon(typeCode);
}

std::int32_t GetElementMaxNodeCount(std::uint32_t typeCode) {
    return ThisCatalogue().MaxNodeCount(typeCode);
}
std::int32_t GetElementMinNodeCount(std::uint32_t typeCode) {
    return ThisCatalogue().MinNodeCount(typeCode);
}
bool ShowItemUsingArrows(std::uint32_t typeCode) {
    return ThisCatalogue().ShowUsingArrows(typeCode);
}
std::uint8_t GetDefaultHeightDef(std::uint32_t typeCode) {
    return ThisCatalogue().DefaultHeightDef(typeCode);
}
std::uint8_t GetElementHeightDefOptions(std::uint32_t typeCode) {
    return ThisCatalogue().HeightDefOptions(typeCode);
}
bool CanRotateElement(std::uint32_t typeCode) {
    return Answer(Rules().CanRotateElement, typeCode);
}
// Answers true for every code without consulting the catalogue.
bool CanMoveElement(std::uint32_t) {
    return true;
}
bool HasGroundLevel(std::uint32_t typeCode) {
    return Answer(Rules().HasGroundLevel, typeCode);
}
bool HasHeight(std::uint32_t typeCode) {
    return Answer(Rules().HasHeight, typeCode);
}
bool UseItemHeightInCrossSection(std::uint32_t typeCode) {
    return Answer(Rules().UseItemHeightInCrossSection, typeCode);
}

std::uint8_t GetForeGroundPresentationId(std::uint32_t typeCode) {
    return ThisCatalogue().ForeGroundPresentationId(typeCode);
}
std::uint8_t GetBackGroundPresentationId(std::uint32_t typeCode) {
    return ThisCatalogue().BackGroundPresentationId(typeCode);
}
// Fills both ids in one call; for a code outside the catalogue both are 255.
void GetPresentationId(std::uint32_t typeCode, std::uint8_t& foreId, std::uint8_t& backId) {
    foreId = ThisCatalogue().ForeGroundPresentationId(typeCode);
    backId = ThisCatalogue().BackGroundPresentationId(typeCode);
}
// Accepts either a foreground or a background id; ids above 100 get the brightened colours.
void GetDefaultPresentation(TPresentationRecord& rec, std::uint32_t presentationId) {
    ThisCatalogue().DefaultPresentation(rec, presentationId);
}
bool ShowInDisplayOptions(std::uint32_t typeCode) {
    return Answer(Rules().ShowInDisplayOptions, typeCode);
}
bool IsItemVisibleInModel(std::uint32_t typeCode) {
    return Answer(Rules().IsItemVisibleInModel, typeCode);
}
bool IsItemVisibleInCross(std::uint32_t typeCode) {
    return Answer(Rules().IsItemVisibleInCross, typeCode);
}
bool IsItemVisibleIn3dView(std::uint32_t typeCode) {
    return Answer(Rules().IsItemVisibleIn3dView, typeCode);
}

bool ItemKnowsAttribs(std::uint32_t typeCode) {
    return Answer(Rules().ItemKnowsAttribs, typeCode);
}
bool ItemKnowsElmInfo(std::uint32_t typeCode) {
    return Answer(Rules().ItemKnowsElmInfo, typeCode);
}
bool ItemKnowsContours(std::uint32_t typeCode) {
    return Answer(Rules().ItemKnowsContours, typeCode);
}
bool CanEnterControlValue(std::uint32_t typeCode) {
    return Answer(Rules().CanEnterControlValue, typeCode);
}
bool ShownInControlTable(std::uint32_t typeCode) {
    return Answer(Rules().ShownInControlTable, typeCode);
}
bool ShownInResultTable(std::uint32_t typeCode) {
    return Answer(Rules().ShownInResultTable, typeCode);
}
bool ShownInComparisionTable(std::uint32_t typeCode) {
    return Answer(Rules().ShownInComparisionTable, typeCode);
}
// Byte answers: labels default to 1 and results to 0 for codes missing from the library's tables.
std::uint8_t ItemKnowsLabels(std::uint32_t typeCode) {
    return ThisCatalogue().KnowsLabels(typeCode);
}
std::uint8_t ItemKnowsResults(std::uint32_t typeCode) {
    return ThisCatalogue().KnowsResults(typeCode);
}

// Only the low 16 bits of the method id are compared; an unknown method answers 0.
std::uint8_t GetMethodType(std::uint32_t methodId) {
    return ThisCatalogue().MethodType(methodId);
}
