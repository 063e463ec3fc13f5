/*
 * Creates and edits db51 model records for the program. New period-set and map records get the
 * program's period-set name, the same text as description, and a zero flag. The other helpers
 * derive a period's hour count, keep the calculation option nonzero, lock a map user with the
 * current identity and time, and read or write a map's extent and identity fields.
 */
#include <morvane/ModelInfo.h>
#include <qarn/L_Identity.h>

namespace morvane {

namespace {

const char* const kProgramPeriodSetName = "Lden";
constexpr std::uint8_t kProgramPeriodFlag = 0;
constexpr int kHoursPerDay = 24;

// A freshly made period set holds the four default definitions already; the
// program names the set differently and clears its flag.
void NameProgramPeriodSet(db51::TPeriodInfo& Info) {
    Info.Name = kProgramPeriodSetName;
    Info.Description = kProgramPeriodSetName;
    Info.CalcType = kProgramPeriodFlag;
}

} // namespace

db51::TPeriodInfo* CreatePeriodInfo() {
    auto* Info = new db51::TPeriodInfo;
    NameProgramPeriodSet(*Info);
    return Info;
}

db51::TMapInfo* CreateMapInfo() {
    auto* Info = new db51::TMapInfo;
    NameProgramPeriodSet(Info->PeriodInfo());
    return Info;
}

// Both end hours are counted, and the count wraps past midnight: start 22 and end 5 give 5 - 22 +
// 1 = -16, plus 24 = 8; equal hours give 1.
int HourCount(const db51::TPeriodDefinition& Period) {
    const int Hours = Period.EndHour - Period.StartHour + 1;
    return Period.EndHour < Period.StartHour ? Hours + kHoursPerDay : Hours;
}

bool IsDefined(const db51::TPeriodDefinition& Period) {
    return !Period.ShortName.empty() && !Period.LongName.empty() && HourCount(Period) > 0;
}

void SetCalcOption(db51::TCalcSpecificationInfo& Spec, std::uint8_t Value) {
    // A zero option is stored as 1; every other value is kept.
    Spec.CalcOption = Value == 0 ? 1 : Value;
}

void Lock(db51::TMapUserInfo& User, const std::string& Reason) {
    User.Locked = true;
    User.LockDate = db51::Now();
    User.LockedBy = qarn::Identity().UserName;
    User.LockReason = Reason;
}

// The corners are packed into one point: X1 and Y1 fill X and Y, and X2 and Y2 fill the third and
// fourth fields, so the metre version converts the packed point as a whole.
TGeoLPoint GetExtent(const db51::TMapInfo& Info) {
    return {Info.X1, Info.Y1, Info.X2, Info.Y2};
}

TGeoPoint GetExtentMetres(const db51::TMapInfo& Info) {
    return LPointToPoint(GetExtent(Info));
}

void SetExtent(db51::TMapInfo& Info, std::int32_t X1, std::int32_t Y1, std::int32_t X2,
               std::int32_t Y2) {
    Info.X1 = X1;
    Info.Y1 = Y1;
    Info.X2 = X2;
    Info.Y2 = Y2;
}

void SetIdentity(db51::TMapInfo& Info, std::int32_t ModelId, std::int16_t MethodId,
                 std::uint8_t ModelType) {
    Info.MapId = ModelId;
    Info.MethodId = MethodId;
    Info.MapType = ModelType;
}

} // namespace morvane
