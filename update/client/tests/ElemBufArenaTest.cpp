// The 5.1 element cache with its items made in the model's arena, under
// AddressSanitizer: an item or its nodes used after its model went are
// reported, and an item still out when the model goes stays whole, nodes
// and all, until it is released.
#include "Items.h"
#include "contracts/elements/ElemData.h"
#include "morvane/ElemBuf.h"
#include "plat/ObjectArena.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using clienttest::MakeItem;
using morvane::TElementData;
using morvane::TMapsBuffer;

constexpr std::int32_t kModel = 5;

// A line of four nodes, whose list has a block of its own in the arena.
TElementData* MakeInModel(TMapsBuffer& maps, std::int32_t id) {
    const plat::TArenaScope scope(maps.ModelArena(kModel));
    TElementData* item = MakeItem(100, id, 3);
    for (int k = 1; k < 4; ++k)
        item->GetGeoInfo()->AddPoint({10.0 + k, 10, 0, 0});
    return item;
}

std::int32_t Read(const std::int32_t& value) {
    return *static_cast<const volatile std::int32_t*>(&value);
}

TEST(ElemBufArenaDeathTest, AnItemUsedAfterItsModelWentIsReported) {
    TMapsBuffer maps;
    EXPECT_THROW(maps.ModelArena(0), plat::Exception);
    TElementData* item = MakeInModel(maps, 7);
    ASSERT_EQ(maps.AddItem(kModel, item), item);
    for (std::int32_t id = 8; id < 400; ++id)
        maps.AddItem(kModel, MakeInModel(maps, id));
    const morvane::TGeoLPoint* nodes = item->GetGeoInfo()->Nodes().data();
    ASSERT_EQ(Read(nodes[3].X), 1300);
    maps.RemoveModel(kModel);
    EXPECT_DEATH((void)item->GetGeoInfo()->Count(), "AddressSanitizer");
    EXPECT_DEATH((void)Read(nodes[3].X), "AddressSanitizer");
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
    EXPECT_EQ(copy->GetGeoInfo()->GetLPoint(3).X, 1300);
    copy->SetGeoInfo(new morvane::TGeoInfo);
    copy->Release();
    EXPECT_DEATH((void)cached->GetGroupId(), "AddressSanitizer");
}

// An item takes over a text made in another arena (an old model's read
// holds its texts so): the text stays whole after that arena's owner let go
// and after the old element went, and goes with the item when its model
// goes, the other arena with it.
TEST(ElemBufArenaDeathTest, ATextTakenFromAnotherArenaGoesWithItsItem) {
    TMapsBuffer maps;
    const std::string text(40, 'r');
    plat::TArenaString* old = nullptr;
    {
        plat::TArenaHold read;
        const plat::TArenaScope scope(read.Arena());
        old = new plat::TArenaString(text);
    }
    TElementData* item = MakeInModel(maps, 7);
    {
        const plat::TArenaScope scope(maps.ModelArena(kModel));
        item->GetElmInfo()->Text = std::move(*old);
    }
    delete old;
    const char* room = item->GetElmInfo()->Text.data();
    maps.AddItem(kModel, item);
    for (std::int32_t id = 8; id < 400; ++id)
        maps.AddItem(kModel, MakeInModel(maps, id));
    EXPECT_EQ(std::string_view(maps.FindItem(kModel, 7)->GetElmInfo()->Text), text);
    maps.RemoveModel(kModel);
    EXPECT_DEATH((void)*static_cast<const volatile char*>(room), "AddressSanitizer");
}

} // namespace
