#include "db50/MapMet_Pdx.h"

#include "db50/PdxTools.h"
#include "db50/db_abs.h"

#include <plat/Stream.h>

namespace db50 {

namespace {

constexpr char kMapIdField[] = "MAPID";
constexpr char kTypeIdField[] = "TYPEID";
constexpr char kInfoField[] = "INFO";

} // namespace

TMapMethodTable::TMapMethodTable(TDataTypesbaseAbstract* ADatabase)
    : TMapMethodTableInterface(ADatabase) {
    Data.SetTableName(kTableName);
    Database()->RegisterTable(&Data);
}

TMapMethodTable::~TMapMethodTable() {
    Data.Close();
}

void TMapMethodTable::PrepareTable(pdx::TTable& Table) {
    if (!Table.Active())
        Table.SetDatabaseName(Database()->ProjectPath());
}

void TMapMethodTable::CreateTable() {
    PrepareTable(Data);
    if (Data.Exists())
        Data.DeleteTable();
    CreateTableFromSchema(Data, SchemaOf(kTableName));
}

void TMapMethodTable::OpenTable() {
    PrepareTable(Data);
    if (!TableFileExists(Database()->ProjectPath(), Data))
        CreateTableFromSchema(Data, SchemaOf(kTableName));
    Data.SetExclusive(false);
    Data.Open();
}

bool TMapMethodTable::OpenExclusive() {
    PrepareTable(Data);
    return OpenExclusiveTable(Data);
}

void TMapMethodTable::CloseTable() {
    FlushTable();
    Data.Close();
}

void TMapMethodTable::FlushTable() {
    if (Data.Active())
        Data.FlushBuffers();
}

void TMapMethodTable::RefreshTable() {
    RereadTable(Data);
}

void TMapMethodTable::DeleteTable() {
    Data.Close();
    PrepareTable(Data);
    Data.DeleteTable();
}

bool TMapMethodTable::OpenMap(std::int32_t MapId, int /*Mode*/) {
    return Cache.try_emplace(MapId).second;
}

void TMapMethodTable::CloseMap(std::int32_t MapId) {
    Cache.erase(MapId);
}

void TMapMethodTable::CreateMap(std::int32_t /*MapId*/) {}

bool TMapMethodTable::FindRow(std::int32_t MapId, std::uint16_t TypeId) {
    SelectIndex(Data, "");
    return Data.FindKey({MapId, static_cast<int>(TypeId)});
}

std::vector<std::unique_ptr<TMapMethodInfo>> TMapMethodTable::ReadRows(pdx::TTable& Table,
                                                                       std::int32_t MapId) {
    std::vector<std::unique_ptr<TMapMethodInfo>> rows;
    SelectIndex(Table, "");
    Table.SetRange({MapId}, {MapId});
    for (Table.First(); !Table.Eof(); Table.Next()) {
        auto info = std::make_unique<TMapMethodInfo>();
        info->TypeId = static_cast<std::uint16_t>(Table.FieldByName(kTypeIdField).AsInteger());
        plat::TMemoryStream bytes(Table.FieldByName(kInfoField).AsBlob());
        info->LoadFromStream(&bytes);
        rows.push_back(std::move(info));
    }
    Table.CancelRange();
    return rows;
}

void TMapMethodTable::CopyMap(std::int32_t SrcMapId, std::int32_t DstMapId) {
    pdx::TTable source;
    source.SetDatabaseName(Data.DatabaseName());
    source.SetTableName(kTableName);
    source.Open();
    // Read first, then write: the copies land in the table the range walks.
    std::vector<std::unique_ptr<TMapMethodInfo>> rows = ReadRows(source, SrcMapId);
    source.Close();
    for (std::unique_ptr<TMapMethodInfo>& info : rows) {
        info->MapId = DstMapId;
        WriteMethodInfo(info.get());
    }
}

void TMapMethodTable::DeleteMap(std::int32_t MapId) {
    SelectIndex(Data, "");
    while (Data.FindKey({MapId}))
        Data.Delete();
}

void TMapMethodTable::ExportMap(std::int32_t /*MapId*/, std::int32_t /*NewMapId*/,
                                std::int32_t /*Reserved*/,
                                TDataTypesbaseAbstract* /*TargetDatabase*/) {
    throw plat::Exception("TMapMethodTable.ExportMap: the target project's map-method table "
                          "cannot be reached from its project object yet");
}

void TMapMethodTable::ExportRows(std::int32_t MapId, std::int32_t NewMapId,
                                 TMapMethodTableInterface& Target) {
    for (std::unique_ptr<TMapMethodInfo>& info : ReadRows(Data, MapId)) {
        info->MapId = NewMapId;
        Target.WriteMethodInfo(info.get());
    }
}

void TMapMethodTable::ReadMethodInfo(TMapMethodInfo* Info) {
    if (Info == nullptr)
        return;
    Info->SetCount(0);
    const auto model = Cache.find(Info->MapId);
    if (model == Cache.end())
        return;
    TTypeCache& types = model->second;
    if (const auto cached = types.find(Info->TypeId); cached != types.end()) {
        // The record size is the reader's: a list cached by a reader of
        // another size keeps its bytes but not that size.
        const std::uint16_t recordSize = Info->RecordSize;
        Info->Assign(cached->second.get());
        Info->RecordSize = recordSize;
        return;
    }
    if (!FindRow(Info->MapId, Info->TypeId))
        return;
    plat::TMemoryStream bytes(Data.FieldByName(kInfoField).AsBlob());
    Info->LoadFromStream(&bytes);
    auto copy = std::make_unique<TMapMethodInfo>();
    copy->Assign(Info);
    types[Info->TypeId] = std::move(copy);
}

void TMapMethodTable::WriteMethodInfo(TMapMethodInfo* Info) {
    if (Info == nullptr)
        return;
    const bool opened = OpenMap(Info->MapId, 0);
    const bool found = FindRow(Info->MapId, Info->TypeId);
    if (Info->Count() > 0) {
        if (found) {
            Data.Edit();
        } else {
            Data.Insert();
            Data.FieldByName(kMapIdField).SetAsInteger(Info->MapId);
            Data.FieldByName(kTypeIdField).SetAsInteger(Info->TypeId);
        }
        Data.FieldByName(kInfoField).SetAsBlob(Info->Bytes());
        Data.Post();
    } else if (found) {
        Data.Delete();
    }
    std::unique_ptr<TMapMethodInfo>& cached = Cache[Info->MapId][Info->TypeId];
    if (!cached)
        cached = std::make_unique<TMapMethodInfo>();
    cached->Assign(Info);
    if (opened)
        CloseMap(Info->MapId);
}

bool TMapMethodTable::VerifyTable(repair::TParadoxRepair& Repairer) {
    PrepareTable(Data);
    return VerifyWithSchema(Repairer, Data, SchemaOf(kTableName), false);
}

bool TMapMethodTable::RepairTable(repair::TParadoxRepair& Repairer) {
    PrepareTable(Data);
    return VerifyWithSchema(Repairer, Data, SchemaOf(kTableName), true);
}

} // namespace db50
