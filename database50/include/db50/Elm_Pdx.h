// The element store of a 5.0 project: the topology, geometry and attribute
// tables and the project's result tables put together. It loads an element
// with everything that belongs to it, saves one back (copying geometry and
// attribute records that another model shares, handing out kid ids) and
// deletes one, clearing exactly the results a change makes invalid.
//
// Every read is a key look-up or a key range; a model's elements are walked
// from a list of ids taken in one range walk. Kid ids are found through
// per-model kid ranges (db50/Top_Pdx.h), read on a cursor of the topology
// table's own, so that a look-up never moves a walk, and dropped whenever
// MAPELM changes through the object or is refreshed. New ELEMENT, GEO and
// ATTRIBS ids skip an id another session took (key violation). A geometry
// record is rewritten in place only when the element's own row alone uses
// it; otherwise the element gets a new record. The model tree (MapTable:
// method id), the kid counter (OnAllocateKidIds), the group tree
// (OnGetParentGroupId) and the control-value delete (OnDeleteItem) are wired
// by the work database; DeleteMap runs through the local SQL. Loading every
// element of a model is measured by bench/db50 (100,000 elements with
// 1,000,000 points).
//
// A whole model is read instead by one walk of every table it uses, side by
// side in key order on cursors of the read's own (BeginModelRead), answering
// exactly what the look-ups answer. Names, MAPATTR rows and geometry headers
// are read ahead for many rows at a time, in one scan of each table, and so
// are nodes, as many as a bound on the nodes held allows; attribute blocks
// and links element by element.
#pragma once

#include "contracts/db50/ElmTopRec.h"
#include "contracts/db50/Elm_Intf.h"
#include "db50/Att_Pdx.h"
#include "db50/ExportJournal.h"
#include "db50/Geo_Pdx.h"
#include "db50/Res_Pdx.h"
#include "db50/TableBase.h"
#include "db50/Top_Pdx.h"

#include <cstddef>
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

class TDataTypesbaseInterface;
class TItemTranslate;

class TElmTable : public TElmTableInterface, public TZtTableBase {
public:
    using TDeleteItem = std::function<void(std::int32_t mapId, std::int32_t itemId)>;
    // A new list of Count kid ids for the model; null when the model is unknown.
    using TAllocateKidIds =
        std::function<qarn::TLongIntListCom*(std::int32_t mapId, std::int32_t count)>;
    using TTranslateGroup = std::function<std::int32_t(std::int32_t groupId)>;
    // The parent of a group of the model (0 for a top group).
    using TParentGroup = std::function<std::int32_t(std::int32_t mapId, std::int32_t groupId)>;

    explicit TElmTable(TTableDatabase* database);
    ~TElmTable() override;

    void CreateTable() override;
    void OpenTable() override;
    bool OpenExclusive() override;
    void CloseTable() override;
    void FlushTable() override;
    void RefreshTable() override;
    void DeleteTable() override;
    bool OpenMap(std::int32_t mapId, int mode) override;
    void CloseMap(std::int32_t mapId) override;
    void CreateMap(std::int32_t mapId) override;
    void CopyMap(std::int32_t srcMapId, std::int32_t dstMapId) override;
    void DeleteMap(std::int32_t mapId) override;
    // Copies the model's elements with names, geometry, attributes, links and
    // (SetExportResults) transmissions into model newMapId of the target
    // project, whose element table must be a TElmTable. The id mode is
    // reserved: 0 a fresh element remembering its origin here, 1 the element's
    // earlier id in the target, 2 the target's element of the same origin.
    // Needs ElementTranslator and OnTranslateGroup.
    void ExportMap(std::int32_t mapId, std::int32_t newMapId, std::int32_t reserved,
                   TDataTypesbaseAbstract* targetDatabase) override;

    TTopTableInterface* GetTopTable() override { return topTable_.get(); }
    TGeoTableInterface* GetGeoTable() override { return geoTable_.get(); }
    TAttTableInterface* GetAttTable() override { return attTable_.get(); }
    TResTableInterface* GetResTable() override { return resTable_.get(); }
    void CopyMapEx(std::int32_t srcMapId, std::int32_t dstMapId, bool withResults) override;
    void DeleteElement(const TElmTopRec& rec) override;
    qarn::TLongIntListCom* GetElementMaps(std::int32_t elmId) override;
    TAttributesInfo* LoadAttributes(const TElmTopRec& rec) override;
    void SaveAttributes(const TElmTopRec& rec, const TAttributesInfo* info,
                        std::uint8_t mask) override;
    void ReadLinks(const TElmTopRec& rec, TLinkIds& ids) override;
    void SaveLinks(const TElmTopRec& rec, const TLinkIds& ids) override;
    void SaveGeometry(TElmTopRec& rec, const TGeoInfo* geo) override;
    void SaveElementRow(const TElmTopRec& rec) override;
    void MoveGroupElements(std::int32_t mapId, std::int32_t fromGroup,
                           std::int32_t toGroup) override;
    void GroupsChanged(std::int32_t mapId, std::int32_t groupA, std::int32_t groupB) override;
    void MoveElementToGroup(std::int32_t mapId, std::int32_t elmId, std::int32_t groupId) override;
    void DeleteGroupsResults(std::int32_t mapId, qarn::TLongIntListCom* groups) override;
    void ClearGroupResults(std::int32_t mapId) override;
    void ClearTransmissions(std::int32_t mapId) override;
    void ClearResults(std::int32_t mapId) override;
    std::int32_t GetTransmissionCount(std::int32_t mapId) override;
    bool ReadTransmission(std::int32_t mapId, std::int32_t receiverId, std::int32_t sourceId,
                          TTransmissionRec& rec) override;
    void WriteTransmission(const TTransmissionRec& rec) override;
    void ClearResultsWithoutTransmissions(std::int32_t mapId) override;
    std::int32_t SaveElement(TElementData* element) override;
    TElementData* LoadElement(std::int32_t mapId, std::int32_t elmId) override;
    std::int32_t BeginModelRead(std::int32_t mapId) override;
    bool NextModelRow(TElmTopRec& rec) override;
    TElementData* LoadModelRow() override;
    void EndModelRead() override;

    // Removes geometry, attribute and element records no model uses.
    void Purge();
    bool Verify(repair::TParadoxRepair& repair);
    bool Regenerate(repair::TParadoxRepair& repair);
    void SetExportResults(bool flag) { exportResults_ = flag; }

    // Clears the results that a change (mask: state bits) of the element rec
    // makes invalid; newRow: the element was not stored in the model before.
    void InvalidateResults(const TElmTopRec& rec, std::uint8_t mask, bool newRow);

    // Set by the work database.
    TMapTableInterface* MapTable = nullptr;
    TDeleteItem OnDeleteItem;
    TAllocateKidIds OnAllocateKidIds;
    TParentGroup OnGetParentGroupId;
    // Set while exporting: the element and kid ids copied so far, the
    // target's group of a group, and (optional) what the export added to the
    // target.
    TItemTranslate* ElementTranslator = nullptr;
    TTranslateGroup OnTranslateGroup;
    TExportJournal* ExportJournal = nullptr;
    // How many nodes a model read holds read ahead at most; a geometry of
    // more is read on its own when its element loads.
    std::size_t ReadAheadNodes = 4096;

private:
    void SaveKids(TElementData& element);
    std::int32_t ParentGroup(std::int32_t mapId, std::int32_t groupId);
    std::int32_t GroupDepth(std::int32_t mapId, std::int32_t groupId);
    void DeleteGroupPathResults(std::int32_t mapId, std::int32_t groupId);
    // The target element id of the source element rec for the id mode.
    std::int32_t ExportElementId(const TElmTopRec& rec, std::int32_t newMapId, int mode,
                                 TTopTable& targetTop, std::int32_t ownId, std::int32_t targetId);
    void ExportElementRows(std::int32_t mapId, std::int32_t newMapId, int mode,
                           TDataTypesbaseInterface& target);
    void ExportElementAttributes(std::int32_t mapId, std::int32_t newMapId, TElmTable& target);
    void ExportTransmissions(std::int32_t mapId, std::int32_t newMapId, int mode,
                             TDataTypesbaseAbstract* targetDatabase);

    // The model method, which every element needs.
    std::uint16_t MethodIdOf(std::int32_t mapId);

    std::unique_ptr<TTopTable> topTable_;
    std::unique_ptr<TGeoTable> geoTable_;
    std::unique_ptr<TResTable> resTable_;
    std::unique_ptr<TAttTable> attTable_;
    // The walk of a model read (BeginModelRead); it reads the tables above.
    struct TModelRead;
    std::unique_ptr<TModelRead> modelRead_;
    bool exportResults_ = false;
};

} // namespace db50
