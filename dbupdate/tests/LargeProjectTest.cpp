// The version update of a project at 1011 large enough that a table it
// writes takes a primary index of two levels, brought to the last 5.0
// version and read back by pxlib, an independent reader of the format: every
// table whose index files span more than one block and the largest, every
// row, its primary index walked in key order and every secondary index.
#include "UpdateTestSupport.h"
#include <PxlibCheck.h>
#include <ScratchDir.h>
#include <dbup/Db_upd.h>
#include <plat/DeferredSync.h>
#include <plat/ui/Headless.h>
#include <qarn/DataVersions.h>
#include <testing/ProjectAtVersion.h>
#include <testing/VersionContent1012.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace dbup50;

TEST(LargeProjectUpdate, EveryTableOverSeveralIndexBlocksReadsAsPxlibReadsIt) {
    TScratchDir dir{"dbup-large"};
    const plat::TDeferredSyncScope deferred;
    plat::DeferSyncIn(dir.Path());
    testing50::TVersionProjectOptions options;
    options.VariantMethods = {514, 514};
    const testing50::TVersionProject made =
        testing50::MakeProjectAtVersion(dir.Path(), 1011, options);
    // Buildings spread over both variants and over a grid of 1 km squares.
    // The tables the update makes have blocks of 16 KB: ATTRIBS, of 256-byte
    // rows keyed by a long integer, takes a second index level past some
    // 104,000 rows (1,638 data blocks, the entries of one index block).
    constexpr std::int32_t kBuildings = 110000;
    std::vector<testing50::TBuilding1011> buildings;
    for (std::int32_t id = 1; id <= kBuildings; ++id)
        buildings.push_back({made.VariantIds[static_cast<std::size_t>(id) % 2], id, 514,
                             (id % 60) * 10000, (id / 60) * 10000});
    testing50::AddBuildings1011(dir.Path(), buildings);

    plat::ui::TScriptedMessagePresenter presenter;
    const plat::ui::TScopedMessagePresenter installed{presenter};
    dbup50::testing::TRecordingStatusLine status;
    {
        TZantorDatabase database;
        TRunningUpdate running(database);
        SetProjectPath(database, dir.Path());
        database.StatusLine = &status;
        ASSERT_EQ(RunUpdate(database), uoUpdated);
    }
    ASSERT_EQ(dbup50::testing::ReadVersion(dir.Path()), qarn::kLastDataVersion50);

    const std::vector<pdxtest::TTableFigures> read = pdxtest::ReadTablesWithPxlib(dir.Path(), 2);
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read.front().File.filename(), "PNT.DB");
    EXPECT_EQ(read.front().Rows, 4u * kBuildings);
    int levels = 0;
    for (const pdxtest::TTableFigures& table : read)
        levels = std::max(levels, table.PrimaryLevels);
    EXPECT_EQ(levels, 2);
    for (const pdxtest::TTableFigures& table : read)
        RecordProperty(fs::relative(table.File, dir.Path()).string(), pdxtest::Describe(table));
}

} // namespace
