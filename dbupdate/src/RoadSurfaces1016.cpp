#include "dbup/RoadSurfaces1016.h"

#include "BlockBytes.h"

#include <algorithm>
#include <array>

namespace dbup50 {

namespace {

using namespace road_surface;

constexpr std::size_t kShortNameLength = 10;
constexpr std::size_t kLongNameLength = 45;
constexpr std::size_t kBands = 9;

struct TBuiltInSurface {
    const char* ShortName;
    const char* LongName;
    std::uint8_t SpeedLaw;
};

constexpr std::array<TBuiltInSurface, kBuiltInSurfaceCount> kBuiltIns = {{
    {"*Fine", "*Flat surface with fine texture", 0},
    {"*Coarse", "*Flat surface with coarse texture", 0},
    {"*Clinker", "*Clinker paved roads", 0},
    {"*Drain'90", "*Drainage asphalt (RMV 1990)", 1},
    {"*Drain'85", "*Drainage asphalt (MUG 1985)", 1},
    {"*Brushed", "*Transversely brushed concrete", 2},
    {"*Dres 2/4", "*Surface dressing 2/4", 2},
    {"*Exposed", "*Exposed aggregate", 2},
    {"*Open 6/16", "*Porous asphalt 6/16", 2},
    {"*Two layer", "*Porous asphalt 4/8 - 11/16", 2},
    {"*SMA 0/6", "*Stone mastic/matrix asphalt 0/6", 2},
    {"*Dres 4/8", "*Surface dressing 4/8", 2},
}};

// One row of a built-in surface's terms: the nine bands of one traffic
// category (1 to 4) of the constant or the speed term.
struct TTermRow {
    std::int32_t SurfaceId;
    std::size_t Term; // kConstantTerm or kSpeedTerm
    int Category;
    std::array<double, kBands> Bands;
};

constexpr TTermRow kTermRows[] = {
    {2, kConstantTerm, 2, {0, -3, 0, 1, 1, 6, 1, -2, -1}},
    {3, kConstantTerm, 2, {0, -1, 2, 3, 3, 8, 3, 0, 1}},
    {3, kConstantTerm, 3, {0, -5, 2, 3, 1, 1, -1, 1, -2}},
    {4, kSpeedTerm, 2, {0, 0, 0, 0, -0.015, -0.07, -0.065, -0.06, -0.04}},
    {4, kSpeedTerm, 3, {0, 0, 0, 0, 0, -0.06, -0.055, -0.05, -0.04}},
    {4, kSpeedTerm, 4, {0, 0, 0, 0, 0, -0.06, -0.055, -0.05, -0.04}},
    {5, kSpeedTerm, 2, {0, 0, 0, 0, 0, -6, -4, -4, -2}},
    {5, kSpeedTerm, 3, {0, 0, 0, 0, -1, -6, -4, -4, -2}},
    {6, kConstantTerm, 2, {0, 0, 0, 2.6, 2.4, 1.2, 2.4, -0.1, -2.7}},
    {6, kConstantTerm, 3, {0, 0, 0, 2.2, 1.7, 1.3, 0.2, -1.3, -2.1}},
    {7, kConstantTerm, 2, {0, 0, 0, 2.1, 3, 3.5, 0.1, -0.8, -0.9}},
    {7, kConstantTerm, 3, {0, 0, 0, 1.1, 0.8, -0.9, -2, -2, -2.3}},
    {8, kConstantTerm, 2, {0, 0, 0, 1, 1.2, 1.9, 0.8, 0, -0.3}},
    {8, kConstantTerm, 3, {0, 0, 0, 0, -0.2, -0.8, -1.5, -1.9, -2.4}},
    {9, kConstantTerm, 2, {0, 0, 0, 0, 0, -1.1, -4.5, -5.3, -4.8}},
    {9, kConstantTerm, 3, {0, 0, 0, 1, -4.2, -4.5, -3.3, -2.6, -1.8}},
    {10, kConstantTerm, 2, {0, 0, 0, -1.6, -3.3, -4.3, -6.9, -6.7, -4.6}},
    {10, kConstantTerm, 3, {0, 0, 0, -0.3, -5.7, -6.9, -5.5, -4.4, -2.7}},
    {11, kConstantTerm, 2, {0, 0, 0, 0, 0, -2, -3, -2.2, -2.4}},
    {11, kConstantTerm, 3, {0, 0, 0, 1.3, 1.4, -0.1, -1.2, -0.6, -0.5}},
    {12, kConstantTerm, 2, {0, 0, 0, 5.1, 5.6, 4.6, -1.5, -2.5, -1.9}},
    {12, kConstantTerm, 3, {0, 0, 0, 2.5, 0.4, -1, -1.8, -2.1, -1.9}},
};

// A length byte and at most maxLength characters; the rest of the field
// stays zero.
void PutShortString(std::string& rec, std::size_t offset, std::string_view text,
                    std::size_t maxLength) {
    const std::string_view cut = text.substr(0, maxLength);
    rec[offset] = static_cast<char>(cut.size());
    std::copy(cut.begin(), cut.end(), rec.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

// The text of a stored short string, its length byte limited to the field.
std::string_view GetShortString(std::string_view rec, std::size_t offset, std::size_t maxLength) {
    const std::size_t length =
        std::min<std::size_t>(static_cast<std::uint8_t>(rec[offset]), maxLength);
    return rec.substr(offset + 1, length);
}

} // namespace

bool TMapMethodInfo::ReadRecord(std::string& rec, std::size_t index) const {
    if (index >= Count())
        return false;
    rec.assign(data_, index * recordSize_, recordSize_);
    return true;
}

bool TMapMethodInfo::WriteRecord(std::string_view rec, std::size_t index) {
    if (index >= Count() || rec.size() < recordSize_)
        return false;
    std::copy_n(rec.begin(), recordSize_,
                data_.begin() + static_cast<std::ptrdiff_t>(index * recordSize_));
    return true;
}

void TMapMethodInfo::AddRecord(std::string_view rec) {
    SetCount(Count() + 1);
    WriteRecord(rec, Count() - 1);
}

std::string TOldRoadSurfaceInfo::GetSurface(std::size_t index) const {
    std::string rec;
    if (!ReadRecord(rec, index))
        rec.assign(RecordSize(), '\0');
    return rec;
}

std::string TNewRoadSurfaceInfo::GetSurface(std::size_t index) const {
    std::string rec;
    if (!ReadRecord(rec, index))
        rec.assign(RecordSize(), '\0');
    return rec;
}

std::string TNewRoadSurfaceInfo::InitNewSurface() const {
    std::int32_t largest = 0;
    for (std::size_t i = 0; i < Count(); ++i)
        largest = std::max(largest, GetAt<std::int32_t>(GetSurface(i), kSurfaceId));
    std::string rec(kRoadSurfaceSize, '\0');
    PutAt<std::int32_t>(rec, kSurfaceId, largest + 1);
    return rec;
}

void TNewRoadSurfaceInfo::AddBuiltInSurfaces() {
    for (std::size_t i = 0; i < kBuiltIns.size(); ++i) {
        const TBuiltInSurface& builtIn = kBuiltIns[i];
        std::string rec = InitNewSurface();
        rec[kSurfaceFlag] = 1;
        PutShortString(rec, kShortName, builtIn.ShortName, kShortNameLength);
        PutShortString(rec, kLongName, builtIn.LongName, kLongNameLength);
        rec[kSpeedLaw] = static_cast<char>(builtIn.SpeedLaw);
        const auto surfaceId = static_cast<std::int32_t>(i + 1);
        for (const TTermRow& row : kTermRows)
            if (row.SurfaceId == surfaceId)
                for (std::size_t band = 0; band < kBands; ++band)
                    PutAt<double>(rec, row.Term + 72 * (row.Category - 1) + 8 * band,
                                  row.Bands[band]);
        AddRecord(rec);
    }
}

void TNewRoadSurfaceInfo::ConvertOldSurfaces(const TOldRoadSurfaceInfo& old) {
    Clear();
    AddBuiltInSurfaces();
    for (std::size_t i = 0; i < old.Count(); ++i) {
        const std::string oldRec = old.GetSurface(i);
        const auto oldId = GetAt<std::int32_t>(oldRec, kSurfaceId);
        if (oldId <= kLastOldBuiltInSurface)
            continue;
        std::string rec(kRoadSurfaceSize, '\0');
        // Ids near the top of the range wrap rather than overflow.
        PutAt<std::int32_t>(
            rec, kSurfaceId,
            static_cast<std::int32_t>(static_cast<std::uint32_t>(oldId) + kSurfaceIdShift));
        PutShortString(rec, kShortName, GetShortString(oldRec, kShortName, kShortNameLength),
                       kShortNameLength);
        PutShortString(rec, kLongName, GetShortString(oldRec, kLongName, kLongNameLength),
                       kLongNameLength);
        const bool constant = oldRec[kSpeedLaw] == 0;
        rec[kSpeedLaw] = constant ? 0 : 1;
        std::copy_n(oldRec.begin() + kOldTerms, kTermTableSize,
                    rec.begin() +
                        static_cast<std::ptrdiff_t>(constant ? kConstantTerm : kSpeedTerm));
        rec[kSurfaceFlag] = oldRec[kOldSurfaceFlag];
        AddRecord(rec);
    }
}

bool RenumberRoadSurface(std::int32_t size, std::string& block) {
    if (size != static_cast<std::int32_t>(kRoadBlockSize) || block.size() < kRoadBlockSize)
        return false;
    constexpr std::size_t kSurfaceNumber = 3;
    const auto surface = GetAt<std::int32_t>(block, kSurfaceNumber);
    if (surface <= kLastOldBuiltInSurface)
        return false;
    PutAt<std::int32_t>(
        block, kSurfaceNumber,
        static_cast<std::int32_t>(static_cast<std::uint32_t>(surface) + kSurfaceIdShift));
    return true;
}

} // namespace dbup50
