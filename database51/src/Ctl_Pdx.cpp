/*
 * Keeps, for each open model map, a blob table file named CONTROL and in-memory lists of control
 * values and categories loaded from it. OpenMap builds the TBinaryTable, opens it and decodes
 * every blob into those lists by its tag. Writes go through WriteControlValue and WriteCategory,
 * which stream one record into a blob and store the id the table hands back. The mutating methods
 * change both the cached list and the table. Model throws for a map that was not opened, and Pack
 * refuses while any model is open.
 */
#include "db51/Ctl_Pdx.h"

#include "contracts/db51/tb_abs.h"
#include "db51/ModelFolder.h"
#include "db51/ModelTables.h"
#include "plat/Exceptions.h"
#include "plat/ScopeExit.h"
#include "plat/Text.h"

#include <vector>

namespace db51 {
namespace {

// Base name of each model's table file; ModelFile joins it with the project path and the map id.
const char kTableName[] = "CONTROL";
// Every blob starts with one of these two tags followed by kBlockVersion; DecodeBlob drops a blob
// whose version differs.
const char kControlTag[] = "CONTROLINFO";
const char kCategoryTag[] = "CATEGORY";
constexpr std::int32_t kBlockVersion = 1;

[[noreturn]] void RaiseInOut(const std::string& text) {
    throw plat::EInOutError(text);
}

// Every object this file adds to a category list is a TCategoryInfo, which is what makes the cast
// hold.
TCategoryInfo* CategoryAt(qarn::TLongIntListCom& categories, int index) {
    return static_cast<TCategoryInfo*>(categories.GetObject(index));
}

} // namespace

TCtlTable::TOpenModel::TOpenModel()
    : ControlValues(qarn::Adopt(new TControlInfoList(true))),
      Categories(std::make_unique<qarn::TLongIntListCom>()) {}

TCtlTable::TOpenModel::~TOpenModel() {
    // A model that was moved into models_ leaves Categories null, so the moved-from shell releases
    // nothing.
    if (!Categories)
        return;
    // Each category was put in the list with its Adopt holder released, so the list's reference is
    // given up here.
    for (int i = 0; i < Categories->Count(); ++i)
        CategoryAt(*Categories, i)->Release();
}

TCtlTable::TCtlTable(TTableDatabase& database, TMapTableInterface& mapTable)
    : database_(database), mapTable_(mapTable) {}

// A destructor cannot pass a failing last write on: it is dropped.
TCtlTable::~TCtlTable() {
    // The loop ends only once CloseMap has taken every entry out of models_.
    while (!models_.empty()) {
        try {
            CloseMap(models_.begin()->first);
        } catch (const std::exception&) {
        }
    }
}

void TCtlTable::Release() {
    // Objects must be heap-allocated and not touched after this call.
    delete this;
}

// --- Files ---------------------------------------------------------------------

std::unique_ptr<TBinaryTable> TCtlTable::CreateControlTable(std::int32_t mapId) {
    // An open map's file is held exclusively by its own table, so a second table on it is refused
    // here.
    if (IsMapOpen(mapId))
        RaiseInOut("TCtlTable.CreateControlTable - Table already open");
    return std::make_unique<TBinaryTable>(ModelFile(database_.GetProjectPath(), kTableName, mapId));
}

void TCtlTable::CreateMap(std::int32_t mapId) {
    // Only model maps have control tables; any other map type does nothing.
    if (MapTypeOf(mapTable_, mapId) != mtModel)
        return;
    auto table = CreateControlTable(mapId);
    // Opening an empty file writes the header, so this leaves a file holding only the header.
    table->Create();
    table->Close();
}

void TCtlTable::CopyMap(std::int32_t sourceMapId, std::int32_t targetMapId) {
    if (MapTypeOf(mapTable_, sourceMapId) != mtModel)
        return;
    auto source = CreateControlTable(sourceMapId);
    if (!source->Exists())
        RaiseInOut("TCtlTable.CopyMap - Control table not found. Unable to make copy");
    // CopyTo throws when the target file exists, and opens the source only for the copy if it was
    // closed.
    source->CopyTo(ModelFile(database_.GetProjectPath(), kTableName, targetMapId));
}

void TCtlTable::DeleteMap(std::int32_t mapId) {
    // There is no map type check here; DeleteTable does nothing when the file is absent.
    CreateControlTable(mapId)->DeleteTable();
}

void TCtlTable::DeleteAllControlFiles() {
    ForEachModel(mapTable_, [this](std::int32_t mapId) { DeleteMap(mapId); });
}

void TCtlTable::Pack() {
    // Open models keep their files locked, so packing them is refused.
    if (!models_.empty())
        RaiseInOut("TCtlTable.Pack - Tables in use. Unable to pack data");
    ForEachModel(mapTable_, [this](std::int32_t mapId) {
        auto table = CreateControlTable(mapId);
        if (table->Exists()) {
            // Pack rewrites the file only when more than 10 percent of its records are deleted.
            table->Pack();
            table->Close();
        }
    });
}

// --- Open models -----------------------------------------------------------------

bool TCtlTable::OpenMap(std::int32_t mapId) {
    // An already open map and a map of another type both count as success; this method never
    // returns false.
    if (IsMapOpen(mapId) || MapTypeOf(mapTable_, mapId) != mtModel)
        return true;
    // If Open or LoadRecords throws, this local model is destroyed, releasing any categories
    // loaded so far.
    TOpenModel model;
    model.Table = CreateControlTable(mapId);
    // The warning does not stop the open: Open creates the missing file.
    if (!model.Table->Exists())
        WarnTableMissing(kTableName);
    model.Table->Open();
    LoadRecords(model);
    // The model enters models_ only once all its records have loaded.
    models_.emplace(mapId, std::move(model));
    return true;
}

void TCtlTable::CloseMap(std::int32_t mapId) {
    CloseModelTable(models_, mapId);
}

void TCtlTable::LoadRecords(TOpenModel& model) {
    TBinaryTable& table = *model.Table;
    for (int i = 0; i < table.Count(); ++i) {
        // ReadBlob gives null for an id it cannot find, which is skipped.
        if (auto blob = table.ReadBlob(table.IdAt(i)))
            DecodeBlob(model, *blob);
    }
}

// A block of another kind or version, or one that ends before its separator,
// is skipped.
void TCtlTable::DecodeBlob(TOpenModel& model, TBlobData& blob) {
    // The one streamer_ is shared by reads and writes, so its stream is set again for every blob.
    streamer_.SetStream(blob.Stream.get());
    std::string tag;
    streamer_.ReadString(tag);
    // A blob with the right version but an unknown tag falls through both branches and is ignored.
    if (streamer_.ReadInteger() != kBlockVersion || streamer_.Error())
        return;
    if (tag == kControlTag) {
        auto info = qarn::Adopt(new TControlInfo());
        info->SetId(blob.Id);
        info->CategoryId = streamer_.ReadInteger();
        info->ItemId = streamer_.ReadInteger();
        info->GroupId = streamer_.ReadInteger();
        // Each level is stored as a full integer and narrowed to int16 on reading.
        for (auto& level : info->Levels)
            level = static_cast<std::int16_t>(streamer_.ReadInteger());
        info->SixthValue = static_cast<std::int16_t>(streamer_.ReadInteger());
        const std::int32_t lines = streamer_.ReadInteger();
        // Reading stops at the first streamer error, so a truncated blob does not keep yielding
        // lines.
        for (std::int32_t i = 0; i < lines && !streamer_.Error(); ++i) {
            std::string line;
            if (!streamer_.ReadString(line))
                info->DescriptionLines().Add(line);
        }
        // Only a record read up to its separator is kept; the list then owns the info.
        if (streamer_.ReadSeparator())
            model.ControlValues->Add(info.release());
    } else if (tag == kCategoryTag) {
        auto category = qarn::Adopt(new TCategoryInfo());
        category->Id = blob.Id;
        streamer_.ReadString(category->Name);
        if (streamer_.ReadSeparator()) {
            // The id is copied out before release hands the object over.
            const std::int32_t id = category->Id;
            model.Categories->AddObject(id, category.release());
        }
    }
}

void TCtlTable::WriteControlValue(TBinaryTable& table, TControlInfo& info) {
    TBlobData blob;
    // An id of 0 makes the table assign LastId()+1, e.g. 8 after a last id of 7; a nonzero id not
    // in the index is stored as given.
    blob.Id = info.Id;
    streamer_.SetStream(blob.Stream.get());
    streamer_.WriteString(kControlTag);
    streamer_.WriteInteger(kBlockVersion);
    streamer_.WriteInteger(info.CategoryId);
    streamer_.WriteInteger(info.ItemId);
    streamer_.WriteInteger(info.GroupId);
    for (const std::int16_t level : info.Levels)
        streamer_.WriteInteger(level);
    streamer_.WriteInteger(info.SixthValue);
    const auto& lines = info.DescriptionLines();
    streamer_.WriteInteger(lines.Count());
    for (int i = 0; i < lines.Count(); ++i)
        streamer_.WriteString(lines.Get(i));
    streamer_.WriteSeparator();
    // The encode error is checked before anything reaches the table.
    CheckEncoded(streamer_.Error(), "TCtlTable.SaveControlValue");
    // WriteBlob returns 0 when the table is not open, and that 0 becomes the info's id.
    info.SetId(table.WriteBlob(blob));
}

void TCtlTable::WriteCategory(TBinaryTable& table, TCategoryInfo& category) {
    TBlobData blob;
    blob.Id = category.Id;
    streamer_.SetStream(blob.Stream.get());
    streamer_.WriteString(kCategoryTag);
    streamer_.WriteInteger(kBlockVersion);
    streamer_.WriteString(category.Name);
    streamer_.WriteSeparator();
    CheckEncoded(streamer_.Error(), "TCtlTable.SaveCategory");
    category.Id = table.WriteBlob(blob);
}

TCtlTable::TOpenModel& TCtlTable::Model(std::int32_t mapId) {
    const auto found = models_.find(mapId);
    // Callers must OpenMap first; every per-model method below goes through this lookup.
    if (found == models_.end())
        RaiseInOut(plat::Format("TCtlTable - Model %d is not open", {mapId}));
    return found->second;
}

// --- Control values -----------------------------------------------------------------

void TCtlTable::AddControlValue(std::int32_t mapId, TControlInfo* info) {
    TOpenModel& model = Model(mapId);
    if (model.ControlValues->IndexOf(info->Id) >= 0)
        RaiseInOut("TCtlTable.AddControlValue - Control value already exists. Duplicate control "
                   "value not allowed");
    // A clone is stored, so the caller keeps its own object and only has its id updated to the
    // assigned one.
    auto added = qarn::Adopt(info->Clone());
    WriteControlValue(*model.Table, *added);
    info->SetId(added->Id);
    model.ControlValues->Add(added.release());
}

void TCtlTable::DeleteControlValue(std::int32_t mapId, std::int32_t id) {
    TOpenModel& model = Model(mapId);
    // The cached entry goes first, then the record in the file.
    model.ControlValues->Delete(id);
    model.Table->DeleteBlob(id);
}

TControlInfo* TCtlTable::GetControlValue(std::int32_t mapId, std::int32_t id) {
    TControlInfoList& values = *Model(mapId).ControlValues;
    const int index = values.IndexOf(id);
    return index < 0 ? nullptr : values.GetItem(index);
}

void TCtlTable::SaveControlValue(std::int32_t mapId, TControlInfo* info) {
    TControlInfo* cached = GetControlValue(mapId, info->Id);
    // An id not in the cache is treated as a new value and added.
    if (!cached) {
        AddControlValue(mapId, info);
        return;
    }
    WriteControlValue(*Model(mapId).Table, *info);
    // The caller may pass the cached object itself, in which case there is nothing to copy.
    if (cached != info)
        cached->Assign(info);
}

bool TCtlTable::FindControlValue(std::int32_t mapId, std::int32_t categoryId, std::int32_t itemId,
                                 std::int32_t groupId, std::int32_t& id) {
    TControlInfoList& values = *Model(mapId).ControlValues;
    for (int i = 0; i < values.Count(); ++i) {
        const TControlInfo* info = values.GetItem(i);
        if (info->CategoryId == categoryId && info->ItemId == itemId && info->GroupId == groupId) {
            id = info->Id;
            return true;
        }
    }
    return false;
}

qarn::TLongIntListCom* TCtlTable::GetControlValueIds(std::int32_t mapId) {
    TControlInfoList& values = *Model(mapId).ControlValues;
    auto ids = qarn::Adopt(new qarn::TLongIntListCom());
    for (int i = 0; i < values.Count(); ++i)
        ids->Add(values.GetItem(i)->Id);
    return ids.release();
}

template <class Match> void TCtlTable::DeleteControlValues(TOpenModel& model, Match&& match) {
    TControlInfoList& values = *model.ControlValues;
    // Walking backwards keeps the indices still to visit valid as entries are deleted; the id is
    // read before its entry goes.
    for (int i = values.Count() - 1; i >= 0; --i) {
        const std::int32_t id = values.GetItem(i)->Id;
        if (match(*values.GetItem(i))) {
            model.Table->DeleteBlob(id);
            values.Delete(id);
        }
    }
}

void TCtlTable::DeleteItemControlValues(std::int32_t mapId, std::int32_t itemId) {
    DeleteControlValues(Model(mapId),
                        [itemId](const TControlInfo& info) { return info.ItemId == itemId; });
}

void TCtlTable::DeleteGroupControlValues(std::int32_t mapId, std::int32_t groupId) {
    DeleteControlValues(Model(mapId),
                        [groupId](const TControlInfo& info) { return info.GroupId == groupId; });
}

qarn::TLongIntListCom* TCtlTable::GetCategoryItemIds(std::int32_t mapId, std::int32_t categoryId,
                                                     std::int32_t groupId) {
    TControlInfoList& values = *Model(mapId).ControlValues;
    auto ids = qarn::Adopt(new qarn::TLongIntListCom());
    for (int i = 0; i < values.Count(); ++i) {
        const TControlInfo* info = values.GetItem(i);
        if (info->CategoryId == categoryId && info->GroupId == groupId)
            ids->Add(info->ItemId);
    }
    return ids.release();
}

TModelControlData* TCtlTable::GetModelControlData(std::int32_t mapId) {
    TOpenModel& model = Model(mapId);
    // The caller takes ownership of the returned object.
    return new TModelControlData(*model.Categories, *model.ControlValues);
}

qarn::TLongIntListCom* TCtlTable::GetGroupCategoryIds(std::int32_t mapId, std::int32_t groupId) {
    // Adopt frees the control data once the ids have been taken from it.
    auto data = qarn::Adopt(GetModelControlData(mapId));
    return data->CategoryIdsOfGroup(groupId);
}

// --- Categories ----------------------------------------------------------------------

std::int32_t TCtlTable::AddCategory(std::int32_t mapId, TCategoryInfo* category) {
    TOpenModel& model = Model(mapId);
    if (model.Categories->IndexOf(category->Id) >= 0)
        RaiseInOut("TCtlTable.AddCategory - Category already exists. Duplicate categories not "
                   "allowed");
    auto added = qarn::Adopt(category->Clone());
    WriteCategory(*model.Table, *added);
    category->Id = added->Id;
    // The list keeps the reference that release gives up; ~TOpenModel releases it later.
    model.Categories->AddObject(added->Id, added.get());
    return added.release()->Id;
}

void TCtlTable::DeleteCategory(std::int32_t mapId, std::int32_t categoryId) {
    TOpenModel& model = Model(mapId);
    // Control values of the category are removed before the category itself.
    DeleteControlValues(
        model, [categoryId](const TControlInfo& info) { return info.CategoryId == categoryId; });
    const int index = model.Categories->IndexOf(categoryId);
    TCategoryInfo* category = index >= 0 ? CategoryAt(*model.Categories, index) : nullptr;
    model.Categories->Delete(index);
    category->Release();
    model.Table->DeleteBlob(categoryId);
}

TCategoryInfo* TCtlTable::GetCategory(std::int32_t mapId, std::int32_t categoryId) {
    qarn::TLongIntListCom& categories = *Model(mapId).Categories;
    const int index = categories.IndexOf(categoryId);
    return index < 0 ? nullptr : CategoryAt(categories, index);
}

void TCtlTable::SaveCategory(std::int32_t mapId, std::int32_t categoryId, TCategoryInfo* category) {
    TCategoryInfo* cached = GetCategory(mapId, categoryId);
    if (!cached) {
        AddCategory(mapId, category);
        return;
    }
    // The record is stored under CategoryId whatever id the argument carries.
    TCategoryInfo stored;
    stored.Assign(category);
    stored.Id = categoryId;
    WriteCategory(*Model(mapId).Table, stored);
    // The cache is updated only after the write, so a failing write leaves it as it was.
    cached->Assign(&stored);
}

bool TCtlTable::HasCategories(std::int32_t mapId) {
    return Model(mapId).Categories->Count() > 0;
}

qarn::TLongIntListCom* TCtlTable::GetCategoryIds(std::int32_t mapId) {
    qarn::TLongIntListCom& categories = *Model(mapId).Categories;
    auto ids = qarn::Adopt(new qarn::TLongIntListCom());
    for (int i = 0; i < categories.Count(); ++i)
        ids->Add(categories.Get(i));
    return ids.release();
}

// --- Copies into another project ------------------------------------------------------

void TCtlTable::ExportControlValues(std::int32_t mapId, std::int32_t targetMapId,
                                    qarn::TLongIntListCom& itemIdMap, TCtlTableInterface& target) {
    TOpenModel& model = Model(mapId);
    // Categories go over first, so the target holds them before the values that name them.
    for (int i = 0; i < model.Categories->Count(); ++i) {
        TCategoryInfo* category = CategoryAt(*model.Categories, i);
        target.SaveCategory(targetMapId, category->Id, category);
    }
    TControlInfoList& values = *model.ControlValues;
    for (int i = 0; i < values.Count(); ++i) {
        TControlInfo* info = values.GetItem(i);
        // A group's value names no item; groups keep their ids in the target.
        if (info->ItemId == 0) {
            target.SaveControlValue(targetMapId, info);
            continue;
        }
        // itemIdMap pairs this project's item ids with the target's; a value whose item has no
        // pair is not copied.
        const int mapped = itemIdMap.IndexOf(info->ItemId);
        if (mapped < 0)
            continue;
        const std::int32_t ownItemId = info->ItemId;
        info->ItemId = itemIdMap.PairedId(mapped);
        // The scope guard puts the own item id back even when SaveControlValue throws.
        const auto restoreItemId =
            plat::OnScopeExit([info, ownItemId] { info->ItemId = ownItemId; });
        target.SaveControlValue(targetMapId, info);
    }
}

} // namespace db51
