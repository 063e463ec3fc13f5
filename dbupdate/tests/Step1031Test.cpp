// The step to 1031 on projects at 1030: both building passes, the road
// records of methods 514 and 1794 in their packed and aligned forms, result
// files of changed models only, and the 1031 tables.
#include "StepRunSupport.h"
#include "UpdateTestSupport.h"
#include <ByteImage.h>
#include <FileBytes.h>
#include <ScratchDir.h>
#include <dbup/AttributeRecords.h>
#include <dbup/Catalogue.h>
#include <dbup/Db_UpdUtils.h>
#include <dbup/UpdateTo1031.h>
#include <plat/Files.h>
#include <testing/ProjectAtVersion.h>
#include <testing/TableRows.h>
#include <testing/VersionContent1012.h>
#include <testing/VersionContent1028.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

namespace fs = std::filesystem;
using namespace testing50;
using dbup50::GetDouble;
using dbup50::GetInt16;

// Model ids MakeProjectAtVersion is expected to give methods 514, 1794, 770 and 258, in SetUp's
// order and starting at 3.
constexpr std::int32_t k514 = 3;
constexpr std::int32_t k1794 = 4;
constexpr std::int32_t k770 = 5;
constexpr std::int32_t k258 = 6;

// Field offsets of the two stored forms of a road record.
struct TRoadOffsets {
    // Fields named with B are single bytes, and A to E start arrays of doubles: 24 each for A, B
    // and C, four each for D and E. The rest are single doubles, as RoadRecord writes them, and
    // Size is the record length.
    std::size_t P0, B8, B10, P11, B19, P20, P28, A, B, C, D, E, B1124, X, Y, Z, B1157, Size;
};
// The packed offsets run each field straight on, so the byte at 10 is followed by a double at 11.
// They leave unread gaps, such as 612 to 996 after C's 24 doubles.
constexpr TRoadOffsets kPacked{0,   8,   10,   11,   19,   20,   28,   36,   228,
                               420, 996, 1028, 1124, 1125, 1133, 1141, 1157, 1158};
// In the aligned form each double after a byte moves to the next multiple of 8, so P11 goes from
// 11 to 16. This shifts every later field by 5 to 19 bytes.
constexpr TRoadOffsets kAligned{0,   8,    10,   16,   24,   32,   40,   48,   240,
                                432, 1008, 1040, 1136, 1144, 1152, 1160, 1176, 1179};

// Copies the double's 8 bytes in host byte order. The offset must leave 8 bytes inside record.
void Put(std::string& record, std::size_t at, double value) {
    std::memcpy(record.data() + at, &value, 8);
}

// The three flag bytes that FlagBytes varies; the defaults are the values every other test uses.
struct TRoadValues {
    std::uint8_t Byte8 = 1;
    std::uint8_t Byte10 = 0;
    std::uint8_t Byte1124 = 3;
};

// A road record with the same values in either form; its unread bytes are
// filled so that a read at a wrong offset shows.
std::string RoadRecord(const TRoadOffsets& o, const TRoadValues& v = {}) {
    std::string r(o.Size, '\x5A');
    // P0 1.234, P11 2.5, P20 0.125 and P28 -1.0 come out multiplied by 100 in the converted
    // record, as 123, 250, 12 and -100.
    Put(r, o.P0, 1.234);
    r[o.B8] = static_cast<char>(v.Byte8);
    r[o.B10] = static_cast<char>(v.Byte10);
    Put(r, o.P11, 2.5);
    r[o.B19] = 7;
    Put(r, o.P20, 0.125);
    Put(r, o.P28, -1.0);
    for (std::size_t i = 0; i < 24; ++i) {
        // A(0)=300, A(1)=0 and A(i)=i after that. B(0)=100 and the rest are 0. C(i)=10i+0.5, so
        // each C value lands exactly half-way and shows how it is rounded.
        Put(r, o.A + 8 * i, i == 0 ? 300.0 : i == 1 ? 0.0 : static_cast<double>(i));
        Put(r, o.B + 8 * i, i == 0 ? 100.0 : 0.0);
        Put(r, o.C + 8 * i, 10.0 * static_cast<double>(i) + 0.5);
    }
    for (std::size_t j = 0; j < 4; ++j) {
        // D(j)=1.5(j+1) and E(j)=j+1, so index 2 gives D 4.5 and E 3, as checked in the wide
        // record.
        Put(r, o.D + 8 * j, 1.5 * static_cast<double>(j + 1));
        Put(r, o.E + 8 * j, static_cast<double>(j + 1));
    }
    r[o.B1124] = static_cast<char>(v.Byte1124);
    Put(r, o.X, 12.5);
    Put(r, o.Y, 2.5);
    Put(r, o.Z, 7.5);
    r[o.B1157] = 9;
    return r;
}

// Reads a record in either stored form and builds the 420-byte form when wide, otherwise the
// 363-byte form. A record the reader rejects gives the marker "unread", which no converted record
// of those sizes can equal.
std::string Converted(const std::string& record, bool wide) {
    const auto road = dbup50::ReadRoadRecord1030(record);
    if (!road)
        return "unread";
    return wide ? dbup50::ConvertRoadRecord420(*road) : dbup50::ConvertRoadRecord363(*road);
}

TEST(RoadRecord1031, PackedAndAlignedFormsGiveOneResult) {
    for (const bool wide : {false, true}) {
        // The packed result serves as the reference, and the aligned form must give the same
        // bytes.
        const std::string record = Converted(RoadRecord(kPacked), wide);
        ASSERT_EQ(record.size(), wide ? 420u : 363u);
        EXPECT_EQ(Converted(RoadRecord(kAligned), wide), record);
        EXPECT_EQ(record[0], 7) << "byte 19";
        EXPECT_EQ(GetInt16(record, 1), 12) << "0.125 × 100 rounds to even";
        EXPECT_EQ(GetInt16(record, 3), -100);
        EXPECT_EQ(GetInt16(record, 5), 250);
        EXPECT_EQ(GetInt16(record, 7), 123);
        EXPECT_EQ(GetInt16(record, 9), 50);
        EXPECT_EQ(record[11], 1);
        // Narrow records start their 24 entries at 13, and wide ones at 14 because byte 12 holds
        // byte 1157. Each entry is 14 bytes, a double followed by three int16s, so 13 + 24·14 =
        // 349 is where X lands.
        const std::size_t entries = wide ? 14 : 13;
        EXPECT_EQ(GetDouble(record, entries), 400.0);
        EXPECT_EQ(GetInt16(record, entries + 8), 2500) << "A 300, B 100";
        // C(0)=0.5 rounds to 0 and C(1)=10.5 rounds to 10 under round-half-to-even. The last int16
        // of each entry holds -20000.
        EXPECT_EQ(GetInt16(record, entries + 10), 0) << "C 0.5 rounds to even";
        EXPECT_EQ(GetInt16(record, entries + 12), -20000);
        EXPECT_EQ(GetDouble(record, entries + 14), 0.0) << "A 0, B 0";
        EXPECT_EQ(GetInt16(record, entries + 22), 0);
        EXPECT_EQ(GetInt16(record, entries + 24), 10);
        EXPECT_EQ(GetInt16(record, entries + 26), -20000);
        // X, Y×100 and rounded Z form one more 14-byte block, which ends the narrow record at 349
        // + 14 = 363.
        const std::size_t x = wide ? 350 : 349;
        EXPECT_EQ(GetDouble(record, x), 12.5);
        EXPECT_EQ(GetInt16(record, x + 8), 250);
        EXPECT_EQ(GetInt16(record, x + 10), 8) << "Z 7.5 rounds to even";
        EXPECT_EQ(GetInt16(record, x + 12), -20000);
        // The wide record adds four 14-byte blocks from 364 for D and E, giving 364 + 4·14 = 420.
        // The block for index 2 starts at 392.
        if (wide) {
            EXPECT_EQ(record[12], 9) << "byte 1157";
            EXPECT_EQ(GetDouble(record, 364 + 14 * 2), 4.5);
            EXPECT_EQ(GetInt16(record, 364 + 14 * 2 + 8), 300) << "E(3) × 100";
            EXPECT_EQ(GetInt16(record, 364 + 14 * 2 + 10), 4) << "D(3) 4.5 rounds to even";
            EXPECT_EQ(GetInt16(record, 364 + 14 * 3 + 12), -20000);
        }
    }
}

TEST(RoadRecord1031, FlagBytes) {
    // Each case changes flag bytes away from the defaults 1/0/3 and names the output byte to
    // check. Byte 11 follows byte 8 and byte 12 follows byte 10 in the narrow form, while byte 13
    // follows bytes 10 and 1124 in the wide form.
    struct TCase {
        TRoadValues Values;
        bool Wide;
        std::size_t Offset;
        char Expected;
    };
    // Byte 8 at 2 passes through, while 5 gives 0. Byte 10 at 1 gives 0 and at 0 gives 1. In the
    // wide form byte 10 at 1 gives 0; otherwise byte 1124 values 3 and 1 give 2 and 1.
    const TCase cases[] = {
        {{5, 0, 0}, false, 11, 0}, {{2, 0, 0}, false, 11, 2}, {{1, 1, 0}, false, 12, 0},
        {{1, 0, 0}, false, 12, 1}, {{1, 1, 3}, true, 13, 0},  {{1, 0, 3}, true, 13, 2},
        {{1, 0, 1}, true, 13, 1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Converted(RoadRecord(kPacked, c.Values), c.Wide)[c.Offset], c.Expected)
            << int{c.Values.Byte8} << "/" << int{c.Values.Byte10} << "/" << int{c.Values.Byte1124}
            << " at " << c.Offset;
    // Zero-filled buffers of these lengths are not taken as road records.
    EXPECT_EQ(Converted(std::string(1000, '\0'), false), "unread");
    EXPECT_EQ(Converted(std::string(1177, '\0'), true), "unread");
}

// Chooses whether an outline gets no fifth node, a fifth node inside it, or a copy of its first
// node that closes it.
enum class TFifth { None, Open, Closing };

// A square outline whose heights differ unless flat, with a fifth node.
std::vector<TNode> Outline(TFifth fifth, bool flat = false) {
    const std::int32_t h = flat ? 0 : 100;
    // The fourth field of each node is its height, 100 on the second and fourth corners unless
    // flat.
    std::vector<TNode> nodes = {{0, 0, 0, 0}, {100, 0, 0, h}, {100, 100, 0, 0}, {0, 100, 0, h}};
    if (fifth == TFifth::Open)
        nodes.push_back({50, 50, 0, 0});
    if (fifth == TFifth::Closing)
        nodes.push_back(nodes[0]);
    return nodes;
}

class Step1031 : public ::testing::Test {
protected:
    void SetUp() override { MakeProjectAtVersion(dir_.Path(), 1030, {{514, 1794, 770, 258}}); }

    std::map<std::string, std::string> Records() const {
        std::map<std::string, std::string> records;
        for (const TRowText& row : ReadRows(dir_.Path(), "ATTRIBS"))
            records[row.at("ATTRIBID")] =
                row.at("ATTRBLOB").substr(0, std::stoul(row.at("ATTRSIZE")));
        return records;
    }
    // Returns the lines the step logged, which the road test checks for the unread record.
    std::vector<std::string> Run() {
        return dbup50::testing::RunStepOn(dir_.Path(), dbup50::UpdateTo1031);
    }

    TScratchDir dir_{"dbup-1031"};
};

TEST_F(Step1031, RoadsOfMethods514And1794AreConvertedForEachUser) {
    const std::string packed = RoadRecord(kPacked);
    // Records 1 and 3 hold the same packed bytes, but only record 1's method-514 user converts,
    // and record 4 cannot be read. Record 5 is shared by a method-514 element and a method-1794
    // element, which need different forms.
    AddElements(dir_.Path(), {{k514, 1, 1400, 0, {}, 1, 0},
                              {k1794, 2, 1400, 0, {}, 2, 0},
                              {k770, 3, 1400, 0, {}, 3, 0},
                              {k514, 4, 1400, 0, {}, 4, 0},
                              {k514, 5, 1400, 0, {}, 5, 0},
                              {k1794, 5, 1400, 0, {}, 5, 0}});
    AddAttributeRecord(dir_.Path(), 1, packed);
    AddAttributeRecord(dir_.Path(), 2, RoadRecord(kAligned));
    AddAttributeRecord(dir_.Path(), 3, packed);
    AddAttributeRecord(dir_.Path(), 4, std::string(1000, 'q'));
    AddAttributeRecord(dir_.Path(), 5, packed);
    const std::vector<std::string> log = Run();

    const auto records = Records();
    // Method 514 gets the 363-byte form and method 1794 the 420-byte form, whichever form its
    // record was stored in.
    EXPECT_EQ(records.at("1"), Converted(packed, false));
    EXPECT_EQ(records.at("2"), Converted(packed, true));
    EXPECT_EQ(records.at("3"), packed) << "method 770 keeps its record";
    EXPECT_EQ(records.at("4"), std::string(1000, 'q'));
    // An unreadable record is kept as it is, one log line names it, and the step does not fail.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Road record 4 "), std::string::npos) << log[0];
    // The shared record keeps id 5 for the method-514 user. The method-1794 user gets the new id
    // 6, the next after the highest existing id, in the wide form.
    EXPECT_EQ(records.at("5"), Converted(packed, false));
    EXPECT_EQ(records.at("6"), Converted(packed, true)) << "the 1794 road's own copy";
    std::map<std::string, std::string> links;
    for (const TRowText& row : ReadRows(dir_.Path(), "MAPATTR"))
        links[row.at("MAPID") + "/" + row.at("ELMID")] = row.at("ATTRIBID");
    EXPECT_EQ(links.at("3/5"), "5");
    EXPECT_EQ(links.at("4/5"), "6");
}

TEST_F(Step1031, BuildingsInBothPassesAndResultsOfChangedModelsOnly) {
    // 81 bytes of building record. A converted one grows to 72 + 81 = 153 bytes, the same length
    // as the barrier record.
    const std::string building(81, 'b');
    // A barrier record that an earlier update gave buildings it left as they were.
    const std::string barrier(153, 'r');
    // Element 1 is a four-corner outline with differing heights on a building record. Element 4
    // has five nodes but a building record, and element 5 is flat.
    AddElements(dir_.Path(), {{k258, 1, 100, 10, Outline(TFifth::None), 1, 2},
                              // Five nodes: left to pass 2, which converts them
                              // through their barrier record.
                              {k258, 2, 100, 11, Outline(TFifth::Open), 4, 2},
                              {k258, 3, 100, 12, Outline(TFifth::Closing), 4, 2},
                              {k258, 4, 100, 13, Outline(TFifth::Open), 2, 2},
                              {k258, 5, 100, 14, Outline(TFifth::None, true), 3, 2},
                              // Shares element 1's record but stays a building.
                              {k258, 6, 100, 15, Outline(TFifth::Open), 1, 2}});
    AddAttributeRecord(dir_.Path(), 1, building);
    AddAttributeRecord(dir_.Path(), 2, building);
    AddAttributeRecord(dir_.Path(), 3, building);
    AddAttributeRecord(dir_.Path(), 4, barrier);
    AddLink(dir_.Path(), k258, 7, 0, 1);
    AddLink(dir_.Path(), k258, 8, 0, 2);
    AddLink(dir_.Path(), k258, 9, 0, 4);
    const std::vector<std::string> files = {"RESSD.DB", "TRANS.DB", "x.bgr", "keep.txt"};
    for (std::int32_t model : {k258, k514})
        AddModelFiles(dir_.Path(), model, files);
    Run();

    std::map<std::string, std::string> types;
    for (const TRowText& row : ReadRows(dir_.Path(), "MAPELM"))
        types[row.at("ELMID")] = row.at("ELMTYPE");
    // Element 1 becomes 1300 in pass 1, and elements 2 and 3 in pass 2 through their barrier
    // record. Elements 4, 5 and 6 stay 100.
    EXPECT_EQ(types, (std::map<std::string, std::string>{{"1", "1300"},
                                                         {"2", "1300"},
                                                         {"3", "1300"},
                                                         {"4", "100"},
                                                         {"5", "100"},
                                                         {"6", "100"}}));
    const auto records = Records();
    // Pass 1 puts 72 zero bytes in front of the building record and keeps all 81 of its bytes
    // after them.
    EXPECT_EQ(records.at("1"),
              std::string(72, '\0') + building.substr(0, 72) + building.substr(72));
    // Record 2 of element 4 and the barrier record 4 used in pass 2 are both left unchanged.
    EXPECT_EQ(records.at("2"), building);
    EXPECT_EQ(records.at("4"), barrier);
    EXPECT_EQ(records.at("5"), building) << "the building's own copy of the record it shared";
    std::map<std::string, std::string> attributeLinks;
    for (const TRowText& row : ReadRows(dir_.Path(), "MAPATTR"))
        attributeLinks[row.at("ELMID")] = row.at("ATTRIBID");
    EXPECT_EQ(attributeLinks.at("1"), "1");
    // Element 1 keeps id 1 for the converted record. Element 6 moves to the new id 5, the next
    // after the highest existing id, 4.
    EXPECT_EQ(attributeLinks.at("6"), "5");

    std::map<std::string, std::vector<TRowText>> nodes;
    for (const TRowText& node : ReadRows(dir_.Path(), "PNT"))
        nodes[node.at("GEOID")].push_back(node);
    // Element 1's four corners gain a closing node too, giving five, and GEO's count matches that.
    EXPECT_EQ(nodes["10"].size(), 5u);
    ASSERT_EQ(nodes["11"].size(), 6u) << "an open outline of pass 2 is closed";
    EXPECT_EQ(nodes["11"][5].at("NUMBER"), "5");
    // Nodes are numbered from 0, so the added sixth node is number 5, and it repeats the first
    // node at 0,0.
    EXPECT_EQ(nodes["11"][5].at("X") + "," + nodes["11"][5].at("Y"), "0,0");
    EXPECT_EQ(nodes["12"].size(), 5u) << "a closed outline gets no second closing node";
    // Element 4 stays a building, so its five nodes are not touched.
    EXPECT_EQ(nodes["13"].size(), 5u);
    std::map<std::string, std::string> geometry;
    for (const TRowText& geo : ReadRows(dir_.Path(), "GEO"))
        geometry[geo.at("GEOID")] = geo.at("COUNT") + "/" + geo.at("SHAPE");
    EXPECT_EQ(geometry.at("10"), "5/4");
    EXPECT_EQ(geometry.at("11"), "6/4");
    const auto links = ReadRows(dir_.Path(), "LINKS");
    // Of the three LINKS rows added above, only the one with LINKID 4 is left.
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].at("LINKID"), "4");

    // Only model 258 changed, so only its result files go, while keep.txt stays. Model 514 keeps
    // all four files.
    for (std::int32_t model : {k258, k514}) {
        for (const std::string& file : files) {
            EXPECT_EQ(fs::exists(ModelFolderPath(dir_.Path(), model) / file),
                      model == k514 || file == "keep.txt")
                << model << " " << file;
        }
    }
}

TEST_F(Step1031, AProjectWithNothingToConvertKeepsItsRows) {
    // A method-770 outline and a method-514 element of type 1700 with a 58-byte record, neither of
    // which is expected to be converted.
    AddElements(dir_.Path(), {{k770, 1, 100, 10, Outline(TFifth::None), 1, 2},
                              {k514, 2, 1700, 11, Outline(TFifth::Open), 2, 4}});
    AddAttributeRecord(dir_.Path(), 1, std::string(81, 'b'));
    AddAttributeRecord(dir_.Path(), 2, std::string(58, 'l'));
    AddLink(dir_.Path(), k770, 7, 0, 1);
    AddModelFiles(dir_.Path(), k770, {"RESSD.DB"});
    // The rows of each table the step could change are saved, to be compared whole afterwards.
    std::map<std::string, std::vector<TRowText>> before;
    for (const char* table : {"ATTRIBS", "MAPELM", "GEO", "PNT", "LINKS", "MAPATTR"})
        before[table] = ReadRows(dir_.Path(), table);
    Run();
    for (const char* table : {"ATTRIBS", "MAPELM", "GEO", "PNT", "LINKS", "MAPATTR"})
        EXPECT_EQ(ReadRows(dir_.Path(), table), before[table]) << table;
    // The version still moves to 1031, and model 770's result file stays.
    EXPECT_EQ(ReadRows(dir_.Path(), "DBID").at(0).at("DBVRS"), "1031");
    EXPECT_TRUE(fs::exists(ModelFolderPath(dir_.Path(), k770) / "RESSD.DB"));
    // Each table file must exist once and under exactly this name, case included.
    for (const char* name : {"Attribs.DB", "MAPELM.DB", "GEO.DB", "PNT.DB", "LINKS.DB", "DBID.DB"})
        EXPECT_TRUE(plat::ListFolder(dir_.Path(), name).size() == 1 &&
                    plat::ListFolder(dir_.Path(), name)[0].Name == name)
            << name;
    // Each table must have the 1031 layout: the same field count, and the same names and types in
    // the layout's order.
    for (const char* name : {"DBID", "ATTRIBS", "MAPELM", "GEO", "PNT", "LINKS", "MAPATTR"}) {
        pdx::TTable table;
        table.SetDatabaseName(dir_.Path());
        table.SetTableName(name);
        table.Open();
        const dbup50::TTableLayout* layout = dbup50::LayoutAt(name, 1031);
        ASSERT_EQ(table.FieldCount(), static_cast<int>(layout->Fields.size())) << name;
        for (int i = 0; i < table.FieldCount(); ++i) {
            EXPECT_EQ(table.Fields(i).FieldName(), layout->Fields[i].Name) << name;
            // Types are compared as ints after FieldDefFromRec turns the layout field into a table
            // field type.
            EXPECT_EQ(static_cast<int>(table.Fields(i).DataType()),
                      static_cast<int>(pdx::FieldDefFromRec(layout->Fields[i]).Type))
                << name << i;
        }
    }
}

TEST_F(Step1031, AFailureLeavesTheProjectAt1030) {
    // Both elements share the record with the largest int32 id. The method-1794 user needs its own
    // copy, which has no next id, so the step must throw.
    AddElements(dir_.Path(),
                {{k514, 1, 1400, 0, {}, 2147483647, 0}, {k1794, 1, 1400, 0, {}, 2147483647, 0}});
    AddAttributeRecord(dir_.Path(), 2147483647, RoadRecord(kPacked));
    const auto before = ReadRows(dir_.Path(), "ATTRIBS");
    EXPECT_THROW(Run(), plat::Exception);
    EXPECT_EQ(ReadRows(dir_.Path(), "DBID").at(0).at("DBVRS"), "1030");
    EXPECT_EQ(ReadRows(dir_.Path(), "ATTRIBS"), before);
    EXPECT_TRUE(plat::ListFolder(dir_.Path(), "N*.*").empty()) << "no new table is left";
}

// Every built step from the first version on: the variants' print files
// arrive under their models' new ids, and the result tables of the project
// level, which the model folders' own replace at 1017, are gone.
TEST(StepsTo1031, AProjectAt1011ComesThroughEveryStep) {
    TScratchDir dir{"dbup-chain"};
    // Two variants made with methods 514 and 1282. Their ids key the buildings and, for variant 3,
    // the print file name.
    const TVersionProject made = MakeProjectAtVersion(dir.Path(), 1011, {{514, 1282}});
    AddBuildings1011(dir.Path(),
                     {{made.VariantIds[0], 10, 514, 0, 0}, {made.VariantIds[1], 11, 1282, 0, 0}});
    // The print file name carries the variant id in eight digits; after the run it must carry the
    // new model id instead.
    WriteFileBytes(dir / "00000003.P01", "print of variant 3");

    plat::ui::TScriptedMessagePresenter presenter;
    plat::ui::TScopedMessagePresenter installed{presenter};
    dbup50::TZantorDatabase database;
    dbup50::TRunningUpdate running{database};
    dbup50::SetProjectPath(database, dir.Path());
    dbup50::testing::TRecordingStatusLine status;
    database.StatusLine = &status;
    // RunUpdate must report uoUpdated for the whole chain, and FreeTableList is called before any
    // table is read back from disk.
    EXPECT_EQ(dbup50::RunUpdate(database), dbup50::uoUpdated);
    dbup50::FreeTableList(database);

    EXPECT_EQ(ReadRows(dir.Path(), "DBID").at(0).at("DBVRS"), "1031");
    // Variants 3 and 4 became models 5 and 6.
    EXPECT_EQ(ReadFileBytes(dir / "00000005.P01"), "print of variant 3");
    EXPECT_FALSE(fs::exists(dir / "00000003.P01"));
    std::vector<std::string> results;
    // Masks for the project-level result tables, none of which may be left.
    for (const char* mask : {"TRANS.*", "NOTRANS.*", "ALLTRANS.*", "RES*.*"})
        for (const plat::TFileEntry& entry : plat::ListFolder(dir.Path(), mask))
            results.push_back(entry.Name);
    EXPECT_TRUE(results.empty()) << ::testing::PrintToString(results);
}

TEST(StepsTo1031, AProjectAt1027ComesThroughTheDriverWhole) {
    // A road of method 514 whose record has the aligned form of 1014 with the
    // 33 bytes of 1021: the step to 1028 adds its height, the step to 1031
    // reads it through the aligned offsets. The tables the step to 1028
    // names in mixed case are found by every later step.
    TScratchDir dir{"dbup-chain"};
    MakeProjectAtVersion(dir.Path(), 1027, {{514, 258}});
    std::string road = RoadRecord(kAligned);
    // 1144 + 33 = 1177 bytes, the aligned record up to X plus 33 bytes, which cuts it 2 bytes
    // short of its full 1179.
    road.resize(1144 + 33);
    // Model 3 is the method-514 road, of type 1400 with node heights 120 and 150. Model 4 holds a
    // four-corner building with an 81-byte record.
    AddElements(dir.Path(), {{3, 1, 1400, 10, {{0, 0, 0, 120}, {100, 0, 0, 150}}, 1, 0},
                             {4, 2, 100, 11, Outline(TFifth::None), 2, 2}});
    AddAttributeRecord(dir.Path(), 1, road);
    AddAttributeRecord(dir.Path(), 2, std::string(81, 'b'));

    plat::ui::TScriptedMessagePresenter presenter;
    plat::ui::TScopedMessagePresenter installed{presenter};
    dbup50::TZantorDatabase database;
    dbup50::TRunningUpdate running{database};
    dbup50::SetProjectPath(database, dir.Path());
    dbup50::testing::TRecordingStatusLine status;
    database.StatusLine = &status;
    EXPECT_EQ(dbup50::RunUpdate(database), dbup50::uoUpdated);
    dbup50::FreeTableList(database);

    EXPECT_EQ(ReadRows(dir.Path(), "DBID").at(0).at("DBVRS"), "1031");
    std::map<std::string, std::string> records;
    for (const TRowText& row : ReadRows(dir.Path(), "ATTRIBS"))
        records[row.at("ATTRIBID")] = row.at("ATTRBLOB").substr(0, std::stoul(row.at("ATTRSIZE")));
    // The record must equal the narrow conversion of the full aligned record, so the cut bytes do
    // not show in the result.
    EXPECT_EQ(records.at("1"), Converted(RoadRecord(kAligned), false));
    // The building record grows to 153 bytes, 72 + 81, as in pass 1.
    EXPECT_EQ(records.at("2").size(), 153u);
    std::map<std::string, std::string> kids;
    for (const TRowText& row : ReadRows(dir.Path(), "MAPELM"))
        kids[row.at("ELMID")] =
            row.at("ELMTYPE") + " " + row.at("FIRSTKID") + "," + row.at("KIDCNT");
    // The road's FIRSTKID and KIDCNT come out as -1 and 1, and the converted building's as 0 and
    // 0.
    EXPECT_EQ(kids.at("1"), "1400 -1,1");
    EXPECT_EQ(kids.at("2"), "1300 0,0");
    // Each model's info file must hold 1031 as an int32 at byte 11.
    for (std::int32_t model = 1; model <= 4; ++model)
        EXPECT_EQ(dbup50::GetInt32(ReadFileBytes(dbup50::MapInfoFile(dir.Path(), model)), 11), 1031)
            << model;
}

} // namespace
