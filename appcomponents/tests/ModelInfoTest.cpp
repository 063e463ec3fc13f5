/*
 * Checks the model info helpers: hour counts and definedness of period definitions, the Lden
 * period set of program-made map info against the library's defaults, and setters for calculation
 * option, lock, extent and identity.
 */
#include <appc/ModelInfo.h>
#include <qarn/L_Identity.h>
#include <qarn/ReleasePtr.h>

#include <gtest/gtest.h>

using namespace appc;

namespace {

// Hours run 1 to 24 inclusive and wrap past midnight. For example, 20 to 7 counts 20..24 and 1..7,
// which is 12 hours. Equal ends give 1, and 7 to 6 gives the whole 24. A definition without a
// short name is not defined.
TEST(ModelInfoVariant, HourCountAndIsDefined) {
    const struct {
        int Start, End, Hours;
    } cases[] = {{20, 7, 12}, {8, 19, 12}, {5, 5, 1}, {24, 7, 8}, {1, 24, 24}, {7, 6, 24}};
    for (const auto& c : cases) {
        db51::TPeriodDefinition period;
        period.ShortName = "D";
        period.LongName = "Day";
        period.StartHour = static_cast<std::uint8_t>(c.Start);
        period.EndHour = static_cast<std::uint8_t>(c.End);
        EXPECT_EQ(HourCount(period), c.Hours) << c.Start << "-" << c.End;
        EXPECT_TRUE(IsDefined(period));
    }
    db51::TPeriodDefinition noShortName;
    noShortName.LongName = "Day";
    noShortName.StartHour = 8;
    noShortName.EndHour = 19;
    EXPECT_FALSE(IsDefined(noShortName));
}

TEST(ModelInfoVariant, ProgramRecordsStartWithTheLdenPeriodSet) {
    const qarn::TReleasePtr<db51::TMapInfo> info(CreateMapInfo());
    const db51::TPeriodInfo& periods = info->PeriodInfo();
    EXPECT_EQ(periods.Name, "Lden");
    EXPECT_EQ(periods.Description, "Lden");
    EXPECT_EQ(periods.CalcType, 0);
    ASSERT_EQ(periods.Count(), 4);
    EXPECT_EQ(periods.GetPeriod(1).StartHour, 8);
    EXPECT_EQ(periods.GetPeriod(3).EndHour, 7);

    db51::TPeriodInfo* own = CreatePeriodInfo();
    EXPECT_EQ(own->Name, "Lden");
    EXPECT_EQ(own->CalcType, 0);
    own->Release();

    db51::TPeriodInfo library;
    EXPECT_NE(library.Name, "Lden") << "the library's records keep their own default";
    EXPECT_EQ(library.CalcType, 1);
}

TEST(ModelInfoVariant, SettersOfTheProgram) {
    db51::TCalcSpecificationInfo spec;
    // Option 0 is stored as 1; other values are kept as given.
    SetCalcOption(spec, 0);
    EXPECT_EQ(spec.CalcOption, 1);
    SetCalcOption(spec, 3);
    EXPECT_EQ(spec.CalcOption, 3);

    db51::TMapUserInfo user;
    Lock(user, "converting");
    EXPECT_TRUE(user.Locked);
    EXPECT_EQ(user.LockedBy, qarn::Identity().UserName);
    EXPECT_EQ(user.LockReason, "converting");
    EXPECT_GT(user.LockDate, 40000.0);

    db51::TMapInfo info;
    // The long extent holds hundredths of a metre, so -150 reads as -1.5 m and 10050 as 100.5 m.
    SetExtent(info, -150, 200, 10050, 20000);
    EXPECT_EQ(GetExtent(info), (morvane::TGeoLPoint{-150, 200, 10050, 20000}));
    const morvane::TGeoPoint metres = GetExtentMetres(info);
    EXPECT_DOUBLE_EQ(metres.X, -1.5);
    EXPECT_DOUBLE_EQ(metres.M, 100.5);
    SetIdentity(info, 17, 1538, 2);
    EXPECT_EQ(info.MapId, 17);
    EXPECT_EQ(info.MethodId, 1538);
    EXPECT_EQ(info.MapType, 2);
}

} // namespace
