// Table work the later steps share: a new table whose files take another
// letter case than its catalogue name, rows copied by position and tables
// the step cannot do without.
#pragma once

#include "dbup/Db_UpdUtils.h"
#include <pdx/DataFile.h>
#include <pdx/RowAppend.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dbup50 {

// NewTableAt of catalogueName whose files are named finalName ("Attribs").
TNewTable NewTableNamed(const std::string& catalogueName, const std::string& finalName,
                        std::int32_t version);
// Every row of Old in key order into New, field by field by position below
// the smaller field count (CopyRowsByPosition).
void CopyRows(pdx::TTable& oldTable, pdx::TTable& newTable);
// Every row of source from its first in its current order into a new row of
// destination, field by field by position below count (CopyFieldValue, or
// CopyBlobValue for a blob), with a progress tick per row.
void CopyRowsByPosition(pdx::TTable& source, pdx::TTable& destination, int count);
// Copies the current record of source, the fields copy covers, into
// destination's record being edited, as CopyFieldValue sets each of them.
void CopyRecordFields(pdx::TStoredFieldCopy& copy, pdx::TTable& source, pdx::TTable& destination);
// CopyRowsByPosition of the rows keep answers true for, given the record's
// bytes as pdx::TRecordView::Bytes lays them out; after() follows each row
// of source, copied or not. The engine appends the rows when every field
// goes over as its stored bytes or as a blob of its own type
// (pdx::TRowAppend); otherwise they go field by field.
template <class TKeep, class TAfter>
void CopyRowsWhere(pdx::TTable& source, pdx::TTable& destination, int count, TKeep keep,
                   TAfter after) {
    pdx::TRowAppend append(source, destination, pdx::TRowAppend::ByPosition(count));
    if (append.Covers()) {
        append.AppendWhere(keep, after);
        return;
    }
    pdx::TStoredFieldCopy copy(source, destination, count);
    for (source.First(); !source.Eof(); source.Next()) {
        if (keep(pdx::TRecordView(source).Bytes())) {
            destination.Append();
            CopyRecordFields(copy, source, destination);
            destination.Post();
        }
        after();
    }
}
// The first Count fields of table's current row as integers (null as 0),
// read through one view of the row.
template <std::size_t Count> std::array<std::int32_t, Count> ReadIntegers(pdx::TTable& table) {
    const pdx::TRecordView row(table);
    std::array<std::int32_t, Count> values{};
    for (std::size_t i = 0; i < Count; ++i)
        values[i] = row.AsInteger(table.Fields(static_cast<int>(i)));
    return values;
}
// A new row of table whose first Count fields are values, posted.
template <std::size_t Count>
void InsertIntegers(pdx::TTable& table, const std::array<std::int32_t, Count>& values) {
    table.Insert();
    for (std::size_t i = 0; i < Count; ++i)
        table.Fields(static_cast<int>(i)).SetAsInteger(values[i]);
    table.Post();
}
// Whether the first count fields of table are short, long or auto-increment
// integers.
bool HasIntegerFields(const pdx::TTable& table, std::size_t count);
// The positions below count where source's field and destination's are of
// one type: their stored bytes are their integer value on both sides.
std::vector<pdx::TRowAppend::TPair> SameTypePairs(const pdx::TTable& source,
                                                  const pdx::TTable& destination, int count);
// Calls visit(i) for each i below Count, i a compile-time constant: a loop
// over a row's few fields written out, as a walk runs it for every row.
template <std::size_t Count, class TVisit> void ForEachIndex(TVisit&& visit) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (visit(std::integral_constant<std::size_t, I>{}), ...);
    }
    (std::make_index_sequence<Count>{});
}
// Where an integer field lies in a record and how it is stored, for walks
// that read it from row after row.
struct TIntegerPlace {
    const pdx::TFieldDesc* Field = nullptr;
    std::uint32_t Offset = 0;
    pdx::TFieldType Type = pdx::TFieldType::Long;

    static TIntegerPlace Of(const pdx::TFieldDesc& field) {
        return {&field, field.Offset, field.Type};
    }
    // As StoredInteger; a long, the most common, without a look at the
    // field's description.
    bool Read(const std::uint8_t* record, std::int32_t& value) const {
        if (Type == pdx::TFieldType::Long)
            return pdx::DecodeLong(record + Offset, value);
        return StoredInteger(*Field, record, value);
    }
};
// Every row of source from its first into a new row of destination, its
// first Count fields as integers: the first Read of them read as
// ReadIntegers reads them (the others 0), handed to change(row) to alter,
// and all Count set as InsertIntegers sets them; after() follows each row.
// Where those fields are integers on both sides, the engine appends the
// rows (pdx::TRowAppend): fields of one type on both sides go over as
// stored and are set again only where change altered them or they read
// blank (they become 0); the others are set.
template <std::size_t Count, std::size_t Read = Count, class TChange, class TAfter>
void CopyIntegerRows(pdx::TTable& source, pdx::TTable& destination, TChange change, TAfter after) {
    static_assert(Read <= Count);
    if (HasIntegerFields(source, Read) && HasIntegerFields(destination, Count)) {
        const std::vector<pdx::TRowAppend::TPair> pairs =
            SameTypePairs(source, destination, static_cast<int>(Read));
        std::array<bool, Count> unstored;
        unstored.fill(true);
        for (const pdx::TRowAppend::TPair& pair : pairs)
            unstored[static_cast<std::size_t>(pair.To)] = false;
        pdx::TRowAppend append(source, destination, pairs);
        if (append.Covers()) {
            // The places of the fields read, taken out of the header once:
            // the walk reads them from locals rather than through the
            // header's fields at every row.
            std::array<TIntegerPlace, Read> places;
            for (std::size_t i = 0; i < Read; ++i)
                places[i] = TIntegerPlace::Of(source.Header().Fields[i]);
            source.First();
            // A field is set where it was not stored, changed or read blank:
            // whether it was blank comes with its value in one decoding.
            append.AppendChanged([](const std::uint8_t*) { return true; },
                                 [&](const std::uint8_t* record, pdx::TRowEdit& edit) {
                                     std::array<std::int32_t, Count> row{};
                                     std::array<bool, Count> set = unstored;
                                     ForEachIndex<Read>([&](auto i) {
                                         set[i] = !places[i].Read(record, row[i]) || set[i];
                                     });
                                     const std::array<std::int32_t, Count> read = row;
                                     change(row);
                                     ForEachIndex<Count>([&](auto i) {
                                         if (set[i] || row[i] != read[i])
                                             edit.SetInteger(static_cast<int>(i), row[i]);
                                     });
                                 },
                                 after);
            return;
        }
    }
    for (source.First(); !source.Eof(); source.Next()) {
        const std::array<std::int32_t, Read> read = ReadIntegers<Read>(source);
        std::array<std::int32_t, Count> row{};
        std::copy(read.begin(), read.end(), row.begin());
        change(row);
        InsertIntegers(destination, row);
        after();
    }
}
// The open table name of the list; a missing one fails the step.
pdx::TTable& RequireTable(TTableList& tables, const std::string& name);

} // namespace dbup50
