/*
 * gtest cases for element data: the type-based factory, kid creation and numbering, state bits set
 * by setters, handing over parts, deep copies, ground-model geometry, ground-level normalising,
 * query lists with their id index, and memory sizes. Helpers build geometry and short information
 * as raw new objects that are handed to the element's setters and not freed by the tests.
 */
#include "qarn/ReleasePtr.h"
#include <contracts/db51/GenInfo.h>
#include <contracts/elements/ElemData.h>
#include <contracts/elements/GenInfo.h>

#include <gtest/gtest.h>

#include <memory>

using namespace morvane;

namespace {

qarn::TReleasePtr<TElementData> Make(std::uint16_t type, std::int32_t id) {
    // The element is held in a TReleasePtr for the scope of the test.
    return qarn::TReleasePtr<TElementData>(TElementData::CreateElementData(type, id));
}

TGeoInfo* Geometry(std::uint8_t shape, std::uint8_t heightDefinition,
                   std::initializer_list<TGeoLPoint> nodes) {
    auto* geo = new TGeoInfo;
    geo->ShapeType = shape;
    geo->HeightDefinition = heightDefinition;
    for (const TGeoLPoint& node : nodes)
        geo->AddLPoint(node);
    return geo;
}

db51::TElmInfo* ShortInfo(const std::string& name, const std::string& text) {
    auto* info = new db51::TElmInfo;
    info->SetShortName(name);
    info->Text = text;
    return info;
}

TEST(ElementData, FactoryMakesContainersForContainerTypes) {
    // Types 1400 and 2000 come out as containers and 100 as a single element. SetKidCount counts
    // empty slots too.
    auto road = Make(1400, 7);
    ASSERT_NE(dynamic_cast<TParentElementData*>(road.get()), nullptr);
    EXPECT_EQ(road->GetId(), 7);
    EXPECT_EQ(road->KidCount(), 0);
    EXPECT_FALSE(road->HasKids());
    road->SetKidCount(2);
    EXPECT_TRUE(road->HasKids()) << "empty slots count";
    EXPECT_FALSE(road->KidExists(0));

    auto building = Make(100, 8);
    EXPECT_EQ(dynamic_cast<TParentElementData*>(building.get()), nullptr);
    EXPECT_NE(dynamic_cast<TSingleElementData*>(building.get()), nullptr);
    EXPECT_FALSE(building->HasKids());
    EXPECT_EQ(building->GetState(), 0);
    EXPECT_EQ(building->GetGroupId(), 0);
    EXPECT_FALSE(building->HasElmInfo() || building->HasGeoInfo() || building->HasAttributesInfo());
}

TEST(ElementData, CreateKidsNamesNumbersAndLaysOutKids) {
    auto receiver = Make(2000, 1);
    receiver->SetElmInfo(ShortInfo("ABCDEFGH", "facade"));
    receiver->SetFirstKidId(500);
    receiver->SetState(0);
    // Kid ids count down from the first kid id: 500, 499, 498. Names add _A, _B, _C to the short
    // name, and each kid gets a one-node geometry of shape 1. A change of kid count sets
    // esKidCount.
    receiver->CreateKids(3, 2100, false);

    EXPECT_EQ(receiver->GetState(), esKidCount);
    ASSERT_EQ(receiver->KidCount(), 3);
    const char* names[] = {"ABCDEFGH_A", "ABCDEFGH_B", "ABCDEFGH_C"};
    for (int i = 0; i < 3; ++i) {
        TKidElementData* kid = receiver->GetKid(i);
        ASSERT_NE(kid, nullptr);
        EXPECT_EQ(kid->GetId(), 500 - i);
        EXPECT_EQ(kid->ItemType, 2100);
        EXPECT_EQ(kid->GetParent(), receiver.get());
        EXPECT_EQ(kid->GetElmInfo()->ShortName(), names[i]);
        EXPECT_EQ(kid->GetElmInfo()->Text, "facade");
        ASSERT_TRUE(kid->HasGeoInfo());
        EXPECT_EQ(kid->GetGeoInfo()->ShapeType, 1);
        EXPECT_EQ(kid->GetGeoInfo()->Count(), 1);
    }

    // Again with the same count: the same kids, set up again, no count bit.
    TKidElementData* first = receiver->GetKid(0);
    // The rename shows that a second call with the same count resets the name on the same kid
    // object.
    first->GetElmInfo()->SetShortName("changed");
    receiver->SetState(0);
    receiver->CreateKids(3, 2100, false);
    EXPECT_EQ(receiver->GetKid(0), first);
    EXPECT_EQ(first->GetElmInfo()->ShortName(), "ABCDEFGH_A");
    EXPECT_EQ(receiver->GetState(), 0);

    // A ten-character container name leaves no room for the suffix.
    receiver->GetElmInfo()->SetShortName("ABCDEFGHIJ");
    // Shrinking from 3 kids to 2 changes the count, so esKidCount is set again.
    receiver->CreateKids(2, 2100, false);
    EXPECT_EQ(receiver->KidCount(), 2);
    EXPECT_EQ(receiver->GetKid(1)->GetElmInfo()->ShortName(), "ABCDEFGHIJ");
    EXPECT_EQ(receiver->GetState(), esKidCount);
}

TEST(ElementData, CreateKidsCopiesTheGroundModelGeometry) {
    auto road = Make(1400, 1);
    road->SetGeoInfo(Geometry(4, 0, {{0, 0, 150, 0}, {1000, 0, 250, 0}}));
    // With true, each kid copies the road's geometry with its levels cleared to kNoGroundLevel.
    road->CreateKids(2, 2800, true);
    for (int i = 0; i < 2; ++i) {
        const TGeoInfo& kid = *road->GetKid(i)->GetGeoInfo();
        ASSERT_EQ(kid.Count(), 2);
        EXPECT_EQ(kid.GetLPoint(1).X, 1000);
        EXPECT_EQ(kid.GetLPoint(1).M, kNoGroundLevel) << "the ground-model copy has no levels";
        EXPECT_FALSE(road->GetKid(i)->HasElmInfo()) << "road sources carry no short information";
    }
    EXPECT_EQ(road->GetKid(0)->GetId(), 0) << "no first kid id: ids stay 0";

    auto bare = Make(1400, 2);
    // A road without geometry gives its kid an empty geometry of shape 0.
    bare->CreateKids(1, 2800, true);
    EXPECT_EQ(bare->GetKid(0)->GetGeoInfo()->ShapeType, 0);
    EXPECT_EQ(bare->GetKid(0)->GetGeoInfo()->Count(), 0);
}

TEST(ElementData, OnlyContainersCreateKids) {
    auto building = Make(100, 1);
    try {
        building->CreateKids(1, 2100, false);
        FAIL() << "no exception";
    } catch (const EPrivilege& e) {
        // The message is compared exactly.
        EXPECT_STREQ(e.what(), "TElementData.CreateKids - only TParentElementData can create kids");
    }
}

TEST(ElementData, SettersSetTheirStateBits) {
    struct TCase {
        const char* Name;
        void (*Act)(TElementData&);
        std::uint8_t Bits;
    };
    // Each case starts from a fresh single element with state 0. Setting the current group,
    // removing an absent part or fetching short information through GetElmInfo sets no bit.
    const TCase cases[] = {
        {"short information", [](TElementData& e) { e.SetElmInfo(new db51::TElmInfo); }, 0x01},
        {"geometry", [](TElementData& e) { e.SetGeoInfo(new TGeoInfo); }, 0x06},
        {"attributes", [](TElementData& e) { e.SetAttributesInfo(new db51::TAttributesInfo); },
         0x38},
        {"group change", [](TElementData& e) { e.SetGroupId(9); }, 0x40},
        {"same group", [](TElementData& e) { e.SetGroupId(0); }, 0},
        {"removing a part", [](TElementData& e) { e.SetGeoInfo(nullptr); }, 0},
        {"short information made on use", [](TElementData& e) { e.GetElmInfo(); }, 0},
    };
    for (const TCase& c : cases) {
        auto element = Make(100, 1);
        c.Act(*element);
        EXPECT_EQ(element->GetState(), c.Bits) << c.Name;
    }
}

TEST(ElementData, HandingOverTheHeldPartChangesNothing) {
    auto element = Make(100, 1);
    element->SetGeoInfo(Geometry(5, 0, {{1, 2}}));
    element->SetState(0);
    TGeoInfo* held = element->GetGeoInfo();
    // Handing the held geometry back must neither free it nor set a bit.
    element->SetGeoInfo(held);
    EXPECT_EQ(element->GetGeoInfo(), held);
    EXPECT_EQ(held->GetLPoint(0).Y, 2) << "still alive";
    EXPECT_EQ(element->GetState(), 0);
}

TEST(ElementData, KidsTakeTheParentsGroup) {
    auto receiver = Make(2000, 1);
    receiver->SetGroupId(44);
    receiver->CreateKids(1, 2100, false);
    TKidElementData* kid = receiver->GetKid(0);
    // A kid's own SetGroupId is ignored: it reports the parent's group 44, and no bit is set.
    kid->SetGroupId(3);
    EXPECT_EQ(kid->GetGroupId(), 44);
    EXPECT_EQ(kid->GetState(), 0);
}

TEST(ElementData, KidSlotsRefuseNegativeIndexes) {
    auto road = Make(1400, 1);
    road->SetKidCount(1);
    // Negative indexes are ignored or give null and false, except SetKid, which throws.
    EXPECT_EQ(road->GetKid(-1), nullptr);
    EXPECT_FALSE(road->KidExists(-1));
    road->DeleteKid(-1);
    road->SetKidCount(-1);
    EXPECT_EQ(road->KidCount(), 1);
    auto* kid =
        TElementData::CreateKidElementData(2800, dynamic_cast<TParentElementData*>(road.get()), -1);
    EXPECT_THROW(road->SetKid(-1, kid), qarn::EStringListError);
    // SetKid past the end grows the count to index + 1, here 4. DeleteKid then empties the slot
    // without shrinking the count.
    road->SetKid(3, kid);
    EXPECT_EQ(road->KidCount(), 4);
    EXPECT_TRUE(road->KidExists(3));
    road->DeleteKid(3);
    EXPECT_FALSE(road->KidExists(3));
    EXPECT_EQ(road->KidCount(), 4);
}

TEST(ElementData, AssignAndCloneCopyDeeply) {
    auto source = Make(2000, 12);
    source->SetGroupId(3);
    source->SetElmInfo(ShortInfo("REC", "text"));
    auto* attributes = new db51::TAttributesInfo;
    attributes->SetDataSize(4);
    attributes->Data()[2] = 0x5A;
    attributes->LinkedId2 = 77;
    source->SetAttributesInfo(attributes);
    source->SetGeoInfo(Geometry(1, 3, {{10, 20, 30, 40}}));
    // With first kid id -1 the kids get ids -1, -2 and -3. Deleting kid 1 leaves an empty slot,
    // which the clone must keep.
    source->SetFirstKidId(-1);
    source->CreateKids(3, 2100, false);
    source->DeleteKid(1);

    qarn::TReleasePtr<TElementData> copy(source->Clone());
    EXPECT_EQ(copy->ItemType, 2000);
    EXPECT_EQ(copy->GetId(), 12);
    EXPECT_EQ(copy->GetGroupId(), 3);
    EXPECT_EQ(copy->GetState(), source->GetState());
    EXPECT_EQ(copy->GetFirstKidId(), -1);
    ASSERT_NE(copy->GetElmInfo(), source->GetElmInfo());
    EXPECT_EQ(copy->GetElmInfo()->ShortName(), "REC");
    ASSERT_NE(copy->GetAttributesInfo(), attributes);
    EXPECT_EQ(copy->GetAttributesInfo()->Data()[2], 0x5A);
    EXPECT_EQ(copy->GetAttributesInfo()->LinkedId2, 77);
    ASSERT_NE(copy->GetGeoInfo(), source->GetGeoInfo());
    EXPECT_EQ(copy->GetGeoInfo()->GetLPoint(0), (TGeoLPoint{10, 20, 30, 40}));
    EXPECT_EQ(copy->GetGeoInfo()->HeightDefinition, 3);

    ASSERT_EQ(copy->KidCount(), 3);
    EXPECT_FALSE(copy->KidExists(1)) << "the empty slot stays empty";
    for (int i : {0, 2}) {
        TKidElementData* kid = copy->GetKid(i);
        ASSERT_NE(kid, nullptr);
        EXPECT_NE(kid, source->GetKid(i));
        // Cloned kids point to the copy, not to the source.
        EXPECT_EQ(kid->GetParent(), copy.get());
        EXPECT_EQ(kid->GetId(), source->GetKid(i)->GetId());
        EXPECT_EQ(kid->GetElmInfo()->ShortName(), source->GetKid(i)->GetElmInfo()->ShortName());
    }

    // Parts the source lacks are absent afterwards.
    auto plain = Make(2000, 99);
    // Assigning an element without parts removes them and takes id 99.
    copy->Assign(plain.get());
    EXPECT_FALSE(copy->HasAttributesInfo());
    EXPECT_FALSE(copy->HasGeoInfo());
    EXPECT_EQ(copy->KidCount(), 0);
    EXPECT_EQ(copy->GetId(), 99);

    source->Assign(source.get());
    EXPECT_EQ(source->GetElmInfo()->ShortName(), "REC") << "assigning itself keeps the parts";
}

TEST(ElementData, GroundModelGeometry) {
    // For type 1300 with definition 0 the ground-model geometry is a separate copy with levels
    // cleared, kept and returned again on later calls.
    auto barrier = Make(1300, 1); // a type with a ground-model geometry
    EXPECT_EQ(barrier->GetGroundGeoInfo(), nullptr) << "no geometry";
    barrier->SetGeoInfo(Geometry(4, 0, {{0, 0, 120, 0}, {100, 0, 130, 0}}));
    TGeoInfo* ground = barrier->GetGroundGeoInfo();
    ASSERT_NE(ground, barrier->GetGeoInfo());
    EXPECT_EQ(ground->GetLPoint(0).M, kNoGroundLevel);
    EXPECT_EQ(barrier->GetGeoInfo()->GetLPoint(0).M, 120);
    EXPECT_EQ(barrier->GetGroundGeoInfo(), ground) << "kept until normalised";

    // With definition 3 the geometry itself is returned, as it always is for type 100.
    barrier->GetGeoInfo()->HeightDefinition = 3;
    EXPECT_EQ(barrier->GetGroundGeoInfo(), barrier->GetGeoInfo());

    auto building = Make(100, 2);
    building->SetGeoInfo(Geometry(5, 0, {}));
    EXPECT_EQ(building->GetGroundGeoInfo(), building->GetGeoInfo());
}

TEST(ElementData, NormalizeGroundLevels) {
    struct TCase {
        const char* Name;
        std::uint16_t Type;
        std::uint8_t HeightDefinition;
        std::vector<std::int32_t> Levels, Expected;
        bool Changed;
    };
    // The "node 0 already 0" case turns {0, 8} into {0, 0} yet expects no change. A change also
    // sets esGroundLevels.
    const TCase cases[] = {
        {"ground level type drops the levels",
         100,
         0,
         {5, kNoGroundLevel},
         {kNoGroundLevel, kNoGroundLevel},
         true},
        {"already without levels", 100, 1, {kNoGroundLevel}, {kNoGroundLevel}, false},
        {"own levels kept", 100, 3, {5, 6}, {5, 6}, false},
        {"no ground level: zeroed", 200, 0, {7, 8}, {0, 0}, true},
        {"no ground level, node 0 already 0", 200, 0, {0, 8}, {0, 0}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto element = Make(c.Type, 1);
        auto* geo = Geometry(5, c.HeightDefinition, {});
        for (std::int32_t m : c.Levels)
            geo->AddLPoint({0, 0, m, 0});
        element->SetGeoInfo(geo);
        element->SetState(0);
        EXPECT_EQ(element->NormalizeGroundLevels(), c.Changed);
        EXPECT_EQ(element->GetState(), c.Changed ? esGroundLevels : 0);
        for (std::size_t i = 0; i < c.Expected.size(); ++i)
            EXPECT_EQ(geo->GetLPoint(static_cast<int>(i)).M, c.Expected[i]);
    }

    auto empty = Make(100, 1);
    EXPECT_FALSE(empty->NormalizeGroundLevels()) << "no geometry";

    // A kept ground-model copy is made again, which counts as a change.
    auto barrier = Make(1300, 1);
    // The kept copy is rebuilt in place: the same pointer then shows X 99, and the call returns
    // true.
    barrier->SetGeoInfo(Geometry(4, 3, {{0, 0, 50, 0}, {10, 0, 60, 0}}));
    barrier->GetGeoInfo()->HeightDefinition = 0;
    TGeoInfo* ground = barrier->GetGroundGeoInfo();
    barrier->GetGeoInfo()->SetLPoint(1, {99, 0, kNoGroundLevel, 0});
    barrier->GetGeoInfo()->SetLPoint(0, {0, 0, kNoGroundLevel, 0});
    EXPECT_TRUE(barrier->NormalizeGroundLevels());
    EXPECT_EQ(ground->GetLPoint(1).X, 99);

    // Kids of a container with ground levels are normalised too.
    auto receiver = Make(2000, 1);
    // The container has no levels to change, so the result is false even though the kid's level 40
    // is cleared.
    receiver->SetGeoInfo(Geometry(1, 0, {{0, 0, kNoGroundLevel, 0}}));
    receiver->CreateKids(1, 2100, false);
    receiver->GetKid(0)->GetGeoInfo()->SetLPoint(0, {0, 0, 40, 0});
    EXPECT_FALSE(receiver->NormalizeGroundLevels());
    EXPECT_EQ(receiver->GetKid(0)->GetGeoInfo()->GetLPoint(0).M, kNoGroundLevel);
}

TEST(ElementData, QueryListAndIdIndex) {
    auto receiver = Make(2000, 30);
    receiver->SetGroupId(4);
    receiver->SetElmInfo(ShortInfo("R", "front"));
    receiver->SetFirstKidId(-10);
    receiver->CreateKids(3, 2100, false);
    receiver->DeleteKid(1);

    // The container comes first with parent id 0, followed by the existing kids with parent 30.
    // Kid 1, deleted, is skipped, leaving ids -10 and -12. Without short information the names are
    // empty.
    qarn::TReleasePtr<TElementQueryList> plain(receiver->CreateQueryList(false));
    ASSERT_EQ(plain->Count(), 3);
    const struct {
        std::int32_t Id;
        std::uint16_t Type;
        std::int32_t Parent;
    } expected[] = {{30, 2000, 0}, {-10, 2100, 30}, {-12, 2100, 30}};
    for (int i = 0; i < 3; ++i) {
        const TElementQueryInfo& item = *plain->GetItem(i);
        EXPECT_EQ(item.Id, expected[i].Id);
        EXPECT_EQ(item.ItemType, expected[i].Type);
        EXPECT_EQ(item.ParentId, expected[i].Parent);
        EXPECT_EQ(item.GroupId, 4);
        EXPECT_EQ(item.ShortName, "");
        EXPECT_EQ(plain->Ids().Get(i), expected[i].Id);
    }
    qarn::TReleasePtr<TElementQueryList> withInfo(receiver->CreateQueryList(true));
    EXPECT_EQ(withInfo->GetItem(0)->ShortName, "R");
    EXPECT_EQ(withInfo->GetItem(2)->ShortName, "R_C");
    EXPECT_EQ(withInfo->GetItem(2)->Text, "front");
    // After Delete(0) the id list has shifted in step, so index 0 holds -10.
    withInfo->Delete(0);
    EXPECT_EQ(withInfo->Count(), 2);
    EXPECT_EQ(withInfo->Ids().Get(0), -10);

    // The index finds elements by id. The deleted kid -11 gives null, and SetElement(nullptr)
    // empties the index.
    qarn::TReleasePtr<TElementGeoInfo> index(receiver->CreateElementGeoInfo());
    EXPECT_EQ(index->Find(30), receiver.get());
    EXPECT_EQ(index->Find(-12), receiver->GetKid(2));
    EXPECT_EQ(index->Find(-11), nullptr);
    index->SetElement(nullptr);
    EXPECT_EQ(index->Find(30), nullptr);
}

TEST(ElementData, MemorySizeCountsPartsAndKids) {
    auto road = Make(1400, 1);
    const std::int64_t bare = road->MemorySize();
    road->SetGeoInfo(Geometry(4, 0, {{}, {}}));
    EXPECT_EQ(road->MemorySize(), bare + road->GetGeoInfo()->MemorySize());
    road->CreateKids(2, 2800, false);
    // Kids add 8 plus each kid's own size to the bare size plus the geometry size.
    EXPECT_EQ(road->MemorySize(), bare + road->GetGeoInfo()->MemorySize() + 8 +
                                      road->GetKid(0)->MemorySize() +
                                      road->GetKid(1)->MemorySize());
}

} // namespace
