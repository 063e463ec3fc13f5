#include "ListedAnswers.h"
#include <defs/Defs50.h>

#include <gtest/gtest.h>

#include <cstring>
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
    for (const TListedAnswer& row : kListedAnswers)
        for (std::uint32_t argument : kProbes)
            EXPECT_EQ(row.Function(argument), Expected(row, kCodes, argument))
                << row.Export << "(" << argument << ")";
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

std::string NameOf(void (*exported)(TElementNameBuffer&, std::uint32_t), std::uint32_t code) {
    TElementNameBuffer buffer;
    std::memset(buffer, 0xAA, sizeof(buffer));
    exported(buffer, code);
    return ElementNameText(buffer);
}

TEST(Defs50, EveryTypeAnswersItsRow) {
    for (const TTypeExpectation& t : kTypes) {
        for (std::uint32_t argument : {std::uint32_t{t.Code}, 0x00200000u | t.Code}) {
            SCOPED_TRACE(argument);
            EXPECT_EQ(NameOf(GetElementName, argument), t.Name);
            EXPECT_EQ(NameOf(GetElementNamePlural, argument), t.Plural);
            EXPECT_EQ(NameOf(GetOrgElementName, argument), t.OrgName);
            EXPECT_EQ(GetElementCat(argument), t.Category);
            EXPECT_EQ(GetElementShape(argument), t.Shape);
            EXPECT_EQ(GetKidType(argument), t.KidType);
            EXPECT_EQ(GetGISShapeType(argument), t.GISShape);
            EXPECT_EQ(GetElementHeightDefOptions(argument), t.HeightDefOptions);
            EXPECT_EQ(GetForeGroundPresentationId(argument), t.Code / 100);
            EXPECT_EQ(GetBackGroundPresentationId(argument), t.Code / 100 + 100);
            EXPECT_NE(GetElementIcon(argument), nullptr);
        }
    }
}

TEST(Defs50, CodesOutsideTheCatalogueGetTheDefaults) {
    for (std::uint32_t code : {0u, 700u, 950u, 3600u, 3700u, 3800u, 3900u, 4000u, 4100u, 26500u}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(NameOf(GetElementName, code), "Unknown");
        EXPECT_EQ(NameOf(GetElementNamePlural, code), "Unknown");
        EXPECT_EQ(NameOf(GetOrgElementName, code), "Unknown");
        EXPECT_EQ(GetElementCat(code), 5);
        EXPECT_EQ(GetElementShape(code), 0);
        EXPECT_EQ(GetGISShapeType(code), 0);
        EXPECT_EQ(GetKidType(code), 0);
        EXPECT_EQ(GetElementMaxNodeCount(code), 0);
        EXPECT_EQ(GetElementHeightDefOptions(code), 0);
        EXPECT_EQ(GetForeGroundPresentationId(code), 255);
        EXPECT_EQ(GetBackGroundPresentationId(code), 255);
        EXPECT_EQ(GetElementIcon(code), nullptr);
        EXPECT_EQ(ItemKnowsLabels(code), 1);
    }
}

TEST(Defs50, MethodTypes) {
    const std::set<int> type2 = {258, 259, 770, 1282, 1538, 2050}, type3 = {514, 1794};
    for (std::uint32_t id = 0; id < 0x10000; ++id) {
        const int expected = type2.count(id) ? 2 : type3.count(id) ? 3 : 0;
        ASSERT_EQ(GetMethodType(id), expected) << id;
        ASSERT_EQ(GetMethodType(id | 0x80000000u), expected) << id;
    }
}

TEST(Defs50, IconsFollowThe50Mapping) {
    EXPECT_EQ(GetElementIcon(1600), GetElementIcon(1400)) << "the railway shows the road icon";
    EXPECT_EQ(GetElementIcon(3400), GetElementIcon(600));
    std::set<const TElementIcon*> distinct;
    for (std::uint16_t code : kCodes)
        distinct.insert(GetElementIcon(code));
    EXPECT_EQ(distinct.size(), 24u);
}

TEST(Defs50, PresentationsDifferFrom51WhereListed) {
    TPresentationRecord rec;
    GetDefaultPresentation(rec, 16);
    EXPECT_EQ(rec.Kind1, 0);
    EXPECT_EQ(rec.Flag1, 1);
    GetDefaultPresentation(rec, 35);
    EXPECT_EQ(rec.Color1, 0xFF0000u);
    EXPECT_EQ(rec.Color2, 0xFF0000u);
    EXPECT_EQ(rec.Color3, 0xFF0000u);
    EXPECT_EQ(rec.Flag1, 1);
    GetDefaultPresentation(rec, 135);
    EXPECT_EQ(rec.Color1, 0xFF7D7Du);
    EXPECT_EQ(rec.Color2, 0xFF7D7Du);
    EXPECT_EQ(rec.Color3, 0xFF7D7Du);
    for (std::uint32_t other : {36u, 40u, 41u}) {
        GetDefaultPresentation(rec, other);
        EXPECT_EQ(rec.Kind1, 5) << other;
        EXPECT_EQ(rec.Color1, 0u) << other;
        EXPECT_EQ(rec.Value2, 2) << other;
    }
}

TEST(Defs50, DefaultPeriodImage) {
    TDefaultPeriodInfo info;
    std::memset(&info, 0xAA, sizeof(info));
    GetDefaultPeriodInfo(info, 0xDEADBEEF);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&info);

    // Builds the expected 80-byte entry field by field at its offsets.
    auto entry = [](const char* shortName, const char* longName, std::uint8_t start,
                    std::uint8_t stop, double offset, std::uint8_t calcType) {
        std::vector<std::uint8_t> e(80, 0);
        e[0] = static_cast<std::uint8_t>(std::strlen(shortName));
        std::memcpy(&e[1], shortName, e[0]);
        e[11] = static_cast<std::uint8_t>(std::strlen(longName));
        std::memcpy(&e[12], longName, e[11]);
        e[57] = start;
        e[58] = stop;
        std::memcpy(&e[64], &offset, 8);
        e[72] = calcType;
        return e;
    };
    std::vector<std::uint8_t> expected;
    for (const auto& e : {entry("24 hour", "24 hour value", 0, 0, 7.0, 1),
                          entry("Day", "Day period", 8, 19, 0.0, 0),
                          entry("Evening", "Evening period", 20, 23, 5.0, 0),
                          entry("Night", "Night period", 24, 7, 10.0, 0)})
        expected.insert(expected.end(), e.begin(), e.end());
    expected.resize(400, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 400), expected);
}

} // namespace
