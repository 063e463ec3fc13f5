// The road surfaces of a model as data version 1016 stores them: the list of
// 639-byte records in the INFO blob of the model's MAPMET row of TYPEID 0,
// made from the 351-byte records of 1015 with twelve built-in surfaces in
// front, and the surface reference of a road's attribute block renumbered to
// match.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dbup50 {

inline constexpr std::size_t kOldRoadSurfaceSize = 351;
inline constexpr std::size_t kRoadSurfaceSize = 639;
// Old surfaces up to this id are the old built-ins; the others move up by
// kSurfaceIdShift.
inline constexpr std::int32_t kLastOldBuiltInSurface = 5;
inline constexpr std::int32_t kSurfaceIdShift = 7;
inline constexpr std::int32_t kBuiltInSurfaceCount = 12;

// Fixed-size records back to back in one byte buffer; a partial record at
// the end is not counted.
class TMapMethodInfo {
public:
    explicit TMapMethodInfo(std::size_t recordSize) : recordSize_(recordSize) {}

    std::size_t RecordSize() const { return recordSize_; }
    std::size_t Count() const { return data_.size() / recordSize_; }
    // Resizes to n records, keeping the leading ones.
    void SetCount(std::size_t n) { data_.resize(n * recordSize_); }
    void Clear() { data_.clear(); }
    // Copies record index into rec (RecordSize bytes); false for an index
    // outside the list.
    bool ReadRecord(std::string& rec, std::size_t index) const;
    // Copies rec (at least RecordSize bytes) over record index.
    bool WriteRecord(std::string_view rec, std::size_t index);
    void AddRecord(std::string_view rec);
    // The stored bytes of a blob value, taken whole.
    void LoadFromBytes(std::string_view bytes) { data_.assign(bytes); }
    const std::string& Bytes() const { return data_; }

private:
    std::size_t recordSize_;
    std::string data_;
};

// The road surfaces of 1015: SurfaceId, ShortName, LongName, SpeedLaw, one
// term table and SurfaceFlag.
class TOldRoadSurfaceInfo : public TMapMethodInfo {
public:
    TOldRoadSurfaceInfo() : TMapMethodInfo(kOldRoadSurfaceSize) {}
    // Record index; a record that cannot be read is all zeros.
    std::string GetSurface(std::size_t index) const;
};

// The road surfaces of 1016: the term table split into a constant and a
// speed term.
class TNewRoadSurfaceInfo : public TMapMethodInfo {
public:
    TNewRoadSurfaceInfo() : TMapMethodInfo(kRoadSurfaceSize) {}
    std::string GetSurface(std::size_t index) const;
    // A zero record whose SurfaceId is one above the largest held (1 when
    // the list is empty).
    std::string InitNewSurface() const;
    void AddBuiltInSurfaces();
    // This list made anew from old: the built-ins, then every old surface
    // above the old built-ins under its id raised by kSurfaceIdShift.
    void ConvertOldSurfaces(const TOldRoadSurfaceInfo& old);
};

// Field offsets of the 1016 record.
namespace road_surface {
inline constexpr std::size_t kSurfaceId = 0;
inline constexpr std::size_t kShortName = 4;
inline constexpr std::size_t kLongName = 15;
inline constexpr std::size_t kSpeedLaw = 61;
inline constexpr std::size_t kConstantTerm = 62;
inline constexpr std::size_t kSpeedTerm = 350;
inline constexpr std::size_t kSurfaceFlag = 638;
inline constexpr std::size_t kTermTableSize = 288;
// The old record's single term table and flag.
inline constexpr std::size_t kOldTerms = 62;
inline constexpr std::size_t kOldSurfaceFlag = 350;
} // namespace road_surface

// The attribute block of a road at 1015 and 1016.
inline constexpr std::size_t kRoadBlockSize = 263;
// Raises the surface reference at offset 3 of a road block of size bytes by
// kSurfaceIdShift when it names a surface above the old built-ins; answers
// whether it did. Blocks of another size, or shorter than size, stay as
// they are.
bool RenumberRoadSurface(std::int32_t size, std::string& block);

} // namespace dbup50
