#include "db50/Top_Pdx.h"

#include "ElmTableTools.h"
#include "db50/GenInfo.h"
#include "db50/PdxTools.h"

#include <algorithm>
#include <psql/Query.h>
#include <qarn/L_Busy.h>
#include <qarn/L_IdList.h>
#include <repair/ParadoxRepair.h>
#include <string>

namespace db50 {

namespace {

constexpr char kMapElm[] = "MAPELM";
constexpr char kElement[] = "ELEMENT";
constexpr char kByElement[] = "MAPELME";
constexpr char kByGeometry[] = "MAPELMG";
constexpr char kByOrigin[] = "ELEMENTO";

constexpr char kMapId[] = "MAPID";
constexpr char kElmId[] = "ELMID";
constexpr char kGeoId[] = "GEOID";
constexpr char kGroupId[] = "GROUPID";
constexpr char kElmType[] = "ELMTYPE";
constexpr char kFirstKid[] = "FIRSTKID";
constexpr char kKidCount[] = "KIDCNT";
constexpr char kShortName[] = "SHNAME";
constexpr char kLongName[] = "LGNAME";
constexpr char kExternal[] = "EXTERNAL";
constexpr char kDatabaseId[] = "DBASEID";
constexpr char kOrgElmId[] = "ORGELMID";

void WriteNames(pdx::TTable& Table, const TElementRec& Rec) {
    Table.FieldByName(kShortName).SetAsString(CutText(Rec.ShortName, 10));
    Table.FieldByName(kLongName).SetAsString(CutText(Rec.LongName, 45));
    Table.FieldByName(kExternal).SetAsString(CutText(Rec.External, 10));
}

qarn::TLongIntListCom* NewIdList(const std::vector<std::int32_t>& Ids) {
    auto* list = new qarn::TLongIntListCom;
    list->BeginUpdate();
    for (std::int32_t id : Ids)
        list->Add(id);
    list->EndUpdate();
    return list;
}

} // namespace

TTopTable::TTopTable(TDataTypesbaseAbstract* ADatabase) : TTopTableInterface(ADatabase) {
    MapElmTable.SetTableName(kMapElm);
    ElementTable.SetTableName(kElement);
    Database()->RegisterTable(&MapElmTable);
    Database()->RegisterTable(&ElementTable);
}

TTopTable::~TTopTable() {
    FreeKeyCounter();
    if (WalkTable)
        WalkTable->Close();
    MapElmTable.Close();
    ElementTable.Close();
}

void TTopTable::CreateTable() {
    RowsChanged();
    elmtools::Recreate(MapElmTable, *Database());
    elmtools::Recreate(ElementTable, *Database());
}

void TTopTable::OpenTable() {
    elmtools::OpenShared(MapElmTable, *Database());
    elmtools::OpenShared(ElementTable, *Database());
}

bool TTopTable::OpenExclusive() {
    // The walking cursor would hold MAPELM open shared.
    if (WalkTable)
        WalkTable->Close();
    elmtools::Prepare(MapElmTable, *Database());
    elmtools::Prepare(ElementTable, *Database());
    return OpenExclusiveTable(MapElmTable) && OpenExclusiveTable(ElementTable);
}

void TTopTable::CloseTable() {
    FlushTable();
    FreeKeyCounter();
    if (WalkTable)
        WalkTable->Close();
    MapElmTable.Close();
    ElementTable.Close();
    RowsChanged();
}

void TTopTable::FlushTable() {
    elmtools::Flush(MapElmTable);
    elmtools::Flush(ElementTable);
}

// Rereads what another process wrote; the cached kid ranges go with it.
void TTopTable::RefreshTable() {
    elmtools::Refresh(MapElmTable);
    elmtools::Refresh(ElementTable);
    RowsChanged();
}

void TTopTable::DeleteTable() {
    CloseTable();
    elmtools::Drop(MapElmTable, *Database());
    elmtools::Drop(ElementTable, *Database());
}

bool TTopTable::OpenMap(std::int32_t MapId, int /*Mode*/) {
    FirstElement(MapId);
    return true;
}

void TTopTable::CloseMap(std::int32_t /*MapId*/) {}

void TTopTable::CreateMap(std::int32_t /*MapId*/) {}

void TTopTable::CopyMap(std::int32_t SrcMapId, std::int32_t DstMapId) {
    qarn::BeginBusy();
    try {
        // Read first, then write: the copies land in the table the range walks.
        const std::vector<TElmTopRec> rows = ReadModelRows(Walker(), SrcMapId);
        for (TElmTopRec rec : rows) {
            rec.MapId = DstMapId;
            SaveElementRow(rec);
            qarn::ProcessPendingMessages();
        }
    } catch (...) {
        qarn::EndBusy();
        throw;
    }
    qarn::EndBusy();
}

void TTopTable::DeleteMap(std::int32_t MapId) {
    psql::TQuery query;
    query.SetDatabaseName(Database()->ProjectPath());
    query.Add("DELETE FROM " + std::string(kMapElm) + " WHERE " + kMapId + " = " +
              std::to_string(MapId));
    query.ExecSQL();
    KidIndexes.erase(MapId);
    if (IterMapId == MapId) {
        IterIds.clear();
        IterIndex = 0;
    }
}

// The element table writes the topology of an export itself.
void TTopTable::ExportMap(std::int32_t, std::int32_t, std::int32_t, TDataTypesbaseAbstract*) {}

bool TTopTable::FindRow(std::int32_t MapId, std::int32_t ElmId) {
    SelectIndex(MapElmTable, "");
    return MapElmTable.FindKey({MapId, ElmId});
}

bool TTopTable::FindElement(std::int32_t ElmId) {
    SelectIndex(ElementTable, "");
    return ElementTable.FindKey({ElmId});
}

void TTopTable::ReadRow(pdx::TTable& Table, TElmTopRec& Rec) {
    Rec.MapId = Table.FieldByName(kMapId).AsInteger();
    Rec.ElmId = Table.FieldByName(kElmId).AsInteger();
    Rec.GeoId = Table.FieldByName(kGeoId).AsInteger();
    Rec.GroupId = Table.FieldByName(kGroupId).AsInteger();
    Rec.ItemType = static_cast<std::uint16_t>(Table.FieldByName(kElmType).AsInteger());
    Rec.FirstKidId = Table.FieldByName(kFirstKid).AsInteger();
    Rec.KidCount = Table.FieldByName(kKidCount).AsInteger();
}

void TTopTable::SaveElementRow(const TElmTopRec& Rec) {
    // Whether the row's kid range (as a walk sees it) changes.
    bool kidsChange = Rec.KidCount != 0;
    if (FindRow(Rec.MapId, Rec.ElmId)) {
        TElmTopRec stored;
        ReadRow(MapElmTable, stored);
        kidsChange = (stored.GeoId != 0) != (Rec.GeoId != 0) ||
                     stored.FirstKidId != Rec.FirstKidId || stored.KidCount != Rec.KidCount;
        MapElmTable.Edit();
    } else {
        MapElmTable.Insert();
        MapElmTable.FieldByName(kMapId).SetAsInteger(Rec.MapId);
        MapElmTable.FieldByName(kElmId).SetAsInteger(Rec.ElmId);
    }
    MapElmTable.FieldByName(kGeoId).SetAsInteger(Rec.GeoId);
    MapElmTable.FieldByName(kGroupId).SetAsInteger(Rec.GroupId);
    MapElmTable.FieldByName(kElmType).SetAsInteger(static_cast<std::int16_t>(Rec.ItemType));
    MapElmTable.FieldByName(kFirstKid).SetAsInteger(Rec.FirstKidId);
    MapElmTable.FieldByName(kKidCount).SetAsInteger(Rec.KidCount);
    try {
        MapElmTable.Post();
    } catch (...) {
        MapElmTable.Cancel();
        throw;
    }
    if (kidsChange)
        KidIndexes.erase(Rec.MapId);
}

void TTopTable::ReadElementRow(std::int32_t MapId, std::int32_t ElmId, TElmTopRec& Rec) {
    const std::int32_t id = ElmId < 0 ? FindKidParent(MapId, ElmId) : ElmId;
    Rec = {};
    if (FindRow(MapId, id) && MapElmTable.FieldByName(kGeoId).AsInteger() != 0)
        ReadRow(MapElmTable, Rec);
    // A kid keeps its own id in its container's row; a kid of no container
    // reads as zeros like any missing row.
    if (id != 0 && Rec.ElmId == id)
        Rec.ElmId = ElmId;
}

bool TTopTable::RowExists(std::int32_t MapId, std::int32_t ElmId) {
    return FindRow(MapId, ElmId);
}

void TTopTable::DeleteElementRow(std::int32_t MapId, std::int32_t ElmId) {
    if (FindRow(MapId, ElmId)) {
        MapElmTable.Delete();
        KidIndexes.erase(MapId);
    }
}

std::int32_t TTopTable::AddElementInfo(const TElementRec& Rec) {
    return elmtools::InsertUnderNextId(ElementTable, kElmId,
                                       [&] { WriteNames(ElementTable, Rec); });
}

void TTopTable::SaveElementInfo(std::int32_t ElmId, const TElementRec& Rec) {
    if (FindElement(ElmId)) {
        ElementTable.Edit();
    } else {
        ElementTable.Insert();
        ElementTable.FieldByName(kElmId).SetAsInteger(ElmId);
    }
    WriteNames(ElementTable, Rec);
    try {
        ElementTable.Post();
    } catch (...) {
        ElementTable.Cancel();
        throw;
    }
}

void TTopTable::ReadElementInfo(std::int32_t ElmId, TElementRec& Rec) {
    Rec = {};
    if (!FindElement(ElmId))
        return;
    Rec.ShortName = ElementTable.FieldByName(kShortName).AsString();
    Rec.LongName = ElementTable.FieldByName(kLongName).AsString();
    Rec.External = ElementTable.FieldByName(kExternal).AsString();
}

bool TTopTable::ElementInfoExists(std::int32_t ElmId) {
    return FindElement(ElmId);
}

void TTopTable::GetOrigin(std::int32_t ElmId, std::int32_t& DatabaseId, std::int32_t& OrgElmId) {
    DatabaseId = 0;
    OrgElmId = 0;
    if (!FindElement(ElmId))
        return;
    DatabaseId = ElementTable.FieldByName(kDatabaseId).AsInteger();
    OrgElmId = ElementTable.FieldByName(kOrgElmId).AsInteger();
}

void TTopTable::SetOrigin(std::int32_t ElmId, std::int32_t DatabaseId, std::int32_t OrgElmId) {
    if (!FindElement(ElmId))
        return;
    ElementTable.Edit();
    ElementTable.FieldByName(kDatabaseId).SetAsInteger(DatabaseId);
    ElementTable.FieldByName(kOrgElmId).SetAsInteger(OrgElmId);
    ElementTable.Post();
}

pdx::TTable& TTopTable::Walker() {
    if (!WalkTable)
        WalkTable = std::make_unique<pdx::TTable>();
    if (!WalkTable->Active()) {
        WalkTable->SetDatabaseName(MapElmTable.DatabaseName());
        WalkTable->SetTableName(kMapElm);
        // It reads beside this object's own open, also an exclusive one.
        WalkTable->SetJoinProcessOpen(true);
        WalkTable->Open();
    }
    return *WalkTable;
}

std::vector<TElmTopRec> TTopTable::ReadModelRows(pdx::TTable& Table, std::int32_t MapId) {
    std::vector<TElmTopRec> rows;
    SelectIndex(Table, "");
    elmtools::TRange range(Table, {MapId}, {MapId});
    for (; !Table.Eof(); Table.Next()) {
        if (Table.FieldByName(kGeoId).AsInteger() != 0) {
            TElmTopRec rec;
            ReadRow(Table, rec);
            rows.push_back(rec);
        }
        qarn::ProcessPendingMessages();
    }
    return rows;
}

std::int32_t TTopTable::FirstElement(std::int32_t MapId) {
    IterMapId = MapId;
    IterIndex = 0;
    IterIds.clear();
    const std::vector<TElmTopRec> rows = ReadModelRows(MapElmTable, MapId);
    IterIds.reserve(rows.size());
    for (const TElmTopRec& rec : rows)
        IterIds.push_back(rec.ElmId);
    KidIndexOf(MapId, &rows);
    return static_cast<std::int32_t>(IterIds.size());
}

bool TTopTable::NextElement(TElmTopRec& Rec) {
    if (IterIndex >= IterIds.size())
        return false;
    ReadElementRow(IterMapId, IterIds[IterIndex], Rec);
    ++IterIndex;
    return true;
}

std::int32_t TTopTable::GetElementCount(std::int32_t MapId) {
    return FirstElement(MapId);
}

qarn::TLongIntListCom* TTopTable::GetKidIds(std::int32_t MapId, std::int32_t ElmId) {
    TElmTopRec rec;
    ReadElementRow(MapId, ElmId, rec);
    std::vector<std::int32_t> ids;
    for (std::int32_t i = 0; i < rec.KidCount; ++i)
        ids.push_back(rec.FirstKidId - i);
    return NewIdList(ids);
}

const TTopTable::TKidIndex& TTopTable::KidIndexOf(std::int32_t MapId,
                                                  const std::vector<TElmTopRec>* Rows) {
    if (Rows == nullptr) {
        if (const auto known = KidIndexes.find(MapId); known != KidIndexes.end())
            return known->second;
    }
    // The model's rows are read on a cursor of their own, so that a lookup
    // never disturbs a walk of the table.
    std::vector<TElmTopRec> read;
    if (Rows == nullptr) {
        read = ReadModelRows(Walker(), MapId);
        Rows = &read;
    }
    TKidIndex index;
    for (const TElmTopRec& rec : *Rows)
        if (rec.KidCount != 0)
            index.InElementOrder.push_back(
                {rec.FirstKidId - rec.KidCount, rec.FirstKidId, rec.ElmId});
    index.ByHigh = index.InElementOrder;
    std::sort(index.ByHigh.begin(), index.ByHigh.end(),
              [](const TKidRange& A, const TKidRange& B) { return A.High < B.High; });
    for (std::size_t i = 0; i < index.ByHigh.size(); ++i) {
        const TKidRange& range = index.ByHigh[i];
        if (range.Low > range.High || (i > 0 && range.Low < index.ByHigh[i - 1].High))
            index.Overlapping = true;
    }
    return KidIndexes[MapId] = std::move(index);
}

std::int32_t TTopTable::FindKidParent(std::int32_t MapId, std::int32_t KidId) {
    const TKidIndex& index = KidIndexOf(MapId, nullptr);
    const auto holds = [KidId](const TKidRange& R) { return R.Low < KidId && KidId <= R.High; };
    if (index.Overlapping) {
        // Damaged ranges: the first container in element order wins.
        for (const TKidRange& range : index.InElementOrder)
            if (holds(range))
                return range.ElmId;
        return 0;
    }
    const auto found =
        std::lower_bound(index.ByHigh.begin(), index.ByHigh.end(), KidId,
                         [](const TKidRange& R, std::int32_t Id) { return R.High < Id; });
    return found != index.ByHigh.end() && holds(*found) ? found->ElmId : 0;
}

std::int32_t TTopTable::GeoRefCount(std::int32_t GeoId) {
    elmtools::Prepare(MapElmTable, *Database());
    return CountKeyRecords(MapElmTable, GeoId, kByGeometry);
}

qarn::TLongIntListCom* TTopTable::GetElementMaps(std::int32_t ElmId) {
    pdx::TTable& table = Walker();
    SelectIndex(table, kByElement);
    std::vector<std::int32_t> maps;
    {
        elmtools::TRange range(table, {ElmId}, {ElmId});
        for (; !table.Eof(); table.Next())
            maps.push_back(table.FieldByName(kMapId).AsInteger());
    }
    SelectIndex(table, "");
    return NewIdList(maps);
}

qarn::TLongIntListCom* TTopTable::GetGroupElements(std::int32_t MapId, std::int32_t GroupId) {
    std::vector<std::int32_t> ids;
    for (const TElmTopRec& rec : ReadModelRows(Walker(), MapId))
        if (rec.GroupId == GroupId)
            ids.push_back(rec.ElmId);
    return NewIdList(ids);
}

void TTopTable::MoveGroupElements(std::int32_t MapId, std::int32_t FromGroup,
                                  std::int32_t ToGroup) {
    qarn::TLongIntListCom* ids = GetGroupElements(MapId, FromGroup);
    for (int i = 0; i < ids->Count(); ++i)
        SetRowGroup(MapId, ids->Get(i), ToGroup);
    ids->Release();
}

void TTopTable::SetRowGroup(std::int32_t MapId, std::int32_t ElmId, std::int32_t GroupId) {
    if (!FindRow(MapId, ElmId))
        return;
    MapElmTable.Edit();
    MapElmTable.FieldByName(kGroupId).SetAsInteger(GroupId);
    MapElmTable.Post();
}

std::int32_t TTopTable::LocalIdOf(std::int32_t OwnDatabaseId, std::int32_t DatabaseId,
                                  std::int32_t OrgElmId) {
    if (DatabaseId == OwnDatabaseId)
        return OrgElmId;
    if (DatabaseId == 0 || OrgElmId == 0)
        return 0;
    SelectIndex(ElementTable, kByOrigin);
    const bool found = ElementTable.FindKey({DatabaseId, OrgElmId});
    const std::int32_t id = found ? ElementTable.FieldByName(kElmId).AsInteger() : 0;
    SelectIndex(ElementTable, "");
    return id;
}

std::int32_t TTopTable::RenumberKids(std::int32_t MapId) {
    std::int32_t next = 0;
    for (TElmTopRec rec : ReadModelRows(Walker(), MapId)) {
        if (rec.KidCount <= 0)
            continue;
        rec.FirstKidId = next - 1;
        next -= rec.KidCount;
        SaveElementRow(rec);
    }
    return next;
}

bool TTopTable::CheckKidNumbering(std::int32_t MapId, std::int32_t LastKid) {
    std::vector<std::pair<std::int32_t, std::int32_t>> ranges; // FirstKidId, KidCount
    for (const TElmTopRec& rec : ReadModelRows(Walker(), MapId))
        if (rec.KidCount >= 1)
            ranges.emplace_back(rec.FirstKidId, rec.KidCount);
    if (ranges.empty())
        return true;
    std::sort(ranges.begin(), ranges.end());
    const auto& [lowestFirst, lowestCount] = ranges.front();
    if (lowestFirst - lowestCount < LastKid - 1 || ranges.back().first >= 0)
        return false;
    for (std::size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].first - ranges[i].second < ranges[i - 1].first)
            return false;
    return true;
}

void TTopTable::Purge() {
    elmtools::Prepare(MapElmTable, *Database());
    SelectIndex(ElementTable, "");
    ElementTable.CancelRange();
    ElementTable.First();
    while (!ElementTable.Eof()) {
        const std::int32_t id = ElementTable.FieldByName(kElmId).AsInteger();
        if (CountKeyRecords(MapElmTable, id, kByElement) == 0)
            ElementTable.Delete(); // moves on to the next row
        else
            ElementTable.Next();
        qarn::ProcessPendingMessages();
    }
}

bool TTopTable::Verify(repair::TParadoxRepair& Repair) {
    CloseTable();
    elmtools::Prepare(MapElmTable, *Database());
    elmtools::Prepare(ElementTable, *Database());
    const bool mapElm = VerifyWithSchema(Repair, MapElmTable, SchemaOf(kMapElm), true);
    const bool element = VerifyWithSchema(Repair, ElementTable, SchemaOf(kElement), true);
    return mapElm && element;
}

bool TTopTable::Regenerate(repair::TParadoxRepair& Repair) {
    OpenTable();
    const bool element = Repair.RegenerateTable(ElementTable);
    const bool mapElm = Repair.RegenerateTable(MapElmTable);
    RowsChanged();
    return element && mapElm;
}

} // namespace db50
