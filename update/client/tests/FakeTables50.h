// In-test stand-ins for the 5.0 library's element table and its topology
// table: the element table hands out copies of the elements it holds and
// counts its loads; the topology table walks their rows in id order and finds
// a kid's parent by the parents' kid ranges.
#pragma once

#include "db50/ElemData.h"
#include "db50/ElmTopRec.h"
#include "db50/Elm_Intf.h"
#include "db50/Top_Intf.h"

#include <map>

namespace db50::clienttest {

class TFakeTopTable : public db50::TTopTableInterface {
public:
    TFakeTopTable() : TTopTableInterface(nullptr) {}
    void CreateTable() override {}
    void OpenTable() override {}
    bool OpenExclusive() override { return {}; }
    void CloseTable() override {}
    void FlushTable() override {}
    void RefreshTable() override {}
    void DeleteTable() override {}
    bool OpenMap(std::int32_t MapId, int Mode) override { return {}; }
    void CloseMap(std::int32_t MapId) override {}
    void CreateMap(std::int32_t MapId) override {}
    void CopyMap(std::int32_t SrcMapId, std::int32_t DstMapId) override {}
    void DeleteMap(std::int32_t MapId) override {}
    void ExportMap(std::int32_t MapId, std::int32_t NewMapId, std::int32_t Reserved,
                   TDataTypesbaseAbstract* TargetDatabase) override {}
    void SaveElementRow(const TElmTopRec& Rec) override {}
    void ReadElementRow(std::int32_t MapId, std::int32_t ElmId, TElmTopRec& Rec) override {}
    bool RowExists(std::int32_t MapId, std::int32_t ElmId) override { return {}; }
    std::int32_t AddElementInfo(const TElementRec& Rec) override { return {}; }
    void SaveElementInfo(std::int32_t ElmId, const TElementRec& Rec) override {}
    void ReadElementInfo(std::int32_t ElmId, TElementRec& Rec) override {}
    void GetOrigin(std::int32_t ElmId, std::int32_t& DatabaseId, std::int32_t& OrgElmId) override {}
    void SetOrigin(std::int32_t ElmId, std::int32_t DatabaseId, std::int32_t OrgElmId) override {}
    qarn::TLongIntListCom* GetKidIds(std::int32_t MapId, std::int32_t ElmId) override { return {}; }
    std::int32_t GetElementCount(std::int32_t) override {
        return static_cast<std::int32_t>(Elements->size());
    }
    std::int32_t FindKidParent(std::int32_t, std::int32_t KidId) override {
        for (auto& [Id, Element] : *Elements)
            if (Element->GetFirstKidId() >= KidId &&
                Element->GetFirstKidId() - KidId < Element->KidCount())
                return Id;
        return 0;
    }
    std::int32_t FirstElement(std::int32_t MapId) override {
        WalkMap = MapId;
        Walk = Elements->begin();
        return static_cast<std::int32_t>(Elements->size());
    }
    bool NextElement(db50::TElmTopRec& Rec) override {
        if (Walk == Elements->end())
            return false;
        Rec = db50::TElmTopRec{};
        Rec.MapId = WalkMap;
        Rec.ElmId = (Walk++)->first;
        return true;
    }
    void EndElements() override { ++Ended; }

    std::map<std::int32_t, db50::TElementData*>* Elements = nullptr;
    std::map<std::int32_t, db50::TElementData*>::iterator Walk;
    std::int32_t WalkMap = 0;
    int Ended = 0;
};

class TFakeElmTable50 : public db50::TElmTableInterface {
public:
    TFakeElmTable50() : TElmTableInterface(nullptr) { Top.Elements = &Stored; }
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
    bool OpenMap(std::int32_t MapId, int Mode) override { return {}; }
    void CloseMap(std::int32_t MapId) override {}
    void CreateMap(std::int32_t MapId) override {}
    void CopyMap(std::int32_t SrcMapId, std::int32_t DstMapId) override {}
    void DeleteMap(std::int32_t MapId) override {}
    void ExportMap(std::int32_t MapId, std::int32_t NewMapId, std::int32_t Reserved,
                   TDataTypesbaseAbstract* TargetDatabase) override {}
    TGeoTableInterface* GetGeoTable() override { return {}; }
    TAttTableInterface* GetAttTable() override { return {}; }
    TResTableInterface* GetResTable() override { return {}; }
    void CopyMapEx(std::int32_t SrcMapId, std::int32_t DstMapId, bool WithResults) override {}
    void DeleteElement(const TElmTopRec& Rec) override {}
    qarn::TLongIntListCom* GetElementMaps(std::int32_t ElmId) override { return {}; }
    TAttributesInfo* LoadAttributes(const TElmTopRec& Rec) override { return {}; }
    void SaveAttributes(const TElmTopRec& Rec, const TAttributesInfo* Info,
                        std::uint8_t Mask) override {}
    void ReadLinks(const TElmTopRec& Rec, TLinkIds& Ids) override {}
    void SaveLinks(const TElmTopRec& Rec, const TLinkIds& Ids) override {}
    void SaveGeometry(TElmTopRec& Rec, const TGeoInfo* Geo) override {}
    void SaveElementRow(const TElmTopRec& Rec) override {}
    void MoveGroupElements(std::int32_t MapId, std::int32_t FromGroup,
                           std::int32_t ToGroup) override {}
    void GroupsChanged(std::int32_t MapId, std::int32_t GroupA, std::int32_t GroupB) override {}
    void MoveElementToGroup(std::int32_t MapId, std::int32_t ElmId, std::int32_t GroupId) override {
    }
    void DeleteGroupsResults(std::int32_t MapId, qarn::TLongIntListCom* Groups) override {}
    void ClearGroupResults(std::int32_t MapId) override {}
    void ClearTransmissions(std::int32_t MapId) override {}
    void ClearResults(std::int32_t MapId) override {}
    std::int32_t GetTransmissionCount(std::int32_t MapId) override { return {}; }
    bool ReadTransmission(std::int32_t MapId, std::int32_t ReceiverId, std::int32_t SourceId,
                          TTransmissionRec& Rec) override {
        return {};
    }
    void WriteTransmission(const TTransmissionRec& Rec) override {}
    void ClearResultsWithoutTransmissions(std::int32_t MapId) override {}
    std::int32_t SaveElement(TElementData* Element) override { return {}; }
    db50::TTopTableInterface* GetTopTable() override { return &Top; }
    db50::TElementData* LoadElement(std::int32_t, std::int32_t ElmId) override {
        ++Loads;
        auto It = Stored.find(ElmId);
        return It == Stored.end() ? nullptr : It->second->Clone();
    }

    TFakeTopTable Top;
    std::map<std::int32_t, db50::TElementData*> Stored;
    int Loads = 0;
};

} // namespace db50::clienttest
