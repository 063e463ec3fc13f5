// The table toolkit of the database libraries: tables described once as
// constant field and index definition records, created from them, tested for
// existence, and indexes selected with regeneration of an out-of-date index.
#pragma once

#include <pdx/Table.h>

#include <cstdint>
#include <span>
#include <string>

namespace pdx {

// Field-type codes of the definition records (the class library's codes).
enum TFieldTypeCode : std::uint8_t {
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftWord = 4,
    ftBoolean = 5,
    ftFloat = 6,
    ftCurrency = 7,
    ftBCD = 8,
    ftDate = 9,
    ftTime = 10,
    ftDateTime = 11,
    ftBytes = 12,
    ftAutoInc = 14,
    ftBlob = 15,
    ftMemo = 16,
    ftGraphic = 17,
    ftFmtMemo = 18,
};

struct TFieldDefRec {
    std::uint16_t FieldNo; // position from 0
    const char* Name;      // at most 8 characters
    std::uint8_t DataType; // TFieldTypeCode
    std::uint16_t Size;    // characters of a string, bytes of a blob kept in the record; else 0
    bool Required;
};

struct TIndexDefRec {
    const char* Name;     // at most 8 characters
    const char* Fields;   // field names separated by ";"
    std::uint8_t Options; // TIndexOption bits
};

// The Paradox field a definition record makes; a blob's in-record size is
// held to the format's 240 bytes.
TFieldDef FieldDefFromRec(const TFieldDefRec& rec);

// Creates the table that table names (folder and name set) from the records:
// level 7. A field record whose FieldNo lies outside 0..last index is skipped.
// Raises the engine's error unchanged.
void CreateTableFromDefs(TTable& table, std::span<const TFieldDefRec> fields,
                         std::span<const TIndexDefRec> indexes);

// True when the table exists and opens; it is closed again. A missing file or
// path (codes 11010, 11011) answers false; any other engine error is raised.
bool TableExists(TTable& table);

// What SelectIndex shows while it regenerates an index: the busy cursor, the
// status text and, when that fails, a message string.
class TSelectIndexUi {
public:
    virtual ~TSelectIndexUi() = default;
    virtual void BeginBusy() = 0;
    virtual void EndBusy() = 0;
    virtual std::string GetStatusText() = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void ShowMessage(const std::string& messageString) = 0;
};

// Selects the index indexName ("" = primary) of the open table. An index that
// is out of date (12034) is regenerated under "Regenerating Index..." and then
// selected; when regenerating fails the message "3|Repair Project|OK||Regerating
// indexes failed. Please perform project Verify and repair." is shown and the
// operation ends with plat::EAbort. Any other engine error is raised, so that
// a caller never goes on with the previous index.
void SelectIndex(TTable& table, const std::string& indexName, TSelectIndexUi& ui);

} // namespace pdx
