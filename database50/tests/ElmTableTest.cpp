/*
 * Exercises the element table against a database the base fixture sets up. An element saved with
 * geometry, attributes, texts and a kid count loads back whole, kid-id ranges come from the map
 * table's counter, and geometry shared after a model copy is copied on write. Results are cleared
 * according to what a change touches, and a delete leaves records for Purge. The fixture points
 * the table at the fixture's map table, routes kid-id allocation there and parent-group lookups to
 * parents_, then opens one model that every helper uses unless a map id is given.
 */
#include "TableTestSupport.h"
#include "contracts/db50/ElemData.h"
#include "contracts/db50/GenInfo.h"
#include "contracts/db50/GeoInfo.h"
#include "db50/Elm_Pdx.h"
#include "db50/Map_Pdx.h"
#include "db50/RecordFactory.h"
#include "qarn/ReleasePtr.h"
#include <qarn/L_IdList.h>
#include <qarn/L_Identity.h>
#include <repair/ParadoxRepair.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace db50;
using db50::testing::TFolderDatabase;

namespace {

constexpr std::uint16_t kRoad = 1400;       // container, source
constexpr std::uint16_t kPointSource = 600; // source
// A change to an area's geometry clears every result of the model, as the results test shows.
constexpr std::uint16_t kBuilding = 100;    // area
constexpr std::int32_t kReceiver = 900;     // any receiver id of a result
constexpr std::int32_t kMethod = 1282;

using TElementRef = qarn::TReleasePtr<TElementData>;

// Builds a geometry whose nth node sits at X = base + n, Y = n, so base tells geometries apart:
// Geometry(3, 500) has its first X at 500. The caller hands the new object to SetGeoInfo.
TGeoInfo* Geometry(int nodes, int base = 0) {
    auto* geo = new TGeoInfo;
    geo->ShapeType = 4;
    for (int i = 0; i < nodes; ++i)
        geo->AddLPoint({base + i, i, kNoGroundLevel, 10});
    return geo;
}

class ElmTable : public db50::testing::TModelTableTest {
protected:
    // The table is created and opened before the map table and callbacks are set, and all of that
    // happens before OpenMap of the model. OnGetParentGroupId answers 0 for any group absent from
    // parents_.
    void SetUp() override {
        TModelTableTest::SetUp();
        model_ = AddModel();
        table_ = std::make_unique<TElmTable>(database_.get());
        table_->CreateTable();
        table_->OpenTable();
        table_->MapTable = maps_.get();
        table_->OnAllocateKidIds = [this](std::int32_t mapId, std::int32_t count) {
            return maps_->ReserveKidIds(mapId, count);
        };
        table_->OnGetParentGroupId = [this](std::int32_t, std::int32_t groupId) {
            return parents_.count(groupId) ? parents_[groupId] : 0;
        };
        ASSERT_TRUE(table_->OpenMap(model_, 0));
    }
    void TearDown() override {
        // Closes the table, which was given database_.get(), before the base fixture tears down.
        table_.reset();
        TModelTableTest::TearDown();
    }

    std::int32_t AddModel() { return TModelTableTest::AddModel(kMethod); }
    // A new element of the model whose geometry has as many nodes as nodes says.
    TElementRef NewElement(std::uint16_t type, int nodes = 2, std::int32_t mapId = 0) {
        TElementRef element(CreateElementData(type, mapId ? mapId : model_, 0, kMethod));
        element->SetGeoInfo(Geometry(nodes), 0);
        return element;
    }
    // Returns null when the model has no element of that id, as Load(77) shows.
    TElementRef Load(std::int32_t elmId, std::int32_t mapId = 0) {
        return TElementRef(table_->LoadElement(mapId ? mapId : model_, elmId));
    }
    TElmTopRec Row(std::int32_t elmId, std::int32_t mapId = 0) {
        TElmTopRec rec;
        table_->GetTopTable()->ReadElementRow(mapId ? mapId : model_, elmId, rec);
        return rec;
    }
    void WriteGroupResult(std::int32_t groupId) {
        // The values of the result are arbitrary; only its presence is checked.
        table_->GetResTable()->WriteGroupResult({model_, kReceiver, groupId, {1, 2, 3, 4, 5, 6}});
    }
    bool HasGroupResult(std::int32_t groupId) {
        TGroupResultRec rec{model_, kReceiver, groupId, {}};
        return table_->GetResTable()->ReadGroupResult(rec);
    }
    bool HasSourceResult(std::int32_t sourceId) {
        TSourceResultRec rec{model_, kReceiver, sourceId, {}, 0};
        return table_->GetResTable()->ReadSourceResult(rec);
    }

    std::unique_ptr<TElmTable> table_;
    std::int32_t model_ = 0;
    std::map<std::int32_t, std::int32_t> parents_;
};

} // namespace

TEST_F(ElmTable, SavedElementLoadsWithAllItsParts) {
    TElementRef road = NewElement(kRoad, 3);
    road->GetElmInfo()->ShortName = "A1";
    road->GetElmInfo()->Text = "Main road";
    auto* attributes = new TAttributesInfo;
    attributes->SetDataSize(40);
    attributes->Data[39] = 7;
    attributes->LinkedId2 = 55;
    road->SetAttributesInfo(attributes);
    road->SetGroupId(4);
    road->SetKidCount(3);
    road->SetState(road->GetState() | esKidCount);
    // A fresh model numbers its first element 1. The loaded copy comes back with state 0 and its
    // kid count, but with no kids.
    const std::int32_t id = table_->SaveElement(road.get());
    EXPECT_EQ(id, 1);
    EXPECT_EQ(road->GetId(), 1);
    EXPECT_EQ(road->GetFirstKidId(), -1) << "kid ids come from the model's counter";

    TElementRef loaded = Load(id);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->ItemType, kRoad);
    EXPECT_EQ(loaded->GetMethodId(), kMethod);
    EXPECT_EQ(loaded->GetGroupId(), 4);
    EXPECT_EQ(loaded->GetState(), 0);
    EXPECT_EQ(loaded->GetGeoId(), road->GetGeoId());
    EXPECT_EQ(loaded->GetElmInfo()->ShortName, "A1");
    EXPECT_EQ(loaded->GetElmInfo()->Text, "Main road");
    ASSERT_TRUE(loaded->HasGeoInfo());
    EXPECT_EQ(loaded->GetGeoInfo()->Count(), 3);
    ASSERT_TRUE(loaded->HasAttributesInfo());
    EXPECT_EQ(loaded->GetAttributesInfo()->Data, attributes->Data);
    EXPECT_EQ(loaded->GetAttributesInfo()->LinkedId2, 55);
    EXPECT_EQ(loaded->KidCount(), 3);
    EXPECT_EQ(loaded->GetFirstKidId(), -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(loaded->GetKid(i), nullptr) << "kids are not loaded";

    EXPECT_EQ(Load(77), nullptr);
    TElementRef plain = NewElement(kPointSource);
    table_->SaveElement(plain.get());
    EXPECT_FALSE(Load(plain->GetId())->HasAttributesInfo());

    // A new element without geometry cannot be saved. A loaded one whose geometry was removed is
    // refused too, and its stored geometry stays untouched.
    TElementRef noGeometry(CreateElementData(kPointSource, model_, 0, kMethod));
    EXPECT_THROW(table_->SaveElement(noGeometry.get()), plat::Exception);
    TElementRef lostGeometry = Load(plain->GetId());
    lostGeometry->SetGeoInfo(nullptr, 0);
    lostGeometry->SetState(0x02);
    EXPECT_THROW(table_->SaveElement(lostGeometry.get()), plat::Exception);
    EXPECT_TRUE(Load(plain->GetId())->HasGeoInfo());
}

TEST_F(ElmTable, KidIdsGrowFromTheCounterAndShrinkKeepingTheirStart) {
    TElementRef road = NewElement(kRoad);
    road->SetKidCount(3);
    // Three kids take ids -1, -2 and -3 from the counter, so the kid at index 1 becomes -2.
    road->SetKid(1, new TKidElementData(2800, 0, road.get()));
    road->SetState(road->GetState() | esKidCount);
    table_->SaveElement(road.get());
    EXPECT_EQ(road->GetKid(1)->GetId(), -2);

    TElementRef grown = Load(road->GetId());
    // Growing to 5 takes a fresh range starting at -4, that is -4 to -8, since -1 to -3 are used.
    // Shrinking to 2 keeps -4 as the start, so -5 still finds the road as its parent.
    grown->SetKidCount(5);
    grown->SetState(esKidCount);
    table_->SaveElement(grown.get());
    EXPECT_EQ(Row(road->GetId()).FirstKidId, -4) << "a fresh range below the old one";
    EXPECT_EQ(Row(road->GetId()).KidCount, 5);

    TElementRef shrunk = Load(road->GetId());
    shrunk->SetKidCount(2);
    shrunk->SetState(esKidCount);
    table_->SaveElement(shrunk.get());
    EXPECT_EQ(Row(road->GetId()).FirstKidId, -4);
    EXPECT_EQ(Row(road->GetId()).KidCount, 2);
    EXPECT_EQ(table_->GetTopTable()->FindKidParent(model_, -5), road->GetId());

    // A model the model tree does not know hands out no kid ids.
    TElementRef lost = NewElement(kRoad, 2, 999);
    lost->SetKidCount(1);
    lost->SetState(lost->GetState() | esKidCount);
    // The throw comes before a row is written, so model 999 keeps no elements.
    EXPECT_THROW(table_->SaveElement(lost.get()), plat::Exception);
    EXPECT_EQ(table_->GetTopTable()->GetElementCount(999), 0);
}

TEST_F(ElmTable, GeometryIsCopiedOnWriteAfterAModelCopy) {
    TElementRef source = NewElement(kPointSource, 2);
    const std::int32_t id = table_->SaveElement(source.get());
    const std::int32_t shared = source->GetGeoId();
    const std::int32_t copy = AddModel();
    // The copy's row refers to the same geometry record as the original's.
    table_->CopyMapEx(model_, copy, false);
    EXPECT_EQ(Row(id, copy).GeoId, shared);

    TElementRef changed = Load(id, copy);
    changed->SetGeoInfo(Geometry(4, 100), changed->GetGeoId());
    // Saving changed geometry in the copy writes a new record for it; the original model's row and
    // nodes stay as they were.
    table_->SaveElement(changed.get());
    const std::int32_t own = Row(id, copy).GeoId;
    EXPECT_NE(own, shared);
    EXPECT_EQ(Row(id).GeoId, shared);
    EXPECT_EQ(Load(id)->GetGeoInfo()->Count(), 2) << "the other model keeps its geometry";
    EXPECT_EQ(Load(id, copy)->GetGeoInfo()->Count(), 4);

    // A geometry of its own is rewritten in place.
    TElementRef again = Load(id, copy);
    again->SetGeoInfo(Geometry(1), again->GetGeoId());
    table_->SaveElement(again.get());
    EXPECT_EQ(Row(id, copy).GeoId, own);
    EXPECT_EQ(Load(id, copy)->GetGeoInfo()->Count(), 1);

    // Saved into a model where it has no row yet, an element gets a geometry
    // of its own even though its record is used by one row elsewhere.
    const std::int32_t third = AddModel();
    // The element id is reused in a third model that has no row for it yet. The shared geometry id
    // given with it is not written over, and the original still has 2 nodes.
    TElementRef moved(CreateElementData(kPointSource, third, id, kMethod));
    moved->SetGeoInfo(Geometry(3, 500), shared);
    table_->SaveElement(moved.get());
    EXPECT_NE(Row(id, third).GeoId, shared);
    EXPECT_EQ(Load(id)->GetGeoInfo()->Count(), 2);
    EXPECT_EQ(Load(id, third)->GetGeoInfo()->GetLPoint(0).X, 500);
}

TEST_F(ElmTable, MovingASourceClearsTheGroupResultsBelowTheCommonGroup) {
    // Groups 5 and 7 hang under 2, which hangs under 0. Moving the source from 5 to 7 clears the
    // results of both groups below their common group 2, keeping those of 2 and 0.
    parents_ = {{5, 2}, {7, 2}, {2, 0}};
    TElementRef source = NewElement(kPointSource);
    source->SetGroupId(5);
    const std::int32_t id = table_->SaveElement(source.get());
    for (std::int32_t group : {0, 2, 5, 7})
        WriteGroupResult(group);
    table_->MoveElementToGroup(model_, id, 7);
    EXPECT_FALSE(HasGroupResult(5));
    EXPECT_FALSE(HasGroupResult(7));
    EXPECT_TRUE(HasGroupResult(2));
    EXPECT_TRUE(HasGroupResult(0));
    EXPECT_EQ(Row(id).GroupId, 7);

    // A cycle in a damaged group tree ends the walk.
    parents_ = {{8, 9}, {9, 8}};
    WriteGroupResult(8);
    // GroupsChanged must return although 8 and 9 name each other as parent, and the result of 8 is
    // cleared.
    table_->GroupsChanged(model_, 8, 0);
    EXPECT_FALSE(HasGroupResult(8));
}

TEST_F(ElmTable, ResultsClearedByWhatAChangeTouches) {
    TElementRef source = NewElement(kPointSource);
    source->SetGroupId(3);
    const std::int32_t id = table_->SaveElement(source.get());
    TElementRef building = NewElement(kBuilding);
    const std::int32_t buildingId = table_->SaveElement(building.get());
    auto writeResults = [&] {
        table_->GetResTable()->WriteSourceResult({model_, kReceiver, id, {1, 2, 3, 4, 5, 6}, 0});
        WriteGroupResult(3);
        WriteGroupResult(0);
    };
    writeResults();

    TElementRef renamed = Load(id);
    auto* info = new TElmInfo;
    info->ShortName = "new name";
    renamed->SetElmInfo(info);
    ASSERT_EQ(renamed->GetState(), esElmInfo);
    table_->SaveElement(renamed.get());
    EXPECT_TRUE(HasSourceResult(id)) << "a new name touches no result";
    EXPECT_TRUE(HasGroupResult(3));
    EXPECT_EQ(Load(id)->GetElmInfo()->ShortName, "new name");

    TElementRef moved = Load(id);
    // A new geometry clears the source's own result, that of its group 3 and that of group 0,
    // which parents_ gives as 3's parent here.
    moved->SetGeoInfo(Geometry(3), moved->GetGeoId());
    table_->SaveElement(moved.get());
    EXPECT_FALSE(HasSourceResult(id));
    EXPECT_FALSE(HasGroupResult(3));
    EXPECT_FALSE(HasGroupResult(0));

    // The source result is written again first, so its loss below comes from the building's change
    // alone.
    writeResults();
    TElementRef changedBuilding = Load(buildingId);
    changedBuilding->SetGeoInfo(Geometry(5), changedBuilding->GetGeoId());
    table_->SaveElement(changedBuilding.get());
    EXPECT_FALSE(HasSourceResult(id)) << "an area change clears every result of the model";
}

TEST_F(ElmTable, DeleteLeavesRecordsForThePurge) {
    TElementRef first = NewElement(kPointSource);
    first->SetAttributesInfo(new TAttributesInfo);
    first->GetAttributesInfo()->SetDataSize(4);
    const std::int32_t id = table_->SaveElement(first.get());
    std::vector<std::pair<std::int32_t, std::int32_t>> deleted;
    // Records each item the table reports deleted; one call is expected, for the element's model
    // and id.
    table_->OnDeleteItem = [&](std::int32_t mapId, std::int32_t itemId) {
        deleted.emplace_back(mapId, itemId);
    };
    table_->DeleteElement(Row(id));
    EXPECT_EQ(Load(id), nullptr);
    EXPECT_EQ(deleted, (std::vector<std::pair<std::int32_t, std::int32_t>>{{model_, id}}));
    auto* top = static_cast<TTopTable*>(table_->GetTopTable());
    // Reads the geometry record directly and releases it, so only its presence counts.
    const auto geometryExists = [&] {
        TGeoInfo* geo = table_->GetGeoTable()->ReadGeometry(first->GetGeoId());
        if (geo)
            geo->Release();
        return geo != nullptr;
    };
    // After the delete the element no longer loads, yet its info and geometry records remain until
    // Purge removes them.
    EXPECT_TRUE(top->ElementInfoExists(id));
    EXPECT_TRUE(geometryExists());

    table_->Purge();
    EXPECT_FALSE(top->ElementInfoExists(id));
    EXPECT_FALSE(geometryExists());
}

TEST_F(ElmTable, VerifyAndRegenerateKeepTheElements) {
    TElementRef road = NewElement(kRoad, 3);
    road->SetKidCount(2);
    road->SetState(road->GetState() | esKidCount);
    auto* attributes = new TAttributesInfo;
    attributes->SetDataSize(300);
    attributes->LinkedId1 = 9;
    road->SetAttributesInfo(attributes);
    const std::int32_t id = table_->SaveElement(road.get());
    // The model is closed before verifying. The table is opened again after Verify and after
    // Regenerate, before the model is reopened.
    table_->CloseMap(model_);

    repair::TParadoxRepair repairer(folder_);
    EXPECT_TRUE(table_->Verify(repairer));
    table_->OpenTable();
    EXPECT_TRUE(table_->Regenerate(repairer));
    table_->OpenTable();
    ASSERT_TRUE(table_->OpenMap(model_, 1));
    TElementRef loaded = Load(id);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetGeoInfo()->Count(), 3);
    EXPECT_EQ(loaded->GetAttributesInfo()->DataSize(), 300);
    EXPECT_EQ(loaded->GetAttributesInfo()->LinkedId1, 9);
    // The kid range survives regeneration: -1 and -2 for the first element saved with two kids.
    EXPECT_EQ(table_->GetTopTable()->FindKidParent(model_, -2), id);
}
