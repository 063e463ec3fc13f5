#include "qarn/ReleasePtr.h"
#include <contracts/db50/GeoInfo.h>
#include <morvane/ConvertRecords.h>

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace morvane;

extern "C" bool HasGroundLevel(std::uint32_t typeCode);

namespace {

// This program links both definition libraries; its own questions must reach
// the 5.1 answers (type 1200 has ground levels only in 5.0).
TEST(ConvertItemRecord, ProgramAsksTheNewDefinitions) {
    EXPECT_FALSE(HasGroundLevel(1200));
}

// A 5.0 item with every part the conversion reads.
qarn::TReleasePtr<db50::TElementData> OldItem(std::uint16_t type, std::int16_t method) {
    qarn::TReleasePtr<db50::TElementData> old(new db50::TSingleElementData(type, 5, 77, method));
    old->SetGroupId(40);
    old->SetFirstKidId(-3);
    auto* info = new db50::TElmInfo;
    info->ShortName = "Bron 1";
    info->Text = "oost \xe9";
    old->SetElmInfo(info);
    auto* attributes = new db50::TAttributesInfo;
    attributes->SetDataSize(600);
    for (std::size_t i = 0; i < attributes->Data.size(); ++i)
        attributes->Data[i] = static_cast<std::uint8_t>(i * 3);
    attributes->LinkedId1 = 5;
    attributes->LinkedId2 = 6;
    old->SetAttributesInfo(attributes);
    auto* geo = new db50::TGeoInfo;
    geo->ShapeType = 4;
    geo->HeightDefinition = 2;
    geo->AddLPoint({12345, -678, -2000000, 150});
    geo->AddLPoint({2147483647, -2147483647, 1, -1});
    old->SetGeoInfo(geo, 0);
    return old;
}

TEST(ConvertItemRecord, CarriesGroupKidsInformationLinksAndGeometry) {
    auto old = OldItem(200, 513);
    qarn::TReleasePtr<TElementData> converted(ConvertItemRecord(*old, 513, 9));

    EXPECT_EQ(converted->ItemType, 200);
    EXPECT_EQ(converted->GetId(), 0);
    EXPECT_EQ(converted->GetGroupId(), 9);
    ASSERT_TRUE(converted->HasElmInfo());
    EXPECT_EQ(converted->GetElmInfo()->ShortName(), "Bron 1");
    EXPECT_EQ(converted->GetElmInfo()->Text, "oost \xe9");

    const db51::TAttributesInfo* attributes = converted->GetAttributesInfo();
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(attributes->LinkedId1, 5);
    EXPECT_EQ(attributes->LinkedId2, 6);
    EXPECT_EQ(attributes->LinkedId3, 0);
    ASSERT_EQ(attributes->DataSize(), 600);
    EXPECT_TRUE(std::equal(attributes->Data(), attributes->Data() + 600,
                           old->GetAttributesInfo()->Data.begin()));

    const TGeoInfo* geo = converted->GetGeoInfo();
    ASSERT_NE(geo, nullptr);
    EXPECT_EQ(geo->ShapeType, 4);
    EXPECT_EQ(geo->HeightDefinition, 2);
    ASSERT_EQ(geo->Count(), 2);
    EXPECT_EQ(geo->GetLPoint(0), (TGeoLPoint{12345, -678, -2000000, 150}));
    EXPECT_EQ(geo->GetLPoint(1), (TGeoLPoint{2147483647, -2147483647, 1, -1}));
}

// Every node comes over as the way through metres gives it: the 5.1 point
// operations' rounding of the stored hundredths divided by 100. The values
// are the ends of the range, small ones round each half, the ground level
// of no ground level, and a spread of others.
TEST(ConvertItemRecord, NodesComeOverAsTheirValuesInMetresWould) {
    std::vector<std::int32_t> values = {std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::max(),
                                        -2147483647,
                                        2147483646,
                                        0,
                                        1,
                                        -1,
                                        49,
                                        50,
                                        51,
                                        -50,
                                        -2000000};
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i)
        values.push_back(static_cast<std::int32_t>(rng()));
    auto old = OldItem(200, 513);
    auto* geo = new db50::TGeoInfo;
    for (std::size_t i = 0; i < values.size(); ++i)
        geo->AddLPoint({values[i], values[values.size() - 1 - i], values[(i * 7) % values.size()],
                        values[(i * 3) % values.size()]});
    old->SetGeoInfo(geo, 0);
    qarn::TReleasePtr<TElementData> converted(ConvertItemRecord(*old, 513, 9));
    const TGeoInfo* nodes = converted->GetGeoInfo();
    ASSERT_EQ(nodes->Count(), static_cast<int>(values.size()));
    for (int i = 0; i < nodes->Count(); ++i) {
        const db50::TGeoLPoint n = geo->GetLPoint(i);
        const TGeoLPoint expected = PointToLPoint(LPointToPoint({n.X, n.Y, n.M, n.H}));
        ASSERT_EQ(nodes->GetLPoint(i), expected) << i;
    }
    EXPECT_EQ(nodes->GetLPoint(0).X, -2147483647); // the one value the rounding clamps
}

TEST(ConvertItemRecord, Method1538TurnsType3100IntoAnUpgraded1400) {
    auto old = OldItem(3100, 1538);
    qarn::TReleasePtr<TElementData> converted(ConvertItemRecord(*old, 1538, 0));
    EXPECT_EQ(converted->ItemType, 1400);
    const db51::TAttributesInfo* attributes = converted->GetAttributesInfo();
    ASSERT_EQ(attributes->DataSize(), 611);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(attributes->Data()) + 1, 4), "V1.1");
    EXPECT_EQ(attributes->LinkedId1, 5) << "links are remapped later, over the whole model";

    auto other = OldItem(3100, 513);
    qarn::TReleasePtr<TElementData> kept(ConvertItemRecord(*other, 513, 0));
    EXPECT_EQ(kept->ItemType, 3100);
    EXPECT_EQ(kept->GetAttributesInfo()->DataSize(), 600);
}

TEST(ConvertItemRecord, ItemWithoutPartsGetsAnEmptyGeometryOnly) {
    qarn::TReleasePtr<db50::TElementData> old(new db50::TSingleElementData(200, 5, 78, 513));
    qarn::TReleasePtr<TElementData> converted(ConvertItemRecord(*old, 513, 0));
    EXPECT_FALSE(converted->HasElmInfo());
    EXPECT_EQ(converted->GetAttributesInfo(), nullptr);
    ASSERT_NE(converted->GetGeoInfo(), nullptr);
    EXPECT_EQ(converted->GetGeoInfo()->Count(), 0);
}

} // namespace
