/*
 * Moves the database to version 1024: the step frame creates a new GEO and a new identity table,
 * and the work stamps versions into the identity table, then copies the old GEO rows into the new
 * GEO with a fourth column that marks slope-edge geometries. Slot 0 is the new GEO and slot 1 the
 * identity table, in the order of NewTables.
 */
#include "dbup/UpdateTo1024.h"

#include "dbup/Catalogue.h"
#include "dbup/StampVersions.h"
#include "dbup/StepCopies.h"
#include <pdx/Errors.h>
#include <psql/Query.h>

#include <array>
#include <unordered_set>

namespace dbup50 {

namespace {

constexpr std::int32_t kTargetVersion = 1024;
constexpr std::int32_t kSlopeEdge = 1000;

} // namespace

void ConvertGeometries1024(const std::filesystem::path& folder, TTableList& tables,
                           pdx::TTable& newGeo) {
    // Filled before the copy so that each GEO row is classed by one set lookup; a GEOID used by
    // several slope-edge elements is held once.
    std::unordered_set<std::int32_t> slopeEdgeGeometries;
    {
        // The geometries of slope edges, in MAPELM's key order.
        const auto mapElm = OpenBeside(folder, "MAPELM");
        for (std::int32_t geoId : IntegersWhere(*mapElm, "GEOID", "ELMTYPE", {kSlopeEdge})) {
            ProgressTick();
            slopeEdgeGeometries.insert(geoId);
        }
    }
    pdx::TTable* old = FindOpenTable(tables, "GEO");
    if (!old)
        pdx::RaiseEngineError(pdx::errNoSuchFile, "GEO is not open for the update");
    // The three old columns are kept; the fourth tells a slope edge's
    // geometry from the others.
    CopyIntegerRows<4, 3>(
        *old, newGeo,
        [&](std::array<std::int32_t, 4>& row) {
            // row[0] is the geometry id: a GEO row with id 17 gets 1 if some MAPELM row with
            // ELMTYPE 1000 has GEOID 17, and 3 otherwise.
            row[3] = slopeEdgeGeometries.contains(row[0]) ? 1 : 3;
        },
        [] { ProgressTick(); });
}

void UpdateTo1024(const std::filesystem::path& folder, TTableList& tables) {
    TStepPlan plan;
    plan.TargetVersion = kTargetVersion;
    plan.NewTables = {{"GEO",
                       [](pdx::TTable& slot) {
                           const TTableLayout* layout = LayoutAt("GEO", kTargetVersion);
                           pdx::CreateTableFromDefs(slot, layout->Fields, layout->Indexes);
                           slot.Open();
                       }},
                      NewIdentityTable(kTargetVersion)};
    // The old GEO is still read by the work through the table list, so the frame can drop it only
    // after Work has run.
    plan.DroppedTables = {"DBID", "GEO"};
    plan.Work = [&folder](TTableList& list, std::span<pdx::TTable* const> slots) {
        StampVersions(list, *slots[1], {0, 1, 2, 3, 4, 5, 6, 7, 8});
        ConvertGeometries1024(folder, list, *slots[0]);
    };
    plan.StampMapInfo = true;
    RunStepFrame(folder, tables, plan);
}

} // namespace dbup50
