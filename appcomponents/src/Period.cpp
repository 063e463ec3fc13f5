/*
 * Reads the period definitions of one model's map and uses them to convert between decibels,
 * percentages and hours, to test hours against periods, and to combine the levels of periods 1 to
 * 4 into a fifth, combined row. Levels are 16-bit values in which -20000 marks a missing level,
 * and the period set's CalcType chooses between an hour-weighted energy average and the penalised
 * maximum or minimum. Period 0 stands for the whole day: it counts as defined and holds every hour
 * but has no definition of its own.
 */
#include "appc/Period.h"

#include "appc/ModelInfo.h"
#include "contracts/db51/Map_Intf.h"
#include "contracts/db51/ModelInfo.h"
#include "qarn/L_Level.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace appc {

namespace {

constexpr std::int16_t kNoLevel = -20000;
constexpr int kCombinedRow = 4;

enum : std::uint8_t { ctEnergyAverage = 0, ctMaximum = 1, ctMinimum = 2 };

bool IsPresent(int level) {
    return level >= -19999;
}

int PenaltyCentiDb(const db51::TPeriodDefinition& definition) {
    // Scales the penalty by 100 into the levels' units, so a penalty of 5.0 adds 500.
    return static_cast<int>(std::lround(definition.Penalty * 100.0));
}

// A level with its penalty, held to the range a 16-bit level can carry.
int Penalised(int level, const db51::TPeriodDefinition& definition) {
    return std::clamp(level + PenaltyCentiDb(definition), -20000, 20000);
}

} // namespace

TPeriod::TPeriod(std::int32_t modelId, db51::TMapTableInterface* mapTable)
    : modelId_(modelId), mapInfo_(mapTable ? mapTable->GetMapInfo(modelId) : nullptr) {}

// The object must have come from new and must not be touched after this call.
void TPeriod::Release() {
    delete this;
}

const db51::TPeriodDefinition* TPeriod::Definition(int period) const {
    if (!mapInfo_ || period < 1 || period > mapInfo_->PeriodInfo().Count())
        return nullptr;
    return &mapInfo_->PeriodInfo().GetPeriod(period);
}

bool TPeriod::IsUsable(int period) const {
    const db51::TPeriodDefinition* d = Definition(period);
    return d && appc::IsDefined(*d) && !d->NotUsed;
}

std::uint8_t TPeriod::Combination() const {
    return mapInfo_ ? mapInfo_->PeriodInfo().CalcType : 0xFF;
}

double TPeriod::DbToPercent(double x) {
    return x == 0 ? 100.0 : 100.0 * qarn::DbToEnergy(-x);
}

double TPeriod::PercentToDb(double x) {
    return x == 0 ? 200.0 : qarn::EnergyToDb(100.0 / x);
}

// Period 0 passes the defined test but HourCount gives it 0 hours, so this returns 0 for it.
double TPeriod::DbToHours(int period, double x) {
    return IsPeriodDefined(period) ? qarn::DbToEnergy(-x) * HourCount(period) : 0.0;
}

double TPeriod::HoursToDb(int period, double x) {
    if (!IsPeriodDefined(period))
        return 0.0;
    return x == 0 ? 200.0 : qarn::EnergyToDb(HourCount(period) / x);
}

int TPeriod::HourCount(int period) {
    const db51::TPeriodDefinition* d = Definition(period);
    if (!d || !appc::IsDefined(*d))
        return 0;
    return appc::HourCount(*d);
}

bool TPeriod::IsPeriodDefined(int period) {
    if (period == 0)
        return true;
    const db51::TPeriodDefinition* d = Definition(period);
    return d && appc::IsDefined(*d);
}

bool TPeriod::HourInPeriod(int hour, int period) {
    if (!IsPeriodDefined(period) || hour < 1 || hour > 24)
        return false;
    if (period == 0)
        return true;
    const db51::TPeriodDefinition& d = *Definition(period);
    if (d.StartHour <= d.EndHour)
        return d.StartHour <= hour && hour <= d.EndHour;
    // A period wrapping past midnight, such as StartHour 22 and EndHour 5, holds hours 22 to 24
    // and 1 to 5.
    return hour >= d.StartHour || hour <= d.EndHour;
}

void TPeriod::CombineLevels(morvane::TPeriodLevels& l) {
    l[kCombinedRow] = kNoLevel;
    const std::uint8_t how = Combination();
    double energy = 0.0;
    int hours = 0;
    double best = how == ctMinimum ? 20000.0 : -20000.0;
    for (int i = 1; i <= 4; ++i) {
        if (!IsUsable(i))
            continue;
        const db51::TPeriodDefinition& d = *Definition(i);
        // Row i - 1 of the levels belongs to period i.
        const int level = l[i - 1];
        const int periodHours = HourCount(i);
        switch (how) {
        case ctEnergyAverage:
            // A missing level counts as silence over its hours.
            hours += periodHours;
            if (IsPresent(level))
                energy += periodHours * qarn::CentiDbToEnergy(level + PenaltyCentiDb(d));
            break;
        case ctMaximum:
        case ctMinimum: {
            if (!IsPresent(level))
                break;
            const int p = Penalised(level, d);
            if (how == ctMaximum ? p > best : p < best) {
                // Here hours only records that some level was chosen, so that the combined row
                // gets written below.
                best = p;
                hours += periodHours;
            }
            break;
        }
        default:
            // An unknown combination leaves the combined row marked missing.
            return;
        }
    }
    if (hours < 1)
        return;
    if (how == ctEnergyAverage)
        l[kCombinedRow] = static_cast<std::int16_t>(qarn::EnergyToCentiDb(energy / hours));
    else if (how == ctMaximum || how == ctMinimum)
        l[kCombinedRow] = static_cast<std::int16_t>(std::lround(best));
}

template <std::size_t N>
void TPeriod::CombineRows(std::array<std::array<std::int16_t, N>, 5>& rows) {
    rows[kCombinedRow].fill(kNoLevel);
    const std::uint8_t how = Combination();
    // The energy average works band by band; any flag other than maximum or minimum also goes this
    // way, and CombineLevels then leaves those bands missing.
    if (how != ctMaximum && how != ctMinimum) {
        for (std::size_t band = 0; band < N; ++band) {
            morvane::TPeriodLevels column;
            for (int row = 0; row < 5; ++row)
                column[row] = rows[row][band];
            CombineLevels(column);
            rows[kCombinedRow][band] = column[kCombinedRow];
        }
        return;
    }
    int chosen = 0;
    int chosenTotal = 0;
    // Maximum and minimum pick one whole period by its penalised band total and copy that period's
    // bands, with its penalty, into the combined row; bands it lacks stay missing.
    for (int i = 1; i <= 4; ++i) {
        if (!IsUsable(i))
            continue;
        const int total = qarn::SumCentiDb(std::span<const std::int16_t>(rows[i - 1]));
        if (!IsPresent(total))
            continue;
        const int p = Penalised(total, *Definition(i));
        if (chosen == 0 || (how == ctMaximum ? p > chosenTotal : p < chosenTotal)) {
            chosen = i;
            chosenTotal = p;
        }
    }
    if (chosen == 0)
        return;
    const db51::TPeriodDefinition& d = *Definition(chosen);
    for (std::size_t band = 0; band < N; ++band)
        if (IsPresent(rows[chosen - 1][band]))
            rows[kCombinedRow][band] =
                static_cast<std::int16_t>(Penalised(rows[chosen - 1][band], d));
}

void TPeriod::CombineBandLevels(morvane::TPeriodBandLevels& bands) {
    CombineRows(bands);
}

void TPeriod::CombineThirdOctaveLevels(morvane::TPeriodThirdOctaveLevels& bands) {
    CombineRows(bands);
}

void GetPresentationInfo(TPresInfoCache& cache, std::uint32_t presentationId,
                         TPresentationRecord& record) {
    // Only the low byte keys the cache, so presentation ids 0x105 and 0x205 share one cached
    // record.
    const auto key = static_cast<std::uint8_t>(presentationId & 0xFF);
    if (auto it = cache.find(key); it != cache.end()) {
        record = it->second.Record;
        return;
    }
    GetDefaultPresentation(record, presentationId);
    cache[key] = TPresInfo{key, record};
}

} // namespace appc
