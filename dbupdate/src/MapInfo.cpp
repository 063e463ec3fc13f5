/*
 * Writes MAPINFO.DAT from a row of the old MAP table, then carries an existing file forward one
 * layout version at a time, to 1022, 1025, 1026 and 1027. The file holds an 11-byte tag field, an
 * int32 version at kMapInfoVersionOffset and fixed fields. After them come blocks of a uint16
 * length plus bytes: memo, import data, calculation specification. Each step is a function on the
 * whole file image; ChangeFile reads the file, applies the step and swaps in a rewritten copy only
 * when the image changed. NeedsChange raises on a tagged file not at target - 1 and skips one
 * already at target, so the steps must run in version order.
 */
#include "dbup/MapInfo.h"

#include <plat/Files.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>

namespace dbup50 {

namespace fs = std::filesystem;

namespace {

// Numbers are written by copying native bytes, so a big-endian build would write a wrong file; the
// assert stops such a build.
static_assert(std::endian::native == std::endian::little,
              "MAPINFO.DAT is little-endian and written from memory images");

constexpr char kMapInfoTag[] = "MAPINFO";
// Block lengths are stored as uint16, so no block may exceed 65535 bytes.
constexpr std::int64_t kMaxBlockSize = std::numeric_limits<std::uint16_t>::max();

// Column positions of the 1016 MAP table.
enum TMapColumn : int {
    mcMapId,
    mcMethodId,
    mcX1,
    mcY1,
    mcX2,
    mcY2,
    mcDesc,
    mcMemo,
    mcParentId,
    mcMapType,
    mcLocked,
    mcCreaDate,
    mcCreaBy,
    mcChaDate,
    mcChaBy,
    mcLockDate,
    mcLockBy,
    mcLockReason,
    mcResponsible,
    mcDbaseId,
    mcDbName,
    mcOrgMapId,
    mcOrgDesc,
    mcImpDate,
    mcImpBy,
    mcImpOrig,
    mcImpBlobSize,
    mcImpBlob,
    mcSize,
    mcAttrib,
    mcGroupId,
    mcCalcGrid,
};

template <typename T> void WriteNumber(plat::TStream& stream, T value) {
    stream.WriteBuffer(&value, sizeof(T));
}

template <typename T> std::string NumberBytes(T value) {
    std::string bytes(sizeof(T), '\0');
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// offset + sizeof(T) must lie inside image; callers check the size first.
template <typename T> T NumberAt(const std::string& image, std::size_t offset) {
    T value{};
    std::memcpy(&value, image.data() + offset, sizeof(T));
    return value;
}

// The first size bytes of a blob column, or nothing when the blob cannot be
// read, holds fewer bytes (a stream read of size bytes fails on both) or size
// does not fit the file's 16-bit length.
std::string ReadBlobBlock(pdx::TField blob, std::int64_t size) {
    if (size < 0 || size > kMaxBlockSize)
        return {};
    try {
        std::string data = blob.AsBlob();
        if (static_cast<std::int64_t>(data.size()) < size)
            return {};
        // A longer blob is cut to its first size bytes.
        data.resize(static_cast<std::size_t>(size));
        return data;
    } catch (const std::exception&) {
        return {};
    }
}

void WriteBlock(plat::TStream& stream, const std::string& data) {
    // The cast would wrap lengths above 65535; every caller bounds data first.
    WriteNumber(stream, static_cast<std::uint16_t>(data.size()));
    stream.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
}

// The 10-byte calculation record of methods 258 and 259 before 1017.
constexpr std::int64_t kOldSizeCalculationLength = 10;

// The 19-byte calculation record of methods 258 and 259 from their 10-byte
// record A (uint8), B (uint8), C (double); the default record when the old
// one could not be read whole (record is empty).
std::string SizeCalculationRecord(std::string record) {
    // The default record is the bytes 1 and 2 plus the double 1.0, 10 bytes like a read one.
    if (record.empty())
        record = std::string("\x01\x02", 2) + NumberBytes(1.0);
    // Appends 1 + 4 + 4 bytes: 10 + 9 = 19.
    record += '\x01';
    record += NumberBytes<std::int32_t>(0);
    record += NumberBytes<std::int32_t>(0);
    return record;
}

bool IsSizeCalculationConversion(std::int32_t methodId) {
    return methodId == 258 || methodId == 259;
}

// ---- layout changes ----

bool HasMapInfoTag(const std::string& image) {
    if (image.size() < 11)
        return false;
    // The tag is the text up to the first NUL within the 10 bytes, so a field with no terminator
    // cannot run on.
    return std::string(image.data(), strnlen(image.data(), 10)) == kMapInfoTag;
}

// Whether image is a file at target - 1 that the change to target takes. A
// foreign file or one at target already is not; a tagged file at another
// version, or shorter than minSize, raises.
bool NeedsChange(const std::string& image, std::int32_t target, std::size_t minSize) {
    if (!HasMapInfoTag(image))
        return false;
    if (image.size() < kMapInfoVersionOffset + 4)
        throw EMapInfoDamaged("MAPINFO.DAT ends before its version");
    const auto version = NumberAt<std::int32_t>(image, kMapInfoVersionOffset);
    if (version == target)
        return false;
    if (version != target - 1)
        throw EMapInfoDamaged("MAPINFO.DAT is at version " + std::to_string(version) + ", not " +
                              std::to_string(target - 1));
    // minSize guarantees the bytes a step replaces or inserts at are present.
    if (image.size() < minSize)
        throw EMapInfoDamaged("MAPINFO.DAT of version " + std::to_string(version) + " holds " +
                              std::to_string(image.size()) + " bytes, fewer than its layout");
    return true;
}

void StampVersion(std::string& image, std::int32_t version) {
    // Overwrites four bytes in place; the image keeps its size.
    image.replace(kMapInfoVersionOffset, 4, NumberBytes(version));
}

// The 19 bytes of model settings at their start values.
std::string ModelSettings1022() {
    // 3 + 4 + 4 + 8 = 19 bytes.
    return std::string("\x01\x00\x00", 3) + NumberBytes<std::int32_t>(5000) +
           NumberBytes<std::int32_t>(40) + NumberBytes(0.04);
}

// What the 125-byte calculation specification adds to the 19-byte one.
std::string SizeCalculationDefaults1027() {
    // 1 + 12 * 8 + 1 + 8 = 106 bytes, and 19 + 106 = 125.
    std::string bytes = "\x01";
    for (const double value :
         {273.15, 101.325, 60.0, 0.0, 0.0, 0.0, 1.0, 2.0, 4.0, 10.0, 23.0, 58.0})
        bytes += NumberBytes(value);
    bytes += '\x01';
    bytes += NumberBytes(3.5);
    return bytes;
}

// Reads the whole file, applies change and, when it changed the bytes, writes
// them to a new file beside it that then takes its place (plat::ReplaceFile:
// no wait for the disk while the old one goes).
bool ChangeFile(const fs::path& fileName, bool (*change)(std::string&)) {
    // Falls back to the given name when no existing file resolves.
    const fs::path existing = plat::ResolveExisting(fileName).value_or(fileName);
    std::string image;
    {
        // The reading stream closes at the end of this block, before the file is replaced.
        plat::TFileStream file(existing, plat::fmOpenReadWrite);
        image.resize(static_cast<std::size_t>(file.GetSize()));
        file.ReadBuffer(image.data(), static_cast<std::int64_t>(image.size()));
    }
    // An unchanged image leaves the file untouched and makes no scratch file.
    if (!change(image))
        return false;
    fs::path scratch = existing;
    scratch += ".new";
    // A failed write removes the scratch file and rethrows, so the original stays as it was.
    try {
        plat::TFileStream file(scratch, plat::fmCreate);
        file.WriteBuffer(image.data(), static_cast<std::int64_t>(image.size()));
        file.Flush();
    } catch (...) {
        std::error_code ignored;
        fs::remove(scratch, ignored);
        throw;
    }
    if (!plat::ReplaceFile(scratch, existing)) {
        // errno is captured before fs::remove can change it.
        const std::string reason = std::strerror(errno);
        std::error_code ignored;
        fs::remove(scratch, ignored);
        throw plat::EWriteError("Cannot replace \"" + existing.string() + "\". " + reason);
    }
    return true;
}

} // namespace

void WriteFixedString(plat::TStream& stream, const std::string& text, int width) {
    // The field is width + 1 zero bytes, and at most width characters are copied, so longer text
    // is cut and the field always ends in a NUL; "MAPINFO" at width 10 gives 7 characters and 4
    // NULs.
    std::string field(static_cast<std::size_t>(width) + 1, '\0');
    text.copy(field.data(), static_cast<std::size_t>(width));
    stream.WriteBuffer(field.data(), static_cast<std::int64_t>(field.size()));
}

void WriteMemoText(plat::TStream& stream, const std::vector<std::string>& lines) {
    std::string text;
    // Lines are joined with CRLF: {"a", "b"} becomes "a\r\nb", 4 bytes.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += "\r\n";
        text += lines[i];
    }
    // An oversized memo throws rather than being cut.
    if (static_cast<std::int64_t>(text.size()) > kMaxBlockSize)
        throw plat::EWriteError("The model's memo (" + std::to_string(text.size()) +
                                " bytes) does not fit MAPINFO.DAT");
    WriteBlock(stream, text);
}

TMapInfoGaps WriteMapInfo1017(const fs::path& modelFolder, pdx::TTable& oldMap) {
    // The write order is the file layout; later steps find the blocks through the kMemoOffset
    // constants, so a change here moves them.
    plat::TFileStream file(plat::ResolveForCreate(modelFolder / kMapInfoFileName), plat::fmCreate);
    const auto int32 = [&](int column) {
        WriteNumber<std::int32_t>(file, oldMap.Fields(column).AsInteger());
    };
    const auto int16 = [&](int column) {
        WriteNumber(file, static_cast<std::int16_t>(oldMap.Fields(column).AsInteger()));
    };
    const auto uint8 = [&](int column) {
        WriteNumber(file, static_cast<std::uint8_t>(oldMap.Fields(column).AsInteger()));
    };
    const auto dateTime = [&](int column) {
        WriteNumber<double>(file, oldMap.Fields(column).AsDateTime());
    };
    const auto text = [&](int column, int width) {
        WriteFixedString(file, oldMap.Fields(column).AsString(), width);
    };

    WriteFixedString(file, kMapInfoTag, 10);
    WriteNumber<std::int32_t>(file, 1017);
    // mcMapId through mcY2 are six adjacent int32 columns.
    for (int column = mcMapId; column <= mcY2; ++column)
        int32(column);
    text(mcDesc, 45);
    int32(mcParentId);
    int16(mcMapType);
    uint8(mcLocked);
    dateTime(mcCreaDate);
    text(mcCreaBy, 10);
    dateTime(mcChaDate);
    text(mcChaBy, 10);
    dateTime(mcLockDate);
    text(mcLockBy, 10);
    text(mcLockReason, 45);
    text(mcResponsible, 45);
    int32(mcDbaseId);
    text(mcDbName, 45);
    int32(mcOrgMapId);
    text(mcOrgDesc, 45);
    dateTime(mcImpDate);
    text(mcImpBy, 10);
    int16(mcImpOrig);
    int32(mcGroupId);
    uint8(mcCalcGrid);

    WriteMemoText(file, oldMap.Fields(mcMemo).MemoLines());

    TMapInfoGaps gaps;
    const std::int64_t importSize = oldMap.Fields(mcImpBlobSize).AsInteger();
    const std::string importData = ReadBlobBlock(oldMap.Fields(mcImpBlob), importSize);
    // A gap is reported when a positive size could not be read; an empty block is written in its
    // place.
    gaps.ImportData = importSize > 0 && importData.empty();
    WriteBlock(file, importData);

    const std::int64_t specificationSize = oldMap.Fields(mcSize).AsInteger();
    const bool sizeCalculation = IsSizeCalculationConversion(oldMap.Fields(mcMethodId).AsInteger());
    // Methods 258 and 259 read exactly the old 10 bytes whatever mcSize says, and write the
    // 19-byte record, the default one if the read failed.
    const std::string specification = ReadBlobBlock(
        oldMap.Fields(mcAttrib), sizeCalculation ? kOldSizeCalculationLength : specificationSize);
    // The gap is judged by mcSize even for a converted method.
    gaps.CalcSpecification = specificationSize > 0 && specification.empty();
    WriteBlock(file, sizeCalculation ? SizeCalculationRecord(specification) : specification);
    return gaps;
}

bool ExtendMapInfoImage1022(std::string& image) {
    if (!NeedsChange(image, 1022, kMemoOffset1017))
        return false;
    // Bytes from 362 up to kMemoOffset1017 give way to the 19 settings bytes, so the memo moves to
    // wherever they end.
    image.replace(362, kMemoOffset1017 - 362, ModelSettings1022());
    StampVersion(image, 1022);
    return true;
}

bool InsertMapInfoFieldImage(std::string& image) {
    if (!NeedsChange(image, 1025, kMemoOffset1022))
        return false;
    // Four zero bytes go just before the memo, moving it 4 bytes on.
    image.insert(kMemoOffset1022, NumberBytes<std::int32_t>(0));
    StampVersion(image, 1025);
    return true;
}

bool InsertMapInfoVersionTextImage(std::string& image) {
    if (!NeedsChange(image, 1026, kMemoOffset1025))
        return false;
    // Inserts 10 bytes: the count 9, then the nine characters.
    image.insert(kMemoOffset1025, "\x09Pre ZT5.0");
    StampVersion(image, 1026);
    return true;
}

bool ConvertSizeCalculationBlock(std::string& image) {
    // minSize is 0 here; the own check instead makes sure the memo length is readable.
    if (!NeedsChange(image, 1027, 0) || image.size() < kMemoOffset1026 + 2)
        return false;
    // The three length-prefixed blocks; lengths that run past the end leave
    // the file as it is.
    std::size_t offset = kMemoOffset1026;
    // Skips the memo and import blocks, 2 + length each; with a 5-byte memo and an empty import
    // block the offset moves 7, then 2, to the specification's length.
    for (int block = 0; block < 2; ++block) {
        offset += 2 + NumberAt<std::uint16_t>(image, offset);
        if (offset + 2 > image.size())
            return false;
    }
    const std::size_t size = NumberAt<std::uint16_t>(image, offset);
    // Only an old-size specification is rewritten: its length becomes kSizeCalculationLength1027
    // and the defaults follow its bytes.
    if (size == kSizeCalculationLength) {
        if (offset + 2 + size > image.size())
            return false;
        image.replace(offset, 2,
                      NumberBytes(static_cast<std::uint16_t>(kSizeCalculationLength1027)));
        image.insert(offset + 2 + kSizeCalculationLength, SizeCalculationDefaults1027());
    } else if (size != 0 && size != kSizeCalculationLength1027) {
        throw EInvalidArgument("Unvalid size calculation parameters");
    }
    // The version is stamped even when the block needed no change.
    StampVersion(image, 1027);
    return true;
}

// Each wrapper returns false when the file was left as it was.
bool ExtendMapInfo1022(const fs::path& fileName) {
    return ChangeFile(fileName, ExtendMapInfoImage1022);
}

bool InsertMapInfoField(const fs::path& fileName) {
    return ChangeFile(fileName, InsertMapInfoFieldImage);
}

bool InsertMapInfoVersionText(const fs::path& fileName) {
    return ChangeFile(fileName, InsertMapInfoVersionTextImage);
}

bool ConvertSizeCalculationFile(const fs::path& fileName) {
    return ChangeFile(fileName, ConvertSizeCalculationBlock);
}

bool HasSizeCalculation(std::int32_t methodId) {
    // Method 1282 also counts here, though WriteMapInfo1017 converts only 258 and 259.
    return methodId == 258 || methodId == 259 || methodId == 1282;
}

} // namespace dbup50
