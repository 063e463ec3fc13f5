#include "qarn/L_Level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qarn;

TEST(Level, DbAndEnergyClampAtTwoHundredDb) {
    EXPECT_EQ(DbToEnergy(-200), 0);
    EXPECT_EQ(DbToEnergy(NAN), 0);
    EXPECT_EQ(DbToEnergy(250), DbToEnergy(200));
    EXPECT_NEAR(DbToEnergy(30), 1000, 1e-9);
    EXPECT_EQ(EnergyToDb(0), -200);
    EXPECT_EQ(EnergyToDb(-1), -200);
    EXPECT_EQ(EnergyToDb(1e30), 200);
    // No lower clamp for a positive energy.
    EXPECT_NEAR(EnergyToDb(1e-30), -300, 1e-9);
}

TEST(Level, CentiDbToEnergyGivesExactPowersOfTen) {
    EXPECT_EQ(CentiDbToEnergy(-20000), 0);
    EXPECT_GT(CentiDbToEnergy(-19999), 0);
    EXPECT_EQ(CentiDbToEnergy(0), 1);
    EXPECT_EQ(CentiDbToEnergy(1000), 10);
    EXPECT_EQ(CentiDbToEnergy(-1000), 0.1);
    EXPECT_EQ(CentiDbToEnergy(20000), 1e20);
    EXPECT_EQ(CentiDbToEnergy(25000), 1e20);
    EXPECT_EQ(CentiDbToEnergy(-10000), 1e-10);
}

// The digit factors are written to 15 significant digits, so every level
// agrees with the true power of ten to about that precision.
TEST(Level, CentiDbToEnergyAgreesWithPowerOfTen) {
    for (int level = -19999; level <= 20000; level += 7) {
        const long double exact = std::pow(10.0L, level / 1000.0L);
        EXPECT_NEAR(CentiDbToEnergy(level) / exact, 1.0L, 5e-14L) << level;
    }
}

TEST(Level, EnergyToCentiDbRoundTripsEveryLevel) {
    for (int level = -19999; level <= 20000; ++level)
        ASSERT_EQ(EnergyToCentiDb(CentiDbToEnergy(level)), level);
    EXPECT_EQ(EnergyToCentiDb(1), 0);
    EXPECT_EQ(EnergyToCentiDb(10), 1000);
    EXPECT_EQ(EnergyToCentiDb(1e-21), -20000);
    EXPECT_EQ(EnergyToCentiDb(0), -20000);
    EXPECT_EQ(EnergyToCentiDb(1e25), 20000);
}

TEST(Level, EnergeticSums) {
    EXPECT_EQ(AddCentiDb(6000, 6000), 6301);
    EXPECT_EQ(AddCentiDb(6000, -20000), 6000);
    EXPECT_EQ(SumCentiDb({}), -20000);
    const std::vector<std::int16_t> levels = {6000, 6000, 6000, 6000};
    EXPECT_EQ(SumCentiDb(levels), 6602);
    const std::vector<std::int16_t> silent = {-20000, -25000};
    EXPECT_EQ(SumCentiDb(silent), -20000);
}

TEST(Level, RoundToDecimals) {
    struct Case {
        int Decimals;
        double X;
        double Expected;
    };
    const Case cases[] = {
        {1, -2.25, -2.3},     {0, 2.5, 3},           {0, -2.5, -3},     {-1, 15, 20},
        {-2, 1249, 1200},     {2, 0.125, 0.13},      {0, 1e-40, 1e-40}, {0, 0.4, 0},
        {10, 1.2345, 1.2345}, {-10, 1.2345, 1.2345},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundToDecimals(c.Decimals, c.X), c.Expected) << c.Decimals << " " << c.X;
}

TEST(Level, FloatComparisonsClampAndMod) {
    EXPECT_TRUE(FloatEqual(1, 1.05, -0.1));
    EXPECT_FALSE(FloatEqual(1, 1.2, 0.1));
    EXPECT_TRUE(FloatGreater(1.2, 1, 0.1));
    EXPECT_FALSE(FloatGreater(1.05, 1, 0.1));
    EXPECT_FALSE(FloatGreater(1, 1.2, 0.1));

    EXPECT_EQ(ClampInt(5, 10, 1), 10);
    EXPECT_EQ(ClampInt(5, 1, 10), 5);
    EXPECT_EQ(ClampInt(11, 1, 10), 10);

    EXPECT_EQ(FloatMod(7.5, 2), 1.5);
    EXPECT_EQ(FloatMod(-7.5, 2), -1.5);
    EXPECT_EQ(FloatMod(2e10, 3), 0);
    EXPECT_EQ(FloatMod(7.5, 0), 0);
}

TEST(Level, FillRoutinesSetEveryField) {
    TLevelSet levels{};
    FillLevelSet(levels, kLevelNoResult);
    for (const auto level : levels)
        EXPECT_EQ(level, -25000);
    TBandLevelSet bands{};
    FillBandLevelSet(bands, kLevelUnknownItem);
    for (const auto& row : bands)
        for (const auto level : row)
            EXPECT_EQ(level, -30000);
}
