#include "db50/Grp_Pdx.h"

#include "db50/MapMapTable.h"
#include "db50/PdxTools.h"
#include "db50/db_abs.h"

#include <algorithm>
#include <plat/Files.h>
#include <plat/Text.h>
#include <qarn/L_IdList.h>
#include <utility>

namespace db50 {

namespace {

constexpr char kGroupIdField[] = "GROUPID";
constexpr char kParentIdField[] = "PARENTID";
constexpr char kDescField[] = "DESC";
constexpr char kMemoField[] = "MEMO";
constexpr char kDataFields[4][3] = {"D1", "D2", "D3", "D4"};
constexpr std::size_t kNameLength = 45;
// The files of a model's group table: the table and its companions.
constexpr char kGroupFilesMask[] = "GROUP.*";
constexpr char kMainGroupLine[] = "(main group)";

qarn::TLongIntListCom* NewIdList(const std::vector<std::int32_t>& Ids) {
    auto* list = new qarn::TLongIntListCom();
    for (const std::int32_t id : Ids)
        list->Add(id);
    return list;
}

// Where a name goes in a list sorted without regard to letter case: before
// the first name that is not smaller, so that an equal name goes before the
// ones already there, as the sorted string list inserts.
std::size_t SortedPlace(const std::vector<std::pair<std::string, std::int32_t>>& Lines,
                        const std::string& Key) {
    const auto place = std::lower_bound(Lines.begin(), Lines.end(), Key,
                                        [](const std::pair<std::string, std::int32_t>& line,
                                           const std::string& key) { return line.first < key; });
    return static_cast<std::size_t>(place - Lines.begin());
}

} // namespace

// ---------------------------------------------------------------------------
// TGroupTable

TGroupTable::TGroupTable(TDataTypesbaseAbstract* ADatabase, std::int32_t AMapId)
    : Database(ADatabase), MapId_(AMapId) {
    Table.SetTableName(ModelFolderName(MapId_) + "\\" + TGrpTable::kTableName);
}

TGroupTable::~TGroupTable() {
    Table.Close();
}

void TGroupTable::Prepare() {
    if (!Table.Active())
        Table.SetDatabaseName(Database->ProjectPath());
}

void TGroupTable::CreateTable() {
    Prepare();
    if (Table.Exists())
        Table.DeleteTable();
    CreateTableFromSchema(Table, SchemaOf(TGrpTable::kTableName));
}

void TGroupTable::CreateWhenMissing() {
    Prepare();
    if (!TableFileExists(Database->ProjectPath(), Table))
        CreateTableFromSchema(Table, SchemaOf(TGrpTable::kTableName));
}

void TGroupTable::OpenShared() {
    CreateWhenMissing();
    Table.SetExclusive(false);
    Table.Open();
    LoadBuffer();
}

bool TGroupTable::OpenExclusive(const std::function<bool(pdx::TTable&)>& OpenSolely) {
    // A model without a group table gets an empty one, as a shared open
    // gives it; otherwise the model could not be opened for writing at all.
    CreateWhenMissing();
    if (!OpenSolely(Table))
        return false;
    LoadBuffer();
    return true;
}

void TGroupTable::Close() {
    Table.Close();
    Table.SetExclusive(false);
    Buffer.clear();
    Children.clear();
}

void TGroupTable::Flush() {
    if (Table.Active())
        Table.FlushBuffers();
}

void TGroupTable::Refresh() {
    RereadTable(Table);
}

void TGroupTable::Deactivate() {
    WasExclusive = Table.Exclusive();
    Table.Close();
}

void TGroupTable::Reactivate() {
    Table.SetExclusive(WasExclusive);
    Table.Open();
    LoadBuffer();
}

void TGroupTable::LoadBuffer() {
    Buffer.clear();
    Children.clear();
    SelectIndex(Table, "");
    for (Table.First(); !Table.Eof(); Table.Next()) {
        auto group = std::make_unique<TBufferedGroupInfo>();
        group->GroupId = Table.FieldByName(kGroupIdField).AsInteger();
        group->ParentId = Table.FieldByName(kParentIdField).AsInteger();
        group->D1 = Table.FieldByName(kDataFields[0]).AsInteger();
        group->D2 = Table.FieldByName(kDataFields[1]).AsInteger();
        group->D3 = Table.FieldByName(kDataFields[2]).AsInteger();
        group->D4 = Table.FieldByName(kDataFields[3]).AsInteger();
        group->Name = CutText(Table.FieldByName(kDescField).AsString(), kNameLength);
        group->MemoLines = Table.FieldByName(kMemoField).MemoLines();
        const std::int32_t id = group->GroupId;
        Buffer[id] = std::move(group);
    }
    for (auto& [id, group] : Buffer)
        Link(*group);
    // Groups in a parent cycle are reached from no top group: they keep
    // their own values as totals.
    for (auto& [id, group] : Buffer) {
        group->TotalD1 = group->D1;
        group->TotalD2 = group->D2;
        group->TotalD3 = group->D3;
        group->TotalD4 = group->D4;
    }
    for (auto& [id, group] : Buffer)
        if (Find(group->ParentId) == nullptr)
            ComputeTotals(*group);
}

void TGroupTable::Link(TBufferedGroupInfo& Group) {
    Children[Group.ParentId].insert(Group.GroupId);
}

void TGroupTable::Unlink(const TBufferedGroupInfo& Group) {
    const auto siblings = Children.find(Group.ParentId);
    if (siblings == Children.end())
        return;
    siblings->second.erase(Group.GroupId);
    if (siblings->second.empty())
        Children.erase(siblings);
}

const TBufferedGroupInfo* TGroupTable::Find(std::int32_t GroupId) const {
    const auto found = Buffer.find(GroupId);
    return found == Buffer.end() ? nullptr : found->second.get();
}

const std::set<std::int32_t>* TGroupTable::ChildrenOf(std::int32_t GroupId) const {
    if (GroupId != 0 && Find(GroupId) == nullptr)
        return nullptr;
    const auto found = Children.find(GroupId);
    return found == Children.end() ? nullptr : &found->second;
}

void TGroupTable::ComputeTotals(TBufferedGroupInfo& Group) {
    std::set<std::int32_t> done;
    std::vector<TBufferedGroupInfo*> pending{&Group};
    while (!pending.empty()) {
        TBufferedGroupInfo& group = *pending.back();
        pending.pop_back();
        if (!done.insert(group.GroupId).second)
            continue;
        const TBufferedGroupInfo* parent = Find(group.ParentId);
        group.TotalD1 = (parent ? parent->TotalD1 : 0) + group.D1;
        group.TotalD2 = (parent ? parent->TotalD2 : 0) + group.D2;
        group.TotalD3 = (parent ? parent->TotalD3 : 0) + group.D3;
        group.TotalD4 = (parent ? parent->TotalD4 : 0) + group.D4;
        if (const std::set<std::int32_t>* kids = ChildrenOf(group.GroupId))
            for (const std::int32_t kid : *kids)
                pending.push_back(Buffer.at(kid).get());
    }
}

std::vector<std::int32_t> TGroupTable::SubGroupIds(std::int32_t ParentId) const {
    const std::set<std::int32_t>* kids = ChildrenOf(ParentId);
    if (kids == nullptr)
        return {};
    return {kids->begin(), kids->end()};
}

std::vector<std::int32_t> TGroupTable::AllSubGroupIds(std::int32_t ParentId) const {
    // Each group's children are listed when the group is reached, and the
    // groups below each child follow in turn: a walk with a stack of the
    // child lists still being worked through.
    std::set<std::int32_t> listed{ParentId};
    std::vector<std::int32_t> result;
    auto listChildren = [&](std::int32_t Id) {
        std::vector<std::int32_t> kids;
        for (const std::int32_t kid : SubGroupIds(Id))
            if (listed.insert(kid).second)
                kids.push_back(kid);
        result.insert(result.end(), kids.begin(), kids.end());
        return kids;
    };
    std::vector<std::pair<std::vector<std::int32_t>, std::size_t>> stack;
    stack.emplace_back(listChildren(ParentId), 0);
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

bool TGroupTable::IsSubGroupOf(std::int32_t AncestorId, std::int32_t GroupId) const {
    if (AncestorId == 0 || AncestorId == GroupId)
        return true;
    std::set<std::int32_t> passed;
    for (std::int32_t id = GroupId; passed.insert(id).second;) {
        const TBufferedGroupInfo* group = Find(id);
        if (group == nullptr || group->ParentId == 0)
            return false;
        if (group->ParentId == AncestorId)
            return true;
        id = group->ParentId;
    }
    return false;
}

void TGroupTable::WriteRow(const TGroupInfo& Group) {
    Table.FieldByName(kParentIdField).SetAsInteger(Group.ParentId);
    Table.FieldByName(kDataFields[0]).SetAsInteger(Group.D1);
    Table.FieldByName(kDataFields[1]).SetAsInteger(Group.D2);
    Table.FieldByName(kDataFields[2]).SetAsInteger(Group.D3);
    Table.FieldByName(kDataFields[3]).SetAsInteger(Group.D4);
    Table.FieldByName(kDescField).SetAsString(CutText(Group.Name, kNameLength));
    Table.FieldByName(kMemoField).SetMemoLines(Group.MemoLines);
    Table.Post();
}

void TGroupTable::SaveGroup(TGroupInfo& Group) {
    SelectIndex(Table, "");
    if (Group.GroupId != 0 && Table.FindKey({Group.GroupId})) {
        Table.Edit();
    } else {
        if (Group.GroupId == 0)
            Group.GroupId = Buffer.empty() ? 1 : std::max(Buffer.rbegin()->first + 1, 1);
        Table.Insert();
        Table.FieldByName(kGroupIdField).SetAsInteger(Group.GroupId);
    }
    try {
        WriteRow(Group);
    } catch (...) {
        Table.Cancel();
        throw;
    }
    std::unique_ptr<TBufferedGroupInfo>& buffered = Buffer[Group.GroupId];
    if (buffered)
        Unlink(*buffered);
    else
        buffered = std::make_unique<TBufferedGroupInfo>();
    buffered->Assign(&Group);
    buffered->Name = CutText(Group.Name, kNameLength);
    Link(*buffered);
    ComputeTotals(*buffered);
}

void TGroupTable::DeleteGroup(std::int32_t GroupId, const TDeleteGroupEvent& OnDeleteGroup,
                              const TElementMover& Mover) {
    const TBufferedGroupInfo* group = Find(GroupId);
    const std::int32_t parentId = group ? group->ParentId : 0;
    std::vector<std::int32_t> ids = AllSubGroupIds(GroupId);
    ids.push_back(GroupId);
    SelectIndex(Table, "");
    for (const std::int32_t id : ids) {
        if (!Table.FindKey({id}))
            continue;
        Table.Delete();
        if (OnDeleteGroup)
            OnDeleteGroup(MapId_, id);
        if (Mover)
            Mover(MapId_, id, parentId);
    }
    // The deepest groups go first, so each leaves its parent's children.
    for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
        const auto found = Buffer.find(*id);
        if (found == Buffer.end())
            continue;
        Unlink(*found->second);
        Buffer.erase(found);
    }
}

// ---------------------------------------------------------------------------
// TGrpTable

TGrpTable::TGrpTable(TDataTypesbaseAbstract* ADatabase) : TGrpTableInterface(ADatabase) {}

TGrpTable::~TGrpTable() = default;

TGroupTable* TGrpTable::OpenModel(std::int32_t MapId) const {
    const auto found = OpenModels.find(MapId);
    return found == OpenModels.end() ? nullptr : found->second.get();
}

std::filesystem::path TGrpTable::ModelFolder(std::int32_t MapId) {
    return plat::ResolveForCreate(Database()->ProjectPath() / ModelFolderName(MapId));
}

void TGrpTable::FlushTable() {
    for (auto& [mapId, model] : OpenModels)
        model->Flush();
}

void TGrpTable::RefreshTable() {
    for (auto& [mapId, model] : OpenModels)
        model->Refresh();
}

bool TGrpTable::OpenMap(std::int32_t MapId, int Mode) {
    if (IsMapOpen(MapId))
        return false;
    auto model = std::make_unique<TGroupTable>(Database(), MapId);
    if (Mode != 0) {
        model->OpenShared();
    } else if (!model->OpenExclusive(
                   [this](pdx::TTable& Table) { return OpenExclusiveTable(Table); })) {
        return false;
    }
    OpenModels[MapId] = std::move(model);
    return true;
}

void TGrpTable::CloseMap(std::int32_t MapId) {
    const auto found = OpenModels.find(MapId);
    if (found == OpenModels.end())
        return;
    found->second->Close();
    OpenModels.erase(found);
}

void TGrpTable::CreateMap(std::int32_t MapId) {
    if (IsMapOpen(MapId))
        return;
    TGroupTable(Database(), MapId).CreateTable();
}

void TGrpTable::CopyMap(std::int32_t SrcMapId, std::int32_t DstMapId) {
    if (SrcMapId == DstMapId)
        return;
    const std::filesystem::path source = ModelFolder(SrcMapId);
    const std::filesystem::path target = ModelFolder(DstMapId);
    TGroupTable* open = OpenModel(SrcMapId);
    if (open != nullptr)
        open->Deactivate();
    try {
        // The target keeps no companion file of an older group table beside
        // the copied ones.
        for (const plat::TFileEntry& file : plat::ListFolder(target, kGroupFilesMask))
            if (!file.Directory)
                std::filesystem::remove(target / file.Name);
        for (const plat::TFileEntry& file : plat::ListFolder(source, kGroupFilesMask))
            if (!file.Directory)
                std::filesystem::copy_file(source / file.Name, target / file.Name,
                                           std::filesystem::copy_options::overwrite_existing);
    } catch (...) {
        if (open != nullptr)
            open->Reactivate();
        throw;
    }
    if (open != nullptr)
        open->Reactivate();
}

void TGrpTable::DeleteMap(std::int32_t MapId) {
    const std::filesystem::path folder = ModelFolder(MapId);
    for (const plat::TFileEntry& file : plat::ListFolder(folder, kGroupFilesMask))
        if (!file.Directory)
            std::filesystem::remove(folder / file.Name);
}

void TGrpTable::ExportMap(std::int32_t /*MapId*/, std::int32_t /*NewMapId*/,
                          std::int32_t /*Reserved*/, TDataTypesbaseAbstract* /*TargetDatabase*/) {
    throw plat::Exception("TGrpTable.ExportMap: the target project's group table cannot be "
                          "reached from its project object yet");
}

void TGrpTable::ExportGroups(std::int32_t MapId, std::int32_t NewMapId,
                             TGrpTableInterface& Target) {
    TGroupTable* source = OpenModel(MapId);
    if (source == nullptr)
        return;
    std::set<std::int32_t> done;
    ExportChildren(*source, 0, 0, NewMapId, Target, done);
}

void TGrpTable::ExportChildren(TGroupTable& Source, std::int32_t ParentId, std::int32_t NewParentId,
                               std::int32_t NewMapId, TGrpTableInterface& Target,
                               std::set<std::int32_t>& Done) {
    for (const std::int32_t id : Source.SubGroupIds(ParentId)) {
        if (!Done.insert(id).second)
            continue;
        TGroupInfo group;
        group.Assign(Source.Find(id));
        group.GroupId = 0;
        group.ParentId = NewParentId;
        Target.AddGroup(NewMapId, &group);
        if (IdTranslation)
            IdTranslation(id, group.GroupId);
        ExportChildren(Source, id, group.GroupId, NewMapId, Target, Done);
    }
}

void TGrpTable::StoreGroup(std::int32_t MapId, TGroupInfo& Group) {
    if (TGroupTable* model = OpenModel(MapId)) {
        model->SaveGroup(Group);
        return;
    }
    TGroupTable model(Database(), MapId);
    model.OpenShared();
    model.SaveGroup(Group);
    model.Close();
}

void TGrpTable::AddGroup(std::int32_t MapId, TGroupInfo* Group) {
    if (Group == nullptr)
        return;
    // A new group never takes the id it came with: that id may belong to a
    // group of the model already.
    Group->GroupId = 0;
    StoreGroup(MapId, *Group);
}

void TGrpTable::SaveGroup(std::int32_t MapId, TGroupInfo* Group) {
    if (Group != nullptr)
        StoreGroup(MapId, *Group);
}

void TGrpTable::DeleteGroup(std::int32_t MapId, std::int32_t GroupId) {
    if (TGroupTable* model = OpenModel(MapId))
        model->DeleteGroup(GroupId, OnDeleteGroup, ElementMover);
}

void TGrpTable::GetGroupName(std::int32_t MapId, std::int32_t GroupId, std::string& Name) {
    Name.clear();
    if (const TGroupTable* model = OpenModel(MapId))
        if (const TBufferedGroupInfo* group = model->Find(GroupId))
            Name = CutText(group->Name, kNameLength);
}

TGroupInfo* TGrpTable::GetGroup(std::int32_t MapId, std::int32_t GroupId) {
    const TGroupTable* model = OpenModel(MapId);
    const TBufferedGroupInfo* group = model ? model->Find(GroupId) : nullptr;
    if (group == nullptr)
        return nullptr;
    auto* copy = new TGroupInfo();
    copy->Assign(group);
    return copy;
}

std::int32_t TGrpTable::GetParentGroupId(std::int32_t MapId, std::int32_t GroupId) {
    const TGroupTable* model = OpenModel(MapId);
    const TBufferedGroupInfo* group = model ? model->Find(GroupId) : nullptr;
    return group ? group->ParentId : 0;
}

qarn::TLongIntListCom* TGrpTable::GetSubGroupIds(std::int32_t MapId, std::int32_t ParentId) {
    const TGroupTable* model = OpenModel(MapId);
    return NewIdList(model ? model->SubGroupIds(ParentId) : std::vector<std::int32_t>{});
}

qarn::TLongIntListCom* TGrpTable::GetAllSubGroupIds(std::int32_t MapId, std::int32_t ParentId) {
    const TGroupTable* model = OpenModel(MapId);
    return NewIdList(model ? model->AllSubGroupIds(ParentId) : std::vector<std::int32_t>{});
}

TGrouprecList* TGrpTable::GetGroupRecList(std::int32_t MapId, int Mode) {
    auto* list = new TGrouprecList();
    const TGroupTable* model = OpenModel(MapId);
    if (model == nullptr)
        return list;
    // Each level's names sorted without regard to case, every name followed
    // by its own sub-tree one level deeper.
    std::set<std::int32_t> listed{0};
    auto sortedChildren = [&](std::int32_t ParentId) {
        std::vector<std::pair<std::string, std::int32_t>> lines;
        for (const std::int32_t id : model->SubGroupIds(ParentId)) {
            if (!listed.insert(id).second)
                continue;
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
        const auto depth = static_cast<std::int32_t>(stack.size());
        list->Lines.emplace_back(model->Find(id)->Name, std::make_unique<TGroupRec>(id, depth));
        stack.emplace_back(sortedChildren(id), 0);
    }
    if (Mode == 1 || Mode == 2)
        list->Lines.emplace(list->Lines.begin(), kMainGroupLine, std::make_unique<TGroupRec>(0, 0));
    return list;
}

bool TGrpTable::GroupExists(std::int32_t MapId, std::int32_t GroupId) {
    const TGroupTable* model = OpenModel(MapId);
    return model != nullptr && model->Find(GroupId) != nullptr;
}

bool TGrpTable::IsSubGroupOf(std::int32_t MapId, std::int32_t AncestorId, std::int32_t GroupId) {
    if (AncestorId == 0 || AncestorId == GroupId)
        return true;
    const TGroupTable* model = OpenModel(MapId);
    return model != nullptr && model->IsSubGroupOf(AncestorId, GroupId);
}

} // namespace db50
