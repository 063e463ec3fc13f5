#include "db50/Ctl_Pdx.h"

#include "db50/Grp_Pdx.h"
#include "db50/PdxTools.h"
#include "db50/db_abs.h"

#include <algorithm>
#include <cstdint>
#include <pdx/Errors.h>
#include <plat/Exceptions.h>
#include <psql/Query.h>
#include <qarn/L_IdList.h>
#include <qarn/SafeClass.h>
#include <repair/ParadoxRepair.h>

namespace db50 {

namespace {

constexpr char kMapIdField[] = "MAPID";
constexpr char kCatIdField[] = "CATID";
constexpr char kGrpIdField[] = "GRPID";
constexpr char kElmIdField[] = "ELMID";
constexpr char kDescField[] = "DESC";
constexpr char kDatabaseIdField[] = "DBASEID";
constexpr char kOrgCatIdField[] = "ORGCATID";
constexpr char kLevelFields[5][6] = {"DBA_0", "DBA_1", "DBA_2", "DBA_3", "DBA_4"};
constexpr char kCategoryOriginIndex[] = "CATEGORO";
constexpr char kMapCatByCategoryIndex[] = "MAPCATC";
constexpr char kControlByGroupIndex[] = "CONTROLG";
constexpr std::size_t kNameLength = 45;

void ReadControlRow(pdx::TTable& Table, TControlInfo& Info) {
    Info.MapId = Table.FieldByName(kMapIdField).AsInteger();
    Info.CategoryId = Table.FieldByName(kCatIdField).AsInteger();
    Info.GroupId = Table.FieldByName(kGrpIdField).AsInteger();
    Info.ItemId = Table.FieldByName(kElmIdField).AsInteger();
    Info.DescriptionLines = Table.FieldByName(kDescField).MemoLines();
    for (std::size_t i = 0; i < Info.Levels.size(); ++i)
        Info.Levels[i] = Table.FieldByName(kLevelFields[i]).AsInteger();
}

void* IdObject(std::int32_t Id) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(Id));
}

bool IsKeyViolation(const pdx::EDBEngineError& Error) {
    return Error.ErrorCode() == pdx::errKeyViolation;
}

// Walks the rows of Table whose leading key fields equal Prefix in the
// selected index, and takes the range away again however the walk ends.
class TKeyRange {
public:
    TKeyRange(pdx::TTable& ATable, const pdx::TKey& Prefix) : Table(ATable) {
        Table.SetRange(Prefix, Prefix);
    }
    ~TKeyRange() { Table.CancelRange(); }
    TKeyRange(const TKeyRange&) = delete;
    TKeyRange& operator=(const TKeyRange&) = delete;

private:
    pdx::TTable& Table;
};

// Selects an index for a while; the primary index is selected again however
// the work ends.
class TIndexUse {
public:
    TIndexUse(pdx::TTable& ATable, const std::string& IndexName) : Table(ATable) {
        SelectIndex(Table, IndexName);
    }
    ~TIndexUse() {
        try {
            SelectIndex(Table, "");
        } catch (...) {
            // The next operation selects its index itself.
        }
    }
    TIndexUse(const TIndexUse&) = delete;
    TIndexUse& operator=(const TIndexUse&) = delete;

private:
    pdx::TTable& Table;
};

} // namespace

TCtlTable::TCtlTable(TDataTypesbaseAbstract* ADatabase) : TCtlTableInterface(ADatabase) {
    Category.SetTableName(kCategoryTable);
    MapCat.SetTableName(kMapCatTable);
    Control.SetTableName(kControlTable);
    Database()->RegisterTable(&Category);
    Database()->RegisterTable(&MapCat);
    Database()->RegisterTable(&Control);
}

TCtlTable::~TCtlTable() {
    Iteration.reset();
    Control.Close();
    MapCat.Close();
    Category.Close();
}

void TCtlTable::Prepare(pdx::TTable& Table) {
    if (!Table.Active())
        Table.SetDatabaseName(Database()->ProjectPath());
}

void TCtlTable::CreateTable() {
    for (pdx::TTable* table : {&Category, &MapCat, &Control}) {
        Prepare(*table);
        if (table->Exists())
            table->DeleteTable();
        CreateTableFromSchema(*table, SchemaOf(table->TableName()));
    }
}

void TCtlTable::OpenTable() {
    for (pdx::TTable* table : {&Category, &MapCat, &Control}) {
        Prepare(*table);
        if (!TableFileExists(Database()->ProjectPath(), *table))
            CreateTableFromSchema(*table, SchemaOf(table->TableName()));
        table->SetExclusive(false);
        table->Open();
    }
}

bool TCtlTable::OpenExclusive() {
    for (pdx::TTable* table : {&Category, &MapCat, &Control}) {
        Prepare(*table);
        if (!OpenExclusiveTable(*table))
            return false;
    }
    return true;
}

void TCtlTable::CloseTable() {
    Iteration.reset();
    FlushTable();
    for (pdx::TTable* table : {&Category, &MapCat, &Control}) {
        table->Close();
        table->SetExclusive(false);
    }
}

void TCtlTable::FlushTable() {
    for (pdx::TTable* table : {&Category, &MapCat, &Control})
        if (table->Active())
            table->FlushBuffers();
}

void TCtlTable::RefreshTable() {
    for (pdx::TTable* table : {&MapCat, &Category, &Control})
        RereadTable(*table);
}

void TCtlTable::DeleteTable() {
    CloseTable();
    for (pdx::TTable* table : {&Category, &MapCat, &Control}) {
        Prepare(*table);
        table->DeleteTable();
    }
}

// ---------------------------------------------------------------------------
// Models

std::vector<std::int32_t> TCtlTable::MapCategoryIds(std::int32_t MapId) {
    std::vector<std::int32_t> ids;
    SelectIndex(MapCat, "");
    TKeyRange range(MapCat, {MapId});
    for (MapCat.First(); !MapCat.Eof(); MapCat.Next())
        ids.push_back(MapCat.FieldByName(kCatIdField).AsInteger());
    return ids;
}

std::vector<std::unique_ptr<TControlInfo>> TCtlTable::ReadControlValues(const pdx::TKey& Prefix) {
    // Every row is read before any is written: the copies may land in the
    // range being walked.
    std::vector<std::unique_ptr<TControlInfo>> values;
    SelectIndex(Control, "");
    TKeyRange range(Control, Prefix);
    for (Control.First(); !Control.Eof(); Control.Next()) {
        auto info = std::make_unique<TControlInfo>();
        ReadControlRow(Control, *info);
        values.push_back(std::move(info));
    }
    return values;
}

void TCtlTable::CopyMap(std::int32_t SrcMapId, std::int32_t DstMapId) {
    if (SrcMapId == DstMapId)
        return;
    for (const std::int32_t catId : MapCategoryIds(SrcMapId))
        AddMapCategory(DstMapId, catId);
    for (std::unique_ptr<TControlInfo>& info : ReadControlValues({SrcMapId})) {
        info->MapId = DstMapId;
        AddControlValue(info.get());
    }
}

void TCtlTable::DeleteMap(std::int32_t MapId) {
    for (const char* table : {kMapCatTable, kControlTable}) {
        psql::TQuery query;
        query.SetDatabaseName(Database()->ProjectPath());
        query.Add(std::string("DELETE FROM ") + table + " WHERE " + kMapIdField + " = " +
                  std::to_string(MapId));
        query.ExecSQL();
    }
}

void TCtlTable::ExportMap(std::int32_t /*MapId*/, std::int32_t /*NewMapId*/,
                          std::int32_t /*Reserved*/, TDataTypesbaseAbstract* /*TargetDatabase*/) {
    throw plat::Exception("TCtlTable.ExportMap: the target project's control-value table "
                          "cannot be reached from its project object yet");
}

std::int32_t TCtlTable::FindExportTarget(std::int32_t CatId, int Mode, TCtlTable& Target) {
    std::string name;
    GetCategoryName(CatId, name);
    if (Mode == 0) {
        const std::int32_t ownId = OwnDatabaseId();
        std::int32_t targetId = Target.TranslateCategoryId(ownId, CatId);
        if (targetId == 0)
            targetId = Target.AddCategory(name);
        Target.SetCategoryOrigin(targetId, ownId, CatId);
        return targetId;
    }
    SelectIndex(Category, "");
    const bool found = Category.FindKey({CatId});
    const std::int32_t databaseId = found ? Category.FieldByName(kDatabaseIdField).AsInteger() : 0;
    const std::int32_t orgCatId = found ? Category.FieldByName(kOrgCatIdField).AsInteger() : 0;
    if (Mode == 1) {
        if (orgCatId != 0 && databaseId == Target.OwnDatabaseId() &&
            Target.CategoryExists(orgCatId))
            return orgCatId;
        return Target.AddCategory(name);
    }
    std::int32_t targetId = Target.TranslateCategoryId(databaseId, orgCatId);
    if (targetId == 0) {
        targetId = Target.AddCategory(name);
        Target.SetCategoryOrigin(targetId, databaseId, orgCatId);
    }
    return targetId;
}

void TCtlTable::ExportControlValues(std::int32_t MapId, std::int32_t NewMapId, int Mode,
                                    TCtlTable& Target) {
    if (!ItemIdMapper || !GroupIdMapper)
        throw plat::Exception("TCtlTable.ExportMap: the item and group id mappers are not set");
    for (const std::int32_t catId : MapCategoryIds(MapId)) {
        const std::int32_t targetId = FindExportTarget(catId, Mode, Target);
        Target.AddMapCategory(NewMapId, targetId);
        for (std::unique_ptr<TControlInfo>& info : ReadControlValues({MapId, catId})) {
            info->CategoryId = targetId;
            info->MapId = NewMapId;
            info->ItemId = ItemIdMapper(info->ItemId);
            info->GroupId = GroupIdMapper(info->GroupId);
            Target.AddControlValue(info.get());
        }
    }
}

// ---------------------------------------------------------------------------
// Categories

std::int32_t TCtlTable::ProposeCategoryId() {
    SelectIndex(Category, "");
    Category.Last();
    const std::int32_t last =
        Category.IsEmpty() ? 0 : Category.FieldByName(kCatIdField).AsInteger();
    return std::max(last + 1, 1);
}

std::int32_t TCtlTable::AddCategory(const std::string& Name) {
    const std::string name = CutText(Name, kNameLength);
    std::int32_t id = ProposeCategoryId();
    // Another session may take the id between the look and the insert: the
    // next id is tried then, but only for a taken key and only so often.
    for (int attempt = 1;; ++attempt, ++id) {
        Category.Insert();
        try {
            Category.FieldByName(kCatIdField).SetAsInteger(id);
            Category.FieldByName(kDescField).SetAsString(name);
            Category.Post();
            return id;
        } catch (const pdx::EDBEngineError& error) {
            Category.Cancel();
            if (!IsKeyViolation(error) || attempt >= kCategoryInsertAttempts)
                throw;
        }
    }
}

bool TCtlTable::CategoryExists(std::int32_t CatId) {
    SelectIndex(Category, "");
    return Category.FindKey({CatId});
}

void TCtlTable::DeleteCategory(std::int32_t CatId) {
    if (CategoryExists(CatId))
        Category.Delete();
}

void TCtlTable::GetCategoryName(std::int32_t CatId, std::string& Name) {
    Name.clear();
    if (CategoryExists(CatId))
        Name = CutText(Category.FieldByName(kDescField).AsString(), kNameLength);
}

void TCtlTable::SetCategoryName(std::int32_t CatId, const std::string& Name) {
    if (!CategoryExists(CatId))
        return;
    Category.Edit();
    Category.FieldByName(kDescField).SetAsString(CutText(Name, kNameLength));
    Category.Post();
}

void TCtlTable::SetCategoryOrigin(std::int32_t CatId, std::int32_t DatabaseId,
                                  std::int32_t OrgCatId) {
    if (!CategoryExists(CatId))
        return;
    Category.Edit();
    Category.FieldByName(kDatabaseIdField).SetAsInteger(DatabaseId);
    Category.FieldByName(kOrgCatIdField).SetAsInteger(OrgCatId);
    Category.Post();
}

std::int32_t TCtlTable::OwnDatabaseId() {
    if (!ProjectDatabaseId)
        throw plat::Exception("TCtlTable: the project's identity number is not connected");
    return ProjectDatabaseId();
}

std::int32_t TCtlTable::TranslateCategoryId(std::int32_t DatabaseId, std::int32_t OrgCatId) {
    if (DatabaseId == OwnDatabaseId())
        return OrgCatId;
    // A category without an origin came from nowhere: it matches no row, not
    // even another category whose origin was written as zeros.
    if (DatabaseId == 0 || OrgCatId == 0)
        return 0;
    TIndexUse index(Category, kCategoryOriginIndex);
    return Category.FindKey({DatabaseId, OrgCatId}) ? Category.FieldByName(kCatIdField).AsInteger()
                                                    : 0;
}

void TCtlTable::AddMapCategory(std::int32_t MapId, std::int32_t CatId) {
    SelectIndex(MapCat, "");
    if (MapCat.FindKey({MapId, CatId}))
        return;
    MapCat.Insert();
    try {
        MapCat.FieldByName(kMapIdField).SetAsInteger(MapId);
        MapCat.FieldByName(kCatIdField).SetAsInteger(CatId);
        MapCat.Post();
    } catch (...) {
        MapCat.Cancel();
        throw;
    }
}

void TCtlTable::DeleteMapCategory(std::int32_t MapId, std::int32_t CatId) {
    SelectIndex(MapCat, "");
    if (MapCat.FindKey({MapId, CatId}))
        MapCat.Delete();
    SelectIndex(Control, "");
    TKeyRange range(Control, {MapId, CatId});
    for (Control.First(); !Control.Eof();)
        Control.Delete();
}

bool TCtlTable::HasCategories(std::int32_t MapId) {
    SelectIndex(MapCat, "");
    if (MapId == 0)
        return !MapCat.IsEmpty();
    return MapCat.FindKey({MapId});
}

qarn::TZtStringList* TCtlTable::NamedCategories(const std::vector<std::int32_t>& CatIds) {
    auto* list = new qarn::TZtStringList();
    try {
        for (const std::int32_t catId : CatIds) {
            std::string name;
            GetCategoryName(catId, name);
            list->AddObject(name, IdObject(catId));
        }
    } catch (...) {
        list->Release();
        throw;
    }
    return list;
}

qarn::TZtStringList* TCtlTable::GetMapCategories(std::int32_t MapId) {
    return NamedCategories(MapCategoryIds(MapId));
}

qarn::TZtStringList* TCtlTable::GetGroupCategories(std::int32_t MapId, std::int32_t GrpId) {
    std::vector<std::int32_t> catIds;
    {
        TIndexUse index(Control, kControlByGroupIndex);
        TKeyRange range(Control, {MapId, GrpId});
        for (Control.First(); !Control.Eof(); Control.Next()) {
            const std::int32_t catId = Control.FieldByName(kCatIdField).AsInteger();
            if (catIds.empty() || catIds.back() != catId)
                catIds.push_back(catId);
        }
    }
    return NamedCategories(catIds);
}

// ---------------------------------------------------------------------------
// Control values

bool TCtlTable::ItemInGroup(std::int32_t MapId, std::int32_t GrpId, std::int32_t ElmId) {
    if (!ItemGroupOf || GroupTable == nullptr)
        throw plat::Exception("TCtlTable: the item and group tables are not connected");
    return GroupTable->IsSubGroupOf(MapId, ItemGroupOf(MapId, ElmId), GrpId);
}

bool TCtlTable::FindControl(std::int32_t MapId, std::int32_t CatId, std::int32_t GrpId,
                            std::int32_t ElmId) {
    SelectIndex(Control, "");
    return Control.FindKey({MapId, CatId, GrpId, ElmId});
}

void TCtlTable::WriteControl(const TControlInfo& Info) {
    try {
        Control.FieldByName(kDescField).SetMemoLines(Info.DescriptionLines);
        for (std::size_t i = 0; i < Info.Levels.size(); ++i)
            Control.FieldByName(kLevelFields[i]).SetAsInteger(Info.Levels[i]);
        Control.Post();
    } catch (...) {
        Control.Cancel();
        throw;
    }
}

void TCtlTable::AddControlValue(const TControlInfo* Info) {
    if (Info == nullptr || FindControl(Info->MapId, Info->CategoryId, Info->GroupId, Info->ItemId))
        return;
    Control.Insert();
    Control.FieldByName(kMapIdField).SetAsInteger(Info->MapId);
    Control.FieldByName(kCatIdField).SetAsInteger(Info->CategoryId);
    Control.FieldByName(kGrpIdField).SetAsInteger(Info->GroupId);
    Control.FieldByName(kElmIdField).SetAsInteger(Info->ItemId);
    WriteControl(*Info);
}

void TCtlTable::SaveControlValue(const TControlInfo* Info) {
    if (Info == nullptr)
        return;
    if (FindControl(Info->MapId, Info->CategoryId, Info->GroupId, Info->ItemId)) {
        Control.Edit();
        WriteControl(*Info);
        return;
    }
    AddControlValue(Info);
}

void TCtlTable::DeleteControlValue(std::int32_t MapId, std::int32_t CatId, std::int32_t GrpId,
                                   std::int32_t ElmId) {
    if (FindControl(MapId, CatId, GrpId, ElmId))
        Control.Delete();
}

bool TCtlTable::ControlValueExists(std::int32_t MapId, std::int32_t CatId, std::int32_t GrpId,
                                   std::int32_t ElmId) {
    return FindControl(MapId, CatId, GrpId, ElmId) && ItemInGroup(MapId, GrpId, ElmId);
}

TControlInfo* TCtlTable::GetControlValue(std::int32_t MapId, std::int32_t CatId, std::int32_t GrpId,
                                         std::int32_t ElmId) {
    if (ElmId < 0 || !FindControl(MapId, CatId, GrpId, ElmId))
        return nullptr;
    auto info = std::make_unique<TControlInfo>();
    ReadControlRow(Control, *info);
    if (!ItemInGroup(MapId, GrpId, ElmId))
        return nullptr;
    return info.release();
}

void TCtlTable::DeleteItemControlValues(std::int32_t MapId, std::int32_t ElmId) {
    // No index leads with the item: the model's rows are walked.
    SelectIndex(Control, "");
    TKeyRange range(Control, {MapId});
    for (Control.First(); !Control.Eof();) {
        if (Control.FieldByName(kElmIdField).AsInteger() == ElmId)
            Control.Delete();
        else
            Control.Next();
    }
}

void TCtlTable::DeleteGroupControlValues(std::int32_t MapId, std::int32_t GrpId) {
    TIndexUse index(Control, kControlByGroupIndex);
    TKeyRange range(Control, {MapId, GrpId});
    for (Control.First(); !Control.Eof();)
        Control.Delete();
}

qarn::TLongIntListCom* TCtlTable::GetCategoryItemIds(std::int32_t MapId, std::int32_t CatId,
                                                     std::int32_t GrpId) {
    std::vector<std::int32_t> elmIds;
    {
        SelectIndex(Control, "");
        TKeyRange range(Control, {MapId, CatId, GrpId});
        for (Control.First(); !Control.Eof(); Control.Next())
            elmIds.push_back(Control.FieldByName(kElmIdField).AsInteger());
    }
    auto* list = new qarn::TLongIntListCom();
    try {
        for (const std::int32_t elmId : elmIds)
            if (ItemInGroup(MapId, GrpId, elmId))
                list->Add(elmId);
    } catch (...) {
        list->Release();
        throw;
    }
    return list;
}

std::int32_t TCtlTable::CountCategoryControlValues(std::int32_t MapId, std::int32_t CatId) {
    SelectIndex(Control, "");
    TKeyRange range(Control, {MapId, CatId});
    return static_cast<std::int32_t>(Control.RecordCount());
}

std::int32_t TCtlTable::FirstControlValue(std::int32_t MapId) {
    auto iteration = std::make_unique<pdx::TTable>();
    iteration->SetDatabaseName(Database()->ProjectPath());
    iteration->SetTableName(kControlTable);
    iteration->Open();
    SelectIndex(*iteration, "");
    iteration->SetRange({MapId}, {MapId});
    iteration->First();
    Iteration = std::move(iteration);
    return static_cast<std::int32_t>(Iteration->RecordCount());
}

bool TCtlTable::NextControlValue(TControlInfo& Info) {
    if (!Iteration || Iteration->Eof())
        return false;
    TControlInfo value;
    // Rows whose item no longer lies in or above their group are passed over.
    for (;;) {
        ReadControlRow(*Iteration, value);
        if (ItemInGroup(value.MapId, value.GroupId, value.ItemId))
            break;
        Iteration->Next();
        if (Iteration->Eof())
            return false;
    }
    Iteration->Next();
    Info.Assign(&value);
    return true;
}

void TCtlTable::EndControlValues() {
    Iteration.reset();
}

// ---------------------------------------------------------------------------
// Verify and repair

bool TCtlTable::VerifyTables(repair::TParadoxRepair& Repairer) {
    Iteration.reset();
    bool usable = true;
    for (pdx::TTable* table : {&MapCat, &Category, &Control}) {
        Prepare(*table);
        usable = VerifyWithSchema(Repairer, *table, SchemaOf(table->TableName()), true) && usable;
    }
    return usable;
}

void TCtlTable::PackCategories() {
    SelectIndex(Category, "");
    TIndexUse index(MapCat, kMapCatByCategoryIndex);
    for (Category.First(); !Category.Eof();) {
        if (MapCat.FindKey({Category.FieldByName(kCatIdField).AsInteger()}))
            Category.Next();
        else
            Category.Delete();
    }
}

bool TCtlTable::RegenerateTables(repair::TParadoxRepair& Repairer) {
    bool regenerated = true;
    for (pdx::TTable* table : {&Category, &MapCat, &Control})
        regenerated = Repairer.RegenerateTable(*table) && regenerated;
    return regenerated;
}

} // namespace db50
