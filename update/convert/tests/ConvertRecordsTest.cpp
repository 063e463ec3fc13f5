#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <morvane/ConvertRecords.h>
#include <string>
#include <vector>

using namespace morvane;

namespace {

struct TReleaser {
    template <class T> void operator()(T* Object) const { Object->Release(); }
};
template <class T> using TRef = std::unique_ptr<T, TReleaser>;

std::string StreamBytes(const plat::TMemoryStream& Stream) {
    return Stream.Bytes();
}

std::int32_t LittleEndian(const std::string& Bytes, std::size_t Offset) {
    std::int32_t Value = 0;
    std::memcpy(&Value, Bytes.data() + Offset, sizeof Value);
    return Value;
}

// A 5.0 model record as the 5.0 library makes it, with every field the
// conversion reads set to a value of its own.
TRef<db50::TMapInfo> OldModel(std::int16_t MethodId) {
    TRef<db50::TMapInfo> Old(new db50::TMapInfo);
    Old->METHODID = MethodId;
    Old->MAPTYPE = 2;
    Old->DESC = "Industrieterrein \xe9\xe9n";
    Old->MEMO = {"line one", "line two"};
    Old->SetExtent(-150, 200, 30000, 45000);
    Old->CalcSpecData->SetDataSize(3);
    Old->CalcSpecData->Data = {7, 8, 9};
    Old->CalcOption = 0;
    Old->CalcByte2 = 2;
    Old->CalcByte3 = 3;
    Old->CalcInt = 1234;
    Old->CalcHundredths = 250;
    for (int i = 0; i < 5; ++i) {
        db50::TPeriodEntry& Entry = Old->Periods.Entries[i];
        Entry.SetShortName("S" + std::to_string(i));
        Entry.SetLongName("Long name " + std::to_string(i));
        Entry.START = static_cast<std::uint8_t>(i);
        Entry.STOP = static_cast<std::uint8_t>(10 + i);
        Entry.OFFSET = i * 1.5;
        Entry.CALCTYPE = static_cast<std::uint8_t>(20 + i);
    }
    Old->Periods.Entries[0].OFFSET = 5; // periods 1 and 3 make up the overall value
    return Old;
}

TEST(ConvertMapRecord, CarriesIdentityTextsExtentAndCalculationSettings) {
    auto Old = OldModel(513);
    TRef<db51::TMapInfo> New(ConvertMapRecord(*Old, 17));

    EXPECT_EQ(New->MapId, 0);
    EXPECT_EQ(New->ParentId, 17);
    EXPECT_EQ(New->MethodId, 513);
    EXPECT_EQ(New->MapType, 2);
    EXPECT_EQ(New->Description, "Industrieterrein \xe9\xe9n");
    ASSERT_EQ(New->MemoLines().Count(), 2);
    EXPECT_EQ(New->MemoLines().Get(1), "line two");
    EXPECT_EQ(New->X1, -150);
    EXPECT_EQ(New->Y1, 200);
    EXPECT_EQ(New->X2, 30000);
    EXPECT_EQ(New->Y2, 45000);
    EXPECT_FALSE(New->UserInfo().Locked);

    const db51::TCalcSpecificationInfo& Spec = New->CalcSpec();
    EXPECT_EQ(StreamBytes(Spec.MethodData()), std::string("\x07\x08\x09"));
    EXPECT_EQ(Spec.CalcOption, 1) << "option 0 is stored as 1";
    EXPECT_EQ(Spec.CalcByte2, 2);
    EXPECT_EQ(Spec.CalcByte3, 3);
    EXPECT_EQ(Spec.CalcInt, 1234);
    EXPECT_DOUBLE_EQ(Spec.CalcReal, 2.5);
}

TEST(ConvertMapRecord, LockedModelStaysLockedWithItsReason) {
    auto Old = OldModel(513);
    Old->LOCKED = 1;
    Old->LOCKRS = "Vastgesteld";
    TRef<db51::TMapInfo> New(ConvertMapRecord(*Old, 0));
    EXPECT_TRUE(New->UserInfo().Locked);
    EXPECT_EQ(New->UserInfo().LockReason, "Vastgesteld");
    EXPECT_GT(New->UserInfo().LockDate, 0);
}

TEST(ConvertMapRecord, PeriodsTakeNamesHoursPenaltiesAndUseFromEntryZero) {
    auto Old = OldModel(513);
    TRef<db51::TMapInfo> New(ConvertMapRecord(*Old, 0));
    const db51::TPeriodInfo& Periods = New->PeriodInfo();

    EXPECT_EQ(Periods.Name, "S0");
    EXPECT_EQ(Periods.Description, "Long name 0");
    EXPECT_EQ(Periods.CalcType, 20);
    const bool NotUsed[] = {false, true, false, true}; // bits 0 and 2 of 5
    for (int i = 1; i <= 4; ++i) {
        const db51::TPeriodDefinition& Period = Periods.GetPeriod(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(Period.ShortName, "S" + std::to_string(i));
        EXPECT_EQ(Period.LongName, "Long name " + std::to_string(i));
        EXPECT_EQ(Period.StartHour, i);
        EXPECT_EQ(Period.EndHour, 10 + i);
        EXPECT_DOUBLE_EQ(Period.Penalty, i * 1.5);
        EXPECT_EQ(Period.NotUsed, NotUsed[i - 1]);
    }
}

TEST(ConvertMapRecord, PeriodSetValueIsRoundedHalfToEven) {
    struct TCase {
        double Value;
        bool Period1Used;
        bool Period2Used;
    };
    // 2.5 rounds to 2 (period 2 only), 3.5 to 4 (period 3 only), 0.6 to 1.
    for (const TCase& Case :
         {TCase{2.5, false, true}, TCase{3.5, false, false}, TCase{0.6, true, false}}) {
        auto Old = OldModel(513);
        Old->Periods.Entries[0].OFFSET = Case.Value;
        TRef<db51::TMapInfo> New(ConvertMapRecord(*Old, 0));
        SCOPED_TRACE(Case.Value);
        EXPECT_EQ(!New->PeriodInfo().GetPeriod(1).NotUsed, Case.Period1Used);
        EXPECT_EQ(!New->PeriodInfo().GetPeriod(2).NotUsed, Case.Period2Used);
    }
}

TEST(ConvertMapRecord, SomeMethodsGetSixteenZeroBytesOfCalculationData) {
    for (std::int16_t Method : {257, 258, 259, 770, 1282, 1538}) {
        auto Old = OldModel(Method);
        TRef<db51::TMapInfo> New(ConvertMapRecord(*Old, 0));
        const bool Extra = Method == 258 || Method == 259 || Method == 1282;
        std::string Expected("\x07\x08\x09");
        if (Extra)
            Expected += std::string(16, '\0');
        EXPECT_EQ(StreamBytes(New->CalcSpec().MethodData()), Expected) << Method;
        EXPECT_EQ(MethodHasRoadSurfaces(Method), Method == 258 || Method == 770 || Method == 1282);
    }
}

TEST(ConvertMapRecord, SurvivesTheStoredFormOfTheNewRecord) {
    auto Old = OldModel(1282);
    Old->LOCKED = 1;
    TRef<db51::TMapInfo> New(ConvertMapRecord(*Old, 4));
    plat::TMemoryStream Stream;
    New->SaveToStream(Stream);
    Stream.SetPosition(0);
    TRef<db51::TMapInfo> Read(new db51::TMapInfo);
    bool Converted = false;
    ASSERT_TRUE(Read->LoadFromStream(Stream, Converted));
    EXPECT_EQ(Read->ParentId, 4);
    EXPECT_EQ(Read->MethodId, 1282);
    EXPECT_TRUE(Read->UserInfo().Locked);
    EXPECT_EQ(Read->CalcSpec().MethodData().GetSize(), 19);
    EXPECT_TRUE(Read->PeriodInfo().GetPeriod(2).NotUsed);
}

// Road-surface records of 639 bytes, each filled with its own byte pattern.
TRef<db50::TMapMethodInfo> RoadSurfaces(int Count) {
    TRef<db50::TMapMethodInfo> Info(new db50::TMapMethodInfo);
    Info->MapId = 5;
    Info->TypeId = kRoadSurfaceRecordType;
    Info->RecordSize = kRoadSurfaceRecordSize;
    for (int r = 0; r < Count; ++r) {
        std::vector<std::uint8_t> Record(kRoadSurfaceRecordSize);
        for (std::size_t i = 0; i < Record.size(); ++i)
            Record[i] = static_cast<std::uint8_t>(r * 31 + i);
        Info->AddRecord(Record.data());
    }
    return Info;
}

TEST(AddRoadSurfaces, WritesTagVersionCountRecordsAndSeparator) {
    auto Surfaces = RoadSurfaces(2);
    auto Old = OldModel(770);
    TRef<db51::TMapInfo> New(ConvertMapRecord(*Old, 0));
    ASSERT_TRUE(AddRoadSurfaces(*New, *Surfaces));

    const int Index = New->DataList().IndexOf("ROADSURFACES");
    ASSERT_GE(Index, 0);
    const std::string Bytes = New->DataList().GetItem(Index).Stream().Bytes();
    ASSERT_EQ(Bytes.size(), 24u + 2 * 639 + 2);
    EXPECT_EQ(LittleEndian(Bytes, 0), 12);
    EXPECT_EQ(Bytes.substr(4, 12), "ROADSURFACES");
    EXPECT_EQ(LittleEndian(Bytes, 16), 1);
    EXPECT_EQ(LittleEndian(Bytes, 20), 2);
    EXPECT_EQ(Bytes.substr(24, 2 * 639), Surfaces->Bytes());
    EXPECT_EQ(Bytes.substr(24 + 2 * 639), "\r\n");
}

TEST(AddRoadSurfaces, ReplacesAnEarlierEntryAndSkipsAnEmptyList) {
    auto Old = OldModel(258);
    TRef<db51::TMapInfo> New(ConvertMapRecord(*Old, 0));
    New->DataList().Add("ROADSURFACES")->Stream().WriteBuffer("old", 3);

    auto None = RoadSurfaces(0);
    EXPECT_FALSE(AddRoadSurfaces(*New, *None));
    EXPECT_EQ(New->DataList().GetItem(0).Stream().Bytes(), "old");

    auto One = RoadSurfaces(1);
    ASSERT_TRUE(AddRoadSurfaces(*New, *One));
    ASSERT_EQ(New->DataList().Count(), 1);
    EXPECT_EQ(New->DataList().GetItem(0).Stream().GetSize(), 24 + 639 + 2);
}

TEST(ConvertGroupRecord, CopiesNameMemoAndTheEightValuesUnderTheNewParent) {
    db50::TGroupInfo Old;
    Old.GroupId = 40;
    Old.ParentId = 39;
    Old.Name = "Wegen";
    Old.MemoLines = {"a", "b"};
    Old.D1 = 1, Old.D2 = 2, Old.D3 = 3, Old.D4 = 4;
    Old.TotalD1 = 5, Old.TotalD2 = 6, Old.TotalD3 = 7, Old.TotalD4 = 8;
    TRef<db51::TGroupInfo> New(ConvertGroupRecord(Old, 3));
    EXPECT_EQ(New->GroupId, 0);
    EXPECT_EQ(New->ParentId, 3);
    EXPECT_EQ(New->Name, "Wegen");
    EXPECT_EQ(New->MemoLines().Count(), 2);
    const std::int32_t Values[] = {New->D1,      New->D2,      New->D3,      New->D4,
                                   New->TotalD1, New->TotalD2, New->TotalD3, New->TotalD4};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Values[i], i + 1);
}

TEST(ConvertControlRecord, MovesTheLevelsAndDropsValuesWithoutCategoryOrItem) {
    db50::TControlInfo Old;
    Old.DescriptionLines = {"eis"};
    Old.Levels = {5000, 4000, 3000, 0x12345, -20000};
    TRef<db51::TControlInfo> New(ConvertControlRecord(Old, 2, 9, 4));
    ASSERT_NE(New, nullptr);
    EXPECT_EQ(New->CategoryId, 2);
    EXPECT_EQ(New->ItemId, 9);
    EXPECT_EQ(New->GroupId, 4);
    EXPECT_EQ(New->DescriptionLines().Get(0), "eis");
    const std::int16_t Expected[] = {4000, 3000, 0x2345, -20000, 5000};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(New->Levels[i], Expected[i]) << i;

    EXPECT_EQ(ConvertControlRecord(Old, 0, 9, 4), nullptr);
    EXPECT_EQ(ConvertControlRecord(Old, 2, 0, 4), nullptr);
    EXPECT_EQ(ConvertControlRecord(Old, -1, 9, 4), nullptr);
}

TEST(ConvertedItemType, OnlyMethod1538RenamesType3100) {
    struct TCase {
        std::int16_t Method;
        std::uint16_t Type;
        std::uint16_t Converted;
        bool Upgrade;
    };
    for (const TCase& Case : {TCase{1538, 3100, 1400, true}, TCase{1538, 1400, 1400, true},
                              TCase{1538, 200, 200, false}, TCase{513, 3100, 3100, false},
                              TCase{513, 1400, 1400, false}}) {
        const std::uint16_t Type = ConvertedItemType(Case.Method, Case.Type);
        EXPECT_EQ(Type, Case.Converted) << Case.Method << " " << Case.Type;
        EXPECT_EQ(NeedsAttributeUpgrade(Case.Method, Type), Case.Upgrade);
    }
}

// --- attribute block upgrade ------------------------------------------------

std::vector<std::uint8_t> Pattern(std::size_t Size, std::uint8_t Seed) {
    std::vector<std::uint8_t> Bytes(Size);
    for (std::size_t i = 0; i < Size; ++i)
        Bytes[i] = static_cast<std::uint8_t>(Seed + i * 7);
    return Bytes;
}

std::vector<std::uint8_t> Tagged(const char* Tag, std::size_t Size) {
    std::vector<std::uint8_t> Bytes = Pattern(Size, 11);
    Bytes[0] = 4;
    std::memcpy(Bytes.data() + 1, Tag, 4);
    return Bytes;
}

std::vector<std::uint8_t> Upgraded(std::vector<std::uint8_t> Block, bool& Result) {
    db51::TAttributesInfo Attributes;
    Attributes.SetDataSize(static_cast<std::uint16_t>(Block.size()));
    std::copy(Block.begin(), Block.end(), Attributes.Data());
    Result = UpgradeAttributeBlob(Attributes);
    return {Attributes.Data(), Attributes.Data() + Attributes.DataSize()};
}

void ExpectV11From(const std::vector<std::uint8_t>& Block, const std::vector<std::uint8_t>& Body) {
    ASSERT_EQ(Block.size(), 611u);
    EXPECT_EQ(Block[0], 4);
    EXPECT_EQ(std::string(Block.begin() + 1, Block.begin() + 5), "V1.1");
    EXPECT_TRUE(std::equal(Body.begin(), Body.end(), Block.begin() + 5));
    std::int32_t Setting = 0;
    std::memcpy(&Setting, Block.data() + 607, 4);
    EXPECT_EQ(Setting, 50);
}

TEST(UpgradeAttributeBlob, UntaggedBlockBecomesV11) {
    // The untagged block's first 565 bytes, then the flag 1 and 36 zero bytes.
    const std::vector<std::uint8_t> Old = Pattern(600, 3);
    std::vector<std::uint8_t> Body(Old.begin(), Old.begin() + 565);
    Body.push_back(1);
    Body.resize(602, 0);
    bool Result = false;
    ExpectV11From(Upgraded(Old, Result), Body);
    EXPECT_TRUE(Result);
}

TEST(UpgradeAttributeBlob, TaggedBlocks) {
    bool Result = false;
    const std::vector<std::uint8_t> V10 = Tagged("V1.0", 607);
    ExpectV11From(Upgraded(V10, Result), {V10.begin() + 5, V10.end()});
    EXPECT_TRUE(Result);

    const std::vector<std::uint8_t> V11 = Tagged("V1.1", 611);
    EXPECT_EQ(Upgraded(V11, Result), V11);
    EXPECT_TRUE(Result);

    const std::vector<std::uint8_t> V20 = Tagged("V2.0", 620);
    EXPECT_EQ(Upgraded(V20, Result), V20);
    EXPECT_FALSE(Result);
}

TEST(UpgradeAttributeBlob, ShortBlocksArePaddedWithZeros) {
    bool Result = false;
    // An untagged block of 10 bytes: its bytes, then zeros up to 565.
    const std::vector<std::uint8_t> Short = Pattern(10, 1);
    std::vector<std::uint8_t> Body = Short;
    Body.resize(565, 0);
    Body.push_back(1);
    Body.resize(602, 0);
    ExpectV11From(Upgraded(Short, Result), Body);

    // An empty block reads as all zeros.
    std::vector<std::uint8_t> EmptyBody(565, 0);
    EmptyBody.push_back(1);
    EmptyBody.resize(602, 0);
    ExpectV11From(Upgraded({}, Result), EmptyBody);

    // A "V1.0" block cut short keeps its bytes and gains zeros.
    const std::vector<std::uint8_t> V10 = Tagged("V1.0", 20);
    std::vector<std::uint8_t> V10Body(V10.begin() + 5, V10.end());
    V10Body.resize(602, 0);
    ExpectV11From(Upgraded(V10, Result), V10Body);
}

TEST(UpgradeAttributeBlob, UntaggedBlockWhoseSecondByteIsVIsStillUpgraded) {
    std::vector<std::uint8_t> Old = Pattern(565, 0);
    Old[0] = 200;
    Old[1] = 'V';
    std::vector<std::uint8_t> Body = Old;
    Body.push_back(1);
    Body.resize(602, 0);
    bool Result = false;
    ExpectV11From(Upgraded(Old, Result), Body);
    EXPECT_TRUE(Result);
}

} // namespace
