/*
 * Stores the groups of each model map as blobs, one per group, in a binary table file per map, and
 * caches the decoded groups of each opened map. OpenMap loads a map's blobs into a TGroupList,
 * which is kept in models_ together with the open table. Group calls then read from that list, and
 * writes go through WriteGroup to both the blob and the list so the two agree. File-level calls
 * (create, copy, delete) refuse a map that is open, and Pack refuses while any map is open.
 * Creating, copying and opening skip maps whose type is not mtModel.
 */
#include "db51/Grp_Pdx.h"

#include "contracts/db51/tb_abs.h"
#include "db51/ModelFolder.h"
#include "db51/ModelTables.h"
#include "plat/Exceptions.h"
#include "plat/ScopeExit.h"
#include "plat/Text.h"

#include <vector>

namespace db51 {
namespace {

const char kTableName[] = "GROUPS";
const char kBlockTag[] = "GROUPINFO";
constexpr std::int32_t kBlockVersion = 1;

// Failures raised in this file go through here as plat::EInOutError.
[[noreturn]] void RaiseInOut(const std::string& text) {
    throw plat::EInOutError(text);
}

} // namespace

TGrpTable::TGrpTable(TTableDatabase& database, TMapTableInterface& mapTable)
    : database_(database), mapTable_(mapTable) {}

// A destructor cannot pass a failing last write on: it is dropped.
TGrpTable::~TGrpTable() {
    while (!models_.empty()) {
        try {
            CloseMap(models_.begin()->first);
        } catch (const std::exception&) {
        }
    }
}

// Destroys the object itself, so it must have been created with new and must not be used after the
// call.
void TGrpTable::Release() {
    delete this;
}

// --- Files ---------------------------------------------------------------------

std::unique_ptr<TBinaryTable> TGrpTable::CreateGroupTable(std::int32_t mapId) {
    // File operations routed through here are refused for a map whose table models_ holds open.
    if (IsMapOpen(mapId))
        RaiseInOut("TGrpTable.CreateGroupTable - Table in use. Unable to open");
    return std::make_unique<TBinaryTable>(ModelFile(database_.GetProjectPath(), kTableName, mapId));
}

// Creates an empty group file for a model map and closes it at once; other map types get no file.
void TGrpTable::CreateMap(std::int32_t mapId) {
    if (MapTypeOf(mapTable_, mapId) != mtModel)
        return;
    auto table = CreateGroupTable(mapId);
    table->Create();
    table->Close();
}

// Copies the file under the target map's name; a missing source file raises, while a non-model
// source is skipped.
void TGrpTable::CopyMap(std::int32_t sourceMapId, std::int32_t targetMapId) {
    if (MapTypeOf(mapTable_, sourceMapId) != mtModel)
        return;
    auto source = CreateGroupTable(sourceMapId);
    if (!source->Exists())
        RaiseInOut("TGrpTable.CopyMap - Group table not found. Unable to make copy");
    source->CopyTo(ModelFile(database_.GetProjectPath(), kTableName, targetMapId));
}

// Deletes whatever the map type is, but is refused while the map is open.
void TGrpTable::DeleteMap(std::int32_t mapId) {
    CreateGroupTable(mapId)->DeleteTable();
}

void TGrpTable::DeleteAllGroupFiles() {
    // Runs DeleteMap for each model map the map table lists; an open map raises and stops the
    // sweep.
    ForEachModel(mapTable_, [this](std::int32_t mapId) { DeleteMap(mapId); });
}

// Packs each existing group file in turn; maps whose file is missing are skipped.
void TGrpTable::Pack() {
    if (!models_.empty())
        RaiseInOut("TGrpTable.Pack - Tables in use. Unable to pack data");
    ForEachModel(mapTable_, [this](std::int32_t mapId) {
        auto table = CreateGroupTable(mapId);
        if (table->Exists()) {
            table->Pack();
            table->Close();
        }
    });
}

// --- Open models -----------------------------------------------------------------

bool TGrpTable::OpenMap(std::int32_t mapId) {
    // Opening twice does nothing more, and a non-model map counts as opened without a table. A
    // missing file is warned about and then opened regardless.
    if (IsMapOpen(mapId) || MapTypeOf(mapTable_, mapId) != mtModel)
        return true;
    auto table = CreateGroupTable(mapId);
    if (!table->Exists())
        WarnTableMissing(kTableName);
    table->Open();
    TOpenModel model{std::move(table), qarn::Adopt(new TGroupList(true))};
    // Groups are loaded before the entry is stored, so a load that throws leaves models_
    // unchanged.
    LoadGroups(model);
    models_.emplace(mapId, std::move(model));
    return true;
}

void TGrpTable::CloseMap(std::int32_t mapId) {
    CloseModelTable(models_, mapId);
}

void TGrpTable::LoadGroups(TOpenModel& model) {
    TBinaryTable& table = *model.Table;
    // Every record is tried, and empty blobs or blobs that do not decode as groups are skipped
    // instead of failing the load.
    for (int i = 0; i < table.Count(); ++i) {
        auto blob = table.ReadBlob(table.IdAt(i));
        if (!blob)
            continue;
        if (TGroupInfo* group = DecodeGroup(*blob))
            model.Groups->Add(group);
    }
    model.Groups->UpdateTotals(0);
}

// A blob of another kind or version is not a group: it is skipped, as is one
// that ends before its separator.
TGroupInfo* TGrpTable::DecodeGroup(TBlobData& blob) {
    // The streamer is shared with WriteGroup and pointed at each blob in turn. Fields are read in
    // the order WriteGroup writes them: tag, version, name, parent, D1 to D4, memo line count,
    // lines and separator.
    streamer_.SetStream(blob.Stream.get());
    std::string tag;
    streamer_.ReadString(tag);
    if (tag != kBlockTag || streamer_.ReadInteger() != kBlockVersion || streamer_.Error())
        return nullptr;
    // Owned until released at the end, so an early return frees it; the caller receives ownership.
    auto group = qarn::Adopt(new TGroupInfo());
    // The id comes from the blob's record, not from the stream.
    group->GroupId = blob.Id;
    streamer_.ReadString(group->Name);
    group->ParentId = streamer_.ReadInteger();
    group->D1 = streamer_.ReadInteger();
    group->D2 = streamer_.ReadInteger();
    group->D3 = streamer_.ReadInteger();
    group->D4 = streamer_.ReadInteger();
    const std::int32_t lines = streamer_.ReadInteger();
    // The loop stops early once the streamer reports an error.
    for (std::int32_t i = 0; i < lines && !streamer_.Error(); ++i) {
        std::string line;
        if (!streamer_.ReadString(line))
            group->MemoLines().Add(line);
    }
    if (!streamer_.ReadSeparator())
        return nullptr;
    return group.release();
}

// Encodes in the layout that DecodeGroup reads, and CheckEncoded gets the streamer's error before
// anything reaches the table. The group's id is replaced with whatever WriteBlob returns, which is
// how a new group gets its id.
void TGrpTable::WriteGroup(TBinaryTable& table, TGroupInfo& group) {
    TBlobData blob;
    blob.Id = group.GroupId;
    streamer_.SetStream(blob.Stream.get());
    streamer_.WriteString(kBlockTag);
    streamer_.WriteInteger(kBlockVersion);
    streamer_.WriteString(group.Name);
    streamer_.WriteInteger(group.ParentId);
    streamer_.WriteInteger(group.D1);
    streamer_.WriteInteger(group.D2);
    streamer_.WriteInteger(group.D3);
    streamer_.WriteInteger(group.D4);
    const auto& lines = group.MemoLines();
    streamer_.WriteInteger(lines.Count());
    for (int i = 0; i < lines.Count(); ++i)
        streamer_.WriteString(lines.Get(i));
    streamer_.WriteSeparator();
    CheckEncoded(streamer_.Error(), "TGrpTable.SaveGroup");
    group.GroupId = table.WriteBlob(blob);
}

TGrpTable::TOpenModel* TGrpTable::FindModel(std::int32_t mapId) {
    const auto found = models_.find(mapId);
    return found == models_.end() ? nullptr : &found->second;
}

// Unlike FindModel, this raises for a map that is not open, so changing groups needs OpenMap
// first.
TGrpTable::TOpenModel& TGrpTable::Model(std::int32_t mapId) {
    TOpenModel* model = FindModel(mapId);
    if (!model)
        RaiseInOut(plat::Format("TGrpTable - Model %d is not open", {mapId}));
    return *model;
}

// --- Groups ------------------------------------------------------------------------

void TGrpTable::AddGroup(std::int32_t mapId, TGroupInfo* group) {
    // Rejects an id that is already cached, and a non-zero parent that is not cached; a ParentId
    // of 0 marks a top-level group. A clone is written and cached, and only the assigned id is
    // copied back into the caller's object, which the caller still owns.
    TOpenModel& model = Model(mapId);
    TGroupList& groups = *model.Groups;
    if (groups.GetGroup(group->GroupId))
        RaiseInOut("TGrpTable.AddGroup - Group already exists. Duplicate groups not allowed");
    if (group->ParentId != 0 && !groups.GetGroup(group->ParentId))
        RaiseInOut("TGrpTable.AddGroup - Parent group not found. Unable to add group");
    auto added = qarn::Adopt(group->Clone());
    WriteGroup(*model.Table, *added);
    group->GroupId = added->GroupId;
    groups.Add(added.release());
    groups.UpdateTotals(0);
}

// An uncached id goes to AddGroup with its checks. A cached id is rewritten from the caller's
// object, which is then copied into the cached one unless the caller passed the cached object
// itself.
void TGrpTable::SaveGroup(std::int32_t mapId, TGroupInfo* group) {
    TOpenModel& model = Model(mapId);
    TGroupInfo* cached = model.Groups->GetGroup(group->GroupId);
    if (!cached) {
        AddGroup(mapId, group);
        return;
    }
    WriteGroup(*model.Table, *group);
    if (cached != group)
        cached->Assign(group);
    model.Groups->UpdateTotals(0);
}

// Deletes depth first, so children go before their parent and OnDeleteGroup sees each group while
// it is still in the table and the list. deleting_ holds the ids being deleted, so a repeated call
// for one of them returns at once, whether it comes from the parent links or from the callback.
// The scope guard clears the id on every exit, including an exception.
void TGrpTable::DeleteGroup(std::int32_t mapId, std::int32_t groupId) {
    TOpenModel& model = Model(mapId);
    if (!model.Groups->GetGroup(groupId) || !deleting_.insert(groupId).second)
        return;
    const auto doneDeleting = plat::OnScopeExit([this, groupId] { deleting_.erase(groupId); });
    // Child ids are copied out and the child list freed before recursing, because each recursive
    // call changes the group list.
    auto children = qarn::Adopt(model.Groups->ChildrenOf(groupId, false));
    std::vector<std::int32_t> childIds;
    for (int i = 0; i < children->Count(); ++i)
        childIds.push_back(children->GetIdAt(i));
    children.reset();
    for (const std::int32_t child : childIds)
        DeleteGroup(mapId, child);
    if (OnDeleteGroup)
        OnDeleteGroup(mapId, groupId);
    model.Table->DeleteBlob(groupId);
    model.Groups->DeleteGroup(groupId, true);
}

// Returns the cached object itself, or null when the map is not open or the id is unknown.
TGroupInfo* TGrpTable::GetGroup(std::int32_t mapId, std::int32_t groupId) {
    TOpenModel* model = FindModel(mapId);
    return model ? model->Groups->GetGroup(groupId) : nullptr;
}

void TGrpTable::GetGroupName(std::int32_t mapId, std::int32_t groupId, std::string& name) {
    const TGroupInfo* group = GetGroup(mapId, groupId);
    name = group ? group->Name : std::string();
}

// The caller owns the result: a clone of the cached list, or a new empty list when the map is not
// open.
TGroupList* TGrpTable::GetGroupList(std::int32_t mapId) {
    TOpenModel* model = FindModel(mapId);
    return model ? model->Groups->Clone() : new TGroupList(false);
}

std::int32_t TGrpTable::GetParentGroupId(std::int32_t mapId, std::int32_t groupId) {
    const TGroupInfo* group = GetGroup(mapId, groupId);
    return group ? group->ParentId : 0;
}

TGroupList* TGrpTable::GetSubGroups(std::int32_t mapId, std::int32_t parentId) {
    TOpenModel* model = FindModel(mapId);
    return model ? model->Groups->ChildrenOf(parentId, false) : new TGroupList(false);
}

qarn::TLongIntListCom* TGrpTable::GetSubGroupIds(std::int32_t mapId, std::int32_t parentId,
                                                 bool recursive) {
    TOpenModel* model = FindModel(mapId);
    return model ? model->Groups->ChildIds(parentId, recursive) : new qarn::TLongIntListCom();
}

// A group counts as its own subgroup. Otherwise group 0 lies below nothing, and a map that is not
// open answers false.
bool TGrpTable::IsSubGroupOf(std::int32_t mapId, std::int32_t ancestorId, std::int32_t groupId) {
    if (groupId == ancestorId)
        return true;
    if (groupId == 0)
        return false;
    TOpenModel* model = FindModel(mapId);
    return model && model->Groups->IsSubGroupOf(ancestorId, groupId);
}

bool TGrpTable::GroupExists(std::int32_t mapId, std::int32_t groupId) {
    return GetGroup(mapId, groupId) != nullptr;
}

// --- Copies into another project ------------------------------------------------------

void TGrpTable::ExportGroups(std::int32_t mapId, std::int32_t targetMapId,
                             TGrpTableInterface& target) {
    // Copies level by level from level 1 until a level is empty. Each parent is therefore saved in
    // the target before its children, and a target that checks parents, as AddGroup does, finds
    // them.
    auto groups = qarn::Adopt(GetGroupList(mapId));
    for (int level = 1;; ++level) {
        auto atLevel = qarn::Adopt(groups->GroupsAtLevel(level));
        if (atLevel->Count() == 0)
            break;
        for (int i = 0; i < atLevel->Count(); ++i)
            target.SaveGroup(targetMapId, atLevel->GetItem(i));
    }
}

} // namespace db51
