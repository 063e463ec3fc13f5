#include "db50/Elm_Pdx.h"

#include "ExportTarget.h"
#include "contracts/db50/ElemData.h"
#include "contracts/db50/GenInfo.h"
#include "contracts/db50/GeoInfo.h"
#include "db50/Db50Library.h"
#include "db50/IdAdmin.h"
#include "db50/Map_Pdx.h"
#include "db50/RecordFactory.h"
#include "qarn/ReleasePtr.h"
#include <defs/Defs.h>
#include <plat/Exceptions.h>
#include <plat/ObjectArena.h>
#include <plat/ScopeExit.h>
#include <qarn/L_Busy.h>
#include <qarn/L_IdList.h>

#include <algorithm>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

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

using TIdListRef = qarn::TReleasePtr<qarn::TLongIntListCom>;

TElementRec ElementRecOf(TElementData& element) {
    TElementRec rec;
    rec.ShortName = CutText(element.GetElmInfo()->ShortName, 10);
    rec.LongName = CutText(element.GetElmInfo()->Text, 45);
    return rec;
}

} // namespace

struct TElmTable::TModelRead {
    TModelRead(TElmTable& table, std::int32_t mapId)
        : Rows(*table.topTable_, mapId), Names(table.topTable_->NameWalk()),
          Geometries(table.geoTable_->KeyWalk()), Attributes(table.attTable_->KeyWalk()) {}

    // Reads ahead, for the keyed rows from row on, their names, MAPATTR rows
    // and geometry headers: a scan of each table hands many rows.
    void ReadAhead(TElmTable& table, std::size_t row);
    // Reads ahead, for the rows from row on that ReadAhead read, their
    // geometries with their nodes: as many rows as fit into at most held
    // nodes in all, in one scan of the node table. A geometry of more nodes
    // than that is left to be read on its own.
    void ReadNodesAhead(TElmTable& table, std::size_t row, std::size_t held);
    // Releases the geometries read ahead that no element took.
    void DropGeometries() {
        for (TGeoInfo*& geometry : Made)
            if (geometry != nullptr)
                std::exchange(geometry, nullptr)->Release();
    }
    ~TModelRead() { DropGeometries(); }
    TModelRead(const TModelRead&) = delete;
    TModelRead& operator=(const TModelRead&) = delete;

    TTopTable::TRowWalk Rows;
    TElmTopRec Given;
    bool GivenKeyed = false;
    // Asked once: the model's method does not change while it is read.
    std::optional<std::uint16_t> MethodId;
    TKeyWalk Names;
    TGeoTable::TWalk Geometries;
    TAttTable::TWalk Attributes;
    // What ReadAhead read: for the rows from AheadBegin to AheadEnd, each
    // keyed row's place in ElmIds (kNone for the others); for those, their
    // names (taken by the element that is loaded, Taken), ATTRIBID and the
    // place of their geometry in GeoIds (ascending), whose headers were read
    // at the same places.
    static constexpr std::size_t kAhead = 128;
    static constexpr std::size_t kNone = ~std::size_t{0};
    std::size_t AheadBegin = 0;
    std::size_t AheadEnd = 0;
    std::vector<std::size_t> Places;
    std::vector<std::int32_t> ElmIds;
    std::vector<std::string> ShortNames;
    std::vector<plat::TArenaString> LongNames;
    std::vector<bool> Taken;
    std::vector<std::optional<std::int32_t>> AttribIds;
    std::vector<std::size_t> GeoPlaces;
    std::vector<std::int32_t> GeoIds;
    std::vector<std::optional<TGeoTable::THeader>> Headers;
    // What ReadNodesAhead read: for the rows from NodesBegin to NodesEnd,
    // the geometries NodeGeoIds (ascending) of the headers NodeHeaders, each
    // made whole (Made) until an element takes it; for each of GeoIds, its
    // place in Made (kNone when it was not read ahead).
    std::size_t NodesBegin = 0;
    std::size_t NodesEnd = 0;
    std::vector<std::int32_t> NodeGeoIds;
    std::vector<TGeoTable::THeader> NodeHeaders;
    std::vector<TGeoInfo*> Made;
    std::vector<std::size_t> MadePlaces;
    // The model's elements and their parts are made here: read and then
    // released in about the same order, their blocks go back as they empty.
    plat::TArenaHold Elements;
    // The elements' texts, apart from the elements: a conversion moves them
    // into the new model's items, where they stay after the elements go.
    // Beside the elements they would keep each of their blocks.
    plat::TArenaHold Texts;
};

void TElmTable::TModelRead::ReadAhead(TElmTable& table, std::size_t row) {
    // Until every table is read, no row counts as read ahead: a read that
    // raises leaves nothing half read behind.
    AheadBegin = row;
    AheadEnd = row;
    const std::size_t end = std::min(row + kAhead, Rows.Size());
    Places.assign(end - AheadBegin, kNone);
    ElmIds.clear();
    GeoIds.clear();
    GeoPlaces.clear();
    // Keyed rows have ascending ids above 0, without repeats. Their geometry
    // ids most often rise with them: then each one's place is known as it
    // is listed.
    bool rising = true;
    for (std::size_t i = AheadBegin; i < end; ++i) {
        if (!Rows.Keyed(i))
            continue;
        Places[i - AheadBegin] = ElmIds.size();
        ElmIds.push_back(Rows.Row(i).ElmId);
        const std::int32_t geoId = Rows.Row(i).GeoId;
        if (geoId == 0) {
            GeoPlaces.push_back(kNone);
            continue;
        }
        if (GeoIds.empty() || geoId > GeoIds.back()) {
            GeoIds.push_back(geoId);
        } else if (geoId < GeoIds.back()) {
            GeoIds.push_back(geoId);
            rising = false;
        }
        GeoPlaces.push_back(GeoIds.size() - 1);
    }
    if (!rising) {
        std::sort(GeoIds.begin(), GeoIds.end());
        GeoIds.erase(std::unique(GeoIds.begin(), GeoIds.end()), GeoIds.end());
        for (std::size_t i = AheadBegin; i < end; ++i) {
            const std::size_t place = Places[i - AheadBegin];
            if (place == kNone || GeoPlaces[place] == kNone)
                continue;
            GeoPlaces[place] = static_cast<std::size_t>(
                std::lower_bound(GeoIds.begin(), GeoIds.end(), Rows.Row(i).GeoId) - GeoIds.begin());
        }
    }
    ShortNames.resize(ElmIds.size());
    LongNames.resize(ElmIds.size());
    Taken.assign(ElmIds.size(), false);
    AttribIds.resize(ElmIds.size());
    Headers.resize(GeoIds.size());
    {
        const plat::TArenaScope texts(Texts.Arena());
        table.topTable_->ReadElementNames(Names, ElmIds, ShortNames, LongNames);
    }
    if (!ElmIds.empty())
        table.attTable_->ReadAttribIds(Attributes, Rows.Row(row).MapId, ElmIds, AttribIds);
    table.geoTable_->ReadHeaders(Geometries, GeoIds, Headers);
    AheadEnd = end;
    // The geometries read ahead follow the headers they were read for.
    NodesBegin = row;
    NodesEnd = row;
    DropGeometries();
}

void TElmTable::TModelRead::ReadNodesAhead(TElmTable& table, std::size_t row, std::size_t held) {
    // Until the nodes are read, no row counts as read ahead.
    NodesBegin = row;
    NodesEnd = row;
    DropGeometries();
    NodeGeoIds.clear();
    NodeHeaders.clear();
    MadePlaces.assign(GeoIds.size(), kNone);
    // The rows in their order, while their geometries' nodes fit: the bound
    // falling inside a geometry leaves it to the next part. A geometry that
    // several rows share is read once.
    constexpr std::size_t kChosen = 0;
    std::size_t wanted = 0;
    std::size_t end = row;
    for (; end < AheadEnd; ++end) {
        const std::size_t place = Places[end - AheadBegin];
        if (place == kNone || GeoPlaces[place] == kNone)
            continue;
        const std::size_t geometry = GeoPlaces[place];
        const std::optional<TGeoTable::THeader>& header = Headers[geometry];
        if (!header || (*header)[2] <= 0 || MadePlaces[geometry] != kNone)
            continue;
        const auto count = static_cast<std::size_t>((*header)[2]);
        if (count > held)
            continue;
        if (wanted + count > held)
            break;
        wanted += count;
        MadePlaces[geometry] = kChosen;
    }
    // In the order of their ids, as the node table holds them.
    for (std::size_t geometry = 0; geometry < GeoIds.size(); ++geometry) {
        if (MadePlaces[geometry] == kNone)
            continue;
        MadePlaces[geometry] = NodeGeoIds.size();
        NodeGeoIds.push_back(GeoIds[geometry]);
        NodeHeaders.push_back(*Headers[geometry]);
    }
    Made.resize(NodeGeoIds.size());
    table.geoTable_->ReadGeometries(Geometries, NodeGeoIds, NodeHeaders, Made);
    NodesEnd = end;
}

TElmTable::TElmTable(TTableDatabase* database)
    : TZtTableBase(database), topTable_(std::make_unique<TTopTable>(database)),
      geoTable_(std::make_unique<TGeoTable>(database)) {
    resTable_ = std::make_unique<TResTable>(database, [this](std::int32_t mapId, std::int32_t id) {
        TElmTopRec rec;
        topTable_->ReadElementRow(mapId, id, rec);
        return rec.KidCount;
    });
    attTable_ = std::make_unique<TAttTable>(database);
    geoTable_->OnGeoRefCount = [this](std::int32_t geoId) { return topTable_->GeoRefCount(geoId); };
    attTable_->OnRowExists = [this](std::int32_t mapId, std::int32_t elmId) {
        return topTable_->RowExists(mapId, elmId);
    };
}

TElmTable::~TElmTable() = default;

void TElmTable::CreateTable() {
    topTable_->CreateTable();
    geoTable_->CreateTable();
    attTable_->CreateTable();
    resTable_->CreateTable();
}

void TElmTable::OpenTable() {
    topTable_->OpenTable();
    geoTable_->OpenTable();
    attTable_->OpenTable();
    resTable_->OpenTable();
}

bool TElmTable::OpenExclusive() {
    // A model read's cursors would hold the tables open shared.
    modelRead_.reset();
    return geoTable_->OpenExclusive() && attTable_->OpenExclusive() && topTable_->OpenExclusive() &&
           resTable_->OpenExclusive();
}

void TElmTable::CloseTable() {
    modelRead_.reset();
    topTable_->CloseTable();
    geoTable_->CloseTable();
    attTable_->CloseTable();
    resTable_->CloseTable();
}

void TElmTable::FlushTable() {
    topTable_->FlushTable();
    geoTable_->FlushTable();
    attTable_->FlushTable();
    resTable_->FlushTable();
}

void TElmTable::RefreshTable() {
    topTable_->RefreshTable();
    geoTable_->RefreshTable();
    attTable_->RefreshTable();
    resTable_->RefreshTable();
}

void TElmTable::DeleteTable() {
    topTable_->DeleteTable();
    geoTable_->DeleteTable();
    attTable_->DeleteTable();
    resTable_->DeleteTable();
}

bool TElmTable::OpenMap(std::int32_t mapId, int mode) {
    return attTable_->OpenMap(mapId, mode) && topTable_->OpenMap(mapId, mode) &&
           geoTable_->OpenMap(mapId, mode) && resTable_->OpenMap(mapId, mode);
}

void TElmTable::CloseMap(std::int32_t mapId) {
    attTable_->CloseMap(mapId);
    topTable_->CloseMap(mapId);
    geoTable_->CloseMap(mapId);
    resTable_->CloseMap(mapId);
}

void TElmTable::CreateMap(std::int32_t mapId) {
    attTable_->CreateMap(mapId);
    topTable_->CreateMap(mapId);
    geoTable_->CreateMap(mapId);
    resTable_->CreateMap(mapId);
}

void TElmTable::CopyMap(std::int32_t srcMapId, std::int32_t dstMapId) {
    CopyMapEx(srcMapId, dstMapId, true);
}

void TElmTable::CopyMapEx(std::int32_t srcMapId, std::int32_t dstMapId, bool withResults) {
    topTable_->CopyMap(srcMapId, dstMapId);
    geoTable_->CopyMap(srcMapId, dstMapId);
    attTable_->CopyMap(srcMapId, dstMapId);
    if (withResults)
        resTable_->CopyMap(srcMapId, dstMapId);
}

void TElmTable::DeleteMap(std::int32_t mapId) {
    topTable_->DeleteMap(mapId);
    geoTable_->DeleteMap(mapId);
    attTable_->DeleteMap(mapId);
    resTable_->DeleteMap(mapId);
}

// ---------------------------------------------------------------------------
// Export into another project

namespace {

constexpr char kExportMapError[] = "programming error - TElmTable.ExportMap";

// Whether the target already holds the element id in model mapId.
bool TakenIn(TTopTable& targetTop, std::int32_t id, std::int32_t mapId) {
    if (id == 0)
        return false;
    const TIdListRef maps(targetTop.GetElementMaps(id));
    return maps && maps->IndexOf(mapId) >= 0;
}

std::int32_t OwnDatabaseIdOf(TTableDatabase* database) {
    auto* project = dynamic_cast<TDataTypesbaseInterface*>(database);
    if (project == nullptr)
        throw plat::Exception("Invalid class typecast");
    return project->GetDatabaseId();
}

} // namespace

void TElmTable::ExportMap(std::int32_t mapId, std::int32_t newMapId, std::int32_t mode,
                          TDataTypesbaseAbstract* targetDatabase) {
    if (mode < 0 || mode > 2)
        throw plat::Exception(kExportMapError);
    if (ElementTranslator == nullptr || !OnTranslateGroup)
        throw plat::Exception("TElmTable.ExportMap: the id translations are not set");
    TElmTable& target =
        ExportTargetTable<TElmTable>(targetDatabase, &TDataTypesbaseInterface::GetElmTable);
    ExportElementRows(mapId, newMapId, mode,
                      dynamic_cast<TDataTypesbaseInterface&>(*targetDatabase));
    ShowStatusText("Copying attributes...");
    ExportElementAttributes(mapId, newMapId, target);
    if (exportResults_)
        ExportTransmissions(mapId, newMapId, mode, targetDatabase);
}

std::int32_t TElmTable::ExportElementId(const TElmTopRec& rec, std::int32_t newMapId, int mode,
                                        TTopTable& targetTop, std::int32_t ownId,
                                        std::int32_t targetId) {
    // The element's origin: this project's element, or where it came from.
    std::int32_t originDb = ownId;
    std::int32_t originId = rec.ElmId;
    if (mode != 0)
        topTable_->GetOrigin(rec.ElmId, originDb, originId);
    // An earlier id counts only when the target still has that element and
    // the model does not hold it yet; back in the target (mode 1) only an
    // element that came from the target itself has one.
    const auto usable = [&](std::int32_t id) {
        return id != 0 && !TakenIn(targetTop, id, newMapId) && targetTop.ElementInfoExists(id);
    };
    if (mode == 1) {
        if (originDb == targetId && usable(originId))
            return originId;
        if (rec.ElmId < 1)
            throw plat::Exception(kExportMapError);
    } else if (const std::int32_t earlier = targetTop.LocalIdOf(targetId, originDb, originId);
               usable(earlier)) {
        return earlier;
    }
    TElementRec names;
    topTable_->ReadElementInfo(rec.ElmId, names);
    const std::int32_t id = targetTop.AddElementInfo(names);
    if (ExportJournal != nullptr)
        ExportJournal->ElementIds.push_back(id);
    if (mode != 1)
        targetTop.SetOrigin(id, originDb, originId);
    return id;
}

void TElmTable::ExportElementRows(std::int32_t mapId, std::int32_t newMapId, int mode,
                                  TDataTypesbaseInterface& target) {
    auto& targetElm = ExportTargetTable<TElmTable>(&target, &TDataTypesbaseInterface::GetElmTable);
    TTopTable& targetTop = *targetElm.topTable_;
    TGeoTable& targetGeo = *targetElm.geoTable_;
    TMapTableInterface* targetMaps = target.GetMapTable();
    if (targetMaps == nullptr)
        throw plat::Exception("TElmTable.ExportMap: the target project has no model tree");
    const std::int32_t ownId = OwnDatabaseIdOf(Database());
    const std::int32_t targetId = target.GetDatabaseId();
    const auto end = plat::OnScopeExit([this] { topTable_->EndElements(); });
    topTable_->FirstElement(mapId);
    for (TElmTopRec rec; topTable_->NextElement(rec);) {
        const std::int32_t newId = ExportElementId(rec, newMapId, mode, targetTop, ownId, targetId);
        ElementTranslator->Add(rec.ElmId, newId);
        TElmTopRec row = rec;
        row.MapId = newMapId;
        row.ElmId = newId;
        row.GeoId = 0;
        if (const qarn::TReleasePtr<TGeoInfo> geo(geoTable_->ReadGeometry(rec.GeoId)); geo) {
            row.GeoId = targetGeo.AddGeometry(geo.get());
            if (ExportJournal != nullptr)
                ExportJournal->GeometryIds.push_back(row.GeoId);
        }
        row.GroupId = OnTranslateGroup(rec.GroupId);
        if (IsContainer(rec.ItemType) && rec.KidCount != 0) {
            const TIdListRef kids(targetMaps->ReserveKidIds(newMapId, rec.KidCount));
            if (!kids || kids->Count() < rec.KidCount)
                throw plat::Exception("No kid ids for the items of model " +
                                      std::to_string(newMapId) + ": the model is not known");
            row.FirstKidId = kids->Get(0);
            // Links may point at a kid (counted down from FirstKidId): each
            // kid's new id is recorded as an element's is.
            for (std::int32_t i = 0; i < rec.KidCount; ++i)
                ElementTranslator->Add(rec.FirstKidId - i, kids->Get(i));
        }
        targetTop.SaveElementRow(row);
        qarn::ProcessPendingMessages();
    }
}

void TElmTable::ExportElementAttributes(std::int32_t mapId, std::int32_t newMapId,
                                        TElmTable& target) {
    attTable_->OnTranslateId = [this](std::int32_t id) { return ElementTranslator->Translate(id); };
    const auto end = plat::OnScopeExit([this] {
        topTable_->EndElements();
        attTable_->OnTranslateId = nullptr;
    });
    topTable_->FirstElement(mapId);
    for (TElmTopRec rec; topTable_->NextElement(rec);) {
        TElmTopRec targetRec;
        target.topTable_->ReadElementRow(newMapId, ElementTranslator->Translate(rec.ElmId),
                                         targetRec);
        const std::int32_t attribId =
            attTable_->ExportAttributes(rec, targetRec, *target.attTable_);
        if (attribId != 0 && ExportJournal != nullptr)
            ExportJournal->AttributeIds.push_back(attribId);
    }
}

void TElmTable::ExportTransmissions(std::int32_t mapId, std::int32_t newMapId, int mode,
                                    TDataTypesbaseAbstract* targetDatabase) {
    ShowStatusText("Copying results...");
    resTable_->OnTranslateId = [this](std::int32_t id) { return ElementTranslator->Translate(id); };
    resTable_->OnTargetResults = [](TDataTypesbaseAbstract* database) {
        return ExportTargetTable<TElmTable>(database, &TDataTypesbaseInterface::GetElmTable)
            .resTable_.get();
    };
    const auto end = plat::OnScopeExit([this] {
        resTable_->OnTranslateId = nullptr;
        resTable_->OnTargetResults = nullptr;
    });
    resTable_->ExportMap(mapId, newMapId, mode, targetDatabase);
}

// ---------------------------------------------------------------------------
// Results

std::int32_t TElmTable::ParentGroup(std::int32_t mapId, std::int32_t groupId) {
    if (!OnGetParentGroupId)
        throw plat::Exception("TElmTable: the group tree of the model cannot be reached");
    return OnGetParentGroupId(mapId, groupId);
}

// A parent chain that comes back on itself (damaged data) ends where it
// repeats.
std::int32_t TElmTable::GroupDepth(std::int32_t mapId, std::int32_t groupId) {
    std::set<std::int32_t> seen;
    std::int32_t depth = 0;
    for (std::int32_t g = groupId; g > 0 && seen.insert(g).second; g = ParentGroup(mapId, g))
        ++depth;
    return depth;
}

void TElmTable::DeleteGroupPathResults(std::int32_t mapId, std::int32_t groupId) {
    std::set<std::int32_t> seen;
    for (std::int32_t g = groupId; g > 0 && seen.insert(g).second; g = ParentGroup(mapId, g))
        resTable_->DeleteGroupResults(mapId, g);
    resTable_->DeleteGroupResults(mapId, 0);
}

void TElmTable::InvalidateResults(const TElmTopRec& rec, std::uint8_t mask, bool newRow) {
    // Transmissions depend on geometry and attributes.
    const bool transmissions = (mask & (0x02 | 0x04 | 0x08 | 0x20)) != 0;
    const bool results = transmissions || (mask & 0x10) != 0;
    switch (GetElementCat(rec.ItemType)) {
    case kSourceCategory:
        if (transmissions)
            resTable_->DeleteSourceTransmissions(rec.MapId, rec.ElmId);
        if (results) {
            resTable_->DeleteSourceResults(rec.MapId, rec.ElmId);
            DeleteGroupPathResults(rec.MapId, rec.GroupId);
        }
        break;
    case kReceiverCategory:
        if (newRow)
            break;
        if (transmissions)
            resTable_->DeleteReceiverTransmissions(rec.MapId, rec.ElmId);
        if (results)
            resTable_->DeleteReceiverResults(rec.MapId, rec.ElmId);
        break;
    case kAreaCategory:
    case kHeightCategory:
        if (transmissions)
            resTable_->ClearTransmissions(rec.MapId);
        if (results)
            resTable_->ClearResults(rec.MapId);
        break;
    default:
        break;
    }
}

void TElmTable::GroupsChanged(std::int32_t mapId, std::int32_t groupA, std::int32_t groupB) {
    if (groupA == groupB)
        return;
    std::int32_t a = groupA, depthA = GroupDepth(mapId, groupA);
    std::int32_t b = groupB, depthB = GroupDepth(mapId, groupB);
    for (; depthA > depthB; --depthA) {
        resTable_->DeleteGroupResults(mapId, a);
        a = ParentGroup(mapId, a);
    }
    for (; depthB > depthA; --depthB) {
        resTable_->DeleteGroupResults(mapId, b);
        b = ParentGroup(mapId, b);
    }
    // Equal depths from here: both paths meet at their lowest common group.
    for (; a > 0 && b > 0 && a != b && depthA > 0; --depthA) {
        resTable_->DeleteGroupResults(mapId, a);
        resTable_->DeleteGroupResults(mapId, b);
        a = ParentGroup(mapId, a);
        b = ParentGroup(mapId, b);
    }
}

void TElmTable::MoveElementToGroup(std::int32_t mapId, std::int32_t elmId, std::int32_t groupId) {
    TElmTopRec rec;
    topTable_->ReadElementRow(mapId, elmId, rec);
    const bool existed = topTable_->RowExists(mapId, elmId);
    topTable_->SetRowGroup(mapId, elmId, groupId);
    if (!existed || groupId == rec.GroupId)
        return;
    const std::uint8_t category = GetElementCat(rec.ItemType);
    if (category == kSourceCategory || category == kReceiverCategory)
        GroupsChanged(mapId, rec.GroupId, groupId);
}

void TElmTable::MoveGroupElements(std::int32_t mapId, std::int32_t fromGroup,
                                  std::int32_t toGroup) {
    topTable_->MoveGroupElements(mapId, fromGroup, toGroup);
}

void TElmTable::DeleteGroupsResults(std::int32_t mapId, qarn::TLongIntListCom* groups) {
    if (groups == nullptr)
        return;
    for (int i = 0; i < groups->Count(); ++i)
        resTable_->DeleteGroupResults(mapId, groups->Get(i));
}

void TElmTable::ClearGroupResults(std::int32_t mapId) {
    resTable_->ClearGroupResults(mapId);
}

void TElmTable::ClearTransmissions(std::int32_t mapId) {
    resTable_->ClearTransmissions(mapId);
}

void TElmTable::ClearResults(std::int32_t mapId) {
    resTable_->ClearResults(mapId);
}

std::int32_t TElmTable::GetTransmissionCount(std::int32_t mapId) {
    return resTable_->GetTransmissionCount(mapId);
}

bool TElmTable::ReadTransmission(std::int32_t mapId, std::int32_t receiverId, std::int32_t sourceId,
                                 TTransmissionRec& rec) {
    return resTable_->ReadTransmission(mapId, receiverId, sourceId, rec);
}

void TElmTable::WriteTransmission(const TTransmissionRec& rec) {
    resTable_->WriteTransmission(rec);
}

void TElmTable::ClearResultsWithoutTransmissions(std::int32_t mapId) {
    resTable_->ClearResultsWithoutTransmissions(mapId);
}

// ---------------------------------------------------------------------------
// Elements

qarn::TLongIntListCom* TElmTable::GetElementMaps(std::int32_t elmId) {
    return topTable_->GetElementMaps(elmId);
}

TAttributesInfo* TElmTable::LoadAttributes(const TElmTopRec& rec) {
    return attTable_->LoadAttributes(rec);
}

void TElmTable::SaveAttributes(const TElmTopRec& rec, const TAttributesInfo* info,
                               std::uint8_t mask) {
    attTable_->SaveAttributes(rec, info);
    InvalidateResults(rec, mask, false);
}

void TElmTable::ReadLinks(const TElmTopRec& rec, TLinkIds& ids) {
    attTable_->ReadLinks(rec, ids);
}

void TElmTable::SaveLinks(const TElmTopRec& rec, const TLinkIds& ids) {
    attTable_->SaveLinks(rec, ids);
    InvalidateResults(rec, 0x20, false);
}

void TElmTable::SaveGeometry(TElmTopRec& rec, const TGeoInfo* geo) {
    // The record is rewritten in place only when the element's own row uses
    // it and no other row does; otherwise the element gets a new record, so
    // that it never writes into, or points at, another model's geometry.
    TElmTopRec stored;
    topTable_->ReadElementRow(rec.MapId, rec.ElmId, stored);
    const bool ownRow = topTable_->RowExists(rec.MapId, rec.ElmId);
    const std::int32_t users = rec.GeoId >= 1 ? topTable_->GeoRefCount(rec.GeoId) : 0;
    if (rec.GeoId >= 1 && users == 1 && ownRow && stored.GeoId == rec.GeoId) {
        geoTable_->RewriteGeometry(rec.GeoId, geo);
    } else {
        rec.GeoId = geoTable_->AddGeometry(geo);
        topTable_->SaveElementRow(rec);
    }
    InvalidateResults(rec, 0x02, false);
}

void TElmTable::SaveElementRow(const TElmTopRec& rec) {
    TElmTopRec stored;
    topTable_->ReadElementRow(rec.MapId, rec.ElmId, stored);
    if (stored.ElmId == 0)
        InvalidateResults(rec, 0x02, true);
    else if (stored.GeoId != rec.GeoId)
        InvalidateResults(rec, 0x02, false);
    topTable_->SaveElementRow(rec);
}

void TElmTable::DeleteElement(const TElmTopRec& rec) {
    if (IsContainer(rec.ItemType)) {
        TIdListRef kids(topTable_->GetKidIds(rec.MapId, rec.ElmId));
        for (int i = 0; i < kids->Count(); ++i) {
            TElmTopRec kid = rec;
            kid.ElmId = kids->Get(i);
            InvalidateResults(kid, kDeleteMask, false);
        }
    }
    InvalidateResults(rec, kDeleteMask, false);
    topTable_->DeleteElementRow(rec.MapId, rec.ElmId);
    if (OnDeleteItem)
        OnDeleteItem(rec.MapId, rec.ElmId);
    attTable_->DeleteElementAttributes(rec);
}

void TElmTable::SaveKids(TElementData& element) {
    if (!IsContainer(element.ItemType))
        return;
    const std::uint8_t state = element.GetState();
    const TElmTopRec rec = element.GetTopRecord();
    if ((state & esKidCount) != 0) {
        TIdListRef old;
        int oldCount = 0;
        if (element.GetId() != 0) {
            old.reset(topTable_->GetKidIds(rec.MapId, rec.ElmId));
            oldCount = old->Count();
            for (int i = 0; i < oldCount; ++i) {
                TElmTopRec kid = rec;
                kid.ElmId = old->Get(i);
                kid.KidCount = 0;
                kid.FirstKidId = 0;
                InvalidateResults(kid, 0xFF, false);
            }
        }
        const int count = element.KidCount();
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
            element.SetFirstKidId(old->Get(0));
            for (int i = 0; i < count; ++i)
                if (TElementData* kid = element.GetKid(i))
                    kid->SetId(old->Get(i));
        }
        return;
    }
    if ((state & (kGeometryBits | kAttributeBits)) == 0)
        return;
    for (int i = 0; i < element.KidCount(); ++i) {
        TElmTopRec kid = rec;
        kid.ElmId = element.GetFirstKidId() - i;
        if (TElementData* place = element.GetKid(i)) {
            place->SetId(kid.ElmId);
            InvalidateResults(kid, state, false);
        } else {
            InvalidateResults(kid, 0xFF, false);
        }
    }
}

std::int32_t TElmTable::SaveElement(TElementData* element) {
    if (element == nullptr)
        throw plat::Exception("TElmTable.SaveElement: no element");
    if (element->GetId() == 0) {
        // GEO needs a shape, a node count and a height definition.
        if (!element->HasGeoInfo())
            throw plat::Exception("TElmTable.SaveElement: a new item needs a geometry");
        SaveKids(*element);
        const std::int32_t id = topTable_->AddElementInfo(ElementRecOf(*element));
        TElmTopRec rec = element->GetTopRecord();
        rec.ElmId = id;
        rec.GeoId = geoTable_->AddGeometry(element->GetGeoInfo());
        SaveElementRow(rec);
        SaveAttributes(rec, element->GetAttributesInfo(), element->GetState() & esAttributes);
        element->SetId(id);
        element->SetGeoId(rec.GeoId);
        return id;
    }
    const std::uint8_t state = element->GetState();
    if (state == 0)
        return element->GetId();
    if ((state & kGeometryBits) != 0 && !element->HasGeoInfo())
        throw plat::Exception("TElmTable.SaveElement: the item's geometry changed but it has none");
    SaveKids(*element);
    TElmTopRec rec = element->GetTopRecord();
    if ((state & esElmInfo) != 0)
        topTable_->SaveElementInfo(rec.ElmId, ElementRecOf(*element));
    if ((state & kGeometryBits) != 0) {
        SaveGeometry(rec, element->GetGeoInfo());
        element->SetGeoId(rec.GeoId);
    }
    if ((state & kAttributeBits) != 0)
        SaveAttributes(rec, element->GetAttributesInfo(), state);
    SaveElementRow(rec);
    element->SetGeoId(rec.GeoId);
    return rec.ElmId;
}

namespace {

// A new element of the row rec with its names, geometry and attributes as
// the readers give them; released again when a reader raises.
template <class TNames, class TGeometry, class TAttributes>
TElementData* NewElement(const TElmTopRec& rec, std::uint16_t methodId, TNames readNames,
                         TGeometry readGeometry, TAttributes readAttributes) {
    TElementData* element = CreateElementData(rec.ItemType, rec.MapId, rec.ElmId, methodId);
    try {
        element->SetGroupId(rec.GroupId);
        element->SetFirstKidId(rec.FirstKidId);
        element->SetKidCount(rec.KidCount);
        auto* info = new TElmInfo;
        try {
            readNames(info->ShortName, info->Text);
        } catch (...) {
            info->Release();
            throw;
        }
        if (info->ShortName.size() > 10)
            info->ShortName.resize(10);
        element->SetElmInfo(info);
        element->SetGeoInfo(readGeometry(), rec.GeoId);
        element->SetAttributesInfo(readAttributes());
        element->SetState(0);
    } catch (...) {
        element->Release();
        throw;
    }
    return element;
}

} // namespace

std::uint16_t TElmTable::MethodIdOf(std::int32_t mapId) {
    if (MapTable == nullptr)
        throw plat::Exception("TElmTable: the model tree cannot be reached");
    return static_cast<std::uint16_t>(MapTable->GetMethodId(mapId));
}

TElementData* TElmTable::LoadElement(std::int32_t mapId, std::int32_t elmId) {
    TElmTopRec rec;
    topTable_->ReadElementRow(mapId, elmId, rec);
    if (rec.ElmId == 0)
        return nullptr;
    return NewElement(
        rec, MethodIdOf(mapId),
        [&](std::string& shortName, plat::TArenaString& longName) {
            TElementRec names;
            topTable_->ReadElementInfo(elmId, names);
            shortName = std::move(names.ShortName);
            longName = names.LongName;
        },
        [&] { return geoTable_->ReadGeometry(rec.GeoId); },
        [&] { return attTable_->LoadAttributes(rec); });
}

std::int32_t TElmTable::BeginModelRead(std::int32_t mapId) {
    modelRead_.reset();
    modelRead_ = std::make_unique<TModelRead>(*this, mapId);
    return modelRead_->Rows.Count();
}

bool TElmTable::NextModelRow(TElmTopRec& rec) {
    if (!modelRead_ || !modelRead_->Rows.Next(modelRead_->Given, modelRead_->GivenKeyed))
        return false;
    rec = modelRead_->Given;
    return true;
}

TElementData* TElmTable::LoadModelRow() {
    if (!modelRead_)
        throw plat::Exception("TElmTable.LoadModelRow: no model is being read");
    TModelRead& read = *modelRead_;
    const TElmTopRec& rec = read.Given;
    // A row its key does not find is loaded by key, as it was answered.
    if (!read.GivenKeyed)
        return LoadElement(rec.MapId, rec.ElmId);
    if (!read.MethodId)
        read.MethodId = MethodIdOf(rec.MapId);
    const plat::TArenaScope scope(read.Elements.Arena());
    // What was read ahead for the row, read again when its names were
    // taken by an earlier load of it.
    const std::size_t row = read.Rows.Given();
    if (row < read.AheadBegin || row >= read.AheadEnd ||
        read.Taken[read.Places[row - read.AheadBegin]])
        read.ReadAhead(*this, row);
    const std::size_t place = read.Places[row - read.AheadBegin];
    return NewElement(
        rec, *read.MethodId,
        [&](std::string& shortName, plat::TArenaString& longName) {
            read.Taken[place] = true;
            shortName = std::move(read.ShortNames[place]);
            longName = std::move(read.LongNames[place]);
        },
        [&]() -> TGeoInfo* {
            static const std::optional<TGeoTable::THeader> kNoHeader;
            const std::size_t geometry = read.GeoPlaces[place];
            if (geometry == TModelRead::kNone || !read.Headers[geometry])
                return geoTable_->ReadGeometry(read.Geometries, rec.GeoId, kNoHeader);
            if (row < read.NodesBegin || row >= read.NodesEnd)
                read.ReadNodesAhead(*this, row, ReadAheadNodes);
            // A geometry not read ahead, or taken by a row before that
            // shares it, is read on its own.
            const std::size_t made = read.MadePlaces[geometry];
            if (made == TModelRead::kNone || read.Made[made] == nullptr)
                return geoTable_->ReadGeometry(read.Geometries, rec.GeoId, read.Headers[geometry]);
            return TGeoTable::TakeGeometry(rec.GeoId, *read.Headers[geometry],
                                           std::exchange(read.Made[made], nullptr));
        },
        [&] { return attTable_->LoadAttributes(read.Attributes, rec, read.AttribIds[place]); });
}

void TElmTable::EndModelRead() {
    modelRead_.reset();
}

// ---------------------------------------------------------------------------

void TElmTable::Purge() {
    geoTable_->Purge();
    attTable_->Purge();
    topTable_->Purge();
}

bool TElmTable::Verify(repair::TParadoxRepair& repair) {
    const bool top = topTable_->Verify(repair);
    const bool geo = geoTable_->Verify(repair);
    const bool att = attTable_->Verify(repair);
    const bool res = resTable_->VerifyResultTables(repair);
    return top && geo && att && res;
}

bool TElmTable::Regenerate(repair::TParadoxRepair& repair) {
    const bool top = topTable_->Regenerate(repair);
    const bool geo = geoTable_->Regenerate(repair);
    const bool att = attTable_->Regenerate(repair);
    const bool res = resTable_->RegenerateResultTables(repair);
    return top && geo && att && res;
}

} // namespace db50
