// The exports both element-definition libraries offer under the same names.
// Each library compiles this file itself and answers from its own catalogue.
#include <defs/catalogue/Catalogue.h>

using defs::ThisCatalogue;

namespace {
const defs::TBooleanRules& Rules() {
    return ThisCatalogue().Rules();
}
bool Answer(const defs::TCodeRule& Rule, std::uint32_t TypeCode) {
    return ThisCatalogue().Answer(Rule, TypeCode);
}
} // namespace

void GetElementName(TElementNameBuffer& Name, std::uint32_t TypeCode) {
    ThisCatalogue().Name(Name, TypeCode);
}
void GetElementNamePlural(TElementNameBuffer& Name, std::uint32_t TypeCode) {
    ThisCatalogue().Plural(Name, TypeCode);
}
std::uint8_t GetElementCat(std::uint32_t TypeCode) {
    return ThisCatalogue().Category(TypeCode);
}
std::uint8_t GetElementShape(std::uint32_t TypeCode) {
    return ThisCatalogue().Shape(TypeCode);
}
std::uint16_t GetKidType(std::uint32_t TypeCode) {
    return ThisCatalogue().KidType(TypeCode);
}
bool IsContainer(std::uint32_t TypeCode) {
    return ThisCatalogue().Container(TypeCode);
}
bool IsReadOnlyElement(std::uint32_t TypeCode) {
    return Answer(Rules().IsReadOnlyElement, TypeCode);
}
const TElementIcon* GetElementIcon(std::uint32_t TypeCode) {
    return ThisCatalogue().Icon(TypeCode);
}

std::int32_t GetElementMaxNodeCount(std::uint32_t TypeCode) {
    return ThisCatalogue().MaxNodeCount(TypeCode);
}
std::int32_t GetElementMinNodeCount(std::uint32_t TypeCode) {
    return ThisCatalogue().MinNodeCount(TypeCode);
}
bool ShowItemUsingArrows(std::uint32_t TypeCode) {
    return ThisCatalogue().ShowUsingArrows(TypeCode);
}
std::uint8_t GetDefaultHeightDef(std::uint32_t TypeCode) {
    return ThisCatalogue().DefaultHeightDef(TypeCode);
}
std::uint8_t GetElementHeightDefOptions(std::uint32_t TypeCode) {
    return ThisCatalogue().HeightDefOptions(TypeCode);
}
bool CanRotateElement(std::uint32_t TypeCode) {
    return Answer(Rules().CanRotateElement, TypeCode);
}
bool CanMoveElement(std::uint32_t) {
    return true;
}
bool HasGroundLevel(std::uint32_t TypeCode) {
    return Answer(Rules().HasGroundLevel, TypeCode);
}
bool HasHeight(std::uint32_t TypeCode) {
    return Answer(Rules().HasHeight, TypeCode);
}
bool UseItemHeightInCrossSection(std::uint32_t TypeCode) {
    return Answer(Rules().UseItemHeightInCrossSection, TypeCode);
}

std::uint8_t GetForeGroundPresentationId(std::uint32_t TypeCode) {
    return ThisCatalogue().ForeGroundPresentationId(TypeCode);
}
std::uint8_t GetBackGroundPresentationId(std::uint32_t TypeCode) {
    return ThisCatalogue().BackGroundPresentationId(TypeCode);
}
void GetPresentationId(std::uint32_t TypeCode, std::uint8_t& ForeId, std::uint8_t& BackId) {
    ForeId = ThisCatalogue().ForeGroundPresentationId(TypeCode);
    BackId = ThisCatalogue().BackGroundPresentationId(TypeCode);
}
void GetDefaultPresentation(TPresentationRecord& Rec, std::uint32_t PresentationId) {
    ThisCatalogue().DefaultPresentation(Rec, PresentationId);
}
bool ShowInDisplayOptions(std::uint32_t TypeCode) {
    return Answer(Rules().ShowInDisplayOptions, TypeCode);
}
bool IsItemVisibleInModel(std::uint32_t TypeCode) {
    return Answer(Rules().IsItemVisibleInModel, TypeCode);
}
bool IsItemVisibleInCross(std::uint32_t TypeCode) {
    return Answer(Rules().IsItemVisibleInCross, TypeCode);
}
bool IsItemVisibleIn3dView(std::uint32_t TypeCode) {
    return Answer(Rules().IsItemVisibleIn3dView, TypeCode);
}

bool ItemKnowsAttribs(std::uint32_t TypeCode) {
    return Answer(Rules().ItemKnowsAttribs, TypeCode);
}
bool ItemKnowsElmInfo(std::uint32_t TypeCode) {
    return Answer(Rules().ItemKnowsElmInfo, TypeCode);
}
bool ItemKnowsContours(std::uint32_t TypeCode) {
    return Answer(Rules().ItemKnowsContours, TypeCode);
}
bool CanEnterControlValue(std::uint32_t TypeCode) {
    return Answer(Rules().CanEnterControlValue, TypeCode);
}
bool ShownInControlTable(std::uint32_t TypeCode) {
    return Answer(Rules().ShownInControlTable, TypeCode);
}
bool ShownInResultTable(std::uint32_t TypeCode) {
    return Answer(Rules().ShownInResultTable, TypeCode);
}
bool ShownInComparisionTable(std::uint32_t TypeCode) {
    return Answer(Rules().ShownInComparisionTable, TypeCode);
}
std::uint8_t ItemKnowsLabels(std::uint32_t TypeCode) {
    return ThisCatalogue().KnowsLabels(TypeCode);
}
std::uint8_t ItemKnowsResults(std::uint32_t TypeCode) {
    return ThisCatalogue().KnowsResults(TypeCode);
}

std::uint8_t GetMethodType(std::uint32_t MethodId) {
    return ThisCatalogue().MethodType(MethodId);
}
