// The period set of one model of the open 5.1 project and the level
// arithmetic that turns per-period levels into the model's combined level;
// and the application's cache of presentation records.
#pragma once

#include <cstdint>
#include <defs/Defs.h>
#include <map>
#include <morvane/AppIntf.h>

namespace db51 {
class TMapInfo;
class TMapTableInterface;
class TPeriodDefinition;
} // namespace db51

namespace appc {

class TPeriod : public morvane::TPeriodAbstract {
public:
    // Keeps the id and takes the model record from MapTable (by reference;
    // without a record no period is defined).
    TPeriod(std::int32_t ModelId, db51::TMapTableInterface* MapTable);

    double DbToPercent(double X) override;
    double PercentToDb(double X) override;
    double DbToHours(int Period, double X) override;
    double HoursToDb(int Period, double X) override;
    void CombineLevels(morvane::TPeriodLevels& Levels) override;
    void CombineBandLevels(morvane::TPeriodBandLevels& Bands) override;
    void CombineThirdOctaveLevels(morvane::TPeriodThirdOctaveLevels& Bands) override;
    int HourCount(int Period) override;
    bool HourInPeriod(int Hour, int Period) override;
    bool IsPeriodDefined(int Period) override;
    void Release() override;

    std::int32_t ModelId() const { return FModelId; }

private:
    // The definition of period 1 ... 4; null for others or without a record.
    const db51::TPeriodDefinition* Definition(int Period) const;
    // Defined and not switched off.
    bool IsUsable(int Period) const;
    std::uint8_t Combination() const;
    template <std::size_t N> void CombineRows(std::array<std::array<std::int16_t, N>, 5>& Rows);

    std::int32_t FModelId;
    db51::TMapInfo* FMapInfo;
};

// The cached presentation record of one presentation id.
struct TPresInfo {
    std::uint8_t Key = 0;
    TPresentationRecord Record{};
};

// Presentation records by the low byte of their presentation id.
using TPresInfoCache = std::map<std::uint8_t, TPresInfo>;

// Copies the cached record of PresentationId into Record; on a miss the
// element definitions fill it and the cache keeps a copy.
void GetPresentationInfo(TPresInfoCache& Cache, std::uint32_t PresentationId,
                         TPresentationRecord& Record);

} // namespace appc
