// The engine's table cursor and local SQL query as data sets of a data-bound
// grid. Labels are the field names; a field's text is its stored text as the
// engine gives it (Windows-1252 converted to UTF-8), a memo its whole text and
// other blobs "(BLOB)"; a blank field is empty.
#pragma once

#include "qarn/L_GridCopy.h"
#include <pdx/Table.h>
#include <psql/Query.h>

namespace qarn {

class TTableDataSet : public TGridDataSet {
public:
    // Reads table, which must be open.
    explicit TTableDataSet(pdx::TTable& table) : table_(table) {}
    void First() override { table_.First(); }
    bool Eof() const override { return table_.Eof(); }
    void Next() override { table_.Next(); }
    int FieldCount() const override { return table_.FieldCount(); }
    std::string DisplayLabel(int field) const override;
    std::string DisplayText(int field) const override;

private:
    pdx::TTable& table_;
};

// A query is read forward only: First runs it again.
class TQueryDataSet : public TGridDataSet {
public:
    // Reads query, which must be open.
    explicit TQueryDataSet(psql::TQuery& query) : query_(query) {}
    void First() override;
    bool Eof() const override { return query_.Eof(); }
    void Next() override { query_.Next(); }
    int FieldCount() const override { return query_.FieldCount(); }
    std::string DisplayLabel(int field) const override;
    std::string DisplayText(int field) const override;

private:
    psql::TQuery& query_;
};

} // namespace qarn
