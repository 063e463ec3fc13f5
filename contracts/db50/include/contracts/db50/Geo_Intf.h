// The 5.0 geometry tables (GEO, PNT) as other deliverables see them.
#pragma once

#include "contracts/db50/tb_abs.h"
#include <plat/Exceptions.h>

#include <cstdint>

namespace db50 {

class TGeoInfo;

// A geometry whose stored nodes do not match its node count.
class EGeometryDamaged : public plat::Exception {
public:
    using plat::Exception::Exception;
};

class TGeoTableInterface : public TZtTableAbstract {
public:
    // Stores geo, which must be given, under the next free id; answers the id.
    virtual std::int32_t AddGeometry(const TGeoInfo* geo) = 0;
    // Deletes the geometry with its nodes (nothing when there is none).
    virtual void DeleteGeometry(std::int32_t geoId) = 0;
    // A new geometry (the caller releases it); null when there is none.
    virtual TGeoInfo* ReadGeometry(std::int32_t geoId) = 0;
};

} // namespace db50
