#include <db50/GeoInfo.h>
#include <gtest/gtest.h>
#include <morvane/ConvertRecords.h>
#include <string>

using namespace morvane;

extern "C" bool HasGroundLevel(std::uint32_t TypeCode);

namespace {

struct TReleaser {
    template <class T> void operator()(T* Object) const { Object->Release(); }
};
template <class T> using TRef = std::unique_ptr<T, TReleaser>;

// This program links both definition libraries; its own questions must reach
// the 5.1 answers (type 1200 has ground levels only in 5.0).
TEST(ConvertItemRecord, ProgramAsksTheNewDefinitions) {
    EXPECT_FALSE(HasGroundLevel(1200));
}

// A 5.0 item with every part the conversion reads.
TRef<db50::TElementData> OldItem(std::uint16_t Type, std::int16_t Method) {
    TRef<db50::TElementData> Old(db50::CreateElementData(Type, 5, 77, Method));
    Old->SetGroupId(40);
    Old->SetFirstKidId(-3);
    auto* Info = new db50::TElmInfo;
    Info->ShortName = "Bron 1";
    Info->Text = "oost \xe9";
    Old->SetElmInfo(Info);
    auto* Attributes = new db50::TAttributesInfo;
    Attributes->SetDataSize(600);
    for (std::size_t i = 0; i < Attributes->Data.size(); ++i)
        Attributes->Data[i] = static_cast<std::uint8_t>(i * 3);
    Attributes->LinkedId1 = 5;
    Attributes->LinkedId2 = 6;
    Old->SetAttributesInfo(Attributes);
    auto* Geo = new db50::TGeoInfo;
    Geo->ShapeType = 4;
    Geo->HeightDefinition = 2;
    Geo->AddLPoint({12345, -678, -2000000, 150});
    Geo->AddLPoint({2147483647, -2147483647, 1, -1});
    Old->SetGeoInfo(Geo, 0);
    return Old;
}

TEST(ConvertItemRecord, CarriesGroupKidsInformationLinksAndGeometry) {
    auto Old = OldItem(200, 513);
    TRef<TElementData> New(ConvertItemRecord(*Old, 513, 9));

    EXPECT_EQ(New->ItemType, 200);
    EXPECT_EQ(New->GetId(), 0);
    EXPECT_EQ(New->GetGroupId(), 9);
    ASSERT_TRUE(New->HasElmInfo());
    EXPECT_EQ(New->GetElmInfo()->ShortName(), "Bron 1");
    EXPECT_EQ(New->GetElmInfo()->Text, "oost \xe9");

    const db51::TAttributesInfo* Attributes = New->GetAttributesInfo();
    ASSERT_NE(Attributes, nullptr);
    EXPECT_EQ(Attributes->LinkedId1, 5);
    EXPECT_EQ(Attributes->LinkedId2, 6);
    EXPECT_EQ(Attributes->LinkedId3, 0);
    ASSERT_EQ(Attributes->DataSize(), 600);
    EXPECT_TRUE(std::equal(Attributes->Data(), Attributes->Data() + 600,
                           Old->GetAttributesInfo()->Data.begin()));

    const TGeoInfo* Geo = New->GetGeoInfo();
    ASSERT_NE(Geo, nullptr);
    EXPECT_EQ(Geo->ShapeType, 4);
    EXPECT_EQ(Geo->HeightDefinition, 2);
    ASSERT_EQ(Geo->Count(), 2);
    EXPECT_EQ(Geo->GetLPoint(0), (TGeoLPoint{12345, -678, -2000000, 150}));
    EXPECT_EQ(Geo->GetLPoint(1), (TGeoLPoint{2147483647, -2147483647, 1, -1}));
}

TEST(ConvertItemRecord, Method1538TurnsType3100IntoAnUpgraded1400) {
    auto Old = OldItem(3100, 1538);
    TRef<TElementData> New(ConvertItemRecord(*Old, 1538, 0));
    EXPECT_EQ(New->ItemType, 1400);
    const db51::TAttributesInfo* Attributes = New->GetAttributesInfo();
    ASSERT_EQ(Attributes->DataSize(), 611);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Attributes->Data()) + 1, 4), "V1.1");
    EXPECT_EQ(Attributes->LinkedId1, 5) << "links are remapped later, over the whole model";

    auto Other = OldItem(3100, 513);
    TRef<TElementData> Kept(ConvertItemRecord(*Other, 513, 0));
    EXPECT_EQ(Kept->ItemType, 3100);
    EXPECT_EQ(Kept->GetAttributesInfo()->DataSize(), 600);
}

TEST(ConvertItemRecord, ItemWithoutPartsGetsAnEmptyGeometryOnly) {
    TRef<db50::TElementData> Old(db50::CreateElementData(200, 5, 78, 513));
    TRef<TElementData> New(ConvertItemRecord(*Old, 513, 0));
    EXPECT_FALSE(New->HasElmInfo());
    EXPECT_EQ(New->GetAttributesInfo(), nullptr);
    ASSERT_NE(New->GetGeoInfo(), nullptr);
    EXPECT_EQ(New->GetGeoInfo()->Count(), 0);
}

} // namespace
