// Tables of the Paradox engine: create, open shared or exclusive, navigate in
// the order of the primary or a secondary index, find by full or partial key,
// restrict to a key range, edit, and keep every index and companion file in
// step.
//
// How it works: an open table is held in memory once per copy of the engine
// (a TTableStore, src/TableStore.h: every TTable of that copy open on the
// same file shares it, so each sees the others' posted changes at once); the
// engine navigates with
// indexes it builds in memory from the data, each when first used. An open
// reads the data file; the other files when they are first needed. Posted
// changes are written by FlushBuffers, Pack, index changes and the last close:
// the blocks a change touched are written in place under a rollback journal
// (NAME.JNL), while restructures (Pack, index changes, emptying) and changes
// to more than an eighth of the table write every file whole, staged under temporary names and
// renamed into place under the journal: an interrupted write leaves the table as it was before or
// after, never half-written. Writers in several processes take turns (src/TableStore.h). Changed
// blobs are appended to the .MB; its old blocks are never touched. Every write leaves the .DB a
// later modification time, which is how an open in another process sees it
// (Refresh) where the file system keeps times finer than a second on a
// local disk; elsewhere the table is read again (src/TableStore.h). The companion files (.PX,
// .XGn/.YGn, .MB, .VAL) are written in the structure the original engine writes. Existing tables
// keep their level, block size, code page and sort order; new tables are level 7 with 16 KB blocks,
// code page 1252 and sort order ANSIINTL. The invariants every part of the store keeps (journal,
// kept stores, lock bytes, on-demand reads) are numbered at the head of src/TableStoreWrite.cpp.
//
// Copies of the engine: the engine is a static library with hidden symbols,
// and each deliverable (Morvane, ZTS_DB50, ZTS_DB51, ZTS_DBUP50) links its
// own copy, so one process may hold several. Each copy keeps its own store
// registry (open and kept stores), its own folder listings and notices
// (plat/FolderNames.h), its own lock-file descriptors (src/LockFiles.h), its
// own list of writes that failed (plat/FailedWrites.h) and its own stamp
// rounding (a test seam, src/FileStamp.h). Two copies in one process thus
// meet as two processes do: through the files on disk and the lock bytes of
// PDXENGINE.LCK, whose open-file-description locks conflict between the
// copies' descriptors as between processes; a store of one copy sees the
// other's writes as it sees another process's (kept stores and first
// changes read again, src/TableStore.h). What reaches every copy is what
// lives in the process itself: the environment, which holds the list of
// folders whose syncs are deferred and the descriptors kept for their sync
// (plat/DeferredSync.h, stamped by the process so that a child does not
// take them over) and TMPDIR; the file-fault hook, one exported function
// the test program defines (plat/FileFaults.h); and the file system's own
// state (files, their times, the lock bytes).
//
// Opens take a lock byte of the table in the folder's PDXENGINE.LCK
// (open-file-description locks): shared opens coexist, an exclusive open
// excludes every other open in this process and in other processes (lock
// conflict, category 0x28). In a folder whose syncs this process defers
// (one it holds alone) the lock file is opened once and kept until the
// folder is let go, its opens still told apart as before (src/LockFiles.h).
// A store with no unwritten change outlives its
// last close, so that the next open of an unchanged table reads nothing;
// deleting or creating a table drops the store kept for it, renaming carries
// it to the new name, and deleting or renaming a closed table checks the
// opens and its header without reading its rows.
//
// A .DB or index file whose last block is cut after the records it holds is
// read whole (TDataFile::IsShort); a block cut into its records is damage.
// An index tree (.PX, .YGn) over several blocks has the root first, heading one chain of every
// block level by level down to the leaves, and counts the entries of every level in its header;
// pxlib 0.6.8 reads one of two levels (of three, it takes every block after the first for a leaf).
//
// Known limits: secondary indexes in the older single-field form (.Xnn/.Ynn)
// are read and written again in the named form (.XGn/.YGn); bit 0x20 of an
// index file's header byte 0x55 (set by the original engine on some indexes)
// is not known and not written; an index of an unkeyed table is read without
// the trailing column of record numbers the original engine adds, and written
// without it.
#pragma once

#include <pdx/DataFile.h>
#include <pdx/Errors.h>
#include <pdx/Format.h>
#include <pdx/Validity.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace plat {
class TStream;
}

namespace pdx {

// A field of a table to create. Size: characters of an alpha field, bytes of a
// bytes field, bytes of a blob kept in the record (0 to 240; a memo keeps at
// least 1), decimals of a BCD field; ignored for the other types.
struct TFieldDef {
    std::string Name;
    TFieldType Type = TFieldType::Alpha;
    std::uint16_t Size = 0;
    bool Required = false; // kept in the table's validity file (.VAL); Post refuses a
                           // record whose required field is blank
};

enum TIndexOption : std::uint8_t {
    ixPrimary = 0x01,
    ixUnique = 0x02,
    ixDescending = 0x04,
    ixCaseInsensitive = 0x08,
    ixExpression = 0x10,
    ixNonMaintained = 0x20,
};

// An index: its name, its key fields separated by ";" and its option bits.
// The primary index takes the table's leading fields as its key.
struct TIndexDef {
    std::string Name;
    std::string Fields;
    std::uint8_t Options = 0;
};

// A key value for FindKey and SetRange: null, integer, float (dates as
// date-time doubles) or text.
class TKeyValue {
public:
    enum class Kind { Null, Integer, Float, Text };
    TKeyValue() = default;
    TKeyValue(int v) : kind_(Kind::Integer), int_(v) {}
    TKeyValue(std::int64_t v) : kind_(Kind::Integer), int_(v) {}
    TKeyValue(std::uint32_t v) : kind_(Kind::Integer), int_(v) {}
    TKeyValue(double v) : kind_(Kind::Float), float_(v) {}
    TKeyValue(const char* v) : kind_(Kind::Text), text_(v) {}
    TKeyValue(std::string v) : kind_(Kind::Text), text_(std::move(v)) {}
    static TKeyValue Null() { return {}; }

    Kind GetKind() const { return kind_; }
    std::int64_t Integer() const { return int_; }
    double Float() const { return float_; }
    const std::string& Text() const { return text_; }

private:
    Kind kind_ = Kind::Null;
    std::int64_t int_ = 0;
    double float_ = 0;
    std::string text_;
};
using TKey = std::vector<TKeyValue>;

enum class TTableState { Inactive, Browse, Edit, Insert };

class TTable;
class TTableStore;

// The file in a table's folder whose byte locks tell the opens of the
// folder's tables apart; it stays, as other processes may hold locks in it.
inline constexpr const char* kEngineLockFile = "PDXENGINE.LCK";

// One field of a table's current record (the edit buffer while editing or
// inserting). Reading a blank field answers 0, false or "". AsDateTime of a
// time stamp that is no date (not a number, before 0001-01-01 or after
// 9999-12-31) raises 0x2712.
class TField {
public:
    TField(TTable& table, int index) : table_(&table), index_(index) {}

    const std::string& FieldName() const;
    TFieldType DataType() const; // inline, after TTable
    int Index() const { return index_; }

    bool IsNull() const;
    std::string AsString() const;
    std::int32_t AsInteger() const;
    double AsFloat() const;
    double AsDateTime() const;
    bool AsBoolean() const;

    // Setters need the table in edit or insert state.
    void Clear();
    void SetAsString(std::string_view value);
    void SetAsInteger(std::int32_t value);
    void SetAsFloat(double value);
    void SetAsDateTime(double value);
    void SetAsBoolean(bool value);
    // Sets the value of source (a field of the current record of this or
    // another open table) by copying its stored bytes, where both fields are
    // of one type whose stored bytes are the value itself: alpha (up to the
    // first NUL, cut to this field's size), short, long, auto-increment,
    // number, money, logical and date. The result is what setting the value
    // read from source stores. Answers false, changing nothing, for other
    // types (blobs among them) and for fields of different types.
    bool AssignStored(const TField& source);

    // Blob fields: the whole contents as bytes, as a stream, or (memo) as
    // lines separated by CR/LF.
    std::string AsBlob() const;
    void SetAsBlob(std::string_view value);
    void SaveToStream(plat::TStream& stream) const;
    void LoadFromStream(plat::TStream& stream);
    std::vector<std::string> MemoLines() const;
    void SetMemoLines(const std::vector<std::string>& lines);

private:
    friend class TRecordView;

    TTable* table_;
    int index_;
};

// Sets field f of record, bytes laid out as the field's table lays them
// out, to value as TField::SetAsInteger sets it in the edit buffer: the
// same encoding and the same raise for a value the field cannot hold.
void PutFieldInteger(const TFieldDesc& f, std::uint8_t* record, std::int32_t value);

// The current record of an open table, for reading several of its fields
// with the table's checks and the record's look-up done once: for walks
// that read a few numbers from each of many records. It stands for the
// record until the table moves or closes, any open of it changes it, or
// another open of it reads rows of a table read on demand or lets go of
// them: the bytes are the table's own, not a copy.
class TRecordView {
public:
    // Raises as a field read does when the table is closed or has no
    // current record. Inline: a walk makes one for every row.
    explicit TRecordView(const TTable& table);

    // As field.AsInteger(); raises errNoSuchField for a field of another
    // open. Inline: a walk reads several numbers from every row.
    std::int32_t AsInteger(const TField& field) const {
        if (field.table_ != &table_) [[unlikely]]
            RaiseOtherTable();
        return FieldInteger(header_.Fields[static_cast<std::size_t>(field.index_)], data_);
    }
    // As field.AsString(); raises as AsInteger does.
    std::string AsString(const TField& field) const {
        if (field.table_ != &table_) [[unlikely]]
            RaiseOtherTable();
        return FieldString(header_.Fields[static_cast<std::size_t>(field.index_)], data_);
    }
    // The record's bytes, laid out as the table's header describes its
    // fields (TTableHeader::Fields): for readers that find the places of the
    // fields they read once, while the table's layout stamp stands.
    const std::uint8_t* Bytes() const { return data_; }

private:
    [[noreturn]] void RaiseOtherTable() const;

    const TTable& table_;
    const std::uint8_t* data_;
    const TTableHeader& header_;
};

// A field of a table, named once: its number is found by name on first use
// and again only when the table's fields may have changed (its header was
// read again: opened anew or restructured), so that reading or setting it
// row after row costs no search by name. Raises as FieldByName when the
// table has no such field.
class TFieldRef {
public:
    explicit TFieldRef(std::string_view name) : name_(name) {}
    // Inline, after TTable: once found, a field costs a compare of stamps.
    TField In(TTable& table);

private:
    // Finds the field by name and notes the table's layout stamp.
    void Resolve(TTable& table, std::uint64_t layout);

    std::string_view name_;
    std::uint64_t layout_ = 0; // the table's layout stamp when index_ was found
    int index_ = -1;
};

// Records a scan hands over at once (TTable::Scan): those of a run of the
// current order that lie in memory together, the store's own rows. Before
// the store changes, moves or lets go of one of them (a change by another
// open, a block of a table read on demand read into its room), it copies
// them and Records points at the copies: the records of a batch not handed
// yet stay as they were. A change ends the batch after the visit that made
// it; reads by other opens of a table read on demand do not.
struct TScanBatch {
    const std::uint8_t* const* Records = nullptr;
    std::size_t Count = 0;
    // The record a visit raised on, set as the exception leaves the batch.
    std::size_t Reached = 0;
    // Whether the table changed since the batch was handed over: a visit
    // that changed it ends the batch, and the scan raises.
    bool Changed() const { return *Version != Expected; }
    const std::uint64_t* Version = nullptr;
    std::uint64_t Expected = 0;
};

// How a field's value goes over into another field as its stored bytes.
enum class TStoredCopy : std::uint8_t;

// Neighbouring fields of one record going over into another record the same
// way (StoredCopy.h plans and copies them).
struct TStoredSpan {
    TStoredCopy Kind;
    std::uint32_t From; // offset in the source record
    std::uint32_t To;   // offset in the destination record
    std::uint32_t FromSize;
    std::uint32_t ToSize;
};

// The first Count fields of one table's current record set into another
// table's record being edited, each as TField::AssignStored sets it, with
// the descriptions of each pair of fields compared once rather than on every
// record: for walks that copy many records between the same two tables.
// Fields next to each other on both sides go over in one span.
class TStoredFieldCopy {
public:
    TStoredFieldCopy(const TTable& source, TTable& destination, int count);

    // Copies the fields whose stored bytes go over; answers the others
    // (blobs, and fields differing in type or width), which the caller sets
    // by value. Raises errNoSuchField, as TTable::Fields does, when either
    // table has fewer than Count fields.
    const std::vector<int>& Copy();

private:
    void Plan();

    const TTable& source_;
    TTable& destination_;
    int count_;
    std::uint64_t sourceLayout_ = 0; // stamps start at 1: the first copy plans
    std::uint64_t destinationLayout_ = 0;
    std::vector<TStoredSpan> spans_;
    std::vector<int> byValue_;
};

class TTable {
public:
    TTable();
    ~TTable();
    TTable(const TTable&) = delete;
    TTable& operator=(const TTable&) = delete;

    // ---- naming and creation (table closed) ----
    void SetDatabaseName(const std::filesystem::path& folder);
    const std::filesystem::path& DatabaseName() const { return databaseName_; }
    // The table's name, with or without ".DB"; it may start with sub-folders
    // separated by "\" or "/" ("0000001F.MAP\GROUP"). Found without regard to case.
    void SetTableName(const std::string& name);
    const std::string& TableName() const { return tableName_; }
    void SetExclusive(bool exclusive);
    bool Exclusive() const { return exclusive_; }
    void SetReadOnly(bool readOnly);
    // For the engine's own services (local SQL, batch moves): this open joins
    // the process's open of the table even when that open is exclusive.
    void SetJoinProcessOpen(bool join) { joinProcessOpen_ = join; }

    std::vector<TFieldDef>& FieldDefs() { return fieldDefs_; }
    std::vector<TIndexDef>& IndexDefs() { return indexDefs_; }
    // The code page and sort order CreateTable gives the table: by default
    // the engine's own (1252, "ANSIINTL").
    void SetSortOrder(std::uint16_t codePage, std::uint8_t sortOrder, const std::string& name);

    // The .DB file: the existing one found without regard to case, else the
    // name a new table gets.
    std::filesystem::path FileName() const;
    bool Exists() const;
    // Creates (or replaces) the table from FieldDefs and IndexDefs: level 7,
    // 16 KB blocks, with its .PX, .XGn/.YGn, .MB and .VAL (required fields)
    // as the table needs.
    void CreateTable();
    // Deletes the table with every companion file; renames it with them.
    void DeleteTable();
    void RenameTable(const std::string& newName);

    // ---- open and close ----
    void Open();
    void Close();
    bool Active() const { return store_ != nullptr; }
    TTableState State() const { return state_; }

    // ---- structure of the open table ----
    // Inline, as every field read and set asks them.
    const TTableHeader& Header() const {
        CheckActive();
        return *header_;
    }
    // Changes whenever the fields may have: at each read of the table's
    // header, by any open of it, it takes a value no read in this process
    // had before. The same value means the same fields in the same places.
    std::uint64_t LayoutStamp() const {
        CheckActive();
        return *layoutStamp_;
    }
    int FieldCount() const { return static_cast<int>(Header().Fields.size()); }
    // Raises errNoSuchField for a number outside 0 to FieldCount() - 1.
    TField Fields(int index) {
        if (static_cast<std::size_t>(index) >= Header().Fields.size()) [[unlikely]]
            RaiseNoFieldNumber();
        return TField(*this, index);
    }
    TField FieldByName(std::string_view name);       // raises when there is none
    int FindFieldIndex(std::string_view name) const; // -1 when there is none
    std::vector<TIndexDef> IndexDefinitions() const; // primary first
    // The validity checks of the table's fields (one per field), from its
    // .VAL file. A .VAL
    // that cannot be read leaves the table readable without checks; then
    // ValidityProblem says why.
    const TValidity& Validity() const;
    const std::string& ValidityProblem() const;
    // Replaces the table's checks (one per field, missing ones none) and its
    // .VAL file. Only required fields and pictures can be written.
    void SetValidity(const TValidity& checks);

    // ---- indexes ----
    std::string IndexName() const { return indexName_; }
    // Selects an index by name ("" = primary). Raises 12034 (index out of date)
    // for an index whose files no longer match the data, 0x270D for no such index.
    void SetIndexName(const std::string& name);
    // Selects the index whose key fields are fields ("A;B"), primary first.
    void SetIndexFieldNames(const std::string& fields);
    // Selects an index that starts with field; when the table has none, one
    // is made in memory for this process (never written to the table's files)
    // and kept while the table is open. Answers the index's name.
    std::string SetIndexOnField(const std::string& field);
    // Adds a maintained index to the open table (exclusive open).
    void AddIndex(const std::string& name, const std::string& fields, std::uint8_t options);
    void DeleteIndex(const std::string& name);
    // Rebuilds an index ("" = primary) and its files; clears "out of date".
    void RegenerateIndex(const std::string& name);
    // Rewrites every file of the table compactly.
    void Pack();

    // ---- navigation in the current index, within the range if one is set ----
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    // Hands visit the bytes of the current record and of those after it in
    // the current index (within the range), one record at a time, until
    // visit answers false or the records end: a walk that reads a run of
    // records makes one call rather than a step and a read per record. The
    // cursor then stands on the last record visited, as Next would have
    // left it: on the one visit refused, or on the last one with Eof set.
    // Answers how many records visit was given (none when there is no
    // current record; then Eof is set). The bytes are laid out as Bytes of
    // a TRecordView gives them and are the table's own: visit reads them
    // while it runs and must not move, change or close any open of the
    // table meanwhile. When visit raises, the cursor stands on the record
    // it was given last. The store hands the records over in batches
    // (TScanBatch), which the loop here visits one by one, visit inlined
    // into it.
    template <class TVisit> std::size_t Scan(TVisit&& visit) {
        using TCallable = std::remove_reference_t<TVisit>;
        return ScanRecords(
            [](void* callable, TScanBatch& batch) -> std::size_t {
                TCallable& each = *static_cast<TCallable*>(callable);
                std::size_t i = 0;
                try {
                    for (; i < batch.Count; ++i)
                        if (!static_cast<bool>(each(batch.Records[i])) || batch.Changed())
                            [[unlikely]]
                            return i;
                } catch (...) {
                    batch.Reached = i;
                    throw;
                }
                return batch.Count;
            },
            &visit);
    }
    // As Scan, for a visit that takes the records of a batch together, in a
    // loop of its own: visit(records, count) reads records[0], records[1],
    // ... in order, as Scan's visit reads each, and answers the place of the
    // record it refuses, or count when it takes them all and wants more.
    // Nothing is checked between two records of a batch: a visit changes no
    // open of the table, and a change made all the same is found once visit
    // returns (the records after it read as they were). When visit raises,
    // the cursor stands on the first record of the batch it was given.
    template <class TVisit> std::size_t ScanBatches(TVisit&& visit) {
        using TCallable = std::remove_reference_t<TVisit>;
        return ScanRecords(
            [](void* callable, TScanBatch& batch) -> std::size_t {
                batch.Reached = 0;
                return (*static_cast<TCallable*>(callable))(batch.Records, batch.Count);
            },
            &visit);
    }
    bool IsEmpty() const;
    std::int64_t RecordCount() const; // of the range when one is set
    // An id of the current record that stays valid while the record exists,
    // and positioning on such an id (false when that record is gone).
    std::int64_t RecordId() const;
    bool GotoRecordId(std::int64_t id);

    // Finds the record whose leading key fields equal key (fewer values than
    // key fields: a partial key). Positions there and answers true, else
    // leaves the position and answers false.
    // Key values written out in place (FindKey({mapId, elmId})) are read
    // where they stand: a look-up allocates nothing.
    bool FindKey(std::span<const TKeyValue> key);
    bool FindKey(std::initializer_list<TKeyValue> key) { return FindKey(std::span(key)); }
    // Positions on the first record whose key is >= key (Eof when none).
    void FindNearest(std::span<const TKeyValue> key);
    void FindNearest(std::initializer_list<TKeyValue> key) { FindNearest(std::span(key)); }
    // Restricts navigation to records whose leading key fields lie between
    // start and end inclusive (prefix comparison); positions on the first.
    void SetRange(const TKey& start, const TKey& end);
    void CancelRange();
    // Whether a range set by SetRange restricts navigation.
    bool HasRange() const;

    // ---- editing ----
    // A blank record to fill; its place follows from its key (an unkeyed
    // table adds it at the end).
    void Insert();
    void Append();
    void Edit();
    // Key violation (primary or unique index): 0x2601; a required field left
    // blank: 0x2604.
    void Post();
    void Cancel();
    void Delete(); // the current record; the position moves to the next
    void EmptyTable();
    // Writes every posted change to the table's files.
    void FlushBuffers();
    // Reads the table again when another process has written it since this
    // process read it (and this process has nothing unwritten); every open of
    // the table in this process sees the result. The position stays on the
    // current key.
    void Refresh();
    // Lets go of the rows of a table read on demand that its opens in this
    // process hold in memory now, for a table that stays open after a read
    // through it: they are read from the file again when asked for. What
    // any open answers, its position and the changes to come stay as they
    // are; rows held whole stay held.
    void ReleaseReadRows();

private:
    friend class TField;
    friend class TStoredFieldCopy;
    friend class TRecordView;
    friend class TRowAppend;
    struct TCursor;

    // Asked on every read and change: the checks are inline, what they raise
    // is not.
    void CheckActive() const {
        if (!store_) [[unlikely]]
            RaiseNotOpen();
    }
    void CheckBrowse() const {
        CheckActive();
        if (state_ != TTableState::Browse) [[unlikely]]
            RaiseBeingEdited();
    }
    void CheckEditing() const {
        CheckActive();
        if (state_ != TTableState::Edit && state_ != TTableState::Insert) [[unlikely]]
            RaiseNotEditing();
    }
    // The folder and name the table's name asks for, ".DB" added when it has
    // no extension, without regard to what exists.
    std::filesystem::path AskedPath() const;
    [[noreturn]] void RaiseNotOpen() const;
    [[noreturn]] void RaiseBeingEdited() const;
    [[noreturn]] void RaiseNotEditing() const;
    [[noreturn]] static void RaiseNoFieldNumber();
    // The current record's bytes (the edit buffer while editing or
    // inserting). A record the cursor settled on in the store's present
    // version is answered inline, without the checks its settling made;
    // anything else takes CheckedData.
    const std::uint8_t* CurrentData() const {
        if (readData_ != nullptr && *storeVersion_ == readVersion_) [[likely]]
            return readData_;
        return CheckedData();
    }
    const std::uint8_t* CheckedData() const;
    // The cursor has settled (or not) in the state it is in now: reads of
    // its record need no check until the store's version changes.
    void KeepRead() const;
    void ForgetRead() const { readData_ = nullptr; }
    std::uint8_t* EditData();
    // Next where the step it takes is not the next id of the chunk it
    // stands in: it checks the state, the range and the store's version.
    void StepOn();
    // Visits the records of batch until one is refused (answers its place),
    // the table changes (answers the place of the record visited last), or
    // every one is taken (answers batch.Count).
    using TVisitBatch = std::size_t (*)(void* callable, TScanBatch& batch);
    std::size_t ScanRecords(TVisitBatch visit, void* callable);
    [[noreturn]] void RaiseChangedDuringScan() const;
    void Relocate() const;
    void RelocateAfterChange() const;
    // After moving: sets Eof/Bof against the range.
    void Settle();
    // Finds the first position of the current index whose key is not below the
    // first key fields of key (as many as fields says), starting where the last
    // search or step ended; the cursor's hint holds the answer.
    void SearchFromHint(const std::vector<std::uint8_t>& key, int fields);
    void KeepHint(); // the current position becomes the hint
    int IndexNumber(const std::string& name) const;
    void EncodeKey(std::span<const TKeyValue> key, std::vector<std::uint8_t>& buffer,
                   int& fields) const;
    std::string ReadBlob(int field) const;
    // After row id was stored by this open (Post, or rows appended with no
    // post each): the cursor stands on it, eof and bof cleared, as a post
    // leaves it. With rowIsBuffer the row holds the edit buffer's bytes,
    // which the cursor takes instead of a copy.
    void StandOnPosted(std::uint32_t id, bool rowIsBuffer);
    void SetBlob(int field, std::string value);
    // As SetBlob of no bytes, for a field known to be a blob.
    void ClearBlob(int field);
    void SetFieldNull(int field);

    std::filesystem::path databaseName_;
    std::string tableName_;
    bool exclusive_ = false;
    bool readOnly_ = false;
    bool joinProcessOpen_ = false;
    std::vector<TFieldDef> fieldDefs_;
    std::vector<TIndexDef> indexDefs_;
    std::uint16_t codePage_ = 1252;
    std::uint8_t sortOrder_ = 0x62;
    std::string sortOrderName_ = "ANSIINTL";

    std::shared_ptr<TTableStore> store_;
    // Of the open store, while store_ is set: its header, its layout stamp
    // and its version counter, which every change to the table's records
    // moves on. They stay where they are for the store's life, and are read
    // here without a call.
    const TTableHeader* header_ = nullptr;
    const std::uint64_t* layoutStamp_ = nullptr;
    const std::uint64_t* storeVersion_ = nullptr;
    // The current record's bytes (the store's row, or the cursor's copy of
    // it once the store called the cursor in) while the table browses a
    // record placed in the store's version readVersion_; null when a read
    // must take the checks (closed, editing, no record, moved since).
    mutable const std::uint8_t* readData_ = nullptr;
    mutable std::uint64_t readVersion_ = 0;
    TTableState state_ = TTableState::Inactive;
    std::string indexName_;
    int index_ = 0; // 0 = primary order, else 1 + secondary number
    std::unique_ptr<TCursor> cursor_;
    mutable bool eof_ = true;
    mutable bool bof_ = true;
    // Edit buffer and its blob changes.
    std::vector<std::uint8_t> buffer_;
    std::vector<std::pair<int, std::string>> bufferBlobs_;
    std::uint32_t editRow_ = 0;
};

inline TRecordView::TRecordView(const TTable& table)
    : table_(table), data_(table.CurrentData()), header_(table.Header()) {}

inline TFieldType TField::DataType() const {
    return table_->Header().Fields[static_cast<std::size_t>(index_)].Type;
}

inline TField TFieldRef::In(TTable& table) {
    const std::uint64_t layout = table.LayoutStamp();
    if (index_ < 0 || layout != layout_) [[unlikely]]
        Resolve(table, layout);
    return TField(table, index_);
}

} // namespace pdx
