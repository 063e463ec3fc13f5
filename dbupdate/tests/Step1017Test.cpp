// The steps to 1017 (model folders with MAPINFO.DAT and result tables, the
// ten-column MAP) and to 1018 (32-bit node heights, MAPINFO.DAT stamped), run
// on builder projects at their source versions.
#include "StepRun.h"
#include "StepRunSupport.h"
#include "UpdateTestSupport.h"
#include <ByteImage.h>
#include <FileBytes.h>
#include <LeBytes.h>
#include <ScratchDir.h>
#include <dbup/Catalogue.h>
#include <dbup/Db_UpdUtils.h>
#include <dbup/UpdateTo1017.h>
#include <plat/Files.h>
#include <testing/ProjectAtVersion.h>
#include <testing/TableRows.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace dbup50;
using dbup50::testing::ReadVersion;
using dbup50::testing::RunRegisteredStep;
using testing50::ReadRows;

constexpr const char* kModelTables[] = {"TRANS", "RESSD", "RESSO", "RESGD", "RESGO"};

// Opens the table read-only and returns its field names in field order, so that a table's columns
// can be compared with a layout's list of names.
std::vector<std::string> FieldNames(const fs::path& folder, const std::string& name) {
    pdx::TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.SetReadOnly(true);
    table.Open();
    std::vector<std::string> names;
    for (int i = 0; i < table.FieldCount(); ++i)
        names.push_back(table.Fields(i).FieldName());
    return names;
}

// Returns the field names of the table's layout at the given data version, in layout order; the
// scope defaults to the project's own tables.
std::vector<std::string> LayoutNames(const std::string& name, std::int32_t version,
                                     TTableScope scope = TTableScope::Project) {
    std::vector<std::string> names;
    for (const pdx::TFieldDefRec& field : LayoutAt(name, version, scope)->Fields)
        names.emplace_back(field.Name);
    return names;
}

// Only folders whose names match *.MAP count as model folders; plain files with that extension are
// skipped. The names come back in the order ListFolder gives them.
std::vector<std::string> ModelFolders(const fs::path& folder) {
    std::vector<std::string> names;
    for (const plat::TFileEntry& entry : plat::ListFolder(folder, "*.MAP"))
        if (entry.Directory)
            names.push_back(entry.Name);
    return names;
}

// True when any file, of any extension, matches prefix.*; folders are ignored, so a folder named
// RESSD.DB does not count as table files.
bool HasTableFiles(const fs::path& folder, const std::string& prefix) {
    for (const plat::TFileEntry& entry : plat::ListFolder(folder, prefix + ".*"))
        if (!entry.Directory)
            return true;
    return false;
}

class Step1017 : public ::testing::Test {
protected:
    // Models 1 to 4 (area, version, variants of 514 and 258) and model 255,
    // whose import data and calculation bytes are set; their folders are not
    // there yet.
    void SetUp() override {
        // made_ keeps the project's VersionId, which model 255 takes as its PARENTID.
        made_ = testing50::MakeProjectAtVersion(dir_.Path(), 1016, {{514, 258}});
        // The blob sizes fit the data given: IMPBLOBS 2 for the two bytes of IMPBLOBI and SIZE 3
        // for the three bytes of ATTRIB. The run-log test gives larger sizes than the data holds.
        testing50::AppendRows(dir_.Path(), "MAP",
                              {{{"MAPID", 255},
                                {"METHODID", 770},
                                {"DESC", std::string("Imported")},
                                {"PARENTID", made_.VersionId},
                                {"MAPTYPE", 2},
                                {"DBASEID", 9},
                                {"ORGMAPID", 77},
                                {"IMPDATE", 45003.5},
                                {"IMPORIG", 3},
                                {"IMPBLOBS", 2},
                                {"IMPBLOBI", std::string("ib")},
                                {"SIZE", 3},
                                {"ATTRIB", std::string("abc")}}});
        // Removes every model folder the builder made, so the step has to create each one itself.
        for (const std::string& name : ModelFolders(dir_.Path()))
            fs::remove_all(dir_ / name);
    }

    TScratchDir dir_{"dbup-1017"};
    testing50::TVersionProject made_;
};

TEST_F(Step1017, EveryModelGetsItsFolderFileAndTablesAndTransRowsMove) {
    // Only models 3 and 4 get TRANS rows; model 255 gets none, which is checked at the end.
    testing50::AppendRows(dir_.Path(), "TRANS",
                          {{{"MAPID", 3}, {"RECID", 10}, {"SRCID", 20}, {"F31", 5}, {"CORRECT", 1}},
                           {{"MAPID", 3}, {"RECID", 11}, {"SRCID", 20}, {"F8000", -7}},
                           {{"MAPID", 4}, {"RECID", 10}, {"SRCID", 21}, {"F63", 9}}});
    RunRegisteredStep(dir_.Path());

    EXPECT_EQ(ReadVersion(dir_.Path()), 1017);
    // MAP's columns must match the 1017 layout exactly, in order.
    EXPECT_EQ(FieldNames(dir_.Path(), "MAP"), LayoutNames("MAP", 1017));
    const auto map = ReadRows(dir_.Path(), "MAP");
    // Five rows: the four built models plus model 255.
    ASSERT_EQ(map.size(), 5u);
    EXPECT_EQ(map[4].at("MAPID"), "255");
    EXPECT_EQ(map[4].at("DESC"), "Imported");
    EXPECT_EQ(map[4].at("ORGMAPID"), "77");
    EXPECT_EQ(map[4].at("IMPORIG"), "3");
    EXPECT_FALSE(map[4].at("IMPDATE").empty());
    // The fourth row is the model built from variant 258, and its METHODID comes through the
    // rebuild.
    EXPECT_EQ(map[3].at("METHODID"), "258");
    // No table files named NMAP are left in the project folder after the step.
    EXPECT_FALSE(HasTableFiles(dir_.Path(), "NMAP"));
    // The project's result tables give way to those of the model folders.
    for (const char* name : {"NOTRANS", "TRANS", "RESSD", "RESSO", "RESGD", "RESGO"})
        EXPECT_FALSE(HasTableFiles(dir_.Path(), name)) << name;

    // Each folder name is the model id as eight upper-case hex digits plus .MAP, so 255 becomes
    // 000000FF.MAP.
    EXPECT_EQ(ModelFolders(dir_.Path()),
              (std::vector<std::string>{"00000001.MAP", "00000002.MAP", "00000003.MAP",
                                        "00000004.MAP", "000000FF.MAP"}));
    for (const std::int32_t id : {1, 2, 3, 4, 255}) {
        SCOPED_TRACE(id);
        const fs::path file = MapInfoFile(dir_.Path(), id);
        const std::string image = ReadFileBytes(file);
        ASSERT_GE(image.size(), 373u);
        // Bytes 11 to 18 hold two little-endian 32-bit values, the data version and then the model
        // id, for example 1017 followed by 255 for model 255.
        EXPECT_EQ(image.substr(11, 8), Le32(1017) + Le32(id));
        for (const char* name : kModelTables)
            EXPECT_EQ(FieldNames(file.parent_path(), name),
                      LayoutNames(name, 1017, TTableScope::ModelFolder));
    }
    // The file keeps the import columns that MAP keeps as well.
    const std::string imported = ReadFileBytes(MapInfoFile(dir_.Path(), 255));
    // Offset 341 holds IMPDATE as an eight-byte double.
    EXPECT_EQ(imported.substr(341, 8), ByteImage().Dbl(45003.5).Bytes());
    // IMPORIG takes only two bytes at 360, so it is compared with the low two bytes of the 32-bit
    // value.
    EXPECT_EQ(imported.substr(360, 2), Le32(3).substr(0, 2));
    // In the tail, each blob follows a 16-bit little-endian length that matches its column: 2 then
    // "ib", and 3 then "abc".
    EXPECT_EQ(imported.substr(367), std::string("\0\0\x02\0ib\x03\0abc", 11));
    // A model without import data gets a zero import length. The calculation block behind it is
    // preceded by 0x13, which is 19: 1+1+8+1 bytes plus two four-byte ints.
    EXPECT_EQ(ReadFileBytes(MapInfoFile(dir_.Path(), 4)).substr(367),
              std::string("\0\0\0\0\x13\0", 6) +
                  ByteImage().Byte(1).Byte(2).Dbl(1.0).Byte(1).Int(0).Int(0).Bytes());

    // The rows moved from the project's TRANS keep their columns, high-numbered F columns such as
    // F8000 among them.
    const auto trans3 = ReadRows(dir_ / "00000003.MAP", "TRANS");
    ASSERT_EQ(trans3.size(), 2u);
    EXPECT_EQ(trans3[0].at("RECID"), "10");
    EXPECT_EQ(trans3[0].at("F31"), "5");
    EXPECT_EQ(trans3[0].at("CORRECT"), "1");
    EXPECT_EQ(trans3[1].at("F8000"), "-7");
    const auto trans4 = ReadRows(dir_ / "00000004.MAP", "TRANS");
    ASSERT_EQ(trans4.size(), 1u);
    EXPECT_EQ(trans4[0].at("F63"), "9");
    // Model 255 had no rows, but its folder still has a TRANS table, which is empty.
    EXPECT_TRUE(ReadRows(dir_ / "000000FF.MAP", "TRANS").empty());
}

TEST_F(Step1017, ImportDataThatCannotBeReadIsNotedInTheRunLog) {
    // IMPBLOBS 5 with only two bytes of IMPBLOBI, and SIZE 4 with three bytes of ATTRIB, make both
    // blobs unreadable for model 256.
    testing50::AppendRows(dir_.Path(), "MAP",
                          {{{"MAPID", 256},
                            {"METHODID", 770},
                            {"PARENTID", made_.VersionId},
                            {"MAPTYPE", 2},
                            {"IMPBLOBS", 5},
                            {"IMPBLOBI", std::string("ib")},
                            {"SIZE", 4},
                            {"ATTRIB", std::string("abc")}}});
    // Runs UpdateTo1017 directly and collects the lines it writes to the run log.
    const std::vector<std::string> log = dbup50::testing::RunStepOn(dir_.Path(), UpdateTo1017);
    // The log must hold exactly these two lines, so model 255's consistent blobs add none.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "Model 256: import data that cannot be read left out of MAPINFO.DAT",
                       "Model 256: a calculation specification that cannot be read left out of "
                       "MAPINFO.DAT (methods 258 and 259 take their default)"}));
}

TEST_F(Step1017, WithoutProjectTransEveryModelTransIsEmpty) {
    {
        pdx::TTable trans;
        trans.SetDatabaseName(dir_.Path());
        trans.SetTableName("TRANS");
        // With the project's TRANS deleted, the step still has to make an empty TRANS in every
        // model folder.
        trans.DeleteTable();
    }
    // A folder spelled in lower case is the model's folder and is reused.
    fs::create_directory(dir_ / "00000003.map");
    RunRegisteredStep(dir_.Path());
    EXPECT_EQ(ReadVersion(dir_.Path()), 1017);
    // Still five folders: no upper-case twin is made beside the lower-case folder of model 3.
    EXPECT_EQ(ModelFolders(dir_.Path()).size(), 5u);
    EXPECT_TRUE(fs::exists(dir_ / "00000003.map" / "MAPINFO.DAT"));
    for (const std::int32_t id : {1, 2, 3, 4, 255})
        EXPECT_TRUE(ReadRows(MapInfoFile(dir_.Path(), id).parent_path(), "TRANS").empty()) << id;
}

TEST_F(Step1017, ProjectWithoutModelsGetsAnEmptyMap) {
    {
        // Creates MAP afresh from the 1016 layout with no rows; the fixture had already removed
        // the model folders.
        const TTableLayout* layout = LayoutAt("MAP", 1016);
        pdx::TTable map;
        map.SetDatabaseName(dir_.Path());
        map.SetTableName("MAP");
        pdx::CreateTableFromDefs(map, layout->Fields, layout->Indexes);
    }
    RunRegisteredStep(dir_.Path());
    EXPECT_EQ(ReadVersion(dir_.Path()), 1017);
    EXPECT_TRUE(ReadRows(dir_.Path(), "MAP").empty());
    // With no models in MAP, the step makes no folders.
    EXPECT_TRUE(ModelFolders(dir_.Path()).empty());
}

TEST_F(Step1017, FailureAtTheThirdModelTakesAwayWhatTheStepMade) {
    // Models 1 and 2 get folders of the step's making; the folder of model 3
    // is there already, with a folder where its RESSD table is to go, so that
    // its tables cannot all be made.
    fs::create_directories(dir_ / "00000003.MAP" / "RESSD.DB");
    // The bytes of MAP.DB are kept so the rollback can be checked byte for byte.
    const std::string mapBefore = ReadFileBytes(dir_ / "MAP.DB");
    EXPECT_ANY_THROW(RunRegisteredStep(dir_.Path()));

    // The version is still 1016 after the throw.
    EXPECT_EQ(ReadVersion(dir_.Path()), 1016);
    EXPECT_TRUE(ReadFileBytes(dir_ / "MAP.DB") == mapBefore);
    EXPECT_EQ(FieldNames(dir_.Path(), "MAP"), LayoutNames("MAP", 1016));
    EXPECT_FALSE(HasTableFiles(dir_.Path(), "NMAP"));
    // The folders of models 1 and 2 are gone; model 3's folder stays because the step did not make
    // it.
    EXPECT_EQ(ModelFolders(dir_.Path()), std::vector<std::string>{"00000003.MAP"});
    std::vector<std::string> left;
    for (const plat::TFileEntry& entry : plat::ListFolder(dir_ / "00000003.MAP"))
        if (entry.Name != "PDXENGINE.LCK") // the engine's lock file of the folder
            left.push_back(entry.Name);
    // Apart from the engine's lock file, only the blocking RESSD.DB folder is left, so nothing the
    // step added to that folder remains.
    EXPECT_EQ(left, std::vector<std::string>{"RESSD.DB"});
}

// ---- 1018 ----

TEST(Step1018, NodeHeightsBecome32BitAndOnlyTheVersionOfEachFileChanges) {
    TScratchDir dir("dbup-1018");
    // Project at 1017 whose models come from variants 514, 258 and 770; each model folder already
    // holds its MAPINFO.DAT.
    const testing50::TVersionProject made =
        testing50::MakeProjectAtVersion(dir.Path(), 1017, {{514, 258, 770}});
    // H values of -32767 and 32767 lie at the ends of the 16-bit range and must come through the
    // widening unchanged.
    testing50::AppendRows(
        dir.Path(), "PNT",
        {{{"GEOID", 1}, {"NUMBER", 1}, {"X", 100}, {"Y", -200}, {"M", 5}, {"H", -32767}},
         {{"GEOID", 1}, {"NUMBER", 2}, {"H", 32767}}});
    // Keeps each model's MAPINFO.DAT, for ids 1 up to the last variant's id; this takes the model
    // ids to be consecutive.
    std::vector<std::string> before;
    for (std::int32_t id = 1; id <= made.VariantIds.back(); ++id)
        before.push_back(ReadFileBytes(MapInfoFile(dir.Path(), id)));

    RunRegisteredStep(dir.Path());

    EXPECT_EQ(ReadVersion(dir.Path()), 1018);
    EXPECT_EQ(FieldNames(dir.Path(), "PNT"), LayoutNames("PNT", 1018));
    const auto points = ReadRows(dir.Path(), "PNT");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].at("X"), "100");
    EXPECT_EQ(points[0].at("Y"), "-200");
    EXPECT_EQ(points[0].at("M"), "5");
    EXPECT_EQ(points[0].at("H"), "-32767");
    EXPECT_EQ(points[1].at("H"), "32767");
    // 100000 does not fit in 16 bits, so it can only be read back once H is a 32-bit field.
    testing50::AppendRows(dir.Path(), "PNT", {{{"GEOID", 2}, {"NUMBER", 1}, {"H", 100000}}});
    EXPECT_EQ(ReadRows(dir.Path(), "PNT")[2].at("H"), "100000");

    for (std::int32_t id = 1; id <= made.VariantIds.back(); ++id) {
        // The expected file is the old one with only bytes 11 to 14 set to 1018; the model id at
        // 15 and every later byte stay as they were.
        std::string expected = before[static_cast<std::size_t>(id - 1)];
        expected.replace(11, 4, Le32(1018));
        EXPECT_EQ(ReadFileBytes(MapInfoFile(dir.Path(), id)), expected) << id;
    }
}

TEST(Step1018, EmptyPntStaysEmpty) {
    TScratchDir dir("dbup-1018-empty");
    // A project with no variants, whose PNT has no rows.
    testing50::MakeProjectAtVersion(dir.Path(), 1017);
    RunRegisteredStep(dir.Path());
    EXPECT_EQ(ReadVersion(dir.Path()), 1018);
    EXPECT_TRUE(ReadRows(dir.Path(), "PNT").empty());
    EXPECT_EQ(FieldNames(dir.Path(), "PNT"), LayoutNames("PNT", 1018));
}

} // namespace
