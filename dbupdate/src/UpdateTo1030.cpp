#include "dbup/UpdateTo1030.h"

#include "dbup/AttributeRecords.h"
#include "dbup/Db_UpdUtils.h"
#include "dbup/StepCopies.h"

#include <cmath>
#include <limits>
#include <set>

namespace dbup50 {

namespace {

constexpr std::int32_t kTarget = 1030;
constexpr std::int32_t kLineSource = 1700;
constexpr std::int16_t kNoLevel = -20000;

enum TSlot1030 { slDbid, slAttribs, slMapAttr };

bool IsScaledLineSource(const TMethodList& methods, pdx::TTable& mapElm,
                        const TAttributeUser& user) {
    return methods.MethodOf(user.MapId) == 513 && mapElm.FindKey({user.MapId, user.ElmId}) &&
           mapElm.FieldByName("ELMTYPE").AsInteger() == kLineSource;
}

bool ResetsResults(std::int32_t method) {
    return method == 257 || method == 513 || method == 769 || method == 1025 || method == 770;
}

// Carries over every record that an element uses, except one that only
// line sources of method-513 models use: each of those gets its own record.
void CopyAttributes1030(pdx::TTable& attribs, pdx::TTable& mapAttr, pdx::TTable& mapElm,
                        const TMethodList& methods, pdx::TTable& newAttribs) {
    mapElm.SetIndexName("");
    attribs.SetIndexName("");
    for (attribs.First(); !attribs.Eof(); attribs.Next()) {
        ProgressTick();
        const std::int32_t attribId = attribs.FieldByName("ATTRIBID").AsInteger();
        bool used = false;
        for (const TAttributeUser& user : AttributeUsers(mapAttr, attribId))
            used = used || !IsScaledLineSource(methods, mapElm, user);
        if (used)
            AppendAttributeRecord(newAttribs, attribId, ReadAttributeRecord(attribs));
    }
}

void AddScaledAttributeRecord(pdx::TTable& attribs, pdx::TTable& newAttribs, std::int32_t attribId,
                              double length, std::int32_t& newId) {
    const std::int32_t highest = HighestAttributeId(newAttribs);
    if (highest == std::numeric_limits<std::int32_t>::max())
        throw plat::Exception("No attribute id is left for a line source's own record");
    newId = std::max(highest + 1, 1);
    attribs.SetIndexName("");
    if (!attribs.FindKey({attribId})) {
        newAttribs.Append();
        newAttribs.FieldByName("ATTRIBID").SetAsInteger(newId);
        newAttribs.Post();
        return;
    }
    AppendAttributeRecord(newAttribs, newId,
                          ScaleLineSourceRecord(ReadAttributeRecord(attribs), length));
}

void ScaleLineSourceAttributes(pdx::TTable& attribs, pdx::TTable& mapElm, pdx::TTable& pnt,
                               const TMethodList& methods, pdx::TTable& newAttribs,
                               pdx::TTable& newMapAttr) {
    mapElm.SetIndexName("");
    newMapAttr.SetIndexName("");
    for (mapElm.First(); !mapElm.Eof(); mapElm.Next()) {
        const std::int32_t mapId = mapElm.FieldByName("MAPID").AsInteger();
        const std::int32_t elmId = mapElm.FieldByName("ELMID").AsInteger();
        if (methods.MethodOf(mapId) != 513 ||
            mapElm.FieldByName("ELMTYPE").AsInteger() != kLineSource ||
            !newMapAttr.FindKey({mapId, elmId}))
            continue;
        const std::int32_t attribId = newMapAttr.FieldByName("ATTRIBID").AsInteger();
        const double length = GeometryLength(pnt, mapElm.FieldByName("GEOID").AsInteger());
        std::int32_t newId = 0;
        AddScaledAttributeRecord(attribs, newAttribs, attribId, length, newId);
        newMapAttr.Edit();
        newMapAttr.FieldByName("ATTRIBID").SetAsInteger(newId);
        newMapAttr.Post();
    }
}

void DeleteResetModelResults(const std::filesystem::path& folder, pdx::TTable& map) {
    std::set<std::int32_t> models;
    map.SetIndexName("");
    for (map.First(); !map.Eof(); map.Next())
        if (ResetsResults(map.FieldByName("METHODID").AsInteger()))
            models.insert(map.FieldByName("MAPID").AsInteger());
    for (const std::int32_t mapId : models)
        DeleteResultFilesIn(ModelFolderOf(folder, mapId));
}

} // namespace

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
    plan.TargetVersion = kTarget;
    plan.NewTables = {NewTableAt("DBID", kTarget), NewTableNamed("ATTRIBS", "Attribs", kTarget),
                      NewTableAt("MAPATTR", kTarget)};
    plan.DroppedTables = {"DBID", "Attribs", "MapAttr"};
    plan.StampMapInfo = true;
    plan.Work = [&folder](TTableList& list, std::span<pdx::TTable* const> slots) {
        pdx::TTable& mapAttr = RequireTable(list, "MAPATTR");
        CopyRows(mapAttr, *slots[slMapAttr]);
        CopyRows(RequireTable(list, "DBID"), *slots[slDbid]);
        pdx::TTable& map = RequireTable(list, "MAP");
        const TMethodList methods(map);
        pdx::TTable& attribs = RequireTable(list, "ATTRIBS");
        pdx::TTable& mapElm = RequireTable(list, "MAPELM");
        CopyAttributes1030(attribs, mapAttr, mapElm, methods, *slots[slAttribs]);
        mapAttr.SetIndexName("");
        ScaleLineSourceAttributes(attribs, mapElm, RequireTable(list, "PNT"), methods,
                                  *slots[slAttribs], *slots[slMapAttr]);
        DeleteResetModelResults(folder, map);
    };
    RunStepFrame(folder, tables, plan);
}

} // namespace dbup50
