#include <pdx/DataFile.h>
#include <pdx/Errors.h>
#include <pdx/RowAppend.h>
#include <plat/DynLib.h>
#include <plat/Files.h>
#include <plat/Stream.h>
#include <psql/Query.h>

#include <sqlite3.h>

#include <cstring>
#include <exception>

namespace psql {

namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t errQuery = 0x2E01; // the engine's query error category

// SQLite, loaded when the first query runs: a program that runs none (a
// conversion) does not pay the loader's binding of it.
class TSqlLibrary {
public:
    decltype(&::sqlite3_bind_int64) BindInt64 = nullptr;
    decltype(&::sqlite3_bind_parameter_index) BindParameterIndex = nullptr;
    decltype(&::sqlite3_changes) Changes = nullptr;
    decltype(&::sqlite3_close) Close = nullptr;
    decltype(&::sqlite3_column_blob) ColumnBlob = nullptr;
    decltype(&::sqlite3_column_bytes) ColumnBytes = nullptr;
    decltype(&::sqlite3_column_count) ColumnCount = nullptr;
    decltype(&::sqlite3_column_double) ColumnDouble = nullptr;
    decltype(&::sqlite3_column_int64) ColumnInt64 = nullptr;
    decltype(&::sqlite3_column_name) ColumnName = nullptr;
    decltype(&::sqlite3_column_origin_name) ColumnOriginName = nullptr;
    decltype(&::sqlite3_column_table_name) ColumnTableName = nullptr;
    decltype(&::sqlite3_column_text) ColumnText = nullptr;
    decltype(&::sqlite3_column_type) ColumnType = nullptr;
    decltype(&::sqlite3_create_module) CreateModule = nullptr;
    decltype(&::sqlite3_declare_vtab) DeclareVtab = nullptr;
    decltype(&::sqlite3_errmsg) Errmsg = nullptr;
    decltype(&::sqlite3_exec) Exec = nullptr;
    decltype(&::sqlite3_finalize) Finalize = nullptr;
    decltype(&::sqlite3_free) Free = nullptr;
    decltype(&::sqlite3_mprintf) Mprintf = nullptr;
    decltype(&::sqlite3_open) Open = nullptr;
    decltype(&::sqlite3_prepare_v2) PrepareV2 = nullptr;
    decltype(&::sqlite3_result_blob) ResultBlob = nullptr;
    decltype(&::sqlite3_result_double) ResultDouble = nullptr;
    decltype(&::sqlite3_result_int64) ResultInt64 = nullptr;
    decltype(&::sqlite3_result_null) ResultNull = nullptr;
    decltype(&::sqlite3_result_text) ResultText = nullptr;
    decltype(&::sqlite3_step) Step = nullptr;
    decltype(&::sqlite3_value_bytes) ValueBytes = nullptr;
    decltype(&::sqlite3_value_double) ValueDouble = nullptr;
    decltype(&::sqlite3_value_int64) ValueInt64 = nullptr;
    decltype(&::sqlite3_value_text) ValueText = nullptr;
    decltype(&::sqlite3_value_type) ValueType = nullptr;
    decltype(&::sqlite3_vtab_collation) VtabCollation = nullptr;
    decltype(&::sqlite3_vtab_in) VtabIn = nullptr;
    decltype(&::sqlite3_vtab_rhs_value) VtabRhsValue = nullptr;

    TSqlLibrary() {
        if (!library_.LoadInstalled(ZT_SQLITE_SONAME))
            pdx::RaiseEngineError(errQuery,
                                  "Cannot load the local SQL engine: " + library_.LastError());
        Bind(BindInt64, "sqlite3_bind_int64");
        Bind(BindParameterIndex, "sqlite3_bind_parameter_index");
        Bind(Changes, "sqlite3_changes");
        Bind(Close, "sqlite3_close");
        Bind(ColumnBlob, "sqlite3_column_blob");
        Bind(ColumnBytes, "sqlite3_column_bytes");
        Bind(ColumnCount, "sqlite3_column_count");
        Bind(ColumnDouble, "sqlite3_column_double");
        Bind(ColumnInt64, "sqlite3_column_int64");
        Bind(ColumnName, "sqlite3_column_name");
        Bind(ColumnOriginName, "sqlite3_column_origin_name");
        Bind(ColumnTableName, "sqlite3_column_table_name");
        Bind(ColumnText, "sqlite3_column_text");
        Bind(ColumnType, "sqlite3_column_type");
        Bind(CreateModule, "sqlite3_create_module");
        Bind(DeclareVtab, "sqlite3_declare_vtab");
        Bind(Errmsg, "sqlite3_errmsg");
        Bind(Exec, "sqlite3_exec");
        Bind(Finalize, "sqlite3_finalize");
        Bind(Free, "sqlite3_free");
        Bind(Mprintf, "sqlite3_mprintf");
        Bind(Open, "sqlite3_open");
        Bind(PrepareV2, "sqlite3_prepare_v2");
        Bind(ResultBlob, "sqlite3_result_blob");
        Bind(ResultDouble, "sqlite3_result_double");
        Bind(ResultInt64, "sqlite3_result_int64");
        Bind(ResultNull, "sqlite3_result_null");
        Bind(ResultText, "sqlite3_result_text");
        Bind(Step, "sqlite3_step");
        Bind(ValueBytes, "sqlite3_value_bytes");
        Bind(ValueDouble, "sqlite3_value_double");
        Bind(ValueInt64, "sqlite3_value_int64");
        Bind(ValueText, "sqlite3_value_text");
        Bind(ValueType, "sqlite3_value_type");
        Bind(VtabCollation, "sqlite3_vtab_collation");
        Bind(VtabIn, "sqlite3_vtab_in");
        Bind(VtabRhsValue, "sqlite3_vtab_rhs_value");
    }

private:
    template <typename F> void Bind(F& function, const char* name) {
        if (!library_.Bind(function, name))
            pdx::RaiseEngineError(errQuery, std::string("The local SQL engine has no ") + name);
    }

    plat::TDynLib library_;
};

// The library, loaded on the first call; a failed load is tried again at the
// next call.
const TSqlLibrary& Sql() {
    static const TSqlLibrary library;
    return library;
}

// What the virtual tables of one query share: the folder and the first
// engine error raised inside a callback, raised again to the caller.
struct TContext {
    const TSqlLibrary* Library = nullptr; // Sql(), without its guard on every call
    fs::path Folder;
    std::exception_ptr Error;
    std::vector<std::pair<std::string, pdx::TTableHeader>> Headers; // of the tables in use
    std::string FirstTable; // the first table of the FROM list
    // The statement is a DELETE: SQLite removes the rows it finds in the
    // order of their ids, whatever order it finds them in.
    bool Deleting = false;
    // Every move of a cursor takes the next stamp; the values a cursor kept
    // stand for its row as long as the stamp does. Rows stamped at or below
    // Settled may have changed since they were read: the program ran between
    // two steps of the statement, or the statement deleted a row.
    std::uint64_t Clock = 0;
    std::uint64_t Settled = 0;
};

// The first table named after the statement's first FROM.
std::string FirstTableOf(const std::string& sql) {
    auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::size_t at = std::string::npos;
    for (std::size_t i = 0; i + 4 <= sql.size(); ++i) {
        bool match = true;
        for (std::size_t k = 0; k < 4 && match; ++k)
            match = std::toupper(static_cast<unsigned char>(sql[i + k])) == "FROM"[k];
        if (match && (i == 0 || !isWord(sql[i - 1])) &&
            (i + 4 == sql.size() || !isWord(sql[i + 4]))) {
            at = i;
            break;
        }
    }
    if (at == std::string::npos)
        return {};
    std::size_t i = at + 4;
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i])))
        ++i;
    std::string name;
    if (i < sql.size() && sql[i] == '"') {
        std::size_t end = sql.find('"', i + 1);
        name = sql.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
    } else {
        while (i < sql.size() && (isWord(sql[i]) || sql[i] == '.'))
            name += sql[i++];
    }
    return name;
}

struct TVirtualTable : sqlite3_vtab {
    TContext* Context = nullptr;
    std::string TableName;
    std::unique_ptr<pdx::TTable> Schema; // kept open for its structure and indexes
};

// How a column's value goes to SQLite, from the type of its field.
enum class TColumnKind : std::uint8_t { Text, Integer, Blob, Bytes, DateTime, Float };

TColumnKind ColumnKind(pdx::TFieldType type) {
    switch (type) {
    case pdx::TFieldType::Alpha:
    case pdx::TFieldType::Memo:
    case pdx::TFieldType::FmtMemo:
        return TColumnKind::Text;
    case pdx::TFieldType::Short:
    case pdx::TFieldType::Long:
    case pdx::TFieldType::AutoInc:
    case pdx::TFieldType::Logical:
        return TColumnKind::Integer;
    case pdx::TFieldType::Blob:
    case pdx::TFieldType::OLE:
    case pdx::TFieldType::Graphic:
        return TColumnKind::Blob;
    case pdx::TFieldType::Bytes:
        return TColumnKind::Bytes;
    case pdx::TFieldType::Date:
    case pdx::TFieldType::Time:
    case pdx::TFieldType::Timestamp:
        return TColumnKind::DateTime;
    default:
        return TColumnKind::Float;
    }
}

// The value of a blob, memo or date-time column in the row its cursor stood
// on at stamp Row (0: none read yet). SQLite asks an outer table of a join
// for the same columns at every row of the inner one: these are read from
// the engine once per row. Other columns are decoded from the record's bytes
// at every ask.
struct TColumnValue {
    std::uint64_t Row = 0;
    TColumnKind Kind = TColumnKind::Integer; // from the column's field
    bool Null = true;
    double Float = 0;  // a date-time
    std::string Bytes; // memo text or blob
};

// A comparison of a column with a value that SQLite passed down, tested on
// each row's stored bytes before the row reaches SQLite, so that a row it
// fails costs no column read and no step of the statement. A row passes
// when the comparison holds in SQL; SQLite tests every constraint again on
// the rows that pass. Only comparisons whose outcome the test knows exactly
// are made: a number column with a number, an alpha column with text
// compared byte by byte. A blank field is NULL, which meets no comparison.
enum class TTestOp : std::uint8_t { Eq, Lt, Le, Gt, Ge };

struct TRowTest {
    int Column = 0;
    TTestOp Op = TTestOp::Eq;
    TColumnKind Kind = TColumnKind::Integer; // of the column: Integer, Float or Text
    bool FloatValue = false;                 // a number column: the value is a double
    std::int64_t Integer = 0;                // the value, as SQLite holds it
    double Float = 0;
    std::string Text;
};

struct TVirtualCursor : sqlite3_vtab_cursor {
    std::unique_ptr<pdx::TTable> Table;
    std::vector<TColumnValue> Values; // one for each column
    std::vector<TRowTest> Tests;      // of the present filter
    std::uint64_t Row = 0;            // the stamp of the row the cursor stands on
};

// The letter of each comparison in the plan BestIndex hands to Filter.
constexpr char kTestLetters[] = "=<{>}";

bool Holds(TTestOp op, int order) {
    switch (op) {
    case TTestOp::Eq:
        return order == 0;
    case TTestOp::Lt:
        return order < 0;
    case TTestOp::Le:
        return order <= 0;
    case TTestOp::Gt:
        return order > 0;
    case TTestOp::Ge:
        return order >= 0;
    }
    return true;
}

template <typename T> int Order(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Whether the record (the stored bytes of a row of a table with fields)
// passes every test. An integer and a double compare exactly (as long
// doubles), as SQLite compares them.
bool Passes(const std::uint8_t* record, const std::vector<pdx::TFieldDesc>& fields,
            const std::vector<TRowTest>& tests) {
    for (const TRowTest& test : tests) {
        const pdx::TFieldDesc& field = fields[static_cast<std::size_t>(test.Column)];
        int order = 0;
        // Most tests compare a short or long integer with an integer.
        if (std::int32_t value = 0; field.Type == pdx::TFieldType::Long && !test.FloatValue) {
            if (!pdx::DecodeLong(record + field.Offset, value) ||
                !Holds(test.Op, Order<std::int64_t>(value, test.Integer)))
                return false;
            continue;
        }
        if (std::int16_t value = 0; field.Type == pdx::TFieldType::Short && !test.FloatValue) {
            if (!pdx::DecodeShort(record + field.Offset, value) ||
                !Holds(test.Op, Order<std::int64_t>(value, test.Integer)))
                return false;
            continue;
        }
        if (pdx::FieldIsNull(field, record))
            return false;
        if (test.Kind == TColumnKind::Text) {
            order = pdx::AlphaText(record + field.Offset, field.Size).compare(test.Text);
        } else {
            const long double value =
                test.Kind == TColumnKind::Integer
                    ? pdx::FieldInteger(field, record)
                    : static_cast<long double>(pdx::FieldFloat(field, record));
            if (value != value) // NaN reaches SQLite as NULL
                return false;
            order = Order(value, test.FloatValue ? static_cast<long double>(test.Float)
                                                 : static_cast<long double>(test.Integer));
        }
        if (!Holds(test.Op, order))
            return false;
    }
    return true;
}

// Steps the cursor over the rows its tests turn away. The rows are tested
// where the table holds them: only the row the cursor stops on is copied
// into it.
void SkipFailing(TVirtualCursor& cursor) {
    if (cursor.Tests.empty())
        return;
    pdx::TTable& table = *cursor.Table;
    if (table.Eof())
        return;
    const std::vector<pdx::TFieldDesc>& fields = table.Header().Fields;
    table.Scan([&](const std::uint8_t* record) { return !Passes(record, fields, cursor.Tests); });
}

int Fail(sqlite3_vtab* vtab, TContext* context) {
    if (context && !context->Error)
        context->Error = std::current_exception();
    try {
        throw;
    } catch (const std::exception& e) {
        Sql().Free(vtab->zErrMsg);
        vtab->zErrMsg = Sql().Mprintf("%s", e.what());
    } catch (...) {
    }
    return SQLITE_ERROR;
}

std::unique_ptr<pdx::TTable> OpenTable(const fs::path& folder, const std::string& name) {
    auto table = std::make_unique<pdx::TTable>();
    table->SetDatabaseName(folder);
    table->SetTableName(name);
    table->SetJoinProcessOpen(true);
    table->Open();
    return table;
}

const char* ColumnType(pdx::TFieldType type) {
    switch (type) {
    case pdx::TFieldType::Alpha:
    case pdx::TFieldType::Memo:
    case pdx::TFieldType::FmtMemo:
        return "TEXT";
    case pdx::TFieldType::Short:
    case pdx::TFieldType::Long:
    case pdx::TFieldType::AutoInc:
    case pdx::TFieldType::Logical:
        return "INTEGER";
    case pdx::TFieldType::Blob:
    case pdx::TFieldType::OLE:
    case pdx::TFieldType::Graphic:
    case pdx::TFieldType::Bytes:
        return "BLOB";
    default:
        return "REAL";
    }
}

int Connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out,
            char** error) {
    auto* context = static_cast<TContext*>(aux);
    auto vtab = std::make_unique<TVirtualTable>();
    std::memset(static_cast<sqlite3_vtab*>(vtab.get()), 0, sizeof(sqlite3_vtab));
    vtab->Context = context;
    vtab->TableName = argv[2];
    try {
        vtab->Schema = OpenTable(context->Folder, vtab->TableName);
        context->Headers.emplace_back(vtab->TableName, vtab->Schema->Header());
        std::string schema = "CREATE TABLE x(";
        const pdx::TTableHeader& h = vtab->Schema->Header();
        for (std::size_t i = 0; i < h.Fields.size(); ++i) {
            std::string name = h.Fields[i].Name;
            std::string quoted;
            for (char c : name)
                quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
            schema += (i ? ", \"" : "\"") + quoted + "\" " + ColumnType(h.Fields[i].Type);
        }
        schema += ")";
        if (Sql().DeclareVtab(db, schema.c_str()) != SQLITE_OK) {
            *error = Sql().Mprintf("cannot declare table %s", argv[2]);
            return SQLITE_ERROR;
        }
    } catch (const std::exception& e) {
        if (!context->Error)
            context->Error = std::current_exception();
        *error = Sql().Mprintf("%s", e.what());
        return SQLITE_ERROR;
    }
    *out = vtab.release();
    return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* vtab) {
    delete static_cast<TVirtualTable*>(vtab);
    return SQLITE_OK;
}

// Whether a constraint on a column of the field can be tested on the stored
// bytes: not when the column's value comes from a computation that may fail
// (a date-time) or from a blob, nor when its text compares by another
// collation than bytes.
bool Testable(const pdx::TFieldDesc& field, sqlite3_index_info* info, int constraint) {
    const TColumnKind kind = ColumnKind(field.Type);
    return kind == TColumnKind::Integer || kind == TColumnKind::Float ||
           (field.Type == pdx::TFieldType::Alpha &&
            plat::SameFileName(Sql().VtabCollation(info, constraint), "BINARY"));
}

int TestOp(unsigned char op) {
    switch (op) {
    case SQLITE_INDEX_CONSTRAINT_EQ:
        return static_cast<int>(TTestOp::Eq);
    case SQLITE_INDEX_CONSTRAINT_LT:
        return static_cast<int>(TTestOp::Lt);
    case SQLITE_INDEX_CONSTRAINT_LE:
        return static_cast<int>(TTestOp::Le);
    case SQLITE_INDEX_CONSTRAINT_GT:
        return static_cast<int>(TTestOp::Gt);
    case SQLITE_INDEX_CONSTRAINT_GE:
        return static_cast<int>(TTestOp::Ge);
    default:
        return -1;
    }
}

// The first table is walked whole in its key order: its rows give the
// result's order. On a later table, equality on a column is answered by a
// range on an index that starts with that column (the primary first, then
// the secondaries, else one the engine makes in memory for the query);
// without one, a full scan. Other comparisons of a column with a value are
// tested on each row's stored bytes (TRowTest); an IN is left to SQLite,
// which would otherwise filter once for each of its values, row order
// following them. The plan goes to Filter as idxNum (the range's column + 1,
// or 0), the range's value the first argument, and idxStr (each test's
// column and letter, its value the next argument).
int BestIndex(sqlite3_vtab* base, sqlite3_index_info* info) {
    auto* vtab = static_cast<TVirtualTable*>(base);
    try {
        const pdx::TTableHeader& h = vtab->Schema->Header();
        const bool first = plat::SameFileName(vtab->TableName, vtab->Context->FirstTable);
        int best = -1, bestRank = 1 << 30;
        if (!first) {
            std::vector<pdx::TIndexDef> indexes = vtab->Schema->IndexDefinitions();
            for (int c = 0; c < info->nConstraint; ++c) {
                const auto& con = info->aConstraint[c];
                if (!con.usable || con.op != SQLITE_INDEX_CONSTRAINT_EQ || con.iColumn < 0)
                    continue;
                const std::string& column = h.Fields[static_cast<std::size_t>(con.iColumn)].Name;
                int rank = 1000; // an index made for the query
                for (std::size_t i = 0; i < indexes.size(); ++i) {
                    std::string key = indexes[i].Fields.substr(0, indexes[i].Fields.find(';'));
                    if (plat::SameFileName(key, column)) {
                        rank = static_cast<int>(i);
                        break;
                    }
                }
                if (rank < bestRank) {
                    bestRank = rank;
                    best = c;
                }
            }
        }
        info->idxNum = 0;
        info->estimatedCost = 1e6;
        int argument = 0;
        if (best >= 0) {
            info->idxNum = info->aConstraint[best].iColumn + 1;
            info->aConstraintUsage[best].argvIndex = ++argument;
            info->estimatedCost = bestRank == 1000 ? 100 : 10;
        }
        // The tests. On a later table only comparisons with a value written
        // in the statement: they need no other table, so the plan SQLite
        // picks among those offered is the one it picked without them.
        // SQLite tells an IN apart among the first 32 constraints only.
        std::string plan;
        for (int c = 0; c < info->nConstraint && c < 32; ++c) {
            const auto& con = info->aConstraint[c];
            const int op = TestOp(con.op);
            sqlite3_value* written = nullptr;
            if (c == best || !con.usable || con.iColumn < 0 || op < 0 ||
                Sql().VtabIn(info, c, -1) ||
                !Testable(h.Fields[static_cast<std::size_t>(con.iColumn)], info, c) ||
                (!first && Sql().VtabRhsValue(info, c, &written) != SQLITE_OK))
                continue;
            info->aConstraintUsage[c].argvIndex = ++argument;
            plan += std::to_string(con.iColumn) + kTestLetters[op];
        }
        if (!plan.empty()) {
            info->idxStr = Sql().Mprintf("%s", plan.c_str());
            info->needToFreeIdxStr = 1;
            // A walk whose rows are tested on their bytes costs a few times
            // less than one whose rows SQLite reads. Where the order rows
            // are found in is not seen, SQLite may then answer an OR by such
            // a walk for each of its terms.
            if (first && vtab->Context->Deleting)
                info->estimatedCost = 2.5e5;
        }
        return SQLITE_OK;
    } catch (...) {
        return Fail(base, vtab->Context);
    }
}

int OpenCursor(sqlite3_vtab* base, sqlite3_vtab_cursor** out) {
    auto* vtab = static_cast<TVirtualTable*>(base);
    try {
        auto cursor = std::make_unique<TVirtualCursor>();
        cursor->Table = OpenTable(vtab->Context->Folder, vtab->TableName);
        for (const pdx::TFieldDesc& field : cursor->Table->Header().Fields)
            cursor->Values.emplace_back().Kind = ColumnKind(field.Type);
        *out = cursor.release();
        return SQLITE_OK;
    } catch (...) {
        return Fail(base, vtab->Context);
    }
}

int CloseCursor(sqlite3_vtab_cursor* cursor) {
    delete static_cast<TVirtualCursor*>(cursor);
    return SQLITE_OK;
}

pdx::TKeyValue KeyOf(sqlite3_value* value) {
    switch (Sql().ValueType(value)) {
    case SQLITE_INTEGER:
        return pdx::TKeyValue(static_cast<std::int64_t>(Sql().ValueInt64(value)));
    case SQLITE_FLOAT:
        return pdx::TKeyValue(Sql().ValueDouble(value));
    case SQLITE_NULL:
        return pdx::TKeyValue::Null();
    default:
        return pdx::TKeyValue(std::string(reinterpret_cast<const char*>(Sql().ValueText(value)),
                                          static_cast<std::size_t>(Sql().ValueBytes(value))));
    }
}

// The tests of plan, their values from argv.
void ReadTests(const char* plan, int argc, sqlite3_value** argv, const pdx::TTableHeader& header,
               std::vector<TRowTest>& tests) {
    const TSqlLibrary& sql = Sql();
    tests.clear();
    for (int argument = 0; plan && *plan && argument < argc; ++argument) {
        TRowTest test;
        while (*plan >= '0' && *plan <= '9')
            test.Column = test.Column * 10 + (*plan++ - '0');
        const char* letter = *plan ? std::strchr(kTestLetters, *plan++) : nullptr;
        if (!letter)
            break;
        test.Op = static_cast<TTestOp>(letter - kTestLetters);
        test.Kind = ColumnKind(header.Fields[static_cast<std::size_t>(test.Column)].Type);
        sqlite3_value* value = argv[argument];
        switch (sql.ValueType(value)) {
        case SQLITE_INTEGER:
            if (test.Kind == TColumnKind::Text)
                continue; // compared as text after SQLite converts it
            test.Integer = sql.ValueInt64(value);
            break;
        case SQLITE_FLOAT:
            if (test.Kind == TColumnKind::Text)
                continue;
            test.FloatValue = true;
            test.Float = sql.ValueDouble(value);
            break;
        case SQLITE_TEXT:
            if (test.Kind != TColumnKind::Text)
                continue; // SQLite may read it as a number
            test.Text.assign(reinterpret_cast<const char*>(sql.ValueText(value)),
                             static_cast<std::size_t>(sql.ValueBytes(value)));
            break;
        default:
            continue; // NULL or a blob: left to SQLite
        }
        tests.push_back(std::move(test));
    }
}

int Filter(sqlite3_vtab_cursor* base, int idxNum, const char* idxStr, int argc,
           sqlite3_value** argv) {
    auto* cursor = static_cast<TVirtualCursor*>(base);
    auto* vtab = static_cast<TVirtualTable*>(base->pVtab);
    cursor->Row = ++vtab->Context->Clock;
    try {
        pdx::TTable& t = *cursor->Table;
        const int ranged = idxNum == 0 ? 0 : 1; // the range's key comes first
        ReadTests(idxStr, argc - ranged, argv + ranged, t.Header(), cursor->Tests);
        if (idxNum == 0) {
            if (!t.IndexName().empty())
                t.SetIndexName("");
            t.CancelRange();
        } else {
            t.SetIndexOnField(t.Header().Fields[static_cast<std::size_t>(idxNum - 1)].Name);
            pdx::TKeyValue key = KeyOf(argv[0]);
            t.SetRange({key}, {key});
        }
        SkipFailing(*cursor);
        return SQLITE_OK;
    } catch (...) {
        return Fail(base->pVtab, vtab->Context);
    }
}

int Next(sqlite3_vtab_cursor* base) {
    auto* cursor = static_cast<TVirtualCursor*>(base);
    cursor->Row = ++static_cast<TVirtualTable*>(base->pVtab)->Context->Clock;
    try {
        cursor->Table->Next();
        SkipFailing(*cursor);
        return SQLITE_OK;
    } catch (...) {
        return Fail(base->pVtab, static_cast<TVirtualTable*>(base->pVtab)->Context);
    }
}

int Eof(sqlite3_vtab_cursor* base) {
    return static_cast<TVirtualCursor*>(base)->Table->Eof() ? 1 : 0;
}

// Gives SQLite the value of a blob, memo or date-time column, read from the
// engine once per row.
void GiveKept(const TSqlLibrary& sql, sqlite3_context* ctx, TVirtualCursor& cursor, int column) {
    TColumnValue& value = cursor.Values[static_cast<std::size_t>(column)];
    if (value.Row != cursor.Row) {
        const pdx::TField field(*cursor.Table, column);
        value.Null = field.IsNull();
        if (!value.Null && value.Kind == TColumnKind::DateTime)
            value.Float = field.AsDateTime();
        else if (!value.Null)
            value.Bytes = value.Kind == TColumnKind::Text ? field.AsString() : field.AsBlob();
        value.Row = cursor.Row;
    }
    if (value.Null)
        sql.ResultNull(ctx);
    else if (value.Kind == TColumnKind::DateTime)
        sql.ResultDouble(ctx, value.Float);
    else if (value.Kind == TColumnKind::Text)
        sql.ResultText(ctx, value.Bytes.data(), static_cast<int>(value.Bytes.size()),
                       SQLITE_TRANSIENT);
    else
        sql.ResultBlob(ctx, value.Bytes.data(), static_cast<int>(value.Bytes.size()),
                       SQLITE_TRANSIENT);
}

// A column's value, decoded from the current record's bytes where its field
// lies (text and bytes given to SQLite from there, which copies them); a
// blob, memo or date-time is read through the engine once per row.
int Column(sqlite3_vtab_cursor* base, sqlite3_context* ctx, int column) {
    auto* cursor = static_cast<TVirtualCursor*>(base);
    TContext& context = *static_cast<TVirtualTable*>(base->pVtab)->Context;
    try {
        const TSqlLibrary& sql = *context.Library;
        if (cursor->Row <= context.Settled)
            cursor->Row = ++context.Clock;
        pdx::TTable& table = *cursor->Table;
        // One kind for each field of the cursor's table: a column it has is a field.
        const TColumnKind kind = cursor->Values.at(static_cast<std::size_t>(column)).Kind;
        const pdx::TRecordView view(table);
        const std::uint8_t* record = view.Bytes();
        const pdx::TFieldDesc& field = table.Header().Fields.at(static_cast<std::size_t>(column));
        const std::uint8_t* bytes = record + field.Offset;
        switch (kind) {
        case TColumnKind::Integer:
            if (std::int32_t value = 0; field.Type == pdx::TFieldType::Long) {
                if (pdx::DecodeLong(bytes, value))
                    sql.ResultInt64(ctx, value);
                else
                    sql.ResultNull(ctx);
            } else if (pdx::FieldIsNull(field, record)) {
                sql.ResultNull(ctx);
            } else {
                sql.ResultInt64(ctx, pdx::FieldInteger(field, record));
            }
            break;
        case TColumnKind::Text:
            if (field.Type != pdx::TFieldType::Alpha) {
                GiveKept(sql, ctx, *cursor, column);
            } else if (bytes[0] == 0) {
                sql.ResultNull(ctx);
            } else {
                const std::string_view text = pdx::AlphaText(bytes, field.Size);
                sql.ResultText(ctx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            }
            break;
        case TColumnKind::Bytes:
            if (pdx::FieldIsNull(field, record))
                sql.ResultNull(ctx);
            else
                sql.ResultBlob(ctx, bytes, field.Size, SQLITE_TRANSIENT);
            break;
        case TColumnKind::Blob:
        case TColumnKind::DateTime:
            GiveKept(sql, ctx, *cursor, column);
            break;
        case TColumnKind::Float:
            if (pdx::FieldIsNull(field, record))
                sql.ResultNull(ctx);
            else
                sql.ResultDouble(ctx, pdx::FieldFloat(field, record));
            break;
        }
        return SQLITE_OK;
    } catch (...) {
        return Fail(base->pVtab, &context);
    }
}

int Rowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid) {
    try {
        *rowid = static_cast<TVirtualCursor*>(base)->Table->RecordId();
        return SQLITE_OK;
    } catch (...) {
        return Fail(base->pVtab, static_cast<TVirtualTable*>(base->pVtab)->Context);
    }
}

// Only DELETE changes rows through SQL.
int Update(sqlite3_vtab* base, int argc, sqlite3_value** argv, sqlite3_int64*) {
    auto* vtab = static_cast<TVirtualTable*>(base);
    if (argc != 1) {
        Sql().Free(base->zErrMsg);
        base->zErrMsg = Sql().Mprintf("only DELETE is supported on %s", vtab->TableName.c_str());
        return SQLITE_READONLY;
    }
    vtab->Context->Settled = vtab->Context->Clock;
    try {
        pdx::TTable& t = *vtab->Schema;
        if (t.GotoRecordId(Sql().ValueInt64(argv[0])))
            t.Delete();
        return SQLITE_OK;
    } catch (...) {
        return Fail(base, vtab->Context);
    }
}

sqlite3_module MakeModule() {
    sqlite3_module m{};
    m.iVersion = 1;
    m.xCreate = Connect;
    m.xConnect = Connect;
    m.xBestIndex = BestIndex;
    m.xDisconnect = Disconnect;
    m.xDestroy = Disconnect;
    m.xOpen = OpenCursor;
    m.xClose = CloseCursor;
    m.xFilter = Filter;
    m.xNext = Next;
    m.xEof = Eof;
    m.xColumn = Column;
    m.xRowid = Rowid;
    m.xUpdate = Update;
    return m;
}

const sqlite3_module kModule = MakeModule();

// Joins the tables of a FROM list in the order they are listed: commas at the
// top level of the FROM clause become CROSS JOIN, which SQLite never reorders.
std::string JoinInListedOrder(const std::string& sql) {
    std::string out;
    bool inFrom = false;
    int depth = 0;
    char quote = 0;
    auto wordAt = [&](std::size_t i, const char* word) {
        std::size_t n = std::strlen(word);
        if (i + n > sql.size() ||
            (i > 0 && (std::isalnum(static_cast<unsigned char>(sql[i - 1])) || sql[i - 1] == '_')))
            return false;
        for (std::size_t k = 0; k < n; ++k)
            if (std::toupper(static_cast<unsigned char>(sql[i + k])) != word[k])
                return false;
        return i + n == sql.size() ||
               !(std::isalnum(static_cast<unsigned char>(sql[i + n])) || sql[i + n] == '_');
    };
    for (std::size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (depth == 0 && wordAt(i, "FROM")) {
            inFrom = true;
        } else if (depth == 0 && (wordAt(i, "WHERE") || wordAt(i, "ORDER") || wordAt(i, "GROUP"))) {
            inFrom = false;
        } else if (inFrom && depth == 0 && c == ',') {
            out += " CROSS JOIN ";
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace

struct TQuery::TState {
    TContext Context;
    sqlite3* Db = nullptr;
    sqlite3_stmt* Stmt = nullptr;
    std::vector<std::string> Columns;
    std::vector<int> Types; // pdx::TFieldType of each column, or -1

    ~TState() {
        if (Stmt)
            Sql().Finalize(Stmt);
        if (Db)
            Sql().Close(Db);
    }
};

TQuery::TQuery() = default;
TQuery::~TQuery() = default;

void TQuery::SetParam(const std::string& name, std::int64_t value) {
    for (auto& p : params_)
        if (plat::SameFileName(p.first, name)) {
            p.second = value;
            return;
        }
    params_.emplace_back(name, value);
}

static void RaiseQuery(const std::string& message) {
    pdx::RaiseEngineError(errQuery, message);
}

void TQuery::Prepare() {
    Close();
    state_ = std::make_unique<TState>();
    state_->Context.Library = &Sql();
    state_->Context.Folder = folder_;
    if (Sql().Open(":memory:", &state_->Db) != SQLITE_OK)
        RaiseQuery("Cannot start the local SQL engine");
    Sql().CreateModule(state_->Db, "pdx", &kModule, &state_->Context);
    std::string text;
    for (const std::string& line : sql_)
        text += line + "\n";
    text = JoinInListedOrder(text);
    state_->Context.FirstTable = FirstTableOf(text);
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    state_->Context.Deleting =
        start != std::string::npos && text.size() - start > 6 &&
        plat::SameFileName(std::string_view(text).substr(start, 6), "DELETE") &&
        std::isspace(static_cast<unsigned char>(text[start + 6]));
    // Each table the statement names becomes a virtual table the first time
    // SQLite misses it.
    for (int attempt = 0; attempt < 64; ++attempt) {
        if (Sql().PrepareV2(state_->Db, text.c_str(), -1, &state_->Stmt, nullptr) == SQLITE_OK)
            break;
        std::string message = Sql().Errmsg(state_->Db);
        const std::string marker = "no such table: ";
        if (state_->Context.Error)
            std::rethrow_exception(state_->Context.Error);
        if (message.compare(0, marker.size(), marker) != 0)
            RaiseQuery("Invalid SQL: " + message);
        std::string table = message.substr(marker.size());
        if (table.find('.') != std::string::npos)
            table = table.substr(table.find('.') + 1);
        std::string quoted;
        for (char c : table)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        std::string create = "CREATE VIRTUAL TABLE temp.\"" + quoted + "\" USING pdx()";
        char* error = nullptr;
        if (Sql().Exec(state_->Db, create.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string why = error ? error : "unknown";
            Sql().Free(error);
            if (state_->Context.Error)
                std::rethrow_exception(state_->Context.Error);
            RaiseQuery("Table " + table + ": " + why);
        }
    }
    if (!state_->Stmt)
        RaiseQuery("Invalid SQL");
    for (const auto& [name, value] : params_) {
        int at = Sql().BindParameterIndex(state_->Stmt, (":" + name).c_str());
        if (at > 0)
            Sql().BindInt64(state_->Stmt, at, value);
    }
    for (int i = 0; i < Sql().ColumnCount(state_->Stmt); ++i) {
        state_->Columns.push_back(Sql().ColumnName(state_->Stmt, i));
        int type = -1;
        const char* table = Sql().ColumnTableName(state_->Stmt, i);
        const char* origin = Sql().ColumnOriginName(state_->Stmt, i);
        for (const auto& [name, header] : state_->Context.Headers)
            if (table && origin && plat::SameFileName(name, table)) {
                int f = header.FieldIndex(origin);
                if (f >= 0)
                    type = static_cast<int>(header.Fields[static_cast<std::size_t>(f)].Type);
            }
        state_->Types.push_back(type);
    }
}

void TQuery::Step() {
    state_->Context.Settled = state_->Context.Clock;
    int rc = Sql().Step(state_->Stmt);
    if (rc == SQLITE_ROW) {
        eof_ = false;
        return;
    }
    eof_ = true;
    if (rc != SQLITE_DONE) {
        if (state_->Context.Error)
            std::rethrow_exception(state_->Context.Error);
        RaiseQuery(std::string("SQL failed: ") + Sql().Errmsg(state_->Db));
    }
}

void TQuery::Open() {
    Prepare();
    Step();
}

void TQuery::Close() {
    state_.reset();
    eof_ = true;
}

bool TQuery::Active() const {
    return state_ != nullptr;
}

void TQuery::Next() {
    if (!state_ || eof_)
        return;
    Step();
}

int TQuery::FieldCount() const {
    return state_ ? static_cast<int>(state_->Columns.size()) : 0;
}

TQueryField TQuery::Fields(int index) const {
    if (index < 0 || index >= FieldCount())
        pdx::RaiseEngineError(pdx::errNoSuchField, "Query field index out of range");
    return TQueryField(*this, index);
}

TQueryField TQuery::FieldByName(std::string_view name) const {
    for (int i = 0; i < FieldCount(); ++i)
        if (plat::SameFileName(state_->Columns[static_cast<std::size_t>(i)], name))
            return TQueryField(*this, i);
    pdx::RaiseEngineError(pdx::errNoSuchField, "Query field '" + std::string(name) + "' not found");
}

int TQuery::ExecSQL() {
    Prepare();
    int rc;
    while ((rc = Sql().Step(state_->Stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        if (state_->Context.Error)
            std::rethrow_exception(state_->Context.Error);
        RaiseQuery(std::string("SQL failed: ") + Sql().Errmsg(state_->Db));
    }
    int changed = Sql().Changes(state_->Db);
    Close();
    return changed;
}

// ---- TQueryField -------------------------------------------------------------

std::string TQueryField::FieldName() const {
    return query_->state_->Columns[static_cast<std::size_t>(index_)];
}

pdx::TFieldType TQueryField::DataType() const {
    int type = query_->state_->Types[static_cast<std::size_t>(index_)];
    if (type >= 0)
        return static_cast<pdx::TFieldType>(type);
    switch (Sql().ColumnType(query_->state_->Stmt, index_)) {
    case SQLITE_INTEGER:
        return pdx::TFieldType::Long;
    case SQLITE_FLOAT:
        return pdx::TFieldType::Number;
    case SQLITE_BLOB:
        return pdx::TFieldType::Blob;
    default:
        return pdx::TFieldType::Alpha;
    }
}

static sqlite3_stmt* Row(const TQuery& q, bool eof) {
    if (eof)
        pdx::RaiseEngineError(0x2202, "No current row in the query");
    return nullptr;
}

bool TQueryField::IsNull() const {
    Row(*query_, query_->eof_);
    return Sql().ColumnType(query_->state_->Stmt, index_) == SQLITE_NULL;
}

std::int32_t TQueryField::AsInteger() const {
    Row(*query_, query_->eof_);
    return static_cast<std::int32_t>(Sql().ColumnInt64(query_->state_->Stmt, index_));
}

double TQueryField::AsFloat() const {
    Row(*query_, query_->eof_);
    return Sql().ColumnDouble(query_->state_->Stmt, index_);
}

std::string TQueryField::AsString() const {
    Row(*query_, query_->eof_);
    sqlite3_stmt* stmt = query_->state_->Stmt;
    if (Sql().ColumnType(stmt, index_) == SQLITE_BLOB) {
        const void* data = Sql().ColumnBlob(stmt, index_);
        return std::string(static_cast<const char*>(data),
                           static_cast<std::size_t>(Sql().ColumnBytes(stmt, index_)));
    }
    const unsigned char* text = Sql().ColumnText(stmt, index_);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(Sql().ColumnBytes(stmt, index_)))
                : std::string();
}

void TQueryField::SaveToStream(plat::TStream& stream) const {
    std::string data = AsString();
    stream.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
}

// ---- TBatchMove --------------------------------------------------------------

static void CopyValue(pdx::TField from, pdx::TField to) {
    if (from.IsNull()) {
        to.Clear();
        return;
    }
    switch (to.DataType()) {
    case pdx::TFieldType::Alpha:
        to.SetAsString(from.AsString());
        break;
    case pdx::TFieldType::Short:
    case pdx::TFieldType::Long:
    case pdx::TFieldType::AutoInc:
        to.SetAsInteger(from.AsInteger());
        break;
    case pdx::TFieldType::Logical:
        to.SetAsBoolean(from.AsBoolean());
        break;
    case pdx::TFieldType::Date:
    case pdx::TFieldType::Time:
    case pdx::TFieldType::Timestamp:
        to.SetAsDateTime(from.AsDateTime());
        break;
    case pdx::TFieldType::Memo:
    case pdx::TFieldType::FmtMemo:
    case pdx::TFieldType::Blob:
    case pdx::TFieldType::OLE:
    case pdx::TFieldType::Graphic:
        to.SetAsBlob(pdx::IsBlobType(from.DataType()) ? from.AsBlob() : from.AsString());
        break;
    case pdx::TFieldType::Bytes:
    case pdx::TFieldType::BCD:
        to.SetAsString(from.AsString());
        break;
    default:
        to.SetAsFloat(from.AsFloat());
    }
}

std::int64_t TBatchMove::Execute() {
    if (!source_.Active())
        source_.Open();
    if (mode_ == TBatchMode::Copy) {
        const pdx::TTableHeader& h = source_.Header();
        destination_.Close();
        destination_.FieldDefs().clear();
        for (const pdx::TFieldDesc& f : h.Fields) {
            std::uint16_t size = 0;
            if (f.Type == pdx::TFieldType::Alpha || f.Type == pdx::TFieldType::Bytes)
                size = f.Size;
            else if (pdx::IsBlobType(f.Type))
                size = static_cast<std::uint16_t>(f.Size - 10);
            else if (f.Type == pdx::TFieldType::BCD)
                size = f.Decimals;
            destination_.FieldDefs().push_back({f.Name, f.Type, size, false});
        }
        destination_.IndexDefs().clear();
        for (const pdx::TIndexDef& def : source_.IndexDefinitions())
            if (def.Options & pdx::ixPrimary)
                destination_.IndexDefs().push_back(def);
        destination_.CreateTable();
    }
    if (!destination_.Active())
        destination_.Open();
    // Destination field <- source field.
    std::vector<std::pair<int, int>> pairs;
    if (mappings_.empty()) {
        for (int d = 0; d < destination_.FieldCount(); ++d) {
            int s = source_.FindFieldIndex(
                destination_.Header().Fields[static_cast<std::size_t>(d)].Name);
            if (s >= 0)
                pairs.emplace_back(d, s);
        }
    } else {
        for (const std::string& m : mappings_) {
            std::size_t eq = m.find('=');
            std::string dest = eq == std::string::npos ? m : m.substr(0, eq);
            std::string src = eq == std::string::npos ? m : m.substr(eq + 1);
            pairs.emplace_back(destination_.FieldByName(dest).Index(),
                               source_.FieldByName(src).Index());
        }
    }
    // The engine appends the rows when every pair goes over as its stored
    // bytes or as a blob of its own type (what CopyValue sets for them).
    std::vector<pdx::TRowAppend::TPair> mapped;
    for (const auto& [d, s] : pairs)
        mapped.push_back({d, s});
    pdx::TRowAppend append(source_, destination_, std::move(mapped));
    if (append.Covers()) {
        try {
            return static_cast<std::int64_t>(append.AppendAll([] {}));
        } catch (...) {
            destination_.Cancel();
            throw;
        }
    }
    std::int64_t moved = 0;
    for (source_.First(); !source_.Eof(); source_.Next()) {
        destination_.Insert();
        try {
            for (const auto& [d, s] : pairs)
                CopyValue(source_.Fields(s), destination_.Fields(d));
            destination_.Post();
        } catch (...) {
            destination_.Cancel();
            throw;
        }
        ++moved;
    }
    return moved;
}

} // namespace psql
