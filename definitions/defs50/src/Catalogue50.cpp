// The element types of project format 5.0 and everything the catalogue answers
// about them.
#include <defs/Defs50.h>
#include <defs/catalogue/Catalogue.h>

#include <cstring>

namespace defs50 {
namespace {

using namespace defs;

// Code, name, plural name, category, shape, kid type, container, icon, org name.
// Category, shape, kid type and container are those of the same code in 5.1.
constexpr TTypeRow kTypes[] = {
    {100, "Building", "Buildings", 2, 5, 0, false, "BUILDING", "Building"},
    {200, "Ground region", "Ground regions", 2, 5, 0, false, "GROUND_REGION", "GroundRegion"},
    {300, "Housing region", "Housing regions", 2, 5, 0, false, "HOUSING_REGION", "HousingRegion"},
    {400, "Industrial site", "Industrial sites", 2, 5, 0, false, "INDUSTRIAL_SITE",
     "IndustrialSite"},
    {500, "Foliage region", "Foliage regions", 2, 5, 0, false, "FOLIAGE_REGION", "FoliageRegion"},
    {600, "Point source", "Point sources", 0, 1, 0, false, "SOURCE", "PointSource"},
    {800, "Grid", "Grids", 1, 5, 900, true, "GRID", "Grid"},
    {900, "Grid point", "Grid points", 1, 1, 0, false, "RECEIVER", "GridPoint"},
    {1000, "Slope edge", "Slope edges", 3, 4, 0, false, "SURFACE_CONTOUR", "SlopeEdge"},
    {1100, "Urban region", "Urban regions", 2, 5, 0, false, "URBAN_REGION", "UrbanRegion"},
    {1200, "Vegetation strip", "Vegetation strips", 2, 5, 0, false, "VEGETATION_STRIP",
     "VegetationStrip"},
    {1300, "Barrier", "Barriers", 2, 4, 0, false, "BARRIER", "Barrier"},
    {1400, "Road", "Roads", 0, 4, 2800, true, "ROAD", "Road"},
    {1500, "Intersection", "Intersections", 2, 1, 0, false, "INTERSECTION", "Intersection"},
    {1600, "Railway", "Railways", 0, 4, 1900, true, "ROAD", "Railway"},
    {1700, "Line source", "Line sources", 0, 4, 3400, true, "ROAD", "LineSource"},
    {1800, "GPS calibration point", "GPS calibration points", 4, 1, 0, false, "GPS_POINT",
     "GpsPoint"},
    {1900, "Railway Source", "Railway Sources", 0, 4, 0, false, "ROAD", "RailwaySource"},
    {2000, "Receiver", "Receivers", 1, 1, 2100, true, "RECEIVER", "Receiver"},
    {2100, "Receiver point", "Receiver points", 1, 1, 0, false, "RECEIVER", "ReceiverPoint"},
    {2200, "Housing barrier", "Housing barriers", 2, 4, 0, false, "HOUSINGBARRIER",
     "HousingBarrier"},
    {2300, "Moped", "Mopeds", 0, 4, 2800, true, "MOPED", "Moped"},
    {2400, "Crossing", "Crossings", 2, 5, 0, false, "CROSSING", "Crossing"},
    {2500, "Mini roundabout", "Mini roundabouts", 2, 5, 0, false, "MINIROT", "Miniroundabout"},
    {2600, "Speed bump", "Speeds bumps", 2, 2, 0, false, "DREMPEL", "Obstacle"},
    {2700, "Tram Lane", "Trams", 0, 4, 2800, true, "TRAM", "Tram"},
    {2800, "Road source", "Road sources", 0, 4, 0, false, "ROAD", "RoadSource"},
    {3000, "Centerline", "Centerline", 4, 4, 0, false, "CENTERLINE", "Centerline"},
    {3200, "Height line", "Height lines", 3, 4, 0, false, "HEIGHTLINE", "HeightLine"},
    {3300, "Height point", "Height points", 3, 1, 0, false, "HEIGHTPOINT", "HeightPoint"},
    {3400, "Line source point", "Line source points", 0, 1, 0, false, "SOURCE", "LineSourcePoint"},
    {3500, "Route", "Route", 0, 4, 3400, true, "DREMPEL", "RouteSource"},
};

// CanInputAsCircle, ElementKidsGroundLevelsSaved, ItemKnowsContours2D and
// PolylineHasGroundModelGeoInfo stay at the default rule, which is false for every code; because
// of the last of these, HasGroundModelGeoInfo is false for every 5.0 type. The AllBut rules built
// with true give true to codes outside the table, while HasGroundLevel and HasHeight give those
// codes false. The index rules match on (code / 100) mod 256, so ItemKnowsAttribs is also false
// for 950 or 26500, whose index is 9 like 900. UseItemHeightInCrossSection lists 15 codes, within
// the 16-code limit; a 17th would fail constant evaluation.
constexpr TBooleanRules kRules = {
    .IsReadOnlyElement = TrueFor({900, 1900, 2100, 2800, 3400}),
    .CanInputAsCircle = {},
    .CanRotateElement = AllBut({900}, true),
    .HasGroundLevel = AllBut({200, 1100, 1500, 2400, 2500, 2600, 3200, 3300}, false),
    .HasHeight = AllBut({200, 1100, 1500, 2000, 2400, 2500, 2600}, false),
    .UseItemHeightInCrossSection = TrueForIndexOf(
        {600, 1000, 1400, 1600, 1700, 1900, 2000, 2100, 2300, 2700, 2800, 3200, 3300, 3400, 3500}),
    .ElementKidsGroundLevelsSaved = {},
    .ShowInDisplayOptions = AllBut({1900, 2100, 2800}, true),
    .IsItemVisibleInModel = AllBut({1900, 2100, 2800}, true),
    .IsItemVisibleInCross = AllBut({800, 1400, 1600, 2000, 2300, 2700}, true),
    .IsItemVisibleIn3dView = AllBut({800, 1400, 1600, 2000, 2300, 2700}, true),
    .ItemKnowsAttribs = AllButIndexOf({900, 1000, 1900, 2500, 2600, 3200, 3300, 3400}),
    .ItemKnowsElmInfo = AllButIndexOf({900, 1900, 2800, 3400}),
    .ItemKnowsContours = TrueFor({800, 900}),
    .ItemKnowsContours2D = {},
    .CanEnterControlValue = TrueFor({2000}),
    .ShownInControlTable = TrueFor({600, 1400, 1600, 1700, 2100, 2300, 2700, 3500}),
    .ShownInResultTable = TrueFor({600, 1400, 1600, 1700, 2100, 2300, 2700, 3500}),
    .ShownInComparisionTable = TrueFor({2100}),
    .HasSamePosAsKid = AllBut({800, 1700, 3500}, true),
    .HasSamePosAsParent = AllBut({900, 3400}, true),
    .PolylineHasGroundModelGeoInfo = {},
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
    {16, 0x0000FF, 1, 0, 0x0000FF, 1, 0x0000FF, 0, 1, 2}, // Railway (Kind1 0 in 5.0)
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
    {30, 0xFF0000, 1, 0, 0xFF0000, 1, 0x0000FF, 0, 0, 2}, // Centerline
    {32, 0x008080, 1, 0, 0xFFFFFF, 1, 0x008080, 0, 0, 2}, // Height line
    {33, 0x000080, 1, 0, 0x000080, 1, 0x000080, 4, 0, 2}, // Height point
    {34, 0x0000FF, 1, 0, 0x0000FF, 1, 0x0000FF, 4, 0, 4}, // Line source point
    {35, 0xFF0000, 1, 0, 0xFF0000, 1, 0xFF0000, 0, 1, 2}, // Route (all colours $FF0000)
};
// Used for any index with no row in kPresentations, for example 29 or 31, and for index 155, which
// comes from id 255 of a code outside the catalogue.
constexpr TPresentationRow kOtherPresentation = {0, 0x000000, 1, 5, 0x000000, 1, 0x000000, 0, 0, 2};

// The listed method ids map to type 2 or 3, and any other id answers 0; exported ids are compared
// on their low 16 bits.
constexpr TMethodRow kMethods[] = {
    {258, 2}, {259, 2},  {770, 2}, {1282, 2}, {1538, 2}, {2050, 2}, //
    {514, 3}, {1794, 3},                                            //
};

// Codes 900 and 3400 answer 0, code 2000 answers 3, and every other code gets the default 1.
constexpr TByteAnswerRow kLabels[] = {{900, 0}, {3400, 0}, {2000, 3}};
// Code 2000 answers 16, code 2100 answers 1, and every other code answers 0.
constexpr TByteAnswerRow kResults[] = {{2000, 16}, {2100, 1}};

// The empty span for third-octave methods makes KnowsThirdOctave false for every method. kTables,
// gIcons and gCatalogue are namespace-scope objects in one file and are initialised in the order
// written, so the references gCatalogue holds point to objects that already exist.
const TCatalogueTables kTables = {kTypes,   kRules, kPresentations, kOtherPresentation,
                                  kMethods, {},     kLabels,        kResults};

// Loaded when the library loads, in this order, and freed when it unloads.
const TElementIcons gIcons{
    "BARRIER",       "BUILDING",       "FOLIAGE_REGION",  "GPS_POINT",      "GRID",
    "GROUND_REGION", "HOUSING_REGION", "INDUSTRIAL_SITE", "INTERSECTION",   "RECEIVER",
    "ROAD",          "SOURCE",         "SURFACE_CONTOUR", "URBAN_REGION",   "VEGETATION_STRIP",
    "CROSSING",      "MINIROT",        "DREMPEL",         "MOPED",          "TRAM",
    "CENTERLINE",    "HEIGHTLINE",     "HEIGHTPOINT",     "HOUSINGBARRIER",
};

// Holds references only; the tables and icons it points to have static storage and so last as long
// as it does.
const TCatalogue gCatalogue(kTables, gIcons);

// One default period: names, hours, offset and calculation type.
struct TDefaultPeriod {
    // Both names are cut to the size of their entry field when they are written.
    const char* ShortName;
    const char* LongName;
    // Start and Stop are copied unchanged; the Night entry runs from 24 to 7.
    std::uint8_t Start;
    std::uint8_t Stop;
    // Copied unchanged: 7.0 for the 24-hour value, and 0, 5 and 10 for the day, evening and night
    // periods.
    double Offset;
    // Only the 24-hour entry has calculation type 1.
    std::uint8_t CalcType;
};

// The first four entries of the record; the fifth stays empty.
constexpr TDefaultPeriod kDefaultPeriods[] = {
    {"24 hour", "24 hour value", 0, 0, 7.0, 1},
    {"Day", "Day period", 8, 19, 0.0, 0},
    {"Evening", "Evening period", 20, 23, 5.0, 0},
    {"Night", "Night period", 24, 7, 10.0, 0},
};

} // namespace
} // namespace defs50

// Binds the shared exports in this library to the 5.0 catalogue.
const defs::TCatalogue& defs::ThisCatalogue() {
    return defs50::gCatalogue;
}

// Writes the fixed internal name of the row, for example GroundRegion for code 200, or Unknown for
// a code outside the catalogue.
void GetOrgElementName(TElementNameBuffer& name, std::uint32_t typeCode) {
    defs::ThisCatalogue().OrgName(name, typeCode);
}
// Shape 5 regions give 3, shape 4 lines give 2 and shape 1 points give 1; for example, code 1300
// gives 2.
std::uint8_t GetGISShapeType(std::uint32_t typeCode) {
    return defs::ThisCatalogue().GISShapeType(typeCode);
}
// True for every code except 800, 1700 and 3500, codes outside the catalogue included.
bool HasSamePosAsKid(std::uint32_t typeCode) {
    return defs::ThisCatalogue().Answer(defs::ThisCatalogue().Rules().HasSamePosAsKid, typeCode);
}
// True for every code except 900 and 3400, codes outside the catalogue included.
bool HasSamePosAsParent(std::uint32_t typeCode) {
    return defs::ThisCatalogue().Answer(defs::ThisCatalogue().Rules().HasSamePosAsParent, typeCode);
}
// The period argument is ignored, so every call fills the same four entries.
void GetDefaultPeriodInfo(TDefaultPeriodInfo& info, std::uint32_t) {
    // Zeroing first leaves the fifth entry empty and the unused bytes of each name field zero,
    // because WriteShortString writes only the length byte and the text.
    std::memset(&info, 0, sizeof(info));
    int index = 0;
    for (const defs50::TDefaultPeriod& period : defs50::kDefaultPeriods) {
        // Entries are filled from the start in table order, one per default period.
        TDefaultPeriodEntry& entry = info.Entries[index++];
        // Each name is cut to its field size less the length byte.
        defs::WriteShortString(entry.ShortName, sizeof(entry.ShortName), period.ShortName);
        defs::WriteShortString(entry.LongName, sizeof(entry.LongName), period.LongName);
        entry.Start = period.Start;
        entry.Stop = period.Stop;
        entry.Offset = period.Offset;
        entry.CalcType = period.CalcType;
    }
}
