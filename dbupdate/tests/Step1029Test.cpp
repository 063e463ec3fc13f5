// The step to 1029 on projects at 1028: road surfaces renumbered, hourly
// values of point and line sources turned into the model's period levels,
// road references renumbered, buildings turned into barriers.
#include "StepRunSupport.h"
#include <ByteImage.h>
#include <ScratchDir.h>
#include <dbup/UpdateTo1029.h>
#include <plat/Files.h>
#include <testing/ProjectAtVersion.h>
#include <testing/TableRows.h>
#include <testing/VersionContent1028.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace testing50;

// Model ids 3, 4 and 5 follow the method list 258, 1282, 770 in SetUp; the names give the method,
// not the id.
constexpr std::int32_t k258 = 3;
constexpr std::int32_t k1282 = 4;
constexpr std::int32_t k770 = 5;

// Returns bytes counting up from first, added as an int before the char cast, so Pattern(3, 1) is
// the bytes 1, 2, 3.
std::string Pattern(std::size_t count, int first) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(first + static_cast<int>(i));
    return bytes;
}

// Writes each value through ByteImage::Short in order.
std::string Shorts(std::initializer_list<std::int16_t> values) {
    ByteImage image;
    for (std::int16_t value : values)
        image.Short(value);
    return image.Bytes();
}

// The same level for all 24 hours, written as 24 shorts.
std::string Hours(std::int16_t level) {
    ByteImage image;
    for (int h = 0; h < 24; ++h)
        image.Short(level);
    return image.Bytes();
}

// A 639-byte surface: the number in four bytes, then 635 'x', with the last byte set to last.
std::string Surface(std::int32_t number, char last) {
    std::string record = ByteImage().Int(number).Bytes() + std::string(635, 'x');
    record[638] = last;
    return record;
}

// Three bytes 1, 2, 3, then the surface number at offset 3, then 'r' up to size bytes; size must
// be at least 7.
std::string Road(std::int32_t surface, std::size_t size) {
    return Pattern(3, 1) + ByteImage().Int(surface).Bytes() + std::string(size - 7, 'r');
}

// Four corners of a 100 by 100 square; the second and fourth carry h, so a square that is not flat
// has an uneven outline, and the two node orders go round in opposite directions.
std::vector<TNode> Square(bool counterClockwise, bool flat) {
    const std::int32_t h = flat ? 0 : 100;
    if (counterClockwise)
        return {{0, 0, 0, 0}, {100, 0, 0, h}, {100, 100, 0, 0}, {0, 100, 0, h}};
    return {{0, 0, 0, 0}, {0, 100, 0, h}, {100, 100, 0, 0}, {100, 0, 0, h}};
}

class Step1029 : public ::testing::Test {
protected:
    void SetUp() override {
        // Model 3 gets five period rows, model 4 two and model 5 five; the levels expected later
        // depend on these counts.
        MakeProjectAtVersion(dir_.Path(), 1028, {{258, 1282, 770}});
        AddPeriods(dir_.Path(), {{k258, 0, "Etmaal", "E", 1, 24, 700, 0},
                                 {k258, 1, "Dag", "D", 8, 19, 0, 0},
                                 {k258, 2, "Avond", "A", 20, 23, 0, 0},
                                 {k258, 3, "Nacht", "N", 24, 7, 0, 0},
                                 {k258, 4, "", "X", 1, 24, 0, 0},
                                 {k1282, 0, "Etmaal", "E", 1, 24, 100, 0},
                                 {k1282, 1, "Dag", "D", 1, 24, 0, 0},
                                 {k770, 0, "Etmaal", "E", 1, 24, 100, 0},
                                 {k770, 1, "Een", "1", 1, 24, 0, 0},
                                 {k770, 2, "Twee", "2", 1, 24, 0, 0},
                                 {k770, 3, "Drie", "3", 1, 24, 0, 0},
                                 {k770, 4, "Vier", "4", 1, 24, 0, 0}});
    }

    // Compares only the first ATTRSIZE bytes of each record.
    std::map<std::string, std::string> Records() const {
        std::map<std::string, std::string> records;
        for (const TRowText& row : ReadRows(dir_.Path(), "ATTRIBS"))
            records[row.at("ATTRIBID")] =
                row.at("ATTRBLOB").substr(0, std::stoul(row.at("ATTRSIZE")));
        return records;
    }
    std::map<std::string, TRowText> ByKey(const std::string& table, const char* first,
                                          const char* second) const {
        std::map<std::string, TRowText> rows;
        for (const TRowText& row : ReadRows(dir_.Path(), table))
            rows[row.at(first) + "/" + row.at(second)] = row;
        return rows;
    }
    // Runs UpdateTo1029 directly on the scratch project.
    void Run() { dbup50::testing::RunStepOn(dir_.Path(), dbup50::UpdateTo1029); }

    TScratchDir dir_{"dbup-1029"};
};

// The model-3 surfaces in MAPMET, and the roads of all three models, refer to surface numbers that
// the step renumbers.
TEST_F(Step1029, SurfacesAndRoadReferencesAreRenumbered) {
    // INFO holds three surfaces and a four-byte tail after them, while SIZE says 3.
    AppendRows(dir_.Path(), "MAPMET",
               {{{"MAPID", k258},
                 {"TYPEID", 0},
                 {"SIZE", 3},
                 {"INFO", Surface(5, 1) + Surface(13, 0) + Surface(14, 0) + "tail"}},
                {{"MAPID", k258}, {"TYPEID", 1}, {"SIZE", 2}, {"INFO", std::string("ab")}}});
    AddElements(dir_.Path(), {{k258, 3, 1400, 0, {}, 12, 0},
                              {k258, 4, 1400, 0, {}, 13, 0},
                              {k258, 5, 1400, 0, {}, 14, 0},
                              {k1282, 6, 1400, 0, {}, 15, 0},
                              {k770, 7, 1400, 0, {}, 16, 0}});
    AddAttributeRecord(dir_.Path(), 12, Road(7, 265));
    AddAttributeRecord(dir_.Path(), 13, Road(15, 265));
    AddAttributeRecord(dir_.Path(), 14, Road(0, 265));
    AddAttributeRecord(dir_.Path(), 15, Road(13, 409));
    AddAttributeRecord(dir_.Path(), 16, Road(15, 265));
    Run();

    const auto methods = ReadRows(dir_.Path(), "MAPMET");
    ASSERT_EQ(methods.size(), 2u);
    // The surface whose last byte is 1 and the tail are gone, and 13 and 14 become 1013 and 1014,
    // while SIZE stays 3.
    EXPECT_EQ(methods[0].at("INFO"), Surface(1013, 0) + Surface(1014, 0));
    EXPECT_EQ(methods[0].at("SIZE"), "3") << "SIZE is carried as it was";
    // The row of TYPEID 1 is left as it was.
    EXPECT_EQ(methods[1].at("INFO"), "ab");
    const auto records = Records();
    // In methods 258 and 1282, surface 7 stays, 15 becomes 1015, 0 becomes 1 and 13 becomes 1013;
    // the 409-byte record keeps its size.
    EXPECT_EQ(records.at("12"), Road(7, 265));
    EXPECT_EQ(records.at("13"), Road(1015, 265));
    EXPECT_EQ(records.at("14"), Road(1, 265));
    EXPECT_EQ(records.at("15"), Road(1013, 409));
    EXPECT_EQ(records.at("16"), Road(15, 265)) << "method 770 keeps its surface number";
}

// Point sources (600) of models 3 and 4 share record 10; a line source (1700) and one more point
// source use records 11 and 17.
TEST_F(Step1029, SourcesGetTheLevelsOfTheirOwnModelsPeriods) {
    AddElements(dir_.Path(), {{k258, 1, 600, 0, {}, 10, 0},
                              {k1282, 1, 600, 0, {}, 10, 0},
                              {k258, 2, 1700, 0, {}, 11, 0},
                              {k1282, 3, 600, 0, {}, 17, 0}});
    // 55 bytes, then 24 hourly values of 4500.
    const std::string point = Pattern(55, 1) + Hours(4500);
    AddAttributeRecord(dir_.Path(), 10, point);
    AddAttributeRecord(dir_.Path(), 11, Pattern(59, 1) + Hours(4500) + Pattern(8, 200));
    AddAttributeRecord(dir_.Path(), 17, point);
    Run();

    const auto records = Records();
    // Model 3 has five period rows; the fifth, which has an empty name, gets 20000 like a period
    // that does not exist.
    const std::string levels258 = Shorts({4500, 4500, 4500, 4500, 20000});
    // Model 4 has two period rows: its periods 2 to 4 are undefined, not
    // those of the next model.
    const std::string levels1282 = Shorts({4500, 4500, 20000, 20000, 20000});
    // The 48 bytes of hours become five 16-bit levels, so the record shrinks from 103 to 65 bytes.
    EXPECT_EQ(records.at("10"), Pattern(55, 1) + levels258);
    EXPECT_EQ(records.at("17"), Pattern(55, 1) + levels1282);
    // Pattern(59, 1) puts the value i + 1 at offset i, so offsets 19 to 58 are Pattern(40, 20);
    // the eight bytes after the hours start at 59 + 48 = 107.
    EXPECT_EQ(records.at("11"), Pattern(40, 20) + levels258 + Pattern(8, 200))
        << "bytes 19 to 58 first, the levels, then bytes 107 to 114";
    // The record shared by both models' point sources: each model's levels.
    EXPECT_EQ(records.at("18"), Pattern(55, 1) + levels1282);
    // The model-3 source keeps record 10, and the model-4 source's copy takes id 18, one above the
    // highest id 17.
    const auto links = ByKey("MAPATTR", "MAPID", "ELMID");
    EXPECT_EQ(links.at("3/1").at("ATTRIBID"), "10");
    EXPECT_EQ(links.at("4/1").at("ATTRIBID"), "18");
}

// Buildings (100) with flat and uneven outlines in all three models; element 14 of models 3 and 4
// shares geometry 104, and geometries 105 to 107 have five, three and one node.
TEST_F(Step1029, BuildingsOfUnevenOutlineBecomeBarriers) {
    AddElements(dir_.Path(),
                {{k1282, 10, 100, 100, Square(true, false), 20, 2},
                 {k1282, 11, 100, 101, Square(false, false), 21, 2},
                 {k258, 12, 100, 102, Square(true, true), 22, 2},
                 {k770, 13, 100, 103, Square(true, false), 23, 2},
                 {k258, 14, 100, 104, Square(false, false), 24, 2},
                 {k1282, 14, 100, 104, {}, 25, 2},
                 {k1282,
                  15,
                  100,
                  105,
                  {{0, 0, 0, 0}, {1, 0, 0, 5}, {1, 1, 0, 0}, {0, 1, 0, 0}, {2, 2, 0, 0}},
                  26,
                  2},
                 {k1282, 16, 100, 106, {{0, 0, 0, 0}, {1, 0, 0, 5}, {1, 1, 0, 0}}, 27, 2},
                 {k1282, 17, 100, 107, {{9, 9, 0, 0}}, 0, 2}});
    const std::string building = Pattern(81, 1);
    for (std::int32_t id = 20; id <= 27; ++id)
        AddAttributeRecord(dir_.Path(), id, building);
    AddLink(dir_.Path(), k1282, 1, 0, 10);
    AddLink(dir_.Path(), k1282, 2, 0, 10);
    Run();

    const auto elements = ByKey("MAPELM", "MAPID", "ELMID");
    const auto type = [&](std::int32_t map, std::int32_t elm) {
        return elements.at(std::to_string(map) + "/" + std::to_string(elm)).at("ELMTYPE");
    };
    EXPECT_EQ(type(k1282, 10), "1300");
    EXPECT_EQ(type(k1282, 11), "1300");
    EXPECT_EQ(type(k258, 12), "100") << "a flat outline stays a building";
    EXPECT_EQ(type(k770, 13), "100") << "method 770 converts no building";
    EXPECT_EQ(type(k258, 14), "1300");
    // Element 14 of model 4 has no nodes of its own but shares geometry 104 with the converted
    // model-3 element, and it is turned as well.
    EXPECT_EQ(type(k1282, 14), "1300");
    EXPECT_EQ(type(k1282, 15), "100") << "five nodes: no plain building";
    EXPECT_EQ(type(k1282, 16), "100") << "three nodes: no fourth node to read";

    const auto records = Records();
    const std::string tail = building.substr(72);
    // An 81-byte building becomes 153 bytes: a counter-clockwise outline puts 72 zero bytes before
    // the first 72 bytes, a clockwise one puts them after, and bytes 72 to 80 follow in both
    // cases.
    EXPECT_EQ(records.at("20"), std::string(72, '\0') + building.substr(0, 72) + tail)
        << "counter-clockwise: the second half";
    EXPECT_EQ(records.at("21"), building.substr(0, 72) + std::string(72, '\0') + tail);
    EXPECT_EQ(records.at("22"), building);
    EXPECT_EQ(records.at("23"), building);
    EXPECT_EQ(records.at("26"), building);

    std::map<std::string, std::vector<TRowText>> nodes;
    for (const TRowText& node : ReadRows(dir_.Path(), "PNT"))
        nodes[node.at("GEOID")].push_back(node);
    // Geometries 100 and 104 are closed with a fifth node, NUMBER 4, that copies X, Y, M and H of
    // the first; 104 is closed only once, although two elements use it.
    for (const char* geo : {"100", "104"}) {
        ASSERT_EQ(nodes[geo].size(), 5u) << geo << ": closed once";
        EXPECT_EQ(nodes[geo][4].at("NUMBER"), "4");
        for (const char* field : {"X", "Y", "M", "H"})
            EXPECT_EQ(nodes[geo][4].at(field), nodes[geo][0].at(field)) << geo << field;
    }
    EXPECT_EQ(nodes["105"].size(), 5u);
    EXPECT_EQ(nodes["106"].size(), 3u);
    // Geometry 107 follows 106 in PNT and keeps its single node.
    EXPECT_EQ(nodes["107"].size(), 1u) << "the next geometry's nodes are not touched";
    for (const TRowText& geo : ReadRows(dir_.Path(), "GEO")) {
        // COUNT 5 and SHAPE 4 are expected once the outline is closed.
        if (geo.at("GEOID") == "100" || geo.at("GEOID") == "104") {
            EXPECT_EQ(geo.at("COUNT") + "/" + geo.at("SHAPE"), "5/4") << geo.at("GEOID");
        }
    }
    const auto links = ReadRows(dir_.Path(), "LINKS");
    // Of the two LINKS rows added for model 4, only one remains, with LINKID 10.
    ASSERT_EQ(links.size(), 1u) << "one of the two links to the barrier goes";
    EXPECT_EQ(links[0].at("LINKID"), "10");
    EXPECT_EQ(ReadRows(dir_.Path(), "DBID").at(0).at("DBVRS"), "1029");
}

// Four records, each shared by two elements whose conversions may differ; the table below shows
// which user keeps the old id in each case.
TEST_F(Step1029, ABuildingRecordIsConvertedForEachElementThatUsesIt) {
    AddElements(dir_.Path(), {// Turned with different orientations.
                              {k1282, 30, 100, 130, Square(true, false), 40, 2},
                              {k1282, 31, 100, 131, Square(false, false), 40, 2},
                              // A flat outline stays a building.
                              {k258, 32, 100, 132, Square(true, true), 41, 2},
                              {k258, 33, 100, 133, Square(true, false), 41, 2},
                              // Method 770 converts no building.
                              {k770, 34, 100, 134, Square(true, false), 42, 2},
                              {k1282, 35, 100, 135, Square(true, false), 42, 2},
                              // Equal results share one record.
                              {k1282, 36, 100, 136, Square(true, false), 43, 2},
                              {k1282, 37, 100, 137, Square(true, false), 43, 2}});
    const std::string building = Pattern(81, 1);
    for (std::int32_t id = 40; id <= 43; ++id)
        AddAttributeRecord(dir_.Path(), id, building);
    Run();

    const std::string tail = building.substr(72);
    const std::string counterClockwise = std::string(72, '\0') + building.substr(0, 72) + tail;
    const std::string clockwise = building.substr(0, 72) + std::string(72, '\0') + tail;
    const auto records = Records();
    const auto links = ByKey("MAPATTR", "MAPID", "ELMID");
    const auto elements = ByKey("MAPELM", "MAPID", "ELMID");
    // Record is a reference, and the strings it names live until the end of the test.
    struct TExpected {
        std::int32_t MapId;
        std::int32_t ElmId;
        const char* Type;
        const char* AttribId;
        const std::string& Record;
    };
    // The copies take ids 44, 45 and 46 in the order of records 40, 41 and 42; in record 42 the
    // 770 element gets the copy, while the converted 1282 element keeps 42.
    const TExpected expected[] = {
        {k1282, 30, "1300", "40", counterClockwise}, {k1282, 31, "1300", "44", clockwise},
        {k258, 32, "100", "41", building},           {k258, 33, "1300", "45", counterClockwise},
        {k770, 34, "100", "46", building},           {k1282, 35, "1300", "42", counterClockwise},
        {k1282, 36, "1300", "43", counterClockwise}, {k1282, 37, "1300", "43", counterClockwise},
    };
    for (const TExpected& e : expected) {
        const std::string key = std::to_string(e.MapId) + "/" + std::to_string(e.ElmId);
        EXPECT_EQ(elements.at(key).at("ELMTYPE"), e.Type) << key;
        EXPECT_EQ(links.at(key).at("ATTRIBID"), e.AttribId) << key;
        EXPECT_EQ(records.at(links.at(key).at("ATTRIBID")), e.Record) << key;
    }
    // Seven records: the four old ids and the three copies.
    EXPECT_EQ(records.size(), 7u);
}

TEST_F(Step1029, AFailureLeavesTheProjectAt1028) {
    // Two users that need different records, and no id left for the second.
    AddElements(dir_.Path(),
                {{k258, 1, 600, 0, {}, 2147483647, 0}, {k1282, 1, 600, 0, {}, 2147483647, 0}});
    // Both users point to record 2147483647, which is INT32_MAX; their models have different
    // periods, so the second user would need a copy with an id one above INT32_MAX.
    AddAttributeRecord(dir_.Path(), 2147483647, Pattern(55, 1) + Hours(4500));
    const auto before = ReadRows(dir_.Path(), "ATTRIBS");
    EXPECT_THROW(Run(), plat::Exception);
    EXPECT_EQ(ReadRows(dir_.Path(), "DBID").at(0).at("DBVRS"), "1028");
    // After the failure, DBVRS, the ATTRIBS rows and the folder are as they were before the run.
    EXPECT_EQ(ReadRows(dir_.Path(), "ATTRIBS"), before);
    EXPECT_TRUE(plat::ListFolder(dir_.Path(), "N*.*").empty()) << "no new table is left";
}

} // namespace
