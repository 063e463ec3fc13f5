/*
 * Checks the answers of the 5.1 definition exports against the catalogue of element type codes
 * written out as tables. The Boolean exports are checked against ListedAnswers rows over a shared
 * probe list. The per-type getters are checked against one row per code, and codes outside the
 * catalogue against the defaults. Method types are checked over every 16-bit id, along with the
 * name buffer layout, the icon sharing and the default presentation records. Every output buffer
 * or record is first filled with 0xAA, so a byte the export leaves unwritten shows up as a
 * mismatch.
 */
#include "ListedAnswers.h"
#include <defs/Defs51.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace defs_test;

namespace {

// The catalogue codes in ascending order; Expected treats any argument whose low 16 bits are not
// in this list as "any other code".
const std::vector<std::uint16_t> kCodes = {
    100,  200,  300,  400,  500,  600,  800,  900,  1000, 1100, 1200, 1300, 1400,
    1500, 1600, 1700, 1800, 1900, 2000, 2100, 2200, 2300, 2400, 2500, 2600, 2700,
    2800, 3000, 3200, 3300, 3400, 3500, 3600, 3700, 3800, 3900, 4000, 4100};

// Probes are the catalogue codes, these ten outside values, and each code again with 0x0001 or
// 0xFFFF in its high 16 bits. Expected drops the high bits, so 0xFFFF0640 must answer as 1600. The
// outside values include 25600 and 26500, whose (code div 100) mod 256 wraps to 0 and 9.
const std::vector<std::uint32_t> kProbes =
    ProbeArguments(kCodes, {0, 50, 700, 950, 2900, 3100, 4200, 25600, 26500, 65535});

// Each row gives the export name, the function, whether the list means "True for" or "all but",
// the listed codes, the answer for other codes and, optionally, the set-test flag. For example,
// CanMoveElement with "all but" and an empty list answers true for every catalogue code, and true
// for the rest through Other.
const std::vector<TListedAnswer> kListedAnswers = {
    {"IsContainer",
     IsContainer,
     true,
     {800, 1400, 1600, 1700, 2000, 2300, 2700, 3500, 3600, 4000},
     false},
    {"IsReadOnlyElement", IsReadOnlyElement, true, {900, 1900, 2100, 2800, 3400, 4100}, false},
    {"CanInputAsCircle", CanInputAsCircle, true, {800, 2400, 2500, 4000}, false},
    {"CanRotateElement", CanRotateElement, false, {900}, true},
    {"CanMoveElement", CanMoveElement, false, {}, true},
    {"HasGroundLevel",
     HasGroundLevel,
     false,
     {200, 1100, 1200, 1500, 2400, 2500, 2600, 3200, 3300, 3700, 3900},
     false},
    {"HasHeight", HasHeight, false, {200, 1100, 1500, 2000, 2400, 2500, 2600, 3700, 3900}, false},
    {"UseItemHeightInCrossSection",
     UseItemHeightInCrossSection,
     true,
     {600, 1000, 1400, 1600, 1700, 1900, 2000, 2100, 2300, 2700, 2800, 3200, 3300, 3400, 3500},
     false,
     true},
    {"ElementKidsGroundLevelsSaved", ElementKidsGroundLevelsSaved, false, {800, 4000}, true},
    {"ItemHasGroundModelGeoInfo",
     ItemHasGroundModelGeoInfo,
     true,
     {1000, 1300, 1400, 1600, 2200, 2300, 2700, 3000, 3800},
     false},
    {"ShowItemUsingArrows",
     ShowItemUsingArrows,
     true,
     {100,  200,  300,  400,  500,  800,  1000, 1100, 1200, 1300, 1400, 1600, 1700, 1900,
      2200, 2300, 2400, 2500, 2700, 2800, 3000, 3200, 3500, 3600, 3700, 3800, 4000},
     false},
    {"ShowInDisplayOptions", ShowInDisplayOptions, false, {1900, 2100, 2800}, true},
    {"IsItemVisibleInModel", IsItemVisibleInModel, false, {1900, 2100, 2800}, true},
    {"IsItemVisibleInCross",
     IsItemVisibleInCross,
     false,
     {800, 1400, 1600, 2000, 2300, 2700, 3900},
     true},
    {"IsItemVisibleIn3dView",
     IsItemVisibleIn3dView,
     false,
     {800, 1400, 1600, 2000, 2300, 2700, 3900},
     true},
    {"ItemKnowsAttribs",
     ItemKnowsAttribs,
     false,
     {900, 1000, 1900, 2100, 2500, 2600, 3200, 3300, 3400, 4100},
     true,
     true},
    {"ItemKnowsElmInfo", ItemKnowsElmInfo, false, {900, 1900, 2800, 3400, 4100}, true, true},
    {"ItemKnowsContours", ItemKnowsContours, true, {800, 900, 3600}, false},
    {"ItemKnowsContours2D", ItemKnowsContours2D, true, {800}, false},
    {"CanEnterControlValue", CanEnterControlValue, true, {2000}, false},
    {"ShownInControlTable",
     ShownInControlTable,
     true,
     {600, 1400, 1600, 1700, 2100, 2300, 2700, 3500},
     false},
    {"ShownInResultTable",
     ShownInResultTable,
     true,
     {600, 1400, 1600, 1700, 2100, 2300, 2700, 3500, 4000},
     false},
    {"ShownInComparisionTable", ShownInComparisionTable, true, {2100}, false},
};

// Every row meets every probe; the streamed text names the export and argument of a failing call.
TEST(Defs51, BooleanExportsAnswerEveryCodeAsListed) {
    for (const TListedAnswer& row : kListedAnswers)
        for (std::uint32_t argument : kProbes)
            EXPECT_EQ(row.Function(argument), Expected(row, kCodes, argument))
                << row.Export << "(" << argument << ")";
}

// The set test reaches codes that are no type: 950 answers as 900, 26500 wraps
// to 900, while the exact lookups do not match them.
TEST(Defs51, SetTestAndExactLookupDifferOffTheHundreds) {
    // ItemKnowsElmInfo is a set-test row: 950 gives index 9, that is 900, which is listed under
    // "all but", so false.
    EXPECT_FALSE(ItemKnowsElmInfo(950));
    // 26500 div 100 is 265, and 265 mod 256 is 9, so it answers as 900 does.
    EXPECT_FALSE(ItemKnowsElmInfo(26500));
    // An exact-lookup row: 950 is no catalogue code, so the row's Other (false) applies.
    EXPECT_FALSE(IsReadOnlyElement(950));
    // A set-test row: 650 gives index 6, that is 600, listed under "True for", so true although
    // 650 is no type.
    EXPECT_TRUE(UseItemHeightInCrossSection(650));
    EXPECT_FALSE(ItemHasGroundModelGeoInfo(1050)); // no exact shape for 1050
}

// The expected answers of the per-type getters for one catalogue code, in the order the getters
// are checked.
struct TTypeExpectation {
    std::uint16_t Code;
    const char* Name;
    const char* Plural;
    std::uint8_t Category, Shape;
    // The code of the type this one holds, 0 where it holds none (the Grid 800 holds 900).
    std::uint16_t KidType;
    // Node count bounds; kMax stands for an open-ended upper bound.
    std::int32_t MinNodes, MaxNodes;
    std::uint8_t HeightDefOptions;
};

// The largest std::int32_t, the maximum node count the getters give for open-ended types.
constexpr std::int32_t kMax = 2147483647;

// One row per catalogue code, the same codes as kCodes.
const TTypeExpectation kTypes[] = {
    {100, "Building", "Buildings", 2, 5, 0, 3, kMax, 11},
    {200, "Ground region", "Ground regions", 2, 5, 0, 3, kMax, 0},
    {300, "Housing region", "Housing regions", 2, 5, 0, 3, kMax, 11},
    {400, "Industrial site", "Industrial sites", 2, 5, 0, 3, kMax, 11},
    {500, "Foliage region", "Foliage regions", 2, 5, 0, 3, kMax, 11},
    {600, "Point source", "Point sources", 0, 1, 0, 1, 1, 15},
    {800, "Grid", "Grids", 1, 5, 900, 3, kMax, 11},
    {900, "Grid point", "Grid points", 1, 1, 0, 1, 1, 15},
    {1000, "Slope edge", "Slope edges", 3, 4, 0, 2, kMax, 3},
    {1100, "Urban region", "Urban regions", 2, 5, 0, 3, kMax, 0},
    {1200, "Vegetation strip", "Vegetation strips", 2, 5, 0, 3, kMax, 11},
    {1300, "Barrier", "Barriers", 2, 4, 0, 2, kMax, 11},
    {1400, "Road", "Roads", 0, 4, 2800, 2, kMax, 11},
    {1500, "Intersection", "Intersections", 2, 1, 0, 1, 1, 0},
    {1600, "Railway", "Railways", 0, 4, 1900, 2, kMax, 11},
    {1700, "Line source", "Line sources", 0, 4, 3400, 2, kMax, 11},
    {1800, "GPS calibration point", "GPS calibration points", 4, 1, 0, 1, 1, 15},
    {1900, "Railway Source", "Railway Sources", 0, 4, 0, 2, kMax, 11},
    {2000, "Receiver", "Receivers", 1, 1, 2100, 1, 1, 15},
    {2100, "Receiver point", "Receiver points", 1, 1, 0, 1, 1, 15},
    {2200, "Housing barrier", "Housing barriers", 2, 4, 0, 2, kMax, 11},
    {2300, "Moped", "Mopeds", 0, 4, 2800, 2, kMax, 11},
    {2400, "Crossing", "Crossings", 2, 5, 0, 3, kMax, 0},
    {2500, "Mini roundabout", "Mini roundabouts", 2, 5, 0, 3, kMax, 0},
    {2600, "Speed bump", "Speeds bumps", 2, 2, 0, 2, 2, 0},
    {2700, "Tram Lane", "Trams", 0, 4, 2800, 2, kMax, 11},
    {2800, "Road source", "Road sources", 0, 4, 0, 2, kMax, 11},
    {3000, "Center line", "Center line", 4, 4, 0, 2, kMax, 11},
    {3200, "Height line", "Height lines", 3, 4, 0, 2, kMax, 2},
    {3300, "Height point", "Height points", 3, 1, 0, 1, 1, 15},
    {3400, "Line source point", "Line source points", 0, 1, 0, 1, 1, 15},
    {3500, "Moving source", "Moving source", 0, 4, 3400, 2, kMax, 11},
    {3600, "Vertical Grid", "Vertical Grids", 1, 4, 900, 2, kMax, 11},
    {3700, "Residential area", "Residential areas", 2, 5, 0, 3, kMax, 0},
    {3800, "Complex barrier", "Complex barriers", 2, 4, 0, 2, kMax, 11},
    {3900, "Address Point", "Address Points", 4, 1, 0, 1, 1, 0},
    {4000, "Area source", "Area sources", 0, 5, 4100, 3, kMax, 11},
    {4100, "Area source point", "Area source points", 0, 1, 0, 1, 1, 15},
};

// Calls a name export into a fresh buffer and converts the buffer with ElementNameText. The name
// buffer test below shows the layout: a length byte, then the text.
std::string NameOf(void (*exported)(TElementNameBuffer&, std::uint32_t), std::uint32_t code) {
    TElementNameBuffer buffer;
    // A known fill, so that a length or text byte the export fails to write cannot match by
    // chance.
    std::memset(buffer, 0xAA, sizeof(buffer));
    exported(buffer, code);
    return ElementNameText(buffer);
}

TEST(Defs51, EveryTypeAnswersItsRow) {
    for (const TTypeExpectation& t : kTypes) {
        // Each type is asked twice, once with 0x7FFF in the high 16 bits, and both answers must be
        // the same.
        for (std::uint32_t argument : {std::uint32_t{t.Code}, 0x7FFF0000u | t.Code}) {
            SCOPED_TRACE(argument);
            EXPECT_EQ(NameOf(GetElementName, argument), t.Name);
            EXPECT_EQ(NameOf(GetElementNamePlural, argument), t.Plural);
            EXPECT_EQ(GetElementCat(argument), t.Category);
            EXPECT_EQ(GetElementShape(argument), t.Shape);
            EXPECT_EQ(GetKidType(argument), t.KidType);
            EXPECT_EQ(GetElementMinNodeCount(argument), t.MinNodes);
            EXPECT_EQ(GetElementMaxNodeCount(argument), t.MaxNodes);
            EXPECT_EQ(GetElementHeightDefOptions(argument), t.HeightDefOptions);
            // Only the Height line (3200) has a default height definition of 1.
            EXPECT_EQ(GetDefaultHeightDef(argument), t.Code == 3200 ? 1 : 0);
            // The foreground id is the code div 100 and the background id adds 100: 1400 gives 14
            // and 114.
            EXPECT_EQ(GetForeGroundPresentationId(argument), t.Code / 100);
            EXPECT_EQ(GetBackGroundPresentationId(argument), t.Code / 100 + 100);
            std::uint8_t fore = 0, back = 0;
            // Both out-parameters start at 0, so a call that left them untouched fails for every
            // code.
            GetPresentationId(argument, fore, back);
            EXPECT_EQ(fore, t.Code / 100);
            EXPECT_EQ(back, t.Code / 100 + 100);
            EXPECT_NE(GetElementIcon(argument), nullptr);
        }
    }
}

// Includes 950 and 26500, which the set-test exports wrap onto 900: the exact getters must still
// give the defaults for them.
TEST(Defs51, CodesOutsideTheCatalogueGetTheDefaults) {
    for (std::uint32_t code : {0u, 50u, 700u, 950u, 2900u, 3100u, 4200u, 26500u, 65535u}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(NameOf(GetElementName, code), "Unknown");
        EXPECT_EQ(NameOf(GetElementNamePlural, code), "Unknown");
        EXPECT_EQ(GetElementCat(code), 5);
        EXPECT_EQ(GetElementShape(code), 0);
        EXPECT_EQ(GetKidType(code), 0);
        EXPECT_EQ(GetElementMinNodeCount(code), 0);
        EXPECT_EQ(GetElementMaxNodeCount(code), 0);
        EXPECT_EQ(GetElementHeightDefOptions(code), 0);
        EXPECT_EQ(GetDefaultHeightDef(code), 0);
        // 255 is the presentation id for an unknown code; the presentation test below gives it the
        // lightened "other" row.
        EXPECT_EQ(GetForeGroundPresentationId(code), 255);
        EXPECT_EQ(GetBackGroundPresentationId(code), 255);
        std::uint8_t fore = 0, back = 0;
        GetPresentationId(code, fore, back);
        EXPECT_EQ(fore, 255);
        EXPECT_EQ(back, 255);
        // Unknown codes get no icon, unlike every catalogue code.
        EXPECT_EQ(GetElementIcon(code), nullptr);
    }
}

TEST(Defs51, LabelsAndResults) {
    for (std::uint32_t code : kProbes) {
        // Drops the high bits, so the probes with 0x0001 or 0xFFFF above a code expect what the
        // code itself does.
        const auto c = static_cast<std::uint16_t>(code);
        // Outside codes such as 0 or 65535 fall through to the last branch and expect 1 label.
        const int labels = (c == 900 || c == 3400 || c == 4100) ? 0 : c == 2000 ? 3 : 1;
        // Only the Receiver (2000) and Receiver point (2100) have results.
        const int results = c == 2000 ? 16 : c == 2100 ? 1 : 0;
        EXPECT_EQ(ItemKnowsLabels(code), labels) << code;
        EXPECT_EQ(ItemKnowsResults(code), results) << code;
    }
}

TEST(Defs51, MethodTypesAndThirdOctave) {
    const std::set<int> type1 = {257, 513, 769}, type2 = {1281},
                        type3 = {258, 259, 515, 770, 771, 1282, 1538, 2306},
                        type4 = {514, 1794, 2050, 2562}, thirdOctave = {1281, 2050, 2562};
    // Walks all 65536 ids; ASSERT stops at the first mismatch instead of reporting thousands.
    for (std::uint32_t id = 0; id < 0x10000; ++id) {
        const int expected = type1.count(id)   ? 1
                             : type2.count(id) ? 2
                             : type3.count(id) ? 3
                             : type4.count(id) ? 4
                                               : 0;
        ASSERT_EQ(GetMethodType(id), expected) << id;
        // Bits above the low 16 must not change the method type.
        ASSERT_EQ(GetMethodType(id | 0x00050000u), expected) << id;
        ASSERT_EQ(MethodKnowsThirdOctave(id), thirdOctave.count(id) == 1) << id;
    }
}

// Checks the plural texts character for character, including the entries whose plural equals their
// singular.
TEST(Defs51, SingularAndPluralShareTheirTextWhereListedSo) {
    EXPECT_EQ(NameOf(GetElementName, 3500), "Moving source");
    EXPECT_EQ(NameOf(GetElementNamePlural, 3500), "Moving source");
    EXPECT_EQ(NameOf(GetElementNamePlural, 3000), "Center line");
    EXPECT_EQ(NameOf(GetElementNamePlural, 2600), "Speeds bumps");
    EXPECT_EQ(NameOf(GetElementNamePlural, 2700), "Trams");
}

// The 21 characters of "GPS calibration point" give length byte 21 and text in bytes 1 to 21. Byte
// 22 keeps the fill, so no terminator is written.
TEST(Defs51, NameBufferHoldsALengthByteAndTheText) {
    TElementNameBuffer buffer;
    std::memset(buffer, 0xAA, sizeof(buffer));
    GetElementName(buffer, 1800);
    EXPECT_EQ(buffer[0], 21);
    EXPECT_EQ(std::memcmp(buffer + 1, "GPS calibration point", 21), 0);
    EXPECT_EQ(buffer[22], 0xAA) << "nothing written past the name";
}

TEST(Defs51, IconsAreSharedAndWellFormed) {
    EXPECT_EQ(GetElementIcon(4100), GetElementIcon(600));
    // Repeated calls give the same pointer, so icons can be compared by address.
    EXPECT_EQ(GetElementIcon(1600), GetElementIcon(1600));
    EXPECT_NE(GetElementIcon(1600), GetElementIcon(1400)) << "the railway has its own icon";
    EXPECT_EQ(GetElementIcon(1700), GetElementIcon(1400));
    EXPECT_EQ(GetElementIcon(3500), GetElementIcon(2600));
    // Collects the icon addresses across the 38 catalogue codes; shared icons collapse to one
    // entry.
    std::set<const TElementIcon*> distinct;
    for (std::uint16_t code : kCodes) {
        const TElementIcon* icon = GetElementIcon(code);
        ASSERT_NE(icon, nullptr);
        distinct.insert(icon);
        // Every pixel must be a palette index below kColours.
        for (const auto& row : icon->Pixels)
            for (std::uint8_t pixel : row)
                EXPECT_LT(pixel, TElementIcon::kColours);
    }
    // 38 codes share 30 distinct icons.
    EXPECT_EQ(distinct.size(), 30u);
}

// Returns the record GetDefaultPresentation fills for id, over a 0xAA fill, so that any field it
// skips fails the comparisons below.
TPresentationRecord Presentation(std::uint32_t id) {
    TPresentationRecord rec;
    std::memset(&rec, 0xAA, sizeof(rec));
    GetDefaultPresentation(rec, id);
    return rec;
}

// Colours, Value1, Kind1..3, Flag1, Value2 of a presentation, in record order.
struct TPresentationCase {
    std::uint32_t Id;
    std::uint32_t Color1;
    std::int32_t Value1;
    std::uint8_t Kind1;
    std::uint32_t Color2;
    std::uint8_t Kind2;
    std::uint32_t Color3;
    std::uint8_t Kind3, Flag1, Value2;
};

TEST(Defs51, PresentationRowsAndLightening) {
    // Ids above 100 are background ids (code div 100 plus 100, as above) and carry the lightened
    // colours of their base row. In the rows here a channel 0x00 becomes 0x7D, 0x80 becomes 0xFD
    // and 0xFF stays: 106 turns 0x0000FF into 0x7D7DFF. The kinds, flags and values stay the same.
    const TPresentationCase cases[] = {
        {0, 0x000000, 1, 0, 0x000000, 1, 0x000000, 5, 0, 4},
        {6, 0x000000, 1, 0, 0x000000, 1, 0x0000FF, 3, 0, 4},
        {106, 0x7D7D7D, 1, 0, 0x7D7D7D, 1, 0x7D7DFF, 3, 0, 4},
        {16, 0x0000FF, 1, 3, 0x0000FF, 1, 0x0000FF, 0, 1, 2},
        {32, 0x008080, 1, 0, 0xFFFFFF, 1, 0x008080, 0, 0, 2},
        {132, 0x7DFDFD, 1, 0, 0xFFFFFF, 1, 0x7DFDFD, 0, 0, 2},
        {101, 0x7D7D7D, 1, 0, 0xFDFDFD, 0, 0x7D7D7D, 0, 0, 2},
        {35, 0x800080, 1, 0, 0x0000FF, 1, 0x800080, 0, 1, 2},
        {37, 0xFF0000, 2, 1, 0xFF0000, 7, 0x000000, 0, 0, 2},
        {39, 0x000080, 1, 0, 0x000080, 0, 0x000080, 6, 0, 4},
        {41, 0x0000FF, 1, 0, 0x0000FF, 1, 0x0000FF, 1, 0, 4},
        // indexes 29, 31, above 41, and 100 itself take the row "other"
        {29, 0x000000, 1, 5, 0x000000, 1, 0x000000, 0, 0, 2},
        {31, 0x000000, 1, 5, 0x000000, 1, 0x000000, 0, 0, 2},
        {42, 0x000000, 1, 5, 0x000000, 1, 0x000000, 0, 0, 2},
        {100, 0x000000, 1, 5, 0x000000, 1, 0x000000, 0, 0, 2},
        {200, 0x7D7D7D, 1, 5, 0x7D7D7D, 1, 0x7D7D7D, 0, 0, 2},
        {255, 0x7D7D7D, 1, 5, 0x7D7D7D, 1, 0x7D7D7D, 0, 0, 2},
        // the id is the low byte of its slot
        {0x00000300u | 6, 0x000000, 1, 0, 0x000000, 1, 0x0000FF, 3, 0, 4},
    };
    for (const TPresentationCase& c : cases) {
        SCOPED_TRACE(c.Id);
        const TPresentationRecord rec = Presentation(c.Id);
        EXPECT_EQ(rec.Color1, c.Color1);
        EXPECT_EQ(rec.Value1, c.Value1);
        EXPECT_EQ(rec.Kind1, c.Kind1);
        EXPECT_EQ(rec.Color2, c.Color2);
        EXPECT_EQ(rec.Kind2, c.Kind2);
        EXPECT_EQ(rec.Color3, c.Color3);
        EXPECT_EQ(rec.Kind3, c.Kind3);
        EXPECT_EQ(rec.Flag1, c.Flag1);
        // Flag2 is 1 in every case, so it is not a column of the table.
        EXPECT_EQ(rec.Flag2, 1);
        EXPECT_EQ(rec.Value2, c.Value2);
        // The spare bytes must be written as zero, not left at the fill.
        EXPECT_EQ(rec.Spare1, 0);
        EXPECT_EQ(rec.Spare2, 0);
    }
}

TEST(Defs51, PresentationRecordBytes) {
    // Record 106 gives distinct colour bytes: 0x7D7D7D, and 0x7D7DFF for Color3.
    const TPresentationRecord rec = Presentation(106);
    // Colours are stored low byte first (0x7D7DFF as FF 7D 7D 00). Color2 starts at offset 9,
    // straight after the one-byte Kind1, so there is no padding between fields. The last two bytes
    // are the spares.
    const std::uint8_t expected[24] = {0x7D, 0x7D, 0x7D, 0,    1,    0, 0, 0, 0, 0x7D, 0x7D, 0x7D,
                                       0,    1,    0xFF, 0x7D, 0x7D, 0, 3, 0, 1, 4,    0,    0};
    EXPECT_EQ(std::memcmp(&rec, expected, sizeof(expected)), 0);
}

} // namespace
