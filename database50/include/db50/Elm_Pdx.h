// The element store of a 5.0 project: the topology, geometry and attribute
// tables and the project's result tables put together. It loads an element
// with everything that belongs to it, saves one back (copying geometry and
// attribute records that another model shares, handing out kid ids) and
// deletes one, clearing exactly the results a change makes invalid.
#pragma once

#include "db50/Att_Pdx.h"
#include "db50/ElmTopRec.h"
#include "db50/Geo_Pdx.h"
#include "db50/Res_Pdx.h"
#include "db50/Top_Pdx.h"
#include "db50/Elm_Intf.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace qarn {
class TLongIntListCom;
}
namespace repair {
class TParadoxRepair;
}

namespace db50 {

class TElmTable : public TElmTableInterface {
public:
    using TDeleteItem = std::function<void(std::int32_t MapId, std::int32_t ItemId)>;
    // A new list of Count kid ids for the model; null when the model is unknown.
    using TAllocateKidIds =
        std::function<qarn::TLongIntListCom*(std::int32_t MapId, std::int32_t Count)>;
    using TTranslateGroup = std::function<std::int32_t(std::int32_t GroupId)>;
    // The parent of a group of the model (0 for a top group).
    using TParentGroup = std::function<std::int32_t(std::int32_t MapId, std::int32_t GroupId)>;

    explicit TElmTable(TDataTypesbaseAbstract* ADatabase);
    ~TElmTable() override;

    void CreateTable() override;
    void OpenTable() override;
    bool OpenExclusive() override;
    void CloseTable() override;
    void FlushTable() override;
    void RefreshTable() override;
    void DeleteTable() override;
    bool OpenMap(std::int32_t MapId, int Mode) override;
    void CloseMap(std::int32_t MapId) override;
    void CreateMap(std::int32_t MapId) override;
    void CopyMap(std::int32_t SrcMapId, std::int32_t DstMapId) override;
    void DeleteMap(std::int32_t MapId) override;
    void ExportMap(std::int32_t MapId, std::int32_t NewMapId, std::int32_t Reserved,
                   TDataTypesbaseAbstract* TargetDatabase) override;

    TTopTableInterface* GetTopTable() override { return TopTable.get(); }
    TGeoTableInterface* GetGeoTable() override { return GeoTable.get(); }
    TAttTableInterface* GetAttTable() override { return AttTable.get(); }
    TResTableInterface* GetResTable() override { return ResTable.get(); }
    void CopyMapEx(std::int32_t SrcMapId, std::int32_t DstMapId, bool WithResults) override;
    void DeleteElement(const TElmTopRec& Rec) override;
    qarn::TLongIntListCom* GetElementMaps(std::int32_t ElmId) override;
    TAttributesInfo* LoadAttributes(const TElmTopRec& Rec) override;
    void SaveAttributes(const TElmTopRec& Rec, const TAttributesInfo* Info,
                        std::uint8_t Mask) override;
    void ReadLinks(const TElmTopRec& Rec, TLinkIds& Ids) override;
    void SaveLinks(const TElmTopRec& Rec, const TLinkIds& Ids) override;
    void SaveGeometry(TElmTopRec& Rec, const TGeoInfo* Geo) override;
    void SaveElementRow(const TElmTopRec& Rec) override;
    void MoveGroupElements(std::int32_t MapId, std::int32_t FromGroup,
                           std::int32_t ToGroup) override;
    void GroupsChanged(std::int32_t MapId, std::int32_t GroupA, std::int32_t GroupB) override;
    void MoveElementToGroup(std::int32_t MapId, std::int32_t ElmId, std::int32_t GroupId) override;
    void DeleteGroupsResults(std::int32_t MapId, qarn::TLongIntListCom* Groups) override;
    void ClearGroupResults(std::int32_t MapId) override;
    void ClearTransmissions(std::int32_t MapId) override;
    void ClearResults(std::int32_t MapId) override;
    std::int32_t GetTransmissionCount(std::int32_t MapId) override;
    bool ReadTransmission(std::int32_t MapId, std::int32_t ReceiverId, std::int32_t SourceId,
                          TTransmissionRec& Rec) override;
    void WriteTransmission(const TTransmissionRec& Rec) override;
    void ClearResultsWithoutTransmissions(std::int32_t MapId) override;
    std::int32_t SaveElement(TElementData* Element) override;
    TElementData* LoadElement(std::int32_t MapId, std::int32_t ElmId) override;

    // Removes geometry, attribute and element records no model uses.
    void Purge();
    bool Verify(repair::TParadoxRepair& Repair);
    bool Regenerate(repair::TParadoxRepair& Repair);
    void SetExportResults(bool Flag) { ExportResults = Flag; }

    // Clears the results that a change (Mask: state bits) of the element Rec
    // makes invalid; NewRow: the element was not stored in the model before.
    void InvalidateResults(const TElmTopRec& Rec, std::uint8_t Mask, bool NewRow);

    // Set by the work database.
    TMapTableInterface* MapTable = nullptr;
    TDeleteItem OnDeleteItem;
    TAllocateKidIds OnAllocateKidIds;
    TParentGroup OnGetParentGroupId;
    // Set while exporting.
    TTranslateGroup OnTranslateGroup;

private:
    void SaveKids(TElementData& Element);
    std::int32_t ParentGroup(std::int32_t MapId, std::int32_t GroupId);
    std::int32_t GroupDepth(std::int32_t MapId, std::int32_t GroupId);
    void DeleteGroupPathResults(std::int32_t MapId, std::int32_t GroupId);

    std::unique_ptr<TTopTable> TopTable;
    std::unique_ptr<TGeoTable> GeoTable;
    std::unique_ptr<TResTable> ResTable;
    std::unique_ptr<TAttTable> AttTable;
    bool ExportResults = false;
};

} // namespace db50
