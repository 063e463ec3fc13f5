// Content of projects at data versions 1018 to 1022 for the steps that
// bring them to 1019 .. 1023: elements placed in models with their
// geometry, attributes and links, groups of the project-level tables, the
// road-surface lists of MAPMET, road attribute blocks and level blobs, and
// the result files of model folders.
#pragma once

#include "testing/ProjectAtVersion.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing50 {

// One element placed in a model. Rows are written for what the project's
// tables have: MAPELM (COMPID, COMPCNT and COMPTOT up to 1020, FIRSTKID and
// KIDCNT from 1021 on), ELEMENT (once per ElmId), GEO with Nodes PNT rows
// (once per GeoId, when GeoId is not 0) and, when AttribId is not 0, MAPATTR
// and ATTRIBS (once per AttribId; LWBLOB only where the table has it).
struct TPlacedElement {
    std::int32_t MapId = 0;
    std::int32_t ElmId = 0;
    std::int32_t Type = 0;
    std::int32_t GeoId = 0;
    std::int32_t GroupId = 0;
    std::int32_t CompId = 0;   // up to 1020
    std::int32_t CompTot = 0;  // up to 1020
    std::int32_t FirstKid = 0; // from 1021
    std::int32_t KidCnt = 0;   // from 1021
    std::int32_t AttribId = 0;
    std::string Block{};  // ATTRBLOB; ATTRSIZE is its length
    std::string Levels{}; // LWBLOB
    std::int32_t Nodes = 2;
};
void AddPlacedElements(const std::filesystem::path& folder,
                       const std::vector<TPlacedElement>& elements);

// MAP.LASTKID of model mapId (from data version 1021 on).
void SetLastKid(const std::filesystem::path& folder, std::int32_t mapId, std::int32_t lastKid);

// A group of the project-level tables of 1018: its GROUP row (description)
// unless Description is empty, and its MAPGRP row in model MapId.
struct TProjectGroup {
    std::int32_t MapId = 0;
    std::int32_t GroupId = 0;
    std::int32_t ParentId = 0;
    std::string Description;
    std::string Memo;
    std::array<std::int32_t, 5> D{}; // D0 .. D4
};
void AddProjectGroups(const std::filesystem::path& folder,
                      const std::vector<TProjectGroup>& groups);

// A MAPMET row.
void AddMapMet(const std::filesystem::path& folder, std::int32_t mapId, std::int32_t typeId,
               std::int32_t size, const std::string& info);

// A road-surface record of 639 bytes: number, names, speed law, terms
// (category 1..4, band 1..9) and flag.
struct TRoadSurfaceRecord {
    std::int32_t SurfaceId = 0;
    std::string ShortName = "abc";
    std::string LongName = "abc";
    std::uint8_t SpeedLaw = 0;
    std::array<std::array<double, 9>, 4> ConstantTerm{};
    std::array<std::array<double, 9>, 4> SpeedTerm{};
    std::uint8_t SurfaceFlag = 1;
};
std::string RoadSurfaceBytes(const TRoadSurfaceRecord& record);

// The attribute block of a road (type 1400) at 1018, 267 bytes; columns
// and categories count from 1 in the arrays' index + 1.
struct TRoadBlock {
    std::uint8_t Mode = 1;
    std::int16_t CorrectionFloor = 0;
    std::int32_t SurfaceNumber = 0;
    double Total = 0;
    std::array<std::array<std::int16_t, 4>, 5> Shares{};  // [row 0..4][column]
    std::array<std::array<double, 4>, 4> Intensities{};   // [category][column]
    std::array<std::int16_t, 4> Speeds{};                 // [category]
    std::array<std::array<std::int16_t, 9>, 4> Spectra{}; // [column][band]
};
std::string RoadBlockBytes(const TRoadBlock& block);
// A road's LWBLOB of 178 bytes: bytes 0 to 57 as given by head (zero
// bytes where it is shorter), then five rows of nine 16-bit levels.
std::string RoadLevelBytes(const std::array<std::array<std::int16_t, 9>, 5>& rows,
                           const std::string& head = {});

// The model folder of mapId in folder ("XXXXXXXX.MAP").
std::filesystem::path ModelFolderOf(const std::filesystem::path& folder, std::int32_t mapId);
// Names of the files (not folders) in folder, in listing order.
std::vector<std::string> FileNamesIn(const std::filesystem::path& folder);
// Whether folder holds the table name (its .DB file), whatever its case.
bool HasTable(const std::filesystem::path& folder, const std::string& name);
// A file of the given name with a few bytes in the model folder of mapId.
void AddModelFile(const std::filesystem::path& folder, std::int32_t mapId, const std::string& name);

} // namespace testing50
