// In-test stand-ins for the 5.0 library's element table and its topology
// table: the element table hands out copies of the elements it holds and
// counts its loads; the topology table walks their rows in id order and finds
// a kid's parent by the parents' kid ranges.
#pragma once

#include "contracts/db50/ElemData.h"
#include "contracts/db50/ElmTopRec.h"
#include "contracts/db50/Elm_Intf.h"
#include "contracts/db50/Top_Intf.h"

#include <map>

namespace db50::clienttest {

// Stub topology table. Only the element count, the kid-parent search and the row walk use
// Elements; everything else answers a default value.
class TFakeTopTable : public db50::TTopTableInterface {
public:
    void CreateTable() override {}
    void OpenTable() override {}
    bool OpenExclusive() override { return {}; }
    void CloseTable() override {}
    void FlushTable() override {}
    void RefreshTable() override {}
    void DeleteTable() override {}
    bool OpenMap(std::int32_t mapId, int mode) override { return {}; }
    void CloseMap(std::int32_t mapId) override {}
    void CreateMap(std::int32_t mapId) override {}
    void CopyMap(std::int32_t srcMapId, std::int32_t dstMapId) override {}
    void DeleteMap(std::int32_t mapId) override {}
    void ExportMap(std::int32_t mapId, std::int32_t newMapId, std::int32_t reserved,
                   TDataTypesbaseAbstract* targetDatabase) override {}
    void SaveElementRow(const TElmTopRec& rec) override {}
    void ReadElementRow(std::int32_t mapId, std::int32_t elmId, TElmTopRec& rec) override {}
    bool RowExists(std::int32_t mapId, std::int32_t elmId) override { return {}; }
    std::int32_t AddElementInfo(const TElementRec& rec) override { return {}; }
    void SaveElementInfo(std::int32_t elmId, const TElementRec& rec) override {}
    void ReadElementInfo(std::int32_t elmId, TElementRec& rec) override {}
    void GetOrigin(std::int32_t elmId, std::int32_t& databaseId, std::int32_t& orgElmId) override {}
    void SetOrigin(std::int32_t elmId, std::int32_t databaseId, std::int32_t orgElmId) override {}
    qarn::TLongIntListCom* GetKidIds(std::int32_t mapId, std::int32_t elmId) override { return {}; }
    // Elements must be set before this or the walk runs; TFakeElmTable50 points it at its own map
    // in its constructor.
    std::int32_t GetElementCount(std::int32_t) override {
        return static_cast<std::int32_t>(Elements->size());
    }
    // A parent matches when kidId lies in [first - count + 1, first]. For example, with first -1
    // and 3 kids, kid -3 gives -1 >= -3 and a difference of 2 < 3, so it matches, while kid -9
    // gives 8 and does not. The first match in ascending id order wins, and 0 means no parent.
    std::int32_t FindKidParent(std::int32_t, std::int32_t kidId) override {
        for (auto& [Id, Element] : *Elements)
            if (Element->GetFirstKidId() >= kidId &&
                Element->GetFirstKidId() - kidId < Element->KidCount())
                return Id;
        return 0;
    }
    // Starts a walk from the lowest id, remembers the map for the rows, and answers the element
    // count.
    std::int32_t FirstElement(std::int32_t mapId) override {
        WalkMap = mapId;
        Walk = Elements->begin();
        return static_cast<std::int32_t>(Elements->size());
    }
    // Each row is value-initialized and gets only the walk's map id and the current element id,
    // then the walk steps on. The walk answers false once every id has been given.
    bool NextElement(db50::TElmTopRec& rec) override {
        if (Walk == Elements->end())
            return false;
        rec = db50::TElmTopRec{};
        rec.MapId = WalkMap;
        rec.ElmId = (Walk++)->first;
        return true;
    }
    // Ended counts how often a walk was closed, so tests can check it happened exactly once.
    void EndElements() override { ++Ended; }

    std::map<std::int32_t, db50::TElementData*>* Elements = nullptr;
    std::map<std::int32_t, db50::TElementData*>::iterator Walk;
    std::int32_t WalkMap = 0;
    int Ended = 0;
};

class TFakeElmTable50 : public db50::TElmTableInterface {
public:
    // The topology table reads this table's own map, so both agree on which ids exist.
    TFakeElmTable50() { Top.Elements = &Stored; }
    ~TFakeElmTable50() override {
        for (auto& [Id, Element] : Stored)
            Element->Release();
    }
    void CreateTable() override {}
    void OpenTable() override {}
    bool OpenExclusive() override { return {}; }
    void CloseTable() override {}
    void FlushTable() override {}
    void RefreshTable() override {}
    void DeleteTable() override {}
    bool OpenMap(std::int32_t mapId, int mode) override { return {}; }
    void CloseMap(std::int32_t mapId) override {}
    void CreateMap(std::int32_t mapId) override {}
    void CopyMap(std::int32_t srcMapId, std::int32_t dstMapId) override {}
    void DeleteMap(std::int32_t mapId) override {}
    void ExportMap(std::int32_t mapId, std::int32_t newMapId, std::int32_t reserved,
                   TDataTypesbaseAbstract* targetDatabase) override {}
    TGeoTableInterface* GetGeoTable() override { return {}; }
    TAttTableInterface* GetAttTable() override { return {}; }
    TResTableInterface* GetResTable() override { return {}; }
    void CopyMapEx(std::int32_t srcMapId, std::int32_t dstMapId, bool withResults) override {}
    void DeleteElement(const TElmTopRec& rec) override {}
    qarn::TLongIntListCom* GetElementMaps(std::int32_t elmId) override { return {}; }
    TAttributesInfo* LoadAttributes(const TElmTopRec& rec) override { return {}; }
    void SaveAttributes(const TElmTopRec& rec, const TAttributesInfo* info,
                        std::uint8_t mask) override {}
    void ReadLinks(const TElmTopRec& rec, TLinkIds& ids) override {}
    void SaveLinks(const TElmTopRec& rec, const TLinkIds& ids) override {}
    void SaveGeometry(TElmTopRec& rec, const TGeoInfo* geo) override {}
    void SaveElementRow(const TElmTopRec& rec) override {}
    void MoveGroupElements(std::int32_t mapId, std::int32_t fromGroup,
                           std::int32_t toGroup) override {}
    void GroupsChanged(std::int32_t mapId, std::int32_t groupA, std::int32_t groupB) override {}
    void MoveElementToGroup(std::int32_t mapId, std::int32_t elmId, std::int32_t groupId) override {
    }
    void DeleteGroupsResults(std::int32_t mapId, qarn::TLongIntListCom* groups) override {}
    void ClearGroupResults(std::int32_t mapId) override {}
    void ClearTransmissions(std::int32_t mapId) override {}
    void ClearResults(std::int32_t mapId) override {}
    std::int32_t GetTransmissionCount(std::int32_t mapId) override { return {}; }
    bool ReadTransmission(std::int32_t mapId, std::int32_t receiverId, std::int32_t sourceId,
                          TTransmissionRec& rec) override {
        return {};
    }
    void WriteTransmission(const TTransmissionRec& rec) override {}
    void ClearResultsWithoutTransmissions(std::int32_t mapId) override {}
    std::int32_t SaveElement(TElementData* element) override { return {}; }
    db50::TTopTableInterface* GetTopTable() override { return &Top; }
    // Every call counts, hit or miss. A hit answers a new clone of the stored element.
    db50::TElementData* LoadElement(std::int32_t, std::int32_t elmId) override {
        ++Loads;
        auto it = Stored.find(elmId);
        return it == Stored.end() ? nullptr : it->second->Clone();
    }
    // The model read walks the topology table's iteration and loads by key.
    std::int32_t BeginModelRead(std::int32_t mapId) override { return Top.FirstElement(mapId); }
    bool NextModelRow(db50::TElmTopRec& rec) override {
        if (!Top.NextElement(rec))
            return false;
        // The last row given is kept so that LoadModelRow loads that element. NextModelRow must
        // therefore come before each LoadModelRow.
        Given = rec;
        return true;
    }
    // Each row load goes through LoadElement, so a full read of 500 rows adds 500 to Loads.
    db50::TElementData* LoadModelRow() override { return LoadElement(Given.MapId, Given.ElmId); }
    void EndModelRead() override { Top.EndElements(); }

    TFakeTopTable Top;
    std::map<std::int32_t, db50::TElementData*> Stored;
    db50::TElmTopRec Given;
    int Loads = 0;
};

} // namespace db50::clienttest
