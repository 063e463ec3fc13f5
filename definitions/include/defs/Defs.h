// Element-type catalogue: the exports that both element-definition libraries
// (ZTS_DEFS50.so and ZTS_DEFS51.so) offer under the same names and signatures.
//
// Every argument is one 32-bit value: a type code is read as its low 16 bits, a
// calculation-method id as its low 16 bits and a presentation id as its low 8.
// A Boolean result is one byte (0 or 1). Names are written into a caller-owned
// 46-byte buffer as a length byte followed by at most 45 characters. No export
// fails: a code outside the catalogue gets each export's default answer.
//
// Both libraries live in one process. Each gives its exports its own symbol
// version, so a caller binds to the answers of the library it was linked with.
//
// One engine answers for both libraries: the element-type catalogue
// (defs/catalogue, target defs_catalogue). Each library describes its types
// (one row per type), its Boolean answers (one row per export, "True for" or
// "all but" a list of codes), presentations and methods in tables, and
// compiles these shared exports (catalogue/src/SharedExports.cpp) over them.
// The exports only one format has are in <defs/Defs50.h> and <defs/Defs51.h>.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#define ZT_DEFS_EXPORT extern "C" __attribute__((visibility("default")))

static_assert(sizeof(bool) == 1, "Boolean results are one byte");

// Caller-owned buffer for an element name: byte 0 the length (at most 45), then
// the characters (Windows-1252).
using TElementNameBuffer = std::uint8_t[46];
inline constexpr std::size_t kElementNameMaxLength = 45;

// Default drawing settings of a presentation id, filled byte for byte. Colours
// are $00BBGGRR values.
#pragma pack(push, 1)
struct TPresentationRecord {
    std::uint32_t Color1;
    std::int32_t Value1;
    std::uint8_t Kind1;
    std::uint32_t Color2;
    std::uint8_t Kind2;
    std::uint32_t Color3;
    std::uint8_t Kind3;
    std::uint8_t Flag1;
    std::uint8_t Flag2;
    std::uint8_t Value2;
    std::uint8_t Spare1;
    std::uint8_t Spare2;
};
#pragma pack(pop)
static_assert(sizeof(TPresentationRecord) == 24);
static_assert(offsetof(TPresentationRecord, Value1) == 4);
static_assert(offsetof(TPresentationRecord, Kind1) == 8);
static_assert(offsetof(TPresentationRecord, Color2) == 9);
static_assert(offsetof(TPresentationRecord, Kind2) == 13);
static_assert(offsetof(TPresentationRecord, Color3) == 14);
static_assert(offsetof(TPresentationRecord, Kind3) == 18);
static_assert(offsetof(TPresentationRecord, Flag1) == 19);
static_assert(offsetof(TPresentationRecord, Flag2) == 20);
static_assert(offsetof(TPresentationRecord, Value2) == 21);
static_assert(offsetof(TPresentationRecord, Spare1) == 22);
static_assert(offsetof(TPresentationRecord, Spare2) == 23);

// An element icon as a toolkit-free image: 14 by 14 pixels, each an index into
// a 16-colour palette ($00BBGGRR colours), rows from the top. The library owns it for as long as it
// is loaded; callers neither free nor change it.
struct TElementIcon {
    static constexpr int kSize = 14;
    static constexpr int kColours = 16;
    std::uint32_t Palette[kColours];
    std::uint8_t Pixels[kSize][kSize];
};

// Naming and identity
ZT_DEFS_EXPORT void GetElementName(TElementNameBuffer& name, std::uint32_t typeCode);
ZT_DEFS_EXPORT void GetElementNamePlural(TElementNameBuffer& name, std::uint32_t typeCode);
ZT_DEFS_EXPORT std::uint8_t GetElementCat(std::uint32_t typeCode);
ZT_DEFS_EXPORT std::uint8_t GetElementShape(std::uint32_t typeCode);
ZT_DEFS_EXPORT std::uint16_t GetKidType(std::uint32_t typeCode);
ZT_DEFS_EXPORT bool IsContainer(std::uint32_t typeCode);
ZT_DEFS_EXPORT bool IsReadOnlyElement(std::uint32_t typeCode);
ZT_DEFS_EXPORT const TElementIcon* GetElementIcon(std::uint32_t typeCode);

// Shape and heights
ZT_DEFS_EXPORT std::int32_t GetElementMaxNodeCount(std::uint32_t typeCode);
ZT_DEFS_EXPORT std::int32_t GetElementMinNodeCount(std::uint32_t typeCode);
ZT_DEFS_EXPORT bool ShowItemUsingArrows(std::uint32_t typeCode);
ZT_DEFS_EXPORT std::uint8_t GetDefaultHeightDef(std::uint32_t typeCode);
ZT_DEFS_EXPORT std::uint8_t GetElementHeightDefOptions(std::uint32_t typeCode);
ZT_DEFS_EXPORT bool CanRotateElement(std::uint32_t typeCode);
ZT_DEFS_EXPORT bool CanMoveElement(std::uint32_t typeCode);
ZT_DEFS_EXPORT bool HasGroundLevel(std::uint32_t typeCode);
ZT_DEFS_EXPORT bool HasHeight(std::uint32_t typeCode);
ZT_DEFS_EXPORT bool UseItemHeightInCrossSection(std::uint32_t typeCode);

// Presentation and display
ZT_DEFS_EXPORT std::uint8_t GetForeGroundPresentationId(std::uint32_t typeCode);
ZT_DEFS_EXPORT std::uint8_t GetBackGroundPresentationId(std::uint32_t typeCode);
ZT_DEFS_EXPORT void GetPresentationId(std::uint32_t typeCode, std::uint8_t& foreId,
                                      std::uint8_t& backId);
ZT_DEFS_EXPORT void GetDefaultPresentation(TPresentationRecord& rec, std::uint32_t presentationId);
ZT_DEFS_EXPORT bool ShowInDisplayOptions(std::uint32_t typeCode);
ZT_DEFS_EXPORT bool IsItemVisibleInModel(std::uint32_t typeCode);
ZT_DEFS_EXPORT bool IsItemVisibleInCross(std::uint32_t typeCode);
ZT_DEFS_EXPORT bool IsItemVisibleIn3dView(std::uint32_t typeCode);

// Data and results
ZT_DEFS_EXPORT bool ItemKnowsAttribs(std::uint32_t typeCode);
ZT_DEFS_EXPORT bool ItemKnowsElmInfo(std::uint32_t typeCode);
ZT_DEFS_EXPORT bool ItemKnowsContours(std::uint32_t typeCode);
ZT_DEFS_EXPORT bool CanEnterControlValue(std::uint32_t typeCode);
ZT_DEFS_EXPORT bool ShownInControlTable(std::uint32_t typeCode);
ZT_DEFS_EXPORT bool ShownInResultTable(std::uint32_t typeCode);
ZT_DEFS_EXPORT bool ShownInComparisionTable(std::uint32_t typeCode);
ZT_DEFS_EXPORT std::uint8_t ItemKnowsLabels(std::uint32_t typeCode);
ZT_DEFS_EXPORT std::uint8_t ItemKnowsResults(std::uint32_t typeCode);

// Calculation methods
ZT_DEFS_EXPORT std::uint8_t GetMethodType(std::uint32_t methodId);

// The text of a name buffer filled by one of the naming exports.
inline std::string ElementNameText(const TElementNameBuffer& name) {
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}
