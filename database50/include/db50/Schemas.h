// The schema of every Paradox table of a 5.0 project: one field record per
// field and one index record per index, primary index first, from which the
// tables are created and against which they are verified.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace db50 {

// Field-type codes of the definitions.
enum TFieldTypeCode : std::uint8_t {
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftFloat = 6,
    ftDateTime = 11,
    ftBlob = 15,
    ftMemo = 16,
};

// Index option bits of the definitions.
enum TIndexOptionBits : std::uint8_t {
    ixPrimary = 0x01,
    ixUnique = 0x02,
    ixDescending = 0x04,
    ixCaseInsensitive = 0x08,
    ixExpression = 0x10,
    ixNonMaintained = 0x20,
};

struct TFieldDefRec {
    std::uint16_t FieldNo; // position from 0
    const char* Name;      // at most 8 characters
    std::uint8_t DataType; // TFieldTypeCode
    std::uint16_t Size;    // characters of a string, bytes of a blob; else 0
    bool Required;
};

struct TIndexDefRec {
    const char* Name;     // at most 8 characters
    const char* Fields;   // field names separated by ";"
    std::uint8_t Options; // TIndexOptionBits
};

struct TTableSchema {
    const char* TableName;
    std::span<const TFieldDefRec> Fields;
    std::span<const TIndexDefRec> Indexes; // may be empty (DBID)
};

// Every 5.0 schema, in a fixed order.
std::span<const TTableSchema> AllSchemas();
// The schema named Name (as the tables are named, e.g. "MAPMET"); raises
// std::out_of_range for a name that has none.
const TTableSchema& SchemaOf(std::string_view Name);

} // namespace db50
