// Copying a branch of the model tree into another project object: the chain
// of folders above it, then every entry of the branch with the groups, items
// and control values of its models. A copy is all or nothing in the target.
#include "db51/Ctl_Pdx.h"
#include "db51/Elm_Pdx.h"
#include "db51/Grp_Pdx.h"
#include "db51/HostStatusLine.h"
#include "db51/Id_Pdx.h"
#include "db51/Map_Pdx.h"
#include "db51/ModelTables.h"
#include "db51/db_Pdx.h"
#include "plat/Exceptions.h"
#include "plat/Files.h"
#include "plat/Text.h"
#include "qarn/L_Busy.h"
#include "qarn/L_FileUtils.h"
#include "qarn/ModelFolder.h"
#include "qarn/ReleasePtr.h"

#include <set>

namespace fs = std::filesystem;

namespace db51 {
namespace {

// Closes a model of a project object when the scope ends, whatever happened.
class TOpenModelScope {
public:
    TOpenModelScope(TDataTypesbaseInterface& database, std::int32_t mapId)
        : database_(database), mapId_(mapId) {}
    ~TOpenModelScope() { database_.CloseModel(mapId_); }
    TOpenModelScope(const TOpenModelScope&) = delete;
    TOpenModelScope& operator=(const TOpenModelScope&) = delete;

private:
    TDataTypesbaseInterface& database_;
    std::int32_t mapId_;
};

// The ids of every entry of a project's model tree.
std::set<std::int32_t> EntryIds(TDataTypesbaseInterface& database) {
    auto all = qarn::Adopt(RequireTable(database.GetMapTable()).GetMapList());
    std::set<std::int32_t> ids;
    for (int i = 0; i < all->Count(); ++i)
        ids.insert(all->GetItem(i)->MapId);
    return ids;
}

std::set<std::string> FolderNames(TDataTypesbaseInterface& database) {
    auto names = qarn::Adopt(TZtWorkDatabase::GetModelFolderNames(database));
    std::set<std::string> set;
    for (int i = 0; i < names->Count(); ++i)
        set.insert(plat::LowerCase(names->Get(i)));
    return set;
}

} // namespace

// What a copy found in the target before it began, and how it reports.
struct TZtWorkDatabase::TTargetCopy {
    TDataTypesbaseInterface& Target;
    std::set<std::int32_t> EntriesBefore;
    std::set<std::string> FoldersBefore;
    // Entries of the source met so far: a parent chain that loops ends.
    std::set<std::int32_t> Visited;
    std::int32_t ProgressHandle = 0;

    void SetStatus(const std::string& text) const {
        if (TStatusLineAbstract* statusLine = HostStatusLine())
            statusLine->SetText(ProgressHandle, text);
    }
};

qarn::TZtStringList* TZtWorkDatabase::GetModelFolderNames(TDataTypesbaseAbstract& database) {
    auto names = qarn::Adopt(new qarn::TZtStringList());
    for (const plat::TFileEntry& entry :
         plat::ListFolder(database.GetProjectPath(), qarn::kModelFolderMask))
        if (!entry.Hidden)
            names->Add(entry.Name);
    return names.release();
}

std::optional<TIdMark> TZtWorkDatabase::MarkItemIds() {
    TIdTable* idTable = Active().idTable_.get();
    if (!idTable)
        return std::nullopt;
    return idTable->Mark();
}

void TZtWorkDatabase::ReturnItemIdsSince(const TIdMark& mark) {
    ActiveIdTable().ReturnIdsSince(mark);
}

void TZtWorkDatabase::CopyModelToDatabase(std::int32_t mapId, TDataTypesbaseInterface& target) {
    if (&target == this)
        throw plat::Exception("A project cannot be copied into itself");
    TStatusLineAbstract* statusLine = HostStatusLine();
    TTargetCopy copy{target, EntryIds(target), FolderNames(target), {}, 0};
    auto* targetProject = dynamic_cast<TZtWorkDatabase*>(&target);
    const std::optional<TIdMark> ids =
        targetProject ? targetProject->MarkItemIds() : std::optional<TIdMark>();
    if (statusLine)
        copy.ProgressHandle = statusLine->BeginProgress("", -100, true);
    try {
        qarn::TBusyGuard busy;
        const std::int32_t parentInTarget = CopyAncestors(mapId, copy);
        copy.Visited.clear();
        CopyBranch(mapId, parentInTarget, copy);
    } catch (const std::exception& error) {
        if (statusLine)
            statusLine->EndProgress(copy.ProgressHandle);
        if (!UndoTargetCopy(copy))
            throw plat::Exception(std::string(error.what()) +
                                  "\nWhat was copied could not be removed from the target "
                                  "project completely.");
        // Ids go back only once no stored item can hold them.
        if (ids)
            try {
                targetProject->ReturnItemIdsSince(*ids);
            } catch (...) {
                // The drawn ids stay unused: a gap, nothing more.
            }
        throw;
    }
    if (statusLine)
        statusLine->EndProgress(copy.ProgressHandle);
}

std::int32_t TZtWorkDatabase::CopyAncestors(std::int32_t mapId, TTargetCopy& copy) {
    if (mapId <= 0 || !copy.Visited.insert(mapId).second)
        return 0;
    TMapTableInterface& maps = RequireTable(GetMapTable());
    const TMapInfo* info = maps.GetMapInfo(mapId);
    const TMapInfo* parent =
        info && info->ParentId != 0 ? maps.GetMapInfo(info->ParentId) : nullptr;
    if (!parent)
        return 0;
    const std::int32_t grandParent = CopyAncestors(parent->MapId, copy);
    return AddToTarget(*parent, grandParent, copy);
}

std::int32_t TZtWorkDatabase::AddToTarget(const TMapInfo& record, std::int32_t parentId,
                                          TTargetCopy& copy) {
    auto entry = qarn::Adopt(record.Clone());
    entry->MapId = 0;
    entry->ParentId = parentId;
    const std::int32_t id = copy.Target.AddModel(*entry);
    if (id <= 0)
        throw plat::Exception(
            plat::Format("Unable to add \"%s\" to the target project", {record.Description}));
    return id;
}

void TZtWorkDatabase::CopyBranch(std::int32_t mapId, std::int32_t parentInTarget,
                                 TTargetCopy& copy) {
    if (!copy.Visited.insert(mapId).second)
        return;
    TMapTableInterface& maps = RequireTable(GetMapTable());
    std::int32_t newId = 0;
    if (mapId > 0) {
        copy.SetStatus("Copying model...");
        qarn::ProcessPendingMessages();
        const TMapInfo* record = maps.GetMapInfo(mapId);
        if (!record)
            throw plat::Exception(plat::Format("Model %d does not exist", {mapId}));
        newId = AddToTarget(*record, parentInTarget, copy);
        if (record->MapType == mtModel)
            CopyModelData(mapId, newId, copy);
    }
    auto all = qarn::Adopt(maps.GetMapList());
    auto children = qarn::Adopt(all->ChildrenOf(mapId, false));
    for (int i = 0; i < children->Count(); ++i)
        CopyBranch(children->GetItem(i)->MapId, newId, copy);
}

void TZtWorkDatabase::CopyModelData(std::int32_t mapId, std::int32_t newId, TTargetCopy& copy) {
    TDataTypesbaseInterface& target = copy.Target;
    const std::string description = RequireTable(GetMapTable()).GetMapInfo(mapId)->Description;
    if (!target.OpenModel(newId))
        throw plat::Exception(plat::Format(
            "Unable to open the copy of model \"%s\" in the target project", {description}));
    TOpenModelScope targetModel(target, newId);
    std::optional<TOpenModelScope> sourceModel;
    if (!IsModelOpen(mapId)) {
        if (!OpenModel(mapId))
            throw plat::Exception(plat::Format("Unable to open model \"%s\"", {description}));
        sourceModel.emplace(*this, mapId);
    }
    TZtWorkDatabase& active = Active();

    copy.SetStatus("Copying groups...");
    qarn::ProcessPendingMessages();
    active.grpTable_->ExportGroups(mapId, newId, RequireTable(target.GetGrpTable()));

    copy.SetStatus("Copying items...");
    qarn::ProcessPendingMessages();
    auto itemIds = qarn::Adopt(active.elmTable_->ExportItems(mapId, newId, target));

    copy.SetStatus("Copying control values...");
    qarn::ProcessPendingMessages();
    active.ctlTable_->ExportControlValues(mapId, newId, *itemIds,
                                          RequireTable(target.GetCtlTable()));
    copy.SetStatus("");
}

bool TZtWorkDatabase::UndoTargetCopy(TTargetCopy& copy) {
    try {
        TDataTypesbaseInterface& target = copy.Target;
        // Deleting an entry takes its branch along; what is left is tried
        // one by one, the latest first.
        std::set<std::int32_t> made;
        for (const std::int32_t id : EntryIds(target))
            if (!copy.EntriesBefore.count(id))
                made.insert(id);
        for (auto id = made.rbegin(); id != made.rend(); ++id)
            if (RequireTable(target.GetMapTable()).MapExists(*id))
                target.DeleteModel(*id);
        for (const std::int32_t id : EntryIds(target))
            if (!copy.EntriesBefore.count(id))
                return false;
        // A model whose record could not be stored leaves its folder behind.
        const fs::path projectPath = target.GetProjectPath();
        for (const std::string& name : FolderNames(target))
            if (!copy.FoldersBefore.count(name))
                qarn::DeleteFolderTree(projectPath / name);
        return FolderNames(target) == copy.FoldersBefore;
    } catch (...) {
        return false;
    }
}

} // namespace db51
