// The step to 1028 on projects at 1027: attribute records rebuilt per element
// type and method, kids handed out, node heights moved into the records,
// shared records converted by each user, result files deleted.
#include "StepRunSupport.h"
#include <ByteImage.h>
#include <FileBytes.h>
#include <ScratchDir.h>
#include <dbup/Catalogue.h>
#include <dbup/Db_UpdUtils.h>
#include <dbup/UpdateTo1028.h>
#include <plat/Files.h>
#include <testing/ProjectAtVersion.h>
#include <testing/TableRows.h>
#include <testing/VersionContent1012.h>
#include <testing/VersionContent1028.h>

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace testing50;

// Model ids 3 to 5 follow the order of the method list given to MakeProjectAtVersion in SetUp.
constexpr std::int32_t kRoads = 3;     // method 514
constexpr std::int32_t kBuildings = 4; // method 1538
constexpr std::int32_t kOther = 5;     // method 258

// Returns count bytes counting up from first and wrapping in char, so Bytes(3, 'a') is "abc" and
// Bytes(10, -128) starts at byte 0x80.
std::string Bytes(std::size_t count, char first) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(first + i);
    return bytes;
}

// Two nodes length apart along x, both with h as their fourth member; the test messages take 12000
// as 120 m.
std::vector<TNode> Line(std::int32_t length, std::int32_t h = 0) {
    return {{0, 0, 0, h}, {length, 0, 0, h}};
}

class Step1028 : public ::testing::Test {
protected:
    void SetUp() override { MakeProjectAtVersion(dir_.Path(), 1027, {{514, 1538, 258}}); }

    // Keys rows as "first/second", such as "3/10" for MAPID 3 and ELMID 10; of rows with the same
    // key, the one read last is kept.
    std::map<std::string, TRowText> ByKey(const std::string& table, const char* first,
                                          const char* second) const {
        std::map<std::string, TRowText> rows;
        for (const TRowText& row : ReadRows(dir_.Path(), table))
            rows[row.at(first) + "/" + row.at(second)] = row;
        return rows;
    }
    // ATTRBLOB is cut to ATTRSIZE bytes, so only the declared part of each record is compared.
    std::map<std::string, std::string> Records() const {
        std::map<std::string, std::string> records;
        for (const TRowText& row : ReadRows(dir_.Path(), "ATTRIBS"))
            records[row.at("ATTRIBID")] =
                row.at("ATTRBLOB").substr(0, std::stoul(row.at("ATTRSIZE")));
        return records;
    }
    // Runs UpdateTo1028 directly on the scratch project, not through the update driver.
    void Run() { dbup50::testing::RunStepOn(dir_.Path(), dbup50::UpdateTo1028); }

    TScratchDir dir_{"dbup-1028"};
};

// Eight roads and line sources of types 1400, 1700, 1600, 2900, 1300 and 2700, each with its own
// record, plus record 9, which no element uses.
TEST_F(Step1028, RoadsAndLineSourcesGetKidsAndRecordsTheirHeightsOrSpacing) {
    AddElements(dir_.Path(),
                {{kRoads, 10, 1400, 100, Line(5000, 250), 1, 0},
                 {kRoads, 11, 1700, 101, Line(12000), 2, 0},
                 {kRoads, 12, 1700, 102, Line(10000), 3, 0},
                 {kRoads, 13, 1700, 103, Line(10001), 4, 0},
                 {kRoads, 14, 1600, 104, {{0, 0, 0, 300}, {10, 0, 0, 350}, {20, 0, 0, 400}}, 5, 0},
                 {kRoads, 15, 2900, 105, Line(100, 120), 6, 0},
                 {kRoads, 16, 1300, 106, Line(100), 7, 0},
                 {kRoads, 17, 2700, 107, Line(100, 40000), 8, 0}});
    // Record 7 gets 32 bytes so the barrier cut can be seen; every other record gets 10 bytes,
    // counting up from 16 times its id.
    for (std::int32_t id = 1; id <= 8; ++id)
        AddAttributeRecord(dir_.Path(), id, Bytes(id == 7 ? 32 : 10, static_cast<char>(id * 16)));
    AddAttributeRecord(dir_.Path(), 9, Bytes(4, 'u')); // no element uses it
    Run();

    const auto elements = ByKey("MapElm", "MAPID", "ELMID");
    const auto kids = [&](int elm) {
        const TRowText& row = elements.at("3/" + std::to_string(elm));
        return row.at("FIRSTKID") + "," + row.at("KIDCNT");
    };
    EXPECT_EQ(kids(10), "-1,1");
    // 1700 elements get one kid per started 25 m: 120 m gives 4.8 and so five kids, 100 m gives
    // exactly four, and 100.01 m needs a fifth.
    EXPECT_EQ(kids(11), "-2,5") << "120 m: five kids of 25 m";
    EXPECT_EQ(kids(12), "-7,4") << "exactly 100 m: four kids";
    EXPECT_EQ(kids(13), "-11,5") << "100.01 m: five kids";
    EXPECT_EQ(kids(15), "0,0") << "a former 2900 keeps its kids";
    EXPECT_EQ(elements.at("3/15").at("ELMTYPE"), "1400");
    // Element 17 starts at -16 because elements 10 to 13 took 1 + 5 + 4 + 5 = 15 kids before it;
    // elements 14, 15 and 16 take none.
    EXPECT_EQ(kids(17), "-16,1");
    for (const TRowText& map : ReadRows(dir_.Path(), "Map"))
        if (map.at("MAPID") == "3") {
            // LASTKID ends at the lowest kid handed out in the model.
            EXPECT_EQ(map.at("LASTKID"), "-16");
        }

    const auto records = Records();
    ASSERT_EQ(records.size(), 8u) << "the unused record is not carried over";
    // The 1400 road with nodes at height 250 ends in 250 as a 16-bit value after its old 10 bytes.
    EXPECT_EQ(records.at("1"), ByteImage().Add(Bytes(10, 16)).Short(250).Bytes());
    // The 1700 record ends in the spacing 25.0 as a double.
    EXPECT_EQ(records.at("2"), ByteImage().Add(Bytes(10, 32)).Dbl(25.0).Bytes());
    // The 1600 record gets 24 zero bytes, then 400, the third and highest of its node heights.
    EXPECT_EQ(records.at("5"),
              ByteImage().Add(Bytes(10, 80)).Add(std::string(24, '\0')).Short(400).Bytes());
    EXPECT_EQ(records.at("6"), ByteImage().Add(Bytes(10, 96)).Short(120).Bytes());
    EXPECT_EQ(records.at("7"), Bytes(24, 112)) << "a method-514 barrier is cut to 24 bytes";
    EXPECT_EQ(records.at("8"), ByteImage().Add(Bytes(10, -128)).Short(32767).Bytes())
        << "a height above 327.67 m is limited to 16 bits";
    for (const TRowText& node : ReadRows(dir_.Path(), "Pnt")) {
        const int geo = std::stoi(node.at("GEOID"));
        // The heights now sit in the records, so the nodes of these four geometries read H 0
        // afterwards.
        if (geo == 100 || geo == 104 || geo == 105 || geo == 107) {
            EXPECT_EQ(node.at("H"), "0") << geo;
        }
    }
}

// A building in method 1538, and a barrier and a building in method 258, each with its own record.
TEST_F(Step1028, BuildingsAndBarriersByMethod) {
    AddElements(dir_.Path(), {{kBuildings, 20, 100, 200, Line(100), 1, 0},
                              {kOther, 21, 1300, 201, Line(100), 2, 0},
                              {kOther, 22, 100, 202, Line(100), 3, 0}});
    AddAttributeRecord(dir_.Path(), 1, Bytes(80, 1));
    AddAttributeRecord(dir_.Path(), 2, Bytes(32, 1));
    AddAttributeRecord(dir_.Path(), 3, Bytes(80, 1));
    Run();
    const auto records = Records();
    // Bytes(80, 1) puts the value i + 1 at offset i, so Bytes(72, 9) is old offsets 8 to 79: the
    // 1538 building keeps its first byte and loses offsets 1 to 7, 73 bytes in all.
    EXPECT_EQ(records.at("1"), Bytes(1, 1) + Bytes(72, 9));
    EXPECT_EQ(records.at("2"), Bytes(32, 1)) << "a method-258 barrier keeps its record";
    // A method-258 building keeps all 80 bytes.
    EXPECT_EQ(records.at("3"), Bytes(80, 1));
    // A blank kid counter becomes 0 once an element of its model is
    // converted; a model with none keeps it blank.
    std::map<std::string, std::string> lastKids;
    for (const TRowText& map : ReadRows(dir_.Path(), "Map"))
        lastKids[map.at("MAPID")] = map.at("LASTKID");
    EXPECT_EQ(lastKids.at("4"), "0");
    EXPECT_EQ(lastKids.at("5"), "0");
    EXPECT_EQ(lastKids.at("3"), "");
}

// One record is used by two 1400 roads of height 500 and a 1600 element of height 700.
TEST_F(Step1028, ARecordSharedByARoadAndARailwayIsConvertedForEach) {
    AddElements(dir_.Path(), {{kRoads, 30, 1400, 300, Line(100, 500), 1, 0},
                              {kRoads, 31, 1600, 301, Line(100, 700), 1, 0},
                              {kRoads, 32, 1400, 302, Line(100, 500), 1, 0}});
    AddAttributeRecord(dir_.Path(), 1, Bytes(6, 'a'));
    Run();
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    // The two roads still share record 1, which now ends in 500; the 1600 element's copy takes id
    // 2, the next after the highest, and gets 24 zero bytes and 700.
    EXPECT_EQ(records.at("1"), ByteImage().Add(Bytes(6, 'a')).Short(500).Bytes());
    EXPECT_EQ(records.at("2"),
              ByteImage().Add(Bytes(6, 'a')).Add(std::string(24, '\0')).Short(700).Bytes());
    const auto links = ByKey("MAPATTR", "MAPID", "ELMID");
    EXPECT_EQ(links.at("3/30").at("ATTRIBID"), "1");
    EXPECT_EQ(links.at("3/31").at("ATTRIBID"), "2");
    EXPECT_EQ(links.at("3/32").at("ATTRIBID"), "1") << "equal results keep sharing";
    const auto elements = ByKey("MapElm", "MAPID", "ELMID");
    // Element 32 gets kid -2 after element 30's -1, although both use record 1; element 31, the
    // 1600, takes none.
    EXPECT_EQ(elements.at("3/32").at("FIRSTKID"), "-2") << "every road gets its kid";
}

// A record split between its users in the middle of the walk: the records
// before and after it go over as they are, its copy takes the id after the
// highest, and the roads take their kids in record order.
TEST_F(Step1028, RecordsAroundASplitOneGoOverAsTheyAre) {
    // Record 2 is shared by a 1400 element and a 1600 element, and record 4 is linked to none.
    AddElements(dir_.Path(), {{kRoads, 40, 1400, 400, Line(100, 100), 1, 0},
                              {kRoads, 41, 1400, 401, Line(100, 200), 2, 0},
                              {kRoads, 42, 1600, 402, Line(100, 300), 2, 0},
                              {kRoads, 43, 1400, 403, Line(100, 400), 3, 0},
                              {kRoads, 44, 1400, 404, Line(100, 500), 5, 0}});
    for (std::int32_t id = 1; id <= 5; ++id)
        AddAttributeRecord(dir_.Path(), id, Bytes(6, static_cast<char>('a' + id)));
    Run();
    const auto records = Records();
    ASSERT_EQ(records.size(), 5u) << "record 4 is used by no element";
    EXPECT_EQ(records.at("1"), ByteImage().Add(Bytes(6, 'b')).Short(100).Bytes());
    EXPECT_EQ(records.at("2"), ByteImage().Add(Bytes(6, 'c')).Short(200).Bytes());
    // The split copy of record 2 takes id 6, one above the highest id 5, while records 3 and 5
    // keep their ids.
    EXPECT_EQ(records.at("6"),
              ByteImage().Add(Bytes(6, 'c')).Add(std::string(24, '\0')).Short(300).Bytes());
    EXPECT_EQ(records.at("3"), ByteImage().Add(Bytes(6, 'd')).Short(400).Bytes());
    EXPECT_EQ(records.at("5"), ByteImage().Add(Bytes(6, 'f')).Short(500).Bytes());
    const auto links = ByKey("MAPATTR", "MAPID", "ELMID");
    EXPECT_EQ(links.at("3/41").at("ATTRIBID"), "2");
    EXPECT_EQ(links.at("3/42").at("ATTRIBID"), "6");
    EXPECT_EQ(links.at("3/44").at("ATTRIBID"), "5");
    const auto elements = ByKey("MapElm", "MAPID", "ELMID");
    // Kids -1 to -4 follow the record order 1, 2, 3, 5 of the 1400 roads 40, 41, 43 and 44.
    EXPECT_EQ(elements.at("3/40").at("FIRSTKID"), "-1");
    EXPECT_EQ(elements.at("3/41").at("FIRSTKID"), "-2");
    EXPECT_EQ(elements.at("3/43").at("FIRSTKID"), "-3");
    EXPECT_EQ(elements.at("3/44").at("FIRSTKID"), "-4");
}

TEST_F(Step1028, TablesTakeTheirNamesAndResultFilesGo) {
    // Files with result-like names go in the model folder and in an extra project folder, next to
    // files that must stay.
    AddModelFiles(dir_.Path(), kRoads, {"RESSD.DB", "trans.px", "grid.BGR", "keep.txt"});
    fs::create_directories(dir_ / "Extra");
    std::ofstream(dir_ / "Extra" / "Result.db") << "x";
    std::ofstream(dir_ / "res.txt") << "x";
    Run();
    // Exact mixed-case names are expected once the step has renamed its new tables.
    for (const char* name : {"Attribs.DB", "Map.DB", "MapElm.DB", "Pnt.DB", "DBID.DB"})
        EXPECT_TRUE(fs::exists(dir_ / name)) << name;
    EXPECT_TRUE(plat::ListFolder(dir_.Path(), "N*.*").empty()) << "no new table is left";
    EXPECT_EQ(ReadRows(dir_.Path(), "DBID").at(0).at("DBVRS"), "1028");
    // Bytes 11 to 14 of the model file hold 0x0404, which is 1028 with the low byte first.
    EXPECT_EQ(ReadFileBytes(dbup50::MapInfoFile(dir_.Path(), kRoads)).substr(11, 4),
              std::string("\x04\x04\0\0", 4))
        << "the model file is at 1028";
    const fs::path model = ModelFolderPath(dir_.Path(), kRoads);
    // In the model folder RESSD.DB, trans.px and grid.BGR are deleted and keep.txt stays;
    // Extra/Result.db is deleted, while res.txt in the project folder stays.
    EXPECT_FALSE(fs::exists(model / "RESSD.DB"));
    EXPECT_FALSE(fs::exists(model / "trans.px"));
    EXPECT_FALSE(fs::exists(model / "grid.BGR"));
    EXPECT_TRUE(fs::exists(model / "keep.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "Extra" / "Result.db"));
    EXPECT_TRUE(fs::exists(dir_ / "res.txt"));

    // The renamed tables are found again by the lock plan of 1028, whatever their case.
    dbup50::TZantorDatabase database;
    dbup50::SetProjectPath(database, dir_.Path());
    EXPECT_EQ(database.Version, 1028);
    // LockTables on a database opened at 1028 must open the four tables, and their fields must
    // match the 1028 layout name for name.
    EXPECT_TRUE(dbup50::LockTables(database));
    for (const char* name : {"ATTRIBS", "MAP", "MAPELM", "PNT"}) {
        pdx::TTable* table = dbup50::FindOpenTable(*database.TableList, name);
        ASSERT_NE(table, nullptr) << name;
        const dbup50::TTableLayout* layout = dbup50::LayoutAt(name, 1028);
        ASSERT_EQ(table->FieldCount(), static_cast<int>(layout->Fields.size())) << name;
        for (int i = 0; i < table->FieldCount(); ++i)
            EXPECT_EQ(table->Fields(i).FieldName(), layout->Fields[i].Name) << name;
    }
}

// A model with no kid id left makes the step fail; DBVRS, the ATTRIBS rows and the folder must
// then be as they were.
TEST_F(Step1028, AFailureLeavesTheProjectAt1027) {
    AddElements(dir_.Path(), {{kRoads, 10, 1400, 100, Line(100), 1, 0}});
    AddAttributeRecord(dir_.Path(), 1, Bytes(6, 'a'));
    // The road needs a kid below LASTKID, and the inline comment holds that no id is left there.
    SetModelFields(dir_.Path(), kRoads, {{"LASTKID", INT32_MIN + 1}}); // no kid id left
    const auto before = ReadRows(dir_.Path(), "ATTRIBS");
    EXPECT_THROW(Run(), plat::Exception);
    EXPECT_EQ(ReadRows(dir_.Path(), "DBID").at(0).at("DBVRS"), "1027");
    EXPECT_EQ(ReadRows(dir_.Path(), "ATTRIBS"), before);
    EXPECT_TRUE(plat::ListFolder(dir_.Path(), "N*.*").empty()) << "no new table is left";
}

} // namespace
