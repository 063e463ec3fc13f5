/*
 * Keeps each model's group table, a table in the model's folder, together with an in-memory buffer
 * of its rows. TGrpTable holds one TGroupTable per open model id in openModels_. Queries answer
 * only from that buffer. Saves and deletes write the table row first, then update the buffer, the
 * parent-to-children index and the running totals. Opening a model loads the buffer, and every
 * walk over the hierarchy keeps a set of ids already seen, so a parent cycle cannot loop. Copying
 * or deleting a model works directly on its GROUP.* files.
 */
#include "db50/Grp_Pdx.h"

#include "ExportTarget.h"
#include "contracts/db50/db_abs.h"
#include "db50/MapMapTable.h"
#include "db50/PdxTools.h"
#include <plat/Files.h>
#include <plat/ScopeExit.h>
#include <plat/Text.h>
#include <qarn/L_IdList.h>
#include <qarn/ModelFolder.h>

#include <algorithm>
#include <utility>

namespace db50 {

namespace {

// The key column: SaveGroup and DeleteGroup find a row by this value with FindKey.
constexpr char kGroupIdField[] = "GROUPID";
constexpr char kParentIdField[] = "PARENTID";
// The description is the seventh column: tables this library makes name it
// DESC, tables the version update made name it DESCR, so it is found by its
// place.
constexpr int kDescFieldIndex = 6;
constexpr char kMemoField[] = "MEMO";
// The four data columns. Each group's totals add up the values down its parent chain, so a top
// group with D1 5 and its child with D1 3 give the child a TotalD1 of 8.
constexpr char kDataFields[4][3] = {"D1", "D2", "D3", "D4"};
// Names are cut to this length both when read and when written, so the buffer and the table hold
// the same text.
constexpr std::size_t kNameLength = 45;
// The files of a model's group table: the table and its companions.
constexpr char kGroupFilesMask[] = "GROUP.*";
// GetGroupRecList puts this line first in modes 1 and 2, with group id 0 at depth 0.
constexpr char kMainGroupLine[] = "(main group)";

// The caller gets a new list holding the ids in the order given.
qarn::TLongIntListCom* NewIdList(const std::vector<std::int32_t>& ids) {
    auto* list = new qarn::TLongIntListCom();
    for (const std::int32_t id : ids)
        list->Add(id);
    return list;
}

// Where a name goes in a list sorted without regard to letter case: before
// the first name that is not smaller, so that an equal name goes before the
// ones already there, as the sorted string list inserts.
std::size_t SortedPlace(const std::vector<std::pair<std::string, std::int32_t>>& lines,
                        const std::string& key) {
    // lower_bound needs lines already sorted by key, which callers keep by inserting only at this
    // place. The comparison is plain <, so ignoring case relies on the caller upper-casing keys.
    // Example: with keys {"A","B"} and key "B", the place is 1, before the existing "B".
    const auto place = std::lower_bound(lines.begin(), lines.end(), key,
                                        [](const std::pair<std::string, std::int32_t>& line,
                                           const std::string& key) { return line.first < key; });
    return static_cast<std::size_t>(place - lines.begin());
}

} // namespace

// ---------------------------------------------------------------------------
// TGroupTable

TGroupTable::TGroupTable(TTableDatabase* database, std::int32_t mapId)
    : database_(database), mapId_(mapId) {
    // Only the relative name is set here; Prepare adds the project path later.
    table_.SetTableName(qarn::ModelFolderName(mapId_) + "\\" + TGrpTable::kTableName);
}

TGroupTable::~TGroupTable() {
    table_.Close();
}

void TGroupTable::Prepare() {
    // The path is set only while the table is inactive, so calling Prepare on an open table leaves
    // it as it is.
    if (!table_.Active())
        table_.SetDatabaseName(database_->ProjectPath());
}

void TGroupTable::CreateTable() {
    Prepare();
    // Any existing table is dropped with all its groups. CreateWhenMissing keeps an existing table
    // instead.
    if (table_.Exists())
        table_.DeleteTable();
    CreateTableFromSchema(table_, SchemaOf(TGrpTable::kTableName));
}

void TGroupTable::CreateWhenMissing() {
    Prepare();
    if (!TableFileExists(database_->ProjectPath(), table_))
        CreateTableFromSchema(table_, SchemaOf(TGrpTable::kTableName));
}

void TGroupTable::OpenShared() {
    CreateWhenMissing();
    table_.SetExclusive(false);
    table_.Open();
    // Each open reloads the buffer, so queries match the table as opened.
    LoadBuffer();
}

bool TGroupTable::OpenExclusive(const std::function<bool(pdx::TTable&)>& openSolely) {
    // A model without a group table gets an empty one, as a shared open
    // gives it; otherwise the model could not be opened for writing at all.
    CreateWhenMissing();
    // openSolely is the owner's exclusive open. When it fails, no buffer is loaded and the caller
    // discards this model.
    if (!openSolely(table_))
        return false;
    LoadBuffer();
    return true;
}

void TGroupTable::Close() {
    table_.Close();
    table_.SetExclusive(false);
    // After Close, Find answers null for every id until the next open.
    buffer_.clear();
    children_.clear();
}

void TGroupTable::Flush() {
    if (table_.Active())
        table_.FlushBuffers();
}

void TGroupTable::Refresh() {
    RereadTable(table_);
}

void TGroupTable::Deactivate() {
    // Remembers the open mode so Reactivate reopens the same way. Reactivate then reloads the
    // buffer, which picks up files replaced in between.
    wasExclusive_ = table_.Exclusive();
    table_.Close();
}

void TGroupTable::Reactivate() {
    table_.SetExclusive(wasExclusive_);
    table_.Open();
    LoadBuffer();
}

void TGroupTable::LoadBuffer() {
    buffer_.clear();
    children_.clear();
    SelectIndex(table_, "");
    for (table_.First(); !table_.Eof(); table_.Next()) {
        auto group = std::make_unique<TBufferedGroupInfo>();
        group->GroupId = table_.FieldByName(kGroupIdField).AsInteger();
        group->ParentId = table_.FieldByName(kParentIdField).AsInteger();
        group->D1 = table_.FieldByName(kDataFields[0]).AsInteger();
        group->D2 = table_.FieldByName(kDataFields[1]).AsInteger();
        group->D3 = table_.FieldByName(kDataFields[2]).AsInteger();
        group->D4 = table_.FieldByName(kDataFields[3]).AsInteger();
        // The description is read by its position, not by its name.
        group->Name = CutText(table_.Fields(kDescFieldIndex).AsString(), kNameLength);
        group->MemoLines = table_.FieldByName(kMemoField).MemoLines();
        const std::int32_t id = group->GroupId;
        // The buffer is an ordered map by id. A duplicate id keeps the last row read.
        buffer_[id] = std::move(group);
    }
    // Every group is filed under its ParentId, even when no row has that id. Such a group is then
    // listed by no walk that starts from the top, since ChildrenOf answers null for an unknown
    // nonzero id.
    for (auto& [id, group] : buffer_)
        Link(*group);
    // Groups in a parent cycle are reached from no top group: they keep
    // their own values as totals.
    for (auto& [id, group] : buffer_) {
        group->TotalD1 = group->D1;
        group->TotalD2 = group->D2;
        group->TotalD3 = group->D3;
        group->TotalD4 = group->D4;
    }
    // Roots are groups whose parent is not buffered: parent 0 or an unknown id. ComputeTotals from
    // each root fills in its whole subtree.
    for (auto& [id, group] : buffer_)
        if (Find(group->ParentId) == nullptr)
            ComputeTotals(*group);
}

void TGroupTable::Link(TBufferedGroupInfo& group) {
    // children_ maps a parent id to the ordered set of its child ids, with 0 standing for the top
    // level.
    children_[group.ParentId].insert(group.GroupId);
}

void TGroupTable::Unlink(const TBufferedGroupInfo& group) {
    const auto siblings = children_.find(group.ParentId);
    if (siblings == children_.end())
        return;
    siblings->second.erase(group.GroupId);
    // No empty set is kept, so ChildrenOf answers null for a group without children.
    if (siblings->second.empty())
        children_.erase(siblings);
}

const TBufferedGroupInfo* TGroupTable::Find(std::int32_t groupId) const {
    const auto found = buffer_.find(groupId);
    return found == buffer_.end() ? nullptr : found->second.get();
}

const std::set<std::int32_t>* TGroupTable::ChildrenOf(std::int32_t groupId) const {
    // A nonzero id that is not buffered has no children, even when rows name it as their parent. 0
    // always answers its set.
    if (groupId != 0 && Find(groupId) == nullptr)
        return nullptr;
    const auto found = children_.find(groupId);
    return found == children_.end() ? nullptr : &found->second;
}

void TGroupTable::ComputeTotals(TBufferedGroupInfo& group) {
    std::set<std::int32_t> done;
    // A depth-first walk with an explicit stack. A child is pushed only after its parent's totals
    // are set, so each total builds on a current parent total. done ends the walk on a parent
    // cycle.
    std::vector<TBufferedGroupInfo*> pending{&group};
    while (!pending.empty()) {
        TBufferedGroupInfo& group = *pending.back();
        pending.pop_back();
        if (!done.insert(group.GroupId).second)
            continue;
        const TBufferedGroupInfo* parent = Find(group.ParentId);
        // The parent's totals are either already set in this walk or, for the starting group,
        // taken as stored. Example: a parent TotalD1 of 8 and a D1 of 2 give 10.
        group.TotalD1 = (parent ? parent->TotalD1 : 0) + group.D1;
        group.TotalD2 = (parent ? parent->TotalD2 : 0) + group.D2;
        group.TotalD3 = (parent ? parent->TotalD3 : 0) + group.D3;
        group.TotalD4 = (parent ? parent->TotalD4 : 0) + group.D4;
        if (const std::set<std::int32_t>* kids = ChildrenOf(group.GroupId))
            for (const std::int32_t kid : *kids)
                pending.push_back(buffer_.at(kid).get());
    }
}

std::vector<std::int32_t> TGroupTable::SubGroupIds(std::int32_t parentId) const {
    const std::set<std::int32_t>* kids = ChildrenOf(parentId);
    if (kids == nullptr)
        return {};
    // Ids come in ascending order, from the set.
    return {kids->begin(), kids->end()};
}

std::vector<std::int32_t> TGroupTable::AllSubGroupIds(std::int32_t parentId) const {
    // Each group's children are listed when the group is reached, and the
    // groups below each child follow in turn: a walk with a stack of the
    // child lists still being worked through.
    std::set<std::int32_t> listed{parentId};
    std::vector<std::int32_t> result;
    auto listChildren = [&](std::int32_t id) {
        std::vector<std::int32_t> kids;
        for (const std::int32_t kid : SubGroupIds(id))
            if (listed.insert(kid).second)
                kids.push_back(kid);
        result.insert(result.end(), kids.begin(), kids.end());
        return kids;
    };
    std::vector<std::pair<std::vector<std::int32_t>, std::size_t>> stack;
    stack.emplace_back(listChildren(parentId), 0);
    while (!stack.empty()) {
        auto& [kids, next] = stack.back();
        if (next == kids.size()) {
            stack.pop_back();
            continue;
        }
        const std::int32_t kid = kids[next++];
        stack.emplace_back(listChildren(kid), 0);
    }
    return result;
}

bool TGroupTable::IsSubGroupOf(std::int32_t ancestorId, std::int32_t groupId) const {
    // The top level (0) counts as an ancestor of every id, and each group as a sub-group of
    // itself, without looking at the buffer.
    if (ancestorId == 0 || ancestorId == groupId)
        return true;
    std::set<std::int32_t> passed;
    // passed ends the climb on a parent cycle with false. Example: with parents 5→3→1, asking for
    // ancestor 1 of group 5 steps to 3, whose parent is 1, and answers true.
    for (std::int32_t id = groupId; passed.insert(id).second;) {
        const TBufferedGroupInfo* group = Find(id);
        if (group == nullptr || group->ParentId == 0)
            return false;
        if (group->ParentId == ancestorId)
            return true;
        id = group->ParentId;
    }
    return false;
}

// The table must already be in Edit or Insert state, and an insert's GROUPID is set by the caller.
// Post is the last step, and the caller cancels if any step throws.
void TGroupTable::WriteRow(const TGroupInfo& group) {
    table_.FieldByName(kParentIdField).SetAsInteger(group.ParentId);
    table_.FieldByName(kDataFields[0]).SetAsInteger(group.D1);
    table_.FieldByName(kDataFields[1]).SetAsInteger(group.D2);
    table_.FieldByName(kDataFields[2]).SetAsInteger(group.D3);
    table_.FieldByName(kDataFields[3]).SetAsInteger(group.D4);
    table_.Fields(kDescFieldIndex).SetAsString(CutText(group.Name, kNameLength));
    table_.FieldByName(kMemoField).SetMemoLines(group.MemoLines);
    table_.Post();
}

void TGroupTable::SaveGroup(TGroupInfo& group) {
    SelectIndex(table_, "");
    // A nonzero id that the table lacks is inserted under that same id.
    if (group.GroupId != 0 && table_.FindKey({group.GroupId})) {
        table_.Edit();
    } else {
        if (group.GroupId == 0)
            group.GroupId = buffer_.empty() ? 1 : std::max(buffer_.rbegin()->first + 1, 1);
        table_.Insert();
        table_.FieldByName(kGroupIdField).SetAsInteger(group.GroupId);
    }
    try {
        WriteRow(group);
    } catch (...) {
        table_.Cancel();
        throw;
    }
    // The buffer changes only after the row is posted. Unlinking before Assign moves a group whose
    // ParentId changed into its new parent's set.
    std::unique_ptr<TBufferedGroupInfo>& buffered = buffer_[group.GroupId];
    if (buffered)
        Unlink(*buffered);
    else
        buffered = std::make_unique<TBufferedGroupInfo>();
    buffered->Assign(&group);
    buffered->Name = CutText(group.Name, kNameLength);
    Link(*buffered);
    // Only this group and the groups below it are recomputed, starting from its parent's stored
    // totals.
    ComputeTotals(*buffered);
}

void TGroupTable::DeleteGroup(std::int32_t groupId, const TDeleteGroupEvent& onDeleteGroup,
                              const TElementMover& mover) {
    const TBufferedGroupInfo* group = Find(groupId);
    const std::int32_t parentId = group ? group->ParentId : 0;
    // The descendants come first and the group itself last. Every callback gets the deleted
    // group's own parent as the target, also for its sub-groups.
    std::vector<std::int32_t> ids = AllSubGroupIds(groupId);
    ids.push_back(groupId);
    SelectIndex(table_, "");
    for (const std::int32_t id : ids) {
        // An id with no row in the table gets neither callback.
        if (!table_.FindKey({id}))
            continue;
        table_.Delete();
        if (onDeleteGroup)
            onDeleteGroup(mapId_, id);
        if (mover)
            mover(mapId_, id, parentId);
    }
    // The deepest groups go first, so each leaves its parent's children.
    for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
        const auto found = buffer_.find(*id);
        if (found == buffer_.end())
            continue;
        Unlink(*found->second);
        buffer_.erase(found);
    }
}

// ---------------------------------------------------------------------------
// TGrpTable

TGrpTable::TGrpTable(TTableDatabase* database) : TZtTableBase(database) {}

TGrpTable::~TGrpTable() = default;

// Null when the model is not open; the queries below then give empty answers.
TGroupTable* TGrpTable::OpenModel(std::int32_t mapId) const {
    const auto found = openModels_.find(mapId);
    return found == openModels_.end() ? nullptr : found->second.get();
}

std::filesystem::path TGrpTable::ModelFolder(std::int32_t mapId) {
    return qarn::ModelFolder(Database()->ProjectPath(), mapId);
}

void TGrpTable::FlushTable() {
    for (auto& [mapId, model] : openModels_)
        model->Flush();
}

void TGrpTable::RefreshTable() {
    for (auto& [mapId, model] : openModels_)
        model->Refresh();
}

// A nonzero mode opens shared and 0 opens exclusively. Answers false when the model is already
// open or the exclusive open fails, and the model is not kept in either case.
bool TGrpTable::OpenMap(std::int32_t mapId, int mode) {
    if (IsMapOpen(mapId))
        return false;
    auto model = std::make_unique<TGroupTable>(Database(), mapId);
    if (mode != 0) {
        model->OpenShared();
    } else if (!model->OpenExclusive(
                   [this](pdx::TTable& table) { return OpenExclusiveTable(table); })) {
        return false;
    }
    openModels_[mapId] = std::move(model);
    return true;
}

void TGrpTable::CloseMap(std::int32_t mapId) {
    const auto found = openModels_.find(mapId);
    if (found == openModels_.end())
        return;
    found->second->Close();
    openModels_.erase(found);
}

void TGrpTable::CreateMap(std::int32_t mapId) {
    if (IsMapOpen(mapId))
        return;
    // An open model's table is left alone. Otherwise CreateTable drops it and makes it anew,
    // empty.
    TGroupTable(Database(), mapId).CreateTable();
}

void TGrpTable::CopyMap(std::int32_t srcMapId, std::int32_t dstMapId) {
    if (srcMapId == dstMapId)
        return;
    const std::filesystem::path source = ModelFolder(srcMapId);
    const std::filesystem::path target = ModelFolder(dstMapId);
    // An open source model is closed while its files are copied and reopened on leaving, also when
    // a file operation throws, which reloads its buffer.
    TGroupTable* open = OpenModel(srcMapId);
    if (open != nullptr)
        open->Deactivate();
    const auto reactivate = plat::OnScopeExit([open] {
        if (open != nullptr)
            open->Reactivate();
    });
    // The target keeps no companion file of an older group table beside
    // the copied ones.
    for (const plat::TFileEntry& file : plat::ListFolder(target, kGroupFilesMask))
        if (!file.Directory)
            std::filesystem::remove(target / file.Name);
    // Sub-folders matching the mask are skipped, and existing target files are overwritten.
    for (const plat::TFileEntry& file : plat::ListFolder(source, kGroupFilesMask))
        if (!file.Directory)
            std::filesystem::copy_file(source / file.Name, target / file.Name,
                                       std::filesystem::copy_options::overwrite_existing);
}

void TGrpTable::DeleteMap(std::int32_t mapId) {
    const std::filesystem::path folder = ModelFolder(mapId);
    // Only files matching GROUP.* are removed; matching sub-folders stay.
    for (const plat::TFileEntry& file : plat::ListFolder(folder, kGroupFilesMask))
        if (!file.Directory)
            std::filesystem::remove(folder / file.Name);
}

void TGrpTable::ExportMap(std::int32_t mapId, std::int32_t newMapId, std::int32_t /*Reserved*/,
                          TDataTypesbaseAbstract* targetDatabase) {
    // The target table is taken from the target project object. If it is not a group table this
    // throws before anything is written. The reserved argument is ignored.
    ExportGroups(mapId, newMapId,
                 ExportTargetTable<TGrpTableInterface>(targetDatabase,
                                                       &TDataTypesbaseInterface::GetGrpTable));
}

void TGrpTable::ExportGroups(std::int32_t mapId, std::int32_t newMapId,
                             TGrpTableInterface& target) {
    TGroupTable* source = OpenModel(mapId);
    // Only an open source model is exported; otherwise nothing is written.
    if (source == nullptr)
        return;
    // done is shared across the recursion, so a group reached twice is exported once.
    std::set<std::int32_t> done;
    ExportChildren(*source, 0, 0, newMapId, target, done);
}

void TGrpTable::ExportChildren(TGroupTable& source, std::int32_t parentId, std::int32_t newParentId,
                               std::int32_t newMapId, TGrpTableInterface& target,
                               std::set<std::int32_t>& done) {
    // Each group is added before its children, so they can be given its new id. Example: source
    // group 4 becomes 11 in the target, and its child 9 is added with ParentId 11.
    for (const std::int32_t id : source.SubGroupIds(parentId)) {
        if (!done.insert(id).second)
            continue;
        TGroupInfo group;
        group.Assign(source.Find(id));
        // Id 0 makes the target pick a fresh id, which AddGroup writes back into group.
        group.GroupId = 0;
        group.ParentId = newParentId;
        target.AddGroup(newMapId, &group);
        // Receives each source id with the id it got in the target.
        if (IdTranslation)
            IdTranslation(id, group.GroupId);
        ExportChildren(source, id, group.GroupId, newMapId, target, done);
    }
}

void TGrpTable::StoreGroup(std::int32_t mapId, TGroupInfo& group) {
    if (TGroupTable* model = OpenModel(mapId)) {
        model->SaveGroup(group);
        return;
    }
    // A model that is not open is opened shared only for this save and closed afterwards. Its
    // buffer is then dropped.
    TGroupTable model(Database(), mapId);
    model.OpenShared();
    model.SaveGroup(group);
    model.Close();
}

void TGrpTable::AddGroup(std::int32_t mapId, TGroupInfo* group) {
    if (group == nullptr)
        return;
    // A new group never takes the id it came with: that id may belong to a
    // group of the model already.
    group->GroupId = 0;
    StoreGroup(mapId, *group);
}

void TGrpTable::SaveGroup(std::int32_t mapId, TGroupInfo* group) {
    // The id is kept: a nonzero id updates or inserts that row, and 0 gets a new id.
    if (group != nullptr)
        StoreGroup(mapId, *group);
}

void TGrpTable::DeleteGroup(std::int32_t mapId, std::int32_t groupId) {
    if (TGroupTable* model = OpenModel(mapId))
        model->DeleteGroup(groupId, OnDeleteGroup, ElementMover);
}

void TGrpTable::GetGroupName(std::int32_t mapId, std::int32_t groupId, std::string& name) {
    name.clear();
    if (const TGroupTable* model = OpenModel(mapId))
        if (const TBufferedGroupInfo* group = model->Find(groupId))
            name = CutText(group->Name, kNameLength);
}

TGroupInfo* TGrpTable::GetGroup(std::int32_t mapId, std::int32_t groupId) {
    const TGroupTable* model = OpenModel(mapId);
    const TBufferedGroupInfo* group = model ? model->Find(groupId) : nullptr;
    if (group == nullptr)
        return nullptr;
    // The caller receives a new copy; null when the model is not open or the group is unknown.
    auto* copy = new TGroupInfo();
    copy->Assign(group);
    return copy;
}

std::int32_t TGrpTable::GetParentGroupId(std::int32_t mapId, std::int32_t groupId) {
    const TGroupTable* model = OpenModel(mapId);
    const TBufferedGroupInfo* group = model ? model->Find(groupId) : nullptr;
    // 0 both for a top-level group and for an unknown one.
    return group ? group->ParentId : 0;
}

qarn::TLongIntListCom* TGrpTable::GetSubGroupIds(std::int32_t mapId, std::int32_t parentId) {
    const TGroupTable* model = OpenModel(mapId);
    return NewIdList(model ? model->SubGroupIds(parentId) : std::vector<std::int32_t>{});
}

qarn::TLongIntListCom* TGrpTable::GetAllSubGroupIds(std::int32_t mapId, std::int32_t parentId) {
    const TGroupTable* model = OpenModel(mapId);
    return NewIdList(model ? model->AllSubGroupIds(parentId) : std::vector<std::int32_t>{});
}

TGrouprecList* TGrpTable::GetGroupRecList(std::int32_t mapId, int mode) {
    // A new list is always returned, and it stays empty when the model is not open.
    auto* list = new TGrouprecList();
    const TGroupTable* model = OpenModel(mapId);
    if (model == nullptr)
        return list;
    // Each level's names sorted without regard to case, every name followed
    // by its own sub-tree one level deeper.
    std::set<std::int32_t> listed{0};
    auto sortedChildren = [&](std::int32_t parentId) {
        std::vector<std::pair<std::string, std::int32_t>> lines;
        for (const std::int32_t id : model->SubGroupIds(parentId)) {
            if (!listed.insert(id).second)
                continue;
            // Sorting uses the upper-cased name, while the line itself shows the name as stored.
            const std::string key = plat::UpperCase(model->Find(id)->Name);
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(SortedPlace(lines, key)),
                         {key, id});
        }
        std::vector<std::int32_t> ids;
        for (const auto& line : lines)
            ids.push_back(line.second);
        return ids;
    };
    std::vector<std::pair<std::vector<std::int32_t>, std::size_t>> stack;
    stack.emplace_back(sortedChildren(0), 0);
    while (!stack.empty()) {
        auto& [ids, next] = stack.back();
        if (next == ids.size()) {
            stack.pop_back();
            continue;
        }
        const std::int32_t id = ids[next++];
        // Top-level groups get depth 1 and their children depth 2, since each level adds one stack
        // entry.
        const auto depth = static_cast<std::int32_t>(stack.size());
        list->Lines.emplace_back(model->Find(id)->Name, std::make_unique<TGroupRec>(id, depth));
        stack.emplace_back(sortedChildren(id), 0);
    }
    if (mode == 1 || mode == 2)
        list->Lines.emplace(list->Lines.begin(), kMainGroupLine, std::make_unique<TGroupRec>(0, 0));
    return list;
}

bool TGrpTable::GroupExists(std::int32_t mapId, std::int32_t groupId) {
    const TGroupTable* model = OpenModel(mapId);
    return model != nullptr && model->Find(groupId) != nullptr;
}

bool TGrpTable::IsSubGroupOf(std::int32_t mapId, std::int32_t ancestorId, std::int32_t groupId) {
    // Same shortcut as TGroupTable: answers true even when the model is not open.
    if (ancestorId == 0 || ancestorId == groupId)
        return true;
    const TGroupTable* model = OpenModel(mapId);
    return model != nullptr && model->IsSubGroupOf(ancestorId, groupId);
}

} // namespace db50
