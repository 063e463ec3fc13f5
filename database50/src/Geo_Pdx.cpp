#include "db50/Geo_Pdx.h"

#include "ElmTableTools.h"
#include "db50/GeoInfo.h"
#include "db50/PdxTools.h"

#include <qarn/L_Busy.h>
#include <repair/ParadoxRepair.h>
#include <string>

namespace db50 {

namespace {

constexpr char kGeo[] = "GEO";
constexpr char kPnt[] = "PNT";

constexpr char kGeoId[] = "GEOID";
constexpr char kShape[] = "SHAPE";
constexpr char kCount[] = "COUNT";
constexpr char kHeightDef[] = "ZDEF";
constexpr char kNumber[] = "NUMBER";

const TGeoInfo& Given(const TGeoInfo* Geo) {
    if (Geo == nullptr)
        throw plat::Exception("A geometry can only be stored from a geometry object");
    return *Geo;
}

} // namespace

TGeoTable::TGeoTable(TDataTypesbaseAbstract* ADatabase) : TGeoTableInterface(ADatabase) {
    GeoTable.SetTableName(kGeo);
    PntTable.SetTableName(kPnt);
    Database()->RegisterTable(&GeoTable);
    Database()->RegisterTable(&PntTable);
}

TGeoTable::~TGeoTable() {
    GeoTable.Close();
    PntTable.Close();
}

void TGeoTable::CreateTable() {
    elmtools::Recreate(GeoTable, *Database());
    elmtools::Recreate(PntTable, *Database());
}

void TGeoTable::OpenTable() {
    elmtools::OpenShared(GeoTable, *Database());
    elmtools::OpenShared(PntTable, *Database());
}

bool TGeoTable::OpenExclusive() {
    elmtools::Prepare(GeoTable, *Database());
    elmtools::Prepare(PntTable, *Database());
    return OpenExclusiveTable(GeoTable) && OpenExclusiveTable(PntTable);
}

void TGeoTable::CloseTable() {
    FlushTable();
    GeoTable.Close();
    PntTable.Close();
}

void TGeoTable::FlushTable() {
    elmtools::Flush(GeoTable);
    elmtools::Flush(PntTable);
}

// Rereads what another process wrote.
void TGeoTable::RefreshTable() {
    elmtools::Refresh(GeoTable);
    elmtools::Refresh(PntTable);
}

void TGeoTable::DeleteTable() {
    CloseTable();
    elmtools::Drop(GeoTable, *Database());
    elmtools::Drop(PntTable, *Database());
}

bool TGeoTable::FindGeometry(std::int32_t GeoId) {
    SelectIndex(GeoTable, "");
    return GeoTable.FindKey({GeoId});
}

void TGeoTable::WriteHeader(const TGeoInfo& Geo) {
    GeoTable.FieldByName(kShape).SetAsInteger(Geo.ShapeType);
    GeoTable.FieldByName(kCount).SetAsInteger(Geo.Count());
    GeoTable.FieldByName(kHeightDef).SetAsInteger(Geo.HeightDefinition);
}

void TGeoTable::InsertNodes(std::int32_t GeoId, const TGeoInfo& Geo) {
    for (int i = 0; i < Geo.Count(); ++i) {
        const TGeoLPoint node = Geo.GetLPoint(i);
        PntTable.Insert();
        PntTable.FieldByName(kGeoId).SetAsInteger(GeoId);
        PntTable.FieldByName(kNumber).SetAsInteger(i);
        PntTable.FieldByName("X").SetAsInteger(node.X);
        PntTable.FieldByName("Y").SetAsInteger(node.Y);
        PntTable.FieldByName("M").SetAsInteger(node.M);
        PntTable.FieldByName("H").SetAsInteger(node.H);
        try {
            PntTable.Post();
        } catch (...) {
            PntTable.Cancel();
            throw;
        }
    }
}

void TGeoTable::DeleteNodes(std::int32_t GeoId) {
    SelectIndex(PntTable, "");
    elmtools::TRange range(PntTable, {GeoId}, {GeoId});
    while (!PntTable.Eof())
        PntTable.Delete();
}

std::int32_t TGeoTable::AddGeometry(const TGeoInfo* Geo) {
    const TGeoInfo& geo = Given(Geo);
    const std::int32_t id =
        elmtools::InsertUnderNextId(GeoTable, kGeoId, [&] { WriteHeader(geo); });
    InsertNodes(id, geo);
    return id;
}

void TGeoTable::DeleteGeometry(std::int32_t GeoId) {
    if (!FindGeometry(GeoId))
        return;
    GeoTable.Delete();
    DeleteNodes(GeoId);
}

TGeoInfo* TGeoTable::ReadGeometry(std::int32_t GeoId) {
    if (!FindGeometry(GeoId))
        return nullptr;
    auto* geo = new TGeoInfo;
    geo->ShapeType = static_cast<std::uint8_t>(GeoTable.FieldByName(kShape).AsInteger());
    geo->HeightDefinition = static_cast<std::uint8_t>(GeoTable.FieldByName(kHeightDef).AsInteger());
    const std::int32_t count = GeoTable.FieldByName(kCount).AsInteger();
    SelectIndex(PntTable, "");
    elmtools::TRange range(PntTable, {GeoId}, {GeoId});
    for (; geo->Count() < count && !PntTable.Eof(); PntTable.Next())
        geo->AddLPoint(
            {PntTable.FieldByName("X").AsInteger(), PntTable.FieldByName("Y").AsInteger(),
             PntTable.FieldByName("M").AsInteger(), PntTable.FieldByName("H").AsInteger()});
    if (geo->Count() < count) {
        const int stored = geo->Count();
        geo->Release();
        throw EGeometryDamaged("Geometry " + std::to_string(GeoId) + " has " +
                               std::to_string(stored) + " of its " + std::to_string(count) +
                               " points. Please perform project Verify and repair.");
    }
    return geo;
}

void TGeoTable::RewriteGeometry(std::int32_t GeoId, const TGeoInfo* Geo) {
    const TGeoInfo& geo = Given(Geo);
    // Rows under such an id would belong to no element.
    if (GeoId < 1)
        throw plat::Exception("SetGeoInfo: Inserting record with Id less than 1");
    if (FindGeometry(GeoId)) {
        GeoTable.Edit();
    } else {
        GeoTable.Insert();
        GeoTable.FieldByName(kGeoId).SetAsInteger(GeoId);
    }
    WriteHeader(geo);
    try {
        GeoTable.Post();
    } catch (...) {
        GeoTable.Cancel();
        throw;
    }
    DeleteNodes(GeoId);
    InsertNodes(GeoId, geo);
}

void TGeoTable::Purge() {
    if (!OnGeoRefCount)
        return;
    SelectIndex(GeoTable, "");
    GeoTable.CancelRange();
    GeoTable.First();
    while (!GeoTable.Eof()) {
        const std::int32_t id = GeoTable.FieldByName(kGeoId).AsInteger();
        if (OnGeoRefCount(id) == 0) {
            GeoTable.Delete(); // moves on to the next row
            DeleteNodes(id);
        } else {
            GeoTable.Next();
        }
        qarn::ProcessPendingMessages();
    }
}

bool TGeoTable::Verify(repair::TParadoxRepair& Repair) {
    CloseTable();
    elmtools::Prepare(GeoTable, *Database());
    elmtools::Prepare(PntTable, *Database());
    const bool geo = VerifyWithSchema(Repair, GeoTable, SchemaOf(kGeo), true);
    const bool pnt = VerifyWithSchema(Repair, PntTable, SchemaOf(kPnt), true);
    return geo && pnt;
}

bool TGeoTable::Regenerate(repair::TParadoxRepair& Repair) {
    OpenTable();
    const bool geo = Repair.RegenerateTable(GeoTable);
    const bool pnt = Repair.RegenerateTable(PntTable);
    return geo && pnt;
}

} // namespace db50
