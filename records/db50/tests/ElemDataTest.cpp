/*
 * Tests element data through TReleasePtr, which releases each element when it goes out of scope.
 * The tests cover new elements, growing and shrinking kid places, kids answering for their parent,
 * the state bits each setter adds, Assign dropping parts the source lacks, deep cloning of
 * containers, the top record and memory size, and GeoInfo height definitions and bounds.
 */
#include "contracts/db50/ElemData.h"

#include "contracts/db50/GenInfo.h"
#include "contracts/db50/GeoInfo.h"
#include "qarn/ReleasePtr.h"

#include <gtest/gtest.h>

#include <memory>

using namespace db50;

namespace {

constexpr std::uint16_t kRoad = 1400;       // a container
constexpr std::uint16_t kPointSource = 600; // no container
constexpr std::uint16_t kRoadSource = 2800;

using TElementRef = qarn::TReleasePtr<TElementData>;

// Only kRoad gives a parent element with kid places. Every element made here has map 3 and method
// 7.
TElementRef Make(std::uint16_t type, std::int32_t id = 10) {
    if (type == kRoad)
        return TElementRef(new TParentElementData(type, 3, id, 7));
    return TElementRef(new TSingleElementData(type, 3, id, 7));
}

// The caller owns the returned geometry, usually by handing it to SetGeoInfo.
TGeoInfo* Geometry(int nodes) {
    auto* geo = new TGeoInfo;
    geo->ShapeType = 4;
    for (int i = 0; i < nodes; ++i)
        geo->AddLPoint({i, i * 2, 0, 100});
    return geo;
}

// A container with kids in the places given (others empty).
TElementRef ContainerWithKids(int places, std::initializer_list<int> filled) {
    TElementRef road = Make(kRoad);
    // Kid ids run -1, -2 and so on, matching a first kid id of -1.
    road->SetFirstKidId(-1);
    road->SetKidCount(places);
    for (int i : filled)
        road->SetKid(i, new TKidElementData(kRoadSource, -1 - i, road.get()));
    return road;
}

} // namespace

TEST(ElementData, NewElementsHaveTheirIdsAndNoParts) {
    TElementRef road = Make(kRoad);
    TElementRef source = Make(kPointSource);
    for (TElementData* element : {road.get(), source.get()}) {
        EXPECT_EQ(element->GetMapId(), 3);
        EXPECT_EQ(element->GetId(), 10);
        EXPECT_EQ(element->GetMethodId(), 7);
        EXPECT_EQ(element->GetGroupId(), 0);
        EXPECT_EQ(element->GetState(), 0);
        EXPECT_FALSE(element->HasElmInfo() || element->HasGeoInfo() ||
                     element->HasAttributesInfo());
    }
    source->SetKidCount(4);
    // SetKidCount on a single element leaves it with no kid places.
    EXPECT_EQ(source->KidCount(), 0) << "an element without kids ignores a kid count";
}

TEST(ElementData, SetKidCountShrinksReleasingKidsAndGrowsWithEmptyPlaces) {
    TElementRef road = ContainerWithKids(5, {0, 1, 2, 3, 4});
    road->SetKidCount(3);
    EXPECT_EQ(road->KidCount(), 3);
    EXPECT_TRUE(road->KidExists(2));
    EXPECT_EQ(road->GetKid(3), nullptr);

    road->SetKidCount(5);
    EXPECT_EQ(road->KidCount(), 5);
    EXPECT_FALSE(road->KidExists(3)) << "grown places are empty";
    EXPECT_FALSE(road->KidExists(4));
    EXPECT_TRUE(road->HasKids());

    // Setting place 7 grows the list to 8 places.
    road->SetKid(7, new TKidElementData(kRoadSource, -8, road.get()));
    EXPECT_EQ(road->KidCount(), 8);
    EXPECT_EQ(road->GetKid(7)->GetId(), -8);
    road->DeleteKid(7);
    EXPECT_EQ(road->KidCount(), 8);
    EXPECT_FALSE(road->KidExists(7));
}

TEST(ElementData, KidsAnswerTheirParentsGroupModelAndMethod) {
    TElementRef road = ContainerWithKids(3, {0, 1, 2});
    road->SetGroupId(12);
    road->SetGeoId(44);
    road->SetState(0x41);
    for (int i = 0; i < 3; ++i) {
        TElementData* kid = road->GetKid(i);
        EXPECT_EQ(kid->GetId(), -1 - i) << "kid ids run down from the first kid id";
        EXPECT_EQ(kid->GetGroupId(), 12);
        EXPECT_EQ(kid->GetMapId(), 3);
        EXPECT_EQ(kid->GetMethodId(), 7);
        EXPECT_EQ(kid->GetGeoId(), 0);
        EXPECT_EQ(kid->GetState(), 0);
        EXPECT_EQ(kid->GetParent(), road.get());
    }
    TElementData* kid = road->GetKid(0);
    // A kid ignores group and state changes but keeps geometry set on it.
    kid->SetGroupId(99);
    kid->SetState(0xFF);
    kid->SetGeoInfo(Geometry(1), 5);
    EXPECT_EQ(kid->GetGroupId(), 12);
    EXPECT_EQ(kid->GetState(), 0);
    EXPECT_TRUE(kid->HasGeoInfo());
}

TEST(ElementData, SettersMarkTheirStateBits) {
    struct Case {
        const char* Name;
        void (*Set)(TElementData&);
        std::uint8_t State;
    } cases[] = {
        {"same group", [](TElementData& e) { e.SetGroupId(0); }, 0},
        {"other group", [](TElementData& e) { e.SetGroupId(5); }, 0x40},
        {"short info", [](TElementData& e) { e.SetElmInfo(new TElmInfo); }, 0x01},
        {"no short info", [](TElementData& e) { e.SetElmInfo(nullptr); }, 0},
        {"asking for short info", [](TElementData& e) { e.GetElmInfo(); }, 0},
        {"geometry", [](TElementData& e) { e.SetGeoInfo(Geometry(2), 8); }, 0x06},
        {"no geometry", [](TElementData& e) { e.SetGeoInfo(nullptr, 0); }, 0},
        {"attributes", [](TElementData& e) { e.SetAttributesInfo(new TAttributesInfo); }, 0x38},
    };
    // Each case uses a fresh element, so the state shows only that setter's bits.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TElementRef element = Make(kPointSource);
        c.Set(*element);
        EXPECT_EQ(element->GetState(), c.State);
    }
    TElementRef element = Make(kPointSource);
    element->SetGeoInfo(Geometry(2), 8);
    EXPECT_EQ(element->GetGeoId(), 8);
}

TEST(ElementData, AssignDropsPartsTheSourceLacks) {
    TElementRef target = Make(kPointSource, 1);
    target->SetGeoInfo(Geometry(3), 9);
    target->SetAttributesInfo(new TAttributesInfo);
    target->GetElmInfo()->ShortName = "old";

    TElementRef source = Make(kPointSource, 2);
    source->GetElmInfo()->ShortName = "new";
    source->SetGroupId(4);

    // The target keeps only what the source has: short info, group and ids, but not its old
    // geometry or attributes.
    target->Assign(source.get());
    EXPECT_FALSE(target->HasGeoInfo());
    EXPECT_FALSE(target->HasAttributesInfo());
    ASSERT_TRUE(target->HasElmInfo());
    EXPECT_EQ(target->GetElmInfo()->ShortName, "new");
    EXPECT_NE(target->GetElmInfo(), source->GetElmInfo()) << "a copy, not the same object";
    EXPECT_EQ(target->GetId(), 2);
    EXPECT_EQ(target->GetGeoId(), 0);
    EXPECT_EQ(target->GetGroupId(), 4);
    EXPECT_EQ(target->GetState(), source->GetState());
}

TEST(ElementData, CloneOfAContainerIsDeep) {
    TElementRef road = ContainerWithKids(4, {0, 2});
    road->SetGeoInfo(Geometry(2), 21);
    road->GetKid(2)->SetGeoInfo(Geometry(1), 0);
    road->GetKid(2)->GetElmInfo()->ShortName = "kid";

    TElementRef copy(road->Clone());
    // These changes come after the clone, so the copy must show the old values.
    road->GetKid(2)->GetElmInfo()->ShortName = "changed";
    road->GetGeoInfo()->AddLPoint({});

    ASSERT_NE(dynamic_cast<TParentElementData*>(copy.get()), nullptr);
    EXPECT_EQ(copy->GetId(), 10);
    EXPECT_EQ(copy->GetMapId(), 3);
    EXPECT_EQ(copy->GetMethodId(), 7);
    EXPECT_EQ(copy->GetGeoId(), 21);
    EXPECT_EQ(copy->GetFirstKidId(), -1);
    EXPECT_EQ(copy->KidCount(), 4);
    EXPECT_FALSE(copy->KidExists(1));
    ASSERT_TRUE(copy->KidExists(2));
    TElementData* kid = copy->GetKid(2);
    EXPECT_EQ(kid->GetId(), -3);
    EXPECT_EQ(kid->GetParent(), copy.get()) << "copied kids belong to the copy";
    EXPECT_EQ(kid->GetElmInfo()->ShortName, "kid");
    EXPECT_EQ(kid->GetGeoInfo()->Count(), 1);
    EXPECT_EQ(copy->GetGeoInfo()->Count(), 2);

    // A cloned kid keeps pointing at the original container.
    TElementRef kidCopy(road->GetKid(0)->Clone());
    EXPECT_EQ(kidCopy->GetParent(), road.get());
    EXPECT_EQ(kidCopy->GetId(), -1);
}

TEST(ElementData, TopRecordAndMemorySize) {
    TElementRef road = ContainerWithKids(2, {1});
    road->SetGroupId(6);
    road->SetGeoId(30);
    // Fields in order: map, element, geo id, group, type, kid count and first kid id.
    EXPECT_EQ(road->GetTopRecord(), (TElmTopRec{3, 10, 30, 6, kRoad, 2, -1}));

    const std::size_t bare = road->MemorySize();
    road->SetGeoInfo(Geometry(4), 30);
    // Four points are expected to add at least 64 bytes to the size.
    EXPECT_GE(road->MemorySize(), bare + 4 * 16);
}

TEST(GeoInfo, HeightDefinitionChangesGroundLevels) {
    // Starts from an empty geometry with ShapeType 4.
    TGeoInfo* geo = Geometry(0);
    geo->AddLPoint({1, 1, kNoGroundLevel, 0});
    geo->AddLPoint({2, 2, 150, 0});
    geo->SetHeightDefinition(3);
    EXPECT_EQ(geo->GetLPoint(0).M, 0);
    EXPECT_EQ(geo->GetLPoint(1).M, 150);
    geo->SetHeightDefinition(3);
    EXPECT_EQ(geo->GetLPoint(1).M, 150) << "the same value changes nothing";
    geo->SetHeightDefinition(1);
    EXPECT_EQ(geo->GetLPoint(0).M, kNoGroundLevel);
    EXPECT_EQ(geo->GetLPoint(1).M, kNoGroundLevel);

    TGeoInfo* copy = new TGeoInfo;
    copy->Assign(geo);
    EXPECT_EQ(copy->Count(), 2);
    EXPECT_EQ(copy->HeightDefinition, 1);
    copy->Assign(nullptr);
    EXPECT_EQ(copy->Count(), 0);
    EXPECT_EQ(copy->ShapeType, 0);
    // After Assign(nullptr) no point exists, so index 0 is out of bounds.
    EXPECT_THROW(copy->GetLPoint(0), plat::Exception);
    // These geometries were never handed to an element, so the test releases them itself.
    copy->Release();
    geo->Release();
}
