/*
 * Tests TTopTable, which holds a model's element rows and the element names, on real files in a
 * scratch folder. The tests cover iterating a model's elements, the kid id ranges that containers
 * own, handing out new element ids, renumbering and checking kids, and copying, deleting and
 * counting across models. The fixture creates and opens the table in SetUp and resets it in
 * TearDown before the folder is removed. Row saves one element row. Walk calls FirstElement, then
 * NextElement until it answers false, then EndElements.
 */
#include "../src/ElmTableTools.h"
#include "TableTestSupport.h"
#include "db50/Top_Pdx.h"
#include <pdx/Table.h>
#include <qarn/L_IdList.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace db50;
using db50::testing::TFolderDatabase;

namespace {

constexpr std::int32_t kMap = 5;

using db50::testing::Ids;

class TopTable : public db50::testing::TProjectFolderTest {
protected:
    void SetUp() override {
        TProjectFolderTest::SetUp();
        database_ = std::make_unique<TFolderDatabase>(folder_);
        table_ = std::make_unique<TTopTable>(database_.get());
        table_->CreateTable();
        table_->OpenTable();
    }
    void TearDown() override {
        table_.reset();
        TProjectFolderTest::TearDown();
    }

    // A row of model kMap (or mapId) with a geometry.
    void Row(std::int32_t elmId, std::int32_t kidCount = 0, std::int32_t firstKid = 0,
             std::int32_t geoId = 1, std::int32_t mapId = kMap, std::int32_t groupId = 0) {
        // Field order, as the record comparisons below show: map, element, geometry, group, 1400,
        // kid count, first kid id.
        table_->SaveElementRow({mapId, elmId, geoId, groupId, 1400, kidCount, firstKid});
    }
    std::vector<std::int32_t> Walk(std::int32_t mapId = kMap) {
        std::vector<std::int32_t> ids;
        table_->FirstElement(mapId);
        for (TElmTopRec rec; table_->NextElement(rec);)
            ids.push_back(rec.ElmId);
        table_->EndElements();
        return ids;
    }

    std::unique_ptr<TFolderDatabase> database_;
    std::unique_ptr<TTopTable> table_;
};

} // namespace

TEST_F(TopTable, IteratesInIdOrderSkippingRowsWithoutGeometry) {
    // The table built in SetUp leaves two entries in the folder database's Registered list.
    EXPECT_EQ(database_->Registered.size(), 2u);
    Row(7);
    Row(3);
    Row(12);
    // A row with GEOID 0 is neither walked nor counted, yet RowExists finds it. Reading it gives
    // an all-zero record, as reading element 4, which has no row at all, also does.
    Row(9, 0, 0, /*GeoId*/ 0);
    // A row of model 6, which the walk and count of kMap must not include.
    Row(1, 0, 0, 1, /*MapId*/ 6);
    EXPECT_EQ(Walk(), (std::vector<std::int32_t>{3, 7, 12}));
    EXPECT_EQ(table_->GetElementCount(kMap), 3);
    EXPECT_EQ(table_->GetElementCount(99), 0);

    TElmTopRec rec;
    table_->ReadElementRow(kMap, 9, rec);
    EXPECT_EQ(rec, TElmTopRec{}) << "a row with GEOID 0 reads as zeros";
    EXPECT_TRUE(table_->RowExists(kMap, 9));
    table_->ReadElementRow(kMap, 4, rec);
    EXPECT_EQ(rec, TElmTopRec{});
}

// An open starts the model's iteration with the ids the model has then: rows
// saved, deleted or emptied after the open and before the walk change what
// the walk reads of each id, not which ids it walks.
TEST_F(TopTable, AnOpenIteratesTheIdsOfTheModelAtTheOpen) {
    struct Case {
        const char* Name;
        std::function<void()> Change;
        std::vector<std::int32_t> Walked;
    };
    const Case cases[] = {
        {"unchanged", [] {}, {3, 7, 12}},
        {"a row saved", [this] { Row(20); }, {3, 7, 12}},
        {"a row deleted", [this] { table_->DeleteElementRow(kMap, 7); }, {3, 0, 12}},
        {"a row left without geometry", [this] { Row(7, 0, 0, /*GeoId*/ 0); }, {3, 0, 12}},
        {"a row of another model", [this] { Row(4, 0, 0, 1, /*MapId*/ 6); }, {3, 7, 12}},
        {"a row's group moved", [this] { table_->SetRowGroup(kMap, 3, 9); }, {3, 7, 12}},
    };
    // Each case rebuilds the table and its rows, opens kMap, and only then makes its change.
    for (const Case& c : cases) {
        table_->CreateTable();
        table_->OpenTable();
        Row(7);
        Row(3);
        Row(12);
        Row(1, 0, 0, 1, /*MapId*/ 6);
        // Here OpenMap itself starts the iteration; the loop calls NextElement with no
        // FirstElement.
        ASSERT_TRUE(table_->OpenMap(kMap, 0)) << c.Name;
        c.Change();
        std::vector<std::int32_t> walked;
        for (TElmTopRec rec; table_->NextElement(rec);)
            walked.push_back(rec.ElmId);
        // A deleted row, or one left without geometry, still comes up in its place but reads as
        // zeros, so its ElmId is 0.
        EXPECT_EQ(walked, c.Walked) << c.Name;
    }
}

TEST_F(TopTable, KidIdsReadTheirContainersRow) {
    // Kid ids count downward from the first kid. Element 40 owns -3 to -6, element 41 owns -1 and
    // -2, and element 50 owns -7 to -9.
    Row(40, 4, -3);
    Row(41, 2, -1);
    Row(50, 3, -7);
    TElmTopRec rec;
    // -5 lies in element 40's range, so the read returns 40's row with the kid's own id in ElmId.
    table_->ReadElementRow(kMap, -5, rec);
    EXPECT_EQ(rec, (TElmTopRec{kMap, -5, 1, 0, 1400, 4, -3}));
    EXPECT_EQ(table_->FindKidParent(kMap, -3), 40);
    EXPECT_EQ(table_->FindKidParent(kMap, -6), 40);
    EXPECT_EQ(table_->FindKidParent(kMap, -2), 41);
    EXPECT_EQ(table_->FindKidParent(kMap, -9), 50);
    // -10 lies past element 50's last kid, -9, and 0 is not a kid id, so neither has a parent.
    EXPECT_EQ(table_->FindKidParent(kMap, -10), 0);
    EXPECT_EQ(table_->FindKidParent(kMap, 0), 0);
    table_->ReadElementRow(kMap, -10, rec);
    EXPECT_EQ(rec, TElmTopRec{}) << "a kid no container holds";
    EXPECT_EQ(Ids(table_->GetKidIds(kMap, 40)), (std::vector<std::int32_t>{-3, -4, -5, -6}));

    // A container saved later is found at once.
    Row(60, 2, -10);
    EXPECT_EQ(table_->FindKidParent(kMap, -11), 60);
    // Saving element 40 again with first kid -20 moves its range to -20 to -23, so -3 loses its
    // container.
    Row(40, 4, -20);
    EXPECT_EQ(table_->FindKidParent(kMap, -21), 40) << "a moved range is found where it is now";
    EXPECT_EQ(table_->FindKidParent(kMap, -3), 0);
    // Deleting container 41 leaves its kids -1 and -2 without a parent.
    table_->DeleteElementRow(kMap, 41);
    EXPECT_EQ(table_->FindKidParent(kMap, -2), 0);
}

// Kid look-ups and kid reads made between NextElement calls must not move the walk, which still
// yields 1, 2, 3.
TEST_F(TopTable, KidLookupInsideAWalkDoesNotMoveTheWalk) {
    Row(1, 2, -1);
    Row(2);
    Row(3, 1, -3);
    std::vector<std::int32_t> walked;
    table_->FirstElement(kMap);
    for (TElmTopRec rec; table_->NextElement(rec);) {
        walked.push_back(rec.ElmId);
        EXPECT_EQ(table_->FindKidParent(kMap, -3), 3);
        TElmTopRec kid;
        table_->ReadElementRow(kMap, -2, kid);
        EXPECT_EQ(kid.ElmId, -2);
    }
    EXPECT_EQ(walked, (std::vector<std::int32_t>{1, 2, 3}));
}

TEST_F(TopTable, ElementNamesAndNewIds) {
    // New ids follow the highest id in use: 1, then 2, then 42 once 41 has been saved directly.
    EXPECT_EQ(table_->AddElementInfo({"short", "long name", "ext"}), 1);
    EXPECT_EQ(table_->AddElementInfo({"a", "", ""}), 2);
    table_->SaveElementInfo(41, {"x", "y", "z"});
    EXPECT_EQ(table_->AddElementInfo({"b", "", ""}), 42);

    TElementRec rec;
    table_->ReadElementInfo(1, rec);
    EXPECT_EQ(rec, (TElementRec{"short", "long name", "ext"}));
    // The short name is cut to 10 characters and the long name to 45.
    table_->SaveElementInfo(1, {"12345678901", std::string(50, 'L'), ""});
    table_->ReadElementInfo(1, rec);
    EXPECT_EQ(rec.ShortName, "1234567890") << "names are cut to their fields";
    EXPECT_EQ(rec.LongName, std::string(45, 'L'));
    table_->ReadElementInfo(7, rec);
    EXPECT_EQ(rec, TElementRec{});

    std::int32_t databaseId = -1, orgId = -1;
    // Element 2 records database 77 and origin id 300. Element 8 has nothing recorded and answers
    // zeros.
    table_->SetOrigin(2, 77, 300);
    table_->GetOrigin(2, databaseId, orgId);
    EXPECT_EQ(databaseId, 77);
    EXPECT_EQ(orgId, 300);
    table_->GetOrigin(8, databaseId, orgId);
    EXPECT_EQ(databaseId, 0);
    EXPECT_EQ(orgId, 0);
    // Origin 77/300 maps to element 2. Database 1 gives back 300 unchanged, as the message says
    // for an id of this project. An unmatched origin, or database 0, gives 0.
    EXPECT_EQ(table_->LocalIdOf(1, 77, 300), 2);
    EXPECT_EQ(table_->LocalIdOf(1, 1, 300), 300) << "an id of this project is its own";
    EXPECT_EQ(table_->LocalIdOf(1, 77, 301), 0);
    EXPECT_EQ(table_->LocalIdOf(1, 0, 300), 0);
}

// Another session may take the next id between reading the last id and
// posting: the insert then goes on with the id after it.
TEST_F(TopTable, NewIdsSkipAnIdTakenMeanwhile) {
    EXPECT_EQ(table_->AddElementInfo({"a", "", ""}), 1);
    // The table object is closed and two raw handles open ELEMENT, so that one handle can post
    // between the other's reading of the last id and its own post.
    table_->CloseTable();
    pdx::TTable element, other;
    element.SetDatabaseName(folder_);
    element.SetTableName("ELEMENT");
    element.Open();
    other.SetDatabaseName(folder_);
    other.SetTableName("ELEMENT");
    other.Open();
    int fills = 0;
    // The fill callback runs on every insert attempt. On the first attempt, it makes the other
    // handle take id 2, so that insert collides and is retried under 3, which runs fill a second
    // time.
    const std::int32_t id = elmtools::InsertUnderNextId(element, "ELMID", [&] {
        if (++fills == 1) {
            other.Insert();
            other.FieldByName("ELMID").SetAsInteger(2);
            other.Post();
        }
        element.FieldByName("SHNAME").SetAsString("mine");
    });
    EXPECT_EQ(id, 3);
    EXPECT_EQ(fills, 2);
    ASSERT_TRUE(element.FindKey({3}));
    EXPECT_EQ(element.FieldByName("SHNAME").AsString(), "mine");
}

TEST_F(TopTable, RenumberKidsPacksRangesFromMinusOne) {
    // The ranges -20 to -22 and -40 to -41 are packed from -1: element 1 gets -1 to -3 and element
    // 3 gets -4 to -5. The lowest id, -5, is returned.
    Row(1, 3, -20);
    Row(2);
    Row(3, 2, -40);
    EXPECT_EQ(table_->RenumberKids(kMap), -5);
    TElmTopRec rec;
    table_->ReadElementRow(kMap, 1, rec);
    EXPECT_EQ(rec.FirstKidId, -1);
    table_->ReadElementRow(kMap, 3, rec);
    EXPECT_EQ(rec.FirstKidId, -4);
    EXPECT_EQ(table_->FindKidParent(kMap, -5), 3);
    // Model 6 has no rows in this test and renumbering it returns 0.
    EXPECT_EQ(table_->RenumberKids(6), 0);
}

TEST_F(TopTable, CheckKidNumbering) {
    struct Case {
        const char* Name;
        std::vector<std::pair<std::int32_t, std::int32_t>> Ranges; // first kid, count
        std::int32_t LastKid;
        bool Valid;
    } cases[] = {
        {"none", {}, 0, true},
        {"overlapping", {{-1, 3}, {-2, 2}}, -10, false},
        {"apart", {{-1, 3}, {-4, 2}}, -10, true},
        {"below the last kid", {{-1, 3}}, -2, false},
        {"down to the last kid", {{-1, 3}}, -3, true},
        {"not negative", {{0, 1}}, -10, false},
    };
    // Each case uses its own model, counting up from 100, so rows from earlier cases do not count.
    std::int32_t map = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::int32_t id = 1;
        for (const auto& [first, count] : c.Ranges)
            Row(id++, count, first, 1, map);
        // As the cases show, a numbering is valid only if every first kid is negative, no two
        // ranges overlap, and no kid lies below LastKid. For example, -1 with three kids reaches
        // -3, which is refused for -2 and accepted for -3.
        EXPECT_EQ(table_->CheckKidNumbering(map, c.LastKid), c.Valid);
        ++map;
    }
}

TEST_F(TopTable, CopyDeleteAndCountAcrossModels) {
    Row(1, 0, 0, /*GeoId*/ 11, kMap, /*GroupId*/ 4);
    Row(2, 2, -1, 12, kMap, 4);
    Row(3, 0, 0, 0, kMap);
    Row(4, 0, 0, 13, kMap, 8);
    table_->AddElementInfo({"1", "", ""});
    table_->AddElementInfo({"2", "", ""});
    table_->AddElementInfo({"3", "", ""});
    // Model 6 receives rows 1, 2 and 4. Row 3 has no geometry and is not copied.
    table_->CopyMap(kMap, 6);
    EXPECT_EQ(Walk(6), (std::vector<std::int32_t>{1, 2, 4}));
    EXPECT_FALSE(table_->RowExists(6, 3)) << "rows without geometry are not copied";
    // Geometry 12 is now referenced by element 2 in both models.
    EXPECT_EQ(table_->GeoRefCount(12), 2);
    EXPECT_EQ(table_->GeoRefCount(99), 0);
    EXPECT_EQ(Ids(table_->GetElementMaps(2)), (std::vector<std::int32_t>{kMap, 6}));
    EXPECT_EQ(Ids(table_->GetGroupElements(6, 4)), (std::vector<std::int32_t>{1, 2}));

    // Only model 6's group 4 moves to group 9; kMap keeps elements 1 and 2 in group 4.
    table_->MoveGroupElements(6, 4, 9);
    EXPECT_EQ(Ids(table_->GetGroupElements(6, 9)), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(Ids(table_->GetGroupElements(kMap, 4)), (std::vector<std::int32_t>{1, 2}));

    // Deleting kMap leaves model 6's copy, including element 2's kid range -1 to -2, and drops one
    // reference to geometry 12.
    table_->DeleteMap(kMap);
    EXPECT_EQ(table_->GetElementCount(kMap), 0);
    EXPECT_FALSE(table_->RowExists(kMap, 3));
    EXPECT_EQ(table_->FindKidParent(6, -2), 2);
    EXPECT_EQ(table_->GeoRefCount(12), 1);

    table_->DeleteElementRow(6, 1);
    // Purge removes the names of elements that no model holds. Element 1 is gone from both models,
    // while element 2 is still in model 6.
    table_->Purge();
    EXPECT_FALSE(table_->ElementInfoExists(1)) << "no model holds element 1";
    EXPECT_TRUE(table_->ElementInfoExists(2));
}

TEST_F(TopTable, ExclusiveOpenAfterLookups) {
    Row(1, 2, -1);
    // Look-ups made before closing must not stop an exclusive open afterwards. -2 is still found
    // in element 1's range.
    EXPECT_EQ(table_->FindKidParent(kMap, -1), 1);
    EXPECT_EQ(table_->GeoRefCount(1), 1);
    table_->CloseTable();
    EXPECT_TRUE(table_->OpenExclusive());
    EXPECT_EQ(table_->FindKidParent(kMap, -2), 1);
}
