// The period set of one model of the open 5.1 project and the level
// arithmetic that turns per-period levels into the model's combined level;
// and the application's cache of presentation records.
#pragma once

#include <contracts/program/AppIntf.h>
#include <defs/Defs.h>

#include <cstdint>
#include <map>

namespace db51 {
class TMapInfo;
class TMapTableInterface;
class TPeriodDefinition;
} // namespace db51

namespace appc {

class TPeriod : public morvane::TPeriodAbstract {
public:
    // Keeps the id and takes the model record from mapTable (by reference;
    // without a record no period is defined).
    TPeriod(std::int32_t modelId, db51::TMapTableInterface* mapTable);

    double DbToPercent(double x) override;
    double PercentToDb(double x) override;
    double DbToHours(int period, double x) override;
    double HoursToDb(int period, double x) override;
    void CombineLevels(morvane::TPeriodLevels& levels) override;
    void CombineBandLevels(morvane::TPeriodBandLevels& bands) override;
    void CombineThirdOctaveLevels(morvane::TPeriodThirdOctaveLevels& bands) override;
    int HourCount(int period) override;
    bool HourInPeriod(int hour, int period) override;
    bool IsPeriodDefined(int period) override;
    void Release() override;

    std::int32_t ModelId() const { return modelId_; }

private:
    // The definition of period 1 ... 4; null for others or without a record.
    const db51::TPeriodDefinition* Definition(int period) const;
    // Defined and not switched off.
    bool IsUsable(int period) const;
    std::uint8_t Combination() const;
    template <std::size_t N> void CombineRows(std::array<std::array<std::int16_t, N>, 5>& rows);

    std::int32_t modelId_;
    db51::TMapInfo* mapInfo_;
};

// The cached presentation record of one presentation id.
struct TPresInfo {
    std::uint8_t Key = 0;
    TPresentationRecord Record{};
};

// Presentation records by the low byte of their presentation id.
using TPresInfoCache = std::map<std::uint8_t, TPresInfo>;

// Copies the cached record of presentationId into record; on a miss the
// element definitions fill it and the cache keeps a copy.
void GetPresentationInfo(TPresInfoCache& cache, std::uint32_t presentationId,
                         TPresentationRecord& record);

} // namespace appc
