// The 5.0 element table as other deliverables see it: an element's
// topology, geometry, attributes and results read and written together.
#pragma once

#include "db50/Att_Intf.h"
#include "db50/ElmTopRec.h"
#include "db50/Geo_Intf.h"
#include "db50/Res_Intf.h"
#include "db50/Top_Intf.h"
#include "db50/tb_abs.h"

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
    using TZtTableAbstract::TZtTableAbstract;

    virtual TTopTableInterface* GetTopTable() = 0;
    virtual TGeoTableInterface* GetGeoTable() = 0;
    virtual TAttTableInterface* GetAttTable() = 0;
    virtual TResTableInterface* GetResTable() = 0;
    virtual void CopyMapEx(std::int32_t SrcMapId, std::int32_t DstMapId, bool WithResults) = 0;
    virtual void DeleteElement(const TElmTopRec& Rec) = 0;
    // A new list of the models holding the element.
    virtual qarn::TLongIntListCom* GetElementMaps(std::int32_t ElmId) = 0;
    virtual TAttributesInfo* LoadAttributes(const TElmTopRec& Rec) = 0;
    virtual void SaveAttributes(const TElmTopRec& Rec, const TAttributesInfo* Info,
                                std::uint8_t Mask) = 0;
    virtual void ReadLinks(const TElmTopRec& Rec, TLinkIds& Ids) = 0;
    virtual void SaveLinks(const TElmTopRec& Rec, const TLinkIds& Ids) = 0;
    // Stores Geo for the element, in a new geometry record unless the
    // element's own row alone uses its record. Rec.GeoId gets the id used.
    virtual void SaveGeometry(TElmTopRec& Rec, const TGeoInfo* Geo) = 0;
    virtual void SaveElementRow(const TElmTopRec& Rec) = 0;
    virtual void MoveGroupElements(std::int32_t MapId, std::int32_t FromGroup,
                                   std::int32_t ToGroup) = 0;
    virtual void GroupsChanged(std::int32_t MapId, std::int32_t GroupA, std::int32_t GroupB) = 0;
    virtual void MoveElementToGroup(std::int32_t MapId, std::int32_t ElmId,
                                    std::int32_t GroupId) = 0;
    virtual void DeleteGroupsResults(std::int32_t MapId, qarn::TLongIntListCom* Groups) = 0;
    virtual void ClearGroupResults(std::int32_t MapId) = 0;
    virtual void ClearTransmissions(std::int32_t MapId) = 0;
    virtual void ClearResults(std::int32_t MapId) = 0;
    virtual std::int32_t GetTransmissionCount(std::int32_t MapId) = 0;
    virtual bool ReadTransmission(std::int32_t MapId, std::int32_t ReceiverId,
                                  std::int32_t SourceId, TTransmissionRec& Rec) = 0;
    virtual void WriteTransmission(const TTransmissionRec& Rec) = 0;
    virtual void ClearResultsWithoutTransmissions(std::int32_t MapId) = 0;
    // Stores the element; answers its id (a new one for an element without).
    virtual std::int32_t SaveElement(TElementData* Element) = 0;
    // A new element (the caller releases it) with its short information,
    // geometry and attributes and empty kid places; null when there is none.
    virtual TElementData* LoadElement(std::int32_t MapId, std::int32_t ElmId) = 0;
};

} // namespace db50
