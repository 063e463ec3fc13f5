// MAPINFO.DAT as the version update writes it at 1017 and changes its layout
// at 1022, 1025, 1026 and 1027: the exact bytes, and files that a change must
// leave alone.
#include <ByteImage.h>
#include <FileBytes.h>
#include <FileFaults.h>
#include <LeBytes.h>
#include <ScratchDir.h>
#include <dbup/Catalogue.h>
#include <dbup/Db_UpdUtils.h>
#include <dbup/MapInfo.h>
#include <testing/TableRows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

namespace fs = std::filesystem;
using namespace dbup50;
using testing50::TCell;

std::string Fixed(const std::string& text, std::size_t width) {
    return text + std::string(width + 1 - text.size(), '\0');
}

std::string Le16(std::int16_t value) {
    return Le32(value).substr(0, 2);
}

std::string LeDouble(double value) {
    return ByteImage().Dbl(value).Bytes();
}

// A model row of the 1016 MAP with every column set.
std::vector<TCell> FullRow() {
    return {{"MAPID", 7},
            {"METHODID", 770},
            {"X1", -100},
            {"Y1", 200},
            {"X2", 300000},
            {"Y2", -400000},
            {"DESC", std::string("Variant")},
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
            {"IMPORIG", -2},
            {"IMPBLOBS", 3},
            {"IMPBLOBI", std::string("xyz")},
            {"SIZE", 4},
            {"ATTRIB", std::string("\x01\x02\x03\x04", 4)},
            {"GRPID", 99},
            {"CLCGRD", 5}};
}

// The fixed part (offsets 0 to 366) that FullRow gives.
std::string FullRowFixedPart() {
    return Fixed("MAPINFO", 10) + Le32(1017) + Le32(7) + Le32(770) + Le32(-100) + Le32(200) +
           Le32(300000) + Le32(-400000) + Fixed("Variant", 45) + Le32(3) + Le16(2) +
           std::string("\x01", 1) + LeDouble(45000.25) + Fixed("alice", 10) + LeDouble(45001.5) +
           Fixed("bob", 10) + LeDouble(45002.75) + Fixed("carol", 10) + Fixed("checking", 45) +
           Fixed("dave", 45) + Le32(11) + Fixed("Origin db", 45) + Le32(12) +
           Fixed("Origin model", 45) + LeDouble(45003.0) + Fixed("erin", 10) + Le16(-2) + Le32(99) +
           std::string("\x05", 1);
}

class MapInfoWriter : public ::testing::Test {
protected:
    // Writes the file of one row of a 1016 MAP made of FullRow with changes
    // (a column named with an empty value is left null).
    std::string Write(const std::vector<TCell>& changes,
                      const std::function<void()>& beforeRead = {}) {
        std::vector<TCell> row;
        for (const TCell& cell : FullRow()) {
            bool changed = false;
            for (const TCell& change : changes)
                changed = changed || std::string(change.Field) == cell.Field;
            if (!changed)
                row.push_back(cell);
        }
        for (const TCell& change : changes)
            if (change.Value != testing50::TCellValue(std::string()))
                row.push_back(change);
        const TTableLayout* layout = LayoutAt("MAP", 1016);
        pdx::TTable create;
        create.SetDatabaseName(dir_.Path());
        create.SetTableName("MAP");
        pdx::CreateTableFromDefs(create, layout->Fields, layout->Indexes);
        testing50::AppendRows(dir_.Path(), "MAP", {row});
        if (beforeRead)
            beforeRead();
        pdx::TTable map;
        map.SetDatabaseName(dir_.Path());
        map.SetTableName("MAP");
        map.Open();
        map.First();
        fs::create_directory(dir_ / "00000007.MAP");
        gaps_ = WriteMapInfo1017(dir_ / "00000007.MAP", map);
        return ReadFileBytes(dir_ / "00000007.MAP" / "MAPINFO.DAT");
    }

    TScratchDir dir_{"dbup-mapinfo"};
    TMapInfoGaps gaps_;
};

TEST_F(MapInfoWriter, EveryColumnLandsAtItsOffset) {
    const std::string image = Write({});
    EXPECT_EQ(FullRowFixedPart().size(), 367u);
    EXPECT_EQ(image, FullRowFixedPart() + Le16(0) + Le16(3) + "xyz" + Le16(4) +
                         std::string("\x01\x02\x03\x04", 4));
}

TEST_F(MapInfoWriter, MemoAndImportBlocks) {
    struct TCase {
        const char* Name;
        std::vector<TCell> Changes;
        std::string Tail; // the bytes from offset 367 on
    };
    const std::string attrib = Le16(4) + std::string("\x01\x02\x03\x04", 4);
    const TCase cases[] = {
        {"empty memo, no import data",
         {{"IMPBLOBS", 0}, {"IMPBLOBI", std::string()}},
         Le16(0) + Le16(0) + attrib},
        {"two lines and a final line break",
         {{"MEMO", std::string("a\r\nbc\r\n")}},
         Le16(5) + "a\r\nbc" + Le16(3) + "xyz" + attrib},
        {"lines split at CR or LF alone, an empty line kept",
         {{"MEMO", std::string("a\rb\n\nc")}},
         Le16(9) + "a\r\nb\r\n\r\nc" + Le16(3) + "xyz" + attrib},
        {"import data longer than its length column: the first bytes",
         {{"IMPBLOBS", 2}},
         Le16(0) + Le16(2) + "xy" + attrib},
        {"import data shorter than its length column: written empty",
         {{"IMPBLOBS", 4}},
         Le16(0) + Le16(0) + attrib},
        {"a negative length column: written empty", {{"IMPBLOBS", -1}}, Le16(0) + Le16(0) + attrib},
        {"method 770 keeps its calculation bytes",
         {{"SIZE", 2}},
         Le16(0) + Le16(3) + "xyz" + Le16(2) + "\x01\x02"},
        {"no calculation specification",
         {{"SIZE", 0}, {"ATTRIB", std::string()}},
         Le16(0) + Le16(3) + "xyz" + Le16(0)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(dir_.Path());
        fs::create_directories(dir_.Path());
        const std::string image = Write(c.Changes);
        ASSERT_GE(image.size(), 367u);
        EXPECT_EQ(image.substr(0, 367), FullRowFixedPart());
        EXPECT_EQ(image.substr(367), c.Tail);
    }
}

TEST_F(MapInfoWriter, TextsFillTheirFieldsAndNullsReadAsZero) {
    const std::string longest(45, 'D');
    const std::string image = Write({{"DESC", longest},
                                     {"CREABY", std::string("abcdefghij")},
                                     {"X1", std::string()},
                                     {"CREADATE", std::string()},
                                     {"RESPONS", std::string()}});
    EXPECT_EQ(image.substr(39, 45), longest);
    EXPECT_EQ(image[84], '\0');
    EXPECT_EQ(image.substr(100, 11), std::string("abcdefghij") + '\0');
    EXPECT_EQ(image.substr(23, 4), Le32(0));
    EXPECT_EQ(image.substr(92, 8), LeDouble(0.0));
    EXPECT_EQ(image.substr(195, 46), std::string(46, '\0'));
}

TEST_F(MapInfoWriter, SizeCalculationRecordOfMethods258And259) {
    const std::string old = std::string("\x03\x04", 2) + LeDouble(2.5);
    const std::string extension = std::string("\x01", 1) + Le32(0) + Le32(0);
    const std::string fallback = std::string("\x01\x02", 2) + LeDouble(1.0) + extension;
    struct TCase {
        const char* Name;
        std::vector<TCell> Changes;
        std::string Record;
    };
    const TCase cases[] = {
        {"258 with its 10-byte record",
         {{"METHODID", 258}, {"SIZE", 10}, {"ATTRIB", old}},
         old + extension},
        {"259 with a longer blob: its first 10 bytes",
         {{"METHODID", 259}, {"SIZE", 12}, {"ATTRIB", old + "zz"}},
         old + extension},
        {"258 whose blob is too short to read",
         {{"METHODID", 258}, {"SIZE", 10}, {"ATTRIB", std::string("\x03", 1)}},
         fallback},
        {"258 without a blob", {{"METHODID", 258}, {"ATTRIB", std::string()}}, fallback},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(dir_.Path());
        fs::create_directories(dir_.Path());
        const std::string image = Write(c.Changes);
        EXPECT_EQ(image.substr(367), Le16(0) + Le16(3) + "xyz" + Le16(19) + c.Record);
    }
}

TEST_F(MapInfoWriter, UnreadableBlobFileGivesEmptyImportDataAndTheDefaultRecord) {
    const std::string image =
        Write({{"METHODID", 258}, {"SIZE", 10}, {"ATTRIB", std::string(10, '\x07')}}, [this] {
            for (const fs::directory_entry& entry : fs::directory_iterator(dir_.Path()))
                if (entry.path().extension() == ".MB") {
                    // The header block stays; the blocks of the blobs are garbage.
                    std::string bytes = ReadFileBytes(entry.path());
                    ASSERT_GT(bytes.size(), 4096u);
                    bytes.replace(4096, bytes.size() - 4096, bytes.size() - 4096, '\xFF');
                    WriteFileBytes(entry.path(), bytes);
                }
        });
    EXPECT_EQ(image.substr(367), Le16(0) + Le16(0) + Le16(19) + std::string("\x01\x02", 2) +
                                     LeDouble(1.0) + "\x01" + Le32(0) + Le32(0));
    EXPECT_TRUE(gaps_.ImportData);
    EXPECT_TRUE(gaps_.CalcSpecification);
    fs::remove_all(dir_.Path());
    fs::create_directories(dir_.Path());
    Write({});
    EXPECT_FALSE(gaps_.ImportData || gaps_.CalcSpecification) << "a whole row leaves no gap";
}

// ---- layout changes ----

// A file at version of size bytes: the tag, the version and counting bytes.
std::string Image(std::int32_t version, std::size_t size) {
    std::string image = Fixed("MAPINFO", 10) + Le32(version);
    for (std::size_t i = image.size(); i < size; ++i)
        image += static_cast<char>(i % 251);
    return image;
}

std::int32_t VersionOf(const std::string& image) {
    std::int32_t version = 0;
    std::memcpy(&version, image.data() + 11, 4);
    return version;
}

TEST(MapInfoLayout, To1022TheModelSettingsReplaceGroupAndGrid) {
    std::string image = Image(1021, 367) + Le16(0) + Le16(0) + Le16(0);
    const std::string before = image;
    ASSERT_EQ(image.size(), 373u);
    EXPECT_TRUE(ExtendMapInfoImage1022(image));
    ASSERT_EQ(image.size(), 387u);
    EXPECT_EQ(VersionOf(image), 1022);
    EXPECT_EQ(image.substr(15, 347), before.substr(15, 347));
    EXPECT_EQ(image.substr(362, 19), std::string("\x01\x00\x00\x88\x13\x00\x00\x28\x00\x00\x00"
                                                 "\x7B\x14\xAE\x47\xE1\x7A\xA4\x3F",
                                                 19));
    EXPECT_EQ(image.substr(381), std::string(6, '\0'));
}

TEST(MapInfoLayout, To1025And1026FieldsInsertedBeforeTheMemo) {
    std::string image = Image(1024, 400);
    const std::string before = image;
    EXPECT_TRUE(InsertMapInfoFieldImage(image));
    ASSERT_EQ(image.size(), 404u);
    EXPECT_EQ(VersionOf(image), 1025);
    EXPECT_EQ(image.substr(15, 366), before.substr(15, 366));
    EXPECT_EQ(image.substr(381, 4), Le32(0));
    EXPECT_EQ(image.substr(385), before.substr(381));

    image = Image(1025, 400);
    EXPECT_TRUE(InsertMapInfoVersionTextImage(image));
    ASSERT_EQ(image.size(), 410u);
    EXPECT_EQ(VersionOf(image), 1026);
    EXPECT_EQ(image.substr(15, 370), Image(1025, 400).substr(15, 370));
    EXPECT_EQ(image.substr(385, 10), "\x09Pre ZT5.0");
    EXPECT_EQ(image.substr(395), Image(1025, 400).substr(385));
}

// A 1026 file with a memo, import data and a calculation specification.
std::string Image1026(const std::string& memo, const std::string& import,
                      const std::string& calculation) {
    return Image(1026, 395) + Le16(static_cast<std::int16_t>(memo.size())) + memo +
           Le16(static_cast<std::int16_t>(import.size())) + import +
           Le16(static_cast<std::int16_t>(calculation.size())) + calculation;
}

TEST(MapInfoLayout, To1027TheSizeCalculationGrowsTo125Bytes) {
    const std::string old19 =
        std::string("\x03\x04", 2) + LeDouble(2.5) + "\x01" + Le32(6) + Le32(7);
    std::string image = Image1026("", "", old19);
    const std::string before = image;
    EXPECT_TRUE(ConvertSizeCalculationBlock(image));
    ASSERT_EQ(image.size(), 526u);
    EXPECT_EQ(VersionOf(image), 1027);
    EXPECT_EQ(image.substr(15, 384), before.substr(15, 384));
    EXPECT_EQ(image.substr(399, 2), Le16(125));
    EXPECT_EQ(image.substr(401, 19), old19);
    ByteImage defaults;
    defaults.Byte(1);
    for (const double value :
         {273.15, 101.325, 60.0, 0.0, 0.0, 0.0, 1.0, 2.0, 4.0, 10.0, 23.0, 58.0})
        defaults.Dbl(value);
    defaults.Byte(1).Dbl(3.5);
    EXPECT_EQ(image.substr(420), defaults.Bytes());
    EXPECT_EQ(image.substr(518), LeDouble(3.5));

    const std::string once = image;
    EXPECT_FALSE(ConvertSizeCalculationBlock(image));
    EXPECT_EQ(image, once);

    // Behind a memo and import data the block is found by their lengths.
    image = Image1026("memo", "imp", old19);
    EXPECT_TRUE(ConvertSizeCalculationBlock(image));
    EXPECT_EQ(image.substr(395),
              Le16(4) + "memo" + Le16(3) + "imp" + Le16(125) + old19 + defaults.Bytes());
}

TEST(MapInfoLayout, To1027OtherSizes) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{125}}) {
        std::string image = Image1026("m", "", std::string(size, 'c'));
        std::string expected = image;
        expected.replace(11, 4, Le32(1027));
        EXPECT_TRUE(ConvertSizeCalculationBlock(image)) << size;
        EXPECT_EQ(image, expected) << size;
    }
    std::string refused = Image1026("", "", std::string(20, 'c'));
    const std::string before = refused;
    try {
        ConvertSizeCalculationBlock(refused);
        ADD_FAILURE() << "a 20-byte specification was taken";
    } catch (const EInvalidArgument& e) {
        EXPECT_STREQ(e.what(), "Unvalid size calculation parameters");
    }
    EXPECT_EQ(refused, before);

    // Lengths that run past the end: the file stays as it is.
    for (std::string image : {Image(1026, 396), Image1026("", "", "").substr(0, 400),
                              Image1026("long memo", "", "").substr(0, 399),
                              Image1026("", "", std::string(19, 'c')).substr(0, 410)}) {
        const std::string unchanged = image;
        EXPECT_FALSE(ConvertSizeCalculationBlock(image));
        EXPECT_EQ(image, unchanged);
    }
}

TEST(MapInfoLayout, EachChangeLeavesForeignAndChangedFilesAloneAndRefusesOthers) {
    struct TChange {
        const char* Name;
        bool (*Change)(std::string&);
        std::int32_t Target;
        std::size_t MinSize;
    };
    const TChange changes[] = {
        {"1022", ExtendMapInfoImage1022, 1022, 367},
        {"1025", InsertMapInfoFieldImage, 1025, 381},
        {"1026", InsertMapInfoVersionTextImage, 1026, 385},
        {"1027", ConvertSizeCalculationBlock, 1027, 401},
    };
    for (const TChange& c : changes) {
        SCOPED_TRACE(c.Name);
        std::string foreign = Image(c.Target - 1, 500);
        foreign.replace(0, 7, "MAPINFX");
        std::string tiny = "MAP";
        std::string done = Image(c.Target, 500);
        for (std::string* image : {&foreign, &tiny, &done}) {
            const std::string before = *image;
            EXPECT_FALSE(c.Change(*image));
            EXPECT_EQ(*image, before);
        }
        std::string older = Image(c.Target - 2, 500);
        EXPECT_THROW(c.Change(older), EMapInfoDamaged);
        std::string newer = Image(c.Target + 1, 500);
        EXPECT_THROW(c.Change(newer), EMapInfoDamaged);
        std::string cut = Image(c.Target - 1, 15).substr(0, 13);
        EXPECT_THROW(c.Change(cut), EMapInfoDamaged);
        if (c.Target != 1027) {
            std::string shorter = Image(c.Target - 1, c.MinSize - 1);
            EXPECT_THROW(c.Change(shorter), EMapInfoDamaged);
        }
    }
}

TEST(MapInfoLayout, FileFormsFindTheFileWhateverItsLetterCase) {
    TScratchDir dir("dbup-mapinfo-file");
    fs::create_directory(dir / "0000000a.map");
    const fs::path stored = dir / "0000000a.map" / "MapInfo.dat";
    WriteFileBytes(stored, Image(1024, 400));
    const fs::path asked = MapInfoFile(dir.Path(), 10);
    EXPECT_TRUE(InsertMapInfoField(asked));
    EXPECT_EQ(ReadFileBytes(stored).size(), 404u);
    EXPECT_FALSE(InsertMapInfoField(asked));
    EXPECT_EQ(ReadFileBytes(stored).size(), 404u);
    EXPECT_EQ(FolderContents(dir / "0000000a.map").size(), 1u);

    EXPECT_THROW(ExtendMapInfo1022(dir / "00000001.MAP" / "MAPINFO.DAT"), plat::EFOpenError);
}

TEST(MapInfoLayout, AFileThatCannotBeReplacedStaysWhole) {
    for (const plat::TFileStep failing : {plat::TFileStep::Write, plat::TFileStep::Rename}) {
        SCOPED_TRACE(failing == plat::TFileStep::Write ? "write" : "rename");
        TScratchDir dir("dbup-mapinfo-fault");
        const fs::path file = dir / "MAPINFO.DAT";
        WriteFileBytes(file, Image(1025, 400));
        {
            TFileFaults faults(
                1, [failing](plat::TFileStep step, const fs::path&) { return step == failing; });
            EXPECT_THROW(InsertMapInfoVersionText(file), plat::EStreamError);
        }
        EXPECT_EQ(FolderContents(dir.Path()),
                  (std::map<std::string, std::string>{{"MAPINFO.DAT", Image(1025, 400)}}));
    }
}

} // namespace
