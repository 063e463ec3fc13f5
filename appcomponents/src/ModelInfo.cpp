/*
 * Builds db51 period-set and map records preset with this program's period-set naming, and offers
 * small helpers over them: the hour span of a period definition and whether it counts as defined,
 * the calculation option, locking a map user record, and reading or setting a map's extent and
 * identity fields. Created records come from new, and the caller owns them.
 */
#include <appc/ModelInfo.h>
#include <qarn/L_Identity.h>

namespace appc {

namespace {

const char* const kProgramPeriodSetName = "Lden";
constexpr std::uint8_t kProgramPeriodFlag = 0;
constexpr int kHoursPerDay = 24;

// A freshly made period set holds the four default definitions already; the
// program names the set differently and clears its flag.
void NameProgramPeriodSet(db51::TPeriodInfo& info) {
    info.Name = kProgramPeriodSetName;
    info.Description = kProgramPeriodSetName;
    info.CalcType = kProgramPeriodFlag;
}

} // namespace

db51::TPeriodInfo* CreatePeriodInfo() {
    auto* info = new db51::TPeriodInfo;
    NameProgramPeriodSet(*info);
    return info;
}

db51::TMapInfo* CreateMapInfo() {
    auto* info = new db51::TMapInfo;
    NameProgramPeriodSet(info->PeriodInfo());
    return info;
}

// Inclusive hour span; a period that wraps past midnight gets 24 added, so StartHour 23 and
// EndHour 6 give 6 - 23 + 1 + 24 = 8 hours, while StartHour 7 and EndHour 18 give 12.
int HourCount(const db51::TPeriodDefinition& period) {
    const int hours = period.EndHour - period.StartHour + 1;
    return period.EndHour < period.StartHour ? hours + kHoursPerDay : hours;
}

bool IsDefined(const db51::TPeriodDefinition& period) {
    return !period.ShortName.empty() && !period.LongName.empty() && HourCount(period) > 0;
}

void SetCalcOption(db51::TCalcSpecificationInfo& spec, std::uint8_t value) {
    // Zero is never stored: it becomes 1, and any other value passes unchanged.
    spec.CalcOption = value == 0 ? 1 : value;
}

void Lock(db51::TMapUserInfo& user, const std::string& reason) {
    user.Locked = true;
    user.LockDate = db51::Now();
    user.LockedBy = qarn::Identity().UserName;
    user.LockReason = reason;
}

morvane::TGeoLPoint GetExtent(const db51::TMapInfo& info) {
    return {info.X1, info.Y1, info.X2, info.Y2};
}

morvane::TGeoPoint GetExtentMetres(const db51::TMapInfo& info) {
    return LPointToPoint(GetExtent(info));
}

void SetExtent(db51::TMapInfo& info, std::int32_t x1, std::int32_t y1, std::int32_t x2,
               std::int32_t y2) {
    info.X1 = x1;
    info.Y1 = y1;
    info.X2 = x2;
    info.Y2 = y2;
}

void SetIdentity(db51::TMapInfo& info, std::int32_t modelId, std::int16_t methodId,
                 std::uint8_t modelType) {
    info.MapId = modelId;
    info.MethodId = methodId;
    info.MapType = modelType;
}

} // namespace appc
