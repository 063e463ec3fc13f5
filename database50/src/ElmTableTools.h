// Helpers that the element tables share: tables named after the project
// folder, ranges that are cancelled however a walk ends, and inserting a row
// under the next free id.
#pragma once

#include "db50/PdxTools.h"
#include "db50/TableDatabase.h"
#include "schemas50/Schemas.h"
#include <pdx/Errors.h>
#include <pdx/Table.h>

#include <algorithm>
#include <cstdint>

namespace db50::elmtools {

// Names the closed engine table after the project folder as it is now.
inline void Prepare(pdx::TTable& table, TTableDatabase& database) {
    if (!table.Active())
        table.SetDatabaseName(database.ProjectPath());
}

// Creates the table from its schema, replacing an existing one.
inline void Recreate(pdx::TTable& table, TTableDatabase& database) {
    Prepare(table, database);
    table.Close();
    if (table.Exists())
        table.DeleteTable();
    CreateTableFromSchema(table, SchemaOf(table.TableName()));
}

inline void OpenShared(pdx::TTable& table, TTableDatabase& database) {
    Prepare(table, database);
    if (table.Active())
        return;
    table.SetExclusive(false);
    table.Open();
}

inline void Flush(pdx::TTable& table) {
    if (table.Active())
        table.FlushBuffers();
}

// Reads the table again when another process wrote it since; every open of
// it in this process sees the result.
inline void Refresh(pdx::TTable& table) {
    if (table.Active())
        table.Refresh();
}

inline void Drop(pdx::TTable& table, TTableDatabase& database) {
    table.Close();
    Prepare(table, database);
    if (table.Exists())
        table.DeleteTable();
}

// A range on the selected index from Start to End, cancelled when the guard
// goes.
class TRange {
public:
    TRange(pdx::TTable& table, const pdx::TKey& start, const pdx::TKey& end) : table_(table) {
        table.SetRange(start, end);
    }
    ~TRange() { table_.CancelRange(); }
    TRange(const TRange&) = delete;
    TRange& operator=(const TRange&) = delete;

private:
    pdx::TTable& table_;
};

// Inserts a row under the id after the table's last one (at least 1), filled
// by fill while inserting. An id that another session took in the meantime
// (key violation) makes it try the next id. Answers the id used.
template <class TFill>
std::int32_t InsertUnderNextId(pdx::TTable& table, const char* idField, TFill fill) {
    SelectIndex(table, "");
    table.CancelRange();
    std::int32_t id = 1;
    if (!table.IsEmpty()) {
        table.Last();
        id = std::max(1, table.FieldByName(idField).AsInteger() + 1);
    }
    for (;; ++id) {
        table.Insert();
        table.FieldByName(idField).SetAsInteger(id);
        fill();
        try {
            table.Post();
            return id;
        } catch (const pdx::EDBEngineError& error) {
            table.Cancel();
            if (error.ErrorCode() != pdx::errKeyViolation)
                throw;
        }
    }
}

} // namespace db50::elmtools
