/*
 * Keeps copied elements and their group chains in memory and pastes them into the database named
 * by TargetDatabase. Copying records the source database, project path, model and method in
 * Status. Cutting also deletes the source elements. Pasting takes one of two routes: into the
 * source model, where the paste offset adds up, or into another model. The second route checks
 * each element type, can ask whether to replace existing elements, and rebuilds groups. Both
 * routes then carry attribute links over, remapping linked ids to the new copies. Conversion uses
 * two functions from a library next to the program; without them pasting stores nothing.
 */
#include "db50/ClipboardTable.h"

#include <contracts/db50/Elm_Intf.h>
#include <contracts/db50/Grp_Intf.h>
#include <contracts/db50/Map_Intf.h>
#include <defs/Defs.h>
#include <qarn/L_IdList.h>
#include <qarn/L_Identity.h>
#include <qarn/L_MsgDlg.h>

#include <algorithm>

namespace db50 {

namespace fs = std::filesystem;

namespace {

// Group modes of a paste.
enum : std::uint8_t {
    // gmGivenGroup puts every copy into the group the caller names; it is the default branch of
    // the switches below.
    gmNoGroup = 0,
    gmGivenGroup = 1,
    gmOwnGroup = 2,           // into another model: the group without its parents
    gmOwnGroupWithParents = 3 // into another model: the group with its parent chain
};

// Gives the project path as text, to compare with the path CopyItems stored in Status.
std::string ProjectPathText(TDataTypesbaseInterface& database) {
    fs::path path;
    database.GetProjectPath(path);
    return path.string();
}

// The element's short name and long name; empty without a short information.
std::pair<std::string, std::string> ElementNames(TElementData& element) {
    if (!element.HasElmInfo())
        return {};
    const TElmInfo* info = element.GetElmInfo();
    return {info->ShortName, std::string(info->Text)};
}

} // namespace

// --- the replace question ------------------------------------------------------

bool TClipboardOverWrite::Ask(TElementData& element) {
    // Once the user picks "Yes to All" or "No to All", state_ answers every later call without a
    // dialog, until the reset at the start of PasteIntoOtherModel. "No" or any other result
    // answers false.
    if (state_ == kReplaceAll)
        return true;
    if (state_ == kReplaceNone)
        return false;
    const auto [shortName, longName] = ElementNames(element);
    const std::string text =
        plat::Format("The item '%s-%s' already exitst.$Do you want to override this item ?",
                     {plat::TFormatArg(shortName), plat::TFormatArg(longName)});
    switch (
        qarn::ShowQuestionDialog("Replace item", text, {"Yes", "No", "Yes to All", "No to All"})) {
    case 0:
        return true;
    case 2:
        state_ = kReplaceAll;
        return true;
    case 3:
        state_ = kReplaceNone;
        return false;
    default:
        return false;
    }
}

// --- the table -------------------------------------------------------------------

TClipboardTable::TClipboardTable(TTableDatabase* clipboard, const fs::path& programFolder)
    : TZtTableBase(clipboard) {
    // Only a file of the program's own folder is loaded, never one found on
    // a search path or in the current folder.
    if (!programFolder.is_absolute())
        return;
    // Builds the library name from the product short name plus a suffix in the program folder. If
    // the file is missing or fails to load, both function pointers stay empty.
    const fs::path file = plat::LibraryFileName(
        programFolder / (qarn::Identity().ProductShortName + kTranslationLibrarySuffix));
    std::error_code error;
    if (!fs::is_regular_file(file, error) || !translationLibrary_.Load(file))
        return;
    canTranslateItem_ = translationLibrary_.Function<TCanTranslateItem>(kCanTranslateItem);
    translateItem_ = translationLibrary_.Function<TTranslateItem>(kTranslateItem);
}

TClipboardTable::~TClipboardTable() = default;

// Paste and cut need the element, group and map tables of the target database.
bool TClipboardTable::TablesReady() const {
    return TargetDatabase && TargetDatabase->GetElmTable() && TargetDatabase->GetGrpTable() &&
           TargetDatabase->GetMapTable();
}

// Both the database id and the project path must equal those recorded by the last copy.
bool TClipboardTable::IsSourceProject() const {
    return TargetDatabase->GetDatabaseId() == Status.DatabaseId &&
           ProjectPathText(*TargetDatabase) == Status.ProjectPath;
}

TElementData* TClipboardTable::FindItem(std::int32_t id) const {
    const auto item = std::find_if(items_.begin(), items_.end(),
                                   [id](const auto& entry) { return entry.first == id; });
    return item == items_.end() ? nullptr : item->second.get();
}

const TGroupInfo* TClipboardTable::FindGroup(std::int32_t id) const {
    const auto group = std::find_if(groups_.begin(), groups_.end(),
                                    [id](const auto& entry) { return entry.first == id; });
    return group == groups_.end() ? nullptr : group->second.get();
}

// --- copy and cut ----------------------------------------------------------------

void TClipboardTable::CopyItems(std::int32_t mapId, qarn::TLongIntListCom* ids) {
    // Status is reset and marked valid even when ids is null, which leaves a valid but empty
    // clipboard. Elements that fail to load or have id 0 are skipped. A repeated id is held once,
    // though its group chain is still walked.
    if (!TablesReady())
        return;
    TDataTypesbaseInterface& database = *TargetDatabase;
    Status.PasteOffset = 0;
    Status.DatabaseId = database.GetDatabaseId();
    Status.ProjectPath = ProjectPathText(database);
    // The method id of the source model is kept so that Translate and canTranslateItem_ can
    // convert from it later.
    Status.MethodId = static_cast<std::int16_t>(database.GetMapTable()->GetMethodId(mapId));
    Status.MapId = mapId;
    Status.Valid = 1;
    Status.Kind = 1;
    items_.clear();
    groups_.clear();
    if (!ids)
        return;
    TElmTableInterface& elements = *database.GetElmTable();
    for (int i = 0; i < ids->Count(); ++i) {
        const std::int32_t id = ids->Get(i);
        TElementRef element(elements.LoadElement(mapId, id));
        if (!element || element->GetId() == 0)
            continue;
        AddGroupChain(*database.GetGrpTable(), element->GetMapId(), element->GetGroupId());
        if (!FindItem(id))
            items_.emplace_back(id, std::move(element));
    }
}

// Walks from the element's group up through ParentId and holds each group found. For group 5 with
// parent 2, whose parent is 0, both 5 and 2 are held. The walk stops at group 0, at a missing
// group, or at a group already held.
void TClipboardTable::AddGroupChain(TGrpTableInterface& groups, std::int32_t mapId,
                                    std::int32_t groupId) {
    TGroupRef group(groups.GetGroup(mapId, groupId));
    // A group already held brings its whole chain along, so the walk ends
    // there (also on a chain that leads back into itself).
    while (group && group->GroupId != 0 && !FindGroup(group->GroupId)) {
        const std::int32_t parentId = group->ParentId;
        const std::int32_t id = group->GroupId;
        groups_.emplace_back(id, std::move(group));
        if (parentId != 0)
            group.reset(groups.GetGroup(mapId, parentId));
    }
}

// Deletes only after a successful copy. Ids whose element row is not found in the model are
// skipped.
void TClipboardTable::CutItems(std::int32_t mapId, qarn::TLongIntListCom* ids) {
    CopyItems(mapId, ids);
    if (Status.Valid != 1 || !ids || !TablesReady())
        return;
    TElmTableInterface& elements = *TargetDatabase->GetElmTable();
    for (int i = 0; i < ids->Count(); ++i) {
        TElmTopRec rec;
        elements.GetTopTable()->ReadElementRow(mapId, ids->Get(i), rec);
        if (rec.ElmId != 0)
            elements.DeleteElement(rec);
    }
}

// --- paste -------------------------------------------------------------------------

void TClipboardTable::PasteItems(std::int32_t mapId, std::int32_t groupId, std::int32_t offset,
                                 qarn::TLongIntListCom& deleted, std::uint8_t groupMode,
                                 bool newIds, qarn::TLongIntListCom& pasted) {
    deleted.Clear();
    if (Status.Valid != 1 || Status.Kind != 1 || !TablesReady())
        return;
    TDataTypesbaseInterface& database = *TargetDatabase;
    const bool sameProject = IsSourceProject();
    const TPasteTarget target{*database.GetElmTable(), *database.GetGrpTable(), mapId,
                              static_cast<std::int16_t>(database.GetMapTable()->GetMethodId(mapId)),
                              sameProject};
    if (sameProject && mapId == Status.MapId) {
        Status.PasteOffset += offset;
        PasteIntoSourceModel(target, groupId, Status.PasteOffset, groupMode, pasted);
    } else {
        PasteIntoOtherModel(target, groupId, -Status.PasteOffset, deleted, groupMode, newIds,
                            pasted);
    }
}

// Returns null when the library cannot convert the element. Paste callers skip such elements.
TClipboardTable::TElementRef TClipboardTable::Translate(const TPasteTarget& target,
                                                        TElementData& element, bool newIds,
                                                        std::int32_t offset) const {
    // An element of the target model itself, or one going into another
    // project, can only be stored under a new id.
    const bool withNewIds = newIds || element.GetMapId() == target.MapId || !target.SameProject;
    std::int16_t targetMethodId = target.MethodId;
    std::int32_t targetMapId = target.MapId;
    return TElementRef(translateItem_(TargetDatabase, Status.MethodId, element.GetMapId(), &element,
                                      targetMethodId, targetMapId, withNewIds, offset));
}

// Returns the id the element table assigned and adds it to pasted.
std::int32_t TClipboardTable::Store(const TPasteTarget& target, TElementData& element,
                                    qarn::TLongIntListCom& pasted) const {
    const std::int32_t id = target.Elements.SaveElement(&element);
    pasted.Add(id);
    return id;
}

// Always asks for new ids. The two own-group modes keep the source group, because the model is the
// same.
void TClipboardTable::PasteIntoSourceModel(const TPasteTarget& target, std::int32_t groupId,
                                           std::int32_t offset, std::uint8_t groupMode,
                                           qarn::TLongIntListCom& pasted) {
    if (!translateItem_)
        return;
    std::vector<TPasted> stored;
    for (const auto& [id, element] : items_) {
        TElementRef copy = Translate(target, *element, true, offset);
        // An element the library cannot convert is left out; the links below
        // pair each stored element with its own source.
        if (!copy)
            continue;
        switch (groupMode) {
        case gmNoGroup:
            copy->SetGroupId(0);
            break;
        case gmOwnGroup:
        case gmOwnGroupWithParents:
            copy->SetGroupId(element->GetGroupId());
            break;
        default:
            copy->SetGroupId(groupId);
            break;
        }
        stored.push_back({element.get(), id, Store(target, *copy, pasted)});
    }
    // A link to another pasted element points to its new id; for example, if A links to B and they
    // are stored as 101 and 102, A's copy links to 102. Any other link is kept when the target
    // still holds it, and becomes 0 otherwise.
    CarryLinks(target, stored, [&](std::int32_t linkedId) {
        const auto pastedLink = std::find_if(
            stored.begin(), stored.end(), [&](const TPasted& p) { return p.SourceId == linkedId; });
        if (pastedLink != stored.end())
            return pastedLink->NewId;
        return target.SameProject && TargetHolds(target, linkedId) ? linkedId : 0;
    });
}

// Clears the remembered replace answer. Elements whose type the library refuses are collected for
// the warning. groupMap is shared by all elements, so each group is created once per paste.
void TClipboardTable::PasteIntoOtherModel(const TPasteTarget& target, std::int32_t groupId,
                                          std::int32_t offset, qarn::TLongIntListCom& deleted,
                                          std::uint8_t groupMode, bool newIds,
                                          qarn::TLongIntListCom& pasted) {
    overWrite_.Reset();
    if (!canTranslateItem_ || !translateItem_)
        return;
    std::vector<std::int32_t> notCopied;
    std::vector<TPasted> stored;
    TGroupMap groupMap;
    for (const auto& [id, element] : items_) {
        if (!canTranslateItem_(Status.MethodId, target.MethodId,
                               static_cast<std::int16_t>(element->ItemType))) {
            notCopied.push_back(id);
            continue;
        }
        bool replace = false;
        // newIds is the parameter itself: one "No" turns it true, and every later element is
        // stored under a new id without asking.
        if (target.SameProject && TargetHolds(target, id)) {
            if (!newIds)
                newIds = !overWrite_.Ask(*element);
            replace = !newIds;
        }
        TElementRef copy = Translate(target, *element, newIds, offset);
        // The element in the target model goes only when its replacement
        // exists.
        if (!copy)
            continue;
        // The replaced element's GeoId goes into deleted before the element is removed from the
        // target.
        if (replace) {
            TElmTopRec rec;
            target.Elements.GetTopTable()->ReadElementRow(target.MapId, id, rec);
            deleted.Add(rec.GeoId);
            target.Elements.DeleteElement(rec);
        }
        std::int32_t newGroupId = groupId;
        if (groupMode == gmNoGroup) {
            newGroupId = 0;
        } else if (groupMode == gmOwnGroup || groupMode == gmOwnGroupWithParents) {
            newGroupId = 0;
            if (element->GetGroupId() != 0) {
                PasteGroup(target, element->GetGroupId(), groupMode == gmOwnGroupWithParents,
                           groupMap, 0);
                const auto group = groupMap.find(element->GetGroupId());
                if (group != groupMap.end())
                    newGroupId = group->second;
            }
        }
        copy->SetGroupId(newGroupId);
        stored.push_back({element.get(), id, Store(target, *copy, pasted)});
    }
    // The order here is reversed from PasteIntoSourceModel: an id the target already holds is kept
    // before any pasted copy is looked up.
    CarryLinks(target, stored, [&](std::int32_t linkedId) {
        if (target.SameProject && TargetHolds(target, linkedId))
            return linkedId;
        const auto pastedLink = std::find_if(
            stored.begin(), stored.end(), [&](const TPasted& p) { return p.SourceId == linkedId; });
        return pastedLink != stored.end() ? pastedLink->NewId : 0;
    });
    WarnNotCopied(notCopied);
}

// Creates parents first so that a copied group can point to its parent's new id. A parent that is
// not held leaves ParentId at 0. Because GroupId is zeroed, AddGroup stores a new group, and its
// new id is read back into map.
void TClipboardTable::PasteGroup(const TPasteTarget& target, std::int32_t sourceId,
                                 bool withParents, TGroupMap& map, std::size_t depth) const {
    const TGroupInfo* group = FindGroup(sourceId);
    // A parent chain longer than the groups held leads back into itself.
    if (!group || depth > groups_.size())
        return;
    if (withParents && group->ParentId != 0 && !map.contains(group->ParentId))
        PasteGroup(target, group->ParentId, true, map, depth + 1);
    if (map.contains(sourceId))
        return;
    TGroupRef copy(new TGroupInfo);
    copy->Assign(group);
    copy->ParentId = 0;
    if (withParents && group->ParentId != 0) {
        const auto parent = map.find(group->ParentId);
        if (parent != map.end())
            copy->ParentId = parent->second;
    }
    copy->GroupId = 0;
    target.Groups.AddGroup(target.MapId, copy.get());
    map[sourceId] = copy->GroupId;
}

// A zero ElmId after the read means the model has no such element.
bool TClipboardTable::TargetHolds(const TPasteTarget& target, std::int32_t elmId) const {
    TElmTopRec rec;
    target.Elements.GetTopTable()->ReadElementRow(target.MapId, elmId, rec);
    return rec.ElmId != 0;
}

// Skips elements without attributes or whose three links are all 0. relink is applied only to
// nonzero ids.
template <typename Relink>
void TClipboardTable::CarryLinks(const TPasteTarget& target, const std::vector<TPasted>& pasted,
                                 Relink relink) const {
    for (const TPasted& element : pasted) {
        const TAttributesInfo* attributes = element.Source->GetAttributesInfo();
        if (!attributes)
            continue;
        TLinkIds ids = {attributes->LinkedId1, attributes->LinkedId2, attributes->LinkedId3};
        if (std::all_of(ids.begin(), ids.end(), [](std::int32_t id) { return id == 0; }))
            continue;
        for (std::int32_t& id : ids)
            if (id != 0)
                id = relink(id);
        WriteLinks(target, element, ids);
    }
}

// Does nothing if the stored element cannot be read back. For a container, every kid gets the same
// link ids as the container.
void TClipboardTable::WriteLinks(const TPasteTarget& target, const TPasted& element,
                                 const TLinkIds& ids) const {
    TTopTableInterface& top = *target.Elements.GetTopTable();
    TElmTopRec rec;
    top.ReadElementRow(target.MapId, element.NewId, rec);
    if (rec.ElmId == 0)
        return;
    target.Elements.SaveLinks(rec, ids);
    if (!IsContainer(element.Source->ItemType))
        return;
    const qarn::TReleasePtr<qarn::TLongIntListCom> kids(top.GetKidIds(target.MapId, element.NewId));
    for (int i = 0; kids && i < kids->Count(); ++i) {
        TElmTopRec kid;
        top.ReadElementRow(target.MapId, kids->Get(i), kid);
        if (kid.ElmId != 0)
            target.Elements.SaveLinks(kid, ids);
    }
}

// Names the element when exactly one was refused, reports a count when there were more, and stays
// silent when there were none.
void TClipboardTable::WarnNotCopied(const std::vector<std::int32_t>& notCopied) const {
    if (notCopied.size() == 1) {
        TElementData* element = FindItem(notCopied.front());
        if (!element)
            return;
        const auto [shortName, longName] = ElementNames(*element);
        qarn::MessageStrFmt(
            "2|Warning|OK||Element '%s - %s' could not be copied to the current model.",
            {plat::TFormatArg(shortName), plat::TFormatArg(longName)});
    } else if (notCopied.size() > 1) {
        qarn::MessageStrFmt("2|Warning|OK||%d elements could not be copied to the current model.",
                            {plat::TFormatArg(static_cast<int>(notCopied.size()))});
    }
}

} // namespace db50
