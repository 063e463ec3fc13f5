// The 5.1 element cache with its items made in the model's arena, under
// AddressSanitizer: an item used after its model went is reported, and an
// item still out when the model goes stays whole until it is released.
#include "Items.h"
#include "contracts/elements/ElemData.h"
#include "morvane/ElemBuf.h"
#include "plat/ObjectArena.h"

#include <gtest/gtest.h>

namespace {

using clienttest::MakeItem;
using morvane::TElementData;
using morvane::TMapsBuffer;

constexpr std::int32_t kModel = 5;

TElementData* MakeInModel(TMapsBuffer& maps, std::int32_t id) {
    const plat::TArenaScope scope(maps.ModelArena(kModel));
    return MakeItem(100, id, 3);
}

TEST(ElemBufArenaDeathTest, AnItemUsedAfterItsModelWentIsReported) {
    TMapsBuffer maps;
    EXPECT_THROW(maps.ModelArena(0), plat::Exception);
    TElementData* item = MakeInModel(maps, 7);
    ASSERT_EQ(maps.AddItem(kModel, item), item);
    for (std::int32_t id = 8; id < 400; ++id)
        maps.AddItem(kModel, MakeInModel(maps, id));
    maps.RemoveModel(kModel);
    EXPECT_DEATH((void)item->GetGeoInfo()->Count(), "AddressSanitizer");
    // The model made anew has a new arena.
    TElementData* again = MakeInModel(maps, 7);
    maps.AddItem(kModel, again);
    EXPECT_EQ(maps.FindItem(kModel, 7), again);
    EXPECT_DEATH(item->Release(), "AddressSanitizer");
}

// A copy of a cached item stays the caller's when the cache takes over its
// data; the model goes before the caller releases it.
TEST(ElemBufArenaDeathTest, AnItemStillOutWhenTheModelGoesStaysWhole) {
    TMapsBuffer maps;
    TElementData* cached = MakeInModel(maps, 4);
    maps.AddItem(kModel, cached);
    TElementData* copy = MakeInModel(maps, 4);
    copy->SetGroupId(9);
    ASSERT_EQ(maps.AddItem(kModel, copy), cached);
    maps.RemoveModel(kModel);
    EXPECT_EQ(copy->GetGroupId(), 9);
    EXPECT_EQ(copy->GetGeoInfo()->GetLPoint(0).X, 1000);
    copy->SetGeoInfo(new morvane::TGeoInfo);
    copy->Release();
    EXPECT_DEATH((void)cached->GetGroupId(), "AddressSanitizer");
}

} // namespace
