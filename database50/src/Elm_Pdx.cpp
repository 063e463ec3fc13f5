#include "db50/Elm_Pdx.h"

#include "db50/ElemData.h"
#include "db50/GenInfo.h"
#include "db50/GeoInfo.h"
#include "db50/Map_Pdx.h"
#include "db50/Released.h"

#include <defs/Defs.h>
#include <plat/Exceptions.h>
#include <qarn/L_IdList.h>
#include <set>
#include <string>

namespace db50 {

namespace {

constexpr std::uint8_t kGeometryBits = 0x02 | 0x04;
constexpr std::uint8_t kAttributeBits = 0x08 | 0x10 | 0x20;
constexpr std::uint8_t kDeleteMask = 0x3A;

// Element categories of the definitions.
constexpr std::uint8_t kSourceCategory = 0;
constexpr std::uint8_t kReceiverCategory = 1;
constexpr std::uint8_t kAreaCategory = 2;
constexpr std::uint8_t kHeightCategory = 3;

using TIdListRef = TReleased<qarn::TLongIntListCom>;

TElementRec ElementRecOf(TElementData& Element) {
    TElementRec rec;
    rec.ShortName = CutText(Element.GetElmInfo()->ShortName, 10);
    rec.LongName = CutText(Element.GetElmInfo()->Text, 45);
    return rec;
}

} // namespace

TElmTable::TElmTable(TDataTypesbaseAbstract* ADatabase)
    : TElmTableInterface(ADatabase), TopTable(std::make_unique<TTopTable>(ADatabase)),
      GeoTable(std::make_unique<TGeoTable>(ADatabase)) {
    ResTable = std::make_unique<TResTable>(ADatabase, [this](std::int32_t MapId, std::int32_t Id) {
        TElmTopRec rec;
        TopTable->ReadElementRow(MapId, Id, rec);
        return rec.KidCount;
    });
    AttTable = std::make_unique<TAttTable>(ADatabase);
    GeoTable->OnGeoRefCount = [this](std::int32_t GeoId) { return TopTable->GeoRefCount(GeoId); };
    AttTable->OnRowExists = [this](std::int32_t MapId, std::int32_t ElmId) {
        return TopTable->RowExists(MapId, ElmId);
    };
}

TElmTable::~TElmTable() = default;

void TElmTable::CreateTable() {
    TopTable->CreateTable();
    GeoTable->CreateTable();
    AttTable->CreateTable();
    ResTable->CreateTable();
}

void TElmTable::OpenTable() {
    TopTable->OpenTable();
    GeoTable->OpenTable();
    AttTable->OpenTable();
    ResTable->OpenTable();
}

bool TElmTable::OpenExclusive() {
    return GeoTable->OpenExclusive() && AttTable->OpenExclusive() && TopTable->OpenExclusive() &&
           ResTable->OpenExclusive();
}

void TElmTable::CloseTable() {
    TopTable->CloseTable();
    GeoTable->CloseTable();
    AttTable->CloseTable();
    ResTable->CloseTable();
}

void TElmTable::FlushTable() {
    TopTable->FlushTable();
    GeoTable->FlushTable();
    AttTable->FlushTable();
    ResTable->FlushTable();
}

void TElmTable::RefreshTable() {
    TopTable->RefreshTable();
    GeoTable->RefreshTable();
    AttTable->RefreshTable();
    ResTable->RefreshTable();
}

void TElmTable::DeleteTable() {
    TopTable->DeleteTable();
    GeoTable->DeleteTable();
    AttTable->DeleteTable();
    ResTable->DeleteTable();
}

bool TElmTable::OpenMap(std::int32_t MapId, int Mode) {
    return AttTable->OpenMap(MapId, Mode) && TopTable->OpenMap(MapId, Mode) &&
           GeoTable->OpenMap(MapId, Mode) && ResTable->OpenMap(MapId, Mode);
}

void TElmTable::CloseMap(std::int32_t MapId) {
    AttTable->CloseMap(MapId);
    TopTable->CloseMap(MapId);
    GeoTable->CloseMap(MapId);
    ResTable->CloseMap(MapId);
}

void TElmTable::CreateMap(std::int32_t MapId) {
    AttTable->CreateMap(MapId);
    TopTable->CreateMap(MapId);
    GeoTable->CreateMap(MapId);
    ResTable->CreateMap(MapId);
}

void TElmTable::CopyMap(std::int32_t SrcMapId, std::int32_t DstMapId) {
    CopyMapEx(SrcMapId, DstMapId, true);
}

void TElmTable::CopyMapEx(std::int32_t SrcMapId, std::int32_t DstMapId, bool WithResults) {
    TopTable->CopyMap(SrcMapId, DstMapId);
    GeoTable->CopyMap(SrcMapId, DstMapId);
    AttTable->CopyMap(SrcMapId, DstMapId);
    if (WithResults)
        ResTable->CopyMap(SrcMapId, DstMapId);
}

void TElmTable::DeleteMap(std::int32_t MapId) {
    TopTable->DeleteMap(MapId);
    GeoTable->DeleteMap(MapId);
    AttTable->DeleteMap(MapId);
    ResTable->DeleteMap(MapId);
}

void TElmTable::ExportMap(std::int32_t, std::int32_t, std::int32_t, TDataTypesbaseAbstract*) {
    throw plat::Exception(
        "TElmTable.ExportMap: exporting elements into another project is not available");
}

// ---------------------------------------------------------------------------
// Results

std::int32_t TElmTable::ParentGroup(std::int32_t MapId, std::int32_t GroupId) {
    if (!OnGetParentGroupId)
        throw plat::Exception("TElmTable: the group tree of the model cannot be reached");
    return OnGetParentGroupId(MapId, GroupId);
}

// A parent chain that comes back on itself (damaged data) ends where it
// repeats.
std::int32_t TElmTable::GroupDepth(std::int32_t MapId, std::int32_t GroupId) {
    std::set<std::int32_t> seen;
    std::int32_t depth = 0;
    for (std::int32_t g = GroupId; g > 0 && seen.insert(g).second; g = ParentGroup(MapId, g))
        ++depth;
    return depth;
}

void TElmTable::DeleteGroupPathResults(std::int32_t MapId, std::int32_t GroupId) {
    std::set<std::int32_t> seen;
    for (std::int32_t g = GroupId; g > 0 && seen.insert(g).second; g = ParentGroup(MapId, g))
        ResTable->DeleteGroupResults(MapId, g);
    ResTable->DeleteGroupResults(MapId, 0);
}

void TElmTable::InvalidateResults(const TElmTopRec& Rec, std::uint8_t Mask, bool NewRow) {
    // Transmissions depend on geometry and attributes.
    const bool transmissions = (Mask & (0x02 | 0x04 | 0x08 | 0x20)) != 0;
    const bool results = transmissions || (Mask & 0x10) != 0;
    switch (GetElementCat(Rec.ItemType)) {
    case kSourceCategory:
        if (transmissions)
            ResTable->DeleteSourceTransmissions(Rec.MapId, Rec.ElmId);
        if (results) {
            ResTable->DeleteSourceResults(Rec.MapId, Rec.ElmId);
            DeleteGroupPathResults(Rec.MapId, Rec.GroupId);
        }
        break;
    case kReceiverCategory:
        if (NewRow)
            break;
        if (transmissions)
            ResTable->DeleteReceiverTransmissions(Rec.MapId, Rec.ElmId);
        if (results)
            ResTable->DeleteReceiverResults(Rec.MapId, Rec.ElmId);
        break;
    case kAreaCategory:
    case kHeightCategory:
        if (transmissions)
            ResTable->ClearTransmissions(Rec.MapId);
        if (results)
            ResTable->ClearResults(Rec.MapId);
        break;
    default:
        break;
    }
}

void TElmTable::GroupsChanged(std::int32_t MapId, std::int32_t GroupA, std::int32_t GroupB) {
    if (GroupA == GroupB)
        return;
    std::int32_t a = GroupA, depthA = GroupDepth(MapId, GroupA);
    std::int32_t b = GroupB, depthB = GroupDepth(MapId, GroupB);
    for (; depthA > depthB; --depthA) {
        ResTable->DeleteGroupResults(MapId, a);
        a = ParentGroup(MapId, a);
    }
    for (; depthB > depthA; --depthB) {
        ResTable->DeleteGroupResults(MapId, b);
        b = ParentGroup(MapId, b);
    }
    // Equal depths from here: both paths meet at their lowest common group.
    for (; a > 0 && b > 0 && a != b && depthA > 0; --depthA) {
        ResTable->DeleteGroupResults(MapId, a);
        ResTable->DeleteGroupResults(MapId, b);
        a = ParentGroup(MapId, a);
        b = ParentGroup(MapId, b);
    }
}

void TElmTable::MoveElementToGroup(std::int32_t MapId, std::int32_t ElmId, std::int32_t GroupId) {
    TElmTopRec rec;
    TopTable->ReadElementRow(MapId, ElmId, rec);
    const bool existed = TopTable->RowExists(MapId, ElmId);
    TopTable->SetRowGroup(MapId, ElmId, GroupId);
    if (!existed || GroupId == rec.GroupId)
        return;
    const std::uint8_t category = GetElementCat(rec.ItemType);
    if (category == kSourceCategory || category == kReceiverCategory)
        GroupsChanged(MapId, rec.GroupId, GroupId);
}

void TElmTable::MoveGroupElements(std::int32_t MapId, std::int32_t FromGroup,
                                  std::int32_t ToGroup) {
    TopTable->MoveGroupElements(MapId, FromGroup, ToGroup);
}

void TElmTable::DeleteGroupsResults(std::int32_t MapId, qarn::TLongIntListCom* Groups) {
    if (Groups == nullptr)
        return;
    for (int i = 0; i < Groups->Count(); ++i)
        ResTable->DeleteGroupResults(MapId, Groups->Get(i));
}

void TElmTable::ClearGroupResults(std::int32_t MapId) {
    ResTable->ClearGroupResults(MapId);
}

void TElmTable::ClearTransmissions(std::int32_t MapId) {
    ResTable->ClearTransmissions(MapId);
}

void TElmTable::ClearResults(std::int32_t MapId) {
    ResTable->ClearResults(MapId);
}

std::int32_t TElmTable::GetTransmissionCount(std::int32_t MapId) {
    return ResTable->GetTransmissionCount(MapId);
}

bool TElmTable::ReadTransmission(std::int32_t MapId, std::int32_t ReceiverId, std::int32_t SourceId,
                                 TTransmissionRec& Rec) {
    return ResTable->ReadTransmission(MapId, ReceiverId, SourceId, Rec);
}

void TElmTable::WriteTransmission(const TTransmissionRec& Rec) {
    ResTable->WriteTransmission(Rec);
}

void TElmTable::ClearResultsWithoutTransmissions(std::int32_t MapId) {
    ResTable->ClearResultsWithoutTransmissions(MapId);
}

// ---------------------------------------------------------------------------
// Elements

qarn::TLongIntListCom* TElmTable::GetElementMaps(std::int32_t ElmId) {
    return TopTable->GetElementMaps(ElmId);
}

TAttributesInfo* TElmTable::LoadAttributes(const TElmTopRec& Rec) {
    return AttTable->LoadAttributes(Rec);
}

void TElmTable::SaveAttributes(const TElmTopRec& Rec, const TAttributesInfo* Info,
                               std::uint8_t Mask) {
    AttTable->SaveAttributes(Rec, Info);
    InvalidateResults(Rec, Mask, false);
}

void TElmTable::ReadLinks(const TElmTopRec& Rec, TLinkIds& Ids) {
    AttTable->ReadLinks(Rec, Ids);
}

void TElmTable::SaveLinks(const TElmTopRec& Rec, const TLinkIds& Ids) {
    AttTable->SaveLinks(Rec, Ids);
    InvalidateResults(Rec, 0x20, false);
}

void TElmTable::SaveGeometry(TElmTopRec& Rec, const TGeoInfo* Geo) {
    // The record is rewritten in place only when the element's own row uses
    // it and no other row does; otherwise the element gets a new record, so
    // that it never writes into, or points at, another model's geometry.
    TElmTopRec stored;
    TopTable->ReadElementRow(Rec.MapId, Rec.ElmId, stored);
    const bool ownRow = TopTable->RowExists(Rec.MapId, Rec.ElmId);
    const std::int32_t users = Rec.GeoId >= 1 ? TopTable->GeoRefCount(Rec.GeoId) : 0;
    if (Rec.GeoId >= 1 && users == 1 && ownRow && stored.GeoId == Rec.GeoId) {
        GeoTable->RewriteGeometry(Rec.GeoId, Geo);
    } else {
        Rec.GeoId = GeoTable->AddGeometry(Geo);
        TopTable->SaveElementRow(Rec);
    }
    InvalidateResults(Rec, 0x02, false);
}

void TElmTable::SaveElementRow(const TElmTopRec& Rec) {
    TElmTopRec stored;
    TopTable->ReadElementRow(Rec.MapId, Rec.ElmId, stored);
    if (stored.ElmId == 0)
        InvalidateResults(Rec, 0x02, true);
    else if (stored.GeoId != Rec.GeoId)
        InvalidateResults(Rec, 0x02, false);
    TopTable->SaveElementRow(Rec);
}

void TElmTable::DeleteElement(const TElmTopRec& Rec) {
    if (IsContainer(Rec.ItemType)) {
        TIdListRef kids(TopTable->GetKidIds(Rec.MapId, Rec.ElmId));
        for (int i = 0; i < kids->Count(); ++i) {
            TElmTopRec kid = Rec;
            kid.ElmId = kids->Get(i);
            InvalidateResults(kid, kDeleteMask, false);
        }
    }
    InvalidateResults(Rec, kDeleteMask, false);
    TopTable->DeleteElementRow(Rec.MapId, Rec.ElmId);
    if (OnDeleteItem)
        OnDeleteItem(Rec.MapId, Rec.ElmId);
    AttTable->DeleteElementAttributes(Rec);
}

void TElmTable::SaveKids(TElementData& Element) {
    if (!IsContainer(Element.ItemType))
        return;
    const std::uint8_t state = Element.GetState();
    const TElmTopRec rec = Element.GetTopRecord();
    if ((state & esKidCount) != 0) {
        TIdListRef old;
        int oldCount = 0;
        if (Element.GetId() != 0) {
            old.reset(TopTable->GetKidIds(rec.MapId, rec.ElmId));
            oldCount = old->Count();
            for (int i = 0; i < oldCount; ++i) {
                TElmTopRec kid = rec;
                kid.ElmId = old->Get(i);
                kid.KidCount = 0;
                kid.FirstKidId = 0;
                InvalidateResults(kid, 0xFF, false);
            }
        }
        const int count = Element.KidCount();
        if (oldCount < count) {
            old.reset();
            if (!OnAllocateKidIds)
                throw plat::Exception("TElmTable: kid ids cannot be handed out");
            old.reset(OnAllocateKidIds(rec.MapId, count));
            if (!old || old->Count() < count)
                throw plat::Exception("No kid ids for the items of model " +
                                      std::to_string(rec.MapId) + ": the model is not known");
        }
        if (count > 0) {
            Element.SetFirstKidId(old->Get(0));
            for (int i = 0; i < count; ++i)
                if (TElementData* kid = Element.GetKid(i))
                    kid->SetId(old->Get(i));
        }
        return;
    }
    if ((state & (kGeometryBits | kAttributeBits)) == 0)
        return;
    for (int i = 0; i < Element.KidCount(); ++i) {
        TElmTopRec kid = rec;
        kid.ElmId = Element.GetFirstKidId() - i;
        if (TElementData* place = Element.GetKid(i)) {
            place->SetId(kid.ElmId);
            InvalidateResults(kid, state, false);
        } else {
            InvalidateResults(kid, 0xFF, false);
        }
    }
}

std::int32_t TElmTable::SaveElement(TElementData* Element) {
    if (Element == nullptr)
        throw plat::Exception("TElmTable.SaveElement: no element");
    if (Element->GetId() == 0) {
        // GEO needs a shape, a node count and a height definition.
        if (!Element->HasGeoInfo())
            throw plat::Exception("TElmTable.SaveElement: a new item needs a geometry");
        SaveKids(*Element);
        const std::int32_t id = TopTable->AddElementInfo(ElementRecOf(*Element));
        TElmTopRec rec = Element->GetTopRecord();
        rec.ElmId = id;
        rec.GeoId = GeoTable->AddGeometry(Element->GetGeoInfo());
        SaveElementRow(rec);
        SaveAttributes(rec, Element->GetAttributesInfo(), Element->GetState() & esAttributes);
        Element->SetId(id);
        Element->SetGeoId(rec.GeoId);
        return id;
    }
    const std::uint8_t state = Element->GetState();
    if (state == 0)
        return Element->GetId();
    if ((state & kGeometryBits) != 0 && !Element->HasGeoInfo())
        throw plat::Exception("TElmTable.SaveElement: the item's geometry changed but it has none");
    SaveKids(*Element);
    TElmTopRec rec = Element->GetTopRecord();
    if ((state & esElmInfo) != 0)
        TopTable->SaveElementInfo(rec.ElmId, ElementRecOf(*Element));
    if ((state & kGeometryBits) != 0) {
        SaveGeometry(rec, Element->GetGeoInfo());
        Element->SetGeoId(rec.GeoId);
    }
    if ((state & kAttributeBits) != 0)
        SaveAttributes(rec, Element->GetAttributesInfo(), state);
    SaveElementRow(rec);
    Element->SetGeoId(rec.GeoId);
    return rec.ElmId;
}

TElementData* TElmTable::LoadElement(std::int32_t MapId, std::int32_t ElmId) {
    TElmTopRec rec;
    TopTable->ReadElementRow(MapId, ElmId, rec);
    if (rec.ElmId == 0)
        return nullptr;
    if (MapTable == nullptr)
        throw plat::Exception("TElmTable: the model tree cannot be reached");
    const auto methodId = static_cast<std::uint16_t>(MapTable->GetMethodId(MapId));
    TElementData* element = CreateElementData(rec.ItemType, MapId, rec.ElmId, methodId);
    try {
        element->SetGroupId(rec.GroupId);
        element->SetFirstKidId(rec.FirstKidId);
        element->SetKidCount(rec.KidCount);
        TElementRec names;
        TopTable->ReadElementInfo(ElmId, names);
        auto* info = new TElmInfo;
        info->ShortName = CutText(names.ShortName, 10);
        info->Text = names.LongName;
        element->SetElmInfo(info);
        element->SetGeoInfo(GeoTable->ReadGeometry(rec.GeoId), rec.GeoId);
        element->SetAttributesInfo(AttTable->LoadAttributes(rec));
        element->SetState(0);
    } catch (...) {
        element->Release();
        throw;
    }
    return element;
}

// ---------------------------------------------------------------------------

void TElmTable::Purge() {
    GeoTable->Purge();
    AttTable->Purge();
    TopTable->Purge();
}

bool TElmTable::Verify(repair::TParadoxRepair& Repair) {
    const bool top = TopTable->Verify(Repair);
    const bool geo = GeoTable->Verify(Repair);
    const bool att = AttTable->Verify(Repair);
    const bool res = ResTable->VerifyResultTables(Repair);
    return top && geo && att && res;
}

bool TElmTable::Regenerate(repair::TParadoxRepair& Repair) {
    const bool top = TopTable->Regenerate(Repair);
    const bool geo = GeoTable->Regenerate(Repair);
    const bool att = AttTable->Regenerate(Repair);
    const bool res = ResTable->RegenerateResultTables(Repair);
    return top && geo && att && res;
}

} // namespace db50
