// The element topology of a 5.0 project: ELEMENT (one row per element of the
// project: id, names, origin) and MAPELM (one row per element and model that
// contains it: geometry id, group, type and kid range). Kids have no rows: kid
// ids FIRSTKID, FIRSTKID - 1, ... belong to their container's row. A MAPELM
// row with GEOID 0 is no element of the model.
#pragma once

#include "db50/ElmTopRec.h"
#include "db50/Top_Intf.h"

#include <cstdint>
#include <map>
#include <memory>
#include <pdx/Table.h>
#include <vector>

namespace qarn {
class TLongIntListCom;
}
namespace repair {
class TParadoxRepair;
}

namespace db50 {

class TTopTable : public TTopTableInterface {
public:
    explicit TTopTable(TDataTypesbaseAbstract* ADatabase);
    ~TTopTable() override;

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

    void SaveElementRow(const TElmTopRec& Rec) override;
    void ReadElementRow(std::int32_t MapId, std::int32_t ElmId, TElmTopRec& Rec) override;
    bool RowExists(std::int32_t MapId, std::int32_t ElmId) override;
    std::int32_t AddElementInfo(const TElementRec& Rec) override;
    void SaveElementInfo(std::int32_t ElmId, const TElementRec& Rec) override;
    void ReadElementInfo(std::int32_t ElmId, TElementRec& Rec) override;
    void GetOrigin(std::int32_t ElmId, std::int32_t& DatabaseId, std::int32_t& OrgElmId) override;
    void SetOrigin(std::int32_t ElmId, std::int32_t DatabaseId, std::int32_t OrgElmId) override;
    std::int32_t GetElementCount(std::int32_t MapId) override;
    qarn::TLongIntListCom* GetKidIds(std::int32_t MapId, std::int32_t ElmId) override;
    std::int32_t FindKidParent(std::int32_t MapId, std::int32_t KidId) override;
    std::int32_t FirstElement(std::int32_t MapId) override;
    bool NextElement(TElmTopRec& Rec) override;
    void EndElements() override {}

    // The MAPELM row (MapId, ElmId) goes (kids and all).
    void DeleteElementRow(std::int32_t MapId, std::int32_t ElmId);
    bool ElementInfoExists(std::int32_t ElmId);
    // How many MAPELM rows use the geometry.
    std::int32_t GeoRefCount(std::int32_t GeoId);
    // A new list of the models holding the element, in ascending order.
    qarn::TLongIntListCom* GetElementMaps(std::int32_t ElmId);
    // A new list of the model's elements in GroupId.
    qarn::TLongIntListCom* GetGroupElements(std::int32_t MapId, std::int32_t GroupId);
    void MoveGroupElements(std::int32_t MapId, std::int32_t FromGroup, std::int32_t ToGroup);
    void SetRowGroup(std::int32_t MapId, std::int32_t ElmId, std::int32_t GroupId);
    // The element of this project that came from OrgElmId of DatabaseId;
    // OwnDatabaseId is this project's own id. 0 when none.
    std::int32_t LocalIdOf(std::int32_t OwnDatabaseId, std::int32_t DatabaseId,
                           std::int32_t OrgElmId);
    // Gives the model's containers kid ranges from -1 downwards, directly
    // below each other in element order; answers the lowest id used (0 when
    // none).
    std::int32_t RenumberKids(std::int32_t MapId);
    // Whether the model's kid ranges lie at or above LastKid, below 0 and
    // apart from each other.
    bool CheckKidNumbering(std::int32_t MapId, std::int32_t LastKid);
    // Deletes every ELEMENT row that no model refers to.
    void Purge();
    bool Verify(repair::TParadoxRepair& Repair);
    bool Regenerate(repair::TParadoxRepair& Repair);

private:
    // One container's kid ids: Low < id <= High.
    struct TKidRange {
        std::int32_t Low;
        std::int32_t High;
        std::int32_t ElmId;
    };
    // The kid ranges of one model: in element order, and, when none overlaps
    // another, sorted by High for lookups.
    struct TKidIndex {
        std::vector<TKidRange> InElementOrder;
        std::vector<TKidRange> ByHigh;
        bool Overlapping = false;
    };

    void ReadRow(pdx::TTable& Table, TElmTopRec& Rec);
    bool FindRow(std::int32_t MapId, std::int32_t ElmId);
    bool FindElement(std::int32_t ElmId);
    // The model's rows with GEOID not 0, in ELMID order, walked on Table.
    std::vector<TElmTopRec> ReadModelRows(pdx::TTable& Table, std::int32_t MapId);
    const TKidIndex& KidIndexOf(std::int32_t MapId, const std::vector<TElmTopRec>* Rows);
    // Forgets the cached kid ranges after MAPELM changed.
    void RowsChanged() { KidIndexes.clear(); }
    pdx::TTable& Walker();

    pdx::TTable MapElmTable;
    pdx::TTable ElementTable;
    // A cursor of its own for reading a model's rows outside the iteration.
    std::unique_ptr<pdx::TTable> WalkTable;
    std::int32_t IterMapId = 0;
    std::vector<std::int32_t> IterIds;
    std::size_t IterIndex = 0;
    std::map<std::int32_t, TKidIndex> KidIndexes;
};

} // namespace db50
