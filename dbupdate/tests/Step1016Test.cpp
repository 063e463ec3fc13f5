// The step from data version 1015 to 1016 on projects at 1015: the new
// layouts, receivers turned into compounds with a receiver point, road
// surfaces, calculation specifications and attribute blocks, the results
// that no longer hold, a working copy's archive left alone, and a failure
// that leaves the project as it was.
#include "UpdateTestSupport.h"
#include <ByteImage.h>
#include <FileBytes.h>
#include <ScratchDir.h>
#include <dbup/Catalogue.h>
#include <dbup/Db_UpdUtils.h>
#include <dbup/UpdateTo1016.h>
#include <plat/ScopeExit.h>
#include <plat/ui/Headless.h>
#include <qarn/DataVersions.h>
#include <testing/ProjectAtVersion.h>
#include <testing/TableRows.h>
#include <testing/VersionContent1016.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

namespace fs = std::filesystem;
using namespace dbup50;
using testing50::ReadRows;
using testing50::TElement1015;
using testing50::TRowText;

// These are the fourteen tables that the first test checks against their 1016 layout and for
// leftover temporary tables.
constexpr const char* kTables[] = {"MAP",     "ELEMENT", "MAPELM", "GEO",   "PNT",
                                   "MAPATTR", "ATTRIBS", "LINKS",  "TRANS", "RESSD",
                                   "RESSO",   "RESGD",   "RESGO",  "MAPMET"};

// The rows of rows whose fields have the given texts.
std::vector<TRowText> RowsWhere(const std::vector<TRowText>& rows, const TRowText& match) {
    // A row matches only if every field in match has exactly that text. row.at throws
    // std::out_of_range when a match field is missing from the row. An empty match selects every
    // row.
    std::vector<TRowText> found;
    for (const TRowText& row : rows) {
        bool all = true;
        for (const auto& [field, text] : match)
            all = all && row.at(field) == text;
        if (all)
            found.push_back(row);
    }
    return found;
}

TRowText OneRow(const fs::path& folder, const std::string& table, const TRowText& match) {
    // Records a failure unless exactly one row matches. With no match it returns an empty row, so
    // a following at() throws and ends the test. With several matches it returns the first.
    const std::vector<TRowText> found = RowsWhere(ReadRows(folder, table), match);
    EXPECT_EQ(found.size(), 1u) << table;
    return found.empty() ? TRowText{} : found.front();
}

std::string Int32Bytes(std::int32_t value) {
    // Returns the four bytes that the receiver blocks start with, as the 24-byte blocks (4 + 20
    // zero bytes) in the tests show.
    return ByteImage().Int(value).Bytes();
}

// A road block of 263 bytes that refers to surface.
std::string RoadBlock(std::int32_t surface) {
    // The block is filled with 0x01, so blocks differ only in the surface number, copied in native
    // byte order to offsets 3 to 6.
    std::string block(263, '\x01');
    std::memcpy(block.data() + 3, &surface, 4);
    return block;
}

std::string BuildingBlock(double limit) {
    // Writes nine doubles of 1.5, then limit, then one byte 1. The tests expect the step to change
    // at most the limit, for example 3.0 becoming 2.0.
    ByteImage image;
    for (int i = 0; i < 9; ++i)
        image.Dbl(1.5);
    return image.Dbl(limit).Byte(1).Bytes();
}

std::string Doubles(std::initializer_list<double> values) {
    ByteImage image;
    for (double value : values)
        image.Dbl(value);
    return image.Bytes();
}

class Step1016 : public ::testing::Test {
protected:
    // Variants 3 to 7 with the methods 257, 258, 259, 514 and 257.
    void Make(const fs::path& folder) {
        testing50::MakeProjectAtVersion(folder, 1015, {{257, 258, 259, 514, 257}});
    }

    // Run sets the path, locks the tables, and frees them on every exit, including when
    // UpdateTo1016 throws. ASSERT_TRUE returns only from Run, so a failed lock skips the step
    // without ending the calling test.
    void Run(const fs::path& folder) {
        SetProjectPath(database_, folder);
        ASSERT_TRUE(LockTables(database_));
        const auto freeTables = plat::OnScopeExit([this] { FreeTableList(database_); });
        UpdateTo1016(folder, *database_.TableList);
    }

    static void AddResult(const fs::path& folder, std::int32_t mapId, std::int32_t recId,
                          std::int32_t srcId) {
        // Adds one TRANS row per call. The tests read RECID and MAPID back to see which results
        // the step moved, kept or dropped.
        testing50::AppendRows(
            folder, "TRANS",
            {{{"MAPID", mapId}, {"RECID", recId}, {"SRCID", srcId}, {"F31", 4321}}});
    }

    // Member order matters. installed_ is built after presenter_ and destroyed before it, and
    // running_ takes database_, which therefore must be declared first.
    TScratchDir dir_{"dbup-1016"};
    plat::ui::TScriptedMessagePresenter presenter_;
    plat::ui::TScopedMessagePresenter installed_{presenter_};
    TZantorDatabase database_;
    TRunningUpdate running_{database_};
};

// With no elements, every listed table must have the 1016 fields by name and position and the same
// number of indexes. The MAPMET and MAP rows stay, and no temporary tables remain.
TEST_F(Step1016, ProjectWithoutElementsGetsTheNewLayouts) {
    Make(dir_.Path());
    testing50::SetIdentity1015(dir_.Path(), 5);
    testing50::AppendRows(dir_.Path(), "MAPMET",
                          {{{"MAPID", 3}, {"TYPEID", 2}, {"SIZE", 4}, {"INFO", "abcd"}}});
    Run(dir_.Path());

    for (const char* name : kTables) {
        const TTableLayout* layout = LayoutAt(name, 1016);
        pdx::TTable table;
        table.SetDatabaseName(dir_.Path());
        table.SetTableName(name);
        table.SetReadOnly(true);
        table.Open();
        ASSERT_EQ(table.FieldCount(), static_cast<int>(layout->Fields.size())) << name;
        for (std::size_t i = 0; i < layout->Fields.size(); ++i)
            EXPECT_EQ(table.Fields(static_cast<int>(i)).FieldName(), layout->Fields[i].Name);
        std::vector<std::string> indexes;
        for (const pdx::TIndexDef& index : table.IndexDefinitions())
            indexes.push_back(index.Name);
        EXPECT_EQ(indexes.size(), layout->Indexes.size()) << name;
    }
    // SetIdentity1015 stored 5. With no elements the lowest id counts as 0, so LASTCOMP lands at
    // -1, the smaller of 5 and 0 − 1.
    const TRowText dbid = ReadRows(dir_.Path(), "DBID").at(0);
    EXPECT_EQ(dbid.at("DBVRS"), "1016");
    EXPECT_EQ(dbid.at("LASTCOMP"), "-1") << "an empty MAPELM counts as lowest id 0";
    EXPECT_EQ(ReadRows(dir_.Path(), "MAPMET"),
              (std::vector<TRowText>{
                  {{"MAPID", "3"}, {"TYPEID", "2"}, {"SIZE", "4"}, {"INFO", "abcd"}}}));
    EXPECT_EQ(ReadRows(dir_.Path(), "MAP").size(), 7u);
    for (const char* name : kTables)
        EXPECT_TRUE(ListTableFiles(dir_.Path(), TempTableName(name)).empty()) << name;
}

// Receiver 12 appears in models 3 and 4 with one shared attribute record. It gets a single
// receiver point, element -6, which the compound in each model refers to.
TEST_F(Step1016, ReceiverInTwoModelsGetsOneReceiverPoint) {
    const fs::path p = dir_.Path();
    Make(p);
    testing50::AddElements1015(
        p, {{.ElmId = 12,
             .Type = 700,
             .Maps = {3, 4},
             .AttribId = 5,
             .ShortName = "Receiver12",
             .X = 1000,
             .Y = 2000,
             .H = 150},
            {.ElmId = 20, .Type = 200, .Maps = {3}, .AttribId = 6, .ShortName = "Source"},
            // No attribute link: stays a compound without components.
            {.ElmId = 30, .Type = 700, .Maps = {3}, .ShortName = "Bare"}});
    testing50::AddAttribute1015(p, 5, "receiver");
    testing50::AddAttribute1015(p, 6, "source");
    testing50::AppendRows(p, "LINKS",
                          {{{"MAPID", 3}, {"ELMID", 12}, {"INDEX", 0}, {"LINKID", 20}}});
    AddResult(p, 3, 12, 20);
    AddResult(p, 3, 0, 20);
    AddResult(p, 3, 30, 20);
    Run(p);

    // The point takes over the receiver's names, external code and database id. The receiver keeps
    // its id but loses EXTERNAL and DBASEID.
    const TRowText point = OneRow(p, "ELEMENT", {{"ELMID", "-6"}});
    EXPECT_EQ(point.at("SHNAME"), "Receiver12") << "the name keeps its first 10 characters";
    EXPECT_EQ(point.at("LGNAME"), "Long Receiver12");
    EXPECT_EQ(point.at("EXTERNAL"), "EXT12");
    EXPECT_EQ(point.at("DBASEID"), "77");
    EXPECT_EQ(point.at("ORGELMID"), "0");
    const TRowText receiver = OneRow(p, "ELEMENT", {{"ELMID", "12"}});
    EXPECT_EQ(receiver.at("EXTERNAL"), "");
    EXPECT_EQ(receiver.at("DBASEID"), "0");
    EXPECT_EQ(receiver.at("ORGELMID"), "0");
    // There are four elements: the three added plus one point shared by both models, not one point
    // per model.
    EXPECT_EQ(ReadRows(p, "ELEMENT").size(), 4u);

    // In each model, receiver 12 becomes a type-2000 compound with COMPTOT 6. Its component -6 has
    // type 2100, a one-node geometry at the receiver's X, Y and H, and an empty attribute block.
    for (const char* model : {"3", "4"}) {
        const TRowText compound = OneRow(p, "MAPELM", {{"MAPID", model}, {"ELMID", "12"}});
        EXPECT_EQ(compound.at("ELMTYPE"), "2000");
        EXPECT_EQ(compound.at("COMPTOT"), "6");
        const TRowText kid = OneRow(p, "MAPELM", {{"MAPID", model}, {"ELMID", "-6"}});
        EXPECT_EQ(kid.at("ELMTYPE"), "2100");
        EXPECT_EQ(kid.at("COMPID"), "12");
        EXPECT_EQ(kid.at("COMPCNT"), "0");
        EXPECT_EQ(kid.at("COMPTOT"), "0");
        EXPECT_EQ(kid.at("GROUPID"), "4");
        EXPECT_EQ(OneRow(p, "GEO", {{"GEOID", kid.at("GEOID")}}).at("SHAPE"), "1");
        const TRowText node = OneRow(p, "PNT", {{"GEOID", kid.at("GEOID")}});
        EXPECT_EQ(node.at("X"), "1000");
        EXPECT_EQ(node.at("Y"), "2000");
        EXPECT_EQ(node.at("H"), "150");
        const TRowText kidAttr = OneRow(p, "MAPATTR", {{"MAPID", model}, {"ELMID", "-6"}});
        EXPECT_EQ(OneRow(p, "ATTRIBS", {{"ATTRIBID", kidAttr.at("ATTRIBID")}}).at("ATTRSIZE"), "0");
        // Both models used record 5: each receiver now has its own.
        const TRowText attr = OneRow(p, "MAPATTR", {{"MAPID", model}, {"ELMID", "12"}});
        const TRowText block = OneRow(p, "ATTRIBS", {{"ATTRIBID", attr.at("ATTRIBID")}});
        EXPECT_EQ(block.at("ATTRSIZE"), "24");
        // The block is 24 bytes: the receiver's H (150) as four bytes, followed by 20 zero bytes.
        EXPECT_EQ(block.at("ATTRBLOB"), Int32Bytes(150) + std::string(20, '\0'));
        EXPECT_EQ(block.at("DESC"), "Attribute 5");
    }
    // Different record ids show that the shared record was split, so the two compounds no longer
    // use one record.
    EXPECT_NE(OneRow(p, "MAPATTR", {{"MAPID", "3"}, {"ELMID", "12"}}).at("ATTRIBID"),
              OneRow(p, "MAPATTR", {{"MAPID", "4"}, {"ELMID", "12"}}).at("ATTRIBID"));
    // The source's record 6 is left as it was.
    EXPECT_EQ(OneRow(p, "ATTRIBS", {{"ATTRIBID", "6"}}).at("ATTRBLOB"), "source");
    // The receiver's link to source 20 is copied to the point, and the original link stays.
    OneRow(p, "LINKS", {{"MAPID", "3"}, {"ELMID", "-6"}, {"INDEX", "0"}, {"LINKID", "20"}});
    OneRow(p, "LINKS", {{"MAPID", "3"}, {"ELMID", "12"}, {"INDEX", "0"}, {"LINKID", "20"}});

    // Element 30 has no attribute link. It still becomes a compound with COMPTOT 6, but it gets no
    // component and is named once in the run log.
    const TRowText bare = OneRow(p, "MAPELM", {{"ELMID", "30"}});
    EXPECT_EQ(bare.at("ELMTYPE"), "2000");
    EXPECT_EQ(bare.at("COMPTOT"), "6");
    EXPECT_TRUE(RowsWhere(ReadRows(p, "MAPELM"), {{"COMPID", "30"}}).empty());
    EXPECT_EQ(database_.RunLog.Lines(),
              std::vector<std::string>{"Receiver 30 of model 3 got no receiver point: it lacks "
                                       "its first node, its attribute link or its element row"});

    // Receiver 12's result now belongs to its point -6, while the rows of record 0 and of the bare
    // receiver 30 stay. Read in key order, RECID -6 comes first.
    std::vector<std::string> recIds;
    for (const TRowText& row : ReadRows(p, "TRANS"))
        recIds.push_back(row.at("RECID"));
    EXPECT_EQ(recIds, (std::vector<std::string>{"-6", "0", "30"}));
    // LASTCOMP ends at the last point id handed out.
    const TRowText dbid = ReadRows(p, "DBID").at(0);
    EXPECT_EQ(dbid.at("LASTCOMP"), "-6");
    EXPECT_EQ(dbid.at("DBVRS"), "1016");
}

// All four expected ids fit one rule: take the smaller of LASTCOMP and the lowest element id minus
// 1, and the first point lands 6 below it. For example, 10 and 5 give min(10, 4) = 4 and then -2,
// while 0 and -9 give min(0, -10) = -10 and then -16.
TEST_F(Step1016, CounterStartsBelowTheLowestElementAndTheStoredCounter) {
    struct TCase {
        std::int32_t LastComp;
        std::int32_t LowestId;
        const char* FirstPoint;
    };
    for (const TCase& c :
         {TCase{10, 5, "-2"}, TCase{0, 1, "-6"}, TCase{-20, 3, "-26"}, TCase{0, -9, "-16"}}) {
        // Each case gets a fresh folder. The fixture's database_ is reused, and Run points it at
        // the new path.
        TScratchDir dir("dbup-1016-counter");
        Make(dir.Path());
        testing50::SetIdentity1015(dir.Path(), c.LastComp);
        testing50::AddElements1015(
            dir.Path(), {{.ElmId = c.LowestId, .Type = 200, .Maps = {3}, .ShortName = "Low"},
                         {.ElmId = 40, .Type = 700, .Maps = {3}, .AttribId = 1, .ShortName = "R"}});
        testing50::AddAttribute1015(dir.Path(), 1, "r");
        Run(dir.Path());
        EXPECT_EQ(OneRow(dir.Path(), "MAPELM", {{"COMPID", "40"}}).at("ELMID"), c.FirstPoint)
            << c.LastComp << " " << c.LowestId;
        EXPECT_EQ(ReadRows(dir.Path(), "DBID").at(0).at("LASTCOMP"), c.FirstPoint);
    }
}

// Elements 10, 11 and 12, all with CompId 20, are numbered 0, 1 and 2 in element order, and
// element 20 gets COMPTOT 3. Element 21 has nothing pointing at it and reads 0/0.
TEST_F(Step1016, ComponentsAreCountedInElementOrder) {
    const fs::path p = dir_.Path();
    Make(p);
    testing50::AddElements1015(p, {{.ElmId = 10, .Type = 200, .Maps = {6}, .CompId = 20},
                                   {.ElmId = 11, .Type = 200, .Maps = {6}, .CompId = 20},
                                   {.ElmId = 12, .Type = 200, .Maps = {6}, .CompId = 20},
                                   {.ElmId = 20, .Type = 300, .Maps = {6}},
                                   {.ElmId = 21, .Type = 300, .Maps = {6}}});
    Run(p);
    std::vector<std::string> counts;
    for (const TRowText& row : ReadRows(p, "MAPELM"))
        counts.push_back(row.at("ELMID") + ":" + row.at("COMPCNT") + "/" + row.at("COMPTOT"));
    EXPECT_EQ(counts, (std::vector<std::string>{"10:0/0", "11:1/0", "12:2/0", "20:0/3", "21:0/0"}));
}

// Elements on two models: element order (ELMID, then MAPID) and the new
// table's key order (MAPID, then ELMID) differ, and the counts follow the
// former while the rows stand in the latter.
TEST_F(Step1016, ComponentsOnSeveralModelsAreCountedInElementOrder) {
    const fs::path p = dir_.Path();
    Make(p);
    testing50::AddElements1015(p, {{.ElmId = 10, .Type = 200, .Maps = {6, 7}, .CompId = 20},
                                   {.ElmId = 11, .Type = 200, .Maps = {7, 6}, .CompId = 20},
                                   {.ElmId = 12, .Type = 200, .Maps = {6, 7}, .CompId = 20},
                                   {.ElmId = 20, .Type = 300, .Maps = {6, 7}}});
    Run(p);
    std::vector<std::string> counts;
    for (const TRowText& row : ReadRows(p, "MAPELM"))
        counts.push_back(row.at("MAPID") + "," + row.at("ELMID") + ":" + row.at("COMPCNT") + "/" +
                         row.at("COMPTOT"));
    // Element 11 was added with models 7 then 6, yet in model 6 it is number 2. Counting runs
    // 10@6=0, 10@7=1, 11@6=2, 11@7=3, 12@6=4, 12@7=5, and each model's row of 20 carries the full
    // total 6.
    EXPECT_EQ(counts, (std::vector<std::string>{"6,10:0/0", "6,11:2/0", "6,12:4/0", "6,20:0/6",
                                                "7,10:1/0", "7,11:3/0", "7,12:5/0", "7,20:0/6"}));
}

TEST_F(Step1016, ReceiverSharingItsRecordWithAnotherElementLeavesItsBlockAlone) {
    const fs::path p = dir_.Path();
    Make(p);
    // The receiver comes first among the record's users; the industrial site
    // of the method-257 model still gets its wider block.
    testing50::AddElements1015(
        p, {{.ElmId = 12, .Type = 700, .Maps = {3}, .AttribId = 7, .ShortName = "R", .H = 9},
            {.ElmId = 13, .Type = 400, .Maps = {3}, .AttribId = 7, .ShortName = "S"}});
    const std::string site(72, '\x21');
    testing50::AddAttribute1015(p, 7, site);
    Run(p);
    // The site keeps record 7, which gains one double 10.0 after its 72 bytes. The receiver moves
    // to a new record that holds H (9) as four bytes followed by 20 zero bytes.
    EXPECT_EQ(OneRow(p, "MAPATTR", {{"ELMID", "13"}}).at("ATTRIBID"), "7");
    EXPECT_EQ(OneRow(p, "ATTRIBS", {{"ATTRIBID", "7"}}).at("ATTRBLOB"), site + Doubles({10.0}));
    const std::string own = OneRow(p, "MAPATTR", {{"ELMID", "12"}}).at("ATTRIBID");
    EXPECT_NE(own, "7");
    EXPECT_EQ(OneRow(p, "ATTRIBS", {{"ATTRIBID", own}}).at("ATTRBLOB"),
              Int32Bytes(9) + std::string(20, '\0'));
}

TEST_F(Step1016, RoadSurfacesAndTheRoadsThatReferToThem) {
    const fs::path p = dir_.Path();
    Make(p);
    // Model 3's surface row holds the built-in surfaces plus one user surface numbered 6. Model
    // 4's row starts with the same user surface and is followed by 349 filler bytes.
    const std::string userSurface = testing50::OldRoadSurface(6, "Own", "Own surface", 0, 2.0, 0);
    testing50::AppendRows(p, "MAPMET",
                          {{{"MAPID", 3},
                            {"TYPEID", 0},
                            {"SIZE", 351},
                            {"INFO", testing50::OldBuiltInSurfaces() + userSurface}},
                           {{"MAPID", 3}, {"TYPEID", 1}, {"SIZE", 4}, {"INFO", "abcd"}},
                           {{"MAPID", 4},
                            {"TYPEID", 0},
                            {"SIZE", 351},
                            {"INFO", userSurface + std::string(349, 'x')}}});
    // Road 50 stands in two models with one record: its surface moves once.
    testing50::AddElements1015(p, {{.ElmId = 50, .Type = 1400, .Maps = {3, 4}, .AttribId = 8},
                                   {.ElmId = 51, .Type = 1400, .Maps = {3}, .AttribId = 9},
                                   {.ElmId = 52, .Type = 200, .Maps = {3}, .AttribId = 10}});
    testing50::AddAttribute1015(p, 8, RoadBlock(6));
    testing50::AddAttribute1015(p, 9, RoadBlock(3));
    testing50::AddAttribute1015(p, 10, RoadBlock(6));
    Run(p);

    // Afterwards each surface row holds 13 entries of 639 bytes while SIZE stays 351. The entry at
    // 12 × 639 starts with the number 13, and the entry at 11 × 639 has the given ten bytes at
    // offset 4.
    const TRowText model3 = OneRow(p, "MAPMET", {{"MAPID", "3"}, {"TYPEID", "0"}});
    EXPECT_EQ(model3.at("SIZE"), "351");
    ASSERT_EQ(model3.at("INFO").size(), 13u * 639u);
    EXPECT_EQ(model3.at("INFO").substr(12 * 639, 4), Int32Bytes(13));
    EXPECT_EQ(model3.at("INFO").substr(11 * 639 + 4, 10), std::string("\x09*Dres 4/8", 10));
    // The TYPEID 1 row of model 3 keeps its INFO.
    EXPECT_EQ(OneRow(p, "MAPMET", {{"MAPID", "3"}, {"TYPEID", "1"}}).at("INFO"), "abcd");
    EXPECT_EQ(OneRow(p, "MAPMET", {{"MAPID", "4"}, {"TYPEID", "0"}}).at("INFO").size(), 13u * 639u);

    // Road 50's block now refers to surface 13 instead of 6, changed once although two models use
    // it. Road 51's surface 3 stays, and so does element 52, of type 200, whose block also names
    // 6.
    EXPECT_EQ(OneRow(p, "ATTRIBS", {{"ATTRIBID", "8"}}).at("ATTRBLOB"), RoadBlock(13));
    EXPECT_EQ(OneRow(p, "ATTRIBS", {{"ATTRIBID", "9"}}).at("ATTRBLOB"), RoadBlock(3));
    EXPECT_EQ(OneRow(p, "ATTRIBS", {{"ATTRIBID", "10"}}).at("ATTRBLOB"), RoadBlock(6));
}

TEST_F(Step1016, SpecificationsAndBlocksOfTheMethods257To259) {
    const fs::path p = dir_.Path();
    Make(p);
    // Model 5's 12-byte specification comes out unchanged, and model 6 ends with an empty SIZE.
    testing50::SetCalcSpecification1015(p, 5, std::string(12, '\x33'));
    const std::string site(72, '\x21');
    testing50::AddElements1015(p, {{.ElmId = 60, .Type = 400, .Maps = {7}, .AttribId = 20},
                                   // One record of models 3 and 5, filled in model 3's method.
                                   {.ElmId = 61, .Type = 400, .Maps = {3, 5}, .AttribId = 21},
                                   {.ElmId = 70, .Type = 100, .Maps = {5}, .AttribId = 30},
                                   {.ElmId = 71, .Type = 100, .Maps = {5}, .AttribId = 31},
                                   {.ElmId = 72, .Type = 100, .Maps = {4}, .AttribId = 32},
                                   {.ElmId = 73, .Type = 100, .Maps = {3}, .AttribId = 33}});
    testing50::AddAttribute1015(p, 20, site);
    testing50::AddAttribute1015(p, 21, std::string(60, '\x22'));
    testing50::AddAttribute1015(p, 30, BuildingBlock(5.0));
    testing50::AddAttribute1015(p, 31, BuildingBlock(3.0));
    testing50::AddAttribute1015(p, 32, BuildingBlock(5.0));
    testing50::AddAttribute1015(p, 33, BuildingBlock(3.0));
    for (std::int32_t model = 3; model <= 7; ++model)
        AddResult(p, model, 60, 61);
    Run(p);

    // The block is 88 bytes, eleven doubles of 8 bytes each.
    const TRowText method257 = OneRow(p, "MAP", {{"MAPID", "3"}});
    EXPECT_EQ(method257.at("SIZE"), "88");
    EXPECT_EQ(method257.at("ATTRIB"), Doubles({0, 5, 0, 0, 0, 1, 2, 3, 7, 19, 46}));
    EXPECT_EQ(OneRow(p, "MAP", {{"MAPID", "4"}}).at("ATTRIB"),
              ByteImage().Byte(2).Byte(5).Dbl(1.0).Bytes());
    EXPECT_EQ(OneRow(p, "MAP", {{"MAPID", "5"}}).at("ATTRIB"), std::string(12, '\x33'));
    EXPECT_EQ(OneRow(p, "MAP", {{"MAPID", "6"}}).at("SIZE"), "");

    // Element 60 of model 7 gets the same treatment as a site in model 3: its 72-byte record gains
    // one double 10.0.
    EXPECT_EQ(OneRow(p, "ATTRIBS", {{"ATTRIBID", "20"}}).at("ATTRBLOB"), site + Doubles({10.0}));
    // Record 21, shared by models 3 and 5 and filled in model 3's method, grows from 60 to 80
    // bytes, which is ten doubles.
    const TRowText filled = OneRow(p, "ATTRIBS", {{"ATTRIBID", "21"}});
    EXPECT_EQ(filled.at("ATTRSIZE"), "80");
    EXPECT_EQ(filled.at("ATTRBLOB"), Doubles({0, 0, 0.02, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05, 10}));
    // Building limits 5.0 in model 5 and 3.0 in model 3 stay, while 3.0 in model 5 and 5.0 in
    // model 4 become 2.0.
    EXPECT_EQ(OneRow(p, "ATTRIBS", {{"ATTRIBID", "30"}}).at("ATTRBLOB"), BuildingBlock(5.0));
    EXPECT_EQ(OneRow(p, "ATTRIBS", {{"ATTRIBID", "31"}}).at("ATTRBLOB"), BuildingBlock(2.0));
    EXPECT_EQ(OneRow(p, "ATTRIBS", {{"ATTRIBID", "32"}}).at("ATTRBLOB"), BuildingBlock(2.0));
    EXPECT_EQ(OneRow(p, "ATTRIBS", {{"ATTRIBID", "33"}}).at("ATTRBLOB"), BuildingBlock(3.0));

    // Models 3 and 5 (the shared filled record) and 4 (a limited building)
    // lose their results; 6 and 7 keep theirs.
    std::vector<std::string> models;
    for (const TRowText& row : ReadRows(p, "TRANS"))
        models.push_back(row.at("MAPID"));
    EXPECT_EQ(models, (std::vector<std::string>{"6", "7"}));
}

// A working copy's ARCHIVE names another folder. Only the readable archive changes the counter:
// its stored -50 gives -56. An empty folder, a damaged DBID.DB, a relative path and an empty path
// all give the plain -6. The archive and the empty folder must end unchanged.
TEST_F(Step1016, WorkingCopyLeavesTheProjectItWasMadeFromAlone) {
    TScratchDir archive("dbup-1016-archive");
    Make(archive.Path());
    testing50::SetIdentity1015(archive.Path(), -50);
    const auto before = FolderContents(archive.Path());

    struct TCase {
        fs::path Archive;
        const char* FirstPoint;
    };
    TScratchDir notAProject("dbup-1016-none");
    TScratchDir damaged("dbup-1016-damaged");
    // The folder gets 3000 bytes of 0x7F where the identity table would be. This case expects the
    // same -6 as having no archive.
    WriteFileBytes(damaged / "DBID.DB", std::string(3000, '\x7f'));
    for (const TCase& c :
         {TCase{archive.Path(), "-56"}, TCase{notAProject.Path(), "-6"},
          TCase{damaged.Path(), "-6"}, TCase{"relative/folder", "-6"}, TCase{"", "-6"}}) {
        TScratchDir dir("dbup-1016-copy");
        Make(dir.Path());
        testing50::SetIdentity1015(dir.Path(), 0, 3, c.Archive.string());
        testing50::AddElements1015(
            dir.Path(), {{.ElmId = 40, .Type = 700, .Maps = {3}, .AttribId = 1, .ShortName = "R"}});
        testing50::AddAttribute1015(dir.Path(), 1, "r");
        Run(dir.Path());
        EXPECT_EQ(ReadRows(dir.Path(), "DBID").at(0).at("LASTCOMP"), c.FirstPoint) << c.Archive;
    }
    EXPECT_EQ(FolderContents(archive.Path()), before);
    EXPECT_TRUE(FolderContents(notAProject.Path()).empty());
}

// Moving receiver 12's result onto -6 collides with a row already there. The step throws
// EDBEngineError, and every file in the folder must match the snapshot taken before the run.
TEST_F(Step1016, FailureLeavesTheProjectAsItWas) {
    const fs::path p = dir_.Path();
    Make(p);
    testing50::AddElements1015(
        p, {{.ElmId = 12, .Type = 700, .Maps = {3}, .AttribId = 5, .ShortName = "R"}});
    testing50::AddAttribute1015(p, 5, "r");
    testing50::AppendRows(
        p, "MAPMET",
        {{{"MAPID", 3}, {"TYPEID", 0}, {"SIZE", 351}, {"INFO", testing50::OldBuiltInSurfaces()}}});
    // The receiver's results move to its point -6, where a row of the same
    // source already stands: the key is taken.
    AddResult(p, 3, -6, 20);
    AddResult(p, 3, 12, 20);
    const auto before = FolderContents(p);
    EXPECT_THROW(Run(p), pdx::EDBEngineError);
    EXPECT_EQ(FolderContents(p), before);
}

// The registered step in a whole run: the driver has deleted the result
// tables and locked the plan of 1015; the later steps here only stamp.
TEST_F(Step1016, DriverRunsTheRegisteredStep) {
    const fs::path p = dir_.Path();
    Make(p);
    testing50::AddElements1015(
        p, {{.ElmId = 12, .Type = 700, .Maps = {3}, .AttribId = 5, .ShortName = "R"}});
    testing50::AddAttribute1015(p, 5, "r");
    AddResult(p, 3, 12, 20);
    // The real step for 1015 must be registered. Stamps replace every later step, so only 1015 to
    // 1016 does real work, and the saved steps are put back after the run.
    ASSERT_TRUE(StepForVersion(1015));
    std::map<std::int32_t, TStepEntry> saved;
    for (std::int32_t v = 1016; v < qarn::kLastDataVersion50; ++v)
        saved[v] = SetStepForVersion(v, [v](const fs::path&, TTableList& tables) {
            pdx::TTable* dbid = FindOpenTable(tables, "DBID");
            dbid->First();
            dbid->Edit();
            dbid->Fields(4).SetAsInteger(v + 1);
            dbid->Post();
        });
    dbup50::testing::TRecordingStatusLine status;
    SetProjectPath(database_, p);
    database_.ProductName = "Zantor";
    database_.VersionText = "V5.05";
    database_.StatusLine = &status;
    const TUpdateOutcome outcome = RunUpdate(database_);
    FreeTableList(database_);
    for (auto& [v, step] : saved)
        SetStepForVersion(v, step);

    EXPECT_EQ(outcome, uoUpdated);
    EXPECT_EQ(ReadRows(p, "DBID").at(0).at("DBVRS"), "1031");
    // Point -6 as the component of receiver 12 shows that the real step ran before the stamps took
    // the version to 1031.
    EXPECT_EQ(OneRow(p, "MAPELM", {{"COMPID", "12"}}).at("ELMID"), "-6");
    EXPECT_TRUE(ReadRows(p, "TRANS").empty());
}

} // namespace
