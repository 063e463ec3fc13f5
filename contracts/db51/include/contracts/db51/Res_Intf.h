// The result tables as their callers see them: per model the transmissions
// from sources to receivers, the results per source and per source group at
// each receiver, and the grid results. An operation on a model that is not
// open does nothing and answers False or null.
#pragma once

#include "contracts/db51/tb_abs.h"
#include "plat/Stream.h"
#include "qarn/L_Level.h"

#include <array>
#include <cstdint>

namespace db51 {

// One transmission from a source to a receiver in nine octave bands
// (31 Hz to 8 kHz), levels in hundredths of a decibel.
struct TTransmissionRec {
    std::int32_t MapId = 0;
    std::int32_t ReceiverId = 0;
    std::int32_t SourceId = 0;
    // Carried for the caller; the table neither stores nor sets it.
    std::int16_t Reserved = 0;
    std::array<std::int16_t, 9> Bands{};
    std::int16_t Correction = 0;
};

// The result of one source at one receiver; the sixth level is not stored.
struct TSourceResultRec {
    std::int32_t MapId = 0;
    std::int32_t ReceiverId = 0;
    std::int32_t SourceId = 0;
    qarn::TLevelSet Levels{};
    std::int32_t Correction = 0;
};

// The result of one source group at one receiver.
struct TGroupResultRec {
    std::int32_t MapId = 0;
    std::int32_t ReceiverId = 0;
    std::int32_t GroupId = 0;
    qarn::TLevelSet Levels{};
};

// One point of a grid receiver's results for one source group.
struct TGridResultRec {
    std::int32_t MapId = 0;
    std::int32_t ReceiverId = 0;
    std::int32_t PointCount = 0;
    std::int32_t PointIndex = 0;
    std::int32_t GroupId = 0;
    qarn::TLevelSet Levels{};
};

class TResTableInterface : public TZtTableAbstract {
public:
    virtual bool ReadTransmission(std::int32_t mapId, std::int32_t receiverId,
                                  std::int32_t sourceId, TTransmissionRec& record) = 0;
    virtual void WriteTransmission(const TTransmissionRec& record) = 0;
    // Removes every source and group result and every grid result.
    virtual void ClearResults(std::int32_t mapId) = 0;
    virtual void ClearTransmissions(std::int32_t mapId) = 0;
    virtual void DeleteReceiverResults(std::int32_t mapId, std::int32_t receiverId) = 0;
    virtual void DeleteReceiverTransmissions(std::int32_t mapId, std::int32_t receiverId) = 0;
    virtual void DeleteSourceTransmissions(std::int32_t mapId, std::int32_t sourceId) = 0;
    virtual void DeleteSourceResults(std::int32_t mapId, std::int32_t sourceId) = 0;
    // Removes every group result and every grid result.
    virtual void ClearGroupResults(std::int32_t mapId) = 0;
    virtual void DeleteGroupResults(std::int32_t mapId, std::int32_t groupId) = 0;
    virtual void WriteSourceResult(const TSourceResultRec& record) = 0;
    virtual bool ReadSourceResult(TSourceResultRec& record) = 0;
    virtual void WriteGroupResult(const TGroupResultRec& record) = 0;
    virtual bool ReadGroupResult(TGroupResultRec& record) = 0;
    // A new stream with the grid results of one receiver and group, owned by
    // the caller; null when there are none.
    virtual plat::TStream* GetGridResults(std::int32_t mapId, std::int32_t receiverId,
                                          std::int32_t groupId) = 0;
    // False also for a point that holds no result (combined level -25000).
    virtual bool ReadGridResult(TGridResultRec& record) = 0;
    virtual bool WriteGridResult(const TGridResultRec& record) = 0;
};

} // namespace db51
