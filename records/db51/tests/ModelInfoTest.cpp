/*
 * Checks the stream format of the db51 model records. MapInfo nests user, calculation, period and
 * data blocks, and exchange info writes a side ".eid" file of id pairs. Each expected image is
 * built field by field with ByteImage, compared byte for byte with SaveToStream, and read back
 * through LoadFromStream. The fixture pins the process-wide identity so that user names and the
 * created-with stamp are predictable, and it restores the identity afterwards. Further cases cover
 * defaults, every truncation, corrupt counts, copies, data-list names, map tree queries, eid file
 * placement and the warnings shown on load.
 */
#include "contracts/db51/ModelInfo.h"

#include "plat/ui/Headless.h"
#include "qarn/L_Identity.h"
#include "qarn/ReleasePtr.h"
#include <ByteImage.h>
#include <FileBytes.h>
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace db51;

namespace {

class ModelInfoTest : public ::testing::Test {
protected:
    // New records and saves read the user name and product text from the global identity, so fixed
    // values are set here; saved_ keeps the real values for TearDown to put back.
    void SetUp() override {
        qarn::TIdentity& identity = qarn::Identity();
        saved_ = identity;
        identity.UserName = "tester";
        identity.ProductShortName = "ZT";
        identity.VersionText = "V5.22";
        identity.ProductTitle = "Zantor";
    }
    void TearDown() override { qarn::Identity() = saved_; }

private:
    qarn::TIdentity saved_;
};

// Runs a writer against a fresh memory stream and returns the bytes it produced.
std::string Written(const std::function<void(plat::TStream&)>& write) {
    plat::TMemoryStream stream;
    write(stream);
    return stream.Bytes();
}

// The image of a "USERINFO" block.
std::string UserInfoImage(const TMapUserInfo& info) {
    // Each block is a tag string and version 1, its fields in fixed order, then a Crlf end marker;
    // Locked is written as one byte.
    return ByteImage()
        .Str("USERINFO")
        .Int(1)
        .Dbl(info.CreationDate)
        .Str(info.CreatedBy)
        .Dbl(info.ChangeDate)
        .Str(info.ChangedBy)
        .Byte(info.Locked ? 1 : 0)
        .Dbl(info.LockDate)
        .Str(info.LockedBy)
        .Str(info.LockReason)
        .Str(info.Responsible)
        .Crlf()
        .Bytes();
}

// The "PERIODDEF" block of a new period information.
std::string DefaultPeriodImage() {
    // Header name and description, calc type 1 and a count of four. Then each definition: short
    // name, long name, start hour, end hour, penalty and a not-used byte. The fourth definition is
    // empty and marked not used.
    return ByteImage()
        .Str("PERIODDEF")
        .Int(1)
        .Str("24 hour")
        .Str("24 hour value")
        .Int(1)
        .Int(4)
        .Str("Day")
        .Str("Day Period")
        .Int(8)
        .Int(19)
        .Dbl(0.0)
        .Byte(0)
        .Str("Evening")
        .Str("Evening Period")
        .Int(20)
        .Int(23)
        .Dbl(5.0)
        .Byte(0)
        .Str("Night")
        .Str("Night Period")
        .Int(24)
        .Int(7)
        .Dbl(10.0)
        .Byte(0)
        .Str("")
        .Str("")
        .Int(0)
        .Int(0)
        .Dbl(0.0)
        .Byte(1)
        .Crlf()
        .Bytes();
}

std::string CalcSpecImage() {
    // Matches the calc spec of SampleMapInfo field for field; the method data is written as its
    // length 3 and then its raw bytes.
    return ByteImage()
        .Str("CALCSPEC")
        .Int(1)
        .Int(3)
        .Int(4)
        .Byte(5)
        .Int(-7)
        .Dbl(2.5)
        .Int(3)
        .Add("xyz")
        .Crlf()
        .Bytes();
}

std::string MapDataImage() {
    // Entry count 2, then for each entry its name, a byte length and the raw bytes; "empty" has
    // length 0 and nothing after it.
    return ByteImage()
        .Str("MAPDATA")
        .Int(1)
        .Int(2)
        .Str("ROADSURFACES")
        .Int(2)
        .Add("\x01\x02")
        .Str("empty")
        .Int(0)
        .Crlf()
        .Bytes();
}

// A record with a value in every field.
qarn::TReleasePtr<TMapInfo> SampleMapInfo() {
    // Every field is set away from its default, so a field that is dropped or misordered in save
    // or load changes the image.
    auto info = qarn::Adopt(new TMapInfo);
    TMapUserInfo& user = info->UserInfo();
    user.CreationDate = 45000.5;
    user.CreatedBy = "anna";
    user.Locked = true;
    user.LockDate = 45002.0;
    user.LockedBy = "carl";
    user.LockReason = "review";
    user.Responsible = "dora";
    TCalcSpecificationInfo& calc = info->CalcSpec();
    calc.CalcOption = 3;
    calc.CalcByte2 = 4;
    calc.CalcByte3 = 5;
    calc.CalcInt = -7;
    calc.CalcReal = 2.5;
    calc.MethodData().Write("xyz", 3);
    info->DataList().Add("ROADSURFACES")->Stream().Write("\x01\x02", 2);
    info->DataList().Add("empty");
    info->MemoLines().Add("first line");
    info->MemoLines().Add("");
    info->MapId = 12;
    info->ParentId = 3;
    info->MethodId = -2;
    info->MapType = mtModel;
    info->Description = "Model \xE9t\xE9";
    info->X1 = -100;
    info->Y1 = 200;
    info->X2 = 300000;
    info->Y2 = 400000;
    return info;
}

std::string MapInfoImage(const TMapInfo& info) {
    // Calling UserInfoImage here reads the change stamp the save just wrote, so this must run
    // after SaveToStream. The first Int(2) is the memo line count, MapType is written as an int (2
    // here for mtModel), and the last string is the created-with stamp.
    return ByteImage()
        .Str("MAPINFO")
        .Int(1)
        .Add(UserInfoImage(info.UserInfo()))
        .Add(CalcSpecImage())
        .Add(DefaultPeriodImage())
        .Add(MapDataImage())
        .Int(2)
        .Str("first line")
        .Str("")
        .Int(12)
        .Int(3)
        .Int(-2)
        .Int(2)
        .Str("Model \xE9t\xE9")
        .Int(-100)
        .Int(200)
        .Int(300000)
        .Int(400000)
        .Str("ZT-V5.22")
        .Crlf()
        .Bytes();
}

// Starting converted at true checks that every load in these tests clears it.
template <class Record> bool Load(Record& record, const std::string& bytes) {
    plat::TMemoryStream stream(bytes);
    bool converted = true;
    const bool loaded = record.LoadFromStream(stream, converted);
    EXPECT_FALSE(converted);
    return loaded;
}

} // namespace

TEST_F(ModelInfoTest, NewRecordHasTheDefaults) {
    TMapInfo info;
    EXPECT_EQ(info.MapId, 0);
    EXPECT_EQ(info.MapType, mtTopLevel);
    EXPECT_EQ(info.X2, 100000);
    EXPECT_EQ(info.Y2, 100000);
    // The stamp is the short name, a dash and the version text.
    EXPECT_EQ(info.CreatedWith, "ZT-V5.22");
    EXPECT_EQ(info.UserInfo().CreatedBy, "tester");
    EXPECT_EQ(info.UserInfo().Responsible, "tester");
    EXPECT_FALSE(info.UserInfo().Locked);
    EXPECT_EQ(info.CalcSpec().CalcOption, 1);
    EXPECT_EQ(info.CalcSpec().CalcInt, 5000);
    // A new record's periods write exactly the default period image.
    EXPECT_EQ(Written([&](plat::TStream& s) { info.PeriodInfo().SaveToStream(s); }),
              DefaultPeriodImage());
}

TEST_F(ModelInfoTest, CreatedWithCutsShortNameAndWhole) {
    qarn::Identity().ProductShortName = "LONGNAM";
    qarn::Identity().VersionText = "V5.22abc";
    // The expected stamp keeps five characters of the name part, leaving no dash, and eleven
    // characters in all.
    EXPECT_EQ(TMapInfo().CreatedWith, "LONGNV5.22a");
}

TEST_F(ModelInfoTest, MapInfoBlockIsWrittenAndReadByteForByte) {
    auto info = SampleMapInfo();
    const std::string bytes = Written([&](plat::TStream& s) { info->SaveToStream(s); });
    // Saving stamps the change.
    EXPECT_EQ(info->UserInfo().ChangedBy, "tester");
    EXPECT_GT(info->UserInfo().ChangeDate, 45000.0);
    ASSERT_EQ(bytes, MapInfoImage(*info));

    TMapInfo read;
    ASSERT_TRUE(Load(read, bytes));
    // Only the size is compared, because the second save stamps its own change date.
    EXPECT_EQ(Written([&](plat::TStream& s) { read.SaveToStream(s); }).size(), bytes.size());
    EXPECT_EQ(read.MapId, 12);
    EXPECT_EQ(read.ParentId, 3);
    EXPECT_EQ(read.MethodId, -2);
    EXPECT_EQ(read.Description, "Model \xE9t\xE9");
    EXPECT_EQ(read.Y2, 400000);
    EXPECT_EQ(read.UserInfo().LockReason, "review");
    EXPECT_EQ(read.CalcSpec().MethodData().Bytes(), "xyz");
    EXPECT_EQ(read.CalcSpec().CalcInt, -7);
    ASSERT_EQ(read.DataList().Count(), 2);
    EXPECT_EQ(read.DataList().GetItem(0).Stream().Bytes(), "\x01\x02");
    ASSERT_EQ(read.MemoLines().Count(), 2);
    EXPECT_EQ(read.MemoLines().Get(0), "first line");
}

TEST_F(ModelInfoTest, NewRecordRoundTripsWithDefaultPeriods) {
    TMapInfo info;
    const std::string bytes = Written([&](plat::TStream& s) { info.SaveToStream(s); });
    TMapInfo read;
    // Clearing first shows that loading rebuilds all four periods from the stream.
    read.PeriodInfo().Clear();
    ASSERT_TRUE(Load(read, bytes));
    const TPeriodInfo& periods = read.PeriodInfo();
    ASSERT_EQ(periods.Count(), 4);
    EXPECT_EQ(periods.CalcType, 1);
    // GetPeriod counts from 1, so period 1 is the first definition after the header.
    EXPECT_EQ(periods.GetPeriod(1).LongName, "Day Period");
    EXPECT_EQ(periods.GetPeriod(3).StartHour, 24);
    EXPECT_EQ(periods.GetPeriod(3).EndHour, 7);
    EXPECT_DOUBLE_EQ(periods.GetPeriod(3).Penalty, 10.0);
    EXPECT_TRUE(periods.GetPeriod(4).NotUsed);
    EXPECT_FALSE(periods.GetPeriod(2).NotUsed);
    EXPECT_EQ(read.CreatedWith, info.CreatedWith);
}

TEST_F(ModelInfoTest, SubBlocksReadFromHandWrittenImages) {
    // A hand-written image checks the reader without relying on SaveToStream.
    TMapUserInfo user;
    ASSERT_TRUE(Load(user, ByteImage()
                               .Str("USERINFO")
                               .Int(1)
                               .Dbl(1.5)
                               .Str("a")
                               .Dbl(2.5)
                               .Str("b")
                               .Byte(1)
                               .Dbl(3.5)
                               .Str("c")
                               .Str("why")
                               .Str("d")
                               .Crlf()
                               .Bytes()));
    EXPECT_DOUBLE_EQ(user.ChangeDate, 2.5);
    EXPECT_TRUE(user.Locked);
    EXPECT_EQ(user.LockedBy, "c");
    EXPECT_EQ(user.Responsible, "d");

    TCalcSpecificationInfo calc;
    ASSERT_TRUE(Load(calc, CalcSpecImage()));
    EXPECT_EQ(calc.CalcOption, 3);
    EXPECT_EQ(calc.CalcByte3, 5);
    // Writing the loaded calc spec gives back the same bytes.
    EXPECT_EQ(Written([&](plat::TStream& s) { calc.SaveToStream(s); }), CalcSpecImage());

    TMapDataList data;
    data.Add("old");
    // Loading replaces the "old" entry instead of appending after it.
    ASSERT_TRUE(Load(data, MapDataImage()));
    ASSERT_EQ(data.Count(), 2);
    EXPECT_EQ(data.GetItem(1).Name, "empty");
    EXPECT_EQ(Written([&](plat::TStream& s) { data.SaveToStream(s); }), MapDataImage());
}

TEST_F(ModelInfoTest, PeriodBlockAlwaysHoldsFourDefinitions) {
    const auto definition = [](ByteImage& image, const std::string& name) {
        image.Str(name).Str(name + " long").Int(1).Int(2).Dbl(1.0).Byte(0);
    };
    struct Case {
        int Stored;
        bool Readable;
    };
    // Stored 2 gives P1 and P2 plus two empty definitions; stored 6 reads all six but keeps P1 to
    // P4; stored 0 gives four empty ones. All three still load.
    for (const Case c : {Case{2, true}, Case{6, true}, Case{0, true}}) {
        ByteImage image;
        image.Str("PERIODDEF").Int(1).Str("n").Str("d").Int(2).Int(c.Stored);
        for (int i = 0; i < c.Stored; ++i)
            definition(image, "P" + std::to_string(i + 1));
        image.Crlf();
        TPeriodInfo periods;
        EXPECT_EQ(Load(periods, image.Bytes()), c.Readable) << c.Stored;
        ASSERT_EQ(periods.Count(), 4) << c.Stored;
        const int kept = std::min(c.Stored, 4);
        for (int i = 1; i <= 4; ++i)
            EXPECT_EQ(periods.GetPeriod(i).ShortName, i <= kept ? "P" + std::to_string(i) : "");
    }

    // A cleared list is still written as four definitions.
    TPeriodInfo cleared;
    cleared.Clear();
    TPeriodInfo read;
    ASSERT_TRUE(Load(read, Written([&](plat::TStream& s) { cleared.SaveToStream(s); })));
    EXPECT_EQ(read.Count(), 4);
    // Only four definitions exist, so asking for the fifth throws.
    EXPECT_THROW(read.GetPeriod(5), qarn::EStringListError);
}

TEST_F(ModelInfoTest, WrongPeriodVersionFailsAfterUserAndCalcParts) {
    auto info = SampleMapInfo();
    std::string bytes = MapInfoImage(*info);
    const std::string periodHead = ByteImage().Str("PERIODDEF").Int(1).Bytes();
    const std::size_t at = bytes.find(periodHead);
    ASSERT_NE(at, std::string::npos);
    // Overwrites the first byte of the period block's version int so that it no longer reads as 1.
    bytes[at + periodHead.size() - 4] = 2;

    TMapInfo read;
    // The load fails at the period block, but the user and calc parts read before it keep their
    // values, and the periods are left as four empty definitions.
    EXPECT_FALSE(Load(read, bytes));
    EXPECT_EQ(read.UserInfo().CreatedBy, "anna");
    EXPECT_EQ(read.CalcSpec().CalcInt, -7);
    EXPECT_EQ(read.PeriodInfo().Count(), 4);
    EXPECT_EQ(read.PeriodInfo().GetPeriod(1).ShortName, "");
}

// Every prefix of each valid block, from zero bytes to one short of the whole, must make the load
// return false. Because the prefixes stop one byte short, a block that lacks only its Crlf end
// marker must fail too.
TEST_F(ModelInfoTest, EveryTruncationOfEveryBlockFailsCleanly) {
    auto info = SampleMapInfo();
    TExchangeInfo exchange;
    exchange.Name = "DBExport";
    const std::string exchangeBlock = ByteImage()
                                          .Str("EXCHANGEDATA")
                                          .Int(1)
                                          .Int(5)
                                          .Str("m")
                                          .Str("d")
                                          .Dbl(1.0)
                                          .Str("u")
                                          .Str("x")
                                          .Crlf()
                                          .Bytes();
    // An eid image: a pair count of 2, then source and target ids for each pair.
    const std::string eid = ByteImage().Int(2).Int(1).Int(10).Int(2).Int(20).Crlf().Bytes();
    const std::vector<std::pair<std::string, std::function<bool(const std::string&)>>> blocks = {
        {MapInfoImage(*info),
         [](const std::string& b) {
             TMapInfo r;
             return Load(r, b);
         }},
        {UserInfoImage(info->UserInfo()),
         [](const std::string& b) {
             TMapUserInfo r;
             return Load(r, b);
         }},
        {CalcSpecImage(),
         [](const std::string& b) {
             TCalcSpecificationInfo r;
             return Load(r, b);
         }},
        {DefaultPeriodImage(),
         [](const std::string& b) {
             TPeriodInfo r;
             return Load(r, b);
         }},
        {MapDataImage(),
         [](const std::string& b) {
             TMapDataList r;
             return Load(r, b);
         }},
        {exchangeBlock,
         [](const std::string& b) {
             plat::TMemoryStream s(b);
             return TExchangeInfo().ReadBlock(s);
         }},
        {eid,
         [](const std::string& b) {
             plat::TMemoryStream s(b);
             return TExchangeIDList().LoadFromStream(s);
         }},
    };
    for (const auto& [bytes, load] : blocks) {
        // Part of the image after the first four bytes labels each block in failure output.
        ASSERT_TRUE(load(bytes)) << bytes.substr(4, 8);
        for (std::size_t cut = 0; cut < bytes.size(); ++cut)
            EXPECT_FALSE(load(bytes.substr(0, cut))) << bytes.substr(4, 8) << " cut at " << cut;
    }
}

TEST_F(ModelInfoTest, CorruptCountsEndWithTheData) {
    TMapDataList data;
    EXPECT_FALSE(Load(
        data, ByteImage().Str("MAPDATA").Int(1).Int(0x7fffffff).Str("a").Int(0).Crlf().Bytes()));
    TPeriodInfo periods;
    EXPECT_FALSE(Load(
        periods,
        ByteImage().Str("PERIODDEF").Int(1).Str("").Str("").Int(1).Int(0x7fffffff).Crlf().Bytes()));
    // Even after the failed read, the period list still holds four definitions.
    EXPECT_EQ(periods.Count(), 4);
    plat::TMemoryStream eid(ByteImage().Int(0x7fffffff).Int(1).Int(2).Crlf().Bytes());
    EXPECT_FALSE(TExchangeIDList().LoadFromStream(eid));
}

TEST_F(ModelInfoTest, CopiesDoNotStampTheSource) {
    auto info = SampleMapInfo();
    info->UserInfo().ChangeDate = 45001.25;
    info->UserInfo().ChangedBy = "bob";

    // Clone copies the change stamp as it is and stamps neither the source nor the copy.
    auto clone = qarn::Adopt(info->Clone());
    EXPECT_EQ(info->UserInfo().ChangedBy, "bob");
    EXPECT_DOUBLE_EQ(info->UserInfo().ChangeDate, 45001.25);
    EXPECT_EQ(clone->UserInfo().ChangedBy, "bob");
    EXPECT_EQ(clone->MapId, 12);
    EXPECT_TRUE(clone->UserInfo().Locked);
    EXPECT_EQ(clone->CalcSpec().MethodData().Bytes(), "xyz");

    // CloneAsNew clears the id and all lock fields but keeps other content such as the
    // description; the source stays locked.
    auto fresh = qarn::Adopt(info->CloneAsNew());
    EXPECT_EQ(fresh->MapId, 0);
    EXPECT_FALSE(fresh->UserInfo().Locked);
    EXPECT_DOUBLE_EQ(fresh->UserInfo().LockDate, 0.0);
    EXPECT_EQ(fresh->UserInfo().LockedBy, "");
    EXPECT_EQ(fresh->UserInfo().LockReason, "");
    EXPECT_TRUE(info->UserInfo().Locked);
    EXPECT_EQ(fresh->Description, info->Description);

    TMapInfo target;
    target.Assign(nullptr);
    EXPECT_EQ(target.MapId, 0);
    // Assign copies content without stamping the source's change fields.
    target.Assign(info.get());
    EXPECT_EQ(target.MapId, 12);
    EXPECT_EQ(info->UserInfo().ChangedBy, "bob");

    TCalcSpecificationInfo calc;
    // The copied method data lives in calc's own stream, so ClearData empties only the copy.
    calc.Assign(&info->CalcSpec());
    EXPECT_EQ(calc.MethodData().Bytes(), "xyz");
    calc.ClearData();
    EXPECT_EQ(calc.MethodData().GetSize(), 0);
    EXPECT_EQ(info->CalcSpec().MethodData().Bytes(), "xyz");
}

TEST_F(ModelInfoTest, DataListNamesAreUniqueAndCaseSensitive) {
    TMapDataList data;
    data.Add(kRoadSurfacesEntry)->Stream().Write("old", 3);
    data.Add(kExportEntry);
    // Adding a name already present removes the old entry and appends a new one with an empty
    // stream, so the name moves from index 0 to index 1.
    TMapUserData* again = data.Add(kRoadSurfacesEntry);
    ASSERT_EQ(data.Count(), 2);
    EXPECT_EQ(data.IndexOf(kRoadSurfacesEntry), 1);
    EXPECT_EQ(again->Stream().GetSize(), 0);
    // Lookup by name is exact.
    EXPECT_EQ(data.IndexOf("dbexport"), -1);
    EXPECT_EQ(data.IndexOf(kExportEntry), 0);
    data.Delete(0);
    EXPECT_EQ(data.IndexOf(kRoadSurfacesEntry), 0);
    // After one delete only index 0 exists, so deleting index 1 throws.
    EXPECT_THROW(data.Delete(1), qarn::EStringListError);
}

TEST_F(ModelInfoTest, MapListTreeQueries) {
    TMapList maps(true);
    // Records are heap-allocated because maps owns them.
    const auto add = [&](std::int32_t id, std::int32_t parent, std::uint8_t type) {
        auto* info = new TMapInfo;
        info->MapId = id;
        info->ParentId = parent;
        info->MapType = type;
        maps.Add(info);
    };
    add(3, 2, mtModel); // listed before its folder
    add(1, 0, mtTopLevel);
    add(2, 1, mtFolder);
    add(4, 1, mtModel);
    add(5, 6, mtFolder); // 5 and 6 are each other's parent
    add(6, 5, mtFolder);

    const auto ids = [](TMapList* list) {
        auto owned = qarn::Adopt(list);
        std::vector<std::int32_t> result;
        for (int i = 0; i < owned->Count(); ++i)
            result.push_back(owned->GetItem(i)->MapId);
        return result;
    };
    // The walk from root 0 is pre-order: folder 2 is followed by its model 3 before sibling 4. The
    // cyclic pair 5 and 6 is never reached.
    EXPECT_EQ(ids(maps.ChildrenOf(0, true)), (std::vector<std::int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(ids(maps.ChildrenOf(1, false)), (std::vector<std::int32_t>{2, 4}));
    // From 5 the walk reaches 6, then 5 again through 6, each once, and stops.
    EXPECT_EQ(ids(maps.ChildrenOf(5, true)), (std::vector<std::int32_t>{6, 5}));
    // Filtering keeps list order, so 3 comes before 4.
    EXPECT_EQ(ids(maps.FilterByKind(mtModel)), (std::vector<std::int32_t>{3, 4}));
    auto mapIds = qarn::Adopt(maps.MapIds());
    // Ids come in list order, one CRLF-ended line each.
    EXPECT_EQ(mapIds->GetTextStr(), "3\r\n1\r\n2\r\n4\r\n5\r\n6\r\n");
    EXPECT_EQ(maps.Find(4), maps.GetItem(3));
    EXPECT_EQ(maps.IndexOf(9), -1);

    // A clone refers to the same records without owning them.
    auto clone = qarn::Adopt(maps.Clone());
    EXPECT_FALSE(clone->OwnsItems());
    clone.reset();
    // Freeing the clone leaves the records in maps usable.
    EXPECT_EQ(maps.GetItem(0)->MapId, 3);
    maps.Delete(0);
    EXPECT_EQ(maps.Count(), 5);
    // After the delete only indexes 0 to 4 exist.
    EXPECT_THROW(maps.GetItem(5), qarn::EStringListError);
}

class ExchangeInfoTest : public ModelInfoTest {
protected:
    // scratch_ must be declared before folder_, which reads its path; presenter_ must come before
    // scoped_, which installs it to catch messages for the test's lifetime.
    TScratchDir scratch_{"db51_exchange"};
    const std::filesystem::path folder_ = scratch_.Path();
    plat::ui::TScriptedMessagePresenter presenter_;
    plat::ui::TScopedMessagePresenter scoped_{presenter_};
};

TEST_F(ExchangeInfoTest, BlockAndEidFileByteForByte) {
    TExchangeInfo info;
    // SetExport sets the database id and export name, and stamps ExportedBy from the identity's
    // user name.
    info.SetExport(77, "DBExport");
    info.ModelDescription = "model";
    info.DatabaseDescription = "project";
    info.IdList().AddPair(30, 3);
    info.IdList().AddPair(-5, 9);
    info.IdList().AddPair(10, 1);
    EXPECT_EQ(info.ExportedBy, "tester");

    plat::TMemoryStream block;
    // Saving writes the block to the stream and the id pairs to "<name>.eid" in the given folder.
    ASSERT_TRUE(info.SaveToStream(block, folder_));
    EXPECT_EQ(block.Bytes(), ByteImage()
                                 .Str("EXCHANGEDATA")
                                 .Int(1)
                                 .Int(77)
                                 .Str("model")
                                 .Str("project")
                                 .Dbl(info.ExportDate)
                                 .Str("tester")
                                 .Str("DBExport")
                                 .Crlf()
                                 .Bytes());
    EXPECT_EQ(ReadFileBytes(folder_ / "DBExport.eid"),
              ByteImage().Int(3).Int(-5).Int(9).Int(10).Int(1).Int(30).Int(3).Crlf().Bytes());
    EXPECT_TRUE(info.EidFileExists(folder_));

    TExchangeInfo read;
    block.SetPosition(0);
    ASSERT_TRUE(read.LoadFromStream(block, folder_));
    EXPECT_EQ(read.DatabaseId, 77);
    EXPECT_EQ(read.DatabaseDescription, "project");
    ASSERT_EQ(read.IdList().Count(), 3);
    // After loading, the pairs are read back sorted, so index 2 is source 30.
    EXPECT_EQ(read.IdList().SourceIdAt(2), 30);
    EXPECT_EQ(read.IdList().TargetIdAt(2), 3);

    // A project copied from Windows may spell the file in another case.
    std::filesystem::rename(folder_ / "DBExport.eid", folder_ / "dbexport.EID");
    EXPECT_TRUE(info.EidFileExists(folder_));
    TExchangeInfo again;
    block.SetPosition(0);
    EXPECT_TRUE(again.LoadFromStream(block, folder_));
    EXPECT_EQ(again.IdList().Count(), 3);
    // A successful load shows no message.
    EXPECT_TRUE(presenter_.Shown().empty());
}

TEST_F(ExchangeInfoTest, UnwritableEidFileWritesNothing) {
    // The plain name goes to a missing folder; the other names hold parent steps or path
    // separators. Each save must fail.
    for (const std::string& name : {std::string("DBExport"), std::string("../escape"),
                                    std::string("sub/name"), std::string("a\\b")}) {
        TExchangeInfo info;
        info.SetExport(1, name);
        plat::TMemoryStream block;
        // Only the plain name gets a missing folder, so the other failures come from the names
        // alone.
        const auto folder = name == "DBExport" ? folder_ / "missing" : folder_;
        EXPECT_FALSE(info.SaveToStream(block, folder)) << name;
        // A failed save leaves the block stream empty as well.
        EXPECT_EQ(block.GetSize(), 0) << name;
        EXPECT_FALSE(info.EidFileExists(folder)) << name;
    }
    // Nothing was written outside the scratch folder.
    EXPECT_FALSE(std::filesystem::exists(folder_.parent_path() / "escape.eid"));
}

TEST_F(ExchangeInfoTest, MissingOrTruncatedEidFileWarnsAndFails) {
    TExchangeInfo info;
    info.SetExport(1, "DBExport");
    info.IdList().AddPair(1, 2);
    plat::TMemoryStream block;
    ASSERT_TRUE(info.SaveToStream(block, folder_));
    const auto eid = folder_ / "DBExport.eid";
    const std::string whole = ReadFileBytes(eid);

    for (const bool truncated : {true, false}) {
        if (truncated)
            std::ofstream(eid, std::ios::binary | std::ios::trunc) << whole.substr(0, 6);
        else
            std::filesystem::remove(eid);
        // Queues an answer for the warning that the failed eid read shows.
        presenter_.Answer(0);
        TExchangeInfo read;
        block.SetPosition(0);
        EXPECT_FALSE(read.LoadFromStream(block, folder_));
        // Shown() accumulates over the loop: the truncated file adds the first warning, the
        // missing file the second.
        ASSERT_EQ(presenter_.Shown().size(), truncated ? 1u : 2u);
        EXPECT_EQ(presenter_.Shown().back().Kind, plat::ui::TMessageKind::Warning);
        EXPECT_EQ(presenter_.Shown().back().Text,
                  "Unable to read export info file " + eid.string() +
                      ". Original database IDs will not be restored");
    }

    // A block that does not read fails without looking at the file.
    plat::TMemoryStream bad(std::string("garbage"));
    EXPECT_FALSE(TExchangeInfo().LoadFromStream(bad, folder_));
    // No new warning was added.
    EXPECT_EQ(presenter_.Shown().size(), 2u);
}
