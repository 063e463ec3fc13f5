// The steps to 1024 (height definitions of geometries), 1025 and 1026
// (MAPINFO.DAT fields, slope edges become height lines) and 1027 (the size
// calculation grows to 125 bytes), on builder projects at their source
// versions, and the four in one run of the driver.
#include "StepRun.h"
#include "UpdateTestSupport.h"
#include <ByteImage.h>
#include <FileBytes.h>
#include <LeBytes.h>
#include <ScratchDir.h>
#include <dbup/Catalogue.h>
#include <dbup/Db_UpdUtils.h>
#include <dbup/MapInfo.h>
#include <plat/Files.h>
#include <qarn/DataVersions.h>
#include <testing/ProjectAtVersion.h>
#include <testing/TableRows.h>
#include <testing/VersionContent1024.h>

#include <gtest/gtest.h>

#include <map>

namespace {

namespace fs = std::filesystem;
using namespace dbup50;
using dbup50::testing::ReadVersion;
using dbup50::testing::RunRegisteredStep;
using testing50::ReadRows;

// Opens the named table read-only in folder and returns its field names in table order, so a test
// can compare the stored structure with the catalogue layout of a version.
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

// Returns the field names of the catalogue layout of table name at version, in layout order; the
// pointer from LayoutAt is used without a check, so the table must have a layout at that version.
std::vector<std::string> LayoutNames(const std::string& name, std::int32_t version) {
    std::vector<std::string> names;
    for (const pdx::TFieldDefRec& field : LayoutAt(name, version)->Fields)
        names.emplace_back(field.Name);
    return names;
}

fs::path StoredMapInfo(const fs::path& folder, std::int32_t mapId) {
    // Gives the MAPINFO.DAT path that ResolveExisting finds for the model, or an empty path when
    // it finds none.
    return plat::ResolveExisting(MapInfoFile(folder, mapId)).value_or(fs::path());
}

// Every model's MAPINFO.DAT by model id.
std::map<std::int32_t, std::string> MapInfoFiles(const fs::path& folder,
                                                 const testing50::TVersionProject& made) {
    std::map<std::int32_t, std::string> files;
    // Walks every id from AreaId up to the last variant id, so the made models are expected to
    // have consecutive ids.
    for (std::int32_t id = made.AreaId; id <= made.VariantIds.back(); ++id)
        files[id] = ReadFileBytes(StoredMapInfo(folder, id));
    return files;
}

std::int32_t FileVersion(const std::string& image) {
    std::int32_t version = 0;
    // The data version is the four bytes at offset 11 of the file image, copied as they are into
    // an int32 and compared with plain numbers such as 1024.
    std::memcpy(&version, image.data() + 11, 4);
    return version;
}

// (ELMID, ELMTYPE) of every MAPELM row and (GEOID.NUMBER, M, H) of every node.
std::map<std::string, std::string> ElementTypes(const fs::path& folder) {
    // Keyed by ELMID alone, so rows of different models with the same ELMID collapse to the one
    // read last.
    std::map<std::string, std::string> types;
    for (const auto& row : ReadRows(folder, "MAPELM"))
        types[row.at("ELMID")] = row.at("ELMTYPE");
    return types;
}

std::map<std::string, std::pair<std::string, std::string>> Heights(const fs::path& folder) {
    std::map<std::string, std::pair<std::string, std::string>> heights;
    // The key joins GEOID and NUMBER with a dot, so node 2 of geometry 1 becomes "1.2"; the value
    // is the pair (M, H).
    for (const auto& row : ReadRows(folder, "PNT"))
        heights[row.at("GEOID") + "." + row.at("NUMBER")] = {row.at("M"), row.at("H")};
    return heights;
}

// Moves the folder and file of model mapId to lower-case names.
void LowerCaseModelFolder(const fs::path& folder, std::int32_t mapId) {
    const fs::path file = MapInfoFile(folder, mapId);
    std::string name = file.parent_path().filename().string();
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The file is renamed first, while file still points into the old folder; after the folder
    // rename that path would no longer exist.
    fs::rename(file, file.parent_path() / "mapinfo.dat");
    fs::rename(file.parent_path(), folder / name);
}

// Builds a project at 1023, adds slope-edge content to the first variant and runs the step, then
// checks ZDEF on each GEO row, the DBID row and the version in every model file.
TEST(Step1024, SlopeEdgeGeometriesGetHeightDefinition1AllOthers3) {
    TScratchDir dir("dbup-1024");
    const auto made = testing50::MakeProjectAtVersion(dir.Path(), 1023);
    testing50::AddSlopeEdgeContent(dir.Path(), 1023, made.VariantIds[0]);
    RunRegisteredStep(dir.Path());

    EXPECT_EQ(ReadVersion(dir.Path()), 1024);
    // The stored GEO fields must equal the 1024 layout name for name and in order, so a missing or
    // misplaced ZDEF fails here.
    EXPECT_EQ(FieldNames(dir.Path(), "GEO"), LayoutNames("GEO", 1024));
    const auto geo = ReadRows(dir.Path(), "GEO");
    ASSERT_EQ(geo.size(), 4u);
    const char* expected[] = {"1", "1", "3", "3"}; // shared with a building, two slope edges,
                                                   // a road, no element
    for (std::size_t i = 0; i < geo.size(); ++i)
        EXPECT_EQ(geo[i].at("ZDEF"), expected[i]) << geo[i].at("GEOID");
    // Apart from the new ZDEF, the first row still reads SHAPE 2 and COUNT 2.
    EXPECT_EQ(geo[0].at("SHAPE"), "2");
    EXPECT_EQ(geo[0].at("COUNT"), "2");
    const auto dbid = ReadRows(dir.Path(), "DBID");
    // DBID still has exactly one row, with NAME and DBSRT as the builder wrote them at 1023.
    ASSERT_EQ(dbid.size(), 1u);
    EXPECT_EQ(dbid[0].at("NAME"), "Project at 1023");
    EXPECT_EQ(dbid[0].at("DBSRT"), "ZT01");
    // Each model file, from the area through the last variant, carries 1024 at offset 11.
    for (const auto& [id, image] : MapInfoFiles(dir.Path(), made))
        EXPECT_EQ(FileVersion(image), 1024) << id;
}

// One model folder is lower-cased and the last file is hidden, so the first run fails part way; a
// second run must then finish without giving the field twice to files the first run already
// changed.
TEST(Step1025, EveryFileGetsItsFieldOnceWhateverTheFolderSpelling) {
    TScratchDir dir("dbup-1025");
    const auto made = testing50::MakeProjectAtVersion(dir.Path(), 1024, {{514, 770}});
    // The lower-case folder must still be found; a lookup that tried only the stored spelling
    // would miss this model.
    LowerCaseModelFolder(dir.Path(), made.VariantIds[0]);
    // The images are taken before either run, so the later size checks measure the growth from
    // both runs together.
    const auto before = MapInfoFiles(dir.Path(), made);
    // The file of the last model is missing: the step fails there, after the
    // files before it got their field.
    const fs::path last = StoredMapInfo(dir.Path(), made.VariantIds[1]);
    fs::rename(last, dir / "kept.dat");
    // The failed run leaves DBID at 1024, so the next run starts the step for 1024 again.
    EXPECT_THROW(RunRegisteredStep(dir.Path()), plat::EFOpenError);
    EXPECT_EQ(ReadVersion(dir.Path()), 1024);

    // Run again with the file back: no file gets the field twice.
    fs::rename(dir / "kept.dat", last);
    // This run meets files that already have the field as well as the last file, which does not.
    RunRegisteredStep(dir.Path());
    EXPECT_EQ(ReadVersion(dir.Path()), 1025);
    for (const auto& [id, image] : MapInfoFiles(dir.Path(), made)) {
        SCOPED_TRACE(id);
        const std::string& old = before.at(id);
        // Exactly four bytes more: a file that got the field in both runs would be eight bytes
        // longer.
        ASSERT_EQ(image.size(), old.size() + 4);
        EXPECT_EQ(FileVersion(image), 1025);
        // Bytes 15 to 380 stay, four zero bytes follow at 381, and the old bytes from 381 on move
        // to 385; a 400-byte file becomes 404 bytes.
        EXPECT_EQ(image.substr(15, 366), old.substr(15, 366));
        EXPECT_EQ(image.substr(381, 4), Le32(0));
        EXPECT_EQ(image.substr(385), old.substr(381));
    }
    EXPECT_EQ(ReadRows(dir.Path(), "DBID")[0].at("NAME"), "Project at 1024");
}

// Project at 1025 with slope edges on the first variant and a lower-case area folder; after the
// step four tables must match the 1026 layouts and each model file gains ten bytes.
TEST(Step1026, SlopeEdgesBecomeHeightLinesWithHeightsExchangedOnce) {
    TScratchDir dir("dbup-1026");
    const auto made = testing50::MakeProjectAtVersion(dir.Path(), 1025);
    testing50::AddSlopeEdgeContent(dir.Path(), 1025, made.VariantIds[0]);
    LowerCaseModelFolder(dir.Path(), made.AreaId);
    const auto before = MapInfoFiles(dir.Path(), made);
    RunRegisteredStep(dir.Path());

    EXPECT_EQ(ReadVersion(dir.Path()), 1026);
    for (const char* name : {"GEO", "MAPELM", "PNT", "DBID"})
        EXPECT_EQ(FieldNames(dir.Path(), name), LayoutNames(name, 1026)) << name;
    // Per the test name, slope edges become height lines: elements 10, 12 and 14 are expected at
    // type 3200, element 11 at 1100 and element 13 at 2100.
    EXPECT_EQ(ElementTypes(dir.Path()), (std::map<std::string, std::string>{
                                            {"10", "3200"},
                                            {"11", "1100"},
                                            {"12", "3200"},
                                            {"13", "2100"},
                                            {"14", "3200"},
                                        }));
    using THeights = std::map<std::string, std::pair<std::string, std::string>>;
    // The (M, H) pair expected for each node after the step; the test name holds that the heights
    // are exchanged only once.
    EXPECT_EQ(Heights(dir.Path()), (THeights{{"1.1", {"300", "1200"}},
                                             {"1.2", {"310", "1250"}},
                                             {"2.1", {"20", "500"}},
                                             {"3.1", {"700", "0"}}}));
    const auto geo = ReadRows(dir.Path(), "GEO");
    ASSERT_EQ(geo.size(), 4u);
    EXPECT_EQ(geo[0].at("ZDEF"), "7");
    // A COUNT and a NUMBER of 40000 lie above 32767, so reading 40000 back shows that the 1026
    // fields hold values beyond the signed 16-bit range.
    testing50::AppendRows(dir.Path(), "GEO", {{{"GEOID", 5}, {"COUNT", 40000}}});
    testing50::AppendRows(dir.Path(), "PNT", {{{"GEOID", 5}, {"NUMBER", 40000}}});
    EXPECT_EQ(ReadRows(dir.Path(), "GEO")[4].at("COUNT"), "40000");

    for (const auto& [id, image] : MapInfoFiles(dir.Path(), made)) {
        SCOPED_TRACE(id);
        const std::string& old = before.at(id);
        // Ten bytes are inserted at offset 385, a count byte of 9 followed by nine characters;
        // bytes 15 to 384 stay, and the old bytes from 385 on follow at 395.
        ASSERT_EQ(image.size(), old.size() + 10);
        EXPECT_EQ(FileVersion(image), 1026);
        EXPECT_EQ(image.substr(15, 370), old.substr(15, 370));
        EXPECT_EQ(image.substr(385, 10), "\x09Pre ZT5.0");
        EXPECT_EQ(image.substr(395), old.substr(385));
    }
}

// Each test gets a fresh scratch folder and a project at 1026 whose four variants use the methods
// named in SetUp.
class Step1027 : public ::testing::Test {
protected:
    // Variants of methods 258, 770, 1282 and 259 (ids 3 to 6).
    void SetUp() override {
        made_ = testing50::MakeProjectAtVersion(dir_.Path(), 1026, {{258, 770, 1282, 259}});
    }

    // Gives the file of mapId a calculation specification of size bytes.
    void SetCalculation(std::int32_t mapId, std::size_t size) {
        // The builder leaves six zero bytes at 395, which the assertion checks; the file is then
        // cut to 399 bytes, followed by the first two bytes of Le32(size) and size bytes of value
        // 5. With size 19 the file is 399 + 2 + 19 = 420 bytes long.
        const fs::path file = StoredMapInfo(dir_.Path(), mapId);
        std::string image = ReadFileBytes(file);
        ASSERT_EQ(image.substr(395, 6), std::string(6, '\0')) << "an empty file of the builder";
        image.resize(399);
        image += Le32(static_cast<std::int32_t>(size)).substr(0, 2) + std::string(size, '\x05');
        WriteFileBytes(file, image);
    }

    TScratchDir dir_{"dbup-1027"};
    testing50::TVersionProject made_;
};

// A model whose file is gone could not be opened afterwards: the step fails
// and the project stays at 1026.
TEST_F(Step1027, AModelWithoutItsFileFailsTheStep) {
    // The fourth variant, of method 259, loses its MAPINFO.DAT before the run.
    fs::remove(StoredMapInfo(dir_.Path(), made_.VariantIds[3]));
    EXPECT_THROW(RunRegisteredStep(dir_.Path()), plat::EFOpenError);
    EXPECT_EQ(ReadVersion(dir_.Path()), 1026);
}

// The 1282 variant gets a 19-byte specification, and DBID's EMPTY field is set to 5 so that the
// step's clearing of it can be seen.
TEST_F(Step1027, SizeCalculationsOfTheThreeMethodsGrowTo125Bytes) {
    SetCalculation(made_.VariantIds[2], 19);
    {
        // The braces destroy the table object before the step opens DBID itself.
        pdx::TTable dbid;
        dbid.SetDatabaseName(dir_.Path());
        dbid.SetTableName("DBID");
        dbid.Open();
        dbid.First();
        dbid.Edit();
        dbid.FieldByName("EMPTY").SetAsInteger(5);
        dbid.Post();
    }
    const auto before = MapInfoFiles(dir_.Path(), made_);
    RunRegisteredStep(dir_.Path());

    EXPECT_EQ(ReadVersion(dir_.Path()), 1027);
    const auto dbid = ReadRows(dir_.Path(), "DBID");
    ASSERT_EQ(dbid.size(), 1u);
    // EMPTY, set to 5 above, reads blank after the step.
    EXPECT_EQ(dbid[0].at("EMPTY"), "");
    EXPECT_EQ(dbid[0].at("NAME"), "Project at 1026");

    const std::string m258 = ReadFileBytes(StoredMapInfo(dir_.Path(), made_.VariantIds[0]));
    // 526 bytes are the 401 bytes before the specification plus its 125 bytes; the first 19 of
    // these are the old specification, and the last eight, from offset 518, hold the double 3.5.
    ASSERT_EQ(m258.size(), 526u);
    EXPECT_EQ(FileVersion(m258), 1027);
    EXPECT_EQ(m258.substr(399, 2), Le32(125).substr(0, 2));
    EXPECT_EQ(m258.substr(401, 19), before.at(made_.VariantIds[0]).substr(401, 19));
    EXPECT_EQ(m258.substr(518), ByteImage().Dbl(3.5).Bytes());

    const std::string m1282 = ReadFileBytes(StoredMapInfo(dir_.Path(), made_.VariantIds[2]));
    // The 1282 variant grows to the same 526 bytes and keeps its own nineteen bytes of value 5 at
    // the start.
    ASSERT_EQ(m1282.size(), 526u);
    EXPECT_EQ(m1282.substr(401, 19), std::string(19, '\x05'));

    // Other methods and models without a specification: only the version.
    for (const std::int32_t id : {made_.AreaId, made_.VersionId, made_.VariantIds[1]}) {
        // Only bytes 11 to 14 may change: the whole file is compared with its old image after 1027
        // is written there.
        std::string expected = before.at(id);
        expected.replace(11, 4, Le32(1027));
        EXPECT_EQ(ReadFileBytes(StoredMapInfo(dir_.Path(), id)), expected) << id;
    }
}

// A 20-byte specification is refused: the step throws EInvalidArgument with the text below, the
// version stays 1026, and no NDBID table is left behind.
TEST_F(Step1027, AnUnknownSizeFailsTheStep) {
    SetCalculation(made_.VariantIds[2], 20);
    try {
        RunRegisteredStep(dir_.Path());
        // This line is reached only when the step returns normally; an exception of another type
        // leaves the test through gtest as an error.
        ADD_FAILURE() << "the step took a 20-byte specification";
    } catch (const EInvalidArgument& e) {
        EXPECT_STREQ(e.what(), "Unvalid size calculation parameters");
    }
    EXPECT_EQ(ReadVersion(dir_.Path()), 1026);
    EXPECT_TRUE(plat::ListFolder(dir_.Path(), "NDBID.*").empty());
}

TEST(Steps1024To1027, AProjectAt1023ReachesTheLastVersionInOneRun) {
    TScratchDir dir("dbup-1023-run");
    const auto made = testing50::MakeProjectAtVersion(dir.Path(), 1023, {{258, 770}});
    testing50::AddSlopeEdgeContent(dir.Path(), 1023, made.VariantIds[1]);
    // The steps after 1027 stand in by stamping the version only.
    std::map<std::int32_t, TStepEntry> saved;
    // SetStepForVersion returns the entry it replaces; the saved entries are put back after the
    // run so that later tests get the real steps.
    for (std::int32_t v = 1027; v < qarn::kLastDataVersion50; ++v)
        saved[v] = SetStepForVersion(v, [v](const fs::path&, TTableList& tables) {
            pdx::TTable* dbid = FindOpenTable(tables, "DBID");
            dbid->First();
            dbid->Edit();
            dbid->Fields(4).SetAsInteger(v + 1);
            dbid->Post();
        });
    plat::ui::TScriptedMessagePresenter presenter;
    plat::ui::TScopedMessagePresenter installed(presenter);
    dbup50::testing::TRecordingStatusLine status;
    TUpdateOutcome outcome = uoOtherError;
    {
        // Ending this block destroys the database and the running update before the steps are
        // restored and the files are read back.
        TZantorDatabase database;
        TRunningUpdate running(database);
        SetProjectPath(database, dir.Path());
        database.StatusLine = &status;
        outcome = RunUpdate(database);
    }
    for (auto& [v, step] : saved)
        SetStepForVersion(v, step);

    EXPECT_EQ(outcome, uoUpdated);
    EXPECT_EQ(ReadVersion(dir.Path()), qarn::kLastDataVersion50);
    const auto geo = ReadRows(dir.Path(), "GEO");
    ASSERT_EQ(geo.size(), 4u);
    EXPECT_EQ(geo[0].at("ZDEF"), "1");
    EXPECT_EQ(geo[2].at("ZDEF"), "3");
    EXPECT_EQ(ElementTypes(dir.Path()).at("10"), "3200");
    EXPECT_EQ(Heights(dir.Path()).at("1.1"),
              std::make_pair(std::string("300"), std::string("1200")));
    // The 258 variant holds the 125-byte specification, 395 + 6 + 125 = 526 bytes, and the ten
    // bytes from 1026 at 385; the 770 variant stays at 401 bytes, with no specification grown.
    const std::string m258 = ReadFileBytes(StoredMapInfo(dir.Path(), made.VariantIds[0]));
    EXPECT_EQ(FileVersion(m258), 1027);
    EXPECT_EQ(m258.size(), 395u + 6 + 125);
    EXPECT_EQ(m258.substr(385, 10), "\x09Pre ZT5.0");
    const std::string m770 = ReadFileBytes(StoredMapInfo(dir.Path(), made.VariantIds[1]));
    EXPECT_EQ(m770.size(), 395u + 6);
}

} // namespace
