// Opens a Paradox table read-only and reads all of it: every field and blob of
// every record in every index's order, both ways. A table that is damaged
// raises the engine's error; anything else that goes wrong is a fault. And
// deletes a table through the engine, as the fuzz targets do after an input.
#pragma once

#include <pdx/Errors.h>
#include <pdx/Table.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace ztsupport {

// Whether a field of type reads as an integer without a range to fail.
inline bool HoldsInteger(pdx::TFieldType type) {
    switch (type) {
    case pdx::TFieldType::Short:
    case pdx::TFieldType::Long:
    case pdx::TFieldType::AutoInc:
    case pdx::TFieldType::Logical:
    case pdx::TFieldType::Date:
    case pdx::TFieldType::Time:
        return true;
    default:
        return false;
    }
}

// Every field; the integer fields also through a view of the record, which
// must read what the field itself reads, and BCD fields also as numbers.
inline void ReadCurrentRecord(pdx::TTable& table) {
    const pdx::TRecordView record(table);
    for (int f = 0; f < table.FieldCount(); ++f) {
        pdx::TField field = table.Fields(f);
        if (pdx::IsBlobType(field.DataType()))
            field.AsBlob();
        else if (field.DataType() != pdx::TFieldType::Bytes)
            field.AsString();
        if (HoldsInteger(field.DataType()) && record.AsInteger(field) != field.AsInteger())
            throw std::logic_error("A record view read another value than its field");
        // A BCD value read as a number is worked out from its digits where
        // that is exact: it must be its text as strtod reads it.
        if (field.DataType() == pdx::TFieldType::BCD) {
            const std::string text = field.AsString();
            if (field.AsFloat() != (text.empty() ? 0.0 : std::strtod(text.c_str(), nullptr)))
                throw std::logic_error("A BCD value read as a number is not its text's");
        }
    }
}

// Answers the number of records met in the primary order.
inline std::int64_t WalkTable(const std::filesystem::path& folder, const std::string& name) {
    pdx::TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.SetReadOnly(true);
    table.Open();
    table.Validity();
    std::int64_t primaryCount = 0;
    for (const pdx::TIndexDef& index : table.IndexDefinitions()) {
        try {
            table.SetIndexName(index.Name);
        } catch (const pdx::EDBEngineError&) {
            continue; // an index out of date is refused; the others still read
        }
        std::int64_t count = 0;
        for (table.First(); !table.Eof(); table.Next(), ++count)
            ReadCurrentRecord(table);
        for (table.Last(); !table.Bof(); table.Prior())
            ReadCurrentRecord(table);
        if (index.Name.empty() || primaryCount == 0)
            primaryCount = count;
    }
    table.Close();
    return primaryCount;
}

// Deletes table name of folder through the engine, so that no store kept
// after one input stands for the next input's files of that name; a table
// the engine cannot delete (damaged, or never made) is left to the
// emptying of the folder.
inline void DeleteTableIfAny(const std::filesystem::path& folder, const std::string& name) {
    try {
        pdx::TTable table;
        table.SetDatabaseName(folder);
        table.SetTableName(name);
        table.DeleteTable();
    } catch (const pdx::EDBEngineError&) {
    }
}

} // namespace ztsupport
