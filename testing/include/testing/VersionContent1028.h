// Content of projects at data versions 1027 to 1030 for the steps that
// rewrite attribute records: elements with their geometry and attribute
// record, period definitions, stored road surfaces, links and result files.
#pragma once

#include "testing/ProjectAtVersion.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing50 {

struct TNode {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t M = 0;
    std::int32_t H = 0;
};

struct TElementContent {
    std::int32_t MapId = 0;
    std::int32_t ElmId = 0;
    std::int32_t Type = 0;
    std::int32_t GeoId = 0;
    std::vector<TNode> Nodes;  // numbered from 0; none: no geometry rows
    std::int32_t AttribId = 0; // 0: no MAPATTR row
    std::int16_t Shape = 0;    // of the GEO row
};

// The MAPELM row, the GEO row and the PNT rows (when Nodes is not empty) and
// the MAPATTR row (when AttribId is not 0) of each element.
void AddElements(const std::filesystem::path& folder, const std::vector<TElementContent>& elements);
// One ATTRIBS row with bytes as its record.
void AddAttributeRecord(const std::filesystem::path& folder, std::int32_t attribId,
                        const std::string& bytes);

struct TPeriodContent {
    std::int32_t MapId = 0;
    std::int32_t Index = 0;
    std::string LongName;
    std::string ShortName;
    std::int32_t Start = 0;
    std::int32_t Stop = 0;
    std::int32_t Offset = 0; // hundredths of a dB (period 0: the mask × 100)
    std::int32_t CalcType = 0;
};
void AddPeriods(const std::filesystem::path& folder, const std::vector<TPeriodContent>& periods);

// Files named names (one byte each) in the folder of model mapId.
void AddModelFiles(const std::filesystem::path& folder, std::int32_t mapId,
                   const std::vector<std::string>& names);

} // namespace testing50
