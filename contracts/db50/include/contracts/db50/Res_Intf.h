// The result tables of a 5.0 project as their callers see them: per model the
// transmissions, the results per source and per source group, and the grid
// results. Levels of a level set stand in the 5.0 order: period 0 first, then
// periods 1 to 4, then the sixth level.
#pragma once

#include "contracts/db50/tb_abs.h"
#include "plat/Stream.h"
#include "qarn/L_Level.h"

#include <array>
#include <cstdint>

namespace db50 {

struct TTransmissionRec {
    std::int32_t MapId = 0;
    std::int32_t ReceiverId = 0;
    std::int32_t SourceId = 0;
    // Carried for the caller; the table neither stores nor sets it.
    std::int16_t Reserved = 0;
    std::array<std::int16_t, 9> Bands{};
    std::int16_t Correction = 0;
};

// The sixth level is not stored.
struct TSourceResultRec {
    std::int32_t MapId = 0;
    std::int32_t ReceiverId = 0;
    std::int32_t SourceId = 0;
    qarn::TLevelSet Levels{};
    std::int32_t Correction = 0;
};

struct TGroupResultRec {
    std::int32_t MapId = 0;
    std::int32_t ReceiverId = 0;
    std::int32_t GroupId = 0;
    qarn::TLevelSet Levels{};
};

// One grid point; the receiver's point count comes from its kid count.
struct TGridResultRec {
    std::int32_t MapId = 0;
    std::int32_t ReceiverId = 0;
    std::int32_t PointIndex = 0;
    std::int32_t GroupId = 0;
    qarn::TLevelSet Levels{};
};

class TResTableInterface : public TZtTableAbstract {
public:
    virtual bool ReadTransmission(std::int32_t mapId, std::int32_t receiverId,
                                  std::int32_t sourceId, TTransmissionRec& record) = 0;
    virtual void DeleteReceiverTransmissions(std::int32_t mapId, std::int32_t receiverId) = 0;
    virtual void WriteSourceResult(const TSourceResultRec& record) = 0;
    virtual bool ReadSourceResult(TSourceResultRec& record) = 0;
    virtual void WriteGroupResult(const TGroupResultRec& record) = 0;
    virtual bool ReadGroupResult(TGroupResultRec& record) = 0;
    // A new stream owned by the caller; null when there are none.
    virtual plat::TStream* GetGridResults(std::int32_t mapId, std::int32_t receiverId,
                                          std::int32_t groupId) = 0;
    virtual bool ReadGridResult(TGridResultRec& record) = 0;
    virtual bool WriteGridResult(const TGridResultRec& record) = 0;
};

} // namespace db50
