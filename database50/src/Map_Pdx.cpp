#include "db50/Map_Pdx.h"

#include "DateTimes.h"
#include "db50/ModuleServices.h"
#include "db50/PdxTools.h"
#include "db50/Released.h"
#include "db50/db_abs.h"

#include <array>
#include <cmath>
#include <limits>
#include <pdx/Errors.h>
#include <plat/Files.h>
#include <plat/Stream.h>
#include <plat/ui/UiHost.h>
#include <qarn/L_IdList.h>
#include <qarn/L_Identity.h>
#include <set>
#include <vector>

namespace db50 {

namespace {

constexpr char kMapIdField[] = "MAPID";
constexpr char kMethodIdField[] = "METHODID";
constexpr char kDescField[] = "DESC";
constexpr char kParentIdField[] = "PARENTID";
constexpr char kMapTypeField[] = "MAPTYPE";
constexpr char kLockedField[] = "LOCKED";
constexpr char kDbaseIdField[] = "DBASEID";
constexpr char kOrgMapIdField[] = "ORGMAPID";
constexpr char kImpDateField[] = "IMPDATE";
constexpr char kImpOrigField[] = "IMPORIG";
constexpr char kLastKidField[] = "LASTKID";

constexpr char kIndexField[] = "INDEX";
constexpr char kLongNameField[] = "LONGNAME";
constexpr char kShortNameField[] = "SHRTNAME";
constexpr char kStartField[] = "START";
constexpr char kStopField[] = "STOP";
constexpr char kOffsetField[] = "OFFSET";
constexpr char kCalcTypeField[] = "CALCTYPE";

constexpr char kParentIndex[] = "MAPPARNT";
constexpr char kMapTypeIndex[] = "MAPMTYPE";
constexpr char kOriginIndex[] = "MAPORGID";

constexpr int kPeriodCount = 5;
constexpr int kAnyMapType = -1;

// A model is opened for reading together with other readers only in mode 1;
// every other mode takes its header file for sole use.
constexpr int kSharedMode = 1;
constexpr int kSoleUseMode = 0;

// The stored offset: the entry's value in hundredths, rounded.
std::int32_t StoredOffset(double Offset) {
    const double hundredths = std::nearbyint(Offset * 100.0);
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    if (!(hundredths >= low))
        return std::numeric_limits<std::int32_t>::min();
    if (hundredths > high)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(hundredths);
}

void ReadPeriodEntry(pdx::TTable& Table, TPeriodEntry& Entry) {
    Entry.SetShortName(Table.FieldByName(kShortNameField).AsString());
    Entry.SetLongName(Table.FieldByName(kLongNameField).AsString());
    Entry.START = static_cast<std::uint8_t>(Table.FieldByName(kStartField).AsInteger());
    Entry.STOP = static_cast<std::uint8_t>(Table.FieldByName(kStopField).AsInteger());
    Entry.OFFSET = Table.FieldByName(kOffsetField).AsInteger() / 100.0;
    Entry.CALCTYPE = static_cast<std::uint8_t>(Table.FieldByName(kCalcTypeField).AsInteger());
}

void WritePeriodEntry(pdx::TTable& Table, const TPeriodEntry& Entry) {
    Table.FieldByName(kShortNameField).SetAsString(Entry.ShortName());
    Table.FieldByName(kLongNameField).SetAsString(Entry.LongName());
    Table.FieldByName(kStartField).SetAsInteger(Entry.START);
    Table.FieldByName(kStopField).SetAsInteger(Entry.STOP);
    Table.FieldByName(kOffsetField).SetAsInteger(StoredOffset(Entry.OFFSET));
    Table.FieldByName(kCalcTypeField).SetAsInteger(Entry.CALCTYPE);
}

// Keeps the window alive during a walk over the rows.
void ProcessPendingEvents() {
    plat::ui::UiHost().ProcessPendingEvents();
}

} // namespace

TMapTable::TMapTable(TDataTypesbaseAbstract* ADatabase) : TMapTableInterface(ADatabase) {
    MapData.SetTableName(kMapTableName);
    PeriodData.SetTableName(kPeriodTableName);
    Database()->RegisterTable(&MapData);
    Database()->RegisterTable(&PeriodData);
}

TMapTable::~TMapTable() {
    FreeMaps();
    MapData.Close();
    PeriodData.Close();
}

void TMapTable::PrepareTable(pdx::TTable& Table) {
    if (!Table.Active())
        Table.SetDatabaseName(Database()->ProjectPath());
}

// ---- table operations ------------------------------------------------------

void TMapTable::CreateTable() {
    for (pdx::TTable* table : {&MapData, &PeriodData}) {
        table->Close();
        PrepareTable(*table);
        if (table->Exists())
            table->DeleteTable();
        CreateTableFromSchema(*table, SchemaOf(table->TableName()));
    }
}

void TMapTable::OpenTable() {
    for (pdx::TTable* table : {&MapData, &PeriodData}) {
        PrepareTable(*table);
        table->SetExclusive(false);
        table->Open();
    }
}

bool TMapTable::OpenExclusive() {
    PrepareTable(MapData);
    if (!OpenExclusiveTable(MapData))
        return false;
    PrepareTable(PeriodData);
    return OpenExclusiveTable(PeriodData);
}

void TMapTable::CloseTable() {
    FlushTable();
    MapData.Close();
    PeriodData.Close();
}

void TMapTable::FlushTable() {
    for (pdx::TTable* table : {&MapData, &PeriodData})
        if (table->Active())
            table->FlushBuffers();
}

void TMapTable::RefreshTable() {
    RereadTable(MapData);
    RereadTable(PeriodData);
}

void TMapTable::DeleteTable() {
    for (pdx::TTable* table : {&MapData, &PeriodData}) {
        table->Close();
        PrepareTable(*table);
        table->DeleteTable();
    }
}

// ---- model objects ---------------------------------------------------------

bool TMapTable::OpenMap(std::int32_t MapId, int Mode) {
    if (OpenMaps.contains(MapId))
        return false;
    auto model = std::make_unique<TMapMapTable>(Database()->ProjectPath(), MapId);
    try {
        model->OpenMapInfo(Mode == kSharedMode);
    } catch (const plat::EFOpenError&) {
        if (OnLastError)
            OnLastError(kHeaderUnreadable);
        return false;
    }
    OpenMaps.emplace(MapId, std::move(model));
    return true;
}

void TMapTable::CloseMap(std::int32_t MapId) {
    OpenMaps.erase(MapId);
}

void TMapTable::FreeMaps() {
    OpenMaps.clear();
}

TMapMapTable* TMapTable::OpenModel(std::int32_t MapId) {
    const auto found = OpenMaps.find(MapId);
    return found == OpenMaps.end() ? nullptr : found->second.get();
}

// A model object for the length of one operation: the model is opened for
// sole use when it is not open yet, and closed again at the end.
class TMapTable::TModelUse {
public:
    TModelUse(TMapTable& Owner, std::int32_t MapId) : Owner(Owner), MapId(MapId) {}
    ~TModelUse() {
        if (OpenedHere)
            Owner.CloseMap(MapId);
    }
    TModelUse(const TModelUse&) = delete;
    TModelUse& operator=(const TModelUse&) = delete;

    // Whether the model is open now.
    bool Open() {
        if (Owner.OpenMaps.contains(MapId))
            return true;
        OpenedHere = Owner.OpenMap(MapId, kSoleUseMode);
        return OpenedHere;
    }

private:
    TMapTable& Owner;
    std::int32_t MapId;
    bool OpenedHere = false;
};

void TMapTable::CreateMap(std::int32_t /*MapId*/) {}

void TMapTable::CopyMap(std::int32_t /*SrcMapId*/, std::int32_t /*DstMapId*/) {}

std::filesystem::path TMapTable::ModelFile(std::int32_t MapId, const char* FileName) {
    const std::filesystem::path folder =
        plat::ResolveForCreate(Database()->ProjectPath() / ModelFolderName(MapId));
    return plat::ResolveForCreate(folder / FileName);
}

void TMapTable::DeleteMap(std::int32_t MapId) {
    if (FindMap(MapId))
        MapData.Delete();
    SelectIndex(PeriodData, "");
    while (PeriodData.FindKey({MapId}))
        PeriodData.Delete();
    for (const char* name : {kMapInfoFileName, kGroundInfoFileName}) {
        std::error_code ignored;
        std::filesystem::remove(ModelFile(MapId, name), ignored);
    }
}

void TMapTable::ExportMap(std::int32_t /*MapId*/, std::int32_t /*NewMapId*/,
                          std::int32_t /*Reserved*/, TDataTypesbaseAbstract* /*TargetDatabase*/) {
    throw plat::Exception("TMapTable.ExportMap: the target project's map table cannot be "
                          "reached from its project object yet");
}

void TMapTable::ExportPeriods(std::int32_t MapId, std::int32_t NewMapId,
                              TMapTableInterface& Target) {
    // A cursor of its own, so that writing into a target in this process
    // leaves the walk where it is.
    pdx::TTable cursor;
    cursor.SetDatabaseName(Database()->ProjectPath());
    cursor.SetTableName(kPeriodTableName);
    cursor.Open();
    TPeriodInfo periods{};
    bool any = false;
    cursor.SetRange({MapId}, {MapId});
    for (cursor.First(); !cursor.Eof(); cursor.Next()) {
        const std::int32_t index = cursor.FieldByName(kIndexField).AsInteger();
        if (index >= 0 && index < kPeriodCount) {
            ReadPeriodEntry(cursor, periods.Entries[index]);
            any = true;
        }
    }
    cursor.Close();
    if (!any)
        return;
    Target.SavePeriodInfo(NewMapId, periods);
    ProcessPendingEvents();
}

// ---- rows ------------------------------------------------------------------

bool TMapTable::FindMap(std::int32_t MapId) {
    SelectIndex(MapData, "");
    return MapData.FindKey({MapId});
}

bool TMapTable::MapExists(std::int32_t MapId) {
    return FindMap(MapId);
}

std::int32_t TMapTable::GetMethodId(std::int32_t MapId) {
    return FindMap(MapId) ? MapData.FieldByName(kMethodIdField).AsInteger() : 0;
}

bool TMapTable::HasMaps() {
    SelectIndex(MapData, "");
    return !MapData.IsEmpty();
}

void TMapTable::GetMapName(std::int32_t MapId, std::string& Name) {
    Name = FindMap(MapId) ? MapData.FieldByName(kDescField).AsString() : std::string();
}

std::int32_t TMapTable::GetParentId(std::int32_t MapId) {
    return FindMap(MapId) ? MapData.FieldByName(kParentIdField).AsInteger() : 0;
}

std::int32_t TMapTable::GetRootId(std::int32_t MapId) {
    std::int32_t root = 0;
    std::set<std::int32_t> seen;
    for (std::int32_t id = MapId; id != 0 && seen.insert(id).second;) {
        if (!FindMap(id))
            break;
        root = id;
        id = MapData.FieldByName(kParentIdField).AsInteger();
    }
    return root;
}

std::uint8_t TMapTable::GetMapType(std::int32_t MapId) {
    bool found = false;
    TReleased<TMapInfo> info(GetMapInfo(MapId, found));
    return info->MAPTYPE;
}

bool TMapTable::MapInfoFileExists(std::int32_t MapId) {
    return FindMap(MapId) && plat::ResolveExisting(Database()->ProjectPath() /
                                                   ModelFolderName(MapId) / kMapInfoFileName)
                                 .has_value();
}

bool TMapTable::IsMapLocked(std::int32_t MapId, std::string& Reason) {
    Reason.clear();
    TMapMapTable* model = OpenModel(MapId);
    return model == nullptr || model->GetLockReason(Reason);
}

std::int32_t TMapTable::GetLastKid(std::int32_t MapId) {
    return FindMap(MapId) ? MapData.FieldByName(kLastKidField).AsInteger() : 0;
}

void TMapTable::SetLastKid(std::int32_t MapId, std::int32_t Value) {
    if (!FindMap(MapId))
        return;
    MapData.Edit();
    MapData.FieldByName(kLastKidField).SetAsInteger(Value);
    MapData.Post();
    FlushTable();
}

qarn::TLongIntListCom* TMapTable::ReserveKidIds(std::int32_t MapId, std::int32_t Count) {
    if (Count < 1 || !FindMap(MapId))
        return nullptr;
    const std::int64_t last = MapData.FieldByName(kLastKidField).AsInteger();
    if (last - Count < std::numeric_limits<std::int32_t>::min())
        throw plat::Exception("The model " + std::to_string(MapId) + " has no kid ids left for " +
                              std::to_string(Count) + " kids");
    TReleased<qarn::TLongIntListCom> ids(new qarn::TLongIntListCom());
    ids->SetCapacity(Count);
    for (std::int32_t i = 1; i <= Count; ++i)
        ids->Add(static_cast<std::int32_t>(last - i));
    MapData.Edit();
    MapData.FieldByName(kLastKidField).SetAsInteger(static_cast<std::int32_t>(last - Count));
    MapData.Post();
    FlushTable();
    return ids.release();
}

// ---- adding and saving models ----------------------------------------------

std::int32_t TMapTable::InsertMapRow(const TMapInfo& MapInfo) {
    SelectIndex(MapData, "");
    // The id after the highest one; past the largest id the count starts
    // again from 1, and the inserts below skip the ids that are taken.
    std::int64_t next = 1;
    if (!MapData.IsEmpty()) {
        MapData.Last();
        next = std::int64_t{MapData.FieldByName(kMapIdField).AsInteger()} + 1;
    }
    if (next < 1 || next > std::numeric_limits<std::int32_t>::max())
        next = 1;
    auto id = static_cast<std::int32_t>(next);
    for (;;) {
        MapData.Insert();
        MapData.FieldByName(kMapIdField).SetAsInteger(id);
        WriteMapRow(MapInfo);
        MapData.FieldByName(kImpDateField).SetAsDateTime(MapInfo.IMPDATE);
        MapData.FieldByName(kLastKidField).SetAsInteger(0);
        try {
            MapData.Post();
            return id;
        } catch (const pdx::EDBEngineError& error) {
            MapData.Cancel();
            // The id is taken (by another session since our look, or after
            // the count started again).
            if (error.ErrorCode() != pdx::errKeyViolation)
                throw;
            ++id;
        }
    }
}

// The row's fields that the record sets, except the id, IMPDATE and LASTKID.
void TMapTable::WriteMapRow(const TMapInfo& MapInfo) {
    MapData.FieldByName(kMethodIdField).SetAsInteger(MapInfo.METHODID);
    MapData.FieldByName(kDescField).SetAsString(CutText(MapInfo.DESC, 45));
    MapData.FieldByName(kParentIdField).SetAsInteger(MapInfo.PARENTID);
    MapData.FieldByName(kMapTypeField).SetAsInteger(MapInfo.MAPTYPE);
    MapData.FieldByName(kLockedField).SetAsInteger(MapInfo.LOCKED);
    MapData.FieldByName(kDbaseIdField).SetAsInteger(MapInfo.DBASEID);
    MapData.FieldByName(kOrgMapIdField).SetAsInteger(MapInfo.ORGMAPID);
    MapData.FieldByName(kImpOrigField).SetAsInteger(MapInfo.IMPORIG);
}

std::int32_t TMapTable::AddMap(TMapInfo* MapInfo) {
    if (MapInfo == nullptr)
        throw plat::Exception("TMapTable.AddMap: no model record");
    const std::int32_t id = InsertMapRow(*MapInfo);
    TMapMapTable model(Database()->ProjectPath(), id);
    model.CreateMapInfoFile();
    model.BuildMapInfo(MapInfo);
    SavePeriodInfo(id, MapInfo->Periods);
    return id;
}

std::int32_t TMapTable::AddMapWithLastKid(TMapInfo* MapInfo, std::int32_t LastKid) {
    const std::int32_t id = AddMap(MapInfo);
    SetLastKid(id, LastKid);
    return id;
}

void TMapTable::SaveMapInfo(std::int32_t MapId, TMapInfo* MapInfo) {
    if (MapInfo == nullptr)
        return;
    TModelUse use(*this, MapId);
    if (!use.Open())
        return;
    if (FindMap(MapId)) {
        OpenModel(MapId)->BuildMapInfo(MapInfo);
        MapData.Edit();
        WriteMapRow(*MapInfo);
        MapData.FieldByName(kImpDateField)
            .SetAsDateTime(MapInfo->IMPDATE > 0.0 ? MapInfo->IMPDATE : kNoImportDate);
        MapData.Post();
        SavePeriodInfo(MapId, MapInfo->Periods);
    }
    FlushTable();
}

void TMapTable::MarkMapChanged(std::int32_t MapId) {
    TModelUse use(*this, MapId);
    if (!use.Open())
        return;
    bool found = false;
    TReleased<TMapInfo> info(GetMapInfo(MapId, found));
    info->CHADATE = NowDateTime();
    info->CHABY = CutText(qarn::Identity().UserName, 10);
    SaveMapInfo(MapId, info.get());
}

TMapInfo* TMapTable::GetMapInfo(std::int32_t MapId, bool& Found) {
    TModelUse use(*this, MapId);
    Found = use.Open();
    TReleased<TMapInfo> record(Found ? OpenModel(MapId)->ParseMapInfo() : nullptr);
    if (!record) {
        record.reset(new TMapInfo());
        record->MAPID = MapId;
    }
    // The row's fields win over the header file's copies.
    if (FindMap(MapId)) {
        record->DESC = MapData.FieldByName(kDescField).AsString();
        record->PARENTID = MapData.FieldByName(kParentIdField).AsInteger();
        record->MAPTYPE = static_cast<std::uint8_t>(MapData.FieldByName(kMapTypeField).AsInteger());
        record->LOCKED = static_cast<std::uint8_t>(MapData.FieldByName(kLockedField).AsInteger());
        record->METHODID =
            static_cast<std::int16_t>(MapData.FieldByName(kMethodIdField).AsInteger());
    }
    GetPeriodInfo(MapId, record->Periods);
    return record.release();
}

// ---- periods ---------------------------------------------------------------

bool TMapTable::GetPeriodInfo(std::int32_t MapId, TPeriodInfo& Periods) {
    Periods = TPeriodInfo{};
    std::array<bool, kPeriodCount> read{};
    bool any = false;
    SelectIndex(PeriodData, "");
    PeriodData.SetRange({MapId}, {MapId});
    for (PeriodData.First(); !PeriodData.Eof(); PeriodData.Next()) {
        const std::int32_t index = PeriodData.FieldByName(kIndexField).AsInteger();
        if (index < 0 || index >= kPeriodCount)
            continue;
        ReadPeriodEntry(PeriodData, Periods.Entries[index]);
        read[index] = true;
        any = true;
    }
    PeriodData.CancelRange();
    if (any && read == std::array<bool, kPeriodCount>{true, true, true, true, true})
        return true;
    TPeriodInfo defaults{};
    FillDefaultPeriods(defaults, GetMethodId(MapId));
    for (int i = 0; i < kPeriodCount; ++i)
        if (!read[i])
            Periods.Entries[i] = defaults.Entries[i];
    return any;
}

void TMapTable::SavePeriodInfo(std::int32_t MapId, const TPeriodInfo& Periods) {
    SelectIndex(PeriodData, "");
    for (int index = 0; index < kPeriodCount; ++index) {
        if (PeriodData.FindKey({MapId, index})) {
            PeriodData.Edit();
        } else {
            PeriodData.Insert();
            PeriodData.FieldByName(kMapIdField).SetAsInteger(MapId);
            PeriodData.FieldByName(kIndexField).SetAsInteger(index);
        }
        WritePeriodEntry(PeriodData, Periods.Entries[index]);
        PeriodData.Post();
    }
}

// ---- ground model ----------------------------------------------------------

void TMapTable::SaveGroundInfo(std::int32_t MapId, TGroundInfo* GroundInfo) {
    if (GroundInfo == nullptr)
        return;
    plat::TFileStream file(ModelFile(MapId, kGroundInfoFileName), plat::fmCreate);
    file.SetPosition(0);
    file.SetSize(0);
    GroundInfo->SaveToStream(file);
}

TGroundInfo* TMapTable::LoadGroundInfo(std::int32_t MapId) {
    TReleased<TGroundInfo> info(new TGroundInfo(MapId));
    const auto fileName = plat::ResolveExisting(Database()->ProjectPath() / ModelFolderName(MapId) /
                                                kGroundInfoFileName);
    if (fileName) {
        plat::TFileStream file(*fileName, plat::fmOpenRead | plat::fmShareDenyWrite);
        info->LoadFromStream(file);
    }
    return info.release();
}

// ---- tree lists ------------------------------------------------------------

TMapList* TMapTable::ListRange(const std::string& IndexName, std::int32_t Key, int MapType) {
    TReleased<TMapList> list(new TMapList());
    SelectIndex(MapData, IndexName);
    MapData.SetRange({Key}, {Key});
    for (MapData.First(); !MapData.Eof(); MapData.Next()) {
        if (MapType == kAnyMapType || MapData.FieldByName(kMapTypeField).AsInteger() == MapType) {
            auto item = std::make_unique<TMapListItem>();
            item->MapId = MapData.FieldByName(kMapIdField).AsInteger();
            item->Name = CutText(MapData.FieldByName(kDescField).AsString(), 45);
            list->Add(item.release());
        }
        ProcessPendingEvents();
    }
    MapData.CancelRange();
    return list.release();
}

TMapList* TMapTable::GetChildren(std::int32_t ParentId) {
    return ListRange(kParentIndex, ParentId, kAnyMapType);
}

TMapList* TMapTable::GetFolders(std::int32_t ParentId) {
    return ListRange(kParentIndex, ParentId, mtFolder);
}

TMapList* TMapTable::GetModels(std::int32_t ParentId) {
    return ListRange(kParentIndex, ParentId, mtModel);
}

TMapList* TMapTable::GetTopMaps() {
    return ListRange(kMapTypeIndex, mtTopMap, kAnyMapType);
}

qarn::TLongIntListCom* TMapTable::GetMapTreeIds(std::int32_t ParentId) {
    TReleased<qarn::TLongIntListCom> ids(new qarn::TLongIntListCom());
    std::set<std::int32_t> seen{ParentId};
    // Pre-order without recursion: each entry's children are listed in
    // MAPPARNT order and stacked in reverse, so the first child is walked next.
    std::vector<std::int32_t> pending{ParentId};
    while (!pending.empty()) {
        const std::int32_t parent = pending.back();
        pending.pop_back();
        if (parent != ParentId)
            ids->Add(parent);
        TReleased<TMapList> children(GetChildren(parent));
        for (int i = children->Count() - 1; i >= 0; --i) {
            const std::int32_t child = children->GetItem(i)->MapId;
            if (seen.insert(child).second)
                pending.push_back(child);
        }
    }
    return ids.release();
}

void TMapTable::GetMapFullName(std::int32_t MapId, std::string& Name) {
    GetMapName(GetRootId(MapId), Name);
    if (GetMapType(MapId) == mtModel) {
        std::string parent;
        GetMapName(GetParentId(MapId), parent);
        Name = parent + " - " + Name;
    }
    std::string own;
    GetMapName(MapId, own);
    Name = own + " - " + Name;
}

// ---- imports ---------------------------------------------------------------

std::int32_t TMapTable::ProjectDatabaseId() {
    try {
        pdx::TTable identity;
        identity.SetDatabaseName(Database()->ProjectPath());
        identity.SetTableName("DBID");
        identity.Open();
        identity.First();
        return identity.Eof() ? 0 : identity.FieldByName("DBASEID").AsInteger();
    } catch (const std::exception&) {
        return 0;
    }
}

std::int32_t TMapTable::FindImportedMap(std::int32_t DbaseId, std::int32_t OrgMapId,
                                        double ImpDate) {
    if (DbaseId == ProjectDatabaseId())
        return OrgMapId;
    std::int32_t result = 0;
    SelectIndex(MapData, kOriginIndex);
    MapData.SetRange({DbaseId, OrgMapId}, {DbaseId, OrgMapId});
    for (MapData.First(); !MapData.Eof(); MapData.Next()) {
        result = MapData.FieldByName(kMapIdField).AsInteger();
        try {
            if (MapData.FieldByName(kImpDateField).AsDateTime() == ImpDate)
                break;
        } catch (const std::exception&) {
            MapData.Edit();
            MapData.FieldByName(kImpDateField).SetAsDateTime(kNoImportDate);
            MapData.Post();
        }
        ProcessPendingEvents();
    }
    MapData.CancelRange();
    return result;
}

// ---- verify and repair -----------------------------------------------------

bool TMapTable::VerifyTables(repair::TParadoxRepair& Repairer) {
    PrepareTable(MapData);
    PrepareTable(PeriodData);
    const bool map = VerifyWithSchema(Repairer, MapData, SchemaOf(kMapTableName), false);
    const bool period = VerifyWithSchema(Repairer, PeriodData, SchemaOf(kPeriodTableName), false);
    return map && period;
}

bool TMapTable::RepairTables(repair::TParadoxRepair& Repairer) {
    PrepareTable(MapData);
    PrepareTable(PeriodData);
    const bool map = VerifyWithSchema(Repairer, MapData, SchemaOf(kMapTableName), true);
    const bool period = VerifyWithSchema(Repairer, PeriodData, SchemaOf(kPeriodTableName), true);
    return map && period;
}

} // namespace db50
