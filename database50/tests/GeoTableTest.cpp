/*
 * Tests TGeoTable against a fresh folder database whose fixture creates and opens the table before
 * each test. Geometry builds sample geometries with a known point pattern, and Nodes turns one
 * into a vector so two geometries compare by value. Results are checked two ways: through the
 * table's own calls, and by reading the PNT table directly with StoredNodes. The tests cover
 * numbering of new ids, replacing and deleting nodes, refusing invalid ids, reporting short node
 * rows, and purging with the OnGeoRefCount callback.
 */
#include "TableTestSupport.h"
#include "contracts/db50/GeoInfo.h"
#include "db50/Geo_Pdx.h"
#include "qarn/ReleasePtr.h"
#include <pdx/Table.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace db50;
using db50::testing::TFolderDatabase;

namespace {

using TGeoRef = qarn::TReleasePtr<TGeoInfo>;

// Point i of the result is {base + i, -i, kNoGroundLevel, 250 + i}, so Geometry(3, 100) gives
// first coordinates 100, 101, 102 and last values 250, 251, 252; two calls with the same arguments
// give equal points.
TGeoRef Geometry(int nodes, int base = 0) {
    TGeoRef geo(new TGeoInfo);
    geo->ShapeType = 4;
    geo->HeightDefinition = 2;
    for (int i = 0; i < nodes; ++i)
        geo->AddLPoint({base + i, -i, kNoGroundLevel, 250 + i});
    return geo;
}

std::vector<TGeoLPoint> Nodes(const TGeoInfo& geo) {
    std::vector<TGeoLPoint> nodes;
    for (int i = 0; i < geo.Count(); ++i)
        nodes.push_back(geo.GetLPoint(i));
    return nodes;
}

class GeoTable : public db50::testing::TProjectFolderTest {
protected:
    // database_ must exist before the table, because the table only gets database_.get() and not
    // ownership; CreateTable comes before OpenTable so each test starts with an empty open table.
    void SetUp() override {
        TProjectFolderTest::SetUp();
        database_ = std::make_unique<TFolderDatabase>(folder_);
        table_ = std::make_unique<TGeoTable>(database_.get());
        table_->CreateTable();
        table_->OpenTable();
    }
    void TearDown() override {
        // The table is released before the base fixture's TearDown, while database_ stays alive
        // until the fixture object itself goes.
        table_.reset();
        TProjectFolderTest::TearDown();
    }

    // PNT rows as (GEOID, NUMBER) pairs.
    std::vector<std::pair<int, int>> StoredNodes() {
        // A second, independent handle on the PNT table, so the check sees only what reached the
        // table and not what TGeoTable returns; rows come back in table order, which the
        // expectations list by GEOID and then NUMBER.
        pdx::TTable rows;
        rows.SetDatabaseName(folder_);
        rows.SetTableName("PNT");
        rows.Open();
        std::vector<std::pair<int, int>> stored;
        for (rows.First(); !rows.Eof(); rows.Next())
            stored.emplace_back(rows.FieldByName("GEOID").AsInteger(),
                                rows.FieldByName("NUMBER").AsInteger());
        return stored;
    }

    std::unique_ptr<TFolderDatabase> database_;
    std::unique_ptr<TGeoTable> table_;
};

} // namespace

TEST_F(GeoTable, StoresAndReadsGeometries) {
    // An empty geometry still takes id 1 but writes no PNT rows, so the only stored rows belong to
    // id 2, with NUMBER counted from 0.
    const std::int32_t empty = table_->AddGeometry(Geometry(0).get());
    const std::int32_t line = table_->AddGeometry(Geometry(3, 100).get());
    EXPECT_EQ(empty, 1);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(StoredNodes(), (std::vector<std::pair<int, int>>{{2, 0}, {2, 1}, {2, 2}}));

    TGeoRef read(table_->ReadGeometry(line));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ShapeType, 4);
    EXPECT_EQ(read->HeightDefinition, 2);
    EXPECT_EQ(Nodes(*read), Nodes(*Geometry(3, 100)));
    TGeoRef none(table_->ReadGeometry(empty));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Count(), 0);
    // An id that was never written reads as nullptr rather than throwing, while adding a null
    // geometry throws plat::Exception.
    EXPECT_EQ(table_->ReadGeometry(7), nullptr);
    EXPECT_THROW(table_->AddGeometry(nullptr), plat::Exception);
}

TEST_F(GeoTable, NewIdFollowsTheLastOne) {
    // Writing under id 41 on an empty table creates that id, so the next AddGeometry takes 42, one
    // past the highest stored id.
    table_->RewriteGeometry(41, Geometry(1).get());
    EXPECT_EQ(table_->AddGeometry(Geometry(1).get()), 42);
}

TEST_F(GeoTable, RewriteReplacesTheNodes) {
    const std::int32_t first = table_->AddGeometry(Geometry(4).get());
    const std::int32_t second = table_->AddGeometry(Geometry(2, 50).get());
    // Four nodes are replaced by two, so only NUMBER 0 and 1 remain under GEOID 1 and geometry 2's
    // rows are untouched.
    table_->RewriteGeometry(first, Geometry(2, 7).get());
    TGeoRef read(table_->ReadGeometry(first));
    EXPECT_EQ(Nodes(*read), Nodes(*Geometry(2, 7)));
    EXPECT_EQ(StoredNodes(), (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {2, 0}, {2, 1}}));
    TGeoRef other(table_->ReadGeometry(second));
    EXPECT_EQ(Nodes(*other), Nodes(*Geometry(2, 50)));

    table_->DeleteGeometry(first);
    EXPECT_EQ(table_->ReadGeometry(first), nullptr);
    EXPECT_EQ(StoredNodes(), (std::vector<std::pair<int, int>>{{2, 0}, {2, 1}}));
}

TEST_F(GeoTable, RewriteUnderAnIdBelowOneWritesNothing) {
    // Ids 0 and -4 both throw before any PNT row is written, and the following AddGeometry still
    // yields 1, so a failed rewrite takes no id.
    EXPECT_THROW(table_->RewriteGeometry(0, Geometry(3).get()), plat::Exception);
    EXPECT_THROW(table_->RewriteGeometry(-4, Geometry(3).get()), plat::Exception);
    EXPECT_TRUE(StoredNodes().empty());
    EXPECT_EQ(table_->AddGeometry(Geometry(0).get()), 1);
}

// A geometry whose PNT rows ran short must not take the next geometry's nodes.
TEST_F(GeoTable, ShortNodeRowsAreReportedAsDamage) {
    const std::int32_t damaged = table_->AddGeometry(Geometry(3).get());
    const std::int32_t next = table_->AddGeometry(Geometry(2, 9).get());
    {
        pdx::TTable rows;
        rows.SetDatabaseName(folder_);
        rows.SetTableName("PNT");
        rows.Open();
        // PNT is keyed by (GEOID, NUMBER); removing node 2 leaves geometry 1 with two of its three
        // rows, right before geometry 2's rows.
        ASSERT_TRUE(rows.FindKey({damaged, 2}));
        rows.Delete();
    }
    // The short geometry throws EGeometryDamaged instead of reading on into the following rows,
    // and geometry 2 still reads exactly its own two nodes.
    EXPECT_THROW(table_->ReadGeometry(damaged), EGeometryDamaged);
    TGeoRef read(table_->ReadGeometry(next));
    EXPECT_EQ(read->Count(), 2);
}

TEST_F(GeoTable, PurgeKeepsGeometriesInUse) {
    const std::int32_t shared = table_->AddGeometry(Geometry(2).get());
    const std::int32_t unused = table_->AddGeometry(Geometry(2).get());
    const std::int32_t own = table_->AddGeometry(Geometry(1).get());
    // With no OnGeoRefCount set, Purge removes nothing: all 2 + 2 + 1 = 5 rows remain.
    table_->Purge();
    EXPECT_EQ(StoredNodes().size(), 5u) << "without a reference count nothing goes";

    // Counts of 2 and 1 keep shared and own; only unused with count 0 goes, leaving rows (1,0),
    // (1,1) and (3,0).
    table_->OnGeoRefCount = [&](std::int32_t geoId) {
        return geoId == shared ? 2 : geoId == own ? 1 : 0;
    };
    table_->Purge();
    EXPECT_NE(TGeoRef(table_->ReadGeometry(shared)), nullptr);
    EXPECT_NE(TGeoRef(table_->ReadGeometry(own)), nullptr);
    EXPECT_EQ(table_->ReadGeometry(unused), nullptr);
    EXPECT_EQ(StoredNodes(), (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {3, 0}}));
}
