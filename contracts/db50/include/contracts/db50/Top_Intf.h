// The 5.0 topology tables (MAPELM, ELEMENT) as other deliverables see them.
#pragma once

#include "contracts/db50/ElmTopRec.h"
#include "contracts/db50/tb_abs.h"

#include <cstdint>

namespace qarn {
class TLongIntListCom;
}

namespace db50 {

class TTopTableInterface : public TZtTableAbstract {
public:
    // Inserts the row (MapId, ElmId) or overwrites its values.
    virtual void SaveElementRow(const TElmTopRec& rec) = 0;
    // The row of elmId, for a kid its container's row carrying the kid's id;
    // all zeros when there is none or its GEOID is 0.
    virtual void ReadElementRow(std::int32_t mapId, std::int32_t elmId, TElmTopRec& rec) = 0;
    virtual bool RowExists(std::int32_t mapId, std::int32_t elmId) = 0;
    // A new ELEMENT row under the next id; answers the id.
    virtual std::int32_t AddElementInfo(const TElementRec& rec) = 0;
    virtual void SaveElementInfo(std::int32_t elmId, const TElementRec& rec) = 0;
    virtual void ReadElementInfo(std::int32_t elmId, TElementRec& rec) = 0;
    virtual void GetOrigin(std::int32_t elmId, std::int32_t& databaseId,
                           std::int32_t& orgElmId) = 0;
    virtual void SetOrigin(std::int32_t elmId, std::int32_t databaseId, std::int32_t orgElmId) = 0;
    // Starts the model's element iteration and answers its length.
    virtual std::int32_t GetElementCount(std::int32_t mapId) = 0;
    // A new list (the caller releases it) of the element's kid ids.
    virtual qarn::TLongIntListCom* GetKidIds(std::int32_t mapId, std::int32_t elmId) = 0;
    // The container whose kid range holds kidId; 0 when none.
    virtual std::int32_t FindKidParent(std::int32_t mapId, std::int32_t kidId) = 0;
    // The model's element iteration, in ascending ELMID order.
    virtual std::int32_t FirstElement(std::int32_t mapId) = 0;
    virtual bool NextElement(TElmTopRec& rec) = 0;
    virtual void EndElements() = 0;
};

} // namespace db50
