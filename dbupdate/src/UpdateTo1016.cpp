/*
 * Rebuilds fourteen tables for the step to 1016: each listed table gets a fresh slot made from its
 * 1016 layout, and the old table is dropped by the frame. The work runs a fixed chain of copies
 * and conversions over one TStep1016State that carries the folder, the new slots and the compound
 * counter. Geometry and attribute rows go over unchanged, road-surface MAPMET rows get a converted
 * INFO block, road attribute blocks are renumbered through an SQL join, and the counter is written
 * into DBID at the end.
 */
#include "dbup/UpdateTo1016.h"

#include "Step1016.h"
#include "dbup/Catalogue.h"
#include "dbup/Db_UpdUtils.h"
#include "dbup/RoadSurfaces1016.h"
#include "dbup/StepCopies.h"
#include <psql/Query.h>

#include <array>
#include <string>

namespace dbup50 {

namespace {

constexpr std::int32_t kTargetVersion = 1016;
constexpr std::int16_t kRoadSurfaceType = 0;
constexpr std::int16_t kRoadType = 1400;

// Indexed by TSlot1016 here and in the slots built from it, so the names must keep the enum's
// order: CopyWholeRows reads the old table named kTables1016[slot].
constexpr std::array<const char*, slCount1016> kTables1016 = {
    "MAP",   "ELEMENT", "MAPELM", "GEO",   "PNT",   "MAPATTR", "ATTRIBS",
    "LINKS", "TRANS",   "RESSD",  "RESSO", "RESGD", "RESGO",   "MAPMET",
};

TNewTable NewTable1016(const char* name) {
    // The lambda keeps the name pointer, which stays valid because every caller shown passes a
    // name from the static kTables1016.
    return {name, [name](pdx::TTable& slot) {
                const TTableLayout* layout = LayoutAt(name, kTargetVersion);
                pdx::CreateTableFromDefs(slot, layout->Fields, layout->Indexes);
                slot.Open();
            }};
}

// The geometry and the attribute tables keep their layouts: every row is
// copied whole.
void CopyWholeRows(TTableList& tables, const TStep1016State& state,
                   std::initializer_list<TSlot1016> slots) {
    for (TSlot1016 slot : slots) {
        pdx::TTable* old = FindOpenTable(tables, kTables1016[slot]);
        // A table absent from the open list is skipped and its new slot stays empty; fields are
        // copied by position, up to the old table's count.
        if (old)
            CopyRowsByPosition(*old, state.Slot(slot), old->FieldCount());
    }
}

void CopyGeometryRows(TTableList& tables, const TStep1016State& state) {
    CopyWholeRows(tables, state, {slGeo, slPnt});
}

void CopyAttributeRows(TTableList& tables, const TStep1016State& state) {
    CopyWholeRows(tables, state, {slAttribs, slMapAttr, slLinks});
}

// The compound counter into DBID.LASTCOMP; the frame stamps DBVRS after the
// work.
void StampCompoundCounter(TTableList& tables, const TStep1016State& state) {
    pdx::TTable* dbid = FindOpenTable(tables, "DBID");
    // DBID is not among the rebuilt tables, so its first row is edited in place; with no DBID or
    // an empty one nothing is written, yet the tick still counts.
    if (dbid) {
        dbid->First();
        if (!dbid->Eof()) {
            dbid->Edit();
            dbid->FieldByName("LASTCOMP").SetAsInteger(state.CompoundCounter);
            dbid->Post();
        }
    }
    ProgressTick();
}

} // namespace

void ConvertRoadSurfaceRows(TTableList& tables, const TStep1016State& state) {
    pdx::TTable* old = FindOpenTable(tables, "MAPMET");
    if (!old)
        return;
    pdx::TTable& converted = state.Slot(slMapMet);
    TOldRoadSurfaceInfo oldSurfaces;
    TNewRoadSurfaceInfo newSurfaces;
    for (old->First(); !old->Eof(); old->Next()) {
        converted.Append();
        // Rows of other types are copied by position, which relies on matching field order; a
        // road-surface row (TYPEID 0) keeps MAPID, TYPEID and SIZE as stored, and only its INFO
        // block is rewritten.
        if (old->FieldByName("TYPEID").AsInteger() != kRoadSurfaceType) {
            for (int i = 0; i < old->FieldCount(); ++i)
                CopyFieldValue(old->Fields(i), converted.Fields(i));
        } else {
            for (const char* name : {"MAPID", "TYPEID", "SIZE"})
                CopyFieldValue(old->FieldByName(name), converted.FieldByName(name));
            oldSurfaces.LoadFromBytes(old->FieldByName("INFO").AsBlob());
            newSurfaces.ConvertOldSurfaces(oldSurfaces);
            converted.FieldByName("INFO").SetAsBlob(newSurfaces.Bytes());
        }
        converted.Post();
        ProgressTick();
    }
}

void RenumberRoadSurfaces(const TStep1016State& state) {
    psql::TQuery query;
    query.SetDatabaseName(state.Folder);
    // DISTINCT yields each attribute linked through MAPATTR to an element of type 1400 once; this
    // must run after CopyAttributeRows, because it edits those blocks in the new ATTRIBS slot.
    query.Add("SELECT DISTINCT D1.ATTRIBID");
    query.Add("FROM MAPELM D0, MAPATTR D1");
    query.Add("WHERE (D0.ELMTYPE = " + std::to_string(kRoadType) + ") AND");
    query.Add("      (D0.ELMID = D1.ELMID)");
    query.Open();
    pdx::TTable& attribs = state.Slot(slAttribs);
    for (; !query.Eof(); query.Next()) {
        // Ids with no row in the new ATTRIBS are passed over; a block is written back only when
        // RenumberRoadSurface reports a change.
        if (attribs.FindKey({query.Fields(0).AsInteger()})) {
            std::string block = attribs.FieldByName("ATTRBLOB").AsBlob();
            if (RenumberRoadSurface(attribs.FieldByName("ATTRSIZE").AsInteger(), block)) {
                attribs.Edit();
                attribs.FieldByName("ATTRBLOB").SetAsBlob(block);
                attribs.Post();
            }
        }
        ProgressTick();
    }
    query.Close();
}

void UpdateTo1016(const std::filesystem::path& folder, TTableList& tables) {
    TStepPlan plan;
    plan.TargetVersion = kTargetVersion;
    for (const char* name : kTables1016) {
        plan.NewTables.push_back(NewTable1016(name));
        plan.DroppedTables.emplace_back(name);
    }
    plan.Work = [&folder](TTableList& openTables, std::span<pdx::TTable* const> slots) {
        TStep1016State state;
        state.Folder = folder;
        state.Slots = slots;
        InitCompoundIdCounter(state, openTables);
        CollectReceivers(state);
        CopyMapRows1016(openTables, state);
        CopyElementRows(openTables, state);
        CopyGeometryRows(openTables, state);
        CopyAttributeRows(openTables, state);
        ConvertRoadSurfaceRows(openTables, state);
        CreateReceiverPoints(state, openTables);
        RenumberRoadSurfaces(state);
        UpgradeAttributeBlocks(state, openTables);
        CopyResultRows(openTables, state);
        // Last, so DBID gets the counter's value after all earlier work.
        StampCompoundCounter(openTables, state);
    };
    RunStepFrame(folder, tables, plan);
}

} // namespace dbup50
