// A Paradox table with its companion files (.DB, .MB, .PX, .XG0, .YG0, .VAL,
// the journal of an interrupted write, .JNL, and two files a whole write
// staged, .DB.~1 and .PX.~1, in that order in the input, after a first byte
// that picks what is done with the table, one stage per input):
// - read: its data file's records read in runs, as a table read on demand
//   reads them, and read again through the pool of rows such a table keeps,
//   which must answer the same bytes in file order, when asked for all over
//   the file and once taken in whole; the data file padded past what is read
//   at once, and taken from its bytes as a file just written is, which must
//   read the same records;
// - walk: opened by its name and by another spelling (the journal rolled
//   back, rolled forward or dropped first), read whole in every index order,
//   the integer fields also through a view of each record, and by scans,
//   which must hand over the records a walk reads;
// - query: queried through local SQL, every column read and a comparison of
//   one of its first fields (the first byte picks which) tested on the stored
//   rows answering what SQLite answers comparing them itself;
// - change: walked, then read again and changed (the first change takes the
//   secondary orders from the index files where they hold them), walked in
//   every index order, scanned while another open changes it (the scan must
//   raise where the change came) and flushed;
// - copy: its records copied by their stored fields into a new table of the
//   same fields, as the version update copies rows, with secondary indexes
//   (ascending, descending and, over an alpha field, case-insensitive) on its
//   first fields that take the rows out of their order, and that table read
//   in every index order;
// - keyed: the same rows posted into a new table K keyed by T's first field
//   and held by one exclusive open, so that they stream to its data file
//   while they come in key order (a row out of order ending the stream, a
//   repeated key refused at its post), K read in every index order and, keyed
//   by a short or long, each of its rows found again by its key out of key
//   order.
// Then T is deleted.
#include "../platform/paradox/src/RowPool.h"
#include "FuzzSupport.h"
#include <TableWalk.h>
#include <pdx/DataFile.h>
#include <pdx/Errors.h>
#include <pdx/Table.h>
#include <psql/Query.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

// Every record, in runs of a few records that start and end inside blocks,
// then through a row pool paged over the file with the fewest blocks held:
// in file order, then from both ends in turn, so that blocks are given up
// and read again. Each row must be the record read in runs.
void ReadInRuns(const std::filesystem::path& dbFile) {
    const pdx::TDataFile data(dbFile);
    const auto records = static_cast<std::size_t>(data.RecordCount());
    const std::size_t recordSize = data.Header().RecordSize;
    constexpr std::size_t kRun = 7;
    std::vector<std::uint8_t> all(records * recordSize);
    for (std::size_t first = 0; first < records; first += kRun) {
        const std::size_t count = std::min(kRun, records - first);
        data.ReadRecords(
            [&](std::size_t row, std::size_t) {
                return std::pair{all.data() + row * recordSize, first + count - row};
            },
            first, count);
    }
    if (recordSize == 0)
        return;
    pdx::TRowPool pool;
    pool.Page(recordSize, std::make_unique<pdx::TDataFile>(dbFile), 0);
    const pdx::TRowPool& rows = pool;
    const auto check = [&](std::size_t row) {
        if (std::memcmp(rows.Row(static_cast<std::uint32_t>(row)), all.data() + row * recordSize,
                        recordSize) != 0)
            std::abort();
    };
    for (std::size_t row = 0; row < records; ++row)
        check(row);
    for (std::size_t i = 0; i < records; ++i)
        check(i % 2 == 0 ? i / 2 : records - 1 - i / 2);
    // The blocks given up come back a run at a time, around those still held.
    pool.Unpage();
    for (std::size_t row = 0; row < records; ++row)
        check(row);
}

// The file padded with zeros past what is read whole at once: its chain is
// walked from windows of blocks (or link by link) instead of from memory,
// and it reads the same records in one go.
void ReadPadded(const std::filesystem::path& dbFile) {
    std::vector<std::uint8_t> all;
    std::size_t recordSize = 0;
    {
        const pdx::TDataFile data(dbFile);
        recordSize = data.Header().RecordSize;
        all.resize(static_cast<std::size_t>(data.RecordCount()) * recordSize);
        data.ReadRecords([&](std::size_t row, std::size_t) {
            return std::pair{all.data() + row * recordSize, all.size() / recordSize - row};
        });
    }
    const auto padded = dbFile.parent_path() / "PADDED.DB";
    std::ifstream in(dbFile, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.resize(std::max(bytes.size(), static_cast<std::size_t>(pdx::kReadWholeMost) + 1), '\0');
    fuzzsupport::WriteFile(padded, bytes);
    std::vector<std::uint8_t> again(all.size());
    try {
        const pdx::TDataFile data(padded);
        data.ReadRecords([&](std::size_t row, std::size_t) {
            return std::pair{again.data() + row * recordSize, again.size() / recordSize - row};
        });
    } catch (const pdx::EDBEngineError&) {
        std::abort(); // the file read before padding
    }
    std::filesystem::remove(padded);
    if (again != all)
        std::abort();
}

// The file taken from its bytes, as one just written is: it reads the same
// records without a read of the file, which is gone meanwhile.
void ReadFromBytes(const std::filesystem::path& dbFile) {
    std::vector<std::uint8_t> all;
    std::size_t recordSize = 0;
    pdx::TFileStamp stamp;
    {
        const pdx::TDataFile data(dbFile);
        recordSize = data.Header().RecordSize;
        stamp = data.Stamp();
        all.resize(static_cast<std::size_t>(data.RecordCount()) * recordSize);
        data.ReadRecords([&](std::size_t row, std::size_t) {
            return std::pair{all.data() + row * recordSize, all.size() / recordSize - row};
        });
    }
    std::ifstream in(dbFile, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    const auto gone = dbFile.parent_path() / "GONE.DB";
    std::vector<std::uint8_t> again(all.size());
    try {
        const pdx::TDataFile data(gone, bytes, stamp);
        data.ReadRecords([&](std::size_t row, std::size_t) {
            return std::pair{again.data() + row * recordSize, again.size() / recordSize - row};
        });
    } catch (const pdx::EDBEngineError&) {
        std::abort(); // the file read from the disk
    }
    if (again != all)
        std::abort();
}

// The rows of a query over T, every column read as text.
std::vector<std::string> QueryRows(const std::filesystem::path& folder, const std::string& sql) {
    psql::TQuery query;
    query.SetDatabaseName(folder);
    query.Add(sql);
    std::vector<std::string> rows;
    for (query.Open(); !query.Eof(); query.Next()) {
        std::string row;
        for (int i = 0; i < query.FieldCount(); ++i)
            row += query.Fields(i).AsString() + '|';
        rows.push_back(std::move(row));
    }
    return rows;
}

// T through local SQL: every column of every row decoded from the record,
// and a comparison of one of T's first fields with the first row's value,
// which the query tests on the stored rows, answering the rows SQLite finds
// when it compares each row's column itself (a unary plus keeps the
// comparison in SQLite). Both run in one statement, each answering the ids
// of its rows in the order it finds them. Each comparison reads the whole
// table, so the input picks the field and the comparison (pick): one pair
// per input, every pair over the inputs.
void QueryThroughSql(const std::filesystem::path& folder, unsigned pick) {
    QueryRows(folder, "SELECT * FROM T");
    pdx::TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName("T");
    table.Open();
    const std::size_t fields = std::min<std::size_t>(table.Header().Fields.size(), 4);
    if (fields == 0)
        return;
    constexpr const char* kOperators[] = {" = ", " >= ", " < "};
    std::string column = "\"";
    for (char c : table.Header().Fields[pick % fields].Name)
        column += c == '"' ? std::string("\"\"") : std::string(1, c);
    column += '"';
    const std::string value = kOperators[pick / 4 % std::size(kOperators)] +
                              std::string("(SELECT ") + column + " FROM T LIMIT 1)";
    const auto ids = [&](const std::string& compared) {
        return "(SELECT group_concat(rowid, ' ') FROM T WHERE " + compared + value + ")";
    };
    std::vector<std::string> same;
    try {
        same = QueryRows(folder, "SELECT " + ids(column) + " IS " + ids("+" + column));
    } catch (const pdx::EDBEngineError&) {
        return; // a row SQLite reads is damaged: no answer to compare
    }
    if (same != std::vector<std::string>{"1|"})
        std::abort();
}

// Scans of table from its first record during which another open posts its
// first record again, at the first visit, inside the first batch a scan
// hands over and in a later one: the scan must raise at that visit, having
// handed over what a walk reads up to it. A post that raises itself (a
// damaged record) ends the scan with its own error.
void ScanChangedByAnotherOpen(pdx::TTable& table, pdx::TTable& other) {
    const std::size_t size = table.Header().RecordSize;
    for (const std::size_t at : {std::size_t{1}, std::size_t{3}, std::size_t{30}}) {
        std::vector<std::uint8_t> walked;
        for (table.First(); !table.Eof(); table.Next()) {
            const std::uint8_t* bytes = pdx::TRecordView(table).Bytes();
            walked.insert(walked.end(), bytes, bytes + size);
        }
        table.First();
        if (table.Eof())
            return;
        std::vector<std::uint8_t> scanned;
        bool changed = false;
        try {
            table.Scan([&](const std::uint8_t* bytes) {
                scanned.insert(scanned.end(), bytes, bytes + size);
                if (scanned.size() == at * size) {
                    other.First();
                    other.Edit();
                    other.Post();
                    changed = true;
                }
                return true;
            });
        } catch (const pdx::EDBEngineError& e) {
            if (!changed)
                continue;
            if (e.ErrorCode() != pdx::errInvalidRequest || walked.size() < at * size ||
                !std::equal(scanned.begin(), scanned.end(), walked.begin(),
                            walked.begin() + static_cast<std::ptrdiff_t>(at * size)))
                std::abort();
            continue;
        }
        // A scan shorter than at ends without a change.
        if (changed || scanned != walked)
            std::abort();
    }
}

// T read again and its first record edited and its last deleted: the first
// change takes each secondary order from its file, or builds it, and the
// orders are walked before the changes are written in place.
void ChangeAfterRead(const std::filesystem::path& folder) {
    // A later time on the data file: the store the walk left is read again.
    const auto db = folder / "T.DB";
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(db, ec);
    if (ec)
        return;
    std::filesystem::last_write_time(db, written + std::chrono::seconds(1), ec);
    pdx::TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName("T");
    table.Open();
    table.First();
    if (table.Eof())
        return;
    // Another open stands on the records changed: it reads each where the
    // table holds it until a change calls it in, and must then read what it
    // finds its place on, field by field as through a view.
    pdx::TTable watcher;
    watcher.SetDatabaseName(folder);
    watcher.SetTableName("T");
    watcher.Open();
    const auto watch = [&] {
        try {
            ztsupport::ReadCurrentRecord(watcher);
        } catch (const pdx::EDBEngineError&) {
            // no current record left, or a blob that does not read
        }
    };
    watcher.First();
    table.Edit();
    table.Post();
    watch();
    for (const pdx::TIndexDef& index : table.IndexDefinitions()) {
        try {
            table.SetIndexName(index.Name);
        } catch (const pdx::EDBEngineError&) {
            continue; // an index out of date is refused
        }
        for (table.First(); !table.Eof(); table.Next())
            ztsupport::ReadCurrentRecord(table);
    }
    table.Last();
    watcher.Last();
    table.Delete();
    watch();
    ScanChangedByAnotherOpen(table, watcher);
    table.FlushBuffers();
    watch();
}

// Every index order of T read by scans, a record or a batch at a time, a few
// records at a time (runs that end inside and at the edges of the batches a
// scan hands over) and in one scan, must hand over the records a walk of Next reads, byte for byte,
// and a walk of Prior from the last record the same ones in reverse; a visit that raises leaves the
// cursor on its record.
void ScanEveryOrder(const std::filesystem::path& folder) {
    pdx::TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName("T");
    table.SetReadOnly(true);
    table.Open();
    const std::size_t size = table.Header().RecordSize;
    for (const pdx::TIndexDef& index : table.IndexDefinitions()) {
        try {
            table.SetIndexName(index.Name);
        } catch (const pdx::EDBEngineError&) {
            continue; // an index out of date is refused
        }
        std::vector<std::uint8_t> walked;
        for (table.First(); !table.Eof(); table.Next()) {
            const std::uint8_t* bytes = pdx::TRecordView(table).Bytes();
            walked.insert(walked.end(), bytes, bytes + size);
        }
        std::vector<std::uint8_t> backwards;
        table.Last();
        for (bool more = !table.Bof(); more; more = !table.Bof()) {
            const std::uint8_t* bytes = pdx::TRecordView(table).Bytes();
            backwards.insert(backwards.end(), bytes, bytes + size);
            table.Prior();
        }
        for (std::size_t front = 0, back = backwards.size(); size > 0 && front + size < back;
             front += size, back -= size)
            std::swap_ranges(backwards.begin() + static_cast<std::ptrdiff_t>(front),
                             backwards.begin() + static_cast<std::ptrdiff_t>(front + size),
                             backwards.begin() + static_cast<std::ptrdiff_t>(back - size));
        if (backwards != walked)
            throw std::logic_error("A walk of Prior read other records than a walk of Next");
        // Scans a record at a time, and a batch at a time.
        for (const bool batches : {false, true})
            for (const std::size_t run : {std::size_t{3}, std::size_t{4}, std::size_t{21},
                                          std::size_t{300}, ~std::size_t{0}}) {
                std::vector<std::uint8_t> scanned;
                table.First();
                for (bool resumed = false; !table.Eof(); resumed = true) {
                    // A resumed scan starts on the record the last one stood on.
                    std::size_t taken = resumed ? 0 : 1;
                    auto each = [&](const std::uint8_t* bytes) {
                        if (taken == 0) {
                            taken = 1;
                            return true;
                        }
                        scanned.insert(scanned.end(), bytes, bytes + size);
                        return taken++ < run;
                    };
                    const std::size_t handed =
                        !batches ? table.Scan(each)
                                 : table.ScanBatches(
                                       [&](const std::uint8_t* const* records, std::size_t count) {
                                           for (std::size_t k = 0; k < count; ++k)
                                               if (!each(records[k]))
                                                   return k;
                                           return count;
                                       });
                    if (handed == 0)
                        break;
                }
                if (scanned != walked)
                    throw std::logic_error("A scan handed over other records than the walk read");
            }
        // A visit that raises, in the first batch, at its end and in a later
        // one, leaves the cursor on the record it was given.
        struct TStop {};
        for (const std::size_t at : {std::size_t{2}, std::size_t{4}, std::size_t{40}}) {
            if (walked.size() < at * size)
                break;
            table.First();
            std::size_t given = 0;
            try {
                table.Scan([&](const std::uint8_t*) {
                    if (++given == at)
                        throw TStop{};
                    return true;
                });
            } catch (const TStop&) {
            }
            const std::uint8_t* bytes = pdx::TRecordView(table).Bytes();
            if (given != at ||
                !std::equal(bytes, bytes + size,
                            walked.begin() + static_cast<std::ptrdiff_t>((at - 1) * size)))
                throw std::logic_error("A visit that raised left the cursor elsewhere");
        }
    }
}

// Every record into a new unkeyed table C of T's fields, the stored fields
// going over as they are, with secondary indexes on the first two fields
// that are not blobs.
void CopyStoredFields(const std::filesystem::path& folder) {
    pdx::TTable source;
    source.SetDatabaseName(folder);
    source.SetTableName("T");
    source.SetReadOnly(true);
    source.Open();
    pdx::TTable copy;
    copy.SetDatabaseName(folder);
    copy.SetTableName("C");
    std::string keys;
    int keyFields = 0;
    for (const pdx::TFieldDesc& f : source.Header().Fields) {
        copy.FieldDefs().push_back({f.Name, f.Type, f.Size, false});
        if (!pdx::IsBlobType(f.Type) && keyFields < 2)
            keys += (keyFields++ == 0 ? "" : ";") + f.Name;
    }
    if (!keys.empty()) {
        copy.IndexDefs().push_back({"UP", keys, 0});
        copy.IndexDefs().push_back({"DOWN", keys, pdx::ixDescending});
        copy.IndexDefs().push_back({"FOLDED", keys, pdx::ixCaseInsensitive});
    }
    copy.CreateTable();
    copy.Open();
    pdx::TStoredFieldCopy fields(source, copy, source.FieldCount());
    for (source.First(); !source.Eof(); source.Next()) {
        copy.Append();
        fields.Copy();
        copy.Post();
    }
}

// Each row of table, keyed by its first field when that is a short or a
// long, found again by its key, the keys taken in no order: a search must
// land on a row holding the key.
void FindEachKey(pdx::TTable& table) {
    const pdx::TFieldType type = table.Fields(0).DataType();
    if (type != pdx::TFieldType::Short && type != pdx::TFieldType::Long)
        return;
    std::vector<std::int32_t> keys;
    for (table.First(); !table.Eof(); table.Next())
        if (!table.Fields(0).IsNull())
            keys.push_back(table.Fields(0).AsInteger());
    std::shuffle(keys.begin(), keys.end(), std::mt19937(85));
    for (const std::int32_t key : keys)
        if (!table.FindKey({key}) || table.Fields(0).AsInteger() != key)
            std::abort();
}

// Every record into a new table K of T's fields keyed by the first one (when
// it is no blob), opened exclusively as the version update opens the tables
// it makes, with the secondary indexes C has; rows whose key is taken are
// refused and left out.
void StreamKeyedCopy(const std::filesystem::path& folder) {
    pdx::TTable source;
    source.SetDatabaseName(folder);
    source.SetTableName("T");
    source.SetReadOnly(true);
    source.Open();
    const std::vector<pdx::TFieldDesc>& fields = source.Header().Fields;
    if (fields.empty() || pdx::IsBlobType(fields[0].Type))
        return;
    pdx::TTable copy;
    copy.SetDatabaseName(folder);
    copy.SetTableName("K");
    for (const pdx::TFieldDesc& f : fields)
        copy.FieldDefs().push_back({f.Name, f.Type, f.Size, false});
    copy.IndexDefs().push_back({"K", fields[0].Name, pdx::ixPrimary | pdx::ixUnique});
    if (fields.size() > 1 && !pdx::IsBlobType(fields[1].Type)) {
        copy.IndexDefs().push_back({"DOWN", fields[1].Name, pdx::ixDescending});
        copy.IndexDefs().push_back({"FOLDED", fields[1].Name, pdx::ixCaseInsensitive});
    }
    copy.CreateTable();
    copy.SetExclusive(true);
    copy.Open();
    pdx::TStoredFieldCopy stored(source, copy, source.FieldCount());
    for (source.First(); !source.Eof(); source.Next()) {
        copy.Append();
        stored.Copy();
        try {
            copy.Post();
        } catch (const pdx::EDBEngineError& error) {
            copy.Cancel();
            if (error.ErrorCode() != pdx::errKeyViolation)
                throw;
        }
    }
    FindEachKey(copy);
}

using fuzzsupport::TTableStage;

// One stage on the table T of folder (TTableStage says what each does).
void RunStage(TTableStage stage, const std::filesystem::path& folder, unsigned pick) {
    switch (stage) {
    case TTableStage::Read:
        ReadInRuns(folder / "T.DB");
        ReadPadded(folder / "T.DB");
        ReadFromBytes(folder / "T.DB");
        break;
    case TTableStage::Walk:
        // By its name as written, then by another spelling, which the
        // folder's listing resolves.
        for (const char* name : {"T", "t"}) {
            try {
                ztsupport::WalkTable(folder, name);
            } catch (const pdx::EDBEngineError&) {
            }
        }
        ScanEveryOrder(folder);
        break;
    case TTableStage::Query:
        QueryThroughSql(folder, pick);
        break;
    case TTableStage::Change:
        // The walk leaves a store that the change must read again.
        try {
            ztsupport::WalkTable(folder, "T");
        } catch (const pdx::EDBEngineError&) {
        }
        ChangeAfterRead(folder);
        break;
    case TTableStage::Copy:
        CopyStoredFields(folder);
        ztsupport::WalkTable(folder, "C");
        break;
    case TTableStage::Keyed:
        StreamKeyedCopy(folder);
        ztsupport::WalkTable(folder, "K");
        break;
    case TTableStage::Count:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const kExtensions[] = {".DB",  ".MB",  ".PX",    ".XG0",  ".YG0",
                                              ".VAL", ".JNL", ".DB.~1", ".PX.~1"};
    if (size == 0)
        return -1;
    constexpr auto kStages = static_cast<unsigned>(TTableStage::Count);
    const auto stage = static_cast<TTableStage>(data[0] % kStages);
    const unsigned pick = data[0] / kStages;
    const std::filesystem::path* written =
        fuzzsupport::WriteTableInput(data + 1, size - 1, kExtensions);
    if (written == nullptr)
        return -1;
    const std::filesystem::path& folder = *written;
    try {
        RunStage(stage, folder, pick);
    } catch (const pdx::EDBEngineError&) {
    }
    // T deleted through the engine, so that no store kept after the stage
    // stands for the next input's files: each input is read. Reading the
    // data file alone keeps no store. The copies C and K are left to the
    // next input's emptying of the folder: a stage makes them before it
    // opens them, which drops the stores kept for them.
    if (stage != TTableStage::Read)
        ztsupport::DeleteTableIfAny(folder, "T");
    return 0;
}
