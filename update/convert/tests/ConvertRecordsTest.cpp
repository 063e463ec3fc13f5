#include "qarn/ReleasePtr.h"
#include <morvane/ConvertRecords.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace morvane;

namespace {

std::string StreamBytes(const plat::TMemoryStream& stream) {
    return stream.Bytes();
}

std::int32_t LittleEndian(const std::string& bytes, std::size_t offset) {
    std::int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// A 5.0 model record as the 5.0 library makes it, with every field the
// conversion reads set to a value of its own.
qarn::TReleasePtr<db50::TMapInfo> OldModel(std::int16_t methodId) {
    qarn::TReleasePtr<db50::TMapInfo> old(new db50::TMapInfo);
    old->METHODID = methodId;
    old->MAPTYPE = 2;
    old->DESC = "Industrieterrein \xe9\xe9n";
    old->MEMO = {"line one", "line two"};
    old->SetExtent(-150, 200, 30000, 45000);
    old->CalcSpecData->SetDataSize(3);
    old->CalcSpecData->Data = {7, 8, 9};
    old->CalcOption = 0;
    old->CalcByte2 = 2;
    old->CalcByte3 = 3;
    old->CalcInt = 1234;
    old->CalcHundredths = 250;
    for (int i = 0; i < 5; ++i) {
        db50::TPeriodEntry& entry = old->Periods.Entries[i];
        entry.SetShortName("S" + std::to_string(i));
        entry.SetLongName("Long name " + std::to_string(i));
        entry.START = static_cast<std::uint8_t>(i);
        entry.STOP = static_cast<std::uint8_t>(10 + i);
        entry.OFFSET = i * 1.5;
        entry.CALCTYPE = static_cast<std::uint8_t>(20 + i);
    }
    old->Periods.Entries[0].OFFSET = 5; // periods 1 and 3 make up the overall value
    return old;
}

TEST(ConvertMapRecord, CarriesIdentityTextsExtentAndCalculationSettings) {
    auto old = OldModel(513);
    qarn::TReleasePtr<db51::TMapInfo> converted(ConvertMapRecord(*old, 17));

    EXPECT_EQ(converted->MapId, 0);
    EXPECT_EQ(converted->ParentId, 17);
    EXPECT_EQ(converted->MethodId, 513);
    EXPECT_EQ(converted->MapType, 2);
    EXPECT_EQ(converted->Description, "Industrieterrein \xe9\xe9n");
    ASSERT_EQ(converted->MemoLines().Count(), 2);
    EXPECT_EQ(converted->MemoLines().Get(1), "line two");
    EXPECT_EQ(converted->X1, -150);
    EXPECT_EQ(converted->Y1, 200);
    EXPECT_EQ(converted->X2, 30000);
    EXPECT_EQ(converted->Y2, 45000);
    EXPECT_FALSE(converted->UserInfo().Locked);

    const db51::TCalcSpecificationInfo& spec = converted->CalcSpec();
    EXPECT_EQ(StreamBytes(spec.MethodData()), std::string("\x07\x08\x09"));
    EXPECT_EQ(spec.CalcOption, 1) << "option 0 is stored as 1";
    EXPECT_EQ(spec.CalcByte2, 2);
    EXPECT_EQ(spec.CalcByte3, 3);
    EXPECT_EQ(spec.CalcInt, 1234);
    EXPECT_DOUBLE_EQ(spec.CalcReal, 2.5);
}

TEST(ConvertMapRecord, LockedModelStaysLockedWithItsReason) {
    auto old = OldModel(513);
    old->LOCKED = 1;
    old->LOCKRS = "Vastgesteld";
    qarn::TReleasePtr<db51::TMapInfo> converted(ConvertMapRecord(*old, 0));
    EXPECT_TRUE(converted->UserInfo().Locked);
    EXPECT_EQ(converted->UserInfo().LockReason, "Vastgesteld");
    EXPECT_GT(converted->UserInfo().LockDate, 0);
}

TEST(ConvertMapRecord, PeriodsTakeNamesHoursPenaltiesAndUseFromEntryZero) {
    auto old = OldModel(513);
    qarn::TReleasePtr<db51::TMapInfo> converted(ConvertMapRecord(*old, 0));
    const db51::TPeriodInfo& periods = converted->PeriodInfo();

    EXPECT_EQ(periods.Name, "S0");
    EXPECT_EQ(periods.Description, "Long name 0");
    EXPECT_EQ(periods.CalcType, 20);
    const bool notUsed[] = {false, true, false, true}; // bits 0 and 2 of 5
    for (int i = 1; i <= 4; ++i) {
        const db51::TPeriodDefinition& period = periods.GetPeriod(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(period.ShortName, "S" + std::to_string(i));
        EXPECT_EQ(period.LongName, "Long name " + std::to_string(i));
        EXPECT_EQ(period.StartHour, i);
        EXPECT_EQ(period.EndHour, 10 + i);
        EXPECT_DOUBLE_EQ(period.Penalty, i * 1.5);
        EXPECT_EQ(period.NotUsed, notUsed[i - 1]);
    }
}

TEST(ConvertMapRecord, PeriodSetValueIsRoundedHalfToEven) {
    struct TCase {
        double Value;
        bool Period1Used;
        bool Period2Used;
    };
    // 2.5 rounds to 2 (period 2 only), 3.5 to 4 (period 3 only), 0.6 to 1.
    for (const TCase& testCase :
         {TCase{2.5, false, true}, TCase{3.5, false, false}, TCase{0.6, true, false}}) {
        auto old = OldModel(513);
        old->Periods.Entries[0].OFFSET = testCase.Value;
        qarn::TReleasePtr<db51::TMapInfo> converted(ConvertMapRecord(*old, 0));
        SCOPED_TRACE(testCase.Value);
        EXPECT_EQ(!converted->PeriodInfo().GetPeriod(1).NotUsed, testCase.Period1Used);
        EXPECT_EQ(!converted->PeriodInfo().GetPeriod(2).NotUsed, testCase.Period2Used);
    }
}

TEST(ConvertMapRecord, SomeMethodsGetSixteenZeroBytesOfCalculationData) {
    for (std::int16_t method : {257, 258, 259, 770, 1282, 1538}) {
        auto old = OldModel(method);
        qarn::TReleasePtr<db51::TMapInfo> converted(ConvertMapRecord(*old, 0));
        const bool extra = method == 258 || method == 259 || method == 1282;
        std::string expected("\x07\x08\x09");
        if (extra)
            expected += std::string(16, '\0');
        EXPECT_EQ(StreamBytes(converted->CalcSpec().MethodData()), expected) << method;
        EXPECT_EQ(MethodHasRoadSurfaces(method), method == 258 || method == 770 || method == 1282);
    }
}

TEST(ConvertMapRecord, SurvivesTheStoredFormOfTheNewRecord) {
    auto old = OldModel(1282);
    old->LOCKED = 1;
    qarn::TReleasePtr<db51::TMapInfo> made(ConvertMapRecord(*old, 4));
    plat::TMemoryStream stream;
    made->SaveToStream(stream);
    stream.SetPosition(0);
    qarn::TReleasePtr<db51::TMapInfo> read(new db51::TMapInfo);
    bool converted = false;
    ASSERT_TRUE(read->LoadFromStream(stream, converted));
    EXPECT_EQ(read->ParentId, 4);
    EXPECT_EQ(read->MethodId, 1282);
    EXPECT_TRUE(read->UserInfo().Locked);
    EXPECT_EQ(read->CalcSpec().MethodData().GetSize(), 19);
    EXPECT_TRUE(read->PeriodInfo().GetPeriod(2).NotUsed);
}

// Road-surface records of 639 bytes, each filled with its own byte pattern.
qarn::TReleasePtr<db50::TMapMethodInfo> RoadSurfaces(int count) {
    qarn::TReleasePtr<db50::TMapMethodInfo> info(new db50::TMapMethodInfo);
    info->MapId = 5;
    info->TypeId = kRoadSurfaceRecordType;
    info->RecordSize = kRoadSurfaceRecordSize;
    for (int r = 0; r < count; ++r) {
        std::vector<std::uint8_t> record(kRoadSurfaceRecordSize);
        for (std::size_t i = 0; i < record.size(); ++i)
            record[i] = static_cast<std::uint8_t>(r * 31 + i);
        info->AddRecord(record.data());
    }
    return info;
}

TEST(AddRoadSurfaces, WritesTagVersionCountRecordsAndSeparator) {
    auto surfaces = RoadSurfaces(2);
    auto old = OldModel(770);
    qarn::TReleasePtr<db51::TMapInfo> converted(ConvertMapRecord(*old, 0));
    ASSERT_TRUE(AddRoadSurfaces(*converted, *surfaces));

    const int index = converted->DataList().IndexOf("ROADSURFACES");
    ASSERT_GE(index, 0);
    const std::string bytes = converted->DataList().GetItem(index).Stream().Bytes();
    ASSERT_EQ(bytes.size(), 24u + 2 * 639 + 2);
    EXPECT_EQ(LittleEndian(bytes, 0), 12);
    EXPECT_EQ(bytes.substr(4, 12), "ROADSURFACES");
    EXPECT_EQ(LittleEndian(bytes, 16), 1);
    EXPECT_EQ(LittleEndian(bytes, 20), 2);
    EXPECT_EQ(bytes.substr(24, 2 * 639), surfaces->Bytes());
    EXPECT_EQ(bytes.substr(24 + 2 * 639), "\r\n");
}

TEST(AddRoadSurfaces, ReplacesAnEarlierEntryAndSkipsAnEmptyList) {
    auto old = OldModel(258);
    qarn::TReleasePtr<db51::TMapInfo> converted(ConvertMapRecord(*old, 0));
    converted->DataList().Add("ROADSURFACES")->Stream().WriteBuffer("old", 3);

    auto none = RoadSurfaces(0);
    EXPECT_FALSE(AddRoadSurfaces(*converted, *none));
    EXPECT_EQ(converted->DataList().GetItem(0).Stream().Bytes(), "old");

    auto one = RoadSurfaces(1);
    ASSERT_TRUE(AddRoadSurfaces(*converted, *one));
    ASSERT_EQ(converted->DataList().Count(), 1);
    EXPECT_EQ(converted->DataList().GetItem(0).Stream().GetSize(), 24 + 639 + 2);
}

TEST(ConvertGroupRecord, CopiesNameMemoAndTheEightValuesUnderTheNewParent) {
    db50::TGroupInfo old;
    old.GroupId = 40;
    old.ParentId = 39;
    old.Name = "Wegen";
    old.MemoLines = {"a", "b"};
    old.D1 = 1, old.D2 = 2, old.D3 = 3, old.D4 = 4;
    old.TotalD1 = 5, old.TotalD2 = 6, old.TotalD3 = 7, old.TotalD4 = 8;
    qarn::TReleasePtr<db51::TGroupInfo> converted(ConvertGroupRecord(old, 3));
    EXPECT_EQ(converted->GroupId, 0);
    EXPECT_EQ(converted->ParentId, 3);
    EXPECT_EQ(converted->Name, "Wegen");
    EXPECT_EQ(converted->MemoLines().Count(), 2);
    const std::int32_t values[] = {converted->D1,      converted->D2,      converted->D3,
                                   converted->D4,      converted->TotalD1, converted->TotalD2,
                                   converted->TotalD3, converted->TotalD4};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(values[i], i + 1);
}

TEST(ConvertControlRecord, MovesTheLevelsAndDropsValuesWithoutCategoryOrItem) {
    db50::TControlInfo old;
    old.DescriptionLines = {"eis"};
    old.Levels = {5000, 4000, 3000, 0x12345, -20000};
    qarn::TReleasePtr<db51::TControlInfo> converted(ConvertControlRecord(old, 2, 9, 4));
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->CategoryId, 2);
    EXPECT_EQ(converted->ItemId, 9);
    EXPECT_EQ(converted->GroupId, 4);
    EXPECT_EQ(converted->DescriptionLines().Get(0), "eis");
    const std::int16_t expected[] = {4000, 3000, 0x2345, -20000, 5000};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(converted->Levels[i], expected[i]) << i;

    EXPECT_EQ(ConvertControlRecord(old, 0, 9, 4), nullptr);
    EXPECT_EQ(ConvertControlRecord(old, 2, 0, 4), nullptr);
    EXPECT_EQ(ConvertControlRecord(old, -1, 9, 4), nullptr);
}

TEST(ConvertedItemType, OnlyMethod1538RenamesType3100) {
    struct TCase {
        std::int16_t Method;
        std::uint16_t Type;
        std::uint16_t Converted;
        bool Upgrade;
    };
    for (const TCase& testCase : {TCase{1538, 3100, 1400, true}, TCase{1538, 1400, 1400, true},
                                  TCase{1538, 200, 200, false}, TCase{513, 3100, 3100, false},
                                  TCase{513, 1400, 1400, false}}) {
        const std::uint16_t type = ConvertedItemType(testCase.Method, testCase.Type);
        EXPECT_EQ(type, testCase.Converted) << testCase.Method << " " << testCase.Type;
        EXPECT_EQ(NeedsAttributeUpgrade(testCase.Method, type), testCase.Upgrade);
    }
}

// --- attribute block upgrade ------------------------------------------------

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

std::vector<std::uint8_t> Tagged(const char* tag, std::size_t size) {
    std::vector<std::uint8_t> bytes = Pattern(size, 11);
    bytes[0] = 4;
    std::memcpy(bytes.data() + 1, tag, 4);
    return bytes;
}

std::vector<std::uint8_t> Upgraded(std::vector<std::uint8_t> block, bool& result) {
    db51::TAttributesInfo attributes;
    attributes.SetDataSize(static_cast<std::uint16_t>(block.size()));
    std::copy(block.begin(), block.end(), attributes.Data());
    result = UpgradeAttributeBlob(attributes);
    return {attributes.Data(), attributes.Data() + attributes.DataSize()};
}

void ExpectV11From(const std::vector<std::uint8_t>& block, const std::vector<std::uint8_t>& body) {
    ASSERT_EQ(block.size(), 611u);
    EXPECT_EQ(block[0], 4);
    EXPECT_EQ(std::string(block.begin() + 1, block.begin() + 5), "V1.1");
    EXPECT_TRUE(std::equal(body.begin(), body.end(), block.begin() + 5));
    std::int32_t setting = 0;
    std::memcpy(&setting, block.data() + 607, 4);
    EXPECT_EQ(setting, 50);
}

TEST(UpgradeAttributeBlob, UntaggedBlockBecomesV11) {
    // The untagged block's first 565 bytes, then the flag 1 and 36 zero bytes.
    const std::vector<std::uint8_t> old = Pattern(600, 3);
    std::vector<std::uint8_t> body(old.begin(), old.begin() + 565);
    body.push_back(1);
    body.resize(602, 0);
    bool result = false;
    ExpectV11From(Upgraded(old, result), body);
    EXPECT_TRUE(result);
}

TEST(UpgradeAttributeBlob, TaggedBlocks) {
    bool result = false;
    const std::vector<std::uint8_t> v10 = Tagged("V1.0", 607);
    ExpectV11From(Upgraded(v10, result), {v10.begin() + 5, v10.end()});
    EXPECT_TRUE(result);

    const std::vector<std::uint8_t> v11 = Tagged("V1.1", 611);
    EXPECT_EQ(Upgraded(v11, result), v11);
    EXPECT_TRUE(result);

    const std::vector<std::uint8_t> v20 = Tagged("V2.0", 620);
    EXPECT_EQ(Upgraded(v20, result), v20);
    EXPECT_FALSE(result);
}

TEST(UpgradeAttributeBlob, ShortBlocksArePaddedWithZeros) {
    bool result = false;
    // An untagged block of 10 bytes: its bytes, then zeros up to 565.
    const std::vector<std::uint8_t> shortText = Pattern(10, 1);
    std::vector<std::uint8_t> body = shortText;
    body.resize(565, 0);
    body.push_back(1);
    body.resize(602, 0);
    ExpectV11From(Upgraded(shortText, result), body);

    // An empty block reads as all zeros.
    std::vector<std::uint8_t> emptyBody(565, 0);
    emptyBody.push_back(1);
    emptyBody.resize(602, 0);
    ExpectV11From(Upgraded({}, result), emptyBody);

    // A "V1.0" block cut short keeps its bytes and gains zeros.
    const std::vector<std::uint8_t> v10 = Tagged("V1.0", 20);
    std::vector<std::uint8_t> v10Body(v10.begin() + 5, v10.end());
    v10Body.resize(602, 0);
    ExpectV11From(Upgraded(v10, result), v10Body);
}

TEST(UpgradeAttributeBlob, UntaggedBlockWhoseSecondByteIsVIsStillUpgraded) {
    std::vector<std::uint8_t> old = Pattern(565, 0);
    old[0] = 200;
    old[1] = 'V';
    std::vector<std::uint8_t> body = old;
    body.push_back(1);
    body.resize(602, 0);
    bool result = false;
    ExpectV11From(Upgraded(old, result), body);
    EXPECT_TRUE(result);
}

} // namespace
