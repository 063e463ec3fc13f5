// The 5.0 element table as other deliverables see it: an element's
// topology, geometry, attributes and results read and written together.
#pragma once

#include "contracts/db50/Att_Intf.h"
#include "contracts/db50/ElmTopRec.h"
#include "contracts/db50/Geo_Intf.h"
#include "contracts/db50/Res_Intf.h"
#include "contracts/db50/Top_Intf.h"
#include "contracts/db50/tb_abs.h"

#include <cstdint>

namespace qarn {
class TLongIntListCom;
}

namespace db50 {

class TAttributesInfo;
class TElementData;
class TGeoInfo;
class TMapTableInterface;

class TElmTableInterface : public TZtTableAbstract {
public:
    virtual TTopTableInterface* GetTopTable() = 0;
    virtual TGeoTableInterface* GetGeoTable() = 0;
    virtual TAttTableInterface* GetAttTable() = 0;
    virtual TResTableInterface* GetResTable() = 0;
    virtual void CopyMapEx(std::int32_t srcMapId, std::int32_t dstMapId, bool withResults) = 0;
    virtual void DeleteElement(const TElmTopRec& rec) = 0;
    // A new list of the models holding the element.
    virtual qarn::TLongIntListCom* GetElementMaps(std::int32_t elmId) = 0;
    virtual TAttributesInfo* LoadAttributes(const TElmTopRec& rec) = 0;
    virtual void SaveAttributes(const TElmTopRec& rec, const TAttributesInfo* info,
                                std::uint8_t mask) = 0;
    virtual void ReadLinks(const TElmTopRec& rec, TLinkIds& ids) = 0;
    virtual void SaveLinks(const TElmTopRec& rec, const TLinkIds& ids) = 0;
    // Stores geo for the element, in a new geometry record unless the element's
    // own row alone uses its record. The GeoId of rec gets the id used.
    virtual void SaveGeometry(TElmTopRec& rec, const TGeoInfo* geo) = 0;
    virtual void SaveElementRow(const TElmTopRec& rec) = 0;
    virtual void MoveGroupElements(std::int32_t mapId, std::int32_t fromGroup,
                                   std::int32_t toGroup) = 0;
    virtual void GroupsChanged(std::int32_t mapId, std::int32_t groupA, std::int32_t groupB) = 0;
    virtual void MoveElementToGroup(std::int32_t mapId, std::int32_t elmId,
                                    std::int32_t groupId) = 0;
    virtual void DeleteGroupsResults(std::int32_t mapId, qarn::TLongIntListCom* groups) = 0;
    virtual void ClearGroupResults(std::int32_t mapId) = 0;
    virtual void ClearTransmissions(std::int32_t mapId) = 0;
    virtual void ClearResults(std::int32_t mapId) = 0;
    virtual std::int32_t GetTransmissionCount(std::int32_t mapId) = 0;
    virtual bool ReadTransmission(std::int32_t mapId, std::int32_t receiverId,
                                  std::int32_t sourceId, TTransmissionRec& rec) = 0;
    virtual void WriteTransmission(const TTransmissionRec& rec) = 0;
    virtual void ClearResultsWithoutTransmissions(std::int32_t mapId) = 0;
    // Stores the element; answers its id (a new one for an element without).
    virtual std::int32_t SaveElement(TElementData* element) = 0;
    // A new element (the caller releases it) with its short information,
    // geometry and attributes and empty kid places; null when there is none.
    virtual TElementData* LoadElement(std::int32_t mapId, std::int32_t elmId) = 0;
    // A whole model read in one walk of its tables in key order: the rows as
    // the topology table's FirstElement and NextElement give them, and for
    // the row given last the element LoadElement (rec.MapId, rec.ElmId)
    // would load, each table read forward from where the previous element
    // left it rather than searched. BeginModelRead answers the count
    // FirstElement answers; EndModelRead ends the walk.
    virtual std::int32_t BeginModelRead(std::int32_t mapId) = 0;
    virtual bool NextModelRow(TElmTopRec& rec) = 0;
    virtual TElementData* LoadModelRow() = 0;
    virtual void EndModelRead() = 0;
};

} // namespace db50
