// Period values of a model: hours, defined periods and the three ways levels
// of the periods combine; and the presentation cache.
#include "appc/Period.h"

#include "appc/ModelInfo.h"
#include "contracts/db51/Map_Intf.h"
#include "contracts/db51/ModelInfo.h"
#include "qarn/L_Level.h"

#include <gtest/gtest.h>

namespace {

// A map table that holds one record.
class TOneRecordMapTable : public db51::TMapTableInterface {
public:
    // Serves the one map info it is given, without owning it. Lookups by id match only that
    // record's MapId, and the other methods do nothing.
    explicit TOneRecordMapTable(db51::TMapInfo* info) : info_(info) {}
    bool Open() override { return true; }
    void Close() override {}
    void Pack() override {}
    void Clear() override {}
    std::int32_t AddMap(db51::TMapInfo*) override { return 0; }
    void SaveMapInfo(db51::TMapInfo*) override {}
    db51::TMapInfo* GetMapInfo(std::int32_t id) override {
        return id == info_->MapId ? info_ : nullptr;
    }
    std::int32_t DuplicateMapInfo(std::int32_t) override { return 0; }
    void DeleteMap(std::int32_t) override {}
    bool HasMaps() override { return true; }
    bool MapExists(std::int32_t id) override { return id == info_->MapId; }
    std::int16_t GetMethodId(std::int32_t) override { return info_->MethodId; }
    void GetMapFullName(std::int32_t, std::string&) override {}
    void SaveGroundInfo(std::int32_t, db51::TGroundInfo*) override {}
    db51::TGroundInfo* LoadGroundInfo(std::int32_t) override { return nullptr; }
    int GetMapCount() override { return 1; }
    db51::TMapInfo* GetMapAt(int) override { return info_; }
    db51::TMapList* GetMapList() override { return nullptr; }

private:
    db51::TMapInfo* info_;
};

class PeriodTest : public ::testing::Test {
protected:
    // info_ is declared before table_, so the table is built with the created map info. MapId 7
    // matches the id the period is made for.
    PeriodTest() : info_(appc::CreateMapInfo()), table_(info_) {
        info_->MapId = 7;
        period_ = new appc::TPeriod(7, &table_);
    }
    // The period is released first, then the map info that the table points at.
    ~PeriodTest() override {
        period_->Release();
        info_->Release();
    }
    db51::TPeriodInfo& Periods() { return info_->PeriodInfo(); }

    db51::TMapInfo* info_;
    TOneRecordMapTable table_;
    appc::TPeriod* period_;
};

// The default Lden set gives period 1 twelve hours, period 2 four and period 3 eight. Period 0 is
// defined, while 4 and 5 are not.
TEST_F(PeriodTest, DefaultPeriodsHaveTheirHours) {
    EXPECT_EQ(period_->HourCount(1), 12);
    EXPECT_EQ(period_->HourCount(2), 4);
    EXPECT_EQ(period_->HourCount(3), 8);
    EXPECT_EQ(period_->HourCount(4), 0);
    EXPECT_TRUE(period_->IsPeriodDefined(0));
    EXPECT_FALSE(period_->IsPeriodDefined(4));
    EXPECT_FALSE(period_->IsPeriodDefined(5));
}

// Period 3 runs from 24 through 7 and period 1 from 8 through 19. Period 0 takes hours 1 to 24, so
// hours 0 and 25 fall outside it.
TEST_F(PeriodTest, HourInPeriodOverMidnight) {
    struct Case {
        int Hour, Period;
        bool In;
    } cases[] = {{3, 3, true},  {23, 3, false}, {24, 3, true},  {7, 3, true},
                 {8, 3, false}, {8, 1, true},   {19, 1, true},  {20, 1, false},
                 {0, 0, false}, {24, 0, true},  {25, 0, false}, {12, 4, false}};
    for (const Case& c : cases)
        EXPECT_EQ(period_->HourInPeriod(c.Hour, c.Period), c.In) << c.Hour << " in " << c.Period;
}

// Levels are in centi-dB and -20000 marks a missing one. Day, evening and night get 0, 5 and 10 dB
// penalties and are energy-averaged over 12, 4 and 8 hours. For example, 10^5 x (12 + 4 x 10^0.5 +
// 8 x 10) / 24 is about 10^5.64, which is stored as 5640 in slot 4.
TEST_F(PeriodTest, EnergyAverageWeighsPenalisedLevelsByHours) {
    Periods().CalcType = 0;
    morvane::TPeriodLevels levels{5000, 5000, 5000, -20000, 0};
    period_->CombineLevels(levels);
    EXPECT_EQ(levels[4], 5640);
    // A missing level counts as silence over its hours.
    morvane::TPeriodLevels quiet{5000, -20000, -20000, -20000, 0};
    period_->CombineLevels(quiet);
    EXPECT_EQ(quiet[4], qarn::EnergyToCentiDb(qarn::CentiDbToEnergy(5000) * 12 / 24));
}

// Type 1 takes the largest penalised level, 5000 + 1000 at night. Type 2 takes the smallest, 5000
// by day, or 4000 + 500 when only the evening has a level. All missing stays -20000, 19995 + 1000
// is capped at 20000, and type 7 gives -20000.
TEST_F(PeriodTest, MaximumAndMinimumTakeThePenalisedExtreme) {
    struct Case {
        std::uint8_t How;
        morvane::TPeriodLevels In;
        std::int16_t Combined;
    } cases[] = {
        {1, {5000, 5000, 5000, -20000, 0}, 6000},
        {2, {5000, 5000, 5000, -20000, 0}, 5000},
        {1, {-20000, -20000, -20000, -20000, 0}, -20000},
        {2, {-20000, 4000, -20000, -20000, 0}, 4500},
        // Level plus penalty stays within the range of a level.
        {1, {0, 0, 19995, -20000, 0}, 20000},
        {7, {5000, 5000, 5000, -20000, 0}, -20000},
    };
    for (const Case& c : cases) {
        Periods().CalcType = c.How;
        morvane::TPeriodLevels levels = c.In;
        period_->CombineLevels(levels);
        EXPECT_EQ(levels[4], c.Combined) << int(c.How) << " " << c.In[0];
    }
}

// With night switched off, the maximum comes from the evening, 5000 + 500.
TEST_F(PeriodTest, SwitchedOffPeriodTakesNoPart) {
    Periods().CalcType = 1;
    Periods().GetPeriod(3).NotUsed = true;
    morvane::TPeriodLevels levels{5000, 5000, 5000, -20000, 0};
    period_->CombineLevels(levels);
    EXPECT_EQ(levels[4], 5500);
}

// The maximum chooses one period, night at 6000, and copies its whole band row with its penalty.
// So band 8, missing at night, stays -20000 rather than taking the day's 5500. Averaging works
// band by band, as for single levels.
TEST_F(PeriodTest, BandRowsOfTheChosenPeriodCarryItsPenalty) {
    Periods().CalcType = 1;
    morvane::TPeriodBandLevels bands;
    for (auto& row : bands)
        row.fill(-20000);
    bands[0].fill(5500); // day, loudest without penalty
    bands[2].fill(5000); // night + 10 dB wins
    bands[2][8] = -20000;
    period_->CombineBandLevels(bands);
    EXPECT_EQ(bands[4][0], 6000);
    EXPECT_EQ(bands[4][8], -20000);

    Periods().CalcType = 0;
    morvane::TPeriodBandLevels average;
    for (auto& row : average)
        row.fill(5000);
    average[3].fill(-20000);
    period_->CombineBandLevels(average);
    EXPECT_EQ(average[4][3], 5640);
}

// Without a map table no period is defined: the combined level is missing, and the hour count and
// hour conversion give 0.
TEST(PeriodWithoutRecord, NothingIsDefined) {
    auto* period = new appc::TPeriod(3, nullptr);
    morvane::TPeriodLevels levels{5000, 5000, 5000, 5000, 0};
    period->CombineLevels(levels);
    EXPECT_EQ(levels[4], -20000);
    EXPECT_EQ(period->HourCount(1), 0);
    EXPECT_EQ(period->DbToHours(1, 3.0), 0.0);
    period->Release();
}

// Percent is 100 x 10^(-dB/10), and hours are that share of the period's hours, so 10 dB gives 10
// % and 1.2 of period 1's 12 hours. Zero percent or zero hours map to 200 dB, and a period without
// hours gives 0.
TEST_F(PeriodTest, PercentAndHourConversions) {
    EXPECT_DOUBLE_EQ(period_->DbToPercent(0), 100.0);
    EXPECT_NEAR(period_->DbToPercent(10), 10.0, 1e-9);
    EXPECT_DOUBLE_EQ(period_->PercentToDb(0), 200.0);
    EXPECT_NEAR(period_->PercentToDb(10), 10.0, 1e-9);
    EXPECT_NEAR(period_->DbToHours(1, 10), 1.2, 1e-9);
    EXPECT_NEAR(period_->HoursToDb(1, 1.2), 10.0, 1e-9);
    EXPECT_DOUBLE_EQ(period_->HoursToDb(1, 0), 200.0);
    EXPECT_DOUBLE_EQ(period_->HoursToDb(4, 1), 0.0);
}

// The first request stores the default presentation for id 14. Editing that entry then shows that
// the second request is answered from the cache.
TEST(PresentationCache, SecondRequestComesFromTheCache) {
    appc::TPresInfoCache cache;
    TPresentationRecord first{}, second{};
    appc::GetPresentationInfo(cache, 14, first);
    ASSERT_EQ(cache.size(), 1u);
    // A changed cache entry shows that the second request did not ask again.
    cache[14].Record.Value2 = 99;
    appc::GetPresentationInfo(cache, 14, second);
    EXPECT_EQ(second.Value2, 99);
    TPresentationRecord direct{};
    GetDefaultPresentation(direct, 14);
    EXPECT_EQ(first.Color1, direct.Color1);
}

} // namespace
