// Local SQL over the Paradox tables of a folder, as the system's code runs it:
// the text added line by line, named integer parameters, Open and walk the
// rows with fields by name, or ExecSQL. Every table of the folder named in the
// statement is a SQLite virtual table whose cursors are engine cursors, so a
// query sees what this process has posted, also in tables it holds open
// exclusively. Without ORDER BY the rows come in the primary-key order of the
// first table in FROM (tables are joined in the order they are listed, the
// first walked whole, the others through their indexes): equality on a
// column of a later table becomes a range on an index that starts with that
// column, one the engine makes in memory for the process when the table has
// none (it is never written). Comparisons of a column with a value (on a
// later table, with a value written in the statement) are tested on each
// stored record before the row reaches SQL. DELETE goes through the engine;
// other changes are refused.
#pragma once

#include <pdx/Table.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {
class TStream;
}

namespace psql {

class TQuery;

// A field of the current row of an open query.
class TQueryField {
public:
    TQueryField(const TQuery& query, int index) : query_(&query), index_(index) {}
    std::string FieldName() const;
    // The type of the table field the column comes from; a computed column
    // answers by its value (Long, Number, Alpha or Blob).
    pdx::TFieldType DataType() const;
    bool IsNull() const;
    std::int32_t AsInteger() const;
    double AsFloat() const;
    double AsDateTime() const { return AsFloat(); }
    bool AsBoolean() const { return AsInteger() != 0; }
    // Text as its stored bytes; memo and blob contents whole.
    std::string AsString() const;
    void SaveToStream(plat::TStream& stream) const;

private:
    const TQuery* query_;
    int index_;
};

class TQuery {
public:
    TQuery();
    ~TQuery();
    TQuery(const TQuery&) = delete;
    TQuery& operator=(const TQuery&) = delete;

    void SetDatabaseName(const std::filesystem::path& folder) { folder_ = folder; }
    // The statement's lines; Add appends one.
    std::vector<std::string>& SQL() { return sql_; }
    void Add(const std::string& line) { sql_.push_back(line); }
    // Sets the integer value of the query parameter ":" + name.
    void SetParam(const std::string& name, std::int64_t value);

    void Open();
    void Close();
    bool Active() const;
    bool Eof() const { return eof_; }
    void Next();
    int FieldCount() const;
    TQueryField Fields(int index) const;
    TQueryField FieldByName(std::string_view name) const;

    // Runs a statement that answers no rows (DELETE); answers the rows it changed.
    int ExecSQL();

private:
    friend class TQueryField;
    struct TState;
    void Prepare();
    void Step();

    std::filesystem::path folder_;
    std::vector<std::string> sql_;
    std::vector<std::pair<std::string, std::int64_t>> params_;
    std::unique_ptr<TState> state_;
    bool eof_ = true;
};

// Copies rows between tables: Copy makes the destination afresh with the
// source's structure (and primary key) and copies every row; Append adds the
// source's rows (within its range, in its index order) to the existing
// destination, each destination field taking the source field its mapping
// names ("DEST=SOURCE", or a bare name for the same name on both sides;
// without mappings, fields of the same name).
enum class TBatchMode { Copy, Append };

class TBatchMove {
public:
    TBatchMove(pdx::TTable& source, pdx::TTable& destination, TBatchMode mode)
        : source_(source), destination_(destination), mode_(mode) {}
    std::vector<std::string>& Mappings() { return mappings_; }
    // Answers the number of rows moved.
    std::int64_t Execute();

private:
    pdx::TTable& source_;
    pdx::TTable& destination_;
    TBatchMode mode_;
    std::vector<std::string> mappings_;
};

} // namespace psql
