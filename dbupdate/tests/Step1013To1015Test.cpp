// The steps to 1013 (identity table), 1014 (road blocks, method-513
// specifications, measurements) and 1015 (project-level result tables).
#include "UpdateStepFixture.h"
#include "UpdateTestSupport.h"
#include <LeBytes.h>
#include <dbup/Db_UpdUtils.h>
#include <dbup/UpdateTo1014.h>
#include <plat/ScopeExit.h>
#include <qarn/DataVersions.h>
#include <testing/ProjectAtVersion.h>
#include <testing/VersionContent1012.h>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace dbup50;
using testing50::TRowText;

class Step1013 : public dbup50::testing::UpdateStepTest {
protected:
    // An identity table at 1012 whose field 5 has the type lastCompType.
    void WriteIdentity(const std::string& name, std::uint8_t lastCompType) {
        // The seven fields stand in this order for the 1012 layout that the step reads. Only the
        // type of field 5 varies between tests, so a test can check what the step does with a
        // LASTCOMP it cannot take over.
        const pdx::TFieldDefRec fields[] = {
            {0, "NAME", pdx::ftString, 45, false},    {1, "CREADATE", pdx::ftDateTime, 0, false},
            {2, "CREABY", pdx::ftString, 10, false},  {3, "DBSRT", pdx::ftString, 4, false},
            {4, "DBVRS", pdx::ftInteger, 0, false},   {5, "LASTCOMP", lastCompType, 0, false},
            {6, "DBASEID", pdx::ftInteger, 0, false},
        };
        pdx::TTable dbid;
        dbid.SetDatabaseName(dir_.Path());
        dbid.SetTableName("DBID");
        pdx::CreateTableFromDefs(dbid, fields, {});
        dbid.Open();
        // The row always writes 3 into LASTCOMP, whatever type the field was declared with. The
        // tests then compare what arrives at 1013 against that 3.
        testing50::AppendRow(dbid, {{"NAME", name},
                                    {"CREADATE", 40000.5},
                                    {"CREABY", std::string("piet")},
                                    {"DBSRT", std::string("ZT01")},
                                    {"DBVRS", 1012},
                                    {"LASTCOMP", 3},
                                    {"DBASEID", 77}});
    }
};

// With an integer LASTCOMP, every old value survives the step to 1013. DBVRS becomes 1013, and the
// two new fields come in as DBTYPE 1 and an empty ARCHIVE. CREADATE is read back as a date-time
// rather than as text, so the test sees that 40000.5 kept its fraction.
TEST_F(Step1013, IdentityGainsKindAndArchive) {
    testing50::MakeProjectAtVersion(dir_.Path(), 1012);
    WriteIdentity("Project", pdx::ftInteger);
    RunStep(1012);
    ExpectLayout("DBID", 1013);
    const auto rows = Rows("DBID");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("NAME"), "Project");
    EXPECT_EQ(rows[0].at("CREABY"), "piet");
    EXPECT_EQ(rows[0].at("DBSRT"), "ZT01");
    EXPECT_EQ(rows[0].at("DBVRS"), "1013");
    EXPECT_EQ(rows[0].at("LASTCOMP"), "3");
    EXPECT_EQ(rows[0].at("DBASEID"), "77");
    EXPECT_EQ(rows[0].at("DBTYPE"), "1");
    EXPECT_EQ(rows[0].at("ARCHIVE"), "");
    auto dbid = OpenRead("DBID");
    dbid->First();
    EXPECT_EQ(dbid->FieldByName("CREADATE").AsDateTime(), 40000.5);
    // No file with the NDBID. prefix may outlive a successful step.
    EXPECT_TRUE(FilesStartingWith("NDBID.").empty());
}

// A LASTCOMP of another type (a small integer here) is not converted and arrives empty. The other
// fields and the version stamp still carry over.
TEST_F(Step1013, AFieldOfAnotherTypeArrivesEmpty) {
    testing50::MakeProjectAtVersion(dir_.Path(), 1012);
    WriteIdentity("Project", pdx::ftSmallint);
    RunStep(1012);
    const auto rows = Rows("DBID");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("LASTCOMP"), "");
    EXPECT_EQ(rows[0].at("DBASEID"), "77");
    EXPECT_EQ(rows[0].at("DBVRS"), "1013");
}

// An identity row with an empty name makes the step throw EDBEngineError. The checks after it show
// that nothing was committed: the version is still 1012, DBID still has its seven old fields, and
// no NDBID. files are left behind.
TEST_F(Step1013, AnEmptyNameFailsAndLeavesTheProjectAt1012) {
    testing50::MakeProjectAtVersion(dir_.Path(), 1012);
    WriteIdentity("", pdx::ftInteger);
    EXPECT_THROW(RunStep(1012), pdx::EDBEngineError);
    EXPECT_EQ(DataVersion(), 1012);
    EXPECT_EQ(OpenRead("DBID")->FieldCount(), 7);
    EXPECT_TRUE(FilesStartingWith("NDBID.").empty());
}

// A block whose every byte tells its offset.
std::string Pattern(std::size_t size) {
    // Values run from 1 to 251 and repeat, so no byte is ever zero, and any zero in a result was
    // written by the step. For example, offset 250 holds 251 and offset 251 holds 1 again.
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(1 + i % 251);
    return bytes;
}

class Step1014 : public dbup50::testing::UpdateStepTest {
protected:
    // These are model ids of the project made in SetUp. The tests treat models 3 to 6 as the
    // variants of methods 514, 513, 513 and 770, in that order.
    static constexpr std::int32_t kRoad514 = 3;
    static constexpr std::int32_t kSpec120 = 4;
    static constexpr std::int32_t kSpec112 = 5;
    static constexpr std::int32_t kRoad770 = 6;

    void SetUp() override {
        // made_ keeps the description of the project, whose AreaId and VersionId models the
        // specification test also fills.
        made_ = testing50::MakeProjectAtVersion(dir_.Path(), 1013, {{514, 513, 513, 770}});
    }

    testing50::TVersionProject made_;
};

// A 1008-byte road block of the method-514 model grows to 1144 bytes. Bytes 0 to 9 stay, byte 10
// becomes zero, bytes 16 to 24 and 32 to 1007 keep their old values, and the 136 new bytes at the
// end (1144 − 1008) are zero. Bytes 11 to 15 and 25 to 31 are not checked.
TEST_F(Step1014, RoadBlocksOfMethod514Grow) {
    const std::string old = Pattern(1008);
    testing50::AddRoadAttribute(dir_.Path(), kRoad514, 10, 100, old);
    testing50::AddRoadAttribute(dir_.Path(), kRoad770, 11, 101, old);
    RunStep(1013);
    EXPECT_EQ(DataVersion(), 1014);
    ExpectLayout("ATTRIBS", 1014);

    auto attribs = OpenRead("ATTRIBS");
    ASSERT_TRUE(attribs->FindKey({100}));
    EXPECT_EQ(attribs->FieldByName("ATTRSIZE").AsInteger(), 1144);
    const std::string block = attribs->FieldByName("ATTRBLOB").AsBlob();
    ASSERT_EQ(block.size(), 1144u);
    EXPECT_EQ(block.substr(0, 10), old.substr(0, 10));
    EXPECT_EQ(block[10], '\0');
    EXPECT_EQ(block.substr(16, 9), old.substr(16, 9));
    EXPECT_EQ(block.substr(32, 976), old.substr(32, 976));
    EXPECT_EQ(block.substr(1008), std::string(136, '\0'));
    // A road of another method keeps its block.
    ASSERT_TRUE(attribs->FindKey({101}));
    EXPECT_EQ(attribs->FieldByName("ATTRSIZE").AsInteger(), 1008);
    EXPECT_EQ(attribs->FieldByName("ATTRBLOB").AsBlob(), old);
}

// A 20-byte input still yields 1144 bytes. Bytes 0 to 9 and 11 to 19 come from the input, and all
// 1124 bytes from offset 20 on (1144 − 20) are zero. Byte 10 is not checked here.
TEST(RoadBlock, AShortBlockCountsItsMissingBytesAsZero) {
    const std::string block = NewRoadBlock(Pattern(20));
    ASSERT_EQ(block.size(), 1144u);
    EXPECT_EQ(block.substr(0, 10), Pattern(10));
    EXPECT_EQ(block.substr(11, 9), Pattern(20).substr(11));
    EXPECT_EQ(block.substr(20), std::string(1124, '\0'));
}

// Of the method-513 models, only the 120-byte specification keeps its block. Its first 113 bytes
// stay, bytes 116 to 119 become the little-endian 32-bit value 5, and bytes 113 to 115 are not
// checked. It also gets the description "Variant 4".
TEST_F(Step1014, Method513SpecificationsAndModelsWithoutOne) {
    const std::string spec = Pattern(120);
    testing50::SetModelFields(dir_.Path(), kSpec120, {{"SIZE", 120}, {"ATTRIB", spec}});
    testing50::SetModelFields(dir_.Path(), kSpec112, {{"SIZE", 112}, {"ATTRIB", Pattern(112)}});
    testing50::SetModelFields(dir_.Path(), kRoad770, {{"SIZE", 3}, {"ATTRIB", std::string("abc")}});
    for (std::int32_t model : {made_.AreaId, made_.VersionId})
        testing50::SetModelFields(dir_.Path(), model,
                                  {{"SIZE", 4}, {"ATTRIB", std::string("AREA")}});
    RunStep(1013);
    ExpectLayout("MAP", 1014);

    auto map = OpenRead("MAP");
    ASSERT_TRUE(map->FindKey({kSpec120}));
    EXPECT_EQ(map->FieldByName("SIZE").AsInteger(), 120);
    const std::string block = map->FieldByName("ATTRIB").AsBlob();
    ASSERT_EQ(block.size(), 120u);
    EXPECT_EQ(block.substr(0, 113), spec.substr(0, 113));
    EXPECT_EQ(block.substr(116), Le32(5));
    EXPECT_EQ(map->FieldByName("DESC").AsString(), "Variant 4");
    struct TCase {
        std::int32_t Model;
        std::int32_t Size;
        std::string Attrib;
    };
    // A 112-byte specification and the blocks of the area and version models come out with size 0.
    // The method-770 model keeps its three bytes.
    for (const TCase& c : {TCase{kSpec112, 0, ""}, TCase{kRoad770, 3, "abc"},
                           TCase{made_.AreaId, 0, ""}, TCase{made_.VersionId, 0, ""}}) {
        ASSERT_TRUE(map->FindKey({c.Model}));
        EXPECT_EQ(map->FieldByName("SIZE").AsInteger(), c.Size) << c.Model;
        EXPECT_EQ(map->FieldByName("ATTRIB").AsBlob(), c.Attrib) << c.Model;
        // The blob is expected to be null exactly where the expected text is empty, so a cleared
        // block must be null and not a zero-length blob.
        EXPECT_EQ(map->FieldByName("ATTRIB").IsNull(), c.Attrib.empty()) << c.Model;
    }
}

// Two of the three rows at 1013 share MESID 1. The copy on model 4 is dropped and logged, so two
// rows remain in key order. Row 0 is the first measurement, with its DESC moved into LGNAME.
TEST_F(Step1014, MeasurementsLeaveTheirModels) {
    testing50::AppendRows(dir_.Path(), "MEASRMNT",
                          {{{"MESID", 1},
                            {"MAPID", kRoad514},
                            {"START", 44000.25},
                            {"DESC", std::string("Meting")},
                            {"F31", 3100},
                            {"F1000", 6500},
                            {"F8000", 8000}},
                           // The same measurement copied to another model.
                           {{"MESID", 1}, {"MAPID", kSpec120}, {"DESC", std::string("Kopie")}},
                           {{"MESID", 2}, {"MAPID", kSpec120}, {"DESC", std::string("Twee")}}});
    RunStep(1013);
    ExpectLayout("MEASRMNT", 1014);

    const auto rows = Rows("MEASRMNT");
    ASSERT_EQ(rows.size(), 2u);
    const TRowText& first = rows[0];
    EXPECT_EQ(first.at("MESID"), "1");
    EXPECT_EQ(first.at("LGNAME"), "Meting");
    EXPECT_EQ(first.at("SHNAME"), "");
    EXPECT_EQ(first.at("F31"), "3100");
    EXPECT_EQ(first.at("F1000"), "6500");
    EXPECT_EQ(first.at("F8000"), "8000");
    // The kept measurement reads 0 in the numeric fields that the old row did not fill. The second
    // row, which had no band values at all, reads F1000 as empty.
    for (const char* zero : {"F25", "F1250", "F10000", "VTYPE", "GPSFIL", "LONMIN"})
        EXPECT_EQ(first.at(zero), "0") << zero;
    EXPECT_EQ(rows[1].at("LGNAME"), "Twee");
    EXPECT_EQ(rows[1].at("F1000"), "");

    auto measurements = OpenRead("MEASRMNT");
    ASSERT_TRUE(measurements->FindKey({1}));
    EXPECT_EQ(measurements->FieldByName("START").AsDateTime(), 44000.25);
    // ALTITUDE is filled with 0.0 rather than left null.
    EXPECT_FALSE(measurements->FieldByName("ALTITUDE").IsNull());
    EXPECT_EQ(measurements->FieldByName("ALTITUDE").AsFloat(), 0.0);

    // There is exactly one log line, and it names the dropped duplicate by its measurement id and
    // model.
    ASSERT_EQ(database_.RunLog.Lines().size(), 1u);
    EXPECT_NE(database_.RunLog.Lines()[0].find("Measurement 1 of model 4"), std::string::npos)
        << database_.RunLog.Lines()[0];
}

class Step1015 : public dbup50::testing::UpdateStepTest {
protected:
    // Each test starts from a project at 1014, and any old result tables are created by the test
    // itself.
    void SetUp() override { testing50::MakeProjectAtVersion(dir_.Path(), 1014); }

    // Writes an empty result table in the layout it has at 1015, so the step meets result tables
    // that already exist.
    void CreateOldResults(const char* name) {
        const TTableLayout* layout = LayoutAt(name, 1015);
        pdx::TTable table;
        table.SetDatabaseName(dir_.Path());
        table.SetTableName(name);
        pdx::CreateTableFromDefs(table, layout->Fields, layout->Indexes);
    }

    // These are shared checks after the step. Whatever RESSO and RESGO held before, they are
    // expected empty, and ALLTRANS must be gone. No temporary result table may remain.
    void ExpectResultTables() {
        EXPECT_EQ(DataVersion(), 1015);
        for (const char* name : {"RESSD", "RESSO", "RESGD", "RESGO"}) {
            ExpectLayout(name, 1015);
            EXPECT_TRUE(FilesStartingWith(TempTableName(name) + ".").empty()) << name;
        }
        EXPECT_TRUE(Rows("RESSO").empty());
        EXPECT_TRUE(Rows("RESGO").empty());
        EXPECT_FALSE(TableExists("ALLTRANS"));
    }
};

TEST_F(Step1015, DetailedResultsWithEveryLevelAreKept) {
    for (const char* name : {"RESSD", "RESSO", "RESGD", "RESGO"})
        CreateOldResults(name);
    // Two detailed rows belong to record 1 of model 3. The first has all levels 0 and CORR 12, and
    // the second has -25000 in LI2. Only the first survives.
    testing50::AppendRows(dir_.Path(), "RESSD",
                          {{{"MAPID", 3},
                            {"RECID", 1},
                            {"SRCID", 1},
                            {"LI0", 0},
                            {"LI1", 0},
                            {"LI2", 0},
                            {"LI3", 0},
                            {"LI4", 0},
                            {"CORR", 12}},
                           {{"MAPID", 3},
                            {"RECID", 1},
                            {"SRCID", 2},
                            {"LI0", 5000},
                            {"LI1", 5000},
                            {"LI2", -25000},
                            {"LI3", 5000},
                            {"LI4", 5000}}});
    // Group results follow the same pattern. Record 2 holds -25000 in LP4 and is dropped, while
    // record 1 stays with LP4 500 and LI 7.
    testing50::AppendRows(dir_.Path(), "RESGD",
                          {{{"MAPID", 3},
                            {"RECID", 1},
                            {"GRPID", 5},
                            {"LP0", 100},
                            {"LP1", 200},
                            {"LP2", 300},
                            {"LP3", 400},
                            {"LP4", 500},
                            {"LI", 7}},
                           {{"MAPID", 3},
                            {"RECID", 2},
                            {"GRPID", 5},
                            {"LP0", 100},
                            {"LP1", 200},
                            {"LP2", 300},
                            {"LP3", 400},
                            {"LP4", -25000},
                            {"LI", 7}}});
    // This RESSO row is expected to be cleared by the step.
    testing50::AppendRows(dir_.Path(), "RESSO", {{{"MAPID", 3}, {"RECID", 1}, {"SRCID", 1}}});
    RunStep(1014);
    ExpectResultTables();

    const auto detailed = Rows("RESSD");
    ASSERT_EQ(detailed.size(), 1u);
    EXPECT_EQ(detailed[0].at("SRCID"), "1");
    EXPECT_EQ(detailed[0].at("LI4"), "0");
    EXPECT_EQ(detailed[0].at("CORR"), "12");
    const auto groups = Rows("RESGD");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].at("RECID"), "1");
    EXPECT_EQ(groups[0].at("LP4"), "500");
    EXPECT_EQ(groups[0].at("LI"), "7");
}

// When no result tables exist at 1014, the step creates all four, empty.
TEST_F(Step1015, WithoutOldResultsFourEmptyTablesAreMade) {
    RunStep(1014);
    ExpectResultTables();
    EXPECT_TRUE(Rows("RESSD").empty());
    EXPECT_TRUE(Rows("RESGD").empty());
}

// The built steps one after the other through the driver, the later ones
// standing in as version stamps: each step finds what its lock plan names in
// what the step before made. The measurement that the step to 1012 copies to
// both models of a split variant is one measurement from 1014 on.
TEST(EarlySteps, AProjectAt1011GoesThroughTheDriver) {
    // saved holds the registered steps replaced below. The scope guard puts them back even when an
    // assertion or exception ends the test early, so later tests see the real driver table.
    std::map<std::int32_t, TStepEntry> saved;
    const auto restoreSteps = plat::OnScopeExit([&saved] {
        for (auto& [v, step] : saved)
            SetStepForVersion(v, step);
    });
    // Each step from 1015 to just below kLastDataVersion50 is replaced by one that only writes v +
    // 1 into field 4 of the identity row. The chain therefore ends at kLastDataVersion50, which is
    // the 1031 expected below.
    for (std::int32_t v = 1015; v < qarn::kLastDataVersion50; ++v)
        saved[v] = SetStepForVersion(v, [v](const std::filesystem::path&, TTableList& tables) {
            pdx::TTable* dbid = FindOpenTable(tables, "DBID");
            dbid->First();
            dbid->Edit();
            dbid->Fields(4).SetAsInteger(v + 1);
            dbid->Post();
        });

    TScratchDir dir("dbup-chain");
    // This is a project at 1011 with the two methods 514 and 1282, plus content that makes the
    // step to 1012 split a variant.
    const auto made = testing50::MakeProjectAtVersion(dir.Path(), 1011, {{514, 1282}});
    testing50::AddMethodSplitContent(dir.Path(), made);
    // A scripted presenter is installed for the run so that messages are recorded in Shown(). The
    // test expects none.
    plat::ui::TScriptedMessagePresenter presenter;
    plat::ui::TScopedMessagePresenter installed(presenter);
    dbup50::testing::TRecordingStatusLine status;
    TZantorDatabase database;
    TRunningUpdate running(database);
    SetProjectPath(database, dir.Path());
    database.ProductName = "Zantor";
    database.StatusLine = &status;
    EXPECT_EQ(RunUpdate(database), uoUpdated);
    EXPECT_TRUE(presenter.Shown().empty());
    EXPECT_EQ(dbup50::testing::ReadVersion(dir.Path()), 1031);
    // MAP ends the whole chain with 7 rows.
    EXPECT_EQ(testing50::ReadRows(dir.Path(), "MAP").size(), 7u);
    const auto measurements = testing50::ReadRows(dir.Path(), "MEASRMNT");
    ASSERT_EQ(measurements.size(), 1u);
    EXPECT_EQ(measurements[0].at("F1000"), "6500");
    // One more line than before: the model made from an element link alone.
    EXPECT_EQ(database.RunLog.Lines().size(), 2u);
}

} // namespace
