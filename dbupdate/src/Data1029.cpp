/*
 * Computes period levels from 24 hourly values and combines up to four periods into one value.
 * TPeriod keeps five definitions: entry 0 describes the combination and entries 1 to 4 the single
 * periods. PeriodLevel on index 0 first evaluates periods 1 to 4 and passes their levels to
 * CombinePeriods. Evaluating a single period also rewrites its stored stop hour.
 */
#include "dbup/Data1029.h"

#include <qarn/L_Level.h>

#include <algorithm>
#include <cmath>

namespace dbup50 {

void TPeriod::Assign(const std::array<TPeriodDefinition, 5>& definitions) {
    definitions_ = definitions;
}

bool TPeriod::IsDefined(int index) const {
    // A definition counts only when both names are non-empty.
    return !definitions_[index].ShortName.empty() && !definitions_[index].LongName.empty();
}

std::int32_t TPeriod::PeriodLevel(const THourLevels& hours, int index) {
    if (index < 0 || index > 4 || !IsDefined(index))
        return kNoPeriodLevel;
    if (index == 0) {
        std::array<std::int32_t, 4> levels{};
        for (int k = 1; k <= 4; ++k)
            levels[k - 1] = PeriodLevel(hours, k);
        return CombinePeriods(levels);
    }
    TPeriodDefinition& period = definitions_[index];
    double level = -200.0;
    // A start hour of 0 or above 24 leaves the level at -200.
    if (period.StartHour != 0 && period.StartHour <= 24) {
        // The stored stop hour runs past midnight for the loop and is brought
        // back below 25 afterwards (a stop hour of 0 thus stays 24).
        int stop = period.StopHour;
        if (stop < period.StartHour)
            stop += 24;
        double sum = 0;
        int count = 0;
        // Hour h reads element (h-1)%24, so hour 25 wraps to element 0. Start 22 and stop 6 give
        // stop 30 and nine hours: elements 21 to 23 and 0 to 5.
        const auto hour = [&](int h) { return hours[static_cast<std::size_t>((h - 1) % 24)]; };
        switch (period.CalcType) {
        // Energy average of the negated hourly values; the result's sign is flipped back below.
        case 0:
            for (int h = period.StartHour; h <= stop; ++h) {
                ++count;
                sum += qarn::CentiDbToEnergy(-hour(h));
            }
            break;
        // Type 1 keeps the largest hourly energy and type 2 the smallest; other types leave count
        // 0 and the level at -200.
        case 1:
            sum = -qarn::CentiDbToEnergy(kNoPeriodLevel);
            for (int h = period.StartHour; h <= stop; ++h)
                sum = std::max(sum, qarn::CentiDbToEnergy(hour(h)));
            count = 1;
            break;
        case 2:
            sum = qarn::CentiDbToEnergy(kNoPeriodLevel);
            for (int h = period.StartHour; h <= stop; ++h)
                sum = std::min(sum, qarn::CentiDbToEnergy(hour(h)));
            count = 1;
            break;
        default:
            break;
        }
        // Stored back, so a later call sees the stop hour folded below 25; 30 becomes 6.
        period.StopHour = static_cast<std::uint8_t>(stop > 24 ? stop % 24 : stop);
        if (count > 0 && sum >= 0) {
            level = qarn::EnergyToDb(sum / count);
            if (period.CalcType == 0)
                level = -level;
        }
    }
    // In hundredths, so 65.432 becomes 6543.
    const double rounded = std::nearbyint(level * 100);
    if (rounded <= -kNoPeriodLevel)
        return kNoPeriodLevel;
    // EnergyToDb stays within the arithmetic's range, so R fits.
    return static_cast<std::int32_t>(rounded);
}

std::int32_t TPeriod::CombinePeriods(const std::array<std::int32_t, 4>& levels) const {
    if (!IsDefined(0))
        return kNoPeriodLevel;
    const TPeriodDefinition& whole = definitions_[0];
    std::array<double, 4> energies{};
    for (int k = 1; k <= 4; ++k)
        if (levels[k - 1] > -kNoPeriodLevel && levels[k - 1] < kNoPeriodLevel)
            energies[k - 1] =
                qarn::DbToEnergy((12000 - levels[k - 1]) * 0.01 + definitions_[k].Offset);
    double sum = whole.CalcType == 2 ? qarn::CentiDbToEnergy(kNoPeriodLevel) : 0;
    // Entry 0's Offset is a bit mask: 5 selects periods 1 and 3.
    const double maskValue = std::nearbyint(whole.Offset);
    // Only bits 0 to 3 name periods; a value no integer holds names none.
    const auto mask = std::abs(maskValue) < 1e15
                          ? static_cast<unsigned>(static_cast<std::int64_t>(maskValue) & 0xF)
                          : 0u;
    int count = 0;
    for (int k = 1; k <= 4; ++k) {
        const TPeriodDefinition& period = definitions_[k];
        if ((mask & (1u << (k - 1))) == 0 || period.StartHour < 1 || period.StartHour > 24 ||
            !IsDefined(k))
            continue;
        int stop = period.StopHour;
        if (stop < period.StartHour)
            stop += 24;
        switch (whole.CalcType) {
        case 0: {
            // Type 0 weights each period by its hours. Period 7 to 18 counts 12 hours and 22 to 6
            // counts 9, so the average is over 21.
            const int periodHours = stop - period.StartHour + 1;
            count += periodHours;
            sum += periodHours * energies[k - 1];
            break;
        }
        case 1:
            count = 1;
            sum = std::max(energies[k - 1], sum);
            break;
        case 2:
            count = 1;
            sum = std::min(energies[k - 1], sum);
            break;
        default:
            break;
        }
    }
    if (count > 0 && sum != 0)
        return std::max(12000 - qarn::EnergyToCentiDb(sum / count), -kNoPeriodLevel);
    return kNoPeriodLevel;
}

} // namespace dbup50
