/*
 * Raises a project to version 1019. UpdateTo1019 gives RunStepFrame a plan with new ATTRIBS and
 * MAPMET tables and a work step that runs four conversions in order. First, a GROUP table is built
 * in each model's folder from MAPGRP and the old GROUP. Next, MAPMET's road-surface lists are
 * reconverted. Then the blocks and level blobs of grid and road attributes in ATTRIBS are
 * rewritten. Last, grid points are numbered in MapElm. The attribute conversion tries one raw
 * append first and falls back to a row-by-row copy when the field layout does not allow it.
 */
#include "dbup/UpdateTo1019.h"

#include "BlockBytes.h"
#include "dbup/AttributeRecords.h"
#include "dbup/Catalogue.h"
#include "dbup/Data1019.h"
#include "dbup/Db_UpdUtils.h"
#include <pdx/DataFile.h>
#include <pdx/RowAppend.h>
#include <plat/Stream.h>
#include <qarn/ModelFolder.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace dbup50 {

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kTargetVersion = 1019;
constexpr std::int16_t kGridType = 800;
// A converted grid block is the first 20 bytes of the old one plus one zero byte, so it is 21
// bytes long.
constexpr std::size_t kGridBlockSize = 20;
// Length of a converted road-levels blob: a longer blob is cut to it and a shorter one padded with
// zero bytes.
constexpr std::size_t kRoadLevelsSize = 178;
// Marks a band with no level. Row 0 is filled with it, and a band of rows 1 to 4 is overwritten
// only where its stored value is above it.
constexpr std::int16_t kNoLevel = -20000;

// Byte offset of a 16-bit level: rows of nine two-byte bands lie 18 bytes apart from offset 58,
// and bands count from 1. Row 0 band 1 is at 58; row 4 band 9 is at 58 + 72 + 16 = 146, ending at
// 148, inside the 178 bytes.
std::size_t RoadLevelOffset(int row, int band) {
    return 58 + 18 * static_cast<std::size_t>(row) + 2 * static_cast<std::size_t>(band - 1);
}

// MAPGRP: 0 MAPID, 1 GROUPID, 2 PARENTID, 3 MEMO, 4 D0, 5 D1 .. 8 D4.
void CopyModelGroups(std::int32_t mapId, pdx::TTable& modelGroups, pdx::TTable* mapGrp,
                     pdx::TTable* groups) {
    // Without an old MAPGRP the model's GROUP table is left empty.
    if (!mapGrp)
        return;
    // Only this model's MAPGRP rows are walked. The range is cancelled at the end so the next
    // model's call starts from the whole table.
    mapGrp->SetRange({mapId}, {mapId});
    for (mapGrp->First(); !mapGrp->Eof(); mapGrp->Next()) {
        modelGroups.Append();
        const std::int32_t groupId = mapGrp->Fields(1).AsInteger();
        modelGroups.FieldByName("GROUPID").SetAsInteger(groupId);
        modelGroups.FieldByName("PARENTID").SetAsInteger(mapGrp->Fields(2).AsInteger());
        // D1 to D4 come from old fields 5 to 8. Old field 4, D0, is not carried.
        for (int d = 1; d <= 4; ++d)
            modelGroups.FieldByName("D" + std::to_string(d))
                .SetAsInteger(mapGrp->Fields(4 + d).AsInteger());
        // DESCR is set only when the old GROUP table is open and holds the group id; otherwise it
        // stays blank.
        if (groups && groups->FindKey({groupId}))
            modelGroups.FieldByName("DESCR").SetAsString(groups->Fields(1).AsString());
        modelGroups.FieldByName("MEMO").SetMemoLines(mapGrp->Fields(3).MemoLines());
        modelGroups.Post();
        ProgressTick();
    }
    mapGrp->CancelRange();
}

// The GROUP table of every model's folder, filled with the model's groups.
void CreateModelGroupTables(const fs::path& projectPath, TTableList& tables) {
    const TTableLayout* layout = LayoutAt("GROUP", kTargetVersion, TTableScope::ModelFolder);
    pdx::TTable* mapGrp = FindOpenTable(tables, "MAPGRP");
    pdx::TTable* groups = FindOpenTable(tables, "GROUP");
    // Each MAP row gets a GROUP table. A model with no MAPGRP rows gets an empty one.
    auto map = OpenMapTable();
    map->Open();
    for (map->First(); !map->Eof(); map->Next()) {
        const std::int32_t mapId = map->FieldByName("MAPID").AsInteger();
        const fs::path folder = qarn::ModelFolder(projectPath, mapId);
        pdx::TTable modelGroups;
        modelGroups.SetDatabaseName(folder);
        modelGroups.SetTableName("GROUP");
        modelGroups.SetExclusive(true);
        // The table is created from the 1019 model-folder layout in the model's own folder, then
        // opened exclusively and filled.
        pdx::CreateTableFromDefs(modelGroups, layout->Fields, layout->Indexes);
        modelGroups.Open();
        CopyModelGroups(mapId, modelGroups, mapGrp, groups);
        modelGroups.Close();
        ProgressTick();
    }
}

// MAPMET with every road-surface list (TYPEID 0) converted.
void ConvertMapMetRows(TTableList& tables, pdx::TTable& newMapMet) {
    pdx::TTable* old = FindOpenTable(tables, "MAPMET");
    if (!old)
        return;
    // Rows that are not road-surface lists copy only the fields both tables have, by position.
    const int fields = std::min(old->FieldCount(), newMapMet.FieldCount());
    for (old->First(); !old->Eof(); old->Next()) {
        newMapMet.Append();
        // TYPEID 0 rows carry a road-surface list in INFO and are rebuilt. All other rows copy
        // over by position.
        if (old->FieldByName("TYPEID").AsInteger() != 0) {
            for (int i = 0; i < fields; ++i)
                CopyFieldValue(old->Fields(i), newMapMet.Fields(i));
        } else {
            for (const char* name : {"MAPID", "TYPEID", "SIZE"})
                CopyFieldValue(old->FieldByName(name), newMapMet.FieldByName(name));
            // The old INFO blob is parsed, converted in place and written back only when the
            // result has data, so an empty list leaves INFO blank.
            plat::TMemoryStream stored(old->FieldByName("INFO").AsBlob());
            T1019RoadSurfaceInfo surfaces;
            surfaces.LoadFromStream(stored);
            ConvertRoadSurfaces1019(surfaces);
            if (!surfaces.Data().empty())
                newMapMet.FieldByName("INFO").SetAsBlob(surfaces.Data());
        }
        newMapMet.Post();
        ProgressTick();
    }
}

// The rows of old in one append to newAttribs (pdx::TRowAppend), converted
// on the way as ConvertAttributes1019 converts them field by field: every
// field goes over as it is but for a grid's block and size, a road's block,
// and a road's levels (ConvertRoadLevels; blank without them, and for a
// road that is a grid). False, doing nothing, where the fields do not allow.
bool AppendAttributes1019(pdx::TTable& old, pdx::TTable& newAttribs,
                          const std::unordered_set<std::int32_t>& grids,
                          const std::unordered_set<std::int32_t>& roads258,
                          const std::unordered_set<std::int32_t>& roads770) {
    // Each pair maps a new field index to an old one. The append copies these five fields raw, and
    // the edit callback overwrites the block, size or levels where an attribute needs conversion.
    std::vector<pdx::TRowAppend::TPair> pairs;
    for (const char* name : {"ATTRIBID", "DESC", "ATTRSIZE", "ATTRBLOB", "LWBLOB"})
        pairs.push_back({newAttribs.Header().FieldIndex(name), old.Header().FieldIndex(name)});
    pdx::TRowAppend append(old, newAttribs, pairs);
    if (!append.Covers())
        return false;
    // id describes the old ATTRIBID field and is used to read the id from each raw record. size,
    // block and levels are indices in the new table.
    const pdx::TFieldDesc id = old.Header().Fields[static_cast<std::size_t>(pairs[0].From)];
    const int size = pairs[2].To, block = pairs[3].To, levels = pairs[4].To;
    // oldBlocks and oldLevels read through the old table's current row, not through the record
    // bytes. This is why the append stands on each record and old is rewound first.
    TAttributeTable oldBlocks(old);
    pdx::TFieldRef oldLevels("LWBLOB");
    append.StandOnEachRecord();
    old.First();
    try {
        append.AppendChanged([](const std::uint8_t*) { return true; },
                             [&](const std::uint8_t* record, pdx::TRowEdit& row) {
                                 const std::int32_t attribId = pdx::FieldInteger(id, record);
                                 const bool isGrid = grids.contains(attribId);
                                 const bool is258 = roads258.contains(attribId);
                                 const bool isRoad = is258 || roads770.contains(attribId);
                                 if (isGrid) {
                                     WriteAttributeBlock(
                                         row, size, block,
                                         ConvertGridAttribute(ReadAttributeBlock(oldBlocks)));
                                     // An attribute that is both a grid and a road gets its levels
                                     // blanked rather than converted.
                                     if (isRoad)
                                         row.SetBlob(levels, {});
                                 } else if (isRoad) {
                                     // The size stays the old row's.
                                     const std::string converted =
                                         ConvertRoadAttribute(ReadAttributeBlock(oldBlocks), is258);
                                     CheckAttributeBlockSize(converted);
                                     const std::string roadLevels =
                                         ConvertRoadLevels(oldLevels.In(old).AsBlob(), converted);
                                     row.SetBlob(block, converted);
                                     row.SetBlob(levels, roadLevels);
                                 }
                             },
                             [] { ProgressTick(); });
    } catch (...) {
        // The pending append in newAttribs is cancelled before the error goes on.
        newAttribs.Cancel();
        throw;
    }
    return true;
}

// The models of method 258 or 770, each once, taken in MAP's key order (the
// set's order follows), with a progress tick for each.
std::unordered_set<std::int32_t> ModelsOfMethods(const fs::path& projectPath) {
    const auto map = OpenBeside(projectPath, "MAP");
    std::unordered_set<std::int32_t> models;
    // Yields the MAPID of each MAP row whose METHODID is 770 or 258. The set drops repeated ids.
    for (std::int32_t mapId : IntegersWhere(*map, "MAPID", "METHODID", {770, 258})) {
        models.insert(mapId);
        ProgressTick();
    }
    return models;
}

// Collects the grid and road attribute ids and deletes the results of models with method 258 or
// 770. It then fills newAttribs by one append or, where that is refused, row by row.
void ConvertAttributes1019(const fs::path& projectPath, TTableList& tables,
                           pdx::TTable& newAttribs) {
    // Three queries: attributes linked to elements of type 800 (grids), and to type 1400 under
    // methods 258 and 770 (roads). The result sets come back in this order.
    const TLinkedElements links[] = {
        {.ElementType = 800, .SameModel = false, .Method = std::nullopt},
        {.ElementType = 1400, .SameModel = false, .Method = 258},
        {.ElementType = 1400, .SameModel = false, .Method = 770}};
    const std::vector<std::unordered_set<std::int32_t>> linked =
        LinkedAttributes(projectPath, links);
    const std::unordered_set<std::int32_t>& gridAttributes = linked[0];
    const std::unordered_set<std::int32_t>& roadAttributes258 = linked[1];
    const std::unordered_set<std::int32_t>& roadAttributes770 = linked[2];
    // Results are deleted before any attribute is touched, and even when ATTRIBS is not open.
    for (std::int32_t mapId : ModelsOfMethods(projectPath))
        DeleteModelResults(projectPath, mapId);

    pdx::TTable* old = FindOpenTable(tables, "ATTRIBS");
    if (!old)
        return;
    TFieldPair attribId("ATTRIBID"), desc("DESC"), size("ATTRSIZE"), attrBlob("ATTRBLOB"),
        levelBlock("LWBLOB");
    TAttributeTable oldBlocks(*old), newBlocks(newAttribs);
    // A completed append finishes the work. The loop below runs only when the fields did not allow
    // one.
    if (AppendAttributes1019(*old, newAttribs, gridAttributes, roadAttributes258,
                             roadAttributes770))
        return;
    for (old->First(); !old->Eof(); old->Next()) {
        const std::int32_t id = attribId.Old.In(*old).AsInteger();
        newAttribs.Append();
        CopyFieldValue(attribId.Old.In(*old), attribId.New.In(newAttribs));
        CopyBlobValue(desc.Old.In(*old), desc.New.In(newAttribs));
        const bool isGrid = gridAttributes.contains(id);
        const bool is258 = roadAttributes258.contains(id);
        const bool isRoad = is258 || roadAttributes770.contains(id);
        // A grid takes this branch even when it is also a road, so no levels are written for it.
        // This matches the blanked levels of the append path.
        if (isGrid) {
            WriteAttributeBlock(newBlocks, ConvertGridAttribute(ReadAttributeBlock(oldBlocks)));
        } else if (isRoad) {
            const std::string block = ConvertRoadAttribute(ReadAttributeBlock(oldBlocks), is258);
            WriteAttributeBlock(newBlocks, block);
            const std::string levels = ConvertRoadLevels(levelBlock.Old.In(*old).AsBlob(), block);
            if (!levels.empty())
                levelBlock.New.In(newAttribs).SetAsBlob(levels);
        }
        // A grid's size is left to WriteAttributeBlock. A road's old size is copied after its
        // block is written, so a road keeps its old size as in the append path.
        if (!isGrid)
            CopyFieldValue(size.Old.In(*old), size.New.In(newAttribs));
        if (!isRoad) {
            if (!isGrid)
                CopyBlobValue(attrBlob.Old.In(*old), attrBlob.New.In(newAttribs));
            // Levels are copied for every attribute that is not a road, grids included.
            CopyBlobValue(levelBlock.Old.In(*old), levelBlock.New.In(newAttribs));
        }
        newAttribs.Post();
        ProgressTick();
    }
}

// COMPCNT of every grid point: its running number within its grid (the
// element of type 800 in the same model that its COMPID names), in key
// order; COMPTOT of every grid: the number of its points.
void NumberGridPoints(TTableList& tables) {
    pdx::TTable* mapElm = FindOpenTable(tables, "MapElm");
    if (!mapElm)
        return;
    // Keyed by (element id, model). The value counts the points numbered so far and ends as the
    // grid's total.
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> pointCounters;
    pdx::TFieldRef type("ELMTYPE"), elmId("ELMID"), mapId("MAPID"), compId("COMPID"),
        compCnt("COMPCNT"), compTot("COMPTOT");
    // First pass: registers each grid with a count of 0. A repeated grid key is registered only
    // once.
    for (mapElm->First(); !mapElm->Eof(); mapElm->Next()) {
        if (type.In(*mapElm).AsInteger() == kGridType)
            pointCounters.try_emplace(
                {elmId.In(*mapElm).AsInteger(), mapId.In(*mapElm).AsInteger()}, 0);
        ProgressTick();
    }
    // Second pass: a row whose COMPID and model name a grid gets the running count as COMPCNT, so
    // the first such row in key order gets 0.
    for (mapElm->First(); !mapElm->Eof(); mapElm->Next()) {
        const auto grid =
            pointCounters.find({compId.In(*mapElm).AsInteger(), mapId.In(*mapElm).AsInteger()});
        if (grid != pointCounters.end()) {
            mapElm->Edit();
            compCnt.In(*mapElm).SetAsInteger(grid->second);
            mapElm->Post();
            ++grid->second;
        }
        ProgressTick();
    }
    // Third pass: each grid's own row gets its final count. For example, points A, B and C of one
    // grid get COMPCNT 0, 1 and 2, and the grid gets COMPTOT 3.
    for (mapElm->First(); !mapElm->Eof(); mapElm->Next()) {
        const auto grid =
            pointCounters.find({elmId.In(*mapElm).AsInteger(), mapId.In(*mapElm).AsInteger()});
        if (grid != pointCounters.end()) {
            mapElm->Edit();
            compTot.In(*mapElm).SetAsInteger(grid->second);
            mapElm->Post();
        }
        ProgressTick();
    }
}

} // namespace

std::string ConvertGridAttribute(const std::string& block) {
    // A 30-byte block keeps 20 bytes and gains a zero byte. A 12-byte block keeps its 12 bytes and
    // gains nine zero bytes, so both become 21 bytes long.
    std::string converted = block.substr(0, kGridBlockSize);
    converted.resize(kGridBlockSize + 1, '\0');
    return converted;
}

std::string ConvertRoadAttribute(const std::string& block, bool isMethod258) {
    // Starts from the standard surfaces, not from any stored list. ComputeRoadSpectra rewrites the
    // copy of the block, and the 258 flag selects its variant.
    T1019RoadSurfaceInfo surfaces;
    FillStandardSurfaces(surfaces);
    std::string converted = block;
    ComputeRoadSpectra(surfaces, converted, isMethod258);
    return converted;
}

std::string ConvertRoadLevels(const std::string& levels, const std::string& block) {
    // Empty levels stay empty, which leaves LWBLOB blank for the road.
    if (levels.empty())
        return levels;
    std::string converted = levels.substr(0, kRoadLevelsSize);
    converted.resize(kRoadLevelsSize, '\0');
    for (int band = 1; band <= 9; ++band)
        PutAt(converted, RoadLevelOffset(0, band), kNoLevel);
    // A block too short to hold the spectra leaves rows 1 to 4 as stored. Only row 0 is reset.
    if (block.size() < kRoadBlockSpectraEnd)
        return converted;
    for (int row = 1; row <= 4; ++row)
        for (int band = 1; band <= 9; ++band)
            if (GetAt<std::int16_t>(converted, RoadLevelOffset(row, band)) > kNoLevel)
                PutAt(converted, RoadLevelOffset(row, band), RoadBlockSpectrum(block, row, band));
    return converted;
}

void UpdateTo1019(const fs::path& projectPath, TTableList& tables) {
    TStepPlan plan;
    plan.TargetVersion = kTargetVersion;
    plan.NewTables = {NewTableAt("ATTRIBS", kTargetVersion), NewTableAt("MAPMET", kTargetVersion)};
    // GROUP and MAPGRP are dropped without a project-level replacement. Their content goes into
    // each model folder's GROUP table.
    plan.DroppedTables = {"ATTRIBS", "GROUP", "MAPGRP", "MAPMET"};
    plan.StampMapInfo = true;
    // slots follow NewTables: slots[0] is the new ATTRIBS and slots[1] the new MAPMET. The group
    // tables are built while the old MAPGRP and GROUP are still in the list. Grid numbering edits
    // MapElm from the list in place.
    plan.Work = [&projectPath](TTableList& list, std::span<pdx::TTable* const> slots) {
        CreateModelGroupTables(projectPath, list);
        ConvertMapMetRows(list, *slots[1]);
        ConvertAttributes1019(projectPath, list, *slots[0]);
        NumberGridPoints(list);
    };
    RunStepFrame(projectPath, tables, plan);
}

} // namespace dbup50
