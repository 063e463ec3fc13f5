// Helpers that the element tables share: tables named after the project
// folder, ranges that are cancelled however a walk ends, and inserting a row
// under the next free id.
#pragma once

#include "db50/PdxTools.h"
#include "db50/Schemas.h"
#include "db50/db_abs.h"

#include <algorithm>
#include <cstdint>
#include <pdx/Errors.h>
#include <pdx/Table.h>

namespace db50::elmtools {

// Names the closed engine table after the project folder as it is now.
inline void Prepare(pdx::TTable& Table, TDataTypesbaseAbstract& Database) {
    if (!Table.Active())
        Table.SetDatabaseName(Database.ProjectPath());
}

// Creates the table from its schema, replacing an existing one.
inline void Recreate(pdx::TTable& Table, TDataTypesbaseAbstract& Database) {
    Prepare(Table, Database);
    Table.Close();
    if (Table.Exists())
        Table.DeleteTable();
    CreateTableFromSchema(Table, SchemaOf(Table.TableName()));
}

inline void OpenShared(pdx::TTable& Table, TDataTypesbaseAbstract& Database) {
    Prepare(Table, Database);
    if (Table.Active())
        return;
    Table.SetExclusive(false);
    Table.Open();
}

inline void Flush(pdx::TTable& Table) {
    if (Table.Active())
        Table.FlushBuffers();
}

// Reads the table again when another process wrote it since; every open of
// it in this process sees the result.
inline void Refresh(pdx::TTable& Table) {
    if (Table.Active())
        Table.Refresh();
}

inline void Drop(pdx::TTable& Table, TDataTypesbaseAbstract& Database) {
    Table.Close();
    Prepare(Table, Database);
    if (Table.Exists())
        Table.DeleteTable();
}

// A range on the selected index from Start to End, cancelled when the guard
// goes.
class TRange {
public:
    TRange(pdx::TTable& Table, const pdx::TKey& Start, const pdx::TKey& End) : Table(Table) {
        Table.SetRange(Start, End);
    }
    ~TRange() { Table.CancelRange(); }
    TRange(const TRange&) = delete;
    TRange& operator=(const TRange&) = delete;

private:
    pdx::TTable& Table;
};

// Inserts a row under the id after the table's last one (at least 1), filled
// by Fill while inserting. An id that another session took in the meantime
// (key violation) makes it try the next id. Answers the id used.
template <class TFill>
std::int32_t InsertUnderNextId(pdx::TTable& Table, const char* IdField, TFill Fill) {
    SelectIndex(Table, "");
    Table.CancelRange();
    std::int32_t id = 1;
    if (!Table.IsEmpty()) {
        Table.Last();
        id = std::max(1, Table.FieldByName(IdField).AsInteger() + 1);
    }
    for (;; ++id) {
        Table.Insert();
        Table.FieldByName(IdField).SetAsInteger(id);
        Fill();
        try {
            Table.Post();
            return id;
        } catch (const pdx::EDBEngineError& error) {
            Table.Cancel();
            if (error.ErrorCode() != pdx::errKeyViolation)
                throw;
        }
    }
}

} // namespace db50::elmtools
