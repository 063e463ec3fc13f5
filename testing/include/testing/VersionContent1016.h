// Content of a project at data version 1015, the rows the step to 1016
// reads: elements of any type in one or more models with their first node
// and attribute link, attribute records, links, road-surface lists in
// MAPMET, calculation specifications, result rows and the identity's
// compound counter. Written through TableRows on a project that
// MakeProjectAtVersion made at 1015.
#pragma once

#include "testing/TableRows.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing50 {

// An element and its rows in each of Maps: ELEMENT, MAPELM, a GEO of one
// node (X, Y, H) and, when AttribId is not 0, a MAPATTR row.
struct TElement1015 {
    std::int32_t ElmId = 0;
    std::int32_t Type = 0;
    std::vector<std::int32_t> Maps;
    std::int32_t AttribId = 0;
    std::string ShortName{};
    std::int32_t CompId = 0;
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t H = 0;
};
void AddElements1015(const std::filesystem::path& folder,
                     const std::vector<TElement1015>& elements);

// An ATTRIBS row holding block, with ATTRSIZE its size.
void AddAttribute1015(const std::filesystem::path& folder, std::int32_t attribId,
                      const std::string& block);

// The identity row's compound counter, project kind and archive.
void SetIdentity1015(const std::filesystem::path& folder, std::int32_t lastComp,
                     std::int32_t dbType = 0, const std::string& archive = {});

// The calculation specification (SIZE and ATTRIB) of model mapId.
void SetCalcSpecification1015(const std::filesystem::path& folder, std::int32_t mapId,
                              const std::string& block);

// A road surface of data version 1015 (351 bytes): every term equal to term.
std::string OldRoadSurface(std::int32_t surfaceId, const std::string& shortName,
                           const std::string& longName, std::uint8_t speedLaw, double term,
                           std::uint8_t flag);
// The five built-in surfaces of 1015, ids 1 to 5.
std::string OldBuiltInSurfaces();

} // namespace testing50
