#include "appc/Period.h"

#include "db51/Map_Intf.h"
#include "db51/ModelInfo.h"
#include "morvane/ModelInfo.h"
#include "qarn/L_Level.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace appc {

namespace {

constexpr std::int16_t kNoLevel = -20000;
constexpr int kCombinedRow = 4;

enum : std::uint8_t { ctEnergyAverage = 0, ctMaximum = 1, ctMinimum = 2 };

bool IsPresent(int Level) {
    return Level >= -19999;
}

int PenaltyCentiDb(const db51::TPeriodDefinition& Definition) {
    return static_cast<int>(std::lround(Definition.Penalty * 100.0));
}

// A level with its penalty, held to the range a 16-bit level can carry.
int Penalised(int Level, const db51::TPeriodDefinition& Definition) {
    return std::clamp(Level + PenaltyCentiDb(Definition), -20000, 20000);
}

} // namespace

TPeriod::TPeriod(std::int32_t ModelId, db51::TMapTableInterface* MapTable)
    : FModelId(ModelId), FMapInfo(MapTable ? MapTable->GetMapInfo(ModelId) : nullptr) {}

void TPeriod::Release() {
    delete this;
}

const db51::TPeriodDefinition* TPeriod::Definition(int Period) const {
    if (!FMapInfo || Period < 1 || Period > FMapInfo->PeriodInfo().Count())
        return nullptr;
    return &FMapInfo->PeriodInfo().GetPeriod(Period);
}

bool TPeriod::IsUsable(int Period) const {
    const db51::TPeriodDefinition* D = Definition(Period);
    return D && morvane::IsDefined(*D) && !D->NotUsed;
}

std::uint8_t TPeriod::Combination() const {
    return FMapInfo ? FMapInfo->PeriodInfo().CalcType : 0xFF;
}

double TPeriod::DbToPercent(double X) {
    return X == 0 ? 100.0 : 100.0 * qarn::DbToEnergy(-X);
}

double TPeriod::PercentToDb(double X) {
    return X == 0 ? 200.0 : qarn::EnergyToDb(100.0 / X);
}

double TPeriod::DbToHours(int Period, double X) {
    return IsPeriodDefined(Period) ? qarn::DbToEnergy(-X) * HourCount(Period) : 0.0;
}

double TPeriod::HoursToDb(int Period, double X) {
    if (!IsPeriodDefined(Period))
        return 0.0;
    return X == 0 ? 200.0 : qarn::EnergyToDb(HourCount(Period) / X);
}

int TPeriod::HourCount(int Period) {
    const db51::TPeriodDefinition* D = Definition(Period);
    if (!D || !morvane::IsDefined(*D))
        return 0;
    return morvane::HourCount(*D);
}

bool TPeriod::IsPeriodDefined(int Period) {
    if (Period == 0)
        return true;
    const db51::TPeriodDefinition* D = Definition(Period);
    return D && morvane::IsDefined(*D);
}

bool TPeriod::HourInPeriod(int Hour, int Period) {
    if (!IsPeriodDefined(Period) || Hour < 1 || Hour > 24)
        return false;
    if (Period == 0)
        return true;
    const db51::TPeriodDefinition& D = *Definition(Period);
    if (D.StartHour <= D.EndHour)
        return D.StartHour <= Hour && Hour <= D.EndHour;
    return Hour >= D.StartHour || Hour <= D.EndHour;
}

void TPeriod::CombineLevels(morvane::TPeriodLevels& L) {
    L[kCombinedRow] = kNoLevel;
    const std::uint8_t How = Combination();
    double Energy = 0.0;
    int Hours = 0;
    double Best = How == ctMinimum ? 20000.0 : -20000.0;
    for (int I = 1; I <= 4; ++I) {
        if (!IsUsable(I))
            continue;
        const db51::TPeriodDefinition& D = *Definition(I);
        const int Level = L[I - 1];
        const int PeriodHours = HourCount(I);
        switch (How) {
        case ctEnergyAverage:
            // A missing level counts as silence over its hours.
            Hours += PeriodHours;
            if (IsPresent(Level))
                Energy += PeriodHours * qarn::CentiDbToEnergy(Level + PenaltyCentiDb(D));
            break;
        case ctMaximum:
        case ctMinimum: {
            if (!IsPresent(Level))
                break;
            const int P = Penalised(Level, D);
            if (How == ctMaximum ? P > Best : P < Best) {
                Best = P;
                Hours += PeriodHours;
            }
            break;
        }
        default:
            return;
        }
    }
    if (Hours < 1)
        return;
    if (How == ctEnergyAverage)
        L[kCombinedRow] = static_cast<std::int16_t>(qarn::EnergyToCentiDb(Energy / Hours));
    else if (How == ctMaximum || How == ctMinimum)
        L[kCombinedRow] = static_cast<std::int16_t>(std::lround(Best));
}

template <std::size_t N>
void TPeriod::CombineRows(std::array<std::array<std::int16_t, N>, 5>& Rows) {
    Rows[kCombinedRow].fill(kNoLevel);
    const std::uint8_t How = Combination();
    if (How != ctMaximum && How != ctMinimum) {
        for (std::size_t Band = 0; Band < N; ++Band) {
            morvane::TPeriodLevels Column;
            for (int Row = 0; Row < 5; ++Row)
                Column[Row] = Rows[Row][Band];
            CombineLevels(Column);
            Rows[kCombinedRow][Band] = Column[kCombinedRow];
        }
        return;
    }
    int Chosen = 0;
    int ChosenTotal = 0;
    for (int I = 1; I <= 4; ++I) {
        if (!IsUsable(I))
            continue;
        const int Total = qarn::SumCentiDb(std::span<const std::int16_t>(Rows[I - 1]));
        if (!IsPresent(Total))
            continue;
        const int P = Penalised(Total, *Definition(I));
        if (Chosen == 0 || (How == ctMaximum ? P > ChosenTotal : P < ChosenTotal)) {
            Chosen = I;
            ChosenTotal = P;
        }
    }
    if (Chosen == 0)
        return;
    const db51::TPeriodDefinition& D = *Definition(Chosen);
    for (std::size_t Band = 0; Band < N; ++Band)
        if (IsPresent(Rows[Chosen - 1][Band]))
            Rows[kCombinedRow][Band] =
                static_cast<std::int16_t>(Penalised(Rows[Chosen - 1][Band], D));
}

void TPeriod::CombineBandLevels(morvane::TPeriodBandLevels& Bands) {
    CombineRows(Bands);
}

void TPeriod::CombineThirdOctaveLevels(morvane::TPeriodThirdOctaveLevels& Bands) {
    CombineRows(Bands);
}

void GetPresentationInfo(TPresInfoCache& Cache, std::uint32_t PresentationId,
                         TPresentationRecord& Record) {
    const auto Key = static_cast<std::uint8_t>(PresentationId & 0xFF);
    if (auto It = Cache.find(Key); It != Cache.end()) {
        Record = It->second.Record;
        return;
    }
    GetDefaultPresentation(Record, PresentationId);
    Cache[Key] = TPresInfo{Key, Record};
}

} // namespace appc
