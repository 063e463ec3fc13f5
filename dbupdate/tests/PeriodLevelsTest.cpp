// Period levels from 24 hourly values: the hours a period covers (also past
// midnight), the three ways of combining them, period 0 from its mask and
// what counts as undefined. Golden values from the energetic formulas.
#include <dbup/Data1029.h>

#include <gtest/gtest.h>

namespace {

using dbup50::THourLevels;
using dbup50::TPeriod;
using dbup50::TPeriodDefinition;

TPeriodDefinition Defined(std::uint8_t start, std::uint8_t stop, std::uint8_t calcType = 0,
                          double offset = 0) {
    return {"P", "Period", start, stop, offset, calcType};
}

THourLevels Constant(std::int16_t level) {
    THourLevels hours{};
    hours.fill(level);
    return hours;
}

// Hours 8 to 19 at day, 20 to 23 at evening, 24 to 7 at night.
THourLevels DayEveningNight(std::int16_t day, std::int16_t evening, std::int16_t night) {
    THourLevels hours{};
    for (int h = 1; h <= 24; ++h)
        hours[h - 1] = h >= 8 && h <= 19 ? day : h >= 20 && h <= 23 ? evening : night;
    return hours;
}

TEST(PeriodLevels, HoursOfAPeriodAreCombinedByItsCalcType) {
    THourLevels wrap = Constant(1000);
    wrap[23] = 7000; // hour 24
    for (int i = 0; i <= 6; ++i)
        wrap[i] = 5000; // hours 1 to 7
    THourLevels three = Constant(0);
    three[9] = 3000;
    three[10] = 5000;
    three[11] = 4000;
    struct TCase {
        const char* Name;
        TPeriodDefinition Period;
        THourLevels Hours;
        std::int32_t Level;
    };
    const TCase cases[] = {
        {"day 8-19, constant", Defined(8, 19), Constant(4500), 4500},
        {"24 to 7 wraps over eight hours", Defined(24, 7), wrap, 5057},
        {"24 to 7, maximum", Defined(24, 7, 1), wrap, 7000},
        {"24 to 7, minimum", Defined(24, 7, 2), wrap, 5000},
        {"maximum", Defined(10, 12, 1), three, 5000},
        {"minimum", Defined(10, 12, 2), three, 3000},
        {"start hour 0", Defined(0, 7), Constant(4500), 20000},
        {"start hour 25", Defined(25, 7), Constant(4500), 20000},
        {"unknown calc type", Defined(8, 19, 3), Constant(4500), 20000},
    };
    for (const TCase& c : cases) {
        TPeriod period;
        period.Assign({TPeriodDefinition{}, c.Period, {}, {}, {}});
        EXPECT_EQ(period.PeriodLevel(c.Hours, 1), c.Level) << c.Name;
    }
}

TEST(PeriodLevels, UndefinedPeriodsAndIndexesAnswerNoValue) {
    TPeriod period;
    TPeriodDefinition noLongName = Defined(8, 19);
    noLongName.LongName.clear();
    TPeriodDefinition noShortName = Defined(8, 19);
    noShortName.ShortName.clear();
    period.Assign({Defined(0, 0), noLongName, noShortName, Defined(1, 24), {}});
    const THourLevels hours = Constant(4500);
    EXPECT_EQ(period.PeriodLevel(hours, 1), 20000);
    EXPECT_EQ(period.PeriodLevel(hours, 2), 20000);
    EXPECT_EQ(period.PeriodLevel(hours, 3), 4500);
    EXPECT_EQ(period.PeriodLevel(hours, 4), 20000);
    EXPECT_EQ(period.PeriodLevel(hours, 5), 20000);
    EXPECT_EQ(period.PeriodLevel(hours, -1), 20000);
    EXPECT_EQ(TPeriod().PeriodLevel(hours, 0), 20000);
}

TEST(PeriodLevels, PeriodZeroWeighsTheMaskedPeriodsByTheirHours) {
    TPeriod period;
    // Mask 7: periods 1 to 3; period 4 (the whole day, much louder) is left out.
    period.Assign({Defined(1, 24, 0, 7.0), Defined(8, 19), Defined(20, 23, 0, 5.0),
                   Defined(24, 7, 0, 10.0), Defined(1, 24)});
    THourLevels hours = DayEveningNight(6000, 5500, 5000);
    EXPECT_EQ(period.PeriodLevel(hours, 0), 4450);
    EXPECT_EQ(period.PeriodLevel(hours, 2), 5500);

    // Without offsets a constant level stays what it is.
    period.Assign({Defined(1, 24, 0, 7.0), Defined(8, 19), Defined(20, 23), Defined(24, 7), {}});
    EXPECT_EQ(period.PeriodLevel(Constant(4500), 0), 4500);
    // No masked period: no value.
    period.Assign({Defined(1, 24, 0, 8.0), Defined(8, 19), Defined(20, 23), Defined(24, 7), {}});
    EXPECT_EQ(period.PeriodLevel(Constant(4500), 0), 20000);
}

} // namespace
