#include "FakeProjectDatabase.h"
#include "TempProject.h"
#include "db51/Opd_Pdx.h"
#include "qarn/L_Identity.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace db51;
using db51::test::TFakeProjectDatabase;
using db51::test::TTempProject;

namespace {

class OpenDbTableTest : public ::testing::Test {
protected:
    TTempProject project_;
    TFakeProjectDatabase database_{project_.Path()};
};

} // namespace

TEST_F(OpenDbTableTest, CanOpenByProjectTypeAndEntries) {
    struct Case {
        std::int32_t Type;
        bool OtherEntry;
        bool Expected;
    };
    const Case cases[] = {
        {1, false, true}, {1, true, true},  {2, false, true},  {2, true, false},
        {3, false, true}, {3, true, false}, {4, false, false},
    };
    for (const Case& c : cases) {
        TOpenDBTable table(&database_);
        database_.SetDatabaseType(c.Type);
        table.OpenTable(); // made on first use
        table.RemoveEntries("someone", "elsewhere");
        if (c.OtherEntry)
            table.StoreRecord({"someone", "elsewhere", 1.0, "/tmp/work"});
        EXPECT_EQ(table.CanOpen(), c.Expected) << "type " << c.Type << " entry " << c.OtherEntry;
        EXPECT_EQ(table.RegisterIfFree("/tmp/mine"), c.Expected);
        EXPECT_EQ(table.IsOpenByMe(), c.Expected);
        table.RemoveEntries(table.OwnUser(), table.OwnMachine());
        table.CloseTable();
    }
}

TEST_F(OpenDbTableTest, OneEntryPerUserAndComputer) {
    TOpenDBTable table(&database_);
    table.OpenTable();
    table.StoreRecord({"other", "pc2", 2.0, "/work/other"});
    table.RegisterSession("/work/first");
    table.RegisterSession("/work/second");
    EXPECT_TRUE(table.IsOpenByMe());
    EXPECT_EQ(table.GetMyPath(), fs::path("/work/second"));
    const TOpenDbRecord mine = table.ReadRecord();
    EXPECT_EQ(mine.UserName, table.OwnUser());
    EXPECT_EQ(mine.Path, "/work/second");
    EXPECT_GT(mine.DateTime, 40000.0);

    table.RemoveEntries(table.OwnUser(), table.OwnMachine());
    EXPECT_FALSE(table.IsOpenByMe());
    EXPECT_EQ(table.GetMyPath(), fs::path());
    table.CloseTable();

    table.OpenTable(); // the other user's entry survived close and removal
    table.StoreRecord({"other", "pc2", 3.0, "/work/other2"});
    EXPECT_EQ(table.ReadRecord().Path, "/work/other2");
    table.CloseTable();
}

TEST_F(OpenDbTableTest, LongUserNameIsCutToTenCharacters) {
    const std::string saved = qarn::Identity().UserName;
    qarn::Identity().UserName = "averyverylongname";
    TOpenDBTable table(&database_);
    qarn::Identity().UserName = saved;
    EXPECT_EQ(table.OwnUser(), "averyveryl");
    table.OpenTable();
    table.RegisterSession("/work");
    EXPECT_EQ(table.ReadRecord().UserName, "averyveryl");
    table.CloseTable();
}

TEST_F(OpenDbTableTest, BusyRegisterFailsAfterBoundedRetries) {
    TOpenDBTable table(&database_);
    table.OpenTable();
    table.CloseTable();

    pdx::TTable other;
    other.SetDatabaseName(project_.Path());
    other.SetTableName("OPENDB");
    other.SetExclusive(true);
    other.Open();
    try {
        table.OpenTable();
        FAIL() << "opened a register held by another session";
    } catch (const pdx::EDBEngineError& e) {
        EXPECT_EQ(e.Category(), pdx::ecLockConflict);
        EXPECT_NE(std::string(e.Errors().back().Message).find("OPENDB"), std::string::npos);
    }
    other.Close();
    table.OpenTable();
    table.CloseTable();
}
