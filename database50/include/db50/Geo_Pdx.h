// The element geometries of a 5.0 project: GEO (one row per geometry: shape,
// node count, height definition) and PNT (one row per node, numbered from 0).
// MAPELM rows refer to a geometry by its GEOID; after a model copy several
// rows share one.
#pragma once

#include "contracts/db50/GeoInfo.h"
#include "contracts/db50/Geo_Intf.h"
#include "db50/PdxTools.h"
#include "db50/TableBase.h"
#include <pdx/Table.h>
#include <plat/Exceptions.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace repair {
class TParadoxRepair;
}

namespace db50 {

class TGeoTable : public TGeoTableInterface, public TZtTableBase {
public:
    // The number of MAPELM rows that use a geometry.
    using TRefCount = std::function<std::int32_t(std::int32_t geoId)>;

    explicit TGeoTable(TTableDatabase* database);
    ~TGeoTable() override;

    void CreateTable() override;
    void OpenTable() override;
    bool OpenExclusive() override;
    void CloseTable() override;
    void FlushTable() override;
    void RefreshTable() override;
    void DeleteTable() override;
    bool OpenMap(std::int32_t, int) override { return true; }
    void CloseMap(std::int32_t) override {}
    void CreateMap(std::int32_t) override {}
    void CopyMap(std::int32_t, std::int32_t) override {}
    void DeleteMap(std::int32_t) override {}
    void ExportMap(std::int32_t, std::int32_t, std::int32_t, TDataTypesbaseAbstract*) override {}

    std::int32_t AddGeometry(const TGeoInfo* geo) override;
    void DeleteGeometry(std::int32_t geoId) override;
    // Reads COUNT nodes from the geometry's own PNT rows; raises
    // EGeometryDamaged when fewer are stored.
    TGeoInfo* ReadGeometry(std::int32_t geoId) override;

    // The fields a geometry is read from: its header's in GEO (shape, height
    // definition, node count), its nodes' in PNT (X, Y, M, H; the key range
    // or the walk tells whose they are).
    struct TFields {
        TIntegerFields<3> Header{"SHAPE", "ZDEF", "COUNT"};
        TIntegerFields<4> Nodes{"X", "Y", "M", "H"};
    };
    // Walks of GEO and PNT for reading the geometries of ascending ids, with
    // the fields of their cursors, found once per walk.
    struct TWalk {
        TKeyWalk Headers;
        TKeyWalk Nodes;
        TFields Fields;
    };
    TWalk KeyWalk() { return {TKeyWalk(geoTable_), TKeyWalk(pntTable_), {}}; }
    // A geometry's header: shape, height definition, node count.
    using THeader = std::array<std::int32_t, 3>;
    // The headers of the geometries geoIds (ascending, without repeats, none
    // 0) into headers at the same places, from walk; none for a geometry
    // without a row.
    void ReadHeaders(TWalk& walk, std::span<const std::int32_t> geoIds,
                     std::span<std::optional<THeader>> headers);
    // The geometry geoId whose header ReadHeaders read, as ReadGeometry
    // reads it, its nodes from walk: null when it has no header.
    TGeoInfo* ReadGeometry(TWalk& walk, std::int32_t geoId, const std::optional<THeader>& header);
    // The geometries geoIds (ascending, without repeats, none 0) of headers
    // (at the same places) as ReadGeometry reads them, new into geometries
    // at the same places, their nodes from walk in one scan where they lie
    // near each other. A geometry missing nodes has those that are there
    // (TakeGeometry tells); when a read raises, none is left.
    void ReadGeometries(TWalk& walk, std::span<const std::int32_t> geoIds,
                        std::span<const THeader> headers, std::span<TGeoInfo*> geometries);
    // geometry, which ReadGeometries made for geoId of header, as
    // ReadGeometry answers it: itself, or, when it has fewer nodes than the
    // header names, released and EGeometryDamaged raised.
    static TGeoInfo* TakeGeometry(std::int32_t geoId, const THeader& header, TGeoInfo* geometry);

    // Gives the geometry geoId the content of geo, creating its row when
    // missing. An id below 1 writes nothing and raises.
    void RewriteGeometry(std::int32_t geoId, const TGeoInfo* geo);
    // Deletes every geometry that no MAPELM row uses (needs OnGeoRefCount).
    void Purge();
    bool Verify(repair::TParadoxRepair& repair);
    bool Regenerate(repair::TParadoxRepair& repair);

    TRefCount OnGeoRefCount;

private:
    bool FindGeometry(std::int32_t geoId);
    void WriteHeader(const TGeoInfo& geo);
    void InsertNodes(std::int32_t geoId, const TGeoInfo& geo);
    void DeleteNodes(std::int32_t geoId);

    // What the reads use: their fields, each found by name once, and the key
    // they search with.
    struct TReadTools;

    pdx::TTable geoTable_;
    pdx::TTable pntTable_;
    std::unique_ptr<TReadTools> reads_;
};

} // namespace db50
