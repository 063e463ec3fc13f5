/*
 * Keeps each model's method-info lists in one table keyed by model id and type id, with the list
 * bytes in the INFO blob field. Reads go through a per-model cache that exists only while the
 * model is open through OpenMap, and are answered from it before the table is searched; each list
 * loaded from a row is copied into it. Writes update or insert the row, delete it when the list is
 * empty, and refresh the cache, opening the model for the call when it is not open. Copy and
 * export read all rows of a model first and then write them under the new id.
 */
#include "db50/MapMet_Pdx.h"

#include "ExportTarget.h"
#include "contracts/db50/db_abs.h"
#include "db50/PdxTools.h"
#include <plat/Stream.h>

namespace db50 {

namespace {

constexpr char kMapIdField[] = "MAPID";
constexpr char kTypeIdField[] = "TYPEID";
constexpr char kInfoField[] = "INFO";

} // namespace

TMapMethodTable::TMapMethodTable(TTableDatabase* database) : TZtTableBase(database) {
    // Only the table name is set here; the database path is filled in later by PrepareTable.
    data_.SetTableName(kTableName);
    Database()->RegisterTable(&data_);
}

TMapMethodTable::~TMapMethodTable() {
    data_.Close();
}

// The database name is set only while the table is closed, and each call takes the project path
// current at that moment.
void TMapMethodTable::PrepareTable(pdx::TTable& table) {
    if (!table.Active())
        table.SetDatabaseName(Database()->ProjectPath());
}

void TMapMethodTable::CreateTable() {
    // Any existing table file is dropped, so the table is rebuilt empty from the schema.
    PrepareTable(data_);
    if (data_.Exists())
        data_.DeleteTable();
    CreateTableFromSchema(data_, SchemaOf(kTableName));
}

void TMapMethodTable::OpenTable() {
    PrepareTable(data_);
    // A missing table file is made from the schema before the table is opened shared.
    if (!TableFileExists(Database()->ProjectPath(), data_))
        CreateTableFromSchema(data_, SchemaOf(kTableName));
    data_.SetExclusive(false);
    data_.Open();
}

bool TMapMethodTable::OpenExclusive() {
    PrepareTable(data_);
    return OpenExclusiveTable(data_);
}

void TMapMethodTable::CloseTable() {
    FlushTable();
    data_.Close();
}

void TMapMethodTable::FlushTable() {
    if (data_.Active())
        data_.FlushBuffers();
}

void TMapMethodTable::RefreshTable() {
    RereadTable(data_);
}

void TMapMethodTable::DeleteTable() {
    data_.Close();
    PrepareTable(data_);
    data_.DeleteTable();
}

// Mode is ignored. Returns true only when the model had no cache yet, so a second OpenMap of an
// open model returns false and leaves its cache as it is.
bool TMapMethodTable::OpenMap(std::int32_t mapId, int /*Mode*/) {
    return cache_.try_emplace(mapId).second;
}

void TMapMethodTable::CloseMap(std::int32_t mapId) {
    // Drops the model's cache; ReadMethodInfo then answers empty lists for it until it is opened
    // again.
    cache_.erase(mapId);
}

void TMapMethodTable::CreateMap(std::int32_t /*MapId*/) {}

bool TMapMethodTable::FindRow(std::int32_t mapId, std::uint16_t typeId) {
    // When found, data_ is left on that row, which the callers then edit, delete or read.
    return FindPrimaryKey(data_, {mapId, static_cast<int>(typeId)});
}

// Walks the primary index range of mapId in index order and loads TypeId and the blob of each row;
// MapId is left as a new record has it, for the caller to set.
std::vector<std::unique_ptr<TMapMethodInfo>> TMapMethodTable::ReadRows(pdx::TTable& table,
                                                                       std::int32_t mapId) {
    std::vector<std::unique_ptr<TMapMethodInfo>> rows;
    SelectIndex(table, "");
    table.SetRange({mapId}, {mapId});
    for (table.First(); !table.Eof(); table.Next()) {
        auto info = std::make_unique<TMapMethodInfo>();
        info->TypeId = static_cast<std::uint16_t>(table.FieldByName(kTypeIdField).AsInteger());
        plat::TMemoryStream bytes(table.FieldByName(kInfoField).AsBlob());
        info->LoadFromStream(&bytes);
        rows.push_back(std::move(info));
    }
    // The range is cancelled so later key searches on the table see every model again.
    table.CancelRange();
    return rows;
}

void TMapMethodTable::CopyMap(std::int32_t srcMapId, std::int32_t dstMapId) {
    // A second cursor on the same table file, so the walk does not move data_.
    pdx::TTable source;
    source.SetDatabaseName(data_.DatabaseName());
    source.SetTableName(kTableName);
    source.Open();
    // Read first, then write: the copies land in the table the range walks.
    std::vector<std::unique_ptr<TMapMethodInfo>> rows = ReadRows(source, srcMapId);
    source.Close();
    for (std::unique_ptr<TMapMethodInfo>& info : rows) {
        info->MapId = dstMapId;
        // Going through WriteMethodInfo means an empty list deletes a row instead of inserting
        // one, and the result stays cached only if the destination model was already open.
        WriteMethodInfo(info.get());
    }
}

void TMapMethodTable::DeleteMap(std::int32_t mapId) {
    SelectIndex(data_, "");
    // FindKey with only the model id finds any row of that model; rows are deleted one by one
    // until none is left.
    while (data_.FindKey({mapId}))
        data_.Delete();
}

void TMapMethodTable::ExportMap(std::int32_t mapId, std::int32_t newMapId,
                                std::int32_t /*Reserved*/, TDataTypesbaseAbstract* targetDatabase) {
    ExportRows(mapId, newMapId,
               ExportTargetTable<TMapMethodTableInterface>(
                   targetDatabase, &TDataTypesbaseInterface::GetMapMethodTable));
}

void TMapMethodTable::ExportRows(std::int32_t mapId, std::int32_t newMapId,
                                 TMapMethodTableInterface& target) {
    // All rows are read before the first write, so the target may be this same table.
    for (std::unique_ptr<TMapMethodInfo>& info : ReadRows(data_, mapId)) {
        info->MapId = newMapId;
        target.WriteMethodInfo(info.get());
    }
}

void TMapMethodTable::ReadMethodInfo(TMapMethodInfo* info) {
    if (info == nullptr)
        return;
    // The list is emptied first, so an unopened model or a missing row leaves Count at zero.
    info->SetCount(0);
    const auto model = cache_.find(info->MapId);
    if (model == cache_.end())
        return;
    TTypeCache& types = model->second;
    if (const auto cached = types.find(info->TypeId); cached != types.end()) {
        // The record size is the reader's: a list cached by a reader of
        // another size keeps its bytes but not that size.
        const std::uint16_t recordSize = info->RecordSize;
        info->Assign(cached->second.get());
        info->RecordSize = recordSize;
        return;
    }
    if (!FindRow(info->MapId, info->TypeId))
        return;
    plat::TMemoryStream bytes(data_.FieldByName(kInfoField).AsBlob());
    info->LoadFromStream(&bytes);
    // A list loaded from the table is cached as a copy, so later changes to the caller's info do
    // not reach the cache.
    auto copy = std::make_unique<TMapMethodInfo>();
    copy->Assign(info);
    types[info->TypeId] = std::move(copy);
}

void TMapMethodTable::WriteMethodInfo(TMapMethodInfo* info) {
    if (info == nullptr)
        return;
    // When this call opened the model, it closes it at the end, which drops the cache entry
    // refreshed below.
    const bool opened = OpenMap(info->MapId, 0);
    const bool found = FindRow(info->MapId, info->TypeId);
    // An empty list deletes the row, if there is one, instead of storing an empty blob.
    if (info->Count() > 0) {
        if (found) {
            data_.Edit();
        } else {
            data_.Insert();
            data_.FieldByName(kMapIdField).SetAsInteger(info->MapId);
            data_.FieldByName(kTypeIdField).SetAsInteger(info->TypeId);
        }
        data_.FieldByName(kInfoField).SetAsBlob(info->Bytes());
        data_.Post();
    } else if (found) {
        data_.Delete();
    }
    // operator[] creates the model's type map and the entry when either is absent.
    std::unique_ptr<TMapMethodInfo>& cached = cache_[info->MapId][info->TypeId];
    if (!cached)
        cached = std::make_unique<TMapMethodInfo>();
    cached->Assign(info);
    if (opened)
        CloseMap(info->MapId);
}

bool TMapMethodTable::VerifyTable(repair::TParadoxRepair& repairer) {
    PrepareTable(data_);
    return VerifyWithSchema(repairer, data_, SchemaOf(kTableName), false);
}

bool TMapMethodTable::RepairTable(repair::TParadoxRepair& repairer) {
    PrepareTable(data_);
    // Verify and repair differ only in the last flag passed to VerifyWithSchema.
    return VerifyWithSchema(repairer, data_, SchemaOf(kTableName), true);
}

} // namespace db50
