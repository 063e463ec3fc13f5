#include "ListedAnswers.h"

#include <cstring>
#include <defs/Defs50.h>
#include <gtest/gtest.h>
#include <set>

using namespace defs_test;

namespace {

const std::vector<std::uint16_t> kCodes = {
    100,  200,  300,  400,  500,  600,  800,  900,  1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700,
    1800, 1900, 2000, 2100, 2200, 2300, 2400, 2500, 2600, 2700, 2800, 3000, 3200, 3300, 3400, 3500};

// The 5.1 codes 3600 to 4100 are no types here.
const std::vector<std::uint32_t> kProbes =
    ProbeArguments(kCodes, {0, 700, 950, 3600, 3700, 3800, 3900, 4000, 4100, 26500, 65535});

const std::vector<TListedAnswer> kListedAnswers = {
    {"IsContainer", IsContainer, true, {800, 1400, 1600, 1700, 2000, 2300, 2700, 3500}, false},
    {"IsReadOnlyElement", IsReadOnlyElement, true, {900, 1900, 2100, 2800, 3400}, false},
    {"CanRotateElement", CanRotateElement, false, {900}, true},
    {"CanMoveElement", CanMoveElement, false, {}, true},
    {"HasGroundLevel",
     HasGroundLevel,
     false,
     {200, 1100, 1500, 2400, 2500, 2600, 3200, 3300},
     false},
    {"HasHeight", HasHeight, false, {200, 1100, 1500, 2000, 2400, 2500, 2600}, false},
    {"UseItemHeightInCrossSection",
     UseItemHeightInCrossSection,
     true,
     {600, 1000, 1400, 1600, 1700, 1900, 2000, 2100, 2300, 2700, 2800, 3200, 3300, 3400, 3500},
     false,
     true},
    {"ShowItemUsingArrows",
     ShowItemUsingArrows,
     true,
     {100,  200,  300,  400,  500,  800,  1000, 1100, 1200, 1300, 1400, 1600,
      1700, 1900, 2200, 2300, 2400, 2500, 2700, 2800, 3000, 3200, 3500},
     false},
    {"ShowInDisplayOptions", ShowInDisplayOptions, false, {1900, 2100, 2800}, true},
    {"IsItemVisibleInModel", IsItemVisibleInModel, false, {1900, 2100, 2800}, true},
    {"IsItemVisibleInCross",
     IsItemVisibleInCross,
     false,
     {800, 1400, 1600, 2000, 2300, 2700},
     true},
    {"IsItemVisibleIn3dView",
     IsItemVisibleIn3dView,
     false,
     {800, 1400, 1600, 2000, 2300, 2700},
     true},
    {"ItemKnowsAttribs",
     ItemKnowsAttribs,
     false,
     {900, 1000, 1900, 2500, 2600, 3200, 3300, 3400},
     true,
     true},
    {"ItemKnowsElmInfo", ItemKnowsElmInfo, false, {900, 1900, 2800, 3400}, true, true},
    {"ItemKnowsContours", ItemKnowsContours, true, {800, 900}, false},
    {"CanEnterControlValue", CanEnterControlValue, true, {2000}, false},
    {"ShownInControlTable",
     ShownInControlTable,
     true,
     {600, 1400, 1600, 1700, 2100, 2300, 2700, 3500},
     false},
    {"ShownInResultTable",
     ShownInResultTable,
     true,
     {600, 1400, 1600, 1700, 2100, 2300, 2700, 3500},
     false},
    {"ShownInComparisionTable", ShownInComparisionTable, true, {2100}, false},
    {"HasSamePosAsKid", HasSamePosAsKid, false, {800, 1700, 3500}, true},
    {"HasSamePosAsParent", HasSamePosAsParent, false, {900, 3400}, true},
};

TEST(Defs50, BooleanExportsAnswerEveryCodeAsListed) {
    for (const TListedAnswer& Row : kListedAnswers)
        for (std::uint32_t Argument : kProbes)
            EXPECT_EQ(Row.Function(Argument), Expected(Row, kCodes, Argument))
                << Row.Export << "(" << Argument << ")";
}

struct TTypeExpectation {
    std::uint16_t Code;
    const char* Name;
    const char* Plural;
    const char* OrgName;
    std::uint8_t Category, Shape;
    std::uint16_t KidType;
    std::uint8_t GISShape;
    std::uint8_t HeightDefOptions;
};

const TTypeExpectation kTypes[] = {
    {100, "Building", "Buildings", "Building", 2, 5, 0, 3, 11},
    {200, "Ground region", "Ground regions", "GroundRegion", 2, 5, 0, 3, 0},
    {300, "Housing region", "Housing regions", "HousingRegion", 2, 5, 0, 3, 11},
    {400, "Industrial site", "Industrial sites", "IndustrialSite", 2, 5, 0, 3, 11},
    {500, "Foliage region", "Foliage regions", "FoliageRegion", 2, 5, 0, 3, 11},
    {600, "Point source", "Point sources", "PointSource", 0, 1, 0, 1, 15},
    {800, "Grid", "Grids", "Grid", 1, 5, 900, 3, 11},
    {900, "Grid point", "Grid points", "GridPoint", 1, 1, 0, 1, 15},
    {1000, "Slope edge", "Slope edges", "SlopeEdge", 3, 4, 0, 2, 3},
    {1100, "Urban region", "Urban regions", "UrbanRegion", 2, 5, 0, 3, 0},
    {1200, "Vegetation strip", "Vegetation strips", "VegetationStrip", 2, 5, 0, 3, 11},
    {1300, "Barrier", "Barriers", "Barrier", 2, 4, 0, 2, 11},
    {1400, "Road", "Roads", "Road", 0, 4, 2800, 2, 11},
    {1500, "Intersection", "Intersections", "Intersection", 2, 1, 0, 1, 0},
    {1600, "Railway", "Railways", "Railway", 0, 4, 1900, 2, 11},
    {1700, "Line source", "Line sources", "LineSource", 0, 4, 3400, 2, 11},
    {1800, "GPS calibration point", "GPS calibration points", "GpsPoint", 4, 1, 0, 1, 15},
    {1900, "Railway Source", "Railway Sources", "RailwaySource", 0, 4, 0, 2, 11},
    {2000, "Receiver", "Receivers", "Receiver", 1, 1, 2100, 1, 15},
    {2100, "Receiver point", "Receiver points", "ReceiverPoint", 1, 1, 0, 1, 15},
    {2200, "Housing barrier", "Housing barriers", "HousingBarrier", 2, 4, 0, 2, 11},
    {2300, "Moped", "Mopeds", "Moped", 0, 4, 2800, 2, 11},
    {2400, "Crossing", "Crossings", "Crossing", 2, 5, 0, 3, 0},
    {2500, "Mini roundabout", "Mini roundabouts", "Miniroundabout", 2, 5, 0, 3, 0},
    {2600, "Speed bump", "Speeds bumps", "Obstacle", 2, 2, 0, 2, 0},
    {2700, "Tram Lane", "Trams", "Tram", 0, 4, 2800, 2, 11},
    {2800, "Road source", "Road sources", "RoadSource", 0, 4, 0, 2, 11},
    {3000, "Centerline", "Centerline", "Centerline", 4, 4, 0, 2, 11},
    {3200, "Height line", "Height lines", "HeightLine", 3, 4, 0, 2, 2},
    {3300, "Height point", "Height points", "HeightPoint", 3, 1, 0, 1, 15},
    {3400, "Line source point", "Line source points", "LineSourcePoint", 0, 1, 0, 1, 15},
    {3500, "Route", "Route", "RouteSource", 0, 4, 3400, 2, 11},
};

std::string NameOf(void (*Export)(TElementNameBuffer&, std::uint32_t), std::uint32_t Code) {
    TElementNameBuffer Buffer;
    std::memset(Buffer, 0xAA, sizeof(Buffer));
    Export(Buffer, Code);
    return ElementNameText(Buffer);
}

TEST(Defs50, EveryTypeAnswersItsRow) {
    for (const TTypeExpectation& T : kTypes) {
        for (std::uint32_t Argument : {std::uint32_t{T.Code}, 0x00200000u | T.Code}) {
            SCOPED_TRACE(Argument);
            EXPECT_EQ(NameOf(GetElementName, Argument), T.Name);
            EXPECT_EQ(NameOf(GetElementNamePlural, Argument), T.Plural);
            EXPECT_EQ(NameOf(GetOrgElementName, Argument), T.OrgName);
            EXPECT_EQ(GetElementCat(Argument), T.Category);
            EXPECT_EQ(GetElementShape(Argument), T.Shape);
            EXPECT_EQ(GetKidType(Argument), T.KidType);
            EXPECT_EQ(GetGISShapeType(Argument), T.GISShape);
            EXPECT_EQ(GetElementHeightDefOptions(Argument), T.HeightDefOptions);
            EXPECT_EQ(GetForeGroundPresentationId(Argument), T.Code / 100);
            EXPECT_EQ(GetBackGroundPresentationId(Argument), T.Code / 100 + 100);
            EXPECT_NE(GetElementIcon(Argument), nullptr);
        }
    }
}

TEST(Defs50, CodesOutsideTheCatalogueGetTheDefaults) {
    for (std::uint32_t Code : {0u, 700u, 950u, 3600u, 3700u, 3800u, 3900u, 4000u, 4100u, 26500u}) {
        SCOPED_TRACE(Code);
        EXPECT_EQ(NameOf(GetElementName, Code), "Unknown");
        EXPECT_EQ(NameOf(GetElementNamePlural, Code), "Unknown");
        EXPECT_EQ(NameOf(GetOrgElementName, Code), "Unknown");
        EXPECT_EQ(GetElementCat(Code), 5);
        EXPECT_EQ(GetElementShape(Code), 0);
        EXPECT_EQ(GetGISShapeType(Code), 0);
        EXPECT_EQ(GetKidType(Code), 0);
        EXPECT_EQ(GetElementMaxNodeCount(Code), 0);
        EXPECT_EQ(GetElementHeightDefOptions(Code), 0);
        EXPECT_EQ(GetForeGroundPresentationId(Code), 255);
        EXPECT_EQ(GetBackGroundPresentationId(Code), 255);
        EXPECT_EQ(GetElementIcon(Code), nullptr);
        EXPECT_EQ(ItemKnowsLabels(Code), 1);
    }
}

TEST(Defs50, MethodTypes) {
    const std::set<int> Type2 = {258, 259, 770, 1282, 1538, 2050}, Type3 = {514, 1794};
    for (std::uint32_t Id = 0; Id < 0x10000; ++Id) {
        const int Expected = Type2.count(Id) ? 2 : Type3.count(Id) ? 3 : 0;
        ASSERT_EQ(GetMethodType(Id), Expected) << Id;
        ASSERT_EQ(GetMethodType(Id | 0x80000000u), Expected) << Id;
    }
}

TEST(Defs50, IconsFollowThe50Mapping) {
    EXPECT_EQ(GetElementIcon(1600), GetElementIcon(1400)) << "the railway shows the road icon";
    EXPECT_EQ(GetElementIcon(3400), GetElementIcon(600));
    std::set<const TElementIcon*> Distinct;
    for (std::uint16_t Code : kCodes)
        Distinct.insert(GetElementIcon(Code));
    EXPECT_EQ(Distinct.size(), 24u);
}

TEST(Defs50, PresentationsDifferFrom51WhereListed) {
    TPresentationRecord Rec;
    GetDefaultPresentation(Rec, 16);
    EXPECT_EQ(Rec.Kind1, 0);
    EXPECT_EQ(Rec.Flag1, 1);
    GetDefaultPresentation(Rec, 35);
    EXPECT_EQ(Rec.Color1, 0xFF0000u);
    EXPECT_EQ(Rec.Color2, 0xFF0000u);
    EXPECT_EQ(Rec.Color3, 0xFF0000u);
    EXPECT_EQ(Rec.Flag1, 1);
    GetDefaultPresentation(Rec, 135);
    EXPECT_EQ(Rec.Color1, 0xFF7D7Du);
    EXPECT_EQ(Rec.Color2, 0xFF7D7Du);
    EXPECT_EQ(Rec.Color3, 0xFF7D7Du);
    for (std::uint32_t Other : {36u, 40u, 41u}) {
        GetDefaultPresentation(Rec, Other);
        EXPECT_EQ(Rec.Kind1, 5) << Other;
        EXPECT_EQ(Rec.Color1, 0u) << Other;
        EXPECT_EQ(Rec.Value2, 2) << Other;
    }
}

TEST(Defs50, DefaultPeriodImage) {
    TDefaultPeriodInfo Info;
    std::memset(&Info, 0xAA, sizeof(Info));
    GetDefaultPeriodInfo(Info, 0xDEADBEEF);
    const auto* Bytes = reinterpret_cast<const std::uint8_t*>(&Info);

    // Builds the expected 80-byte entry field by field at its offsets.
    auto Entry = [](const char* Short, const char* Long, std::uint8_t Start, std::uint8_t Stop,
                    double Offset, std::uint8_t CalcType) {
        std::vector<std::uint8_t> E(80, 0);
        E[0] = static_cast<std::uint8_t>(std::strlen(Short));
        std::memcpy(&E[1], Short, E[0]);
        E[11] = static_cast<std::uint8_t>(std::strlen(Long));
        std::memcpy(&E[12], Long, E[11]);
        E[57] = Start;
        E[58] = Stop;
        std::memcpy(&E[64], &Offset, 8);
        E[72] = CalcType;
        return E;
    };
    std::vector<std::uint8_t> Expected;
    for (const auto& E : {Entry("24 hour", "24 hour value", 0, 0, 7.0, 1),
                          Entry("Day", "Day period", 8, 19, 0.0, 0),
                          Entry("Evening", "Evening period", 20, 23, 5.0, 0),
                          Entry("Night", "Night period", 24, 7, 10.0, 0)})
        Expected.insert(Expected.end(), E.begin(), E.end());
    Expected.resize(400, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(Bytes, Bytes + 400), Expected);
}

} // namespace
