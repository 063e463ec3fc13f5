// The Paradox file format: field types, the table header and the encodings of
// field values inside a record. Numbers in records are stored big-endian with
// the sign bit flipped so that bytewise comparison sorts them; a field whose
// bytes are all zero is blank (null), which is distinct from zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace pdx {

enum class TFieldType : std::uint8_t {
    Alpha = 0x01,
    Date = 0x02,
    Short = 0x03,
    Long = 0x04,
    Money = 0x05,
    Number = 0x06,
    Logical = 0x09,
    Memo = 0x0C,
    Blob = 0x0D,
    FmtMemo = 0x0E,
    OLE = 0x0F,
    Graphic = 0x10,
    Time = 0x14,
    Timestamp = 0x15,
    AutoInc = 0x16,
    BCD = 0x17,
    Bytes = 0x18,
};

// True for the type codes a table may hold.
bool IsKnownFieldType(std::uint8_t code);
// True for memo, binary, formatted memo, OLE and graphic fields. Inline:
// every read of a field as text asks it.
inline bool IsBlobType(TFieldType type) {
    return type == TFieldType::Memo || type == TFieldType::Blob || type == TFieldType::FmtMemo ||
           type == TFieldType::OLE || type == TFieldType::Graphic;
}
// The bytes a field of a type takes in a record when every field of the type
// takes the same (a number, date, time, logical, BCD); 0 for alpha, bytes and
// blob fields, whose size the table defines.
std::uint16_t FixedFieldSize(TFieldType type);
// The letter the engine shows for a type ("A", "N", "$", "M", ...).
char FieldTypeLetter(TFieldType type);

// File types as stored in the header.
enum class TFileType : std::uint8_t {
    KeyedData = 0,        // .DB with a primary key
    PrimaryIndex = 1,     // .PX
    UnkeyedData = 2,      // .DB without a key
    NonIncSecondary = 3,  // .Xnn, single field, not maintained
    SecondaryIndex = 4,   // .Ynn / .YGn
    IncSecondary = 5,     // .Xnn, single field, maintained
    NonIncSecondaryG = 6, // .XGn, not maintained
    SecondaryIndexG = 7,  // .YGn
    IncSecondaryG = 8,    // .XGn, maintained (case: TTableHeader::IndexFlags)
};

// Bits of TTableHeader::IndexFlags, as the original engine sets them.
inline constexpr std::uint8_t kIndexCaseInsensitive = 0x01; // keys stored in capitals
inline constexpr std::uint8_t kIndexDescending = 0x10;

struct TFieldDesc {
    std::string Name; // in the table's code page
    TFieldType Type;
    std::uint16_t Size;     // bytes in the record
    std::uint16_t Decimals; // BCD only: digits after the decimal point
    std::uint32_t Offset;   // position in the record
};

// What the header of a .DB (or index) file says.
struct TTableHeader {
    std::uint16_t RecordSize = 0;
    std::uint16_t HeaderSize = 0;
    TFileType FileType = TFileType::UnkeyedData;
    std::uint32_t BlockSize = 0; // bytes
    std::uint32_t RecordCount = 0;
    std::uint16_t UsedBlocks = 0; // "next block" counter
    std::uint16_t FileBlocks = 0;
    std::uint16_t FirstBlock = 0;
    std::uint16_t LastBlock = 0;
    std::uint8_t IndexFieldNumber = 0; // secondary index files
    // Secondary index files (.XGn): how the index orders its keys.
    std::uint8_t IndexFlags = 0;
    std::uint16_t IndexRoot = 0;  // index files: root block
    std::uint8_t IndexLevels = 0; // index files: levels of the tree
    std::uint16_t KeyFieldCount = 0;
    std::uint32_t Encryption = 0; // non-zero: password protected
    std::uint8_t SortOrder = 0;
    std::uint8_t FileVersionId = 0; // 3..12
    std::int32_t AutoInc = 0;       // last value handed out
    std::uint16_t CodePage = 0;     // 0 when the file does not say
    std::uint8_t WriteProtected = 0;
    // The structure's stamp (levels 4 and up): a change counter, a time and
    // the next field id. The validity file repeats them, so a table keeps
    // them while only its data changes.
    std::uint8_t ChangeCount = 0;
    std::uint32_t StampTime = 0;
    std::uint16_t NextFieldId = 0;
    std::string TableName;
    std::string SortOrderName;
    std::string IndexName; // secondary-index files: the index's name
    // Data and secondary-index files: a number per field (in a secondary
    // index, the table's field number for its own key fields, else the
    // field's own position).
    std::vector<std::uint16_t> FieldNumbers;
    std::vector<TFieldDesc> Fields;

    bool IsKeyed() const { return FileType == TFileType::KeyedData; }
    // 3, 4, 5 or 7 as the engine names table levels.
    int Level() const;
    // Version number as 30, 35, 40, 50 or 70.
    int Version() const;
    // Index of the field named name (exact, then case-insensitive), or -1.
    int FieldIndex(std::string_view name) const;
};

// ---- value encodings --------------------------------------------------------

inline constexpr double kDateDelta = 693594.0; // days from 0001-01-01 (day 1) to 1899-12-30
inline constexpr double kMSecsPerDay = 86400000.0;

bool IsBlank(const std::uint8_t* data, std::size_t size);

// Decoders answer false for a blank field and leave the value untouched.
// The two integer ones are read for nearly every field of every row read,
// so they are defined here, to be inlined.
inline bool DecodeShort(const std::uint8_t* data, std::int16_t& value) {
    if (data[0] == 0 && data[1] == 0)
        return false;
    value = static_cast<std::int16_t>(((data[0] << 8) | data[1]) ^ 0x8000);
    return true;
}
inline bool DecodeLong(const std::uint8_t* data, std::int32_t& value) {
    const std::uint32_t raw = (static_cast<std::uint32_t>(data[0]) << 24) |
                              (static_cast<std::uint32_t>(data[1]) << 16) |
                              (static_cast<std::uint32_t>(data[2]) << 8) | data[3];
    if (raw == 0)
        return false;
    value = static_cast<std::int32_t>(raw ^ 0x80000000u);
    return true;
}
bool DecodeDouble(const std::uint8_t* data, double& value);
bool DecodeLogical(const std::uint8_t* data, bool& value);
// BCD: the value as text ("-13.123457") with decimals digits after the point.
bool DecodeBcd(const std::uint8_t* data, std::uint16_t decimals, std::string& text);
// Alpha: bytes up to the first NUL; blank when the first byte is NUL.
bool DecodeAlpha(const std::uint8_t* data, std::size_t size, std::string& value);
// The same bytes, where they lie.
inline std::string_view AlphaText(const std::uint8_t* data, std::size_t size) {
    const void* nul = std::memchr(data, 0, size);
    return {reinterpret_cast<const char*>(data),
            nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data) : size};
}

// The integer encoders are inline too: every integer set and every index
// entry written passes them.
inline void EncodeShort(std::uint8_t* data, std::int16_t value) {
    const auto raw = static_cast<std::uint16_t>(static_cast<std::uint16_t>(value) ^ 0x8000u);
    data[0] = static_cast<std::uint8_t>(raw >> 8);
    data[1] = static_cast<std::uint8_t>(raw);
}
inline void EncodeLong(std::uint8_t* data, std::int32_t value) {
    const std::uint32_t raw = static_cast<std::uint32_t>(value) ^ 0x80000000u;
    data[0] = static_cast<std::uint8_t>(raw >> 24);
    data[1] = static_cast<std::uint8_t>(raw >> 16);
    data[2] = static_cast<std::uint8_t>(raw >> 8);
    data[3] = static_cast<std::uint8_t>(raw);
}
void EncodeDouble(std::uint8_t* data, double value);
void EncodeLogical(std::uint8_t* data, bool value);
// Encodes a decimal text with decimals digits after the point; answers false
// when the text is not a number that fits 32 digits.
bool EncodeBcd(std::uint8_t* data, std::uint16_t decimals, std::string_view text);
void EncodeAlpha(std::uint8_t* data, std::size_t size, std::string_view value);

// Date fields hold days with 0001-01-01 as day 1, time fields milliseconds
// since midnight, timestamps milliseconds since day 0 of the date count. The
// system works with date-time doubles: days since 1899-12-30.
double DateToDateTime(std::int32_t days);
double TimeToDateTime(std::int32_t msecs);
double TimestampToDateTime(double msecs);
std::int32_t DateTimeToDate(double dateTime);
std::int32_t DateTimeToTime(double dateTime);
double DateTimeToTimestamp(double dateTime);

// Little-endian helpers for headers and block links.
inline std::uint16_t GetU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::int16_t GetI16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(GetU16(p));
}
inline std::uint32_t GetU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void PutU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace pdx
