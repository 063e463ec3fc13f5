/*
 * Moves the database to version 1026: the work writes version text into each model's information
 * file, stamps versions into the new identity table, copies MAPELM and PNT with slope edges turned
 * into height lines, and copies GEO unchanged. New tables fill the slots in the order GEO,
 * identity, MAPELM, PNT.
 */
#include "dbup/UpdateTo1026.h"

#include "dbup/Catalogue.h"
#include "dbup/MapInfo.h"
#include "dbup/StampVersions.h"
#include "dbup/StepCopies.h"
#include <pdx/Errors.h>

#include <array>
#include <unordered_set>
#include <utility>

namespace dbup50 {

namespace {

constexpr std::int32_t kTargetVersion = 1026;
constexpr std::int32_t kSlopeEdge = 1000;
constexpr std::int32_t kHeightLine = 3200;

// The creator captures name as a pointer, so it must outlive the plan, as the string literals
// passed here do.
TNewTable NewTable(const char* name) {
    return {name, [name](pdx::TTable& slot) {
                const TTableLayout* layout = LayoutAt(name, kTargetVersion);
                pdx::CreateTableFromDefs(slot, layout->Fields, layout->Indexes);
                slot.Open();
            }};
}

// Raises an engine error instead of returning null, so callers can pass the result on as a
// reference.
pdx::TTable& OldTable(TTableList& tables, const char* name) {
    pdx::TTable* old = FindOpenTable(tables, name);
    if (!old)
        pdx::RaiseEngineError(pdx::errNoSuchFile,
                              std::string(name) + " is not open for the update");
    return *old;
}

} // namespace

void ConvertElements1026(TTableList& tables, pdx::TTable& newMapElm, pdx::TTable& newPnt) {
    // Filled during the MAPELM copy and read by the PNT copy, so MAPELM must be copied first.
    std::unordered_set<std::int32_t> slopeEdgeGeometries;
    CopyIntegerRows<7>(
        OldTable(tables, "MAPELM"), newMapElm,
        [&](std::array<std::int32_t, 7>& row) {
            // row[2] is the geometry id: an element of type 1000 on geometry 42 leaves with type
            // 3200 and puts 42 in the set.
            if (row[4] == kSlopeEdge) {
                slopeEdgeGeometries.insert(row[2]);
                row[4] = kHeightLine;
            }
        },
        [] { ProgressTick(); });
    CopyIntegerRows<6>(
        OldTable(tables, "PNT"), newPnt,
        [&](std::array<std::int32_t, 6>& node) {
            // Every node of a converted geometry has its fifth and sixth values exchanged; the
            // nodes of other geometries pass unchanged.
            if (slopeEdgeGeometries.contains(node[0]))
                std::swap(node[4], node[5]);
        },
        [] { ProgressTick(); });
}

void CopyGeometries1026(TTableList& tables, pdx::TTable& newGeo) {
    // The empty row function copies each GEO row as it is.
    CopyIntegerRows<4>(
        OldTable(tables, "GEO"), newGeo, [](std::array<std::int32_t, 4>&) {},
        [] { ProgressTick(); });
}

void UpdateTo1026(const std::filesystem::path& folder, TTableList& tables) {
    TStepPlan plan;
    plan.TargetVersion = kTargetVersion;
    plan.NewTables = {NewTable("GEO"), NewIdentityTable(kTargetVersion), NewTable("MAPELM"),
                      NewTable("PNT")};
    plan.DroppedTables = {"DBID", "GEO", "PNT", "MAPELM"};
    // The layout changes before the version stamp: a file stamped 1026 counts
    // as changed already, and one the change wrote is stamped with it.
    std::unordered_set<std::int32_t> changed;
    plan.Work = [&folder, &changed](TTableList& list, std::span<pdx::TTable* const> slots) {
        ForEachModel([&folder, &changed](std::int32_t mapId, std::int32_t) {
            // A file this call wrote joins changed, which the frame reads through MapInfoStamped
            // after Work, so it is stamped as already changed.
            if (InsertMapInfoVersionText(MapInfoFile(folder, mapId)))
                changed.insert(mapId);
        });
        StampVersions(list, *slots[1], {0, 1, 2, 3, 4, 5, 6, 7, 8});
        ConvertElements1026(list, *slots[2], *slots[3]);
        CopyGeometries1026(list, *slots[0]);
    };
    plan.StampMapInfo = true;
    plan.MapInfoStamped = &changed;
    RunStepFrame(folder, tables, plan);
}

} // namespace dbup50
