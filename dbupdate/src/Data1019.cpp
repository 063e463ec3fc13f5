/*
 * Stores road-surface records as fixed-size byte records in a growable list, fills that list with
 * twelve built-in surfaces, and derives a road block's spectra from them. T1019MapMethodInfo keeps
 * all records back to back in one buffer. The free functions read a record by index into a
 * T1019RoadSurface, change its bytes through the offset helpers and write it back.
 * ComputeRoadSpectra reads a block's surface number, shares, intensities and speeds, and looks the
 * surface up in the list. It then runs ColumnSpectrum once per column, which sums each vehicle
 * category's energy per band from the tables below and stores the result as int16 values from
 * EnergyToCentiDb.
 */
#include "dbup/Data1019.h"

#include "BlockBytes.h"
#include <qarn/L_Level.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace dbup50 {

namespace {

// Each category holds nine 8-byte doubles, one per band, so categories lie 72 bytes apart.
// Category and band count from 1; for example start 62, category 2 and band 3 give 62+72+16=150.
std::size_t TermOffset(std::size_t start, int category, int band) {
    return start + 72 * static_cast<std::size_t>(category - 1) +
           8 * static_cast<std::size_t>(band - 1);
}

// Writes a length byte followed by the text cut to maxLength. For example maxLength 10 and a
// 12-character text store 10 and the first ten characters. Bytes after the copied text keep their
// old values, and bytes must already reach offset+1+length.
void SetShortString(std::string& bytes, std::size_t offset, std::size_t maxLength,
                    const std::string& text) {
    const std::size_t length = std::min(maxLength, text.size());
    bytes[offset] = static_cast<char>(length);
    bytes.replace(offset + 1, length, text, 0, length);
}

// ---- emission constants ------------------------------------------------------

using TBands = std::array<double, 9>;

// One row per vehicle category 1 to 4 and one column per band 1 to 9; ColumnSpectrum never reads
// band 1. The value is added to the band's level whatever the surface.
constexpr std::array<TBands, 4> kBaseLevel = {{
    {0, 77.2, 81.8, 86.2, 89.3, 91.5, 91.2, 86.7, 86.6},
    {0, 69.2, 73.6, 75.6, 79.9, 81.8, 81.1, 78.0, 77.0},
    {0, 94.1, 91.8, 91.7, 89.6, 99.0, 97.5, 89.8, 83.9},
    {0, 102.5, 99.9, 99.8, 98.0, 106.9, 105.4, 97.7, 91.8},
}};
// Laid out like kBaseLevel; ColumnSpectrum multiplies it by the category's speed and adds the
// product to the level.
constexpr std::array<TBands, 4> kSpeedSlope = {{
    {0, 0.10, 0.19, 0.19, 0.19, 0.19, 0.19, 0.19, 0.10},
    {0, 0.07, 0.18, 0.21, 0.19, 0.20, 0.20, 0.18, 0.09},
    {0, -0.25, 0.01, 0.11, 0.17, 0.07, 0.07, 0.12, 0.07},
    {0, -0.32, -0.06, 0.05, 0.10, 0.01, 0.01, 0.06, 0.01},
}};

// ---- standard surfaces ---------------------------------------------------------

// Terms of categories 1 to 4; category 1 is 0 in every standard surface.
struct TStandardSurface {
    // With 0 or 1, ColumnSpectrum adds SpeedTerm times speed; with 2 it adds SpeedTerm times log10
    // of speed over ReferenceSpeed.
    std::uint8_t SpeedLaw;
    std::array<TBands, 4> Constant;
    std::array<TBands, 4> Speed;
};

constexpr TBands kZero{};

// Six values for bands 4 to 9.
constexpr TBands Upper(double b4, double b5, double b6, double b7, double b8, double b9) {
    return {0, 0, 0, b4, b5, b6, b7, b8, b9};
}
constexpr TBands UpperAll(double value) {
    return Upper(value, value, value, value, value, value);
}

// FillStandardSurfaces appends these in this order. On an empty list, entry n gets surface number
// n, so the surface-5 rule in ColumnSpectrum applies to entry 5.
constexpr std::array<TStandardSurface, 12> kStandardSurfaces = {{
    // 1
    {0, {kZero, kZero, kZero, kZero}, {kZero, kZero, kZero, kZero}},
    // 2
    {0, {kZero, TBands{0, -3, 0, 1, 1, 6, 1, -2, -1}, kZero, kZero}, {kZero, kZero, kZero, kZero}},
    // 3
    {0,
     {kZero, TBands{0, -1, 2, 3, 3, 8, 3, 0, 1}, TBands{0, -5, 2, 3, 1, 1, -1, 1, -2}, kZero},
     {kZero, kZero, kZero, kZero}},
    // 4
    {1,
     {kZero, kZero, kZero, kZero},
     {kZero, TBands{0, 0, 0, 0, -0.015, -0.07, -0.065, -0.06, -0.04},
      TBands{0, 0, 0, 0, 0, -0.06, -0.055, -0.05, -0.04},
      TBands{0, 0, 0, 0, 0, -0.06, -0.055, -0.05, -0.04}}},
    // 5
    {0,
     {kZero, TBands{0, 0, 0, 0, 0, -6, -4, -4, -2}, TBands{0, 0, 0, 0, -1, -6, -4, -4, -2}, kZero},
     {kZero, kZero, kZero, kZero}},
    // 6
    {2,
     {kZero, Upper(2.6, 2.4, 1.2, 2.4, -0.1, -2.7), Upper(2.2, 1.7, 1.3, 0.2, -1.3, -2.1),
      Upper(2.2, 1.7, 1.3, 0.2, -1.3, -2.1)},
     {kZero, UpperAll(6), UpperAll(12), UpperAll(12)}},
    // 7
    {2,
     {kZero, Upper(2.1, 3.0, 3.5, 0.1, -0.8, -0.9), Upper(1.1, 0.8, -0.9, -2.0, -2.0, -2.3),
      Upper(1.1, 0.8, -0.9, -2.0, -2.0, -2.3)},
     {kZero, UpperAll(-5), UpperAll(5), UpperAll(5)}},
    // 8
    {2,
     {kZero, Upper(1.0, 1.2, 1.9, 0.8, 0, -0.3), Upper(0, -0.2, -0.8, -1.5, -1.9, -2.4),
      Upper(0, -0.2, -0.8, -1.5, -1.9, -2.4)},
     {kZero, kZero, UpperAll(15), UpperAll(15)}},
    // 9
    {2,
     {kZero, Upper(0, 0, -1.1, -4.5, -5.3, -4.8), Upper(1.0, -4.2, -4.5, -3.3, -2.6, -1.8),
      Upper(1.0, -4.2, -4.5, -3.3, -2.6, -1.8)},
     {kZero, UpperAll(-11), UpperAll(-6), UpperAll(-6)}},
    // 10
    {2,
     {kZero, Upper(-1.6, -3.3, -4.3, -6.9, -6.7, -4.6), Upper(-0.3, -5.7, -6.9, -5.5, -4.4, -2.7),
      Upper(-0.3, -5.7, -6.9, -5.5, -4.4, -2.7)},
     {kZero, UpperAll(-6), UpperAll(-8), UpperAll(-8)}},
    // 11
    {2,
     {kZero, Upper(0, 0, -2.0, -3.0, -2.2, -2.4), Upper(1.3, 1.4, -0.1, -1.2, -0.6, -0.5),
      Upper(1.3, 1.4, -0.1, -1.2, -0.6, -0.5)},
     {kZero, UpperAll(-5), UpperAll(1), UpperAll(1)}},
    // 12
    {2,
     {kZero, Upper(5.1, 5.6, 4.6, -1.5, -2.5, -1.9), Upper(2.5, 0.4, -1.0, -1.8, -2.1, -1.9),
      Upper(2.5, 0.4, -1.0, -1.8, -2.1, -1.9)},
     {kZero, UpperAll(-4), UpperAll(13), UpperAll(13)}},
}};

// ---- road attribute block ------------------------------------------------------

constexpr std::size_t kModeOffset = 0;
// Block layout: a mode byte at 0, an int16 floor in hundredths at 1, the int32 surface number at 3
// and a double total at 7. Then come a 5-by-4 int16 share table, a 4-by-4 double intensity table,
// four int16 speeds and a 4-by-9 int16 spectrum table, each placed by the helpers below.
constexpr std::size_t kFloorOffset = 1;
constexpr std::size_t kSurfaceOffset = 3;
constexpr std::size_t kTotalOffset = 7;
constexpr std::size_t kSharesOffset = 15;
constexpr std::size_t kIntensitiesOffset = 55;
constexpr std::size_t kSpeedsOffset = 183;
constexpr std::size_t kSpectraOffset = 191;

// Written for band 1 of every spectrum and exempt from the lowering.
constexpr std::int16_t kNoLevel = -20000;
// Subtracted from every other band of a spectrum computed for a method other than 258.
constexpr std::int16_t kMethod770Lowering = 3000;

// Row 0 holds each column's share of the total and rows 1 to 4 each category's share within that
// column, both in hundredths of a percent, two bytes per column.
std::size_t ShareOffset(int row, int column) {
    return kSharesOffset + 8 * static_cast<std::size_t>(row) +
           2 * static_cast<std::size_t>(column - 1);
}

// Four columns of 8-byte doubles make 32 bytes per category.
std::size_t IntensityOffset(int category, int column) {
    return kIntensitiesOffset + 32 * static_cast<std::size_t>(category - 1) +
           8 * static_cast<std::size_t>(column - 1);
}

// Nine int16 bands per column, 18 bytes apart; column 4, band 9 ends at byte 263.
std::size_t SpectrumOffset(int column, int band) {
    return kSpectraOffset + 18 * static_cast<std::size_t>(column - 1) +
           2 * static_cast<std::size_t>(band - 1);
}

} // namespace

// ---- T1019MapMethodInfo ------------------------------------------------------------

void T1019MapMethodInfo::SetCount(std::int32_t count) {
    // A negative count empties the buffer.
    data_.SetSize(static_cast<std::int64_t>(recordSize_) * std::max(count, 0));
}

std::int32_t T1019MapMethodInfo::Count() const {
    if (recordSize_ == 0)
        return 0;
    // A partial trailing record is not counted.
    return static_cast<std::int32_t>(data_.Bytes().size() / recordSize_);
}

void T1019MapMethodInfo::LoadFromStream(plat::TStream& source) {
    // Takes the source from its beginning, whatever its current position.
    data_.Clear();
    source.Seek(0, plat::SeekOrigin::Beginning);
    data_.LoadFromStream(source);
}

void T1019MapMethodInfo::SaveToStream(plat::TStream& target) const {
    target.Seek(0, plat::SeekOrigin::Beginning);
    target.WriteBuffer(data_.Memory(), static_cast<std::int64_t>(data_.Bytes().size()));
}

bool T1019MapMethodInfo::WriteRecord(const void* buffer, std::int32_t index) {
    // Only existing slots can be written, which is why AddRecord grows the buffer first. The
    // result is true only if the whole record went in.
    if (recordSize_ == 0 || index < 0 || index >= Count())
        return false;
    data_.Seek(static_cast<std::int64_t>(recordSize_) * index, plat::SeekOrigin::Beginning);
    return data_.Write(buffer, recordSize_) == recordSize_;
}

bool T1019MapMethodInfo::ReadRecord(void* buffer, std::int32_t index) const {
    if (recordSize_ == 0 || index < 0 || index >= Count())
        return false;
    // buffer must hold recordSize_ bytes.
    std::memcpy(buffer, data_.Memory() + static_cast<std::size_t>(recordSize_) * index,
                recordSize_);
    return true;
}

// Grows by one slot and fills it; true is returned whatever WriteRecord reports.
bool T1019MapMethodInfo::AddRecord(const void* buffer) {
    SetCount(Count() + 1);
    WriteRecord(buffer, Count() - 1);
    return true;
}

// ---- T1019RoadSurface -------------------------------------------------------------

std::int32_t T1019RoadSurface::SurfaceId() const {
    // The surface number is at byte 0, the short name takes bytes 4 to 14 and the long name bytes
    // 15 to 60.
    return GetAt<std::int32_t>(Bytes, 0);
}

void T1019RoadSurface::SetSurfaceId(std::int32_t id) {
    PutAt(Bytes, 0, id);
}

void T1019RoadSurface::SetNames(const std::string& shortName, const std::string& longName) {
    SetShortString(Bytes, 4, 10, shortName);
    SetShortString(Bytes, 15, 45, longName);
}

double T1019RoadSurface::ConstantTerm(int category, int band) const {
    // Constant terms take bytes 62 to 349 and speed terms bytes 350 to 637.
    return GetAt<double>(Bytes, TermOffset(62, category, band));
}

void T1019RoadSurface::SetConstantTerm(int category, int band, double value) {
    PutAt(Bytes, TermOffset(62, category, band), value);
}

double T1019RoadSurface::SpeedTerm(int category, int band) const {
    return GetAt<double>(Bytes, TermOffset(350, category, band));
}

void T1019RoadSurface::SetSpeedTerm(int category, int band, double value) {
    PutAt(Bytes, TermOffset(350, category, band), value);
}

// ---- lists of road surfaces ---------------------------------------------------------

void ReadRecordOrZero(const T1019RoadSurfaceInfo& list, std::int32_t index,
                      T1019RoadSurface& record) {
    // A failed read, such as an index outside the list, leaves an all-zero record, so SurfaceId
    // reads 0.
    if (!list.ReadRecord(record.Bytes.data(), index))
        record.Bytes.assign(kRoadSurfaceSize, '\0');
}

// Zeroes bands 1 to 3 of the speed terms in every category for each record whose flag is set, and
// writes the record back. Records with flag 0 are not rewritten.
void ConvertRoadSurfaces1019(T1019RoadSurfaceInfo& list) {
    T1019RoadSurface record;
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        ReadRecordOrZero(list, i, record);
        if (record.SurfaceFlag() == 0)
            continue;
        for (int category = 1; category <= 4; ++category)
            for (int band = 1; band <= 3; ++band)
                record.SetSpeedTerm(category, band, 0.0);
        list.WriteRecord(record.Bytes.data(), i);
    }
}

// Linear search returning the first record with that number, or -1.
std::int32_t IndexOfSurface(const T1019RoadSurfaceInfo& list, std::int32_t number) {
    T1019RoadSurface record;
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        ReadRecordOrZero(list, i, record);
        if (record.SurfaceId() == number)
            return i;
    }
    return -1;
}

void GetSurface(const T1019RoadSurfaceInfo& list, std::int32_t number, T1019RoadSurface& record) {
    const std::int32_t index = IndexOfSurface(list, number);
    // When the number is absent, only the flag is cleared and the other bytes keep their earlier
    // contents, so callers test SurfaceFlag.
    if (index >= 0)
        ReadRecordOrZero(list, index, record);
    else
        record.SetSurfaceFlag(0);
}

void NewSurfaceRecord(const T1019RoadSurfaceInfo& list, T1019RoadSurface& record) {
    // Because the search starts at 0, an empty list or one with only negative numbers yields 1;
    // numbers 3 and 7 yield 8.
    std::int32_t largest = 0;
    T1019RoadSurface other;
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        ReadRecordOrZero(list, i, other);
        largest = std::max(largest, other.SurfaceId());
    }
    record.Bytes.assign(kRoadSurfaceSize, '\0');
    record.SetNames("abc", "abc");
    // A list whose largest number is the largest int32 has no number above it.
    record.SetSurfaceId(largest == std::numeric_limits<std::int32_t>::max() ? largest
                                                                            : largest + 1);
}

bool AddSurfaceRecord(T1019RoadSurfaceInfo& list, const T1019RoadSurface& record) {
    return list.AddRecord(record.Bytes.data());
}

void FillStandardSurfaces(T1019RoadSurfaceInfo& list) {
    // Each new record's number comes from the list including the surfaces just appended, so
    // numbers run on; a list whose largest number is 4 gets 5 to 16.
    for (const TStandardSurface& standard : kStandardSurfaces) {
        T1019RoadSurface record;
        NewSurfaceRecord(list, record);
        record.SetSurfaceFlag(1);
        record.SetSpeedLaw(standard.SpeedLaw);
        for (int category = 1; category <= 4; ++category) {
            for (int band = 1; band <= 9; ++band) {
                const auto c = static_cast<std::size_t>(category - 1);
                const auto b = static_cast<std::size_t>(band - 1);
                record.SetConstantTerm(category, band, standard.Constant[c][b]);
                record.SetSpeedTerm(category, band, standard.Speed[c][b]);
            }
        }
        AddSurfaceRecord(list, record);
    }
}

// ---- spectra -----------------------------------------------------------------------

double BaseLevel(int category, int band) {
    return kBaseLevel[static_cast<std::size_t>(category - 1)][static_cast<std::size_t>(band - 1)];
}

double SpeedSlope(int category, int band) {
    return kSpeedSlope[static_cast<std::size_t>(category - 1)][static_cast<std::size_t>(band - 1)];
}

double ReferenceSpeed(int category) {
    // Only read when SpeedLaw is 2.
    return category <= 2 ? 80.0 : 70.0;
}

void ColumnSpectrum(const T1019RoadSurface& surface, const std::array<double, 4>& intensities,
                    const std::array<std::int16_t, 4>& speeds, double floor, bool isMethod258,
                    T1019Spectrum& spectrum) {
    // Band energies summed over categories; band 1 stays 0.
    std::array<double, 9> energy{};
    for (int category = 1; category <= 4; ++category) {
        const double q = intensities[static_cast<std::size_t>(category - 1)];
        const double v = speeds[static_cast<std::size_t>(category - 1)];
        // Written as negations so that a NaN intensity or speed also skips the category.
        if (!(q > 0) || !(v > 0))
            continue;
        for (int band = 2; band <= 9; ++band) {
            // Surface 6 (SpeedLaw 2), category 2, band 5: at v 80 the log term is 0, so c is 2.4.
            // At v 160 it is 2.4+6·log10(2), about 4.21.
            double c = surface.SpeedLaw() < 2 ? surface.ConstantTerm(category, band) +
                                                    surface.SpeedTerm(category, band) * v
                                              : surface.ConstantTerm(category, band) +
                                                    surface.SpeedTerm(category, band) *
                                                        std::log10(v / ReferenceSpeed(category));
            // Surface number 5 below speed 70 gets no correction, although the floor below can
            // still raise it.
            if (surface.SurfaceId() == 5 && v < 70)
                c = 0;
            // A positive floor lifts the correction. A stored floor of 150 gives 1.5, so a
            // correction of -2 becomes 1.5.
            if (floor > 0 && floor > c)
                c = floor;
            // Category 2, band 5 at v 80 with c 2.4 gives EnergyToDb(q/v)+79.9+0.19·80+2.4, that
            // is EnergyToDb(q/v)+97.5.
            const double level = qarn::EnergyToDb(q / v) + BaseLevel(category, band) +
                                 SpeedSlope(category, band) * v + c;
            energy[static_cast<std::size_t>(band - 1)] += qarn::DbToEnergy(level);
        }
    }
    spectrum[0] = kNoLevel;
    for (std::size_t b = 1; b < 9; ++b)
        spectrum[b] = static_cast<std::int16_t>(qarn::EnergyToCentiDb(energy[b]));
    // Values marked kNoLevel keep the marker.
    if (!isMethod258)
        for (std::int16_t& level : spectrum)
            if (level != kNoLevel)
                level = static_cast<std::int16_t>(level - kMethod770Lowering);
}

void ComputeRoadSpectra(const T1019RoadSurfaceInfo& surfaces, std::string& block,
                        bool isMethod258) {
    // A block too short to hold the spectrum table is left unchanged.
    if (block.size() < kRoadBlockSpectraEnd)
        return;
    const std::int32_t surfaceNumber = GetAt<std::int32_t>(block, kSurfaceOffset);
    // A block naming a surface absent from the list is left wholly unchanged, intensities
    // included.
    if (IndexOfSurface(surfaces, surfaceNumber) == -1)
        return;
    const auto mode = static_cast<std::uint8_t>(block[kModeOffset]);
    // Mode 0 derives intensities from shares. For total 1000 and a column share of 5000 the column
    // gets 500; a category share of 2000 then gives that category 100.
    if (mode == 0) {
        const double total = GetAt<double>(block, kTotalOffset);
        for (int column = 1; column <= 4; ++column) {
            const double t =
                GetAt<std::int16_t>(block, ShareOffset(0, column)) * 0.01 * total / 100;
            for (int category = 1; category <= 4; ++category)
                PutAt(block, IntensityOffset(category, column),
                      GetAt<std::int16_t>(block, ShareOffset(category, column)) * 0.01 * t / 100);
        }
    }
    // Modes 2 and above stop after this point. Mode 0 has already rewritten its intensities, and
    // mode 1 uses the stored ones.
    if (mode >= 2)
        return;
    T1019RoadSurface surface;
    GetSurface(surfaces, surfaceNumber, surface);
    // A surface with flag 0 gets no spectra, though mode 0 intensities stay rewritten.
    if (surface.SurfaceFlag() == 0)
        return;
    const double floor = GetAt<std::int16_t>(block, kFloorOffset) * 0.01;
    std::array<std::int16_t, 4> speeds{};
    // One speed per category, shared by all four columns.
    for (int category = 1; category <= 4; ++category)
        speeds[static_cast<std::size_t>(category - 1)] =
            GetAt<std::int16_t>(block, kSpeedsOffset + 2 * static_cast<std::size_t>(category - 1));
    for (int column = 1; column <= 4; ++column) {
        std::array<double, 4> intensities{};
        for (int category = 1; category <= 4; ++category)
            intensities[static_cast<std::size_t>(category - 1)] =
                GetAt<double>(block, IntensityOffset(category, column));
        T1019Spectrum spectrum{};
        ColumnSpectrum(surface, intensities, speeds, floor, isMethod258, spectrum);
        for (int band = 1; band <= 9; ++band)
            PutAt(block, SpectrumOffset(column, band),
                  spectrum[static_cast<std::size_t>(band - 1)]);
    }
}

// column 1 to 4 and band 1 to 9, unchecked; block must reach the spectrum table.
std::int16_t RoadBlockSpectrum(const std::string& block, int column, int band) {
    return GetAt<std::int16_t>(block, SpectrumOffset(column, band));
}

} // namespace dbup50
