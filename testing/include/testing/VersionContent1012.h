// Content of projects at data versions 1011 to 1014 for the steps that bring
// them to 1015: models that hold the data of several calculation methods, the
// rows that name a model and a method, calculation specifications, elements,
// attributes, measurements and results.
#pragma once

#include "testing/ProjectAtVersion.h"
#include "testing/TableRows.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace testing50 {

// Rows added to a 1011 project made with two variants (area, version,
// variants A and B). Version and variant A carry attribute links of method
// 514, variant A also of method 1282; variant B has links of method 514 and
// only an element link of method 770. The area is open under two methods.
// Variant A holds the per-model rows (groups, categories, control values,
// elements, periods, a measurement), each with a value a test can follow;
// a group row belongs to model 99, which MAP does not know.
struct TMethodSplitContent {
    static constexpr std::int32_t kUnknownModel = 99;
    static constexpr std::int32_t kBuilding = 10; // type 100, group 5
    static constexpr std::int32_t kGrid = 11;     // type 800, group 5
    static constexpr std::int32_t kRoad = 12;     // in variant B
    static constexpr std::int32_t kHourAttrib = 100;
    static constexpr std::int32_t kMethod1282Attrib = 101;
    static constexpr std::int32_t kVariantBAttrib = 102;
    static constexpr std::int32_t kMeasurement = 1;
};
void AddMethodSplitContent(const std::filesystem::path& folder, const TVersionProject& made);

// A variant mapId below the version versionId of a 1011 project that no
// attribute link, open-model row or element link names, with a group, a
// period and a measurement of its own.
void AddUnnamedVariant(const std::filesystem::path& folder, std::int32_t mapId,
                       std::int32_t versionId);

// Sets fields of the MAP row of model mapId.
void SetModelFields(const std::filesystem::path& folder, std::int32_t mapId,
                    std::initializer_list<TCell> cells);

// A road of method 514 (type 1400) in variant mapId of a 1013 project, with
// its attribute row attribId holding block; the element link and the model
// row's method are set as the step to 1014 reads them.
void AddRoadAttribute(const std::filesystem::path& folder, std::int32_t mapId, std::int32_t elmId,
                      std::int32_t attribId, const std::string& block);

// A building of 1011 in model MapId: its ELEMENT row (short name "B" and
// its id), MAPELM, a GEO of four nodes (a rectangle of 50 by 30 m at X, Y,
// 9 m high) and an attribute link of Method to an empty record of its own
// (the element's id). At 1011 a variant takes its method from such links.
struct TBuilding1011 {
    std::int32_t MapId = 0;
    std::int32_t ElmId = 0;
    std::int32_t Method = 0;
    std::int32_t X = 0;
    std::int32_t Y = 0;
};
void AddBuildings1011(const std::filesystem::path& folder,
                      const std::vector<TBuilding1011>& buildings);

} // namespace testing50
