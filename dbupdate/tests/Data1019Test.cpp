// The road data of data version 1019: record lists in one buffer, the 1019
// conversion of road-surface lists, the standard surfaces and road spectra.
#include <dbup/Data1019.h>
#include <plat/Stream.h>
#include <testing/VersionContent1019.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace dbup50;
using testing50::RoadBlockBytes;
using testing50::RoadSurfaceBytes;
using testing50::TRoadBlock;
using testing50::TRoadSurfaceRecord;

T1019RoadSurfaceInfo ListOf(const std::string& bytes) {
    // Reads a road-surface list from raw bytes through a memory stream, the same way a stored list
    // is loaded.
    plat::TMemoryStream stored(bytes);
    T1019RoadSurfaceInfo list;
    list.LoadFromStream(stored);
    return list;
}

double StoredDouble(const std::string& bytes, std::size_t offset) {
    // memcpy reads the double at any byte offset without relying on its alignment.
    double value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

TEST(RecordList, CountsWholeRecordsAndRefusesIndexesOutside) {
    // Two records and 100 bytes of a third.
    T1019RoadSurfaceInfo list = ListOf(std::string(2 * 639 + 100, '\x07'));
    // With 639-byte records, 2 x 639 + 100 = 1378 bytes hold two whole records. Index 1 therefore
    // reads, while index 2 and index -1 fail for reading and for writing.
    EXPECT_EQ(list.Count(), 2);
    T1019RoadSurface record;
    EXPECT_TRUE(list.ReadRecord(record.Bytes.data(), 1));
    EXPECT_FALSE(list.ReadRecord(record.Bytes.data(), 2));
    EXPECT_FALSE(list.ReadRecord(record.Bytes.data(), -1));
    EXPECT_FALSE(list.WriteRecord(record.Bytes.data(), 2));
    // An index outside the list leaves the record zeroed, so both its flag and its id read 0.
    ReadRecordOrZero(list, 5, record);
    EXPECT_EQ(record.SurfaceFlag(), 0);
    EXPECT_EQ(record.SurfaceId(), 0);

    // Adding keeps the whole records and drops the partial one.
    record.SetSurfaceId(9);
    EXPECT_TRUE(AddSurfaceRecord(list, record));
    // Appending after the two whole records gives 3 x 639 = 1917 bytes, and the first record still
    // holds its 0x07 bytes.
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Data().size(), 3u * 639);
    EXPECT_EQ(list.Data().substr(0, 639), std::string(639, '\x07'));
    // IndexOfSurface looks records up by surface id, not by position: id 9 sits at index 2, and an
    // absent id gives -1.
    EXPECT_EQ(IndexOfSurface(list, 9), 2);
    EXPECT_EQ(IndexOfSurface(list, 10), -1);

    plat::TMemoryStream saved;
    list.SaveToStream(saved);
    // Saving writes exactly the record buffer, with no count or header in front of it.
    EXPECT_EQ(saved.Bytes(), list.Data());
}

TEST(RoadSurfaces1019, SpeedTermsOfTheLowBandsAreClearedInFlaggedRecordsOnly) {
    // Two records follow, id 4 and id 5. The first keeps the helper's surface flag and the second
    // has flag 0. Only the flagged record must have speed-term bands 0 to 2 cleared in every
    // category; its band 3 and constant terms stay as they were.
    TRoadSurfaceRecord flagged;
    flagged.SurfaceId = 4;
    for (auto& category : flagged.SpeedTerm)
        for (int band = 0; band < 4; ++band)
            category[static_cast<std::size_t>(band)] = 0.5 + band;
    flagged.ConstantTerm[1][0] = 3;
    TRoadSurfaceRecord unflagged = flagged;
    unflagged.SurfaceId = 5;
    unflagged.SurfaceFlag = 0;
    const std::string stored = RoadSurfaceBytes(flagged) + RoadSurfaceBytes(unflagged);

    T1019RoadSurfaceInfo list = ListOf(stored);
    ConvertRoadSurfaces1019(list);

    TRoadSurfaceRecord expected = flagged;
    for (auto& category : expected.SpeedTerm)
        for (int band = 0; band < 3; ++band)
            category[static_cast<std::size_t>(band)] = 0;
    EXPECT_EQ(list.Data().substr(0, 639), RoadSurfaceBytes(expected));
    // Everything after the first 639 bytes is the unflagged record, which must come back
    // unchanged.
    EXPECT_EQ(list.Data().substr(639), stored.substr(639));
}

TEST(RoadSurfaces1019, StandardSurfacesAreNumberedAboveTheList) {
    T1019RoadSurfaceInfo empty;
    // An empty list is filled with the twelve standard surfaces, ids 1 to 12, each with flag 1.
    // Bytes 4 and 15 each hold a length byte 3 followed by "abc".
    FillStandardSurfaces(empty);
    ASSERT_EQ(empty.Count(), 12);
    T1019RoadSurface record;
    for (std::int32_t i = 0; i < 12; ++i) {
        ReadRecordOrZero(empty, i, record);
        EXPECT_EQ(record.SurfaceId(), i + 1);
        EXPECT_EQ(record.SurfaceFlag(), 1);
        EXPECT_EQ(std::string(record.Bytes.begin() + 4, record.Bytes.begin() + 8), "\x03"
                                                                                   "abc");
        EXPECT_EQ(std::string(record.Bytes.begin() + 15, record.Bytes.begin() + 19), "\x03"
                                                                                     "abc");
    }
    // A few terms of the table: surface 4 is linear in speed, surface 6
    // logarithmic with six-band entries, category 1 is 0 throughout.
    GetSurface(empty, 4, record);
    EXPECT_EQ(record.SpeedLaw(), 1);
    EXPECT_DOUBLE_EQ(record.SpeedTerm(2, 5), -0.015);
    EXPECT_DOUBLE_EQ(record.SpeedTerm(4, 6), -0.06);
    GetSurface(empty, 6, record);
    EXPECT_EQ(record.SpeedLaw(), 2);
    EXPECT_DOUBLE_EQ(record.ConstantTerm(3, 4), 2.2);
    EXPECT_DOUBLE_EQ(record.ConstantTerm(4, 9), -2.1);
    EXPECT_DOUBLE_EQ(record.ConstantTerm(2, 3), 0);
    EXPECT_DOUBLE_EQ(record.SpeedTerm(3, 4), 12);
    EXPECT_DOUBLE_EQ(record.SpeedTerm(1, 4), 0);
    // Id 13 lies past the twelve standard surfaces, so the record returned has flag 0.
    GetSurface(empty, 13, record);
    EXPECT_EQ(record.SurfaceFlag(), 0);

    TRoadSurfaceRecord twenty;
    twenty.SurfaceId = 20;
    // With id 20 already present, the twelve standard surfaces are numbered on from it, giving ids
    // 21 to 32 after the existing record.
    T1019RoadSurfaceInfo list = ListOf(RoadSurfaceBytes(twenty));
    FillStandardSurfaces(list);
    ASSERT_EQ(list.Count(), 13);
    for (std::int32_t i = 1; i < 13; ++i) {
        ReadRecordOrZero(list, i, record);
        EXPECT_EQ(record.SurfaceId(), 20 + i);
    }
}

// Expected levels worked out from the emission formula outside this code:
// for each category with intensity Q and speed V, and band b from 2 to 9,
// L = 10 log10(Q / V) + BaseLevel(c, b) + SpeedSlope(c, b) x V + C, where C
// is the surface term (ConstantTerm + SpeedTerm x V for speed laws 0 and 1,
// ConstantTerm + SpeedTerm x log10(V / V0) for law 2; 0 for surface 5 below
// 70 km/h; raised to the floor when the floor is above it); the band is
// 100 x 10 log10 of the summed energies 10^(L / 10), rounded (no value lies
// within 0.05 of a half); method 770 takes 3000 off.
struct TSpectrumCase {
    const char* Name;
    std::int32_t Surface;
    // Traffic intensity of each vehicle category, 1 to 4.
    std::array<double, 4> Intensities;
    // Speed in km/h per category; a category with no intensity or no speed adds no energy.
    std::array<std::int16_t, 4> Speeds;
    double Floor;
    // False selects method 770.
    bool IsMethod258;
    // Nine band values in hundredths of a decibel, where -20000 stands for no level; band 1 is
    // -20000 in every case.
    T1019Spectrum Expected;
};

// Cases 2 and 3 share their inputs and differ by exactly 3000 in each band, for example 8232
// against 5232. In the last case, category 4 has intensity but no speed and category 1 has speed
// but no intensity, so every band stays at -20000.
const TSpectrumCase kSpectrumCases[] = {
    {"one category, constant terms",
     3,
     {0, 500, 0, 0},
     {0, 80, 0, 0},
     0,
     true,
     {-20000, 8176, 9796, 10336, 10606, 11376, 10806, 10036, 9316}},
    {"two categories summed",
     3,
     {0, 500, 100, 0},
     {0, 80, 70, 0},
     0,
     true,
     {-20000, 8232, 10012, 10667, 10818, 11450, 10923, 10357, 9440}},
    {"the same for method 770",
     3,
     {0, 500, 100, 0},
     {0, 80, 70, 0},
     0,
     false,
     {-20000, 5232, 7012, 7667, 7818, 8450, 7923, 7357, 6440}},
    {"surface 5 without terms below 70 km/h",
     5,
     {0, 200, 50, 0},
     {0, 60, 90, 0},
     0,
     true,
     {-20000, 7908, 9291, 10010, 10258, 10105, 10083, 9705, 8976}},
    {"surface 5 below 70 km/h raised to the floor",
     5,
     {0, 200, 0, 0},
     {0, 60, 0, 0},
     1.5,
     true,
     {-20000, 8013, 9113, 9493, 9803, 10053, 9983, 9553, 8913}},
    {"logarithmic speed law",
     6,
     {0, 300, 0, 40},
     {0, 100, 0, 85},
     0,
     true,
     {-20000, 8149, 9760, 10729, 10932, 11065, 11013, 10337, 9148}},
    {"linear speed law, category 1",
     4,
     {5, 0, 10, 0},
     {40, 0, 50, 0},
     0,
     true,
     {-20000, 7657, 8652, 9130, 9280, 9447, 9359, 8883, 8328}},
    {"no intensity or no speed: no level",
     3,
     {0, 500, 0, 7},
     {80, 0, 70, 0},
     0,
     false,
     {-20000, -20000, -20000, -20000, -20000, -20000, -20000, -20000, -20000}},
};

TEST(RoadSpectra, ColumnSpectrumFollowsTheEmissionFormula) {
    T1019RoadSurfaceInfo surfaces;
    FillStandardSurfaces(surfaces);
    for (const TSpectrumCase& c : kSpectrumCases) {
        T1019RoadSurface surface;
        GetSurface(surfaces, c.Surface, surface);
        // The spectrum starts zeroed, so a band the function left unwritten would show as 0, not
        // as a matching value.
        T1019Spectrum spectrum{};
        ColumnSpectrum(surface, c.Intensities, c.Speeds, c.Floor, c.IsMethod258, spectrum);
        EXPECT_EQ(spectrum, c.Expected) << c.Name;
    }
}

TRoadBlock RoadOnSurface(std::int32_t surface) {
    // Builds a mode 1 road on the given surface with 500 vehicles of category 2 in column 1 and
    // speeds 80 and 70 for categories 2 and 3. Every stored band is set to 1234, so any band left
    // unwritten stands out.
    TRoadBlock road;
    road.Mode = 1;
    road.SurfaceNumber = surface;
    road.Intensities[1][0] = 500; // category 2, column 1
    road.Speeds = {0, 80, 70, 0};
    for (auto& column : road.Spectra)
        column.fill(1234);
    return road;
}

TEST(RoadSpectra, BlockGetsTheSpectraOfItsColumns) {
    T1019RoadSurfaceInfo surfaces;
    FillStandardSurfaces(surfaces);
    TRoadBlock road = RoadOnSurface(3);
    // Column 1 matches spectrum case 1, and column 3, with 500 of category 2 and 100 of category
    // 3, matches case 2. Columns 2 and 4 have no intensity and get -20000.
    road.Intensities[2][2] = 100; // category 3, column 3
    road.Intensities[1][2] = 500;
    std::string block = RoadBlockBytes(road);
    const std::string before = block;
    ComputeRoadSpectra(surfaces, block, true);

    TRoadBlock expected = road;
    expected.Spectra[0] = kSpectrumCases[0].Expected;
    expected.Spectra[1].fill(-20000);
    expected.Spectra[2] = kSpectrumCases[1].Expected;
    expected.Spectra[3].fill(-20000);
    EXPECT_EQ(block, RoadBlockBytes(expected));
    // Bytes from 263 on are unchanged, so the computation writes only within the first 263 bytes.
    EXPECT_EQ(block.substr(263), before.substr(263));
}

TEST(RoadSpectra, ModeZeroDerivesTheIntensitiesFromTheShares) {
    T1019RoadSurfaceInfo surfaces;
    FillStandardSurfaces(surfaces);
    TRoadBlock road = RoadOnSurface(3);
    road.Mode = 0;
    // In mode 0 the stored 77 is replaced. Shares are in hundredths of a percent: column 1 takes
    // 10000, so 100 % of 1000, and category 2 takes 5000, so half of that, 500. That input
    // reproduces spectrum case 1.
    road.Total = 1000;
    road.Intensities[1][0] = 77;
    road.Shares[0][0] = 10000; // column 1 carries 100 % of the total
    road.Shares[2][0] = 5000;  // category 2 takes 50 % of column 1
    road.Shares[0][1] = 2500;  // column 2 carries 25 %, no category share
    std::string block = RoadBlockBytes(road);
    ComputeRoadSpectra(surfaces, block, true);
    // Intensities are doubles from offset 55, 32 bytes per category, four columns of 8 bytes each.
    // Offset 55 + 32 is category 2, column 1, and the next 8 bytes hold its column 2.
    EXPECT_DOUBLE_EQ(StoredDouble(block, 55 + 32 * 1), 500);
    EXPECT_DOUBLE_EQ(StoredDouble(block, 55 + 32 * 1 + 8), 0);
    for (int band = 1; band <= 9; ++band)
        EXPECT_EQ(RoadBlockSpectrum(block, 1, band),
                  kSpectrumCases[0].Expected[static_cast<std::size_t>(band - 1)]);
    // Column 2 has a column share but no category share, so it carries no intensity and no level.
    EXPECT_EQ(RoadBlockSpectrum(block, 2, 5), -20000);
}

TEST(RoadSpectra, BlocksLeftAsTheyAre) {
    T1019RoadSurfaceInfo surfaces;
    FillStandardSurfaces(surfaces);
    TRoadBlock unknownSurface = RoadOnSurface(40);
    unknownSurface.Mode = 0;
    unknownSurface.Shares[0][0] = 10000;
    TRoadBlock givenOnly = RoadOnSurface(3);
    givenOnly.Mode = 2;
    // An unknown surface number, mode 2, and a block cut to 262 bytes (one short of the 263
    // written) must each come back byte for byte.
    const std::string shortBlock = RoadBlockBytes(RoadOnSurface(3)).substr(0, 262);
    for (const std::string& stored :
         {RoadBlockBytes(unknownSurface), RoadBlockBytes(givenOnly), shortBlock}) {
        std::string block = stored;
        ComputeRoadSpectra(surfaces, block, false);
        EXPECT_EQ(block, stored);
    }
}

} // namespace
