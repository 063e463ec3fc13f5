/*
 * Keeps three Paradox tables together: categories, the links from a map to its categories, and
 * control values keyed by map, category, group and item. Each table is prepared, created, opened,
 * flushed, closed, verified and regenerated as a set. Copy and export first read a key range into
 * memory, then write it back under new ids; export also resolves categories in the target project
 * and maps item and group ids through callbacks. Lookups of single control values filter out rows
 * whose item no longer belongs to the group; this uses the ItemGroupOf and GroupTable hooks, which
 * must be set first. FirstControlValue opens a separate cursor in iteration_, which
 * NextControlValue advances; EndControlValues, CloseTable, VerifyTables and the destructor drop
 * it.
 */
#include "db50/Ctl_Pdx.h"

#include "ExportTarget.h"
#include "contracts/db50/db_abs.h"
#include "db50/Grp_Pdx.h"
#include "db50/PdxTools.h"
#include <pdx/Errors.h>
#include <plat/Exceptions.h>
#include <psql/Query.h>
#include <qarn/L_IdList.h>
#include <qarn/SafeClass.h>
#include <repair/ParadoxRepair.h>

#include <algorithm>
#include <cstdint>

namespace db50 {

namespace {

constexpr char kMapIdField[] = "MAPID";
constexpr char kCatIdField[] = "CATID";
constexpr char kGrpIdField[] = "GRPID";
constexpr char kElmIdField[] = "ELMID";
constexpr char kDescField[] = "DESC";
constexpr char kDatabaseIdField[] = "DBASEID";
constexpr char kOrgCatIdField[] = "ORGCATID";
// Five level fields, DBA_0 to DBA_4; each name has five characters plus the terminator, hence the
// width of 6.
constexpr char kLevelFields[5][6] = {"DBA_0", "DBA_1", "DBA_2", "DBA_3", "DBA_4"};
// Secondary index of the category table, looked up with the key {database id, origin category id}.
constexpr char kCategoryOriginIndex[] = "CATEGORO";
// Secondary index of the map-category table, looked up with a category id alone, so it must lead
// with the category.
constexpr char kMapCatByCategoryIndex[] = "MAPCATC";
// Secondary index of the control table, searched with the prefix {map, group}.
constexpr char kControlByGroupIndex[] = "CONTROLG";
// Category names are cut to this length both when written and when read.
constexpr std::size_t kNameLength = 45;

// Copies the current row of the given table; Levels must have no more entries than the five names
// in kLevelFields.
void ReadControlRow(pdx::TTable& table, TControlInfo& info) {
    info.MapId = table.FieldByName(kMapIdField).AsInteger();
    info.CategoryId = table.FieldByName(kCatIdField).AsInteger();
    info.GroupId = table.FieldByName(kGrpIdField).AsInteger();
    info.ItemId = table.FieldByName(kElmIdField).AsInteger();
    info.DescriptionLines = table.FieldByName(kDescField).MemoLines();
    for (std::size_t i = 0; i < info.Levels.size(); ++i)
        info.Levels[i] = table.FieldByName(kLevelFields[i]).AsInteger();
}

// Only key violations let AddCategory try the next id; any other engine error is rethrown.
bool IsKeyViolation(const pdx::EDBEngineError& error) {
    return error.ErrorCode() == pdx::errKeyViolation;
}

// Walks the rows of Table whose leading key fields equal Prefix in the
// selected index, and takes the range away again however the walk ends.
class TKeyRange {
public:
    // Lower and upper bounds are the same prefix, so the range spans every row whose leading
    // fields equal it; for example {7} on the control table's primary index covers every row of
    // map 7.
    TKeyRange(pdx::TTable& table, const pdx::TKey& prefix) : table_(table) {
        table_.SetRange(prefix, prefix);
    }
    ~TKeyRange() { table_.CancelRange(); }
    TKeyRange(const TKeyRange&) = delete;
    TKeyRange& operator=(const TKeyRange&) = delete;

private:
    pdx::TTable& table_;
};

// Selects an index for a while; the primary index is selected again however
// the work ends.
class TIndexUse {
public:
    TIndexUse(pdx::TTable& table, const std::string& indexName) : table_(table) {
        SelectIndex(table_, indexName);
    }
    // Errors are swallowed because a destructor that throws while an exception is unwinding would
    // end the program.
    ~TIndexUse() {
        try {
            SelectIndex(table_, "");
        } catch (...) {
            // The next operation selects its index itself.
        }
    }
    TIndexUse(const TIndexUse&) = delete;
    TIndexUse& operator=(const TIndexUse&) = delete;

private:
    pdx::TTable& table_;
};

} // namespace

// Each table gets only its name here; Prepare gives it the project path later, when it is not yet
// open.
TCtlTable::TCtlTable(TTableDatabase* database) : TZtTableBase(database) {
    category_.SetTableName(kCategoryTable);
    mapCat_.SetTableName(kMapCatTable);
    control_.SetTableName(kControlTable);
    Database()->RegisterTable(&category_);
    Database()->RegisterTable(&mapCat_);
    Database()->RegisterTable(&control_);
}

// The iteration cursor on the control table is dropped before the shared tables close.
TCtlTable::~TCtlTable() {
    iteration_.reset();
    control_.Close();
    mapCat_.Close();
    category_.Close();
}

// Only an inactive table is given the project path, so an open table keeps the folder it was
// opened from.
void TCtlTable::Prepare(pdx::TTable& table) {
    if (!table.Active())
        table.SetDatabaseName(Database()->ProjectPath());
}

// Any existing table is deleted and rebuilt from its schema, so all rows in the three tables are
// lost.
void TCtlTable::CreateTable() {
    for (pdx::TTable* table : {&category_, &mapCat_, &control_}) {
        Prepare(*table);
        if (table->Exists())
            table->DeleteTable();
        CreateTableFromSchema(*table, SchemaOf(table->TableName()));
    }
}

// A missing table file is created empty from its schema, then every table is opened in shared
// mode.
void TCtlTable::OpenTable() {
    for (pdx::TTable* table : {&category_, &mapCat_, &control_}) {
        Prepare(*table);
        if (!TableFileExists(Database()->ProjectPath(), *table))
            CreateTableFromSchema(*table, SchemaOf(table->TableName()));
        table->SetExclusive(false);
        table->Open();
    }
}

// Stops and returns false at the first table that cannot be opened exclusively.
bool TCtlTable::OpenExclusive() {
    for (pdx::TTable* table : {&category_, &mapCat_, &control_}) {
        Prepare(*table);
        if (!OpenExclusiveTable(*table))
            return false;
    }
    return true;
}

// Pending buffers are flushed before closing; the exclusive flag is cleared so a later plain open
// is shared.
void TCtlTable::CloseTable() {
    iteration_.reset();
    FlushTable();
    for (pdx::TTable* table : {&category_, &mapCat_, &control_}) {
        table->Close();
        table->SetExclusive(false);
    }
}

void TCtlTable::FlushTable() {
    for (pdx::TTable* table : {&category_, &mapCat_, &control_})
        if (table->Active())
            table->FlushBuffers();
}

void TCtlTable::RefreshTable() {
    for (pdx::TTable* table : {&mapCat_, &category_, &control_})
        RereadTable(*table);
}

void TCtlTable::DeleteTable() {
    CloseTable();
    for (pdx::TTable* table : {&category_, &mapCat_, &control_}) {
        Prepare(*table);
        table->DeleteTable();
    }
}

// ---------------------------------------------------------------------------
// Models

std::vector<std::int32_t> TCtlTable::MapCategoryIds(std::int32_t mapId) {
    // The map-category primary index leads with the map, so the range {mapId} yields the map's
    // categories in index order.
    std::vector<std::int32_t> ids;
    SelectIndex(mapCat_, "");
    TKeyRange range(mapCat_, {mapId});
    for (mapCat_.First(); !mapCat_.Eof(); mapCat_.Next())
        ids.push_back(mapCat_.FieldByName(kCatIdField).AsInteger());
    return ids;
}

std::vector<std::unique_ptr<TControlInfo>> TCtlTable::ReadControlValues(const pdx::TKey& prefix) {
    // Every row is read before any is written: the copies may land in the
    // range being walked.
    std::vector<std::unique_ptr<TControlInfo>> values;
    // The control table's primary index is map, category, group, item; callers pass a prefix of
    // one or two of these fields.
    SelectIndex(control_, "");
    TKeyRange range(control_, prefix);
    for (control_.First(); !control_.Eof(); control_.Next()) {
        auto info = std::make_unique<TControlInfo>();
        ReadControlRow(control_, *info);
        values.push_back(std::move(info));
    }
    return values;
}

// Copying a map onto itself would add nothing, because AddMapCategory and AddControlValue skip
// keys that already exist; copying onto a map that already has rows merges into it.
void TCtlTable::CopyMap(std::int32_t srcMapId, std::int32_t dstMapId) {
    if (srcMapId == dstMapId)
        return;
    for (const std::int32_t catId : MapCategoryIds(srcMapId))
        AddMapCategory(dstMapId, catId);
    for (std::unique_ptr<TControlInfo>& info : ReadControlValues({srcMapId})) {
        info->MapId = dstMapId;
        AddControlValue(info.get());
    }
}

// Only the link and control rows of the map are deleted by SQL; its categories stay until
// PackCategories drops those no map links to.
void TCtlTable::DeleteMap(std::int32_t mapId) {
    for (const char* table : {kMapCatTable, kControlTable}) {
        psql::TQuery query;
        query.SetDatabaseName(Database()->ProjectPath());
        query.Add(std::string("DELETE FROM ") + table + " WHERE " + kMapIdField + " = " +
                  std::to_string(mapId));
        query.ExecSQL();
    }
}

void TCtlTable::ExportMap(std::int32_t mapId, std::int32_t newMapId, std::int32_t mode,
                          TDataTypesbaseAbstract* targetDatabase) {
    ExportControlValues(
        mapId, newMapId, mode,
        ExportTargetTable<TCtlTable>(targetDatabase, &TDataTypesbaseInterface::GetCtlTable));
}

// Each category created for an export is recorded in ExportJournal when one is attached.
std::int32_t TCtlTable::AddExportedCategory(TCtlTable& target, const std::string& name) {
    const std::int32_t id = target.AddCategory(name);
    if (ExportJournal != nullptr)
        ExportJournal->CategoryIds.push_back(id);
    return id;
}

// Mode 0 looks up this project's own category in the target by (own id, catId); with own id 12 and
// catId 5 it finds or creates the target category and stamps its origin (12, 5). Mode 1 reuses the
// stored origin only if it points into the target and still exists; otherwise it makes a new
// category with no origin. Any other mode translates the stored origin and creates a category with
// that origin if none matches.
std::int32_t TCtlTable::FindExportTarget(std::int32_t catId, int mode, TCtlTable& target) {
    std::string name;
    GetCategoryName(catId, name);
    if (mode == 0) {
        const std::int32_t ownId = OwnDatabaseId();
        std::int32_t targetId = target.TranslateCategoryId(ownId, catId);
        if (targetId == 0)
            targetId = AddExportedCategory(target, name);
        target.SetCategoryOrigin(targetId, ownId, catId);
        return targetId;
    }
    SelectIndex(category_, "");
    const bool found = category_.FindKey({catId});
    // A category missing here leaves origin (0, 0); unless the target's own id is 0, the
    // translation below matches nothing and a new category is made.
    const std::int32_t databaseId = found ? category_.FieldByName(kDatabaseIdField).AsInteger() : 0;
    const std::int32_t orgCatId = found ? category_.FieldByName(kOrgCatIdField).AsInteger() : 0;
    if (mode == 1) {
        if (orgCatId != 0 && databaseId == target.OwnDatabaseId() &&
            target.CategoryExists(orgCatId))
            return orgCatId;
        return AddExportedCategory(target, name);
    }
    std::int32_t targetId = target.TranslateCategoryId(databaseId, orgCatId);
    if (targetId == 0) {
        targetId = AddExportedCategory(target, name);
        target.SetCategoryOrigin(targetId, databaseId, orgCatId);
    }
    return targetId;
}

void TCtlTable::ExportControlValues(std::int32_t mapId, std::int32_t newMapId, int mode,
                                    TCtlTable& target) {
    // Both mappers are checked before any row is written, so a missing mapper leaves the target
    // unchanged.
    if (!ItemIdMapper || !GroupIdMapper)
        throw plat::Exception("TCtlTable.ExportMap: the item and group id mappers are not set");
    for (const std::int32_t catId : MapCategoryIds(mapId)) {
        const std::int32_t targetId = FindExportTarget(catId, mode, target);
        target.AddMapCategory(newMapId, targetId);
        for (std::unique_ptr<TControlInfo>& info : ReadControlValues({mapId, catId})) {
            info->CategoryId = targetId;
            info->MapId = newMapId;
            info->ItemId = ItemIdMapper(info->ItemId);
            info->GroupId = GroupIdMapper(info->GroupId);
            target.AddControlValue(info.get());
        }
    }
}

// ---------------------------------------------------------------------------
// Categories

std::int32_t TCtlTable::ProposeCategoryId() {
    // The last row of the primary index holds the highest id: 41 gives 42, and an empty table
    // gives 1. The max with 1 keeps the proposal positive when the last id is zero or negative.
    SelectIndex(category_, "");
    category_.Last();
    const std::int32_t last =
        category_.IsEmpty() ? 0 : category_.FieldByName(kCatIdField).AsInteger();
    return std::max(last + 1, 1);
}

std::int32_t TCtlTable::AddCategory(const std::string& givenName) {
    const std::string name = CutText(givenName, kNameLength);
    std::int32_t id = ProposeCategoryId();
    // Another session may take the id between the look and the insert: the
    // next id is tried then, but only for a taken key and only so often.
    for (int attempt = 1;; ++attempt, ++id) {
        category_.Insert();
        try {
            category_.FieldByName(kCatIdField).SetAsInteger(id);
            category_.FieldByName(kDescField).SetAsString(name);
            category_.Post();
            return id;
        } catch (const pdx::EDBEngineError& error) {
            // The insert is cancelled before a retry or rethrow, so the table is not left in
            // insert state.
            category_.Cancel();
            if (!IsKeyViolation(error) || attempt >= kCategoryInsertAttempts)
                throw;
        }
    }
}

// A successful lookup leaves category_ on the row, which Delete, Edit and the field reads that
// follow rely on.
bool TCtlTable::CategoryExists(std::int32_t catId) {
    return FindPrimaryKey(category_, {catId});
}

void TCtlTable::DeleteCategory(std::int32_t catId) {
    if (CategoryExists(catId))
        category_.Delete();
}

// A missing category yields an empty name.
void TCtlTable::GetCategoryName(std::int32_t catId, std::string& name) {
    name.clear();
    if (CategoryExists(catId))
        name = CutText(category_.FieldByName(kDescField).AsString(), kNameLength);
}

void TCtlTable::SetCategoryName(std::int32_t catId, const std::string& name) {
    if (!CategoryExists(catId))
        return;
    category_.Edit();
    category_.FieldByName(kDescField).SetAsString(CutText(name, kNameLength));
    category_.Post();
}

// An unknown category is silently left alone.
void TCtlTable::SetCategoryOrigin(std::int32_t catId, std::int32_t databaseId,
                                  std::int32_t orgCatId) {
    if (!CategoryExists(catId))
        return;
    category_.Edit();
    category_.FieldByName(kDatabaseIdField).SetAsInteger(databaseId);
    category_.FieldByName(kOrgCatIdField).SetAsInteger(orgCatId);
    category_.Post();
}

// ProjectDatabaseId is a callback that must be connected before any export or translation.
std::int32_t TCtlTable::OwnDatabaseId() {
    if (!ProjectDatabaseId)
        throw plat::Exception("TCtlTable: the project's identity number is not connected");
    return ProjectDatabaseId();
}

// An origin in this project needs no lookup: (own id, 9) translates straight to 9.
std::int32_t TCtlTable::TranslateCategoryId(std::int32_t databaseId, std::int32_t orgCatId) {
    if (databaseId == OwnDatabaseId())
        return orgCatId;
    // A category without an origin came from nowhere: it matches no row, not
    // even another category whose origin was written as zeros.
    if (databaseId == 0 || orgCatId == 0)
        return 0;
    // The origin index is selected only for this lookup; TIndexUse switches back to the primary
    // index afterwards.
    TIndexUse index(category_, kCategoryOriginIndex);
    return category_.FindKey({databaseId, orgCatId})
               ? category_.FieldByName(kCatIdField).AsInteger()
               : 0;
}

// An existing link is left as it is; a failed post cancels the insert before rethrowing.
void TCtlTable::AddMapCategory(std::int32_t mapId, std::int32_t catId) {
    SelectIndex(mapCat_, "");
    if (mapCat_.FindKey({mapId, catId}))
        return;
    mapCat_.Insert();
    try {
        mapCat_.FieldByName(kMapIdField).SetAsInteger(mapId);
        mapCat_.FieldByName(kCatIdField).SetAsInteger(catId);
        mapCat_.Post();
    } catch (...) {
        mapCat_.Cancel();
        throw;
    }
}

// Removing the link also removes every control value under map and category; the loop has no Next
// because Delete moves to the following row in the range.
void TCtlTable::DeleteMapCategory(std::int32_t mapId, std::int32_t catId) {
    SelectIndex(mapCat_, "");
    if (mapCat_.FindKey({mapId, catId}))
        mapCat_.Delete();
    SelectIndex(control_, "");
    TKeyRange range(control_, {mapId, catId});
    for (control_.First(); !control_.Eof();)
        control_.Delete();
}

// A map id of 0 asks whether any map has categories at all.
bool TCtlTable::HasCategories(std::int32_t mapId) {
    SelectIndex(mapCat_, "");
    if (mapId == 0)
        return !mapCat_.IsEmpty();
    return mapCat_.FindKey({mapId});
}

// The caller owns the returned list; if a name lookup throws, the list is released and not
// returned.
qarn::TZtStringList* TCtlTable::NamedCategories(const std::vector<std::int32_t>& catIds) {
    auto* list = new qarn::TZtStringList();
    try {
        for (const std::int32_t catId : catIds) {
            std::string name;
            GetCategoryName(catId, name);
            list->AddWithId(name, catId);
        }
    } catch (...) {
        list->Release();
        throw;
    }
    return list;
}

qarn::TZtStringList* TCtlTable::GetMapCategories(std::int32_t mapId) {
    return NamedCategories(MapCategoryIds(mapId));
}

// Only adjacent repeats are collapsed, so a category appears once only if the index keeps its rows
// next to each other.
qarn::TZtStringList* TCtlTable::GetGroupCategories(std::int32_t mapId, std::int32_t grpId) {
    std::vector<std::int32_t> catIds;
    {
        TIndexUse index(control_, kControlByGroupIndex);
        TKeyRange range(control_, {mapId, grpId});
        for (control_.First(); !control_.Eof(); control_.Next()) {
            const std::int32_t catId = control_.FieldByName(kCatIdField).AsInteger();
            if (catIds.empty() || catIds.back() != catId)
                catIds.push_back(catId);
        }
    }
    return NamedCategories(catIds);
}

// ---------------------------------------------------------------------------
// Control values

bool TCtlTable::ItemInGroup(std::int32_t mapId, std::int32_t grpId, std::int32_t elmId) {
    // The item's group comes from ItemGroupOf and is then checked against grpId with IsSubGroupOf;
    // it throws when either hook is missing.
    if (!ItemGroupOf || GroupTable == nullptr)
        throw plat::Exception("TCtlTable: the item and group tables are not connected");
    return GroupTable->IsSubGroupOf(mapId, ItemGroupOf(mapId, elmId), grpId);
}

// A successful lookup leaves control_ on the row for the Edit, Delete or read that follows.
bool TCtlTable::FindControl(std::int32_t mapId, std::int32_t catId, std::int32_t grpId,
                            std::int32_t elmId) {
    return FindPrimaryKey(control_, {mapId, catId, grpId, elmId});
}

// control_ must already be in Insert or Edit; on any failure the pending change is cancelled and
// the error rethrown.
void TCtlTable::WriteControl(const TControlInfo& info) {
    try {
        control_.FieldByName(kDescField).SetMemoLines(info.DescriptionLines);
        for (std::size_t i = 0; i < info.Levels.size(); ++i)
            control_.FieldByName(kLevelFields[i]).SetAsInteger(info.Levels[i]);
        control_.Post();
    } catch (...) {
        control_.Cancel();
        throw;
    }
}

// A null info or an existing key does nothing, so an existing row keeps its old values;
// SaveControlValue is the method that overwrites.
void TCtlTable::AddControlValue(const TControlInfo* info) {
    if (info == nullptr || FindControl(info->MapId, info->CategoryId, info->GroupId, info->ItemId))
        return;
    control_.Insert();
    control_.FieldByName(kMapIdField).SetAsInteger(info->MapId);
    control_.FieldByName(kCatIdField).SetAsInteger(info->CategoryId);
    control_.FieldByName(kGrpIdField).SetAsInteger(info->GroupId);
    control_.FieldByName(kElmIdField).SetAsInteger(info->ItemId);
    WriteControl(*info);
}

void TCtlTable::SaveControlValue(const TControlInfo* info) {
    if (info == nullptr)
        return;
    if (FindControl(info->MapId, info->CategoryId, info->GroupId, info->ItemId)) {
        control_.Edit();
        WriteControl(*info);
        return;
    }
    AddControlValue(info);
}

void TCtlTable::DeleteControlValue(std::int32_t mapId, std::int32_t catId, std::int32_t grpId,
                                   std::int32_t elmId) {
    if (FindControl(mapId, catId, grpId, elmId))
        control_.Delete();
}

bool TCtlTable::ControlValueExists(std::int32_t mapId, std::int32_t catId, std::int32_t grpId,
                                   std::int32_t elmId) {
    // True only if the row exists and its item still lies in the group.
    return FindControl(mapId, catId, grpId, elmId) && ItemInGroup(mapId, grpId, elmId);
}

TControlInfo* TCtlTable::GetControlValue(std::int32_t mapId, std::int32_t catId, std::int32_t grpId,
                                         std::int32_t elmId) {
    // A negative item id returns null without any lookup. The caller owns a non-null result; when
    // the group check fails, the unique_ptr frees the row that was read.
    if (elmId < 0 || !FindControl(mapId, catId, grpId, elmId))
        return nullptr;
    auto info = std::make_unique<TControlInfo>();
    ReadControlRow(control_, *info);
    if (!ItemInGroup(mapId, grpId, elmId))
        return nullptr;
    return info.release();
}

void TCtlTable::DeleteItemControlValues(std::int32_t mapId, std::int32_t elmId) {
    // No index leads with the item: the model's rows are walked.
    SelectIndex(control_, "");
    TKeyRange range(control_, {mapId});
    // Delete moves to the following row, so Next is called only when a row is kept.
    for (control_.First(); !control_.Eof();) {
        if (control_.FieldByName(kElmIdField).AsInteger() == elmId)
            control_.Delete();
        else
            control_.Next();
    }
}

// Removes the group's rows in every category of the map.
void TCtlTable::DeleteGroupControlValues(std::int32_t mapId, std::int32_t grpId) {
    TIndexUse index(control_, kControlByGroupIndex);
    TKeyRange range(control_, {mapId, grpId});
    for (control_.First(); !control_.Eof();)
        control_.Delete();
}

// Item ids are collected first, and the range and index are released before the group check runs
// on each one.
qarn::TLongIntListCom* TCtlTable::GetCategoryItemIds(std::int32_t mapId, std::int32_t catId,
                                                     std::int32_t grpId) {
    std::vector<std::int32_t> elmIds;
    {
        SelectIndex(control_, "");
        TKeyRange range(control_, {mapId, catId, grpId});
        for (control_.First(); !control_.Eof(); control_.Next())
            elmIds.push_back(control_.FieldByName(kElmIdField).AsInteger());
    }
    auto* list = new qarn::TLongIntListCom();
    try {
        for (const std::int32_t elmId : elmIds)
            if (ItemInGroup(mapId, grpId, elmId))
                list->Add(elmId);
    } catch (...) {
        list->Release();
        throw;
    }
    return list;
}

// Counts the raw rows in the range without the group check, so it can exceed what
// GetCategoryItemIds returns.
std::int32_t TCtlTable::CountCategoryControlValues(std::int32_t mapId, std::int32_t catId) {
    SelectIndex(control_, "");
    TKeyRange range(control_, {mapId, catId});
    return static_cast<std::int32_t>(control_.RecordCount());
}

// A separate table object keeps this walk's range and position apart from control_; a second call
// replaces the earlier cursor. The count includes rows that NextControlValue later passes over.
std::int32_t TCtlTable::FirstControlValue(std::int32_t mapId) {
    auto iteration = std::make_unique<pdx::TTable>();
    iteration->SetDatabaseName(Database()->ProjectPath());
    iteration->SetTableName(kControlTable);
    iteration->Open();
    SelectIndex(*iteration, "");
    iteration->SetRange({mapId}, {mapId});
    iteration->First();
    iteration_ = std::move(iteration);
    return static_cast<std::int32_t>(iteration_->RecordCount());
}

bool TCtlTable::NextControlValue(TControlInfo& info) {
    // Returns false if FirstControlValue was never called or the walk is exhausted.
    if (!iteration_ || iteration_->Eof())
        return false;
    TControlInfo value;
    // Rows whose item no longer lies in or above their group are passed over.
    for (;;) {
        ReadControlRow(*iteration_, value);
        if (ItemInGroup(value.MapId, value.GroupId, value.ItemId))
            break;
        iteration_->Next();
        if (iteration_->Eof())
            return false;
    }
    // The cursor steps past the match, so the next call starts at the following row.
    iteration_->Next();
    info.Assign(&value);
    return true;
}

void TCtlTable::EndControlValues() {
    iteration_.reset();
}

// ---------------------------------------------------------------------------
// Verify and repair

bool TCtlTable::VerifyTables(repair::TParadoxRepair& repairer) {
    iteration_.reset();
    bool usable = true;
    for (pdx::TTable* table : {&mapCat_, &category_, &control_}) {
        Prepare(*table);
        // usable comes after the call, so every table is verified even after one fails.
        usable = VerifyWithSchema(repairer, *table, SchemaOf(table->TableName()), true) && usable;
    }
    return usable;
}

// Deletes categories that no map links to; Next is called only for a kept row, because Delete
// already moves on.
void TCtlTable::PackCategories() {
    SelectIndex(category_, "");
    TIndexUse index(mapCat_, kMapCatByCategoryIndex);
    for (category_.First(); !category_.Eof();) {
        if (mapCat_.FindKey({category_.FieldByName(kCatIdField).AsInteger()}))
            category_.Next();
        else
            category_.Delete();
    }
}

bool TCtlTable::RegenerateTables(repair::TParadoxRepair& repairer) {
    bool regenerated = true;
    // Every table is regenerated even after one fails; the result is true only if all succeed.
    for (pdx::TTable* table : {&category_, &mapCat_, &control_})
        regenerated = repairer.RegenerateTable(*table) && regenerated;
    return regenerated;
}

} // namespace db50
