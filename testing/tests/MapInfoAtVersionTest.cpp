// MAPINFO.DAT written by the version update at 1017 and carried through every
// step's layout change to 1031 reads, field by field, through the 5.0
// library's own reader; the project builder's files at every version too.
#include <ByteImage.h>
#include <FileBytes.h>
#include <ScratchDir.h>
#include <db50/MapMapTable.h>
#include <dbup/Catalogue.h>
#include <dbup/Db_UpdUtils.h>
#include <dbup/MapInfo.h>
#include <pdx/Table.h>
#include <qarn/DataVersions.h>
#include <testing/MapInfoAtVersion.h>
#include <testing/ProjectAtVersion.h>
#include <testing/TableRows.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// The model's file at 1031 from a 1016 MAP row with every column set.
std::string WrittenAndRaised(const fs::path& dir, std::int32_t methodId,
                             const std::string& attrib) {
    // The MAP table is made with its 1016 layout, so the row below has the columns MAP had before
    // the 1017 update.
    const dbup50::TTableLayout* layout = dbup50::LayoutAt("MAP", 1016);
    pdx::TTable create;
    create.SetDatabaseName(dir);
    create.SetTableName("MAP");
    pdx::CreateTableFromDefs(create, layout->Fields, layout->Indexes);
    // Each column is given a distinct value so a field that lands in the wrong place shows up in
    // the checks. SIZE is set to the length of ATTRIB so the two agree.
    testing50::AppendRows(dir, "MAP",
                          {{{"MAPID", 7},
                            {"METHODID", methodId},
                            {"X1", -100},
                            {"Y1", 200},
                            {"X2", 300000},
                            {"Y2", -400000},
                            {"DESC", std::string("Variant")},
                            {"MEMO", std::string("first\r\nsecond")},
                            {"PARENTID", 3},
                            {"MAPTYPE", 2},
                            {"LOCKED", 1},
                            {"CREADATE", 45000.25},
                            {"CREABY", std::string("alice")},
                            {"CHADATE", 45001.5},
                            {"CHABY", std::string("bob")},
                            {"LOCKDATE", 45002.75},
                            {"LOCKBY", std::string("carol")},
                            {"LOCKRS", std::string("checking")},
                            {"RESPONS", std::string("dave")},
                            {"DBASEID", 11},
                            {"DBNAME", std::string("Origin db")},
                            {"ORGMAPID", 12},
                            {"ORGDESC", std::string("Origin model")},
                            {"IMPDATE", 45003.0},
                            {"IMPBY", std::string("erin")},
                            {"IMPORIG", 6},
                            {"IMPBLOBS", 3},
                            {"IMPBLOBI", std::string("xyz")},
                            {"SIZE", static_cast<std::int32_t>(attrib.size())},
                            {"ATTRIB", attrib},
                            {"GRPID", 99},
                            {"CLCGRD", 5}}});
    // The table is opened again and put on its first row. That row is the only one, MAPID 7, and
    // it is the one handed to the 1017 writer below.
    pdx::TTable map;
    map.SetDatabaseName(dir);
    map.SetTableName("MAP");
    map.Open();
    map.First();
    // WriteMapInfo1017 is given a folder, not a file name. The model folder is made first so that
    // the path MapInfoFile gives for map 7 exists.
    const fs::path fileName = dbup50::MapInfoFile(dir, 7);
    fs::create_directories(fileName.parent_path());
    dbup50::WriteMapInfo1017(fileName.parent_path(), map);
    // Every layout step from 1017 up to the last data version is applied to the file in place,
    // with methodId choosing how the calculation block is raised.
    testing50::RaiseMapInfoToVersion(fileName, methodId, qarn::kLastDataVersion50);
    return ReadFileBytes(fileName);
}

TEST(MapInfoAtVersion, WrittenAt1017AndRaisedTo1031ReadsThroughThe50Reader) {
    TScratchDir dir("zt-mapinfo-1031");
    // Method 770 with the 4-byte "calc" attribute checks plain carry-through. The 258 test below
    // checks a block that is reshaped.
    const std::string image = WrittenAndRaised(dir.Path(), 770, "calc");
    db50::TMapInfo info;
    // This is an assert rather than an expect, so that no field is compared after the header
    // failed to decode whole.
    ASSERT_EQ(db50::DecodeMapInfo(image, 7, info).Fill, db50::THeaderFill::Whole);
    EXPECT_EQ(info.METHODID, 770);
    EXPECT_EQ(info.X1, -100);
    EXPECT_EQ(info.Y1, 200);
    EXPECT_EQ(info.X2, 300000);
    EXPECT_EQ(info.Y2, -400000);
    EXPECT_EQ(info.DESC, "Variant");
    EXPECT_EQ(info.PARENTID, 3);
    EXPECT_EQ(info.MAPTYPE, 2);
    EXPECT_EQ(info.LOCKED, 1);
    EXPECT_EQ(info.CREADATE, 45000.25);
    EXPECT_EQ(info.CREABY, "alice");
    EXPECT_EQ(info.CHADATE, 45001.5);
    EXPECT_EQ(info.CHABY, "bob");
    EXPECT_EQ(info.LOCKDATE, 45002.75);
    EXPECT_EQ(info.LOCKBY, "carol");
    EXPECT_EQ(info.LOCKRS, "checking");
    EXPECT_EQ(info.RESPONS, "dave");
    EXPECT_EQ(info.DBASEID, 11);
    EXPECT_EQ(info.DBNAME, "Origin db");
    EXPECT_EQ(info.ORGMAPID, 12);
    EXPECT_EQ(info.ORGDESC, "Origin model");
    EXPECT_EQ(info.IMPDATE, 45003.0);
    EXPECT_EQ(info.IMPBY, "erin");
    EXPECT_EQ(info.IMPORIG, 6);
    // The model settings at their start values, the field of 1025 and the
    // "made with" text of 1026.
    EXPECT_EQ(info.CalcOption, 1);
    EXPECT_EQ(info.CalcByte2, 0);
    EXPECT_EQ(info.CalcByte3, 0);
    EXPECT_EQ(info.CalcInt, 5000);
    EXPECT_EQ(info.CalcInt2, 40);
    EXPECT_EQ(info.CalcReal2, 0.04);
    EXPECT_EQ(info.CalcHundredths, 0);
    EXPECT_EQ(info.CreatedWith, "Pre ZT5.0");
    // The CRLF in the stored memo "first\r\nsecond" splits it into two text lines.
    EXPECT_EQ(info.MEMO, (db50::TTextLines{"first", "second"}));
    EXPECT_EQ(std::string(info.IMPBLOBI.begin(), info.IMPBLOBI.end()), "xyz");
    const std::vector<std::uint8_t>& calc = info.CalcSpecData->Data;
    EXPECT_EQ(std::string(calc.begin(), calc.end()), "calc");
    // The sum is the 395-byte memo offset used below for 1026 and later. Each variable block
    // follows it with a 2-byte prefix: the 13-byte memo, the 3-byte "xyz" blob and the 4-byte
    // "calc" block.
    EXPECT_EQ(image.size(), 395u + 2 + 13 + 2 + 3 + 2 + 4);
}

TEST(MapInfoAtVersion, SizeCalculationOfMethod258ArrivesWith125Bytes) {
    TScratchDir dir("zt-mapinfo-258");
    // The old block is 10 bytes: two single bytes and one 8-byte double.
    const std::string old = ByteImage().Byte(3).Byte(4).Dbl(2.5).Bytes();
    db50::TMapInfo info;
    ASSERT_EQ(db50::DecodeMapInfo(WrittenAndRaised(dir.Path(), 258, old), 7, info).Fill,
              db50::THeaderFill::Whole);
    const std::vector<std::uint8_t>& calc = info.CalcSpecData->Data;
    ASSERT_EQ(calc.size(), 125u);
    // The first 10 bytes of the 125-byte block are the old block unchanged.
    EXPECT_EQ(std::string(calc.begin(), calc.begin() + 10), old);
    double last = 0;
    // Offset 117 is the last 8 bytes, since 125 - 8 = 117; the double read there must be 3.5.
    std::memcpy(&last, calc.data() + 117, 8);
    EXPECT_EQ(last, 3.5);
}

TEST(MapInfoAtVersion, BuilderProjectsCarryTheFileOfTheirVersion) {
    // 1016 is included to check that no MAPINFO.DAT exists yet at that version.
    for (const std::int32_t version : {1016, 1017, 1021, 1022, 1024, 1025, 1026, 1027, 1031}) {
        SCOPED_TRACE(version);
        TScratchDir dir("zt-mapinfo-builder");
        const testing50::TVersionProject made =
            testing50::MakeProjectAtVersion(dir.Path(), version, {{514, 258}});
        const fs::path variant = dbup50::MapInfoFile(dir.Path(), made.VariantIds[1]);
        if (version == 1016) {
            EXPECT_FALSE(fs::exists(variant));
            continue;
        }
        const std::string image = ReadFileBytes(variant);
        std::int32_t stamped = 0;
        // The 4-byte version stamp sits at offset 11, so the file needs at least 11 + 4 = 15 bytes
        // before it is read.
        ASSERT_GE(image.size(), 15u);
        std::memcpy(&stamped, image.data() + 11, 4);
        EXPECT_EQ(stamped, version);
        // The calculation specification is the last block whatever the layout.
        const std::size_t calcSize = version < 1027 ? 19 : 125;
        // The fixed part grows at 1022, 1025 and 1026. For example, at 1024 the size is 381 + 6 +
        // 19 = 406, and at 1031 it is 395 + 6 + 125 = 526.
        const std::size_t memoOffset = version < 1022   ? 367
                                       : version < 1025 ? 381
                                       : version < 1026 ? 385
                                                        : 395;
        // The 6 matches three 2-byte prefixes, as in the first test's sum, with only the
        // calculation block holding bytes.
        EXPECT_EQ(image.size(), memoOffset + 6 + calcSize);
        // Every map id from 1 up to the last variant has its own file, not just the variant read
        // above.
        for (std::int32_t id = 1; id <= made.VariantIds.back(); ++id)
            EXPECT_TRUE(fs::exists(dbup50::MapInfoFile(dir.Path(), id))) << id;
        if (version == 1031) {
            db50::TMapInfo info;
            EXPECT_EQ(db50::DecodeMapInfo(image, made.VariantIds[1], info).Fill,
                      db50::THeaderFill::Whole);
            EXPECT_EQ(info.METHODID, 258);
        }
    }
}

} // namespace
