/*
 * Moves a database to version 1030, rebuilding DBID, ATTRIBS and MAPATTR. Attribute records are
 * copied, except those used only by line sources of method-513 models. Each such line source then
 * gets a new record whose levels are shifted by the logarithm of its geometry's length, and its
 * link in the new MAPATTR is repointed to that record. Finally, the result files of models of five
 * methods are deleted from their model folders.
 */
#include "dbup/UpdateTo1030.h"

#include "dbup/AttributeRecords.h"
#include "dbup/Db_UpdUtils.h"
#include "dbup/StepCopies.h"
#include <pdx/DataFile.h>
#include <pdx/RowAppend.h>

#include <cmath>
#include <limits>
#include <set>

namespace dbup50 {

namespace {

constexpr std::int32_t kTargetVersion = 1030;
constexpr std::int32_t kLineSource = 1700;
// Marker for an unset level, which scaling leaves unchanged.
constexpr std::int16_t kNoLevel = -20000;

enum TSlot1030 { slDbid, slAttribs, slMapAttr };

// True when user is an element of type 1700 in a method-513 model. FindKey moves mapElm's cursor
// onto the element, which elmType then reads; an element missing from MAPELM does not count.
bool IsScaledLineSource(const TMethodList& methods, pdx::TTable& mapElm, pdx::TFieldRef& elmType,
                        const TAttributeUser& user) {
    return methods.MethodOf(user.MapId) == 513 && mapElm.FindKey({user.MapId, user.ElmId}) &&
           elmType.In(mapElm).AsInteger() == kLineSource;
}

// Models of these five methods have their result files deleted by this step.
bool ResetsResults(std::int32_t method) {
    return method == 257 || method == 513 || method == 769 || method == 1025 || method == 770;
}

// Carries over every record that an element uses, except one that only
// line sources of method-513 models use: each of those gets its own record.
void CopyAttributes1030(TAttributeTable& attribs, pdx::TTable& mapAttr, pdx::TTable& mapElm,
                        const TMethodList& methods, TAttributeTable& newAttribs) {
    TLinkTable links(mapAttr);
    TAttributeUserList users(links);
    pdx::TFieldRef elmType("ELMTYPE");
    mapElm.SetIndexName("");
    attribs.Table.SetIndexName("");
    attribs.Table.First();
    // An empty ATTRIBS copies nothing and leaves the new table empty.
    if (attribs.Table.Eof())
        return;
    // The records go over in one append (pdx::TRowAppend), each as
    // AppendAttributeRecord appends it.
    const pdx::TFieldDesc oldId =
        attribs.Table.Header()
            .Fields[static_cast<std::size_t>(attribs.Id.In(attribs.Table).Index())];
    const int id = newAttribs.Id.In(newAttribs.Table).Index();
    const int size = newAttribs.Size.In(newAttribs.Table).Index();
    const int block = newAttribs.Block.In(newAttribs.Table).Index();
    pdx::TRowAppend append(attribs.Table, newAttribs.Table, {});
    append.StandOnEachRecord();
    try {
        append.AppendChanged(
            [&](const std::uint8_t* record) {
                // A record is kept when at least one user is not a scaled line source. A record
                // without users is not copied, and neither is one used only by scaled line
                // sources, which get their own records later.
                bool used = false;
                for (const TAttributeUser& user : users.Of(pdx::FieldInteger(oldId, record)))
                    used = used || !IsScaledLineSource(methods, mapElm, elmType, user);
                return used;
            },
            [&](const std::uint8_t* record, pdx::TRowEdit& row) {
                const std::string bytes = ReadAttributeRecord(attribs);
                // The copy keeps the old id, so links in the copied MAPATTR still point at it.
                row.SetInteger(id, pdx::FieldInteger(oldId, record));
                row.SetInteger(size, static_cast<std::int32_t>(bytes.size()));
                // No pair sets the block: it is blank unless set.
                if (!bytes.empty())
                    row.SetBlob(block, bytes);
            },
            [] { ProgressTick(); });
    } catch (...) {
        // On any failure the pending row of the new table is cancelled before the error is
        // rethrown.
        newAttribs.Table.Cancel();
        throw;
    }
}

// Appends one record under a fresh id: the highest existing id plus one, but never below 1, so an
// empty table starts at 1. It throws when the int32 ids are used up. Where the original id has no
// row, the new row carries only its id.
void AddScaledAttributeRecord(TAttributeTable& attribs, TAttributeTable& newAttribs,
                              std::int32_t attribId, double length, std::int32_t& newId) {
    const std::int32_t highest = HighestAttributeId(newAttribs);
    if (highest == std::numeric_limits<std::int32_t>::max())
        throw plat::Exception("No attribute id is left for a line source's own record");
    newId = std::max(highest + 1, 1);
    attribs.Table.SetIndexName("");
    if (!attribs.Table.FindKey({attribId})) {
        newAttribs.Table.Append();
        newAttribs.Id.In(newAttribs.Table).SetAsInteger(newId);
        newAttribs.Table.Post();
        return;
    }
    AppendAttributeRecord(newAttribs, newId,
                          ScaleLineSourceRecord(ReadAttributeRecord(attribs), length));
}

// Gives every line source of a method-513 model that has a link in the new MAPATTR its own record,
// scaled by its geometry's length, and repoints the link to that record. Line sources that shared
// one record end up with separate ones.
void ScaleLineSourceAttributes(TAttributeTable& attribs, pdx::TTable& mapElm, pdx::TTable& pnt,
                               const TMethodList& methods, TAttributeTable& newAttribs,
                               pdx::TTable& newMapAttr) {
    TNodeTable nodes(pnt);
    pdx::TFieldRef mapIdField("MAPID"), elmIdField("ELMID"), elmType("ELMTYPE"), geoId("GEOID");
    pdx::TFieldRef attribIdField("ATTRIBID");
    mapElm.SetIndexName("");
    newMapAttr.SetIndexName("");
    for (mapElm.First(); !mapElm.Eof(); mapElm.Next()) {
        const std::int32_t mapId = mapIdField.In(mapElm).AsInteger();
        const std::int32_t elmId = elmIdField.In(mapElm).AsInteger();
        if (methods.MethodOf(mapId) != 513 || elmType.In(mapElm).AsInteger() != kLineSource ||
            !newMapAttr.FindKey({mapId, elmId}))
            continue;
        const std::int32_t attribId = attribIdField.In(newMapAttr).AsInteger();
        const double length = GeometryLength(nodes, geoId.In(mapElm).AsInteger());
        std::int32_t newId = 0;
        AddScaledAttributeRecord(attribs, newAttribs, attribId, length, newId);
        newMapAttr.Edit();
        attribIdField.In(newMapAttr).SetAsInteger(newId);
        newMapAttr.Post();
    }
}

void DeleteResetModelResults(const std::filesystem::path& folder, pdx::TTable& map) {
    std::set<std::int32_t> models;
    pdx::TFieldRef methodId("METHODID"), mapId("MAPID");
    map.SetIndexName("");
    for (map.First(); !map.Eof(); map.Next())
        if (ResetsResults(methodId.In(map).AsInteger()))
            models.insert(mapId.In(map).AsInteger());
    for (const std::int32_t mapId : models)
        DeleteResultFilesIn(ModelFolderOf(folder, mapId));
}

} // namespace

// Shifts each int16 level in the first 18 bytes (nine levels) by round(1000·log10(length)),
// skipping unset levels and clamping to int16. Length 100 gives an offset of 2000, so 500 becomes
// 2500; length 0.5 gives -301. A non-positive or non-finite length leaves every level as it is.
std::string ScaleLineSourceRecord(const std::string& record, double length) {
    const double offset =
        length > 0 && std::isfinite(length) ? std::nearbyint(1000.0 * std::log10(length)) : 0.0;
    std::string scaled = record;
    for (std::size_t at = 0; at + 2 <= std::min<std::size_t>(scaled.size(), 18); at += 2) {
        const std::int16_t level = GetInt16(scaled, at);
        if (level != kNoLevel)
            PutInt16(scaled, at, ClampToInt16(static_cast<std::int64_t>(level + offset)));
    }
    return scaled;
}

void UpdateTo1030(const std::filesystem::path& folder, TTableList& tables) {
    TStepPlan plan;
    plan.TargetVersion = kTargetVersion;
    plan.NewTables = {NewTableAt("DBID", kTargetVersion),
                      NewTableNamed("ATTRIBS", "Attribs", kTargetVersion),
                      NewTableAt("MAPATTR", kTargetVersion)};
    plan.DroppedTables = {"DBID", "Attribs", "MapAttr"};
    plan.StampMapInfo = true;
    // MAPATTR is copied first because the scaling step rewrites links in the copy. The ATTRIBS
    // copy is selective, so the scaled records stand in for the excluded ones. Result files are
    // deleted last.
    plan.Work = [&folder](TTableList& list, std::span<pdx::TTable* const> slots) {
        pdx::TTable& mapAttr = RequireTable(list, "MAPATTR");
        CopyRows(mapAttr, *slots[slMapAttr]);
        CopyRows(RequireTable(list, "DBID"), *slots[slDbid]);
        pdx::TTable& map = RequireTable(list, "MAP");
        const TMethodList methods(map);
        TAttributeTable attribs(RequireTable(list, "ATTRIBS"));
        TAttributeTable newAttribs(*slots[slAttribs]);
        pdx::TTable& mapElm = RequireTable(list, "MAPELM");
        CopyAttributes1030(attribs, mapAttr, mapElm, methods, newAttribs);
        mapAttr.SetIndexName("");
        ScaleLineSourceAttributes(attribs, mapElm, RequireTable(list, "PNT"), methods, newAttribs,
                                  *slots[slMapAttr]);
        DeleteResetModelResults(folder, map);
    };
    RunStepFrame(folder, tables, plan);
}

} // namespace dbup50
