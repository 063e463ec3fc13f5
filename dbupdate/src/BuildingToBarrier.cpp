#include "dbup/BuildingToBarrier.h"

#include "dbup/AttributeRecords.h"
#include "dbup/Db_upd.h"
#include "dbup/IndexSelect.h"

#include <map>
#include <optional>
#include <vector>

namespace dbup50 {

namespace {

constexpr std::int32_t kBuilding = 100;
constexpr std::int32_t kBarrier = 1300;
constexpr std::size_t kBuildingRecordSize = 81;
constexpr std::size_t kBarrierRecordSize = 153;

bool ConvertsBuildings(std::int32_t method) {
    return method == 258 || method == 259 || method == 1282;
}

struct TNodeRow {
    std::int32_t Number = 0;
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t M = 0;
    std::int32_t H = 0;
};

// The fields the passes read and set, each named once.
struct TBarrierFields {
    explicit TBarrierFields(const TBarrierTables& t)
        : Pnt(t.Pnt), Attribs(t.Attribs), MapAttr(t.MapAttr) {}
    TNodeTable Pnt;
    TAttributeTable Attribs;
    TLinkTable MapAttr;
    pdx::TFieldRef Count{"COUNT"}, Shape{"SHAPE"};                                     // GEO
    pdx::TFieldRef MapId{"MAPID"}, ElmId{"ELMID"}, GeoId{"GEOID"}, ElmType{"ELMTYPE"}; // MAPELM
};

std::vector<TNodeRow> ReadNodes(TNodeTable& nodeTable, std::int32_t geoId) {
    pdx::TTable& pnt = nodeTable.Table;
    std::vector<TNodeRow> nodes;
    pnt.SetIndexName("");
    pnt.SetRange({geoId}, {geoId});
    for (; !pnt.Eof(); pnt.Next())
        nodes.push_back({nodeTable.Number.In(pnt).AsInteger(), nodeTable.X.In(pnt).AsInteger(),
                         nodeTable.Y.In(pnt).AsInteger(), nodeTable.M.In(pnt).AsInteger(),
                         nodeTable.H.In(pnt).AsInteger()});
    pnt.CancelRange();
    return nodes;
}

void AppendNode(TNodeTable& nodes, std::int32_t geoId, std::int32_t number, const TNodeRow& node) {
    pdx::TTable& pnt = nodes.Table;
    pnt.Append();
    nodes.GeoId.In(pnt).SetAsInteger(geoId);
    nodes.Number.In(pnt).SetAsInteger(number);
    nodes.X.In(pnt).SetAsInteger(node.X);
    nodes.Y.In(pnt).SetAsInteger(node.Y);
    nodes.M.In(pnt).SetAsInteger(node.M);
    nodes.H.In(pnt).SetAsInteger(node.H);
    pnt.Post();
}

void SetGeometry(pdx::TTable& geo, TBarrierFields& f, std::int32_t geoId, std::int32_t count) {
    geo.SetIndexName("");
    if (!geo.FindKey({geoId}))
        return;
    geo.Edit();
    f.Count.In(geo).SetAsInteger(count);
    f.Shape.In(geo).SetAsInteger(4);
    geo.Post();
}

// An outline of exactly four nodes that do not all lie at one ground level
// and height gets its closing node (numbered after its last); orientation
// tells how its first three nodes turn. Any other outline is left alone: a
// larger one is no plain building, a smaller one has no fourth node.
bool PrepareBuildingGeometry(const TBarrierTables& t, TBarrierFields& f, std::int32_t geoId,
                             bool strict, bool& orientation) {
    if (strict) {
        t.Geo.SetIndexName("");
        if (t.Geo.FindKey({geoId}) && f.Count.In(t.Geo).AsInteger() != 4)
            return false;
    }
    const std::vector<TNodeRow> nodes = ReadNodes(f.Pnt, geoId);
    if (nodes.size() != 4)
        return false;
    bool same = true;
    for (std::size_t i = 1; i < 4; ++i)
        same = same && nodes[i].M == nodes[0].M && nodes[i].H == nodes[0].H;
    if (same)
        return false;
    orientation = IsCounterClockwise({nodes[0].X, nodes[0].Y}, {nodes[1].X, nodes[1].Y},
                                     {nodes[2].X, nodes[2].Y});
    AppendNode(f.Pnt, geoId, nodes.back().Number + 1, nodes[0]);
    return true;
}

// The orientation of each element that became a barrier, by model and element.
using TConvertedElements = std::map<std::pair<std::int32_t, std::int32_t>, bool>;

// The attribute record of element (mapId, elmId); none without a link.
std::optional<std::int32_t> RecordOf(const TBarrierTables& t, TBarrierFields& f, std::int32_t mapId,
                                     std::int32_t elmId) {
    t.MapAttr.SetIndexName("");
    if (!t.MapAttr.FindKey({mapId, elmId}))
        return std::nullopt;
    return f.MapAttr.AttribId.In(t.MapAttr).AsInteger();
}

// Each 81-byte record of a converted element becomes the barrier record for
// each element that uses it: a user that stays a building keeps the building
// record, users converted with another orientation get records of their own,
// so no element's record changes through another element.
void ConvertElementRecords(const TBarrierTables& t, TBarrierFields& f,
                           const std::set<std::int32_t>& records,
                           const TConvertedElements& converted) {
    t.Attribs.SetIndexName("");
    std::int64_t nextId = std::int64_t{HighestAttributeId(f.Attribs)} + 1;
    for (const std::int32_t id : records) {
        ProgressTick();
        if (!FindAttributeRow(f.Attribs, id) ||
            f.Attribs.Size.In(t.Attribs).AsInteger() != static_cast<int>(kBuildingRecordSize))
            continue;
        const std::string record = ReadAttributeRecord(f.Attribs);
        std::vector<TUserRecord> results;
        for (const TAttributeUser& user : AttributeUsers(f.MapAttr, id)) {
            const auto barrier = converted.find({user.MapId, user.ElmId});
            results.push_back({user, barrier == converted.end()
                                         ? record
                                         : ConvertBuildingAttributes(record, barrier->second)});
        }
        const std::vector<TSplitRecord> split = SplitByResult(id, results, nextId);
        FindAttributeRow(f.Attribs, id);
        StoreSplitRecords(split, f.Attribs, f.MapAttr, true);
    }
    t.MapAttr.SetIndexName("");
}

bool HasBarrierAttributes(const TBarrierTables& t, TBarrierFields& f, std::int32_t mapId,
                          std::int32_t elmId) {
    t.MapAttr.SetIndexName("");
    if (!t.MapAttr.FindKey({mapId, elmId}))
        return false;
    t.Attribs.SetIndexName("");
    return t.Attribs.FindKey({f.MapAttr.AttribId.In(t.MapAttr).AsInteger()}) &&
           f.Attribs.Size.In(t.Attribs).AsInteger() == static_cast<int>(kBarrierRecordSize);
}

void DeleteLinkTo(pdx::TTable& links, std::int32_t mapId, std::int32_t elmId) {
    SelectIndex(links, "LINKBACK");
    if (links.FindKey({mapId, elmId}))
        links.Delete();
}

bool IsGeometryClosed(const std::vector<TNodeRow>& nodes) {
    return !nodes.empty() && nodes.front().X == nodes.back().X && nodes.front().Y == nodes.back().Y;
}

// Appends the first node after the last one; the GEO row counts the nodes.
void CloseGeometry(const TBarrierTables& t, TBarrierFields& f, std::int32_t geoId,
                   const std::vector<TNodeRow>& nodes) {
    if (nodes.empty())
        return;
    AppendNode(f.Pnt, geoId, nodes.back().Number + 1, nodes.front());
    SetGeometry(t.Geo, f, geoId, static_cast<std::int32_t>(nodes.size()) + 1);
}

// Stands mapElm on the next building of a model whose method converts
// buildings, from its current row on, with a progress tick for each row it
// passes over; false at the end of the table. The rows passed over are
// read where they lie.
bool NextConvertibleBuilding(pdx::TTable& mapElm, TBarrierFields& f, const TMethodList& methods) {
    const std::vector<pdx::TFieldDesc>& fields = mapElm.Header().Fields;
    const pdx::TFieldDesc& type = fields[static_cast<std::size_t>(f.ElmType.In(mapElm).Index())];
    const pdx::TFieldDesc& map = fields[static_cast<std::size_t>(f.MapId.In(mapElm).Index())];
    mapElm.Scan([&](const std::uint8_t* record) {
        if (pdx::FieldInteger(type, record) == kBuilding &&
            ConvertsBuildings(methods.MethodOf(pdx::FieldInteger(map, record))))
            return false;
        ProgressTick();
        return true;
    });
    return !mapElm.Eof();
}

void MakeBarrier(pdx::TTable& mapElm, TBarrierFields& f) {
    mapElm.Edit();
    f.ElmType.In(mapElm).SetAsInteger(kBarrier);
    mapElm.Post();
}

} // namespace

bool IsCounterClockwise(TPlanePoint p0, TPlanePoint p1, TPlanePoint p2) {
    const double x0 = p0.X, y0 = p0.Y, x1 = p1.X, y1 = p1.Y, x2 = p2.X, y2 = p2.Y;
    return x0 * y1 - x1 * y0 + x1 * y2 - x2 * y1 + x2 * y0 - x0 * y2 > 0;
}

std::string ConvertBuildingAttributes(const std::string& record, bool orientation) {
    std::string barrier(kBarrierRecordSize, '\0');
    const std::string old = GetBytes(record, 0, kBuildingRecordSize);
    old.copy(barrier.data() + (orientation ? 72 : 0), 72, 0);
    old.copy(barrier.data() + 144, 9, 72);
    return barrier;
}

void ConvertBuildingsToBarriers(const TBarrierTables& t, std::set<std::int32_t>* convertedModels) {
    const TMethodList methods(t.Map);
    TBarrierFields f(t);
    std::map<std::int32_t, bool> converted; // geometry -> orientation
    TConvertedElements barriers;
    std::set<std::int32_t> records;
    t.MapElm.SetIndexName("");
    for (t.MapElm.First(); NextConvertibleBuilding(t.MapElm, f, methods); t.MapElm.Next()) {
        ProgressTick();
        const std::int32_t mapId = f.MapId.In(t.MapElm).AsInteger();
        const std::int32_t elmId = f.ElmId.In(t.MapElm).AsInteger();
        const std::int32_t geoId = f.GeoId.In(t.MapElm).AsInteger();
        bool orientation = false;
        if (const auto known = converted.find(geoId); known != converted.end()) {
            orientation = known->second;
        } else {
            if (!PrepareBuildingGeometry(t, f, geoId, convertedModels != nullptr, orientation))
                continue;
            SetGeometry(t.Geo, f, geoId, 5);
            converted.emplace(geoId, orientation);
        }
        barriers.emplace(std::make_pair(mapId, elmId), orientation);
        if (const std::optional<std::int32_t> record = RecordOf(t, f, mapId, elmId))
            records.insert(*record);
        DeleteLinkTo(t.Links, mapId, elmId);
        if (convertedModels)
            convertedModels->insert(mapId);
        MakeBarrier(t.MapElm, f);
    }
    ConvertElementRecords(t, f, records, barriers);
}

void ConvertRemainingBuildings(const TBarrierTables& t, std::set<std::int32_t>& convertedModels) {
    const TMethodList methods(t.Map);
    TBarrierFields f(t);
    t.MapElm.SetIndexName("");
    for (t.MapElm.First(); NextConvertibleBuilding(t.MapElm, f, methods); t.MapElm.Next()) {
        ProgressTick();
        const std::int32_t mapId = f.MapId.In(t.MapElm).AsInteger();
        const std::int32_t elmId = f.ElmId.In(t.MapElm).AsInteger();
        if (!HasBarrierAttributes(t, f, mapId, elmId))
            continue;
        const std::int32_t geoId = f.GeoId.In(t.MapElm).AsInteger();
        const std::vector<TNodeRow> nodes = ReadNodes(f.Pnt, geoId);
        if (!IsGeometryClosed(nodes))
            CloseGeometry(t, f, geoId, nodes);
        DeleteLinkTo(t.Links, mapId, elmId);
        convertedModels.insert(mapId);
        MakeBarrier(t.MapElm, f);
    }
}

} // namespace dbup50
