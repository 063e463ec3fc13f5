#include "db50/Geo_Pdx.h"

#include "ElmTableTools.h"
#include "contracts/db50/GeoInfo.h"
#include "db50/PdxTools.h"
#include <qarn/L_Busy.h>
#include <repair/ParadoxRepair.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace db50 {

namespace {

constexpr char kGeo[] = "GEO";
constexpr char kPnt[] = "PNT";

constexpr char kGeoId[] = "GEOID";
constexpr char kShape[] = "SHAPE";
constexpr char kCount[] = "COUNT";
constexpr char kHeightDef[] = "ZDEF";
constexpr char kNumber[] = "NUMBER";

const TGeoInfo& Given(const TGeoInfo* geo) {
    if (geo == nullptr)
        throw plat::Exception("A geometry can only be stored from a geometry object");
    return *geo;
}

} // namespace

struct TGeoTable::TReadTools {
    TFields Fields;
    TSearchKey Key;
};

TGeoTable::TGeoTable(TTableDatabase* database)
    : TZtTableBase(database), reads_(std::make_unique<TReadTools>()) {
    geoTable_.SetTableName(kGeo);
    pntTable_.SetTableName(kPnt);
    Database()->RegisterTable(&geoTable_);
    Database()->RegisterTable(&pntTable_);
}

TGeoTable::~TGeoTable() {
    geoTable_.Close();
    pntTable_.Close();
}

void TGeoTable::CreateTable() {
    elmtools::Recreate(geoTable_, *Database());
    elmtools::Recreate(pntTable_, *Database());
}

void TGeoTable::OpenTable() {
    elmtools::OpenShared(geoTable_, *Database());
    elmtools::OpenShared(pntTable_, *Database());
}

bool TGeoTable::OpenExclusive() {
    elmtools::Prepare(geoTable_, *Database());
    elmtools::Prepare(pntTable_, *Database());
    return OpenExclusiveTable(geoTable_) && OpenExclusiveTable(pntTable_);
}

void TGeoTable::CloseTable() {
    FlushTable();
    geoTable_.Close();
    pntTable_.Close();
}

void TGeoTable::FlushTable() {
    elmtools::Flush(geoTable_);
    elmtools::Flush(pntTable_);
}

// Rereads what another process wrote.
void TGeoTable::RefreshTable() {
    elmtools::Refresh(geoTable_);
    elmtools::Refresh(pntTable_);
}

void TGeoTable::DeleteTable() {
    CloseTable();
    elmtools::Drop(geoTable_, *Database());
    elmtools::Drop(pntTable_, *Database());
}

bool TGeoTable::FindGeometry(std::int32_t geoId) {
    return FindPrimaryKey(geoTable_, reads_->Key.Of(geoId));
}

void TGeoTable::WriteHeader(const TGeoInfo& geo) {
    geoTable_.FieldByName(kShape).SetAsInteger(geo.ShapeType);
    geoTable_.FieldByName(kCount).SetAsInteger(geo.Count());
    geoTable_.FieldByName(kHeightDef).SetAsInteger(geo.HeightDefinition);
}

void TGeoTable::InsertNodes(std::int32_t geoId, const TGeoInfo& geo) {
    for (int i = 0; i < geo.Count(); ++i) {
        const TGeoLPoint node = geo.GetLPoint(i);
        pntTable_.Insert();
        pntTable_.FieldByName(kGeoId).SetAsInteger(geoId);
        pntTable_.FieldByName(kNumber).SetAsInteger(i);
        pntTable_.FieldByName("X").SetAsInteger(node.X);
        pntTable_.FieldByName("Y").SetAsInteger(node.Y);
        pntTable_.FieldByName("M").SetAsInteger(node.M);
        pntTable_.FieldByName("H").SetAsInteger(node.H);
        try {
            pntTable_.Post();
        } catch (...) {
            pntTable_.Cancel();
            throw;
        }
    }
}

void TGeoTable::DeleteNodes(std::int32_t geoId) {
    SelectIndex(pntTable_, "");
    elmtools::TRange range(pntTable_, {geoId}, {geoId});
    while (!pntTable_.Eof())
        pntTable_.Delete();
}

std::int32_t TGeoTable::AddGeometry(const TGeoInfo* given) {
    const TGeoInfo& geo = Given(given);
    const std::int32_t id =
        elmtools::InsertUnderNextId(geoTable_, kGeoId, [&] { WriteHeader(geo); });
    InsertNodes(id, geo);
    return id;
}

void TGeoTable::DeleteGeometry(std::int32_t geoId) {
    if (!FindGeometry(geoId))
        return;
    geoTable_.Delete();
    DeleteNodes(geoId);
}

namespace {

// A new geometry of header (shape, height definition, node count) without
// its nodes, with room for those the header names, as far as the source
// holds rows (room).
TGeoInfo* EmptyGeometry(const std::array<std::int32_t, 3>& header, std::int64_t room) {
    auto* result = new TGeoInfo;
    result->ShapeType = static_cast<std::uint8_t>(header[0]);
    result->HeightDefinition = static_cast<std::uint8_t>(header[1]);
    try {
        result->Reserve(static_cast<int>(std::min<std::int64_t>(header[2], room)));
    } catch (...) {
        result->Release();
        throw;
    }
    return result;
}

// result, the geometry geoId of header with the nodes read for it; when it
// has fewer nodes than the header names, it is released and the damage is
// raised.
TGeoInfo* CheckedGeometry(std::int32_t geoId, const std::array<std::int32_t, 3>& header,
                          TGeoInfo* result) {
    const std::int32_t count = header[2];
    if (result->Count() < count) {
        const int stored = result->Count();
        result->Release();
        throw EGeometryDamaged("Geometry " + std::to_string(geoId) + " has " +
                               std::to_string(stored) + " of its " + std::to_string(count) +
                               " points. Please perform project Verify and repair.");
    }
    return result;
}

// Reads the node of record, a record of pnt, into geometry, which takes it
// as a TGeoInfo made here; answers whether it wants more than count. Inline:
// the walks read every node through it.
[[gnu::always_inline]] inline bool AddNode(TGeoTable::TFields& f, const pdx::TTable& pnt,
                                           const std::uint8_t* record, TGeoInfo& geometry,
                                           std::int32_t count) {
    std::array<std::int32_t, 4> node{};
    f.Nodes.Read(pnt, record, node);
    geometry.TGeoInfo::AddLPoint({node[0], node[1], node[2], node[3]});
    return geometry.Count() < count;
}

// The geometry geoId of header, its nodes those scanNodes hands, a record's
// bytes at a time, to the visitor it is given, from the geometry's first
// node on while the visitor answers true; nodeRows is how many records PNT
// holds. The header's count bounds the nodes read: a walk steps on from the
// last one to the next geometry.
template <class TScanNodes>
TGeoInfo* NewGeometry(std::int32_t geoId, const std::array<std::int32_t, 3>& header,
                      TGeoTable::TFields& f, pdx::TTable& pnt, std::int64_t nodeRows,
                      TScanNodes scanNodes) {
    TGeoInfo* result = EmptyGeometry(header, nodeRows);
    const std::int32_t count = header[2];
    try {
        if (count > 0) {
            f.Nodes.Prepare(pnt);
            scanNodes([&](const std::uint8_t* record) {
                return AddNode(f, pnt, record, *result, count);
            });
        }
    } catch (...) {
        result->Release();
        throw;
    }
    return CheckedGeometry(geoId, header, result);
}

} // namespace

TGeoInfo* TGeoTable::ReadGeometry(std::int32_t geoId) {
    if (!FindGeometry(geoId))
        return nullptr;
    std::array<std::int32_t, 3> header{};
    reads_->Fields.Header.Read(geoTable_, header);
    SelectIndex(pntTable_, "");
    const std::int64_t nodeRows = pntTable_.RecordCount();
    const pdx::TKey& nodes = reads_->Key.Of(geoId);
    elmtools::TRange range(pntTable_, nodes, nodes);
    return NewGeometry(geoId, header, reads_->Fields, pntTable_, nodeRows,
                       [this](auto&& visit) { pntTable_.Scan(visit); });
}

void TGeoTable::ReadHeaders(TWalk& walk, std::span<const std::int32_t> geoIds,
                            std::span<std::optional<THeader>> headers) {
    for (std::size_t i = 0; i < geoIds.size(); ++i)
        headers[i].reset();
    pdx::TTable& table = walk.Headers.Table();
    walk.Fields.Header.Prepare(table);
    walk.Headers.ReadEach({}, geoIds, [&](std::size_t i, const std::uint8_t* record) {
        walk.Fields.Header.Read(table, record, headers[i].emplace());
    });
}

TGeoInfo* TGeoTable::ReadGeometry(TWalk& walk, std::int32_t geoId,
                                  const std::optional<THeader>& header) {
    // A blank node's id reads as 0, which only the key range tells apart.
    if (geoId == 0)
        return ReadGeometry(geoId);
    if (!header)
        return nullptr;
    // The nodes are found and read in one scan of the node walk.
    pdx::TTable& nodes = walk.Nodes.Table();
    return NewGeometry(geoId, *header, walk.Fields, nodes, nodes.RecordCount(),
                       [&](auto&& visit) { walk.Nodes.ReadRun({geoId}, visit); });
}

void TGeoTable::ReadGeometries(TWalk& walk, std::span<const std::int32_t> geoIds,
                               std::span<const THeader> headers, std::span<TGeoInfo*> geometries) {
    std::fill(geometries.begin(), geometries.end(), nullptr);
    if (geoIds.empty())
        return;
    pdx::TTable& table = walk.Nodes.Table();
    const std::int64_t nodeRows = table.RecordCount();
    try {
        for (std::size_t i = 0; i < geoIds.size(); ++i)
            geometries[i] = EmptyGeometry(headers[i], nodeRows);
        walk.Fields.Nodes.Prepare(table);
        // A run of a geometry's nodes at a time, as many as its count still
        // wants: a walk steps on from the last one to the next geometry.
        const auto visit = [&](std::size_t i, const std::uint8_t* const* records, std::size_t count)
            __attribute__((always_inline)) {
            TGeoInfo& geometry = *geometries[i];
            const std::int64_t wanted = std::int64_t{headers[i][2]} - geometry.Count();
            const std::size_t taken =
                wanted <= 0 ? 0 : std::min(count, static_cast<std::size_t>(wanted));
            const TGeoTable::TFields& fields = walk.Fields;
            for (std::size_t k = 0; k < taken; ++k) {
                std::array<std::int32_t, 4> node{};
                fields.Nodes.Read(table, records[k], node);
                geometry.TGeoInfo::AddLPoint({node[0], node[1], node[2], node[3]});
            }
            return taken;
        };
        walk.Nodes.ReadEach({}, geoIds, visit);
    } catch (...) {
        for (TGeoInfo*& geometry : geometries)
            if (geometry != nullptr)
                std::exchange(geometry, nullptr)->Release();
        throw;
    }
}

TGeoInfo* TGeoTable::TakeGeometry(std::int32_t geoId, const THeader& header, TGeoInfo* geometry) {
    return CheckedGeometry(geoId, header, geometry);
}

void TGeoTable::RewriteGeometry(std::int32_t geoId, const TGeoInfo* given) {
    const TGeoInfo& geo = Given(given);
    // Rows under such an id would belong to no element.
    if (geoId < 1)
        throw plat::Exception("SetGeoInfo: Inserting record with Id less than 1");
    if (FindGeometry(geoId)) {
        geoTable_.Edit();
    } else {
        geoTable_.Insert();
        geoTable_.FieldByName(kGeoId).SetAsInteger(geoId);
    }
    WriteHeader(geo);
    try {
        geoTable_.Post();
    } catch (...) {
        geoTable_.Cancel();
        throw;
    }
    DeleteNodes(geoId);
    InsertNodes(geoId, geo);
}

void TGeoTable::Purge() {
    if (!OnGeoRefCount)
        return;
    SelectIndex(geoTable_, "");
    geoTable_.CancelRange();
    geoTable_.First();
    while (!geoTable_.Eof()) {
        const std::int32_t id = geoTable_.FieldByName(kGeoId).AsInteger();
        if (OnGeoRefCount(id) == 0) {
            geoTable_.Delete(); // moves on to the next row
            DeleteNodes(id);
        } else {
            geoTable_.Next();
        }
        qarn::ProcessPendingMessages();
    }
}

bool TGeoTable::Verify(repair::TParadoxRepair& repair) {
    CloseTable();
    elmtools::Prepare(geoTable_, *Database());
    elmtools::Prepare(pntTable_, *Database());
    const bool geo = VerifyWithSchema(repair, geoTable_, SchemaOf(kGeo), true);
    const bool pnt = VerifyWithSchema(repair, pntTable_, SchemaOf(kPnt), true);
    return geo && pnt;
}

bool TGeoTable::Regenerate(repair::TParadoxRepair& repair) {
    OpenTable();
    const bool geo = repair.RegenerateTable(geoTable_);
    const bool pnt = repair.RegenerateTable(pntTable_);
    return geo && pnt;
}

} // namespace db50
