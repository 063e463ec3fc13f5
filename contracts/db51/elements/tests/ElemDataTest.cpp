/*
 * Tests the element-data classes. The factory picks a container or a single element by item type;
 * containers create, number and name their kids; and setters mark state bits. Further cases cover
 * deep copies, ground-model geometry, normalising ground levels, query lists with an id index, and
 * memory sizes. Every object is made on the heap and freed through its Release method, which the
 * TOwned alias calls when a test ends.
 */
#include <db51/GenInfo.h>
#include <gtest/gtest.h>
#include <memory>
#include <morvane/ElemData.h>
#include <morvane/GenInfo.h>

using namespace morvane;

namespace {

// Objects here are freed by calling Release rather than delete, so unique_ptr gets this deleter.
template <class T> struct TReleaser {
    void operator()(T* Object) const { Object->Release(); }
};
template <class T> using TOwned = std::unique_ptr<T, TReleaser<T>>;

// The factory's class follows the type: in these tests 1400 and 2000 give containers and 100 gives
// a single element.
TOwned<TElementData> Make(std::uint16_t Type, std::int32_t Id) {
    return TOwned<TElementData>(TElementData::CreateElementData(Type, Id));
}

// Returns a raw geometry that the tests hand straight to an element setter, which then holds it.
TGeoInfo* Geometry(std::uint8_t Shape, std::uint8_t HeightDefinition,
                   std::initializer_list<TGeoLPoint> Nodes) {
    auto* Geo = new TGeoInfo;
    Geo->ShapeType = Shape;
    Geo->HeightDefinition = HeightDefinition;
    for (const TGeoLPoint& Node : Nodes)
        Geo->AddLPoint(Node);
    return Geo;
}

db51::TElmInfo* ShortInfo(const std::string& Name, const std::string& Text) {
    auto* Info = new db51::TElmInfo;
    Info->SetShortName(Name);
    Info->Text = Text;
    return Info;
}

TEST(ElementData, FactoryMakesContainersForContainerTypes) {
    auto Road = Make(1400, 7);
    ASSERT_NE(dynamic_cast<TParentElementData*>(Road.get()), nullptr);
    EXPECT_EQ(Road->GetId(), 7);
    EXPECT_EQ(Road->KidCount(), 0);
    EXPECT_FALSE(Road->HasKids());
    // Slots count before they hold a kid, so HasKids turns true while slot 0 is still empty.
    Road->SetKidCount(2);
    EXPECT_TRUE(Road->HasKids()) << "empty slots count";
    EXPECT_FALSE(Road->KidExists(0));

    auto Building = Make(100, 8);
    EXPECT_EQ(dynamic_cast<TParentElementData*>(Building.get()), nullptr);
    EXPECT_NE(dynamic_cast<TSingleElementData*>(Building.get()), nullptr);
    EXPECT_FALSE(Building->HasKids());
    EXPECT_EQ(Building->GetState(), 0);
    EXPECT_EQ(Building->GetGroupId(), 0);
    EXPECT_FALSE(Building->HasElmInfo() || Building->HasGeoInfo() || Building->HasAttributesInfo());
}

TEST(ElementData, CreateKidsNamesNumbersAndLaysOutKids) {
    auto Receiver = Make(2000, 1);
    Receiver->SetElmInfo(ShortInfo("ABCDEFGH", "facade"));
    Receiver->SetFirstKidId(500);
    Receiver->SetState(0);
    Receiver->CreateKids(3, 2100, false);

    // The kid count moved from 0 to 3, which sets esKidCount.
    EXPECT_EQ(Receiver->GetState(), esKidCount);
    ASSERT_EQ(Receiver->KidCount(), 3);
    const char* Names[] = {"ABCDEFGH_A", "ABCDEFGH_B", "ABCDEFGH_C"};
    for (int I = 0; I < 3; ++I) {
        TKidElementData* Kid = Receiver->GetKid(I);
        ASSERT_NE(Kid, nullptr);
        EXPECT_EQ(Kid->GetId(), 500 - I);
        EXPECT_EQ(Kid->ItemType, 2100);
        EXPECT_EQ(Kid->GetParent(), Receiver.get());
        EXPECT_EQ(Kid->GetElmInfo()->ShortName(), Names[I]);
        EXPECT_EQ(Kid->GetElmInfo()->Text, "facade");
        ASSERT_TRUE(Kid->HasGeoInfo());
        EXPECT_EQ(Kid->GetGeoInfo()->ShapeType, 1);
        EXPECT_EQ(Kid->GetGeoInfo()->Count(), 1);
    }

    // Again with the same count: the same kids, set up again, no count bit.
    TKidElementData* First = Receiver->GetKid(0);
    First->GetElmInfo()->SetShortName("changed");
    Receiver->SetState(0);
    Receiver->CreateKids(3, 2100, false);
    // With the same count the kid objects are kept and only set up again, so the edited name is
    // overwritten and esKidCount stays clear.
    EXPECT_EQ(Receiver->GetKid(0), First);
    EXPECT_EQ(First->GetElmInfo()->ShortName(), "ABCDEFGH_A");
    EXPECT_EQ(Receiver->GetState(), 0);

    // A ten-character container name leaves no room for the suffix.
    Receiver->GetElmInfo()->SetShortName("ABCDEFGHIJ");
    Receiver->CreateKids(2, 2100, false);
    EXPECT_EQ(Receiver->KidCount(), 2);
    EXPECT_EQ(Receiver->GetKid(1)->GetElmInfo()->ShortName(), "ABCDEFGHIJ");
    // The state was 0 after the previous step, so this bit comes from the count dropping from 3 to
    // 2.
    EXPECT_EQ(Receiver->GetState(), esKidCount);
}

TEST(ElementData, CreateKidsCopiesTheGroundModelGeometry) {
    auto Road = Make(1400, 1);
    Road->SetGeoInfo(Geometry(4, 0, {{0, 0, 150, 0}, {1000, 0, 250, 0}}));
    // With the ground-model flag, each kid copies the road's geometry with its levels cleared. No
    // short information is copied.
    Road->CreateKids(2, 2800, true);
    for (int I = 0; I < 2; ++I) {
        const TGeoInfo& Kid = *Road->GetKid(I)->GetGeoInfo();
        ASSERT_EQ(Kid.Count(), 2);
        EXPECT_EQ(Kid.GetLPoint(1).X, 1000);
        EXPECT_EQ(Kid.GetLPoint(1).M, kNoGroundLevel) << "the ground-model copy has no levels";
        EXPECT_FALSE(Road->GetKid(I)->HasElmInfo()) << "road sources carry no short information";
    }
    EXPECT_EQ(Road->GetKid(0)->GetId(), 0) << "no first kid id: ids stay 0";

    auto Bare = Make(1400, 2);
    // Without a road geometry each kid still gets a geometry, but an empty one of shape 0.
    Bare->CreateKids(1, 2800, true);
    EXPECT_EQ(Bare->GetKid(0)->GetGeoInfo()->ShapeType, 0);
    EXPECT_EQ(Bare->GetKid(0)->GetGeoInfo()->Count(), 0);
}

TEST(ElementData, OnlyContainersCreateKids) {
    auto Building = Make(100, 1);
    try {
        // Single elements refuse CreateKids with an EPrivilege that names the class allowed to do
        // it.
        Building->CreateKids(1, 2100, false);
        FAIL() << "no exception";
    } catch (const EPrivilege& E) {
        EXPECT_STREQ(E.what(), "TElementData.CreateKids - only TParentElementData can create kids");
    }
}

TEST(ElementData, SettersSetTheirStateBits) {
    struct TCase {
        const char* Name;
        void (*Act)(TElementData&);
        std::uint8_t Bits;
    };
    // Each action runs on a fresh element whose state starts at 0. Setting the group to its
    // current 0, removing a geometry that is absent, and a GetElmInfo that makes the short
    // information on first use all mark nothing.
    const TCase Cases[] = {
        {"short information", [](TElementData& E) { E.SetElmInfo(new db51::TElmInfo); }, 0x01},
        {"geometry", [](TElementData& E) { E.SetGeoInfo(new TGeoInfo); }, 0x06},
        {"attributes", [](TElementData& E) { E.SetAttributesInfo(new db51::TAttributesInfo); },
         0x38},
        {"group change", [](TElementData& E) { E.SetGroupId(9); }, 0x40},
        {"same group", [](TElementData& E) { E.SetGroupId(0); }, 0},
        {"removing a part", [](TElementData& E) { E.SetGeoInfo(nullptr); }, 0},
        {"short information made on use", [](TElementData& E) { E.GetElmInfo(); }, 0},
    };
    for (const TCase& C : Cases) {
        auto Element = Make(100, 1);
        C.Act(*Element);
        EXPECT_EQ(Element->GetState(), C.Bits) << C.Name;
    }
}

TEST(ElementData, HandingOverTheHeldPartChangesNothing) {
    auto Element = Make(100, 1);
    Element->SetGeoInfo(Geometry(5, 0, {{1, 2}}));
    Element->SetState(0);
    TGeoInfo* Held = Element->GetGeoInfo();
    // Handing back the geometry the element already holds neither frees it nor marks a state bit.
    Element->SetGeoInfo(Held);
    EXPECT_EQ(Element->GetGeoInfo(), Held);
    EXPECT_EQ(Held->GetLPoint(0).Y, 2) << "still alive";
    EXPECT_EQ(Element->GetState(), 0);
}

TEST(ElementData, KidsTakeTheParentsGroup) {
    auto Receiver = Make(2000, 1);
    Receiver->SetGroupId(44);
    Receiver->CreateKids(1, 2100, false);
    TKidElementData* Kid = Receiver->GetKid(0);
    // A kid ignores its own SetGroupId and reports the parent's group, 44, without a state bit.
    Kid->SetGroupId(3);
    EXPECT_EQ(Kid->GetGroupId(), 44);
    EXPECT_EQ(Kid->GetState(), 0);
}

TEST(ElementData, KidSlotsRefuseNegativeIndexes) {
    auto Road = Make(1400, 1);
    // GetKid, KidExists, DeleteKid and SetKidCount ignore negative indexes; of these calls only
    // SetKid throws.
    Road->SetKidCount(1);
    EXPECT_EQ(Road->GetKid(-1), nullptr);
    EXPECT_FALSE(Road->KidExists(-1));
    Road->DeleteKid(-1);
    Road->SetKidCount(-1);
    EXPECT_EQ(Road->KidCount(), 1);
    auto* Kid =
        TElementData::CreateKidElementData(2800, dynamic_cast<TParentElementData*>(Road.get()), -1);
    EXPECT_THROW(Road->SetKid(-1, Kid), qarn::EStringListError);
    // SetKid past the end grows the slots to index + 1, here 4. DeleteKid then empties slot 3 but
    // keeps the count.
    Road->SetKid(3, Kid);
    EXPECT_EQ(Road->KidCount(), 4);
    EXPECT_TRUE(Road->KidExists(3));
    Road->DeleteKid(3);
    EXPECT_FALSE(Road->KidExists(3));
    EXPECT_EQ(Road->KidCount(), 4);
}

TEST(ElementData, AssignAndCloneCopyDeeply) {
    auto Source = Make(2000, 12);
    Source->SetGroupId(3);
    Source->SetElmInfo(ShortInfo("REC", "text"));
    auto* Attributes = new db51::TAttributesInfo;
    Attributes->SetDataSize(4);
    Attributes->Data()[2] = 0x5A;
    Attributes->LinkedId2 = 77;
    Source->SetAttributesInfo(Attributes);
    Source->SetGeoInfo(Geometry(1, 3, {{10, 20, 30, 40}}));
    // A first kid id of -1 gives kids -1, -2 and -3; deleting kid 1 leaves the middle slot empty.
    Source->SetFirstKidId(-1);
    Source->CreateKids(3, 2100, false);
    Source->DeleteKid(1);

    // Clone copies every part into new objects and gives each kid copy the clone as its parent.
    TOwned<TElementData> Copy(Source->Clone());
    EXPECT_EQ(Copy->ItemType, 2000);
    EXPECT_EQ(Copy->GetId(), 12);
    EXPECT_EQ(Copy->GetGroupId(), 3);
    EXPECT_EQ(Copy->GetState(), Source->GetState());
    EXPECT_EQ(Copy->GetFirstKidId(), -1);
    ASSERT_NE(Copy->GetElmInfo(), Source->GetElmInfo());
    EXPECT_EQ(Copy->GetElmInfo()->ShortName(), "REC");
    ASSERT_NE(Copy->GetAttributesInfo(), Attributes);
    EXPECT_EQ(Copy->GetAttributesInfo()->Data()[2], 0x5A);
    EXPECT_EQ(Copy->GetAttributesInfo()->LinkedId2, 77);
    ASSERT_NE(Copy->GetGeoInfo(), Source->GetGeoInfo());
    EXPECT_EQ(Copy->GetGeoInfo()->GetLPoint(0), (TGeoLPoint{10, 20, 30, 40}));
    EXPECT_EQ(Copy->GetGeoInfo()->HeightDefinition, 3);

    ASSERT_EQ(Copy->KidCount(), 3);
    EXPECT_FALSE(Copy->KidExists(1)) << "the empty slot stays empty";
    for (int I : {0, 2}) {
        TKidElementData* Kid = Copy->GetKid(I);
        ASSERT_NE(Kid, nullptr);
        EXPECT_NE(Kid, Source->GetKid(I));
        EXPECT_EQ(Kid->GetParent(), Copy.get());
        EXPECT_EQ(Kid->GetId(), Source->GetKid(I)->GetId());
        EXPECT_EQ(Kid->GetElmInfo()->ShortName(), Source->GetKid(I)->GetElmInfo()->ShortName());
    }

    // Parts the source lacks are absent afterwards.
    auto Plain = Make(2000, 99);
    // Assign also takes the source's id, here 99, and drops parts and kids the source lacks.
    Copy->Assign(Plain.get());
    EXPECT_FALSE(Copy->HasAttributesInfo());
    EXPECT_FALSE(Copy->HasGeoInfo());
    EXPECT_EQ(Copy->KidCount(), 0);
    EXPECT_EQ(Copy->GetId(), 99);

    Source->Assign(Source.get());
    EXPECT_EQ(Source->GetElmInfo()->ShortName(), "REC") << "assigning itself keeps the parts";
}

TEST(ElementData, GroundModelGeometry) {
    auto Barrier = Make(1300, 1); // a type with a ground-model geometry
    EXPECT_EQ(Barrier->GetGroundGeoInfo(), nullptr) << "no geometry";
    // Type 1300 with HeightDefinition 0 gets a separate copy of its geometry with every level set
    // to kNoGroundLevel. The copy is kept and returned again on later calls.
    Barrier->SetGeoInfo(Geometry(4, 0, {{0, 0, 120, 0}, {100, 0, 130, 0}}));
    TGeoInfo* Ground = Barrier->GetGroundGeoInfo();
    ASSERT_NE(Ground, Barrier->GetGeoInfo());
    EXPECT_EQ(Ground->GetLPoint(0).M, kNoGroundLevel);
    EXPECT_EQ(Barrier->GetGeoInfo()->GetLPoint(0).M, 120);
    EXPECT_EQ(Barrier->GetGroundGeoInfo(), Ground) << "kept until normalised";

    // With HeightDefinition 3 the geometry keeps its own levels, so the geometry itself is
    // returned; type 100 gets its own geometry here too.
    Barrier->GetGeoInfo()->HeightDefinition = 3;
    EXPECT_EQ(Barrier->GetGroundGeoInfo(), Barrier->GetGeoInfo());

    auto Building = Make(100, 2);
    Building->SetGeoInfo(Geometry(5, 0, {}));
    EXPECT_EQ(Building->GetGroundGeoInfo(), Building->GetGeoInfo());
}

TEST(ElementData, NormalizeGroundLevels) {
    struct TCase {
        const char* Name;
        std::uint16_t Type;
        std::uint8_t HeightDefinition;
        std::vector<std::int32_t> Levels, Expected;
        bool Changed;
    };
    // On type 100, HeightDefinition 0 replaces the levels with kNoGroundLevel, while 1 and 3 leave
    // them. Type 200 sets the levels to 0. In the last case node 1 still goes from 8 to 0, yet
    // false is expected.
    const TCase Cases[] = {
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
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto Element = Make(C.Type, 1);
        auto* Geo = Geometry(5, C.HeightDefinition, {});
        for (std::int32_t M : C.Levels)
            Geo->AddLPoint({0, 0, M, 0});
        Element->SetGeoInfo(Geo);
        Element->SetState(0);
        EXPECT_EQ(Element->NormalizeGroundLevels(), C.Changed);
        // Exactly esGroundLevels is marked when a change is reported.
        EXPECT_EQ(Element->GetState(), C.Changed ? esGroundLevels : 0);
        for (std::size_t I = 0; I < C.Expected.size(); ++I)
            EXPECT_EQ(Geo->GetLPoint(static_cast<int>(I)).M, C.Expected[I]);
    }

    auto Empty = Make(100, 1);
    EXPECT_FALSE(Empty->NormalizeGroundLevels()) << "no geometry";

    // A kept ground-model copy is made again, which counts as a change.
    auto Barrier = Make(1300, 1);
    Barrier->SetGeoInfo(Geometry(4, 3, {{0, 0, 50, 0}, {10, 0, 60, 0}}));
    Barrier->GetGeoInfo()->HeightDefinition = 0;
    // Clearing HeightDefinition after the set makes this call build and keep a ground copy. The
    // nodes are then edited, so the copy no longer matches them.
    TGeoInfo* Ground = Barrier->GetGroundGeoInfo();
    Barrier->GetGeoInfo()->SetLPoint(1, {99, 0, kNoGroundLevel, 0});
    Barrier->GetGeoInfo()->SetLPoint(0, {0, 0, kNoGroundLevel, 0});
    // Rebuilding the kept copy counts as a change. It is rebuilt into the same object, which now
    // shows node 1's new X.
    EXPECT_TRUE(Barrier->NormalizeGroundLevels());
    EXPECT_EQ(Ground->GetLPoint(1).X, 99);

    // Kids of a container with ground levels are normalised too.
    auto Receiver = Make(2000, 1);
    Receiver->SetGeoInfo(Geometry(1, 0, {{0, 0, kNoGroundLevel, 0}}));
    Receiver->CreateKids(1, 2100, false);
    Receiver->GetKid(0)->GetGeoInfo()->SetLPoint(0, {0, 0, 40, 0});
    // The container's only node already has no level, so false is returned, yet its kid's level 40
    // is still cleared.
    EXPECT_FALSE(Receiver->NormalizeGroundLevels());
    EXPECT_EQ(Receiver->GetKid(0)->GetGeoInfo()->GetLPoint(0).M, kNoGroundLevel);
}

TEST(ElementData, QueryListAndIdIndex) {
    auto Receiver = Make(2000, 30);
    Receiver->SetGroupId(4);
    Receiver->SetElmInfo(ShortInfo("R", "front"));
    Receiver->SetFirstKidId(-10);
    Receiver->CreateKids(3, 2100, false);
    // Kid ids are -10, -11 and -12; -11 is deleted, so each list holds three items.
    Receiver->DeleteKid(1);

    // The container comes first with ParentId 0. The present kids follow in slot order, with the
    // container's id as parent and its group 4. Short names and text are filled only when asked
    // for.
    TOwned<TElementQueryList> Plain(Receiver->CreateQueryList(false));
    ASSERT_EQ(Plain->Count(), 3);
    const struct {
        std::int32_t Id;
        std::uint16_t Type;
        std::int32_t Parent;
    } Expected[] = {{30, 2000, 0}, {-10, 2100, 30}, {-12, 2100, 30}};
    for (int I = 0; I < 3; ++I) {
        const TElementQueryInfo& Item = *Plain->GetItem(I);
        EXPECT_EQ(Item.Id, Expected[I].Id);
        EXPECT_EQ(Item.ItemType, Expected[I].Type);
        EXPECT_EQ(Item.ParentId, Expected[I].Parent);
        EXPECT_EQ(Item.GroupId, 4);
        EXPECT_EQ(Item.ShortName, "");
        // Ids() holds the same ids at the same positions as the items.
        EXPECT_EQ(Plain->Ids().Get(I), Expected[I].Id);
    }
    TOwned<TElementQueryList> WithInfo(Receiver->CreateQueryList(true));
    EXPECT_EQ(WithInfo->GetItem(0)->ShortName, "R");
    EXPECT_EQ(WithInfo->GetItem(2)->ShortName, "R_C");
    EXPECT_EQ(WithInfo->GetItem(2)->Text, "front");
    // Deleting an item shifts the id index with it, so position 0 now holds -10.
    WithInfo->Delete(0);
    EXPECT_EQ(WithInfo->Count(), 2);
    EXPECT_EQ(WithInfo->Ids().Get(0), -10);

    // The index finds the container or any present kid by id. The deleted -11 finds nothing, and
    // neither does anything once the element is cleared.
    TOwned<TElementGeoInfo> Index(Receiver->CreateElementGeoInfo());
    EXPECT_EQ(Index->Find(30), Receiver.get());
    EXPECT_EQ(Index->Find(-12), Receiver->GetKid(2));
    EXPECT_EQ(Index->Find(-11), nullptr);
    Index->SetElement(nullptr);
    EXPECT_EQ(Index->Find(30), nullptr);
}

TEST(ElementData, MemorySizeCountsPartsAndKids) {
    auto Road = Make(1400, 1);
    const std::int64_t Bare = Road->MemorySize();
    Road->SetGeoInfo(Geometry(4, 0, {{}, {}}));
    // The container adds its geometry's size, and after two kids 8 more bytes plus each kid's own
    // size.
    EXPECT_EQ(Road->MemorySize(), Bare + Road->GetGeoInfo()->MemorySize());
    Road->CreateKids(2, 2800, false);
    EXPECT_EQ(Road->MemorySize(), Bare + Road->GetGeoInfo()->MemorySize() + 8 +
                                      Road->GetKid(0)->MemorySize() +
                                      Road->GetKid(1)->MemorySize());
}

} // namespace
