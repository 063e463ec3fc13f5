// The step to 1012: models split per calculation method, the rows that name a
// model and a method routed to the new models, the per-model rows copied to
// each of them, the attribute levels gathered into one block.
#include "StepRunSupport.h"
#include "UpdateStepFixture.h"
#include <FileBytes.h>
#include <dbup/Db_UpdUtils.h>
#include <dbup/Messages.h>
#include <dbup/UpdateTo1012.h>
#include <plat/DateTime.h>
#include <plat/Text.h>
#include <testing/ProjectAtVersion.h>
#include <testing/VersionContent1012.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace {

using namespace dbup50;
using testing50::TMethodSplitContent;
using testing50::TRowText;

// Model ids of the content: area 1, version 2, variants A 3 and B 4; the
// highest old id is 4, so new models count from 5: the version's own pair
// (2, 514) first, then the variants' pairs of the attribute links in model
// and method order, then B's pair that only an element link names.
constexpr std::int32_t kArea = 1;
constexpr std::int32_t kVersion = 2;
constexpr std::int32_t kFromVersion = 5; // version 2, method 514
// Variant A's pairs come in method order, 514 then 1282, and both come before B's attribute-link
// pair 514.
constexpr std::int32_t kA514 = 6;
constexpr std::int32_t kA1282 = 7;
constexpr std::int32_t kB514 = 8;
// B's 770 pair is numbered last because only an element link names it, and such pairs follow all
// attribute-link pairs.
constexpr std::int32_t kB770 = 9;

// Collects one field of every row in the rows' order, so a whole column can be compared in one
// expectation.
std::vector<std::string> Column(const std::vector<TRowText>& rows, const std::string& field) {
    std::vector<std::string> values;
    for (const TRowText& row : rows)
        values.push_back(row.at(field));
    return values;
}

// Turns ids into decimal text, the form in which TRowText holds each field.
std::vector<std::string> Texts(std::initializer_list<std::int32_t> values) {
    std::vector<std::string> texts;
    for (std::int32_t value : values)
        texts.push_back(std::to_string(value));
    return texts;
}

// Each test starts from a project at data version 1011 with methods 514 and 1282, plus the content
// whose model ids the constants above name.
class Step1012 : public dbup50::testing::UpdateStepTest {
protected:
    void SetUp() override {
        // The project must exist before the content is added, and made_ keeps the ids
        // MakeProjectAtVersion reports.
        made_ = testing50::MakeProjectAtVersion(dir_.Path(), 1011, {{514, 1282}});
        testing50::AddMethodSplitContent(dir_.Path(), made_);
    }

    // The MAP row of model mapId.
    TRowText Model(std::int32_t mapId) const {
        // A linear scan of MAP that returns the first row whose MAPID matches.
        for (const TRowText& row : Rows("MAP"))
            if (row.at("MAPID") == std::to_string(mapId))
                return row;
        // A missing model is a non-fatal failure; the empty row it returns lets the test go on to
        // its other checks.
        ADD_FAILURE() << "no model " << mapId;
        return {};
    }

    testing50::TVersionProject made_;
};

// After the step, the split models follow the four old ones in MAP, numbered from 5 upward.
TEST_F(Step1012, ModelsAreSplitPerMethod) {
    RunStep(1011);
    EXPECT_EQ(DataVersion(), 1012);
    EXPECT_EQ(Column(Rows("MAP"), "MAPID"),
              Texts({kArea, kVersion, kFromVersion, kA514, kA1282, kB514, kB770}));

    struct TExpected {
        std::int32_t MapId;
        std::int32_t Method;
        const char* Desc;
        const char* Size;
        const char* Attrib;
    };
    const TExpected expected[] = {
        {kArea, 0, "Area", "0", ""},
        {kVersion, 0, "Version", "0", ""},
        {kFromVersion, 514, "Final version Version", "2", "VS"},
        {kA514, 514, "Variant 3", "4", "SPEC"},
        {kA1282, 1282, "Variant 3", "0", ""},
        {kB514, 514, "Variant 4", "0", ""},
        {kB770, 770, "Variant 4", "0", ""},
    };
    // Every model keeps group 0 and CLCGRD 1; each new one (id above 2) becomes a variant, type 2,
    // under the version.
    for (const TExpected& e : expected) {
        const TRowText row = Model(e.MapId);
        EXPECT_EQ(row.at("METHODID"), std::to_string(e.Method)) << e.MapId;
        EXPECT_EQ(row.at("DESC"), e.Desc) << e.MapId;
        EXPECT_EQ(row.at("SIZE"), e.Size) << e.MapId;
        EXPECT_EQ(row.at("ATTRIB"), e.Attrib) << e.MapId;
        EXPECT_EQ(row.at("GRPID"), "0") << e.MapId;
        EXPECT_EQ(row.at("CLCGRD"), "1") << e.MapId;
        if (e.MapId > kVersion) {
            EXPECT_EQ(row.at("MAPTYPE"), "2") << e.MapId;
            EXPECT_EQ(row.at("PARENTID"), std::to_string(kVersion)) << e.MapId;
        }
    }

    // The version was not locked: its own method data is locked as its final state.
    const TRowText split = Model(kFromVersion);
    // With the version unlocked, the lock user and reason are texts the step writes itself; a
    // later test shows they come from a locked version instead.
    EXPECT_EQ(split.at("LOCKED"), "1");
    EXPECT_EQ(split.at("LOCKBY"), "ZantorNois");
    EXPECT_EQ(split.at("LOCKRS"), "ZantorNoise50 update");
    // A variant's model is made unlocked, with an empty lock user.
    EXPECT_EQ(Model(kA514).at("LOCKED"), "0");
    EXPECT_EQ(Model(kA514).at("LOCKBY"), "");

    // An area's empty date arrives as day 0; a version's stays empty.
    auto map = OpenRead("MAP");
    // LOCKDATE is checked on the open table, where IsNull tells a null date apart from day 0.
    ASSERT_TRUE(map->FindKey({kArea}));
    EXPECT_FALSE(map->FieldByName("LOCKDATE").IsNull());
    EXPECT_EQ(map->FieldByName("LOCKDATE").AsDateTime(), 0.0);
    ASSERT_TRUE(map->FindKey({kVersion}));
    EXPECT_TRUE(map->FieldByName("LOCKDATE").IsNull());
    ASSERT_TRUE(map->FindKey({kFromVersion}));
    // The split model is stamped with today's date: the day part of the local time, with no
    // fraction of the day.
    EXPECT_EQ(map->FieldByName("LOCKDATE").AsDateTime(), std::floor(plat::LocalDateTimeNow()));

    // Every table the step rewrites must have the 1012 layout and leave no files of its temporary
    // copy behind.
    for (const char* name :
         {"OPENMAP", "MAP", "MAPGRP", "MAPCAT", "CONTROL", "MAPELM", "MAPATTR", "ATTRIBS", "LINKS",
          "NOTRANS", "ALLTRANS", "TRANS", "PERIOD", "MEASRMNT"}) {
        ExpectLayout(name, 1012);
        EXPECT_TRUE(FilesStartingWith(TempTableName(name) + ".").empty()) << name;
    }
    // The step removes these tables; none of them may remain at 1012.
    for (const char* gone : {"CALCSPEC", "RESSD", "RESGD", "RESSO", "RESGO"})
        EXPECT_FALSE(TableExists(gone)) << gone;
}

TEST_F(Step1012, RowsOfAModelAndMethodGoToItsNewModel) {
    RunStep(1011);
    using C = TMethodSplitContent;
    const auto attr = Rows("MAPATTR");
    // Each attribute link goes to the model made for its model and method: the version's link to
    // 5, A's links to 6 and 7, and B's 514 link to 8.
    EXPECT_EQ(Column(attr, "MAPID"), Texts({kFromVersion, kA514, kA514, kA1282, kB514}));
    EXPECT_EQ(Column(attr, "ELMID"),
              Texts({C::kBuilding, C::kBuilding, C::kGrid, C::kBuilding, C::kRoad}));
    EXPECT_EQ(Column(attr, "ATTRIBID"), Texts({C::kHourAttrib, C::kHourAttrib, C::kHourAttrib,
                                               C::kMethod1282Attrib, C::kVariantBAttrib}));
    // LINKS rows go to A's 514 model and to B's 770 model, the pair that only an element link
    // names.
    EXPECT_EQ(Column(Rows("LINKS"), "MAPID"), Texts({kA514, kB770}));
    // The area stays itself under both methods: its second, equal open entry is
    // discarded as a key violation and the copy goes on.
    EXPECT_EQ(Column(Rows("OPENMAP"), "MAPID"), Texts({kArea, kA1282}));
    // NOTRANS, ALLTRANS and TRANS rows follow their pair the same way, to 6, 7 and 8.
    EXPECT_EQ(Column(Rows("NOTRANS"), "MAPID"), Texts({kA514}));
    EXPECT_EQ(Column(Rows("ALLTRANS"), "MAPID"), Texts({kA1282}));
    const auto trans = Rows("TRANS");
    ASSERT_EQ(trans.size(), 1u);
    EXPECT_EQ(trans[0].at("MAPID"), std::to_string(kB514));
    EXPECT_EQ(trans[0].at("F500"), "4200");
    EXPECT_EQ(trans[0].at("F31"), "0");
    EXPECT_EQ(trans[0].at("CORRECT"), "3");
}

TEST_F(Step1012, RowsOfAModelAreCopiedToEachOfItsNewModels) {
    RunStep(1011);
    using C = TMethodSplitContent;
    const auto elements = Rows("MAPELM");
    // Rows that name only a model are copied once for each new model of it, so variant A's two
    // elements appear under both 6 and 7.
    EXPECT_EQ(Column(elements, "MAPID"), Texts({kA514, kA514, kA1282, kA1282}));
    // The grid loses its group, the building keeps it.
    EXPECT_EQ(Column(elements, "ELMID"), Texts({C::kBuilding, C::kGrid, C::kBuilding, C::kGrid}));
    EXPECT_EQ(Column(elements, "GROUPID"), Texts({5, 0, 5, 0}));
    // A row of a model that MAP does not know stays under its model.
    const auto groups = Rows("MAPGRP");
    // Groups go to both of A's models with their memo; the row of the unknown model keeps its
    // model id.
    EXPECT_EQ(Column(groups, "MAPID"), Texts({kA514, kA1282, C::kUnknownModel}));
    EXPECT_EQ(Column(groups, "MEMO"), (std::vector<std::string>{"Groep", "Groep", ""}));
    EXPECT_EQ(Column(Rows("MAPCAT"), "MAPID"), Texts({kA514, kA1282}));
    // CONTROL and PERIOD rows are duplicated the same way, one copy per new model of A.
    EXPECT_EQ(Column(Rows("CONTROL"), "DBA_0"), Texts({250, 250}));
    EXPECT_EQ(Column(Rows("CONTROL"), "DESC"), (std::vector<std::string>{"Toets", "Toets"}));
    EXPECT_EQ(Column(Rows("PERIOD"), "LONGNAME"), (std::vector<std::string>{"Dag", "Dag"}));

    auto measurements = OpenRead("MEASRMNT");
    // There are two measurements, one per new model, each carrying the same level and description.
    ASSERT_EQ(measurements->RecordCount(), 2);
    for (measurements->First(); !measurements->Eof(); measurements->Next()) {
        EXPECT_EQ(measurements->FieldByName("F1000").AsInteger(), 6500);
        EXPECT_EQ(measurements->FieldByName("DESC").AsString(), "Meting");
        // An empty start arrives as day 0.
        EXPECT_FALSE(measurements->FieldByName("START").IsNull());
        EXPECT_EQ(measurements->FieldByName("START").AsDateTime(), 0.0);
    }
}

// ATTRIBS keeps its description, size and attribute bytes and gains LWBLOB, 89 int16 values in 178
// bytes; the table ends with three records.
TEST_F(Step1012, AttributeLevelsBecomeOneBlock) {
    RunStep(1011);
    auto attribs = OpenRead("ATTRIBS");
    ASSERT_TRUE(attribs->FindKey({TMethodSplitContent::kHourAttrib}));
    EXPECT_EQ(attribs->FieldByName("DESC").AsBlob(), "Weg 1");
    EXPECT_EQ(attribs->FieldByName("ATTRSIZE").AsInteger(), 2);
    EXPECT_EQ(attribs->FieldByName("ATTRBLOB").AsBlob(), "AB");
    const std::string block = attribs->FieldByName("LWBLOB").AsBlob();
    ASSERT_EQ(block.size(), 178u);
    // Value i is read from byte 2 * i in the host's byte order; indexes 0 to 23 hold one level per
    // hour.
    std::int16_t values[89];
    std::memcpy(values, block.data(), sizeof values);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(values[i], 100) << i;
    for (int i = 24; i < 29; ++i)
        EXPECT_EQ(values[i], 0) << "empty correction " << i;
    EXPECT_EQ(values[29], -31);  // F31 at offset 58
    EXPECT_EQ(values[34], 7000); // F1000 at offset 68
    EXPECT_EQ(values[37], 8000); // F8000
    // Every slot after F8000, which no old field fills, holds -20000.
    for (int i = 38; i < 89; ++i)
        EXPECT_EQ(values[i], -20000) << i;
    EXPECT_EQ(attribs->RecordCount(), 3);
}

// When the version was locked, the split model takes its lock flag, date, user and reason, as well
// as its description, memo, creator and X2; X1, never set, stays empty.
TEST_F(Step1012, ALockedVersionHandsItsLockDataOn) {
    testing50::SetModelFields(dir_.Path(), kVersion,
                              {{"LOCKED", 1},
                               {"LOCKDATE", 44000.0},
                               {"LOCKBY", std::string("jan")},
                               {"LOCKRS", std::string("Vastgesteld")},
                               {"MEMO", std::string("Notities")},
                               {"CREABY", std::string("kees")},
                               {"X2", 1500}});
    RunStep(1011);
    const TRowText split = Model(kFromVersion);
    EXPECT_EQ(split.at("DESC"), "Version");
    EXPECT_EQ(split.at("MEMO"), "Notities");
    EXPECT_EQ(split.at("CREABY"), "kees");
    EXPECT_EQ(split.at("X2"), "1500");
    EXPECT_EQ(split.at("X1"), "");
    EXPECT_EQ(split.at("LOCKED"), "1");
    EXPECT_EQ(split.at("LOCKBY"), "jan");
    EXPECT_EQ(split.at("LOCKRS"), "Vastgesteld");
    auto map = OpenRead("MAP");
    ASSERT_TRUE(map->FindKey({kFromVersion}));
    // The lock date comes over unchanged, not as today's date.
    EXPECT_EQ(map->FieldByName("LOCKDATE").AsDateTime(), 44000.0);
}

// CALCSPEC is recreated with the 1011 fields but only its primary index, so the step fails when it
// reads through the missing one.
TEST_F(Step1012, AFailureLeavesTheProjectAt1011) {
    // A specification table without the model-and-method index the step reads.
    static constexpr pdx::TIndexDefRec kPrimaryOnly[] = {
        {"CALCSPEC", "MAPID;METHODID", pdx::ixPrimary | pdx::ixUnique}};
    const TTableLayout* calcSpec = LayoutAt("CALCSPEC", 1011);
    pdx::TTable table;
    table.SetDatabaseName(dir_.Path());
    table.SetTableName("CALCSPEC");
    pdx::CreateTableFromDefs(table, calcSpec->Fields, kPrimaryOnly);

    // The engine error comes out of the step, and the project must look as before: version 1011,
    // the 1011 MAP layout, the 4 old models and 5 attribute links, and no temporary table files.
    EXPECT_THROW(RunStep(1011), pdx::EDBEngineError);
    EXPECT_EQ(DataVersion(), 1011);
    ExpectLayout("MAP", 1011);
    EXPECT_EQ(Rows("MAP").size(), 4u);
    EXPECT_EQ(Rows("MAPATTR").size(), 5u);
    for (const char* name : {"OPENMAP", "MAP", "MAPATTR", "ATTRIBS", "MEASRMNT"})
        EXPECT_TRUE(FilesStartingWith(TempTableName(name) + ".").empty()) << name;
}

// Print files are named by an 8-digit model id and an extension of P and two digits; the step
// gives each file of a split variant to every new model of it.
TEST_F(Step1012, PrintFilesFollowTheirVariantToItsNewModels) {
    const std::map<std::string, std::string> before = {{"00000002.P01", "version"},
                                                       {"00000003.P01", "A first"},
                                                       {"00000003.p02", "A second"},
                                                       {"00000004.P01", "B first"},
                                                       {"00000008.P01", "left by another model"}};
    for (const auto& [name, bytes] : before)
        WriteFileBytes(dir_ / name, bytes);
    // Variant 3's two files move to model 6 and are copied to 7 under the same numbers; variant
    // 4's P01 goes to model 8 as P02 because 00000008.P01 is taken, and to model 9 as P01, while
    // the version's file stays.
    RunStep(1011);

    std::map<std::string, std::string> after;
    for (const auto& entry : plat::ListFolder(dir_.Path(), "0000000?.p??"))
        after[entry.Name] = ReadFileBytes(dir_ / entry.Name);
    EXPECT_EQ(after, (std::map<std::string, std::string>{
                         {"00000002.P01", "version"},
                         {"00000006.P01", "A first"},
                         {"00000006.p02", "A second"},
                         {"00000007.P01", "A first"},
                         {"00000007.p02", "A second"},
                         {"00000008.P01", "left by another model"},
                         {"00000008.P02", "B first"},
                         {"00000009.P01", "B first"},
                     }));
    std::vector<std::string> moved;
    // Only the print-file lines are kept; for each file, the move to the first model comes before
    // the copy to the second.
    for (const std::string& line : database_.RunLog.Lines())
        if (line.starts_with("Print file "))
            moved.push_back(line);
    EXPECT_EQ(moved, (std::vector<std::string>{
                         "Print file 00000003.P01 of variant 3 moved to model 6 as 00000006.P01",
                         "Print file 00000003.P01 of variant 3 copied to model 7 as 00000007.P01",
                         "Print file 00000003.p02 of variant 3 moved to model 6 as 00000006.p02",
                         "Print file 00000003.p02 of variant 3 copied to model 7 as 00000007.p02",
                         "Print file 00000004.P01 of variant 4 moved to model 8 as 00000008.P02",
                         "Print file 00000004.P01 of variant 4 copied to model 9 as 00000009.P01",
                     }));
}

// A new model whose print-file names from the file's own on are all taken
// goes without the file, and the run log says so; the other model takes it.
TEST_F(Step1012, APrintFileWithoutAFreeNameIsNoted) {
    // Variant 4 has P98, and model 8 already has P98 and p99, so no number from 98 upward is free
    // there, while model 9 still gets the file.
    WriteFileBytes(dir_ / "00000004.P98", "B");
    for (const char* taken : {"00000008.P98", "00000008.p99"})
        WriteFileBytes(dir_ / taken, "left by another model");
    RunStep(1011);

    // The variant's own file is gone even though one of its new models went without it.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "00000004.P98"));
    EXPECT_EQ(ReadFileBytes(dir_ / "00000009.P98"), "B");
    // The file that was already there is not overwritten.
    EXPECT_EQ(ReadFileBytes(dir_ / "00000008.p99"), "left by another model");
    const std::vector<std::string> lines = database_.RunLog.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Print file 00000004.P98 of variant 4 not given to model 8: no print file "
                        "name of it is free"),
              lines.end());
}

// Models 20 and 21 raise the highest old id to 21, so new models count from 22: 22 for the version
// pair, 23 and 24 for A, 25 for B's 514 and 26 for B's 770, the id the log line below names.
TEST_F(Step1012, WhatFindsNoPlaceIsNotedInTheRunLog) {
    using testing50::AppendRows;
    // Model 20 has kind 5, and model 21 is a variant placed under the area, not under a version.
    AppendRows(dir_.Path(), "MAP",
               {{{"MAPID", 20}, {"PARENTID", kVersion}, {"MAPTYPE", 5}},
                {{"MAPID", 21}, {"PARENTID", kArea}, {"MAPTYPE", 2}}});
    // The area keeps its id under both methods: the second link of each
    // element finds its key taken.
    AppendRows(dir_.Path(), "MAPATTR",
               {{{"MAPID", kArea}, {"ELMID", 30}, {"METHODID", 514}, {"ATTRIBID", 0}},
                {{"MAPID", kArea}, {"ELMID", 30}, {"METHODID", 1282}, {"ATTRIBID", 0}}});
    AppendRows(
        dir_.Path(), "LINKS",
        {{{"MAPID", kArea}, {"METHODID", 514}, {"ELMID", 30}, {"INDEX", 0}, {"LINKID", 31}},
         {{"MAPID", kArea}, {"METHODID", 1282}, {"ELMID", 30}, {"INDEX", 0}, {"LINKID", 32}}});
    RunStep(1011);
    // The log must hold exactly these lines, in this order, and no others.
    EXPECT_EQ(database_.RunLog.Lines(),
              (std::vector<std::string>{
                  "Model 20 not carried over: its kind 5 is no area, version or variant",
                  "Variant 21 not carried over: model 1 above it is no version",
                  "Model 26 made from variant 4 for method 770, which only an element link names",
                  "The attribute link of element 30 of model 1 and method 1282 left out: the "
                  "model made for them holds it from another method",
                  "Link 0 of element 30 of model 1 and method 1282 left out: the model made for "
                  "them holds it from another method",
              }));
}

// The models made for a pair that no attribute link names, only an
// open-model row or an element link, are the step's choice: the run log
// names each.
TEST_F(Step1012, ModelsMadeWithoutAttributeLinksAreNoted) {
    // An open-model row for variant 3 and method 1538 makes a pair that no attribute link names;
    // it takes id 9, and B's 770 pair moves up to 10, so pairs from open-model rows are numbered
    // before those only an element link names.
    testing50::AppendRows(dir_.Path(), "OPENMAP",
                          {{{"MAPID", 3},
                            {"METHODID", 1538},
                            {"USERNAME", std::string("piet")},
                            {"MACHINE", std::string("PC1")},
                            {"DATETIME", 44000.0},
                            {"OPENTYPE", 1}}});
    RunStep(1011);

    std::map<std::string, std::string> methods;
    for (const TRowText& row : Rows("MAP"))
        methods[row.at("MAPID")] = row.at("METHODID");
    EXPECT_EQ(methods["9"], "1538");
    EXPECT_EQ(methods["10"], "770");
    const std::vector<std::string> lines = database_.RunLog.Lines();
    for (const char* line :
         {"Model 9 made from variant 3 for method 1538, which only an open-model row names",
          "Model 10 made from variant 4 for method 770, which only an element link names"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

// Links of a model that no new model takes are left out as each row comes,
// with the row's own numbers in the line, and the rows after them go over.
TEST_F(Step1012, LinksWithoutAModelAreNotedAndPassedOver) {
    using testing50::AppendRows;
    // No model 0 exists, so no model is made for either added row; both rows are logged and
    // dropped while the other rows are still copied.
    AppendRows(dir_.Path(), "MAPATTR",
               {{{"MAPID", 0}, {"ELMID", 40}, {"METHODID", 514}, {"ATTRIBID", 0}}});
    AppendRows(dir_.Path(), "LINKS",
               {{{"MAPID", 0}, {"METHODID", 514}, {"ELMID", 40}, {"INDEX", 2}, {"LINKID", 41}}});
    RunStep(1011);
    const std::vector<std::string> lines = database_.RunLog.Lines();
    for (const char* line :
         {"The attribute link of element 40 of model 0 and method 514 left out: no model was "
          "made for them",
          "Link 2 of element 40 of model 0 and method 514 left out: no model was made for them"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    // The counts equal those of the base content, so every base row arrived and only the added
    // rows were left out.
    EXPECT_EQ(Rows("MAPATTR").size(), 5u);
    EXPECT_EQ(Rows("LINKS").size(), 2u);
}

TEST_F(Step1012, AVariantThatNothingNamesBecomesAModelWithItsRows) {
    // Variant 5 is the last new model: after the version's pair, the three
    // pairs of attribute links and B's pair that an element link names.
    constexpr std::int32_t kUnnamed = 5;
    // With old ids up to 5, new models count from 6: 6 for the version pair, 7 to 9 for the
    // attribute-link pairs, 10 for B's 770 and 11 for the unnamed variant.
    constexpr std::int32_t kCarried = 11;
    struct TCase {
        const char* Name;
        bool Specified; // a calculation specification of method 1282
        const char* Method;
        const char* Size;
        const char* How;
    };
    const TCase cases[] = {
        {"its specification's method", true, "1282", "3", "the method of its calculation"},
        // The version's attribute links are of method 514 alone.
        {"its version's method", false, "514", "0", "the method of its version"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case builds its own project in its own scratch folder, because the variant and the
        // specification must exist before the step runs.
        TScratchDir dir("dbup-1012");
        testing50::AddMethodSplitContent(
            dir.Path(), testing50::MakeProjectAtVersion(dir.Path(), 1011, {{514, 1282}}));
        testing50::AddUnnamedVariant(dir.Path(), kUnnamed, kVersion);
        // With a specification of method 1282, the variant takes that method and the
        // specification's size 3; without one, it takes the version's 514 and size 0.
        if (c.Specified)
            testing50::AppendRows(dir.Path(), "CALCSPEC",
                                  {{{"MAPID", kUnnamed},
                                    {"METHODID", 1282},
                                    {"SIZE", 3},
                                    {"ATTRIB", std::string("ABC")}}});
        const std::vector<std::string> log =
            dbup50::testing::RunStepOn(dir.Path(), dbup50::UpdateTo1012);

        const auto models = testing50::ReadRows(dir.Path(), "MAP");
        ASSERT_EQ(models.back().at("MAPID"), std::to_string(kCarried));
        EXPECT_EQ(models.back().at("METHODID"), c.Method);
        EXPECT_EQ(models.back().at("MAPTYPE"), "2");
        EXPECT_EQ(models.back().at("PARENTID"), std::to_string(kVersion));
        EXPECT_EQ(models.back().at("DESC"), "Variant 5");
        EXPECT_EQ(models.back().at("SIZE"), c.Size);
        // The variant's group, period and measurement rows move to id 11, and none stays under 5.
        for (const char* table : {"MAPGRP", "PERIOD", "MEASRMNT"}) {
            std::vector<std::string> owners;
            for (const TRowText& row : testing50::ReadRows(dir.Path(), table))
                if (row.at("MAPID") == "5" || row.at("MAPID") == "11")
                    owners.push_back(row.at("MAPID"));
            EXPECT_EQ(owners, std::vector<std::string>{"11"}) << table;
        }
        // The log line starts with "Variant 5," and states how its method was chosen.
        const auto line = std::find_if(log.begin(), log.end(), [](const std::string& text) {
            return text.starts_with("Variant 5,");
        });
        ASSERT_NE(line, log.end());
        EXPECT_NE(line->find(c.How), std::string::npos) << *line;
    }
}

// A variant that nothing names takes the method of its version, else the
// project's only method; where the variants take two methods equally often
// and its version none, no method can be told: the variant is left out and
// named, and the step goes on.
TEST_F(Step1012, AVariantThatNothingNamesTakesItsVersionsMethodOrIsLeftOut) {
    struct TCase {
        const char* Name;
        std::vector<std::int32_t> Named; // the methods of the variants that buildings name
        std::optional<std::int32_t> VersionMethod; // a building of the version's own
        std::optional<std::int32_t> Method;        // the method the variant takes
        const char* How;
    };
    const TCase cases[] = {
        {"its version's method", {}, 514, 514, "514, the method of its version"},
        {"its version's over the usual", {1282, 1282}, 770, 770, "770, the method of its version"},
        {"the method most variants take",
         {514, 514, 1282},
         std::nullopt,
         514,
         "514, the method most variants take"},
        {"the project's only method",
         {1282},
         std::nullopt,
         1282,
         "1282, the only method of the project"},
        {"no method anywhere", {}, std::nullopt, std::nullopt, "not carried over"},
        {"two methods taken equally often",
         {514, 1282},
         std::nullopt,
         std::nullopt,
         "not carried over"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TScratchDir dir("dbup-1012");
        testing50::TVersionProjectOptions options;
        // There is one variant per named method, plus one more, the last, that no building names.
        options.VariantMethods.assign(c.Named.size() + 1, 0);
        const auto made = testing50::MakeProjectAtVersion(dir.Path(), 1011, options);
        std::vector<testing50::TBuilding1011> buildings;
        // Each named variant gets a building of its method, with ids from 10 upward; a version
        // building, id 20, gives the version a method of its own.
        for (std::size_t i = 0; i < c.Named.size(); ++i)
            buildings.push_back(
                {made.VariantIds[i], static_cast<std::int32_t>(10 + i), c.Named[i]});
        if (c.VersionMethod)
            buildings.push_back({made.VersionId, 20, *c.VersionMethod});
        if (!buildings.empty())
            testing50::AddBuildings1011(dir.Path(), buildings);
        const std::int32_t unnamed = made.VariantIds.back();
        // The description has bytes above 127; the log line expected below holds different bytes
        // for it, so the log does not copy the stored text byte for byte.
        testing50::SetModelFields(dir.Path(), unnamed,
                                  {{"DESC", std::string("Geluidsscherm \xE9\xE9n")}});

        const std::vector<std::string> log =
            dbup50::testing::RunStepOn(dir.Path(), dbup50::UpdateTo1012);

        // The step finishes at 1012 even when the variant is left out.
        EXPECT_EQ(testing50::ReadRows(dir.Path(), "DBID").at(0).at("DBVRS"), "1012");
        std::vector<std::string> methods; // of the variants below the version named as it
        for (const TRowText& row : testing50::ReadRows(dir.Path(), "MAP"))
            if (row.at("DESC") == "Geluidsscherm \xE9\xE9n")
                methods.push_back(row.at("METHODID"));
        // Either exactly one row with the variant's description carries the chosen method, or no
        // such row exists.
        EXPECT_EQ(methods, c.Method ? std::vector<std::string>{std::to_string(*c.Method)}
                                    : std::vector<std::string>{});
        const std::string variant = "Variant " + std::to_string(unnamed);
        // The chosen-method line follows the name with a comma; the left-out line follows it with
        // a space and the description in parentheses.
        const auto line = std::find_if(log.begin(), log.end(), [&](const std::string& text) {
            return text.starts_with(variant + ",") || text.starts_with(variant + " ");
        });
        ASSERT_NE(line, log.end());
        EXPECT_NE(line->find(c.How), std::string::npos) << *line;
        if (!c.Method) {
            EXPECT_EQ(*line, variant + " (Geluidsscherm \xC3\xA9\xC3\xA9n) not carried over: no "
                                       "element names it and no method of it can be told");
        }
    }
}

// Fill keeps one entry per distinct model and method pair, so the repeated (12, 5) leaves four
// entries.
TEST(MapMethodRegister, RoutesByModelAndMethod) {
    TMapMethodRegister reg;
    reg.Fill({{12, 5}, {1, 514}, {12, 5}, {7, 1282}, {7, 514}});
    ASSERT_EQ(reg.Entries().size(), 4u);
    // Find returns the entry to edit; model 7's two pairs get new models 41 and 42, while model
    // 12's pair keeps no new model.
    reg.Find(7, 514)->NewMapId = 41;
    reg.Find(7, 1282)->NewMapId = 42;

    // A model's targets are the new models of its pairs, and a model with no pairs targets only
    // itself.
    EXPECT_EQ(reg.TargetMaps(7), (std::vector<std::int32_t>{41, 42}));
    EXPECT_EQ(reg.TargetMap(7, 514), 41);
    // Model 12's key does not belong to model 1 or 2.
    EXPECT_EQ(reg.TargetMaps(1), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(reg.TargetMaps(2), (std::vector<std::int32_t>{2}));
    // Model 1 has only the pair (1, 514), so its method 5 is no known pair and gives -1.
    EXPECT_EQ(reg.TargetMap(1, 5), -1);
    // A pair without a new model stays with its model; an unknown pair has none.
    EXPECT_EQ(reg.TargetMap(12, 5), 12);
    EXPECT_EQ(reg.TargetMaps(12), (std::vector<std::int32_t>{12}));
    EXPECT_EQ(reg.TargetMap(7, 770), -1);
}

} // namespace
