/*
 * Tests the model header file: EncodeMapInfo and DecodeMapInfo turn a TMapInfo into bytes and
 * back, and TMapMapTable creates, writes, opens and parses the header in a model's folder under
 * the project. The stored layout is 401 bytes when its blocks are empty. It starts with a MAPINFO
 * tag, version, model id and method id, and ends in three blocks, each with a two-byte length, for
 * memo text, import blob and calculation data. OpenMapInfo must come first, and ParseMapInfo then
 * hands out copies of the record read at open. Headers that cannot belong to the model are refused
 * and read as the default record, while short ones keep the fields they hold whole.
 */
#include "db50/MapMapTable.h"

#include <FileBytes.h>
#include <LargestAllocation.h>
#include <ScratchDir.h>
#include <plat/DeferredSync.h>
#include <qarn/L_Identity.h>
#include <qarn/ModelFolder.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

using namespace db50;
namespace fs = std::filesystem;

namespace {

// Reads a T from the bytes at offset in native byte order; memcpy needs no alignment. The image
// must hold offset plus sizeof(T) bytes.
template <typename T> T At(const std::string& image, std::size_t offset) {
    T value;
    std::memcpy(&value, image.data() + offset, sizeof(T));
    return value;
}

// Overwrites sizeof(T) bytes at offset with value. The image is never grown, so those bytes must
// already be there.
template <typename T> void Put(std::string& image, std::size_t offset, T value) {
    std::memcpy(image.data() + offset, &value, sizeof(T));
}

class MapInfoFile : public ::testing::Test {
protected:
    // Every test stamps its records with the same product identity.
    void SetUp() override { qarn::SetProductIdentity("V5.05"); }

    // A model record with every field set.
    static void Fill(TMapInfo& info) {
        info.METHODID = 1282;
        info.MAPTYPE = 2;
        info.DESC = std::string(44, 'D') + "E";
        info.PARENTID = 4;
        info.SetExtent(-100, -200, 300000, 400000);
        info.LOCKED = 1;
        info.CREADATE = 40000.25;
        info.CREABY = "creator";
        info.CHADATE = 41000.5;
        info.CHABY = "changer";
        info.LOCKDATE = 42000.75;
        info.LOCKBY = "locker";
        info.LOCKRS = "Calculation running";
        info.RESPONS = "Responsible";
        info.DBASEID = 99;
        info.DBNAME = "Other project";
        info.ORGMAPID = 5;
        info.ORGDESC = "Original";
        info.IMPDATE = 43000.0;
        info.IMPBY = "importer";
        info.IMPORIG = 65535;
        info.CalcOption = 0;
        info.CalcByte2 = 2;
        info.CalcByte3 = 3;
        info.CalcInt = -1;
        info.CalcInt2 = 70;
        info.CalcReal2 = 0.5;
        info.CalcHundredths = 1234;
        info.SetMemoLines({"first", "", "third"});
        info.SetImportBlobSize(5);
        info.IMPBLOBI = {1, 2, 0, 4, 255};
        info.CalcSpecData->SetDataSize(3);
        info.CalcSpecData->Data = {9, 8, 7};
    }

    // Writes image as the header file of model mapId.
    fs::path PlaceHeader(std::int32_t mapId, const std::string& image) {
        const fs::path folder = project_ / qarn::ModelFolderName(mapId);
        fs::create_directories(folder);
        WriteFileBytes(folder / kMapInfoFileName, image);
        return folder / kMapInfoFileName;
    }

    // scratch_ is declared first so that it exists when project_ takes its path.
    TScratchDir scratch_{"db50-mapinfo"};
    const fs::path project_ = scratch_.Path();
};

// A header file padded far beyond the most its layout can hold (here to
// 3 GiB, sparse) is read only as far as the layout reaches: the record
// opens, and no allocation is sized by the padding.
TEST_F(MapInfoFile, APaddedHeaderIsReadOnlyAsFarAsItsLayoutReaches) {
    TMapInfo info;
    info.DESC = "padded";
    const fs::path file = PlaceHeader(9, EncodeMapInfo(info, 9));
    fs::resize_file(file, std::uintmax_t{3} << 30);
    TMapMapTable model(project_, 9);
    ztsupport::ResetLargestAllocation();
    model.OpenMapInfo(true);
    EXPECT_LT(ztsupport::LargestAllocation(), std::size_t{1} << 20);
    std::unique_ptr<TMapInfo> read(model.ParseMapInfo());
    EXPECT_EQ(read->DESC, "padded");
}

} // namespace

// A record with a few fields set shows the fixed offsets: tag padded with zeros to 11 bytes,
// version 1031 at 11, model id at 15, method id at 19, DESC at 39, MAPTYPE at 89, CREABY at 100,
// and the calculation defaults from 362.
TEST_F(MapInfoFile, EmptyRecordIs401BytesInTheStoredLayout) {
    TMapInfo info;
    info.METHODID = -2;
    info.MAPTYPE = 2;
    info.DESC = "Model";
    info.CREABY = "user";
    info.CreatedWith = "ZT-V5.05";
    const std::string image = EncodeMapInfo(info, 0x1A);

    ASSERT_EQ(image.size(), 401u);
    EXPECT_EQ(image.substr(0, 11), std::string("MAPINFO\0\0\0\0", 11));
    EXPECT_EQ(At<std::int32_t>(image, 11), 1031);
    EXPECT_EQ(At<std::int32_t>(image, 15), 0x1A);
    EXPECT_EQ(At<std::int32_t>(image, 19), -2) << "the method id is widened with its sign";
    EXPECT_EQ(image.substr(39, 6), std::string("Model\0", 6));
    EXPECT_EQ(At<std::uint16_t>(image, 89), 2);
    EXPECT_EQ(image.substr(100, 5), std::string("user\0", 5));
    EXPECT_EQ(At<std::uint8_t>(image, 362), 1);     // CalcOption
    EXPECT_EQ(At<std::int32_t>(image, 365), 5000);  // CalcInt
    EXPECT_EQ(At<std::int32_t>(image, 369), 35);    // CalcInt2
    EXPECT_DOUBLE_EQ(At<double>(image, 373), 0.01); // CalcReal2
    // CreatedWith is stored as a count byte (8 here), then its characters and a zero, 10 bytes in
    // all, from 385 up to the memo length at 395.
    EXPECT_EQ(image.substr(385, 10), std::string("\x08ZT-V5.05\0", 10));
    EXPECT_EQ(image.substr(395), std::string(6, '\0')) << "three empty blocks";
}

TEST_F(MapInfoFile, FullRecordRoundTripsThroughTheFile) {
    TMapInfo source;
    Fill(source);
    // The writer's model id 18, not 777, is stored at 15 and read back as MAPID.
    source.MAPID = 777; // the model object's own id is written, not this one

    TMapMapTable writer(project_, 18);
    // CreateMapInfoFile must come first, because BuildMapInfo on a model without its folder
    // throws.
    writer.CreateMapInfoFile();
    writer.BuildMapInfo(&source);

    const std::string image = ReadFileBytes(writer.MapInfoFile());
    // 401 bytes, plus 14 for the memo, 5 for the import blob and 3 for the calculation data.
    EXPECT_EQ(image.size(), 401u + 14 + 5 + 3);
    EXPECT_EQ(At<std::int32_t>(image, 15), 18);
    EXPECT_EQ(image.substr(39, 46), source.DESC + '\0') << "45 characters fill text[46]";

    // A second object reads the file, so nothing comes from the writer's memory.
    TMapMapTable reader(project_, 18);
    reader.OpenMapInfo(true);
    std::unique_ptr<TMapInfo> read(reader.ParseMapInfo());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->MAPID, 18);
    EXPECT_EQ(read->METHODID, 1282);
    EXPECT_EQ(read->MAPTYPE, 2);
    EXPECT_EQ(read->DESC, source.DESC);
    EXPECT_EQ(read->PARENTID, 4);
    EXPECT_EQ(read->X1, -100);
    EXPECT_EQ(read->Y2, 400000);
    EXPECT_EQ(read->LOCKED, 1);
    EXPECT_DOUBLE_EQ(read->CREADATE, 40000.25);
    EXPECT_EQ(read->CREABY, "creator");
    EXPECT_DOUBLE_EQ(read->CHADATE, 41000.5);
    EXPECT_EQ(read->CHABY, "changer");
    EXPECT_DOUBLE_EQ(read->LOCKDATE, 42000.75);
    EXPECT_EQ(read->LOCKBY, "locker");
    EXPECT_EQ(read->LOCKRS, "Calculation running");
    EXPECT_EQ(read->RESPONS, "Responsible");
    EXPECT_EQ(read->DBASEID, 99);
    EXPECT_EQ(read->DBNAME, "Other project");
    EXPECT_EQ(read->ORGMAPID, 5);
    EXPECT_EQ(read->ORGDESC, "Original");
    EXPECT_DOUBLE_EQ(read->IMPDATE, 43000.0);
    EXPECT_EQ(read->IMPBY, "importer");
    EXPECT_EQ(read->IMPORIG, 65535);
    EXPECT_EQ(read->CalcOption, 0);
    EXPECT_EQ(read->CalcByte2, 2);
    EXPECT_EQ(read->CalcByte3, 3);
    EXPECT_EQ(read->CalcInt, -1);
    EXPECT_EQ(read->CalcInt2, 70);
    EXPECT_DOUBLE_EQ(read->CalcReal2, 0.5);
    EXPECT_EQ(read->CalcHundredths, 1234);
    EXPECT_EQ(read->CreatedWith, "ZT-V5.05");
    EXPECT_EQ(read->MEMO, source.MEMO);
    EXPECT_EQ(read->IMPBLOBI, source.IMPBLOBI);
    EXPECT_EQ(read->CalcSpecData->Data, source.CalcSpecData->Data);

    std::string reason;
    // GetLockReason serves LOCKRS of the record read at open.
    EXPECT_TRUE(reader.GetLockReason(reason));
    EXPECT_EQ(reason, "Calculation running");
}

// Lines are joined with CR LF under a two-byte length at 395, with the text from 397. A final CR
// LF ends the last line rather than starting an empty one: {a, ""} stores a plus CR LF and reads
// back as {a}, and {""} stores nothing, the same as no lines.
TEST_F(MapInfoFile, MemoLinesAreJoinedWithCrLf) {
    struct Case {
        TTextLines Lines;
        std::string Stored;
        TTextLines ReadBack;
    } cases[] = {
        {{"a", "", "b"}, "a\r\n\r\nb", {"a", "", "b"}},
        {{"a", ""}, "a\r\n", {"a"}},
        {{}, "", {}},
        {{""}, "", {}},
        {{"", "x"}, "\r\nx", {"", "x"}},
    };
    for (const Case& c : cases) {
        TMapInfo info;
        info.SetMemoLines(c.Lines);
        const std::string image = EncodeMapInfo(info, 1);
        ASSERT_EQ(At<std::uint16_t>(image, 395), c.Stored.size());
        EXPECT_EQ(image.substr(397, c.Stored.size()), c.Stored);
        TMapInfo back;
        ASSERT_EQ(DecodeMapInfo(image, 1, back).Fill, THeaderFill::Whole);
        EXPECT_EQ(back.MEMO, c.ReadBack) << c.Stored;
    }

    // Line feeds and zero bytes carry no text; only CR ends a line.
    TMapInfo info;
    std::string image = EncodeMapInfo(info, 1);
    const std::string memo("x\ny\0z\rw", 7);
    // The empty memo's length is replaced by hand with a 7-byte memo, and the later blocks follow
    // unchanged.
    image.erase(395, 2);
    image.insert(395, std::string("\x07\x00", 2) + memo);
    TMapInfo back;
    ASSERT_EQ(DecodeMapInfo(image, 1, back).Fill, THeaderFill::Whole);
    EXPECT_EQ(back.MEMO, (TTextLines{"xyz", "w"}));
}

TEST_F(MapInfoFile, TextFieldsStopAtZeroOrAtTheirLastCharacter) {
    TMapInfo info;
    std::string image = EncodeMapInfo(info, 1);
    // DESC without any zero byte: 46 characters in text[46] read as 45.
    image.replace(39, 46, std::string(46, 'Q'));
    // CREABY with characters after its zero byte: they are ignored.
    image.replace(100, 11, std::string("ab\0garbage!", 11));
    TMapInfo back;
    ASSERT_EQ(DecodeMapInfo(image, 1, back).Fill, THeaderFill::Whole);
    EXPECT_EQ(back.DESC, std::string(45, 'Q'));
    EXPECT_EQ(back.CREABY, "ab");
    // PARENTID, right after DESC, is read from its own offset, so an unterminated DESC does not
    // shift it.
    EXPECT_EQ(At<std::int32_t>(image, 85), back.PARENTID) << "reading goes on after the field";

    // Text longer than its field is cut when written.
    info.DESC = std::string(60, 'z');
    // Writing keeps the first 45 characters and then the zero byte.
    EXPECT_EQ(EncodeMapInfo(info, 1).substr(39, 46), std::string(45, 'z') + '\0');
}

// A header of another tag, version or model, or too short to tell, opens the
// model with the default record.
TEST_F(MapInfoFile, RefusedHeadersOpenWithTheDefaultRecord) {
    // Each case starts from a valid image of model 18 and spoils one thing: the tag, the version,
    // the model id, or the length.
    TMapInfo info;
    Fill(info);
    const std::string good = EncodeMapInfo(info, 18);
    struct Case {
        const char* What;
        std::string Image;
    } cases[] = {
        {"tag MAPINFOX",
         [&] {
             std::string s = good;
             // The eighth byte ends the tag, so the tag now reads MAPINFOX.
             s[7] = 'X';
             return s;
         }()},
        {"version 1030",
         [&] {
             std::string s = good;
             Put<std::int32_t>(s, 11, 1030);
             return s;
         }()},
        {"another model's id", EncodeMapInfo(info, 17)},
        {"ends in the model id", good.substr(0, 17)},
        {"empty file", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TMapInfo back;
        // DESC is set beforehand to show that a refused decode writes nothing into the record.
        back.DESC = "untouched";
        EXPECT_EQ(DecodeMapInfo(c.Image, 18, back).Fill, THeaderFill::Refused);
        EXPECT_EQ(back.DESC, "untouched");

        PlaceHeader(18, c.Image);
        TMapMapTable model(project_, 18);
        // Opening does not throw; ParseMapInfo then gives the default record with the requested
        // model id, CalcInt 5000 and an empty memo.
        ASSERT_NO_THROW(model.OpenMapInfo(true));
        EXPECT_EQ(model.HeaderRead().Fill, THeaderFill::Refused);
        std::unique_ptr<TMapInfo> read(model.ParseMapInfo());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->MAPID, 18);
        EXPECT_EQ(read->DESC, "");
        EXPECT_EQ(read->CalcInt, 5000);
        EXPECT_TRUE(read->MEMO.empty());
    }
}

// A header that ends before its layout does gives the fields it holds whole;
// the field it ends in and every later one keep the new record's defaults.
TEST_F(MapInfoFile, AShortHeaderGivesItsFieldsAndDefaultsTheRest) {
    TMapInfo info;
    Fill(info);
    // CreatedWith gets a value of its own so that a kept value differs from the default.
    info.CreatedWith = "ZT-4.99";
    const std::string good = EncodeMapInfo(info, 18);
    const TMapInfo defaults;
    // The memo block starts at 395, the import blob at 411, the calculation
    // data at 418.
    struct Case {
        std::string Image;
        const char* FirstDefault;
        std::size_t DefaultsFrom; // the offset of that field
    } cases[] = {
        {good.substr(0, 19), "METHODID", 19},
        {good.substr(0, 200), "RESPONS", 195},
        {good.substr(0, 390), "CreatedWith", 385},
        {good.substr(0, 400), "MEMO", 395},
        {[&] {
             std::string s = good;
             // A memo length of 60000 reaches past the end of the file, so the memo and every
             // later field take defaults even though the bytes are there.
             Put<std::uint16_t>(s, 395, 60000);
             return s;
         }(),
         "MEMO", 395},
        {good.substr(0, good.size() - 1), "CalcSpecData", 418},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.FirstDefault + std::string(" of ") + std::to_string(c.Image.size()));
        PlaceHeader(18, c.Image);
        TMapMapTable model(project_, 18);
        model.OpenMapInfo(false);
        EXPECT_EQ(model.HeaderRead().Fill, THeaderFill::Short);
        EXPECT_EQ(model.HeaderRead().FirstDefault, c.FirstDefault);
        std::unique_ptr<TMapInfo> read(model.ParseMapInfo());
        ASSERT_TRUE(read);
        // A field keeps its value only if it starts before the field the header ends in.
        // CalcSpecData, starting at 418, takes its default in every case.
        const auto kept = [&](std::size_t offset) { return offset < c.DefaultsFrom; };
        EXPECT_EQ(read->METHODID, kept(19) ? info.METHODID : defaults.METHODID);
        EXPECT_EQ(read->LOCKRS, kept(149) ? info.LOCKRS : defaults.LOCKRS);
        EXPECT_EQ(read->RESPONS, kept(195) ? info.RESPONS : defaults.RESPONS);
        EXPECT_EQ(read->CalcInt, kept(365) ? info.CalcInt : defaults.CalcInt);
        EXPECT_EQ(read->CreatedWith, kept(385) ? info.CreatedWith : defaults.CreatedWith);
        EXPECT_EQ(read->MEMO, kept(395) ? info.MEMO : defaults.MEMO);
        EXPECT_EQ(read->IMPBLOBI, kept(411) ? info.IMPBLOBI : defaults.IMPBLOBI);
        EXPECT_EQ(read->CalcSpecData->Data, defaults.CalcSpecData->Data);
    }
}

// Model 3 has no folder, so both open and save throw, and the save leaves no header behind.
TEST_F(MapInfoFile, MissingFilesRaiseTheFileOpenError) {
    TMapMapTable model(project_, 3);
    EXPECT_THROW(model.OpenMapInfo(true), plat::EFOpenError);
    TMapInfo info;
    EXPECT_THROW(model.BuildMapInfo(&info), plat::EFOpenError);
    EXPECT_FALSE(fs::exists(project_ / qarn::ModelFolderName(3) / kMapInfoFileName));
}

// The folder and file are written in lower case, using model 26 (1A in hex); open, parse and save
// still find them.
TEST_F(MapInfoFile, FindsFoldersAndFilesInAnyLetterCase) {
    TMapInfo info;
    info.DESC = "lower case copy";
    const fs::path folder = project_ / "0000001a.map";
    fs::create_directories(folder);
    WriteFileBytes(folder / "mapinfo.dat", EncodeMapInfo(info, 26));

    TMapMapTable model(project_, 26);
    model.OpenMapInfo(false);
    std::unique_ptr<TMapInfo> read(model.ParseMapInfo());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->DESC, "lower case copy");

    info.DESC = "saved";
    model.BuildMapInfo(&info);
    // Saving rewrites mapinfo.dat under its own name instead of adding an upper-case file beside
    // it.
    EXPECT_EQ(fs::directory_iterator(folder)->path().filename(), "mapinfo.dat")
        << "the file keeps its name and nothing is left beside it";
    TMapInfo back;
    ASSERT_EQ(DecodeMapInfo(ReadFileBytes(folder / "mapinfo.dat"), 26, back).Fill,
              THeaderFill::Whole);
    EXPECT_EQ(back.DESC, "saved");
}

// CreateMapInfoFile empties model 10's existing folder, subfolders included, and leaves a
// zero-length header that parses as the default record.
TEST_F(MapInfoFile, CreateMakesTheModelFolderAnew) {
    const fs::path old = project_ / "0000000A.MAP";
    fs::create_directories(old / "sub");
    WriteFileBytes(old / "GROUP.DB", "x");

    TMapMapTable model(project_, 10);
    model.CreateMapInfoFile();
    EXPECT_FALSE(fs::exists(old / "GROUP.DB"));
    EXPECT_FALSE(fs::exists(old / "sub"));
    EXPECT_EQ(fs::file_size(old / "MAPINFO.DAT"), 0u);
    std::unique_ptr<TMapInfo> fresh(model.ParseMapInfo());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->CalcInt, 5000);
}

// Each block's length must fit in two bytes, so 65535 is the most. The memo of 40000 + 2 (CR LF) +
// 25534 bytes makes 65536 and is refused, as are an import blob of 65536 and calculation data of
// 70000.
TEST_F(MapInfoFile, OversizedBlocksAreRefusedAndTheFileStaysAsItWas) {
    TMapInfo original;
    original.DESC = "before";
    TMapMapTable model(project_, 5);
    model.CreateMapInfoFile();
    model.BuildMapInfo(&original);
    const std::string before = ReadFileBytes(model.MapInfoFile());

    TMapInfo longMemo;
    longMemo.SetMemoLines({std::string(40000, 'm'), std::string(25534, 'n')}); // 65536 bytes
    EXPECT_THROW(model.BuildMapInfo(&longMemo), EMapInfoTooLarge);
    TMapInfo longBlob;
    longBlob.IMPBLOBI.resize(65536);
    EXPECT_THROW(model.BuildMapInfo(&longBlob), EMapInfoTooLarge);
    TMapInfo longCalc;
    longCalc.CalcSpecData->Data.resize(70000);
    EXPECT_THROW(model.BuildMapInfo(&longCalc), EMapInfoTooLarge);

    // After the three refusals, the file bytes and the record that ParseMapInfo serves are both
    // unchanged.
    EXPECT_EQ(ReadFileBytes(model.MapInfoFile()), before);
    std::unique_ptr<TMapInfo> kept(model.ParseMapInfo());
    EXPECT_EQ(kept->DESC, "before") << "a refused save leaves the record as it was";

    TMapInfo fits;
    // 40000 + 2 + 25533 = 65535, the largest memo that saves and reads back.
    fits.SetMemoLines({std::string(40000, 'm'), std::string(25533, 'n')}); // 65535 bytes
    model.BuildMapInfo(&fits);
    TMapInfo back;
    ASSERT_EQ(DecodeMapInfo(ReadFileBytes(model.MapInfoFile()), 5, back).Fill, THeaderFill::Whole);
    EXPECT_EQ(back.MEMO, fits.MEMO);
}

// ParseMapInfo copies the record read at open, so a change on disk is not seen before the next
// open. Each call returns a new object, so a caller's edits don't reach later calls.
TEST_F(MapInfoFile, ParseServesTheRecordReadAtOpen) {
    TMapInfo info;
    info.DESC = "first";
    const fs::path file = PlaceHeader(9, EncodeMapInfo(info, 9));
    TMapMapTable model(project_, 9);
    model.OpenMapInfo(true);
    info.DESC = "changed on disk";
    WriteFileBytes(file, EncodeMapInfo(info, 9));
    std::unique_ptr<TMapInfo> a(model.ParseMapInfo());
    std::unique_ptr<TMapInfo> b(model.ParseMapInfo());
    EXPECT_EQ(a->DESC, "first");
    EXPECT_NE(a.get(), b.get()) << "every answer is a new copy";
    a->DESC = "caller's change";
    std::unique_ptr<TMapInfo> c(model.ParseMapInfo());
    EXPECT_EQ(c->DESC, "first");
}

// In a folder the run holds alone a header read before is served again while
// the folder's notices show it untouched; any change to it, by a write in
// place, a replacement, a removal or a damaged copy, is read at the next open.
TEST_F(MapInfoFile, ReopenInAHeldFolderReadsWhateverChangedSince) {
    const plat::TDeferredSyncScope scope;
    plat::DeferSyncIn(project_);
    TMapInfo info;
    info.DESC = "first";
    const fs::path file = PlaceHeader(9, EncodeMapInfo(info, 9));
    TMapMapTable model(project_, 9);
    // Each call opens the header again and returns the DESC of the record read.
    const auto reopened = [&] {
        model.OpenMapInfo(true);
        return std::unique_ptr<TMapInfo>(model.ParseMapInfo())->DESC;
    };
    EXPECT_EQ(reopened(), "first");
    EXPECT_EQ(reopened(), "first");

    info.DESC = "written in place";
    WriteFileBytes(file, EncodeMapInfo(info, 9));
    EXPECT_EQ(reopened(), "written in place");

    info.DESC = "saved by another model object";
    TMapMapTable other(project_, 9);
    other.BuildMapInfo(&info);
    EXPECT_EQ(reopened(), "saved by another model object");

    // An image of model 10 placed in model 9's file is refused and reads as the default record
    // with an empty DESC.
    WriteFileBytes(file, EncodeMapInfo(info, 10));
    EXPECT_EQ(reopened(), "") << "another model's header gives the default record";
    // Once the file is gone, reopening throws rather than serving the old record.
    fs::remove(file);
    EXPECT_THROW(model.OpenMapInfo(true), plat::EFOpenError);
}
