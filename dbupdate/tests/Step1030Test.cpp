// The step to 1030 on projects at 1029: unused records dropped, every line
// source of a method-513 model with a record of its own raised by its
// length's logarithm, results of the reset methods deleted.
#include "StepRunSupport.h"
#include <ByteImage.h>
#include <ScratchDir.h>
#include <dbup/UpdateTo1030.h>
#include <plat/Files.h>
#include <testing/ProjectAtVersion.h>
#include <testing/TableRows.h>
#include <testing/VersionContent1028.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace testing50;

// Model ids the tests expect MakeProjectAtVersion to give the four methods listed in SetUp, in
// that order and starting at 3.
constexpr std::int32_t k513 = 3;
constexpr std::int32_t k514 = 4;
constexpr std::int32_t k770 = 5;
constexpr std::int32_t k258 = 6;

// Nine 16-bit levels followed by 40 'z' bytes; whole records are compared after the step, so the
// tail must come through unchanged.
std::string LineRecord(std::initializer_list<std::int16_t> levels) {
    ByteImage image;
    for (std::int16_t level : levels)
        image.Short(level);
    return image.Bytes() + std::string(40, 'z');
}

// A two-node straight line along x. The messages below treat Line(1000) as 10 m, so coordinates
// are in hundredths of a metre.
std::vector<TNode> Line(std::int32_t length) {
    return {{0, 0, 0, 0}, {length, 0, 0, 0}};
}

class Step1030 : public ::testing::Test {
protected:
    void SetUp() override { MakeProjectAtVersion(dir_.Path(), 1029, {{513, 514, 770, 258}}); }

    // Each blob is cut to its ATTRSIZE so only the record's own bytes are compared. Keys sort as
    // strings, which matches numeric order here only because every expected id is one digit.
    std::map<std::string, std::string> Records() const {
        std::map<std::string, std::string> records;
        for (const TRowText& row : ReadRows(dir_.Path(), "ATTRIBS"))
            records[row.at("ATTRIBID")] =
                row.at("ATTRBLOB").substr(0, std::stoul(row.at("ATTRSIZE")));
        return records;
    }
    // Keys are "MAPID/ELMID", so each element's record id can be looked up per model.
    std::map<std::string, std::string> Links() const {
        std::map<std::string, std::string> links;
        for (const TRowText& row : ReadRows(dir_.Path(), "MAPATTR"))
            links[row.at("MAPID") + "/" + row.at("ELMID")] = row.at("ATTRIBID");
        return links;
    }
    void Run() { dbup50::testing::RunStepOn(dir_.Path(), dbup50::UpdateTo1030); }

    TScratchDir dir_{"dbup-1030"};
};

TEST_F(Step1030, LineSourcesOfMethod513GetRecordsOfTheirOwn) {
    // Record 1 serves element 1, record 2 serves elements 2 and 3, and record 3 serves the
    // zero-length element 4 and the method-514 element 5. Record 5 serves element 6, and record 4
    // has no user.
    AddElements(dir_.Path(), {{k513, 1, 1700, 10, Line(1000), 1, 0},
                              {k513, 2, 1700, 11, Line(1000), 2, 0},
                              {k513, 3, 1700, 12, Line(10000), 2, 0},
                              {k513, 4, 1700, 13, {{5, 5, 0, 0}, {5, 5, 0, 0}}, 3, 0},
                              {k514, 5, 1700, 14, Line(1000), 3, 0},
                              {k514, 6, 1700, 15, Line(1000), 5, 0}});
    AddAttributeRecord(dir_.Path(), 1,
                       LineRecord({5000, -20000, 32000, 0, 100, 200, 300, 400, 500}));
    AddAttributeRecord(dir_.Path(), 2, LineRecord({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    AddAttributeRecord(dir_.Path(), 3, LineRecord({7, 7, 7, 7, 7, 7, 7, 7, 7}));
    AddAttributeRecord(dir_.Path(), 4, LineRecord({0, 0, 0, 0, 0, 0, 0, 0, 0}));
    AddAttributeRecord(dir_.Path(), 5, LineRecord({8, 8, 8, 8, 8, 8, 8, 8, 8}));
    Run();

    const auto records = Records();
    std::vector<std::string> ids;
    for (const auto& [id, bytes] : records)
        ids.push_back(id);
    // The new ids 6 to 9 follow the highest existing id, 5, in element order. Each method-513
    // element gets one, even where two elements shared a record.
    EXPECT_EQ(ids, (std::vector<std::string>{"3", "5", "6", "7", "8", "9"}))
        << "records 1 and 2 are replaced, 4 is unused";
    EXPECT_EQ(records.at("6"),
              LineRecord({6000, -20000, 32767, 1000, 1100, 1200, 1300, 1400, 1500}))
        << "10 m: +10 dB; no level stays; the sum is limited to 16 bits";
    EXPECT_EQ(records.at("7"), LineRecord({1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009}));
    // Line(10000) is 100 m, and 10·log10(100) = 20 dB adds 2000 to each level of record 2.
    EXPECT_EQ(records.at("8"), LineRecord({2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008, 2009}))
        << "100 m: +20 dB";
    EXPECT_EQ(records.at("9"), LineRecord({7, 7, 7, 7, 7, 7, 7, 7, 7})) << "length 0 adds nothing";
    EXPECT_EQ(records.at("3"), LineRecord({7, 7, 7, 7, 7, 7, 7, 7, 7}))
        << "still used by a line source of method 514";
    EXPECT_EQ(records.at("5"), LineRecord({8, 8, 8, 8, 8, 8, 8, 8, 8}));
    // Each method-513 element now points at its own new record, while the method-514 links are
    // left as they were.
    EXPECT_EQ(
        Links(),
        (std::map<std::string, std::string>{
            {"3/1", "6"}, {"3/2", "7"}, {"3/3", "8"}, {"3/4", "9"}, {"4/5", "3"}, {"4/6", "5"}}));
    // The version row moves to 1030, and the attribute table is still found under the name
    // Attribs.DB.
    EXPECT_EQ(ReadRows(dir_.Path(), "DBID").at(0).at("DBVRS"), "1030");
    EXPECT_TRUE(fs::exists(dir_ / "Attribs.DB"));
}

TEST_F(Step1030, ResultsOfTheResetMethodsAreDeleted) {
    // Each model gets the same four files, one of which is not a result file.
    const std::vector<std::string> files = {"RESSD.DB", "Trans.px", "a.bgr", "keep.txt"};
    for (std::int32_t model : {k513, k514, k770, k258})
        AddModelFiles(dir_.Path(), model, files);
    Run();
    for (std::int32_t model : {k513, k514, k770, k258}) {
        // Only the models of methods 513 and 770 are reset. There every file but keep.txt must be
        // gone, and the other two models keep all four.
        const bool reset = model == k513 || model == k770;
        for (const std::string& file : files) {
            EXPECT_EQ(fs::exists(ModelFolderPath(dir_.Path(), model) / file),
                      !reset || file == "keep.txt")
                << model << " " << file;
        }
    }
}

TEST_F(Step1030, AFailureLeavesTheProjectAt1029) {
    // The method-514 element uses a record whose id is the largest int32 value. The method-513
    // element then needs a new record with no next id, and the step must throw.
    AddElements(dir_.Path(), {{k513, 1, 1700, 10, Line(1000), 1, 0},
                              {k514, 2, 1700, 11, Line(1000), 2147483647, 0}});
    AddAttributeRecord(dir_.Path(), 1, LineRecord({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    AddAttributeRecord(dir_.Path(), 2147483647, LineRecord({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The rows are read before the run so the table can be compared whole after the failed step.
    const auto before = ReadRows(dir_.Path(), "ATTRIBS");
    EXPECT_THROW(Run(), plat::Exception);
    EXPECT_EQ(ReadRows(dir_.Path(), "DBID").at(0).at("DBVRS"), "1029");
    EXPECT_EQ(ReadRows(dir_.Path(), "ATTRIBS"), before);
    EXPECT_TRUE(plat::ListFolder(dir_.Path(), "N*.*").empty()) << "no new table is left";
}

} // namespace
