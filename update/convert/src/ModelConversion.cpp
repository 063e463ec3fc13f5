#include "qarn/ReleasePtr.h"
#include <appc/ProgressScope.h>
#include <contracts/db51/Ctl_Intf.h>
#include <contracts/db51/Elm_Intf.h>
#include <contracts/db51/GenInfo.h>
#include <contracts/db51/Grp_Intf.h>
#include <contracts/db51/Map_Intf.h>
#include <contracts/db51/db_intf.h>
#include <contracts/elements/ElemData.h>
#include <morvane/ConvertRecords.h>
#include <morvane/ElemBuf.h>
#include <morvane/ElemBuf50.h>
#include <morvane/IdMaps.h>
#include <morvane/ModelConversion.h>
#include <morvane/PrintFiles.h>
#include <plat/Exceptions.h>
#include <plat/Files.h>
#include <plat/ObjectArena.h>
#include <plat/ScopeExit.h>
#include <plat/Text.h>
#include <qarn/L_Busy.h>
#include <qarn/ModelFolder.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace morvane {

namespace {

constexpr char kItemsCaption[] = "Updaten items...";
// The 5.0 library counts opens of a model; closing up to this often makes sure
// that an open left by an earlier step does not keep the model's tables open.
constexpr int kOldModelCloses = 10;
constexpr std::uint8_t kLinksChanged = 0x20;
// The 5.0 group table of a model, in its model folder.
constexpr char kGroupTableFile[] = "GROUP.DB";

// What the conversion left out, as the user reads it after the entry's name.
constexpr char kHeaderUnreadable[] = "niet overgezet, het bestand MAPINFO.DAT is onleesbaar";
constexpr char kBelowLeftOut[] = "niet overgezet, het ligt onder ";
constexpr char kWithoutGroups[] = "zonder groepen overgezet, de groepentabel GROUP.DB ontbreekt";
constexpr char kHeaderRefused[] =
    "met standaardwaarden voor de gegevens uit MAPINFO.DAT overgezet, het bestand is onleesbaar";
constexpr char kHeaderShortFrom[] = "vanaf het veld ";
constexpr char kHeaderShort[] =
    " met standaardwaarden overgezet, het bestand MAPINFO.DAT is te kort";

// The entry's kind as the program names it to the user.
const char* KindWord(TEntryKind kind) {
    if (kind == TEntryKind::TopMap)
        return "Hoofdmap";
    return kind == TEntryKind::Folder ? "Folder" : "Model";
}

} // namespace

TModelConverter::TModelConverter(TOldProjectModels& oldProject, TDataTypesbaseWrapper& newProject,
                                 TStatusLineAbstract& statusLine, TUpdateRunView& view)
    : old_(oldProject), new_(newProject), statusLine_(statusLine), view_(view) {}

void TModelConverter::ConvertModelTree() {
    {
        qarn::TReleasePtr<qarn::TLongIntListCom> allMaps(old_.MapTable().GetMapTreeIds(0));
        view_.SetProgressMax(allMaps ? allMaps->Count() : 0);
    }
    progress_ = 0;
    view_.SetProgressPosition(0);
    qarn::ProcessPendingMessages();

    projectItemIdMap_.Clear();
    itemTypeMap_.Clear();
    leftOut_.clear();
    stored_.clear();

    qarn::TReleasePtr<db50::TMapList> topMaps(old_.MapTable().GetTopMaps());
    for (int i = 0; topMaps && i < topMaps->Count(); ++i)
        ConvertTopMap(topMaps->GetItem(i)->MapId);
    topMaps.reset();
    qarn::ProcessPendingMessages();
}

void TModelConverter::ConvertTopMap(std::int32_t oldMapId) {
    const std::int32_t newId = ConvertMap(TEntryKind::TopMap, oldMapId, 0);
    StepModelProgress();
    if (newId == 0) {
        LeaveOut(TEntryKind::TopMap, oldMapId);
        return;
    }
    ConvertChildren(oldMapId, newId);
}

void TModelConverter::ConvertFolder(std::int32_t oldMapId, std::int32_t newParentId) {
    const std::int32_t newId = ConvertMap(TEntryKind::Folder, oldMapId, newParentId);
    if (newId == 0) {
        LeaveOut(TEntryKind::Folder, oldMapId);
        return;
    }
    StepModelProgress();
    ConvertChildren(oldMapId, newId);
}

// Folders first, then models; a top-level entry may hold models directly too.
void TModelConverter::ForEachChild(std::int32_t oldMapId,
                                   const std::function<void(TEntryKind, std::int32_t)>& visit) {
    qarn::TReleasePtr<db50::TMapList> folders(old_.MapTable().GetFolders(oldMapId));
    for (int i = 0; folders && i < folders->Count(); ++i)
        visit(TEntryKind::Folder, folders->GetItem(i)->MapId);
    folders.reset();
    qarn::TReleasePtr<db50::TMapList> models(old_.MapTable().GetModels(oldMapId));
    for (int i = 0; models && i < models->Count(); ++i)
        visit(TEntryKind::Model, models->GetItem(i)->MapId);
}

void TModelConverter::ConvertChildren(std::int32_t oldMapId, std::int32_t newParentId) {
    ForEachChild(oldMapId, [&](TEntryKind kind, std::int32_t childId) {
        if (kind == TEntryKind::Folder)
            ConvertFolder(childId, newParentId);
        else
            ConvertModel(childId, newParentId);
    });
}

// A model whose content cannot be read fails the whole conversion: it must
// never arrive in the new project as an empty model.
void TModelConverter::ConvertModel(std::int32_t oldMapId, std::int32_t newParentId) {
    newMapId_ = ConvertMap(TEntryKind::Model, oldMapId, newParentId);
    if (newMapId_ == 0) {
        LeaveOut(TEntryKind::Model, oldMapId);
        return;
    }
    StepModelProgress();

    groupIdMap_.Clear();
    itemIdMap_.Clear();
    categoryIdMap_.Clear();

    ReleaseOldModelOpens(oldMapId);
    // Opening the model makes an empty group table where there is none.
    if (!HasGroupTable(oldMapId))
        leftOut_.push_back(EntryText(TEntryKind::Model, oldMapId) + ": " + kWithoutGroups);
    if (!old_.OpenModel(oldMapId))
        RaiseUnopened(oldMapId, "kon niet worden geopend");
    if (!new_.OpenModel(newMapId_)) {
        old_.CloseModel(oldMapId);
        RaiseUnopened(oldMapId, "kon niet in het nieuwe project worden geopend");
    }
    auto closeModels = plat::OnScopeExit([this, oldMapId] {
        old_.CloseModel(oldMapId);
        new_.CloseModel(newMapId_);
    });
    ConvertModelContents(oldMapId);
    closeModels.Dismiss();
    old_.CloseModel(oldMapId);
    // Closing writes what the model's tables still held back.
    if (!new_.CloseModel(newMapId_))
        RaiseUnopened(oldMapId, "kon niet volledig in het nieuwe project worden opgeslagen");
}

// A close that answers False found the model not open, and so would every
// further one: each of them would only look the model up again.
void TModelConverter::ReleaseOldModelOpens(std::int32_t oldMapId) {
    int closes = 0;
    while (closes < kOldModelCloses && old_.CloseModel(oldMapId))
        ++closes;
}

void TModelConverter::ConvertModelContents(std::int32_t oldMapId) {
    ConvertRoadSurfaces(oldMapId);
    ConvertGroups(oldMapId);
    ConvertItems(oldMapId);
    ConvertControlValues(oldMapId);
    CopyPrintFiles(oldMapId);
}

std::int32_t TModelConverter::ConvertMap(TEntryKind kind, std::int32_t oldMapId,
                                         std::int32_t newParentId) {
    bool found = false;
    qarn::TReleasePtr<db50::TMapInfo> oldInfo(old_.MapTable().GetMapInfo(oldMapId, found));
    if (!found || !oldInfo)
        return 0;
    qarn::TReleasePtr<db51::TMapInfo> newInfo(ConvertMapRecord(*oldInfo, newParentId));
    const std::int32_t newId = new_.AddModel(*newInfo);
    if (newId <= 0)
        throw plat::Exception(EntryText(kind, oldMapId) +
                              " kon niet in het nieuwe project worden opgeslagen");
    stored_.push_back({kind, oldMapId, newId, newParentId, {}, {}, {}, {}});
    NoteHeaderDefaults(kind, oldMapId);
    return newId;
}

// The 5.0 library answers the default record, merged with the MAP row, for a
// header file that does not parse, and defaults for the fields a short one
// lacks: the entry converts, and the defaults that stood in are named.
void TModelConverter::NoteHeaderDefaults(TEntryKind kind, std::int32_t oldMapId) {
    std::string firstDefault;
    const db50::THeaderFill fill = old_.MapTable().GetHeaderFill(oldMapId, firstDefault);
    if (fill == db50::THeaderFill::Refused)
        leftOut_.push_back(EntryText(kind, oldMapId) + ": " + kHeaderRefused);
    else if (fill == db50::THeaderFill::Short)
        leftOut_.push_back(EntryText(kind, oldMapId) + ": " + kHeaderShortFrom + firstDefault +
                           kHeaderShort);
}

void TModelConverter::ConvertRoadSurfaces(std::int32_t oldMapId) {
    db51::TMapTableInterface& mapTable = *new_.GetMapTable();
    db51::TMapInfo* info = mapTable.GetMapInfo(newMapId_); // the table's own record
    if (info == nullptr || !MethodHasRoadSurfaces(info->MethodId))
        return;
    qarn::TReleasePtr<db50::TMapMethodInfo> surfaces(new db50::TMapMethodInfo);
    surfaces->MapId = oldMapId;
    surfaces->TypeId = kRoadSurfaceRecordType;
    surfaces->RecordSize = kRoadSurfaceRecordSize;
    old_.MapMethodTable().ReadMethodInfo(surfaces.get());
    if (AddRoadSurfaces(*info, *surfaces))
        mapTable.SaveMapInfo(info);
}

void TModelConverter::ConvertGroups(std::int32_t oldMapId) {
    ConvertSubGroups(oldMapId, 0);
}

// Parents are stored before their children, so every parent has its new id
// when a child asks for it. A group met again (a circle in damaged data) is
// not converted twice.
void TModelConverter::ConvertSubGroups(std::int32_t oldMapId, std::int32_t parentId) {
    qarn::TReleasePtr<qarn::TLongIntListCom> ids(
        old_.GrpTable().GetSubGroupIds(oldMapId, parentId));
    for (int i = 0; ids && i < ids->Count(); ++i) {
        const std::int32_t oldId = ids->Get(i);
        if (groupIdMap_.Contains(oldId))
            continue;
        qarn::TReleasePtr<db50::TGroupInfo> oldGroup(old_.GrpTable().GetGroup(oldMapId, oldId));
        if (!oldGroup)
            continue;
        qarn::TReleasePtr<db51::TGroupInfo> group(
            ConvertGroupRecord(*oldGroup, NewGroupId(oldGroup->ParentId)));
        new_.GetGrpTable()->AddGroup(newMapId_, group.get());
        CheckStored(group->GroupId, "een groep");
        stored_.back().Groups.push_back(group->GroupId);
        groupIdMap_.Add(oldId, group->GroupId);
        ConvertSubGroups(oldMapId, oldId);
    }
}

void TModelConverter::ConvertItems(std::int32_t oldMapId) {
    const auto method = static_cast<std::int16_t>(old_.MapTable().GetMethodId(oldMapId));
    {
        // The list goes before the link pass, when the model's memory peaks.
        const std::vector<db50::TElementData*> items = old_.ModelItems(oldMapId);
        const auto count = static_cast<int>(items.size());
        itemIdMap_.Reserve(count);
        projectItemIdMap_.Reserve(count);
        itemTypeMap_.Reserve(count);
        ReserveNewItems(items.size());
        appc::TProgressScope progress(statusLine_, kItemsCaption, count, false);
        // The new items stay until the model is closed: made in its arena,
        // they go with it block by block.
        const plat::TArenaScope arena(new_.GetElmTable()->ModelArena(newMapId_));
        for (std::size_t i = 0; i < items.size(); ++i) {
            progress.Step(static_cast<int>(i));
            ConvertItem(*items[i], method);
            ReleaseConverted(oldMapId, *items[i]);
        }
    }
    RemapModelLinks();
}

// The new model's cache gets room for every item, and so does the list of
// stored ids, before the first item is stored: grown one by one, each would
// stand twice for a moment while the model's memory peaks.
void TModelConverter::ReserveNewItems(std::size_t count) {
    new_.GetElmTable()->ReserveItems(newMapId_, static_cast<int>(count));
    std::vector<std::int32_t>& stored = stored_.back().Items;
    stored.reserve(stored.size() + count);
}

// An old id that an earlier model gave to an item of the same type keeps that
// item's new id; otherwise the item gets a fresh one.
void TModelConverter::ConvertItem(db50::TElementData& oldItem, std::int16_t method) {
    TElmTableWrapper& items = *new_.GetElmTable();
    // Held until the cache takes it over, so that a save that fails frees it.
    qarn::TReleasePtr<TElementData> item(
        ConvertItemRecord(oldItem, method, NewGroupId(oldItem.GetGroupId())));
    const std::uint16_t type = item->ItemType;
    const std::int32_t oldId = oldItem.GetId();
    const std::int32_t candidate = TranslateId(projectItemIdMap_, oldId);
    if (CheckItemType(itemTypeMap_, candidate, type))
        item->SetId(candidate);

    // The model was made by this conversion, which writes no results.
    const TElementData* kept = items.SaveItemOfNewModel(newMapId_, item.get());
    const std::int32_t saved = item->GetId();
    CheckStored(saved, "een item");
    stored_.back().Items.push_back(saved);
    // The cache keeps the item unless it held another object for the id already.
    if (kept == item.get())
        item.release();

    itemIdMap_.Add(oldId, saved);
    projectItemIdMap_.Add(oldId, saved);
    itemTypeMap_.Add(saved, type);
}

void TModelConverter::ReleaseConverted(std::int32_t oldMapId, const db50::TElementData& old) {
    old_.ReleaseItem(oldMapId, old.GetId());
}

// Every item whose links change is stored again, also when a link became 0
// because it pointed outside the model, so that no stored item keeps an old id.
void TModelConverter::RemapModelLinks() {
    TElmTableWrapper& items = *new_.GetElmTable();
    qarn::TReleasePtr<TElementDataList> list(items.GetModelItems(newMapId_));
    for (int i = 0; list && i < list->Count(); ++i) {
        auto* item = static_cast<TElementData*>(list->Get(i));
        db51::TAttributesInfo* attributes = item->GetAttributesInfo();
        if (attributes == nullptr)
            continue;
        TItemLinks links{attributes->LinkedId1, attributes->LinkedId2, attributes->LinkedId3};
        if (!RemapLinks(links, itemIdMap_))
            continue;
        attributes->LinkedId1 = links.Id1;
        attributes->LinkedId2 = links.Id2;
        attributes->LinkedId3 = links.Id3;
        item->SetState(item->GetState() | kLinksChanged);
        items.SaveItem(newMapId_, item);
    }
}

void TModelConverter::ConvertControlValues(std::int32_t oldMapId) {
    db51::TCtlTableInterface& controls = *new_.GetCtlTable();
    {
        qarn::TReleasePtr<qarn::TZtStringList> categories(
            old_.CtlTable().GetMapCategories(oldMapId));
        for (int i = 0; categories && i < categories->Count(); ++i) {
            qarn::TReleasePtr<db51::TCategoryInfo> category(new db51::TCategoryInfo);
            category->Name = categories->Get(i);
            const std::int32_t newId = controls.AddCategory(newMapId_, category.get());
            CheckStored(newId, "een categorie");
            stored_.back().Categories.push_back(newId);
            categoryIdMap_.Add(categories->IdAt(i), newId);
        }
    }

    db50::TCtlTableInterface& oldControls = old_.CtlTable();
    oldControls.FirstControlValue(oldMapId);
    const auto endValues = plat::OnScopeExit([&oldControls] { oldControls.EndControlValues(); });
    db50::TControlInfo value;
    while (oldControls.NextControlValue(value)) {
        qarn::TReleasePtr<db51::TControlInfo> control(
            ConvertControlRecord(value, NewCategoryId(value.CategoryId), NewItemId(value.ItemId),
                                 NewGroupId(value.GroupId)));
        if (!control)
            continue;
        controls.AddControlValue(newMapId_, control.get());
        CheckStored(control->Id, "een controlewaarde");
        stored_.back().ControlValues.push_back(control->Id);
    }
}

// A print file that did not arrive makes the new project incomplete, so it
// fails the conversion like any other model data that cannot be written.
void TModelConverter::CopyPrintFiles(std::int32_t oldMapId) {
    const std::vector<TFailedPrintFile> failed =
        CopyResultPrintFiles(old_.ProjectPath(), oldMapId, new_.GetModelFolder(newMapId_));
    if (failed.empty())
        return;
    // The files, then the system's reasons, each once (mostly one: a full disk).
    std::string names;
    std::vector<std::string> reasons;
    for (const TFailedPrintFile& file : failed) {
        names += (names.empty() ? "" : ", ") + file.Name;
        if (std::find(reasons.begin(), reasons.end(), file.Reason) == reasons.end())
            reasons.push_back(file.Reason);
    }
    std::string text = "Printbestand " + names + " kon niet worden gekopieerd";
    for (std::size_t i = 0; i < reasons.size(); ++i)
        text += (i == 0 ? ": " : ", ") + reasons[i];
    throw plat::Exception(text);
}

// Names the entry by its kind, by the name the user gave it where its MAP row
// still tells it, and by its folder.
std::string TModelConverter::EntryText(TEntryKind kind, std::int32_t oldMapId) {
    std::string text = KindWord(kind);
    try {
        bool found = false;
        qarn::TReleasePtr<db50::TMapInfo> info(old_.MapTable().GetMapInfo(oldMapId, found));
        if (info && !info->DESC.empty())
            text += " '" + plat::Cp1252ToUtf8(info->DESC) + "'";
    } catch (...) {
        // The folder name alone still tells which entry it is.
    }
    return text + " (" + qarn::ModelFolderName(oldMapId) + ")";
}

void TModelConverter::LeaveOut(TEntryKind kind, std::int32_t oldMapId) {
    const std::string entry = EntryText(kind, oldMapId);
    leftOut_.push_back(entry + ": " + kHeaderUnreadable);
    LeaveOutBelow(oldMapId, entry);
}

// In the order the conversion would have met them.
void TModelConverter::LeaveOutBelow(std::int32_t oldMapId, const std::string& leftOutEntry) {
    ForEachChild(oldMapId, [&](TEntryKind kind, std::int32_t childId) {
        leftOut_.push_back(EntryText(kind, childId) + ": " + kBelowLeftOut + leftOutEntry);
        if (kind == TEntryKind::Folder)
            LeaveOutBelow(childId, leftOutEntry);
    });
}

bool TModelConverter::HasGroupTable(std::int32_t oldMapId) {
    return plat::ResolveExisting(old_.ProjectPath() / qarn::ModelFolderName(oldMapId) /
                                 kGroupTableFile)
        .has_value();
}

void TModelConverter::RaiseUnopened(std::int32_t oldMapId, const char* what) {
    throw plat::Exception(EntryText(TEntryKind::Model, oldMapId) + " " + what);
}

void TModelConverter::CheckStored(std::int32_t newId, const char* what) {
    if (newId <= 0) {
        const TStoredEntry& entry = stored_.back();
        throw plat::Exception(EntryText(entry.Kind, entry.OldId) + ": " + what +
                              " kon niet in het nieuwe project worden opgeslagen");
    }
}

std::vector<std::string> TModelConverter::Differences() {
    std::vector<std::string> differences;
    db51::TMapTableInterface& maps = *new_.GetMapTable();
    for (const TStoredEntry& entry : stored_) {
        const db51::TMapInfo* info = maps.GetMapInfo(entry.NewId);
        std::string difference;
        if (info == nullptr)
            difference = "ontbreekt";
        else if (info->ParentId != entry.NewParentId)
            difference = "staat niet meer op zijn plaats";
        else if (entry.Kind == TEntryKind::Model)
            difference = ModelDifference(entry);
        if (!difference.empty())
            differences.push_back(EntryText(entry.Kind, entry.OldId) +
                                  " in het nieuwe project: " + difference);
    }
    return differences;
}

namespace {

// Ids in ascending order, each once: a sorted vector rather than a set, as a
// big model's verification holds two lists of all its item ids. Ids mostly
// come in ascending order already, and then need no sort.
std::vector<std::int32_t> Distinct(std::vector<std::int32_t> ids) {
    if (!std::is_sorted(ids.begin(), ids.end()))
        std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// "N van M WHAT ontbreken" for the wanted ids that present (distinct, in
// ascending order) lacks; empty when it lacks none. Both lists are walked
// side by side.
std::string Missing(const std::vector<std::int32_t>& wanted,
                    const std::vector<std::int32_t>& present, const char* what) {
    const std::vector<std::int32_t> distinct = Distinct(wanted);
    std::size_t missing = 0;
    auto found = present.begin();
    for (const std::int32_t id : distinct) {
        while (found != present.end() && *found < id)
            ++found;
        if (found == present.end() || *found != id)
            ++missing;
    }
    if (missing == 0)
        return {};
    return std::to_string(missing) + " van " + std::to_string(distinct.size()) + " " + what +
           " ontbreken";
}

std::vector<std::int32_t> IdsOf(qarn::TLongIntListCom* list) {
    qarn::TReleasePtr<qarn::TLongIntListCom> owned(list);
    std::vector<std::int32_t> ids;
    ids.reserve(owned ? static_cast<std::size_t>(owned->Count()) : 0);
    for (int i = 0; owned && i < owned->Count(); ++i)
        ids.push_back(owned->Get(i));
    return Distinct(std::move(ids));
}

// The ids of the items the model's element table holds, read one by one into
// the list compared, with no id list of the library's in between.
std::vector<std::int32_t> StoredItemIds(db51::TElmTableInterface& table, std::int32_t mapId) {
    const int count = table.GetItemCount(mapId);
    std::vector<std::int32_t> ids;
    ids.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        ids.push_back(table.GetItemIdAt(mapId, i));
    return Distinct(std::move(ids));
}

} // namespace

// The model is opened in the 5.1 library alone, not loaded into the client
// layer's cache: the comparison needs the ids of the stored items, which the
// element table lists from its file without building a single item.
std::string TModelConverter::ModelDifference(const TStoredEntry& entry) {
    db51::TDataTypesbaseInterface& database = *new_.Database();
    if (!database.OpenModel(entry.NewId))
        return "het model kan niet worden geopend";
    const auto closeModel =
        plat::OnScopeExit([&database, &entry] { database.CloseModel(entry.NewId); });
    const std::vector<std::int32_t> items = StoredItemIds(*database.GetElmTable(), entry.NewId);
    std::vector<std::int32_t> groups;
    for (std::int32_t id : entry.Groups)
        if (new_.GetGrpTable()->GroupExists(entry.NewId, id))
            groups.push_back(id);
    groups = Distinct(std::move(groups));
    db51::TCtlTableInterface& controls = *new_.GetCtlTable();
    std::string difference;
    for (std::string part :
         {Missing(entry.Items, items, "items"), Missing(entry.Groups, groups, "groepen"),
          Missing(entry.Categories, IdsOf(controls.GetCategoryIds(entry.NewId)), "categorieën"),
          Missing(entry.ControlValues, IdsOf(controls.GetControlValueIds(entry.NewId)),
                  "controlewaarden")})
        if (!part.empty())
            difference += (difference.empty() ? "" : ", ") + part;
    return difference;
}

void TModelConverter::StepModelProgress() {
    view_.SetProgressPosition(++progress_);
    qarn::ProcessPendingMessages();
}

} // namespace morvane
