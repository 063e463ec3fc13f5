// The road data of data version 1019: lists of fixed-size records kept in one
// buffer (the road-surface lists of MAPMET), the 1019 conversion of such a
// list, the twelve standard road surfaces and the spectra of a road computed
// from its attribute block.
#pragma once

#include <plat/Stream.h>

#include <array>
#include <cstdint>
#include <string>

namespace dbup50 {

// Records of RecordSize bytes back to back in one memory buffer.
class T1019MapMethodInfo {
public:
    T1019MapMethodInfo() = default;

    // Resizes the buffer to N records, keeping what fits of the old contents.
    void SetCount(std::int32_t count);
    // Whole records held; a partial record at the end is not counted.
    std::int32_t Count() const;
    // Replaces the buffer by the whole of source, read from its start.
    void LoadFromStream(plat::TStream& source);
    // Writes the whole buffer into target from its start.
    void SaveToStream(plat::TStream& target) const;
    // False for an index outside 0 to Count - 1.
    bool WriteRecord(const void* buffer, std::int32_t index);
    bool ReadRecord(void* buffer, std::int32_t index) const;
    bool AddRecord(const void* buffer);

    std::uint16_t RecordSize() const { return recordSize_; }
    const std::string& Data() const { return data_.Bytes(); }

protected:
    explicit T1019MapMethodInfo(std::uint16_t recordSize) : recordSize_(recordSize) {}

private:
    std::uint16_t recordSize_ = 1;
    plat::TMemoryStream data_;
};

inline constexpr std::uint16_t kRoadSurfaceSize = 639;

// A list of road-surface records.
class T1019RoadSurfaceInfo : public T1019MapMethodInfo {
public:
    T1019RoadSurfaceInfo() : T1019MapMethodInfo(kRoadSurfaceSize) {}
};

// One road-surface record, little-endian: SurfaceId (int32, 0), ShortName
// (short string of 10, 4), LongName (short string of 45, 15), SpeedLaw
// (byte, 61), ConstantTerm and SpeedTerm (double[4 categories][9 bands], 62
// and 350), SurfaceFlag (byte, 638). Categories and bands count from 1.
struct T1019RoadSurface {
    std::string Bytes = std::string(kRoadSurfaceSize, '\0');

    std::int32_t SurfaceId() const;
    void SetSurfaceId(std::int32_t id);
    void SetNames(const std::string& shortName, const std::string& longName);
    std::uint8_t SpeedLaw() const { return static_cast<std::uint8_t>(Bytes[61]); }
    void SetSpeedLaw(std::uint8_t law) { Bytes[61] = static_cast<char>(law); }
    double ConstantTerm(int category, int band) const;
    void SetConstantTerm(int category, int band, double value);
    double SpeedTerm(int category, int band) const;
    void SetSpeedTerm(int category, int band, double value);
    std::uint8_t SurfaceFlag() const { return static_cast<std::uint8_t>(Bytes[638]); }
    void SetSurfaceFlag(std::uint8_t flag) { Bytes[638] = static_cast<char>(flag); }
};

// ReadRecord; a record that cannot be read is all zero (SurfaceFlag 0).
void ReadRecordOrZero(const T1019RoadSurfaceInfo& list, std::int32_t index,
                      T1019RoadSurface& record);
// Sets the speed terms of bands 1 to 3 to 0 in every record whose
// SurfaceFlag is not 0.
void ConvertRoadSurfaces1019(T1019RoadSurfaceInfo& list);
// The first index whose record has SurfaceId number; -1 when none has.
std::int32_t IndexOfSurface(const T1019RoadSurfaceInfo& list, std::int32_t number);
// The first record with SurfaceId number; SurfaceFlag 0 when none has it.
void GetSurface(const T1019RoadSurfaceInfo& list, std::int32_t number, T1019RoadSurface& record);
// A zero record named "abc" numbered one above the list's largest number.
void NewSurfaceRecord(const T1019RoadSurfaceInfo& list, T1019RoadSurface& record);
bool AddSurfaceRecord(T1019RoadSurfaceInfo& list, const T1019RoadSurface& record);
// Appends the twelve standard road surfaces.
void FillStandardSurfaces(T1019RoadSurfaceInfo& list);

// The emission constants: level at the reference and its slope per km/h, by
// category (1 to 4) and band (1 to 9; band 1 is 0).
double BaseLevel(int category, int band);
double SpeedSlope(int category, int band);
// The reference speed of a category.
double ReferenceSpeed(int category);

// The nine band levels (hundredths of a dB) of one column of a road.
using T1019Spectrum = std::array<std::int16_t, 9>;
void ColumnSpectrum(const T1019RoadSurface& surface, const std::array<double, 4>& intensities,
                    const std::array<std::int16_t, 4>& speeds, double floor, bool isMethod258,
                    T1019Spectrum& spectrum);

// The road attribute block: offsets of what the spectra use.
inline constexpr std::size_t kRoadBlockSpectraEnd = 263;
// Recomputes the intensities (mode 0) and the four column spectra of a road
// block from surfaces. A block whose surface is not in the list, of mode 2 or
// more, or shorter than the spectra's end is left as it is.
void ComputeRoadSpectra(const T1019RoadSurfaceInfo& surfaces, std::string& block, bool isMethod258);
// The level of band number band (1 to 9) in column number column (1 to 4)
// of a road block's spectra.
std::int16_t RoadBlockSpectrum(const std::string& block, int column, int band);

} // namespace dbup50
