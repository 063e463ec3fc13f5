// The element types of project format 5.1 and everything the catalogue answers
// about them.
#include <defs/Defs51.h>
#include <defs/catalogue/Catalogue.h>

namespace defs51 {
namespace {

using namespace defs;

// Code, name, plural name, category, shape, kid type, container, icon.
constexpr TTypeRow kTypes[] = {
    {100, "Building", "Buildings", 2, 5, 0, false, "BUILDING"},
    {200, "Ground region", "Ground regions", 2, 5, 0, false, "GROUND_REGION"},
    {300, "Housing region", "Housing regions", 2, 5, 0, false, "HOUSING_REGION"},
    {400, "Industrial site", "Industrial sites", 2, 5, 0, false, "INDUSTRIAL_SITE"},
    {500, "Foliage region", "Foliage regions", 2, 5, 0, false, "FOLIAGE_REGION"},
    {600, "Point source", "Point sources", 0, 1, 0, false, "SOURCE"},
    {800, "Grid", "Grids", 1, 5, 900, true, "GRID"},
    {900, "Grid point", "Grid points", 1, 1, 0, false, "RECEIVER"},
    {1000, "Slope edge", "Slope edges", 3, 4, 0, false, "SURFACE_CONTOUR"},
    {1100, "Urban region", "Urban regions", 2, 5, 0, false, "URBAN_REGION"},
    {1200, "Vegetation strip", "Vegetation strips", 2, 5, 0, false, "VEGETATION_STRIP"},
    {1300, "Barrier", "Barriers", 2, 4, 0, false, "BARRIER"},
    {1400, "Road", "Roads", 0, 4, 2800, true, "ROAD"},
    {1500, "Intersection", "Intersections", 2, 1, 0, false, "INTERSECTION"},
    {1600, "Railway", "Railways", 0, 4, 1900, true, "RAILWAY"},
    {1700, "Line source", "Line sources", 0, 4, 3400, true, "ROAD"},
    {1800, "GPS calibration point", "GPS calibration points", 4, 1, 0, false, "GPS_POINT"},
    {1900, "Railway Source", "Railway Sources", 0, 4, 0, false, "ROAD"},
    {2000, "Receiver", "Receivers", 1, 1, 2100, true, "RECEIVER"},
    {2100, "Receiver point", "Receiver points", 1, 1, 0, false, "RECEIVER"},
    {2200, "Housing barrier", "Housing barriers", 2, 4, 0, false, "HOUSINGBARRIER"},
    {2300, "Moped", "Mopeds", 0, 4, 2800, true, "MOPED"},
    {2400, "Crossing", "Crossings", 2, 5, 0, false, "CROSSING"},
    {2500, "Mini roundabout", "Mini roundabouts", 2, 5, 0, false, "MINIROT"},
    {2600, "Speed bump", "Speeds bumps", 2, 2, 0, false, "DREMPEL"},
    {2700, "Tram Lane", "Trams", 0, 4, 2800, true, "TRAM"},
    {2800, "Road source", "Road sources", 0, 4, 0, false, "ROAD"},
    {3000, "Center line", "Center line", 4, 4, 0, false, "CENTERLINE"},
    {3200, "Height line", "Height lines", 3, 4, 0, false, "HEIGHTLINE"},
    {3300, "Height point", "Height points", 3, 1, 0, false, "HEIGHTPOINT"},
    {3400, "Line source point", "Line source points", 0, 1, 0, false, "SOURCE"},
    {3500, "Moving source", "Moving source", 0, 4, 3400, true, "DREMPEL"},
    {3600, "Vertical Grid", "Vertical Grids", 1, 4, 900, true, "GRIDV"},
    {3700, "Residential area", "Residential areas", 2, 5, 0, false, "RESIDENT_AREA"},
    {3800, "Complex barrier", "Complex barriers", 2, 4, 0, false, "CBARRIER"},
    {3900, "Address Point", "Address Points", 4, 1, 0, false, "ADDRESS_POINT"},
    {4000, "Area source", "Area sources", 0, 5, 4100, true, "AREASOURCE"},
    {4100, "Area source point", "Area source points", 0, 1, 0, false, "SOURCE"},
};

constexpr TBooleanRules kRules = {
    .IsReadOnlyElement = TrueFor({900, 1900, 2100, 2800, 3400, 4100}),
    .CanInputAsCircle = TrueFor({800, 2400, 2500, 4000}),
    .CanRotateElement = AllBut({900}, true),
    .HasGroundLevel =
        AllBut({200, 1100, 1200, 1500, 2400, 2500, 2600, 3200, 3300, 3700, 3900}, false),
    .HasHeight = AllBut({200, 1100, 1500, 2000, 2400, 2500, 2600, 3700, 3900}, false),
    .UseItemHeightInCrossSection = TrueForIndexOf(
        {600, 1000, 1400, 1600, 1700, 1900, 2000, 2100, 2300, 2700, 2800, 3200, 3300, 3400, 3500}),
    .ElementKidsGroundLevelsSaved = AllBut({800, 4000}, true),
    .ShowInDisplayOptions = AllBut({1900, 2100, 2800}, true),
    .IsItemVisibleInModel = AllBut({1900, 2100, 2800}, true),
    .IsItemVisibleInCross = AllBut({800, 1400, 1600, 2000, 2300, 2700, 3900}, true),
    .IsItemVisibleIn3dView = AllBut({800, 1400, 1600, 2000, 2300, 2700, 3900}, true),
    .ItemKnowsAttribs = AllButIndexOf({900, 1000, 1900, 2100, 2500, 2600, 3200, 3300, 3400, 4100}),
    .ItemKnowsElmInfo = AllButIndexOf({900, 1900, 2800, 3400, 4100}),
    .ItemKnowsContours = TrueFor({800, 900, 3600}),
    .ItemKnowsContours2D = TrueFor({800}),
    .CanEnterControlValue = TrueFor({2000}),
    .ShownInControlTable = TrueFor({600, 1400, 1600, 1700, 2100, 2300, 2700, 3500}),
    .ShownInResultTable = TrueFor({600, 1400, 1600, 1700, 2100, 2300, 2700, 3500, 4000}),
    .ShownInComparisionTable = TrueFor({2100}),
    .HasSamePosAsKid = {},
    .HasSamePosAsParent = {},
    .PolylineHasGroundModelGeoInfo = AllButIndexOf({1700, 3200, 3500, 3600}),
};

// Index, Color1, Value1, Kind1, Color2, Kind2, Color3, Kind3, Flag1, Value2.
constexpr TPresentationRow kPresentations[] = {
    {0, 0x000000, 1, 0, 0x000000, 1, 0x000000, 5, 0, 4},  // -
    {1, 0x000000, 1, 0, 0x808080, 0, 0x000000, 0, 0, 2},  // Building
    {2, 0x808080, 1, 0, 0x008000, 4, 0x000000, 0, 0, 2},  // Ground region
    {3, 0x808080, 1, 0, 0xFF0000, 5, 0x000000, 0, 0, 2},  // Housing region
    {4, 0x808080, 1, 0, 0x800080, 5, 0x000000, 0, 0, 2},  // Industrial site
    {5, 0x808080, 1, 0, 0x808000, 5, 0x000000, 0, 0, 2},  // Foliage region
    {6, 0x000000, 1, 0, 0x000000, 1, 0x0000FF, 3, 0, 4},  // Point source
    {7, 0x000000, 1, 0, 0x000000, 1, 0x000000, 2, 0, 4},  // -
    {8, 0x000000, 1, 2, 0x000000, 1, 0x000000, 0, 1, 2},  // Grid
    {9, 0x808080, 1, 0, 0x808080, 1, 0x808080, 1, 0, 4},  // Grid point
    {10, 0x008080, 1, 0, 0x008080, 1, 0x008080, 0, 0, 2}, // Slope edge
    {11, 0x808080, 1, 0, 0xFF0000, 5, 0x000000, 0, 0, 2}, // Urban region
    {12, 0x808080, 1, 0, 0x808000, 5, 0x000000, 0, 0, 2}, // Vegetation strip
    {13, 0x000000, 1, 0, 0x000000, 1, 0x000000, 0, 0, 2}, // Barrier
    {14, 0x0000FF, 1, 0, 0x0000FF, 1, 0x0000FF, 0, 0, 2}, // Road
    {15, 0x0000FF, 1, 0, 0x0000FF, 1, 0x0000FF, 4, 0, 4}, // Intersection
    {16, 0x0000FF, 1, 3, 0x0000FF, 1, 0x0000FF, 0, 1, 2}, // Railway
    {17, 0x0000FF, 1, 0, 0x0000FF, 1, 0x0000FF, 0, 0, 2}, // Line source
    {18, 0x008000, 1, 0, 0x008000, 1, 0x008000, 4, 0, 4}, // GPS calibration point
    {19, 0x0000FF, 1, 0, 0x0000FF, 0, 0x0000FF, 0, 0, 2}, // Railway Source
    {20, 0x000000, 1, 0, 0x000000, 1, 0x000000, 2, 0, 4}, // Receiver
    {21, 0x000000, 1, 0, 0x000000, 1, 0x000000, 2, 0, 4}, // Receiver point
    {22, 0xFF0000, 1, 0, 0xFF0000, 1, 0xFF0000, 0, 0, 2}, // Housing barrier
    {23, 0x0000FF, 1, 2, 0x0000FF, 1, 0x0000FF, 0, 0, 2}, // Moped
    {24, 0x000000, 1, 0, 0x000000, 5, 0x000000, 0, 0, 2}, // Crossing
    {25, 0x000000, 1, 0, 0x000000, 6, 0x000000, 0, 0, 2}, // Mini roundabout
    {26, 0x000000, 1, 2, 0x000000, 5, 0x000000, 0, 0, 2}, // Speed bump
    {27, 0x0000FF, 1, 1, 0x0000FF, 1, 0x0000FF, 0, 0, 2}, // Tram Lane
    {28, 0x0000FF, 1, 0, 0x0000FF, 0, 0x0000FF, 0, 0, 2}, // Road source
    {30, 0xFF0000, 1, 0, 0xFF0000, 1, 0x0000FF, 0, 0, 2}, // Center line
    {32, 0x008080, 1, 0, 0xFFFFFF, 1, 0x008080, 0, 0, 2}, // Height line
    {33, 0x000080, 1, 0, 0x000080, 1, 0x000080, 4, 0, 2}, // Height point
    {34, 0x0000FF, 1, 0, 0x0000FF, 1, 0x0000FF, 4, 0, 4}, // Line source point
    {35, 0x800080, 1, 0, 0x0000FF, 1, 0x800080, 0, 1, 2}, // Moving source
    {36, 0x000000, 1, 2, 0x000000, 1, 0x000000, 0, 1, 2}, // Vertical Grid
    {37, 0xFF0000, 2, 1, 0xFF0000, 7, 0x000000, 0, 0, 2}, // Residential area
    {38, 0x000000, 1, 0, 0x000000, 1, 0x000000, 0, 0, 2}, // Complex barrier
    {39, 0x000080, 1, 0, 0x000080, 0, 0x000080, 6, 0, 4}, // Address Point
    {40, 0x0000FF, 1, 2, 0x000000, 1, 0x000000, 0, 1, 2}, // Area source
    {41, 0x0000FF, 1, 0, 0x0000FF, 1, 0x0000FF, 1, 0, 4}, // Area source point
};
constexpr TPresentationRow kOtherPresentation = {0, 0x000000, 1, 5, 0x000000, 1, 0x000000, 0, 0, 2};

constexpr TMethodRow kMethods[] = {
    {257, 1},  {513, 1},  {769, 1},                                                        //
    {1281, 2},                                                                             //
    {258, 3},  {259, 3},  {515, 3},  {770, 3},  {771, 3}, {1282, 3}, {1538, 3}, {2306, 3}, //
    {514, 4},  {1794, 4}, {2050, 4}, {2562, 4},                                            //
};
constexpr std::uint16_t kThirdOctaveMethods[] = {1281, 2050, 2562};

constexpr TByteAnswerRow kLabels[] = {{900, 0}, {3400, 0}, {4100, 0}, {2000, 3}};
constexpr TByteAnswerRow kResults[] = {{2000, 16}, {2100, 1}};

const TCatalogueTables kTables = {
    kTypes,  kRules,  kPresentations, kOtherPresentation, kMethods, kThirdOctaveMethods,
    kLabels, kResults};

// Loaded when the library loads, in this order, and freed when it unloads.
const TElementIcons gIcons{
    "BARRIER",
    "BUILDING",
    "FOLIAGE_REGION",
    "GPS_POINT",
    "GRID",
    "GRIDV",
    "GROUND_REGION",
    "HOUSING_REGION",
    "INDUSTRIAL_SITE",
    "INTERSECTION",
    "RECEIVER",
    "ROAD",
    "RAILWAY",
    "SOURCE",
    "SURFACE_CONTOUR",
    "URBAN_REGION",
    "VEGETATION_STRIP",
    "RESIDENT_AREA",
    "CROSSING",
    "MINIROT",
    "DREMPEL",
    "MOPED",
    "TRAM",
    "CENTERLINE",
    "ADDRESS_POINT",
    "HEIGHTLINE",
    "HEIGHTPOINT",
    "CBARRIER",
    "AREASOURCE",
    "HOUSINGBARRIER",
};

const TCatalogue gCatalogue(kTables, gIcons);

} // namespace
} // namespace defs51

const defs::TCatalogue& defs::ThisCatalogue() {
    return defs51::gCatalogue;
}

bool ElementKidsGroundLevelsSaved(std::uint32_t typeCode) {
    return defs::ThisCatalogue().Answer(defs::ThisCatalogue().Rules().ElementKidsGroundLevelsSaved,
                                        typeCode);
}
bool CanInputAsCircle(std::uint32_t typeCode) {
    return defs::ThisCatalogue().Answer(defs::ThisCatalogue().Rules().CanInputAsCircle, typeCode);
}
bool ItemHasGroundModelGeoInfo(std::uint32_t typeCode) {
    return defs::ThisCatalogue().HasGroundModelGeoInfo(typeCode);
}
bool ItemKnowsContours2D(std::uint32_t typeCode) {
    return defs::ThisCatalogue().Answer(defs::ThisCatalogue().Rules().ItemKnowsContours2D,
                                        typeCode);
}
bool MethodKnowsThirdOctave(std::uint32_t methodId) {
    return defs::ThisCatalogue().KnowsThirdOctave(methodId);
}
