#include "FakeProjectDatabase.h"
#include "TempProject.h"
#include "db51/Mes_Pdx.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace db51;
using db51::test::TFakeProjectDatabase;
using db51::test::TTempProject;

TEST(MesTableTest, TheProjectsMeasurementTableKeepsThe51Record) {
    TTempProject project;
    TFakeProjectDatabase database(project.Path());
    TMesTable table(&database);
    table.OpenTable();
    EXPECT_TRUE(fs::exists(project.Path() / "MEASRMNT.DB"));
    TMeasurementRec record;
    record.LongName = "Measurement at the gate";
    record.SpectrumKind = 2;
    record.Octaves.fill(4200);
    const std::int32_t id = table.AddMeasurement(record);
    TMeasurementRec read;
    ASSERT_TRUE(table.GetMeasurement(id, read));
    EXPECT_EQ(read.LongName, record.LongName);
    EXPECT_EQ(read.Octaves, record.Octaves);
    table.CloseTable();
}
