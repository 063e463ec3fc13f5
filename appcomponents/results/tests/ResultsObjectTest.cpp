// The results objects over a real 5.1 project: the level markers that
// TZTResultsObject fills in around its method's result reader, a model
// without a method, and the source ids TDBResultsObject lists for a reader.
#include "appc/ResultsObject.h"

#include "ResultsFixture.h"
#include "qarn/L_IdList.h"

#include <gtest/gtest.h>

namespace {

using resultstest::ReaderScript;

qarn::TLevelSet Filled(std::int16_t value) {
    qarn::TLevelSet levels;
    levels.fill(value);
    return levels;
}

class ResultsObjectTest : public resultstest::ResultsProjectTest {};

TEST_F(ResultsObjectTest, MarkersAroundTheReader) {
    const std::int32_t a = AddGroup("A");
    const std::int32_t b = AddGroup("B", a);
    const std::int32_t receiver = AddItem(2000, a);
    const std::int32_t inMain = AddItem(600, 0);
    const std::int32_t inSubGroup = AddItem(600, b);
    const std::int32_t noResult = AddItem(600, a);
    ReaderScript().Answer = [&](const std::string& what, std::int32_t id, std::int16_t* levels,
                                int count, bool flag, std::int32_t* correction) {
        if (id == noResult)
            return false;
        for (int i = 0; i < count; ++i)
            levels[i] = static_cast<std::int16_t>(5000 + i + (flag ? 100 : 0));
        if (correction)
            *correction = 7;
        return what != "Release";
    };

    appc::TZTResultsObject results(mapId_);
    ASSERT_TRUE(results.HasReader());
    results.SetItem(receiver, -1);
    EXPECT_EQ(results.GroupId(), a);
    EXPECT_EQ(ReaderScript().Calls,
              std::vector<std::string>{"SetItem " + std::to_string(receiver)});

    struct TCase {
        std::int32_t Source;
        std::int16_t Level0;
        std::int32_t Cm;
    };
    // The receiver's group A lies within the main group, not within B.
    for (const TCase& c :
         {TCase{inMain, 5100, 7}, TCase{inSubGroup, -30000, 99}, TCase{noResult, -25000, -25000}}) {
        qarn::TLevelSet levels{};
        std::int32_t cm = 99;
        results.GetSourceLevels(c.Source, cm, levels, true);
        EXPECT_EQ(levels[0], c.Level0) << c.Source;
        EXPECT_EQ(levels[5], c.Level0 > 0 ? 5105 : c.Level0) << c.Source;
        EXPECT_EQ(cm, c.Cm) << c.Source;
    }
    // The reader heard only of the sources within reach.
    EXPECT_EQ(ReaderScript().Calls.size(), 3u);

    ReaderScript().Calls.clear();
    qarn::TLevelSet levels{};
    results.GetGroupLevels(-1, false, levels);
    EXPECT_EQ(levels, Filled(-20000));
    results.GetGroupLevels(b, false, levels);
    EXPECT_EQ(levels, Filled(-30000));
    EXPECT_TRUE(ReaderScript().Calls.empty());
    results.GetGroupLevels(a, false, levels);
    EXPECT_EQ(levels[0], 5000);

    qarn::TBandLevelSet bands{};
    results.GetGroupBandLevels(-1, false, bands);
    EXPECT_EQ(bands[5][8], -20000);
    results.GetSourceBandLevels(noResult, false, bands);
    EXPECT_EQ(bands[0][0], -25000);
    results.GetSourceBandLevels(inMain, false, bands);
    EXPECT_EQ(bands[5][8], 5053);
}

TEST_F(ResultsObjectTest, SourceItemIdsOfSourceTypesInTheGroup) {
    const std::int32_t a = AddGroup("A");
    const std::int32_t first = AddItem(600, a);
    AddItem(100, a);  // a building is no source
    AddItem(2800, a); // road sources are read-only
    AddItem(600, 0);  // another group
    const std::int32_t second = AddItem(600, a);

    auto* results = new appc::TDBResultsObject(mapId_, 258);
    qarn::TLongIntListCom* ids = results->GetSourceItemIds(a);
    ASSERT_EQ(ids->GetCount(), 2);
    EXPECT_EQ(ids->Get(0), first);
    EXPECT_EQ(ids->Get(1), second);
    ids->Release();

    // The object holds one use of the model's application element.
    EXPECT_EQ(morvane::ZTaElementCount(), 1);
    EXPECT_EQ(results->GetPeriod()->HourCount(1), 12);
    results->Release();
    EXPECT_EQ(morvane::ZTaElementCount(), 0);
}

class ModelWithoutMethodTest : public resultstest::ResultsProjectTest {
protected:
    ModelWithoutMethodTest() : ResultsProjectTest(0) {}
};

TEST_F(ModelWithoutMethodTest, EveryQueryAnswersNoValueWithoutAReader) {
    const std::int32_t source = AddItem(600, 0);
    appc::TZTResultsObject results(mapId_);
    EXPECT_FALSE(results.HasReader());
    results.SetItem(AddItem(2000, 0), -1);

    qarn::TLevelSet levels{};
    std::int32_t cm = 0;
    results.GetSourceLevels(source, cm, levels, false);
    EXPECT_EQ(levels, Filled(-20000));
    EXPECT_EQ(cm, -20000);
    results.GetGroupLevels(0, false, levels);
    EXPECT_EQ(levels, Filled(-20000));
    qarn::TBandLevelSet bands{};
    results.GetSourceBandLevels(source, false, bands);
    EXPECT_EQ(bands[3][4], -20000);
    results.GetGroupBandLevels(0, false, bands);
    EXPECT_EQ(bands[0][0], -20000);
    EXPECT_TRUE(ReaderScript().Calls.empty());
    // No results object either: the model's element was never asked for.
    EXPECT_EQ(morvane::ZTaElementCount(), 0);
}

} // namespace
