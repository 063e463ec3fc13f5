#include <cstdio>
#include <db51/Ctl_Intf.h>
#include <db51/GenInfo.h>
#include <db51/Grp_Intf.h>
#include <db51/Map_Intf.h>
#include <memory>
#include <morvane/ConvertRecords.h>
#include <morvane/ElemBuf50.h>
#include <morvane/ElemData.h>
#include <morvane/IdMaps.h>
#include <morvane/ModelConversion.h>
#include <morvane/PrintFiles.h>
#include <plat/Exceptions.h>
#include <qarn/L_Busy.h>

namespace morvane {

namespace {

constexpr char kItemsCaption[] = "Updaten items...";
// The 5.0 library counts opens of a model; closing this often makes sure that
// an open left by an earlier step does not keep the model's tables open.
constexpr int kOldModelCloses = 10;
constexpr std::uint8_t kLinksChanged = 0x20;

struct TReleaser {
    template <class T> void operator()(T* Object) const {
        if (Object != nullptr)
            Object->Release();
    }
};
template <class T> using TRef = std::unique_ptr<T, TReleaser>;

std::string ModelFolderName(std::int32_t MapId) {
    char Name[16];
    std::snprintf(Name, sizeof Name, "%08X.MAP", static_cast<std::uint32_t>(MapId));
    return Name;
}

[[noreturn]] void RaiseUnreadableModel(std::int32_t OldMapId, const char* What) {
    throw plat::Exception("Model " + ModelFolderName(OldMapId) + " " + What);
}

std::int32_t ObjectId(void* Object) {
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(Object));
}

// Ends the items progress however the loop ends.
class TProgressScope {
public:
    TProgressScope(TStatusLineAbstract& StatusLine, int Count)
        : StatusLine(StatusLine), Handle(StatusLine.BeginProgress(kItemsCaption, Count, false)) {}
    ~TProgressScope() { StatusLine.EndProgress(Handle); }
    TProgressScope(const TProgressScope&) = delete;
    TProgressScope& operator=(const TProgressScope&) = delete;

    void Step(int Position) { StatusLine.StepProgress(Handle, Position, false); }

private:
    TStatusLineAbstract& StatusLine;
    std::int32_t Handle;
};

} // namespace

namespace {

// The old project's tables exist while it is open; the conversion runs only then.
template <class T> T& OpenTable(T* Table) {
    if (Table == nullptr)
        throw plat::Exception("Het oude project is niet geopend");
    return *Table;
}

} // namespace

db50::TMapTableInterface& TDatabase50Models::MapTable() {
    return OpenTable(Database.GetMapTable());
}
db50::TGrpTableInterface& TDatabase50Models::GrpTable() {
    return OpenTable(Database.GetGrpTable());
}
db50::TCtlTableInterface& TDatabase50Models::CtlTable() {
    return OpenTable(Database.GetCtlTable());
}
db50::TMapMethodTableInterface& TDatabase50Models::MapMethodTable() {
    return OpenTable(Database.GetMapMethodTable());
}

std::vector<db50::TElementData*> TDatabase50Models::ModelItems(std::int32_t MapId) {
    TRef<v50::TElementData50List> List(OpenTable(Database.GetElmTable()).GetModelItems(MapId));
    std::vector<db50::TElementData*> Items;
    for (int i = 0; List && i < List->Count(); ++i)
        Items.push_back(List->GetItem(i));
    return Items;
}

TModelConverter::TModelConverter(TOldProjectModels& OldProject, TDataTypesbaseWrapper& NewProject,
                                 TStatusLineAbstract& StatusLine, TUpdateRunView& View)
    : Old(OldProject), New(NewProject), StatusLine(StatusLine), View(View) {}

std::int32_t TModelConverter::TranslateIdOf(qarn::TLongIntListCom& Map, std::int32_t OldId) {
    return TranslateId(Map, OldId);
}

void TModelConverter::ConvertModelTree() {
    {
        TRef<qarn::TLongIntListCom> AllMaps(Old.MapTable().GetMapTreeIds(0));
        View.SetProgressMax(AllMaps ? AllMaps->Count() : 0);
    }
    Progress = 0;
    View.SetProgressPosition(0);
    qarn::ProcessPendingMessages();

    ResetIdMap(ProjectItemIdMap);
    ResetIdMap(ItemTypeMap);

    TRef<db50::TMapList> TopMaps(Old.MapTable().GetTopMaps());
    for (int i = 0; TopMaps && i < TopMaps->Count(); ++i)
        ConvertTopMap(TopMaps->GetItem(i)->MapId);
    TopMaps.reset();
    qarn::ProcessPendingMessages();
}

void TModelConverter::ConvertTopMap(std::int32_t OldMapId) {
    const std::int32_t NewId = ConvertMap(OldMapId, 0);
    StepModelProgress();
    if (NewId != 0)
        ConvertChildren(OldMapId, NewId);
}

void TModelConverter::ConvertFolder(std::int32_t OldMapId, std::int32_t NewParentId) {
    const std::int32_t NewId = ConvertMap(OldMapId, NewParentId);
    if (NewId == 0)
        return;
    StepModelProgress();
    ConvertChildren(OldMapId, NewId);
}

// Folders first, then models; a top-level entry may hold models directly too.
void TModelConverter::ConvertChildren(std::int32_t OldMapId, std::int32_t NewParentId) {
    TRef<db50::TMapList> Folders(Old.MapTable().GetFolders(OldMapId));
    for (int i = 0; Folders && i < Folders->Count(); ++i)
        ConvertFolder(Folders->GetItem(i)->MapId, NewParentId);
    Folders.reset();
    TRef<db50::TMapList> Models(Old.MapTable().GetModels(OldMapId));
    for (int i = 0; Models && i < Models->Count(); ++i)
        ConvertModel(Models->GetItem(i)->MapId, NewParentId);
}

// A model whose content cannot be read fails the whole conversion: it must
// never arrive in the new project as an empty model.
void TModelConverter::ConvertModel(std::int32_t OldMapId, std::int32_t NewParentId) {
    NewMapId = ConvertMap(OldMapId, NewParentId);
    if (NewMapId == 0)
        RaiseUnreadableModel(OldMapId, "kon niet worden gelezen");
    StepModelProgress();

    ResetIdMap(GroupIdMap);
    ResetIdMap(ItemIdMap);
    ResetIdMap(CategoryIdMap);

    for (int i = 0; i < kOldModelCloses; ++i)
        Old.CloseModel(OldMapId);
    if (!Old.OpenModel(OldMapId))
        RaiseUnreadableModel(OldMapId, "kon niet worden geopend");
    if (!New.OpenModel(NewMapId)) {
        Old.CloseModel(OldMapId);
        RaiseUnreadableModel(OldMapId, "kon niet in het nieuwe project worden geopend");
    }
    try {
        ConvertModelContents(OldMapId);
    } catch (...) {
        Old.CloseModel(OldMapId);
        New.CloseModel(NewMapId);
        throw;
    }
    Old.CloseModel(OldMapId);
    New.CloseModel(NewMapId);
}

void TModelConverter::ConvertModelContents(std::int32_t OldMapId) {
    ConvertRoadSurfaces(OldMapId);
    ConvertGroups(OldMapId);
    ConvertItems(OldMapId);
    ConvertControlValues(OldMapId);
    CopyPrintFiles(OldMapId);
}

std::int32_t TModelConverter::ConvertMap(std::int32_t OldMapId, std::int32_t NewParentId) {
    bool Found = false;
    TRef<db50::TMapInfo> OldInfo(Old.MapTable().GetMapInfo(OldMapId, Found));
    if (!Found || !OldInfo)
        return 0;
    TRef<db51::TMapInfo> NewInfo(ConvertMapRecord(*OldInfo, NewParentId));
    return New.AddModel(*NewInfo);
}

void TModelConverter::ConvertRoadSurfaces(std::int32_t OldMapId) {
    db51::TMapTableInterface& MapTable = *New.GetMapTable();
    db51::TMapInfo* Info = MapTable.GetMapInfo(NewMapId); // the table's own record
    if (Info == nullptr || !MethodHasRoadSurfaces(Info->MethodId))
        return;
    TRef<db50::TMapMethodInfo> Surfaces(new db50::TMapMethodInfo);
    Surfaces->MapId = OldMapId;
    Surfaces->TypeId = kRoadSurfaceRecordType;
    Surfaces->RecordSize = kRoadSurfaceRecordSize;
    Old.MapMethodTable().ReadMethodInfo(Surfaces.get());
    if (AddRoadSurfaces(*Info, *Surfaces))
        MapTable.SaveMapInfo(Info);
}

void TModelConverter::ConvertGroups(std::int32_t OldMapId) {
    ConvertSubGroups(OldMapId, 0);
}

// Parents are stored before their children, so every parent has its new id
// when a child asks for it. A group met again (a circle in damaged data) is
// not converted twice.
void TModelConverter::ConvertSubGroups(std::int32_t OldMapId, std::int32_t ParentId) {
    TRef<qarn::TLongIntListCom> Ids(Old.GrpTable().GetSubGroupIds(OldMapId, ParentId));
    for (int i = 0; Ids && i < Ids->Count(); ++i) {
        const std::int32_t OldId = Ids->Get(i);
        if (HasId(GroupIdMap, OldId))
            continue;
        TRef<db50::TGroupInfo> OldGroup(Old.GrpTable().GetGroup(OldMapId, OldId));
        if (!OldGroup)
            continue;
        TRef<db51::TGroupInfo> Group(ConvertGroupRecord(*OldGroup, NewGroupId(OldGroup->ParentId)));
        New.GetGrpTable()->AddGroup(NewMapId, Group.get());
        AddIdPair(GroupIdMap, OldId, Group->GroupId);
        ConvertSubGroups(OldMapId, OldId);
    }
}

void TModelConverter::ConvertItems(std::int32_t OldMapId) {
    const auto Method = static_cast<std::int16_t>(Old.MapTable().GetMethodId(OldMapId));
    const std::vector<db50::TElementData*> Items = Old.ModelItems(OldMapId);
    {
        TProgressScope Progress(StatusLine, static_cast<int>(Items.size()));
        for (std::size_t i = 0; i < Items.size(); ++i) {
            Progress.Step(static_cast<int>(i));
            ConvertItem(*Items[i], Method);
        }
    }
    RemapModelLinks();
}

// An old id that an earlier model gave to an item of the same type keeps that
// item's new id; otherwise the item gets a fresh one.
void TModelConverter::ConvertItem(db50::TElementData& OldItem, std::int16_t Method) {
    TElmTableWrapper& Items = *New.GetElmTable();
    TElementData* Item = ConvertItemRecord(OldItem, Method, NewGroupId(OldItem.GetGroupId()));
    const std::uint16_t Type = Item->ItemType;
    const std::int32_t OldId = OldItem.GetId();
    const std::int32_t Candidate = TranslateId(ProjectItemIdMap, OldId);
    if (CheckItemType(ItemTypeMap, Candidate, Type))
        Item->SetId(Candidate);

    const std::int32_t Saved = Items.SaveItem(NewMapId, Item);
    // The cache keeps Item unless it held another object for the id already.
    if (Items.LoadItem(NewMapId, Saved) != Item)
        Item->Release();

    AddIdPair(ItemIdMap, OldId, Saved);
    AddIdPair(ProjectItemIdMap, OldId, Saved);
    AddIdPair(ItemTypeMap, Saved, Type);
}

// Every item whose links change is stored again, also when a link became 0
// because it pointed outside the model, so that no stored item keeps an old id.
void TModelConverter::RemapModelLinks() {
    TElmTableWrapper& Items = *New.GetElmTable();
    TRef<TElementDataList> List(Items.GetModelItems(NewMapId));
    for (int i = 0; List && i < List->Count(); ++i) {
        auto* Item = static_cast<TElementData*>(List->Get(i));
        db51::TAttributesInfo* Attributes = Item->GetAttributesInfo();
        if (Attributes == nullptr)
            continue;
        TItemLinks Links{Attributes->LinkedId1, Attributes->LinkedId2, Attributes->LinkedId3};
        if (!RemapLinks(Links, ItemIdMap))
            continue;
        Attributes->LinkedId1 = Links.Id1;
        Attributes->LinkedId2 = Links.Id2;
        Attributes->LinkedId3 = Links.Id3;
        Item->SetState(Item->GetState() | kLinksChanged);
        Items.SaveItem(NewMapId, Item);
    }
}

void TModelConverter::ConvertControlValues(std::int32_t OldMapId) {
    db51::TCtlTableInterface& Controls = *New.GetCtlTable();
    {
        TRef<qarn::TZtStringList> Categories(Old.CtlTable().GetMapCategories(OldMapId));
        for (int i = 0; Categories && i < Categories->Count(); ++i) {
            TRef<db51::TCategoryInfo> Category(new db51::TCategoryInfo);
            Category->Name = Categories->Get(i);
            const std::int32_t NewId = Controls.AddCategory(NewMapId, Category.get());
            AddIdPair(CategoryIdMap, ObjectId(Categories->GetObject(i)), NewId);
        }
    }

    db50::TCtlTableInterface& OldControls = Old.CtlTable();
    OldControls.FirstControlValue(OldMapId);
    try {
        db50::TControlInfo Value;
        while (OldControls.NextControlValue(Value)) {
            TRef<db51::TControlInfo> Control(
                ConvertControlRecord(Value, NewCategoryId(Value.CategoryId),
                                     NewItemId(Value.ItemId), NewGroupId(Value.GroupId)));
            if (Control)
                Controls.AddControlValue(NewMapId, Control.get());
        }
    } catch (...) {
        OldControls.EndControlValues();
        throw;
    }
    OldControls.EndControlValues();
}

void TModelConverter::CopyPrintFiles(std::int32_t OldMapId) {
    const std::vector<std::string> Failed =
        CopyResultPrintFiles(Old.ProjectPath(), OldMapId, New.GetModelFolder(NewMapId));
    for (const std::string& Name : Failed)
        StatusLine.SetText(0, "Printbestand " + Name + " kon niet worden gekopieerd");
}

void TModelConverter::StepModelProgress() {
    View.SetProgressPosition(++Progress);
    qarn::ProcessPendingMessages();
}

} // namespace morvane
