// Period levels of the version update: from data version 1029 on point and
// line sources hold five period levels instead of 24 hourly values. TPeriod
// holds a model's five period definitions (period 0 is the whole day, made of
// periods 1 to 4) and computes each period's level from the hourly values.
// Levels are integers in hundredths of a dB; 20000 means "no value".
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace dbup50 {

struct TPeriodDefinition {
    std::string ShortName; // empty when the period is not used
    std::string LongName;
    std::uint8_t StartHour = 0; // 1 to 24
    std::uint8_t StopHour = 0;  // 1 to 24; below StartHour past midnight
    // Periods 1 to 4: a level offset in dB; period 0: rounded, the bit mask of
    // the periods that make it up (bit 0 for period 1).
    double Offset = 0;
    std::uint8_t CalcType = 0; // 0 energetic mean, 1 maximum, 2 minimum
};

using THourLevels = std::array<std::int16_t, 24>; // entry h - 1 for hour h

inline constexpr std::int32_t kNoPeriodLevel = 20000;

class TPeriod {
public:
    // Five undefined periods.
    TPeriod() = default;
    void Assign(const std::array<TPeriodDefinition, 5>& definitions);
    const TPeriodDefinition& Definition(int index) const { return definitions_.at(index); }

    // The level of period index (0 to 4) for the hourly values.
    std::int32_t PeriodLevel(const THourLevels& hours, int index);
    // The level of period 0 from the levels of periods 1 to 4.
    std::int32_t CombinePeriods(const std::array<std::int32_t, 4>& levels) const;

private:
    bool IsDefined(int index) const;

    std::array<TPeriodDefinition, 5> definitions_;
};

} // namespace dbup50
