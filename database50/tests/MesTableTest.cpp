/*
 * Exercises the measurement table over a project folder. Building it registers its single
 * underlying table with the database. A spectrum record added to the fresh table gets id 1 and
 * reads back with its name and octaves. After CloseTable the table can be opened exclusively.
 */
#include "TableTestSupport.h"
#include "db50/Mes_Pdx.h"
#include "plat/Exceptions.h"

#include <gtest/gtest.h>

namespace db50::testing {
namespace {

class MesTable50Test : public TProjectFolderTest {};

TEST_F(MesTable50Test, SharedMeasurementTableWithTheFormerRecord) {
    TFolderDatabase database(folder_);
    TMesTable table(&database);
    ASSERT_EQ(database.Registered.size(), 1u);
    EXPECT_EQ(database.Registered[0], &table.Table());
    EXPECT_TRUE(table.OpenMap(1, 0));

    table.OpenTable();
    TMeasurementRec record;
    record.LongName = "Fence";
    record.SpectrumKind = 2;
    record.Octaves.fill(4200);
    const std::int32_t id = table.AddMeasurement(record);
    EXPECT_EQ(id, 1);
    TMeasurementRec read;
    ASSERT_TRUE(table.GetMeasurement(id, read));
    EXPECT_EQ(read.LongName, "Fence");
    EXPECT_EQ(read.Octaves, record.Octaves);
    EXPECT_EQ(read.Value, 0) << "not set for a spectrum";
    record.SpectrumKind = 1;
    record.Value = -40000;
    // Kind 1 makes Value the stored figure, and -40000 must then fail conversion with
    // EConvertError.
    EXPECT_THROW(table.AddMeasurement(record), plat::EConvertError);
    table.CloseTable();

    EXPECT_TRUE(table.OpenExclusive());
    table.CloseTable();
}

} // namespace
} // namespace db50::testing
