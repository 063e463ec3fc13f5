#include "Journal.h"
#include "StoreCheck.h"
#include "StoredCopy.h"
#include "TableFiles.h"
#include "TableStore.h"
#include "TableWriter.h"
#include <pdx/Table.h>
#include <plat/Files.h>
#include <plat/FolderNames.h>
#include <plat/Stream.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <sys/stat.h>
#include <type_traits>

namespace pdx {

namespace fs = std::filesystem;

// ---- values into record bytes ------------------------------------------------------

namespace {

// 9999-12-31 as a day of the time-stamp count.
constexpr double kLastTimestampDay = 3652059;

[[noreturn]] void RaiseConvert(const TFieldDesc& f, const char* what) {
    RaiseEngineError(0x2712, std::string("Invalid ") + what + " for field " + f.Name);
}

std::string FormatNumber(double v) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

void PutInteger(const TFieldDesc& f, std::uint8_t* p, std::int64_t v) {
    switch (f.Type) {
    case TFieldType::Short:
        if (v < -32767 || v > 32767)
            RaiseConvert(f, "value");
        EncodeShort(p, static_cast<std::int16_t>(v));
        return;
    case TFieldType::Long:
    case TFieldType::AutoInc:
    case TFieldType::Date:
    case TFieldType::Time:
        if (v < -2147483647ll || v > 2147483647ll)
            RaiseConvert(f, "value");
        EncodeLong(p, static_cast<std::int32_t>(v));
        return;
    case TFieldType::Logical:
        EncodeLogical(p, v != 0);
        return;
    default:
        break;
    }
    RaiseConvert(f, "integer");
}

} // namespace

// Writes value into field f of record. Dates, times and timestamps take
// date-time doubles; a null value blanks the field.
static void PutValue(const TFieldDesc& f, std::uint8_t* record, const TKeyValue& value) {
    std::uint8_t* p = record + f.Offset;
    if (value.GetKind() == TKeyValue::Kind::Null) {
        std::memset(p, 0, f.Size);
        return;
    }
    const bool isText = value.GetKind() == TKeyValue::Kind::Text;
    const double number = value.GetKind() == TKeyValue::Kind::Integer
                              ? static_cast<double>(value.Integer())
                          : value.GetKind() == TKeyValue::Kind::Float ? value.Float()
                                                                      : 0.0;
    switch (f.Type) {
    case TFieldType::Alpha:
        if (isText)
            EncodeAlpha(p, f.Size, value.Text());
        else
            EncodeAlpha(p, f.Size,
                        value.GetKind() == TKeyValue::Kind::Integer
                            ? std::to_string(value.Integer())
                            : FormatNumber(number));
        return;
    case TFieldType::Bytes:
        if (!isText)
            RaiseConvert(f, "value");
        std::memset(p, 0, f.Size);
        std::memcpy(p, value.Text().data(), std::min<std::size_t>(f.Size, value.Text().size()));
        return;
    case TFieldType::Number:
    case TFieldType::Money: {
        double v = number;
        if (isText) {
            char* end = nullptr;
            v = std::strtod(value.Text().c_str(), &end);
            if (end == value.Text().c_str() || *end != '\0')
                RaiseConvert(f, "number");
        }
        EncodeDouble(p, v);
        return;
    }
    case TFieldType::BCD: {
        std::string text = isText ? value.Text()
                           : value.GetKind() == TKeyValue::Kind::Integer
                               ? std::to_string(value.Integer())
                               : FormatNumber(number);
        if (!EncodeBcd(p, f.Decimals, text))
            RaiseConvert(f, "number");
        return;
    }
    case TFieldType::Date:
        if (isText)
            RaiseConvert(f, "date");
        EncodeLong(p, DateTimeToDate(number));
        return;
    case TFieldType::Time:
        if (isText)
            RaiseConvert(f, "time");
        EncodeLong(p, DateTimeToTime(number));
        return;
    case TFieldType::Timestamp:
        if (isText)
            RaiseConvert(f, "date and time");
        EncodeDouble(p, DateTimeToTimestamp(number));
        return;
    case TFieldType::Logical:
        if (isText) {
            const std::string& t = value.Text();
            if (t == "True" || t == "TRUE" || t == "true" || t == "1")
                EncodeLogical(p, true);
            else if (t == "False" || t == "FALSE" || t == "false" || t == "0")
                EncodeLogical(p, false);
            else
                RaiseConvert(f, "logical value");
            return;
        }
        EncodeLogical(p, number != 0);
        return;
    case TFieldType::Short:
    case TFieldType::Long:
    case TFieldType::AutoInc: {
        if (isText) {
            char* end = nullptr;
            long long v = std::strtoll(value.Text().c_str(), &end, 10);
            if (end == value.Text().c_str() || *end != '\0')
                RaiseConvert(f, "integer");
            PutInteger(f, p, v);
            return;
        }
        if (value.GetKind() == TKeyValue::Kind::Float)
            PutInteger(f, p, std::llround(number));
        else
            PutInteger(f, p, value.Integer());
        return;
    }
    default:
        RaiseEngineError(0x2712, "Blob field " + f.Name + " takes a blob");
    }
}

// ---- cursor ------------------------------------------------------------------------

// The records of the batch a scan hands over, lent by the store while the
// batch is visited: called in, it copies them, and the batch reads the
// copies until it ends.
struct TScanLoan final : TRowBorrower {
    // The most records of one batch: a scan starts with a few (most scans
    // end soon), and takes more at each batch after.
    static constexpr std::size_t kMost = 256;
    static constexpr std::size_t kFirst = 4;

    // Room for kMost, made at the first scan: a cursor is made afresh at
    // every open and close, and most opens never scan.
    std::vector<const std::uint8_t*> Rows;
    TScanBatch Batch;
    std::uint32_t Size = 0;         // of a record
    std::vector<std::uint8_t> Copy; // the records called in
    bool Lent = false;

    void Return() override {
        Copy.resize(Batch.Count * Size);
        for (std::size_t k = 0; k < Batch.Count; ++k) {
            std::uint8_t* copy = Copy.data() + k * Size;
            std::memcpy(copy, Rows[k], Size);
            Rows[k] = copy;
        }
        Lent = false;
    }
    void Lend(const TTableStore& store) {
        if (!Lent) {
            store.Lend(*this);
            Lent = true;
        }
    }
    void Unlend(const TTableStore& store) {
        if (Lent) {
            store.Unlend(*this);
            Lent = false;
        }
    }
};

// The cursor reads the record it stands on where the store holds it, as a
// borrower of the store's rows: before that row changes, moves or goes (a
// post by any open, a block of a table read on demand read into its room),
// the store calls the cursor in and it copies the record, which then stands
// for the record until the cursor moves. A walk that only reads copies no
// record; the copy keeps what the cursor needs to find its place again
// after a change.
struct TTable::TCursor final : TRowBorrower {
    explicit TCursor(TTable& owner) : Owner(&owner) {}

    TTable* Owner;
    bool HasRecord = false;
    TOrderedIndex::TPos Pos;
    // Pos is the current record's place; false after a post, until a step or
    // a read after a change asks for it (a copy loop posts row after row and
    // never asks).
    bool Placed = true;
    std::uint64_t Version = 0;
    std::uint32_t Row = 0;
    std::uint64_t Sequence = 0;
    // The current record: the store's row while Borrowed, else Copy.
    const std::uint8_t* Data = nullptr;
    bool Borrowed = false;
    std::uint32_t Size = 0;         // of the row borrowed
    std::vector<std::uint8_t> Copy; // the current record when not borrowed
    bool Gap = false;               // the current record was deleted by another open
    bool HasRange = false;
    std::vector<std::uint8_t> Low, High;
    int LowFields = 0, HighFields = 0;
    std::vector<std::uint8_t> Key; // the key of the last search, encoded
    // Where the last search or step ended, in index HintIndex: the next
    // search looks there and just after it first, also after the table
    // changed (the place is then a guess, which the search checks).
    TOrderedIndex::TPos Hint;
    int HintIndex = -1;
    // The ids after Pos in its chunk of the order, as Next last found them
    // with no range set: while the store's version is Version, the next
    // StepLeft steps take them one after another (StepIds, or Row + 1 in a
    // run) with nothing else to check. Any move but such a step clears it.
    const std::uint32_t* StepIds = nullptr;
    std::size_t StepLeft = 0;
    TScanLoan Scan; // the records a scan hands over

    // Copies the record the cursor stands on; every record of a table has
    // the same size, so after the first the copy only overwrites.
    void TakeCopy(const std::uint8_t* row, std::size_t size) {
        Copy.resize(size);
        std::memcpy(Copy.data(), row, size);
        Data = Copy.data();
    }
    // The store calls the cursor in: the row borrowed is copied while it is
    // as it was, and a read of it inline reads the copy from now on.
    void Return() override {
        const std::uint8_t* row = Data;
        TakeCopy(row, Size);
        Borrowed = false;
        if (Owner->readData_ == row)
            Owner->readData_ = Data;
    }
    // Copies the row borrowed and borrows no more: for a search that
    // compares rows with the current record, which a block read on demand
    // could otherwise take away under it.
    void Keep(const TTableStore& store) {
        if (Borrowed) {
            Return();
            store.Unlend(*this);
        }
    }
    // Borrows no more: Copy is about to take the current record.
    void StopBorrowing(const TTableStore& store) {
        if (Borrowed) {
            store.Unlend(*this);
            Borrowed = false;
        }
    }
    // Whether the place must be found again before the record is read or
    // left: the table changed since (version), or a post left it unplaced.
    bool Stale(std::uint64_t version) const { return HasRecord && (Version != version || !Placed); }
    // Stands on row of store: its record order, and its record borrowed.
    // The row is found first: reading its block may call the cursor in.
    // Forced inline: a walk stands on every row, and borrows once.
    [[gnu::always_inline]] void StandOn(const TTableStore& store, std::uint32_t row) {
        Row = row;
        Sequence = store.Sequence(row);
        Data = store.Row(row);
        if (!Borrowed) [[unlikely]]
            Borrow(store);
    }
    void Borrow(const TTableStore& store) {
        Borrowed = true;
        Size = store.Header().RecordSize;
        store.Lend(*this);
    }
};

// A cursor's StepIds point into a chunk of an order. Adding an index (one
// made for a query) moves the store's indexes without a new version: the
// move must keep every order's chunks where they are.
static_assert(std::is_nothrow_move_constructible_v<TStoreIndex>);

TTable::TTable() : cursor_(std::make_unique<TCursor>(*this)) {}

TTable::~TTable() {
    try {
        Close();
    } catch (...) {
        // A destructor cannot report a failed final write; FlushBuffers or
        // Close before destruction does.
    }
}

void TTable::SetDatabaseName(const fs::path& folder) {
    if (Active())
        RaiseEngineError(errInvalidRequest, "Cannot change the folder of an open table");
    databaseName_ = folder;
}

void TTable::SetTableName(const std::string& name) {
    if (Active())
        RaiseEngineError(errInvalidRequest, "Cannot rename an open table's object");
    tableName_ = name;
}

void TTable::SetExclusive(bool exclusive) {
    exclusive_ = exclusive;
}
void TTable::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
}

// Spelled as databaseName_ / name (".DB" added to a name without an
// extension) but made as text, so that only the result is taken apart.
fs::path TTable::AskedPath() const {
    std::string name = tableName_;
    for (char& c : name)
        if (c == '\\')
            c = '/';
    // The file name is the name's last part (empty when it ends in a
    // delimiter); ".", ".." and names whose only dot leads have no extension.
    const std::string_view file = std::string_view(name).substr(name.rfind('/') + 1);
    const std::size_t dot = file.rfind('.');
    const bool hasExtension =
        dot != std::string_view::npos && dot > 0 && file != "." && file != "..";
    // Added before the join, which makes the text at its full length at once.
    if (!hasExtension)
        name += ".DB";
    std::string text =
        name.starts_with('/') ? std::move(name) : plat::JoinedPathText(databaseName_, name);
    return fs::path(std::move(text));
}

// The file as found, or as it would be made: one resolving of the path.
fs::path TTable::FileName() const {
    return plat::ResolveForCreate(AskedPath());
}

bool TTable::Exists() const {
    std::error_code ec;
    // A table that stands as spelled is found by one look, without resolving;
    // a path that does not resolve names no file to look at.
    const fs::path asked = AskedPath();
    if (fs::is_regular_file(asked, ec))
        return true;
    bool found = false;
    const fs::path file = plat::ResolveForCreate(asked, found);
    return found && fs::is_regular_file(file, ec);
}

static void RaiseMissing(const fs::path& file) {
    std::error_code ec;
    bool folder = file.parent_path().empty() || fs::is_directory(file.parent_path(), ec);
    RaiseEngineError(folder ? errNoSuchFile : errNoSuchPath,
                     "Table does not exist: " + file.string());
}

// ---- open and close ---------------------------------------------------------------------

void TTable::Open() {
    TStoreCheck check;
    if (Active())
        return;
    // Found once, and handed to the store that keeps it; reading the data
    // file finds out whether it is a file.
    store_ = TTableStore::AcquireAsked(AskedPath(), exclusive_ && !joinProcessOpen_, readOnly_,
                                       joinProcessOpen_);
    if (!store_)
        RaiseMissing(plat::ResolveForCreate(AskedPath()));
    header_ = &store_->Header();
    storeVersion_ = &store_->VersionCounter();
    layoutStamp_ = &store_->LayoutStamp();
    state_ = TTableState::Browse;
    index_ = 0;
    indexName_.clear();
    ForgetRead();
    *cursor_ = TCursor(*this);
    First();
}

void TTable::Close() {
    TStoreCheck check;
    if (!store_)
        return;
    std::shared_ptr<TTableStore> store = std::move(store_);
    store_.reset();
    cursor_->StopBorrowing(*store);
    ForgetRead();
    header_ = nullptr;
    layoutStamp_ = nullptr;
    storeVersion_ = nullptr;
    state_ = TTableState::Inactive;
    *cursor_ = TCursor(*this);
    eof_ = bof_ = true;
    buffer_.clear();
    bufferBlobs_.clear();
    store->MoveReader(static_cast<std::size_t>(index_), 0);
    store->Release(exclusive_ && !joinProcessOpen_);
}

void TTable::RaiseNotOpen() const {
    RaiseEngineError(errInvalidRequest, "Table is not open: " + tableName_);
}

void TTable::RaiseBeingEdited() const {
    RaiseEngineError(errInvalidRequest, "Table is being edited: " + tableName_);
}

void TTable::RaiseNotEditing() const {
    RaiseEngineError(errInvalidRequest, "Table is not in edit or insert mode: " + tableName_);
}

void TTable::RaiseNoFieldNumber() {
    RaiseEngineError(errNoSuchField, "Field index out of range");
}

int TTable::FindFieldIndex(std::string_view name) const {
    return Header().FieldIndex(name);
}

TField TTable::FieldByName(std::string_view name) {
    int i = FindFieldIndex(name);
    if (i < 0)
        RaiseEngineError(errNoSuchField,
                         "Field '" + std::string(name) + "' not found in " + tableName_);
    return TField(*this, i);
}

void TFieldRef::Resolve(TTable& table, std::uint64_t layout) {
    index_ = table.FieldByName(name_).Index();
    layout_ = layout;
}

std::vector<TIndexDef> TTable::IndexDefinitions() const {
    TStoreCheck check(store_);
    CheckActive();
    std::vector<TIndexDef> defs;
    for (std::size_t i = 0; i < store_->IndexCount(); ++i)
        if ((i > 0 || store_->Keyed()) && !store_->Index(i).Temporary)
            defs.push_back(store_->Index(i).Def);
    return defs;
}

// ---- indexes ------------------------------------------------------------------------------

int TTable::IndexNumber(const std::string& name) const {
    if (name.empty())
        return 0;
    int i = store_->FindIndex(name);
    if (i < 0 && store_->Keyed() && plat::SameFileName(store_->Index(0).Def.Name, name))
        return 0;
    if (i < 0)
        RaiseEngineError(errNoSuchIndex, "Index '" + name + "' not found in " + tableName_);
    return i;
}

void TTable::SetIndexName(const std::string& name) {
    TStoreCheck check(store_);
    CheckBrowse();
    int i = IndexNumber(name);
    if (store_->Index(static_cast<std::size_t>(i)).OutOfDate)
        RaiseEngineError(errIndexOutOfDate, "Index is out of date: " + name + " of " + tableName_);
    store_->EnsureBuilt(static_cast<std::size_t>(i));
    store_->MoveReader(static_cast<std::size_t>(index_), static_cast<std::size_t>(i));
    index_ = i;
    indexName_ = name;
    cursor_->HasRange = false;
    First();
}

std::string TTable::SetIndexOnField(const std::string& field) {
    TStoreCheck check(store_);
    CheckBrowse();
    const int f = FindFieldIndex(field);
    if (f < 0)
        RaiseEngineError(errNoSuchField, "Field '" + field + "' not found in " + tableName_);
    const std::size_t i = store_->SingleFieldIndex(f);
    const std::string name = i == 0 ? std::string() : store_->Index(i).Def.Name;
    if (static_cast<int>(i) != index_)
        SetIndexName(name);
    return name;
}

void TTable::SetIndexFieldNames(const std::string& fields) {
    TStoreCheck check(store_);
    CheckBrowse();
    for (std::size_t i = 0; i < store_->IndexCount(); ++i) {
        const TIndexDef& def = store_->Index(i).Def;
        if ((i > 0 || store_->Keyed()) && plat::SameFileName(def.Fields, fields)) {
            SetIndexName(i == 0 ? std::string() : def.Name);
            return;
        }
    }
    RaiseEngineError(errNoSuchIndex, "No index on " + fields + " in " + tableName_);
}

void TTable::AddIndex(const std::string& name, const std::string& fields, std::uint8_t options) {
    TStoreCheck check(store_);
    CheckBrowse();
    if (options & ixPrimary)
        RaiseEngineError(errInvalidRequest, "A primary index is made with the table");
    store_->BeginChange();
    store_->AddIndex({name, fields, options});
    store_->Flush(true);
}

void TTable::DeleteIndex(const std::string& name) {
    TStoreCheck check(store_);
    CheckBrowse();
    store_->BeginChange();
    int i = IndexNumber(name);
    if (i == 0)
        RaiseEngineError(errInvalidRequest, "The primary index cannot be deleted");
    if (i == index_)
        SetIndexName("");
    else if (i < index_)
        --index_;
    store_->DeleteIndex(name);
    store_->Flush(true);
}

void TTable::RegenerateIndex(const std::string& name) {
    TStoreCheck check(store_);
    CheckBrowse();
    store_->BeginChange();
    int i = IndexNumber(name);
    store_->Regenerate(static_cast<std::size_t>(i));
    store_->Flush(true);
}

void TTable::Pack() {
    TStoreCheck check(store_);
    CheckBrowse();
    store_->BeginChange();
    store_->Flush(true);
}

void TTable::ReleaseReadRows() {
    TStoreCheck check(store_);
    CheckActive();
    store_->ReleaseReadRows();
}

// ---- navigation -------------------------------------------------------------------------------

const std::uint8_t* TTable::CheckedData() const {
    CheckActive();
    if (state_ == TTableState::Edit || state_ == TTableState::Insert)
        return buffer_.data();
    const TCursor& c = *cursor_;
    if (c.Stale(store_->Version()))
        RelocateAfterChange();
    if (!c.HasRecord)
        RaiseEngineError(0x2202, "No current record in " + tableName_);
    KeepRead();
    return c.Data;
}

void TTable::KeepRead() const {
    const TCursor& c = *cursor_;
    readData_ = c.HasRecord && c.Placed && state_ == TTableState::Browse ? c.Data : nullptr;
    readVersion_ = c.Version;
}

// After another change to the table the cursor's place is found again from
// its copy of the current record; a deleted record leaves it on the next one.
// Asked before every field read: the check stays apart from the search, and
// is inlined where it is asked.
inline void TTable::Relocate() const {
    if (cursor_->Stale(store_->Version()))
        RelocateAfterChange();
}

void TTable::RelocateAfterChange() const {
    TCursor& c = *cursor_;
    c.Keep(*store_);
    c.StepLeft = 0;
    const TStoreIndex& index = store_->Index(static_cast<std::size_t>(index_));
    const int all = static_cast<int>(index.Fields.size());
    c.Pos = index.Order.LowerBound([&](std::uint32_t x) {
        int cmp = store_->Compare(index, store_->Row(x), c.Copy.data(), all);
        return cmp < 0 || (cmp == 0 && store_->Sequence(x) < c.Sequence);
    });
    c.Version = store_->Version();
    c.Placed = true;
    // Is the record found the current one, or its successor (the current one is gone)?
    if (index.Order.IsEnd(c.Pos)) {
        c.Gap = true;
    } else if (index.Fields.empty()) {
        c.Gap = index.Order.At(c.Pos) != c.Row || store_->Sequence(c.Row) != c.Sequence;
    } else {
        c.Gap = store_->Compare(index, store_->Row(index.Order.At(c.Pos)), c.Copy.data(), all) != 0;
    }
    if (index.Order.IsEnd(c.Pos)) {
        c.Pos = index.Order.Prior(c.Pos);
        eof_ = true;
    }
    if (index.Order.IsEnd(c.Pos)) {
        c.HasRecord = false;
        eof_ = bof_ = true;
        ForgetRead();
        return;
    }
    c.StandOn(*store_, index.Order.At(c.Pos));
    KeepRead();
}

// The first position of order where below turns false. A walk in key order
// finds it at hint or just after it, which two or three comparisons show;
// anywhere else a binary search finds it. Both answer alike because below
// holds for a leading run of positions and for none after it.
template <class Below>
static TOrderedIndex::TPos LowerBoundNear(const TOrderedIndex& order,
                                          const TOrderedIndex::TPos* hint, Below below) {
    if (hint != nullptr && !order.IsEnd(*hint)) {
        if (below(order.At(*hint))) {
            const TOrderedIndex::TPos next = order.Next(*hint);
            if (order.IsEnd(next) || !below(order.At(next)))
                return next;
        } else {
            const TOrderedIndex::TPos prior = order.Prior(*hint);
            if (order.IsEnd(prior) || below(order.At(prior)))
                return *hint;
        }
    }
    return order.LowerBound(below);
}

void TTable::SearchFromHint(const std::vector<std::uint8_t>& key, int fields) {
    TCursor& c = *cursor_;
    const TStoreIndex& index = store_->Index(static_cast<std::size_t>(index_));
    const bool usable = c.HintIndex == index_ && index.Order.Holds(c.Hint);
    c.Hint = store_->SearchBelow(index, key.data(), fields, [&](auto below) {
        return LowerBoundNear(index.Order, usable ? &c.Hint : nullptr, below);
    });
    c.HintIndex = index_;
}

void TTable::KeepHint() {
    TCursor& c = *cursor_;
    c.Hint = c.Pos;
    c.HintIndex = index_;
}

static bool AboveLow(const TTableStore& store, const TStoreIndex& index, std::uint32_t row,
                     const std::vector<std::uint8_t>& low, int fields) {
    return store.Compare(index, store.Row(row), low.data(), fields) >= 0;
}
static bool BelowHigh(const TTableStore& store, const TStoreIndex& index, std::uint32_t row,
                      const std::vector<std::uint8_t>& high, int fields) {
    return store.Compare(index, store.Row(row), high.data(), fields) <= 0;
}

void TTable::Settle() {
    TCursor& c = *cursor_;
    c.StepLeft = 0;
    c.Gap = false;
    c.Placed = true;
    const TStoreIndex& index = store_->Index(static_cast<std::size_t>(index_));
    c.Version = store_->Version();
    if (index.Order.IsEnd(c.Pos)) {
        c.HasRecord = false;
        ForgetRead();
        return;
    }
    c.Row = index.Order.At(c.Pos);
    if (c.HasRange && (!AboveLow(*store_, index, c.Row, c.Low, c.LowFields) ||
                       !BelowHigh(*store_, index, c.Row, c.High, c.HighFields))) {
        c.HasRecord = false;
        ForgetRead();
        return;
    }
    c.HasRecord = true;
    c.StandOn(*store_, c.Row);
    KeepRead();
}

void TTable::First() {
    TStoreCheck check(store_);
    CheckBrowse();
    TCursor& c = *cursor_;
    const TStoreIndex& index = store_->Index(static_cast<std::size_t>(index_));
    if (c.HasRange) {
        SearchFromHint(c.Low, c.LowFields);
        c.Pos = c.Hint;
    } else {
        c.Pos = index.Order.Begin();
    }
    Settle();
    bof_ = true;
    eof_ = !c.HasRecord;
}

void TTable::Last() {
    TStoreCheck check(store_);
    CheckBrowse();
    TCursor& c = *cursor_;
    const TStoreIndex& index = store_->Index(static_cast<std::size_t>(index_));
    TOrderedIndex::TPos end = index.Order.End();
    if (c.HasRange)
        end = index.Order.LowerBound([&](std::uint32_t x) {
            return store_->Compare(index, store_->Row(x), c.High.data(), c.HighFields) <= 0;
        });
    c.Pos = index.Order.Prior(end);
    Settle();
    eof_ = true;
    bof_ = !c.HasRecord;
}

void TTable::Next() {
    TCursor& c = *cursor_;
    // Within the chunk of the order the last step found, in the same
    // version of the store and with no range: the next id is at hand, and
    // nothing that the checks below look at can have changed.
    if (c.StepLeft != 0 && state_ == TTableState::Browse && c.Version == *storeVersion_ && !eof_)
        [[likely]] {
        --c.StepLeft;
        ++c.Pos.Item;
        c.StandOn(*store_, c.StepIds != nullptr ? *++c.StepIds : c.Row + 1);
        c.Hint = c.Pos;
        bof_ = false;
        readData_ = c.Data;
        readVersion_ = c.Version;
        return;
    }
    StepOn();
}

void TTable::StepOn() {
    TStoreCheck check(store_);
    CheckBrowse();
    // Relocate, with its check here: a walk steps once per row.
    TCursor& c = *cursor_;
    if (c.Stale(store_->Version())) [[unlikely]]
        RelocateAfterChange();
    if (!c.HasRecord) {
        eof_ = true;
        return;
    }
    if (eof_)
        return;
    const TStoreIndex& index = store_->Index(static_cast<std::size_t>(index_));
    TOrderedIndex::TPos next = c.Pos;
    std::uint32_t row = 0;
    if (c.Gap) [[unlikely]] {
        // After another open deleted the current record, its successor is next.
        c.Gap = false;
        if (index.Order.IsEnd(next)) {
            eof_ = true;
            return;
        }
        row = index.Order.At(next);
    } else if (!index.Order.Step(next, row)) {
        eof_ = true;
        return;
    }
    if (c.HasRange && !BelowHigh(*store_, index, row, c.High, c.HighFields)) {
        eof_ = true;
        return;
    }
    // The record after one in the range is not below it, and its upper end
    // was checked just now; the cursor is placed in the store's version. A
    // walk takes this step once per row, so it settles here rather than
    // through Settle.
    c.Pos = next;
    c.StandOn(*store_, row);
    KeepHint();
    bof_ = false;
    // As KeepRead leaves it: the cursor browses a record placed just now.
    readData_ = c.Data;
    readVersion_ = c.Version;
    // The steps after this one in its chunk need no look at the order.
    if (!c.HasRange) {
        const TOrderedIndex::TIdsFrom ids = index.Order.IdsFrom(next);
        c.StepIds = ids.Ids;
        c.StepLeft = ids.Count - 1;
    }
}

std::size_t TTable::ScanRecords(TVisitBatch visit, void* callable) {
    TStoreCheck check(store_);
    CheckBrowse();
    TCursor& c = *cursor_;
    if (c.Stale(store_->Version())) [[unlikely]]
        RelocateAfterChange();
    if (!c.HasRecord || eof_) {
        eof_ = true;
        return 0;
    }
    const TStoreIndex& index = store_->Index(static_cast<std::size_t>(index_));
    const TOrderedIndex& order = index.Order;
    TScanLoan& loan = c.Scan;
    TScanBatch& batch = loan.Batch;
    loan.Size = store_->Header().RecordSize;
    if (loan.Rows.empty())
        loan.Rows.resize(TScanLoan::kMost);
    batch.Records = loan.Rows.data();
    batch.Version = storeVersion_;
    batch.Expected = c.Version;
    // The first batch starts with the current record (offset 1); the
    // records after it are read in the store, where they lie, each batch
    // those of a run of one chunk of the order that lie in memory together.
    // The cursor borrows the one the walk ends on.
    std::size_t offset = 1;
    // The run of the batch: its place in the order and its ids (null: from
    // runFirst on, in a run of the order).
    TOrderedIndex::TPos runAt = c.Pos;
    const std::uint32_t* runIds = nullptr;
    std::uint32_t runFirst = 0;
    const auto placeOf = [&](std::size_t k) -> TOrderedIndex::TPos {
        return {runAt.Chunk, runAt.Item + (k - offset)};
    };
    const auto rowOf = [&](std::size_t k) {
        return runIds != nullptr ? runIds[k - offset]
                                 : runFirst + static_cast<std::uint32_t>(k - offset);
    };
    // The place of the last record handed, after which the next run starts
    // (after another open deleted the current record: its successor's,
    // which is next itself).
    TOrderedIndex::TPos last = c.Pos;
    bool gap = c.Gap;
    bool moved = false;
    std::uint32_t lastRow = c.Row;
    const auto standOnLast = [&] {
        if (!moved)
            return;
        c.StepLeft = 0;
        c.Gap = false;
        c.Pos = last;
        c.StandOn(*store_, lastRow);
        KeepHint();
        bof_ = false;
        readData_ = c.Data;
        readVersion_ = c.Version;
    };
    // Record k of the batch becomes the last one handed.
    const auto handed = [&](std::size_t k) {
        if (k < offset)
            return;
        last = placeOf(k);
        lastRow = rowOf(k);
        moved = true;
    };
    std::size_t want = TScanLoan::kFirst;
    std::size_t visited = 0;
    try {
        for (;;) {
            batch.Count = 0;
            std::size_t count = 0;
            TOrderedIndex::TPos next = last;
            std::uint32_t stepped = 0;
            bool end = gap ? order.IsEnd(next) : !order.Step(next, stepped);
            gap = false;
            if (!end) {
                const TOrderedIndex::TIdsFrom run = order.IdsFrom(next);
                count = std::min(run.Count, want - offset);
                runAt = next;
                runIds = run.Ids;
                runFirst = runIds != nullptr ? 0 : order.At(next);
                // In a range, the run ends before its first record above it.
                if (c.HasRange &&
                    !BelowHigh(*store_, index, rowOf(offset + count - 1), c.High, c.HighFields)) {
                    std::size_t below = 0;
                    for (std::size_t n = count - 1; n > 0;) {
                        const std::size_t half = n / 2;
                        if (BelowHigh(*store_, index, rowOf(offset + below + half), c.High,
                                      c.HighFields)) {
                            below += half + 1;
                            n -= half + 1;
                        } else {
                            n = half;
                        }
                    }
                    count = below;
                    end = true;
                }
                // Rows of a table read on demand lie together a block at a
                // time: a run that ends at a block's end goes on.
                const std::size_t asked = count;
                count = store_->Rows(runIds, runFirst, count, loan.Rows.data() + offset);
                end = end && count == asked;
            }
            // Set after the rows are found: finding them may call the
            // cursor in, which then reads its copy.
            if (offset != 0)
                loan.Rows[0] = c.Data;
            batch.Count = offset + count;
            if (batch.Count == 0) {
                eof_ = true;
                break;
            }
            batch.Reached = batch.Count; // none, until a visit raises
            loan.Lend(*store_);
            const std::size_t taken = visit(callable, batch);
            // A visit that changed the table leaves the places walked
            // unknown: the cursor finds its record again from its copy of
            // the one the scan started on.
            if (*storeVersion_ != c.Version) [[unlikely]]
                RaiseChangedDuringScan();
            if (taken < batch.Count) {
                visited += taken + 1;
                handed(taken);
                break;
            }
            visited += batch.Count;
            handed(batch.Count - 1);
            if (end || count == 0) {
                eof_ = true;
                break;
            }
            offset = 0;
            want = std::min(want * 4, TScanLoan::kMost);
        }
    } catch (...) {
        loan.Unlend(*store_);
        // On the record the visit raised on; where the table changed, the
        // cursor finds its record again as above.
        if (*storeVersion_ == c.Version) {
            if (batch.Reached < batch.Count)
                handed(batch.Reached);
            standOnLast();
        }
        throw;
    }
    loan.Unlend(*store_);
    standOnLast();
    return visited;
}

void TTable::RaiseChangedDuringScan() const {
    RaiseEngineError(errInvalidRequest, "The table changed during a scan of it: " + tableName_);
}

void TTable::Prior() {
    TStoreCheck check(store_);
    CheckBrowse();
    Relocate();
    TCursor& c = *cursor_;
    if (!c.HasRecord) {
        bof_ = true;
        return;
    }
    const TStoreIndex& index = store_->Index(static_cast<std::size_t>(index_));
    TOrderedIndex::TPos prior = index.Order.Prior(c.Pos);
    if (index.Order.IsEnd(prior) ||
        (c.HasRange && !AboveLow(*store_, index, index.Order.At(prior), c.Low, c.LowFields))) {
        bof_ = true;
        return;
    }
    c.Pos = prior;
    Settle();
    KeepHint();
    eof_ = false;
}

bool TTable::IsEmpty() const {
    TStoreCheck check(store_);
    return RecordCount() == 0;
}

std::int64_t TTable::RecordId() const {
    CurrentData();
    return cursor_->Row;
}

bool TTable::GotoRecordId(std::int64_t id) {
    TStoreCheck check(store_);
    CheckBrowse();
    if (id < 0 || id > 0xFFFFFFFFll || !store_->IsLive(static_cast<std::uint32_t>(id)))
        return false;
    const TStoreIndex& index = store_->Index(static_cast<std::size_t>(index_));
    cursor_->Pos = store_->Find(index, static_cast<std::uint32_t>(id));
    Settle();
    eof_ = bof_ = false;
    return cursor_->HasRecord;
}

std::int64_t TTable::RecordCount() const {
    TStoreCheck check(store_);
    CheckActive();
    const TCursor& c = *cursor_;
    const TStoreIndex& index = store_->Index(static_cast<std::size_t>(index_));
    if (!c.HasRange)
        return static_cast<std::int64_t>(index.Order.Size());
    auto lo = index.Order.LowerBound([&](std::uint32_t x) {
        return store_->Compare(index, store_->Row(x), c.Low.data(), c.LowFields) < 0;
    });
    auto hi = index.Order.LowerBound([&](std::uint32_t x) {
        return store_->Compare(index, store_->Row(x), c.High.data(), c.HighFields) <= 0;
    });
    if (index.Order.IsEnd(lo))
        return 0;
    if (!index.Order.IsEnd(hi) &&
        (hi.Chunk < lo.Chunk || (hi.Chunk == lo.Chunk && hi.Item <= lo.Item)))
        return 0;
    return static_cast<std::int64_t>(index.Order.Distance(lo, hi));
}

void TTable::EncodeKey(std::span<const TKeyValue> key, std::vector<std::uint8_t>& buffer,
                       int& fields) const {
    const TStoreIndex& index = store_->Index(static_cast<std::size_t>(index_));
    if (key.size() > index.Fields.size() || (index_ == 0 && !store_->Keyed()))
        RaiseEngineError(errInvalidRequest, "More key values than key fields in " + tableName_);
    // Each value fills every byte of its field, and a key is compared over
    // its fields' bytes only: the rest of the record is left as it was.
    if (buffer.size() != store_->Header().RecordSize)
        buffer.assign(store_->Header().RecordSize, 0);
    for (std::size_t i = 0; i < key.size(); ++i) {
        const TFieldDesc& f = store_->Header().Fields[static_cast<std::size_t>(index.Fields[i])];
        const TKeyValue& value = key[i];
        // Most keys are integers for long fields: set as PutValue sets them.
        if (value.GetKind() == TKeyValue::Kind::Integer &&
            (f.Type == TFieldType::Long || f.Type == TFieldType::AutoInc) &&
            value.Integer() >= -2147483647ll && value.Integer() <= 2147483647ll) {
            EncodeLong(buffer.data() + f.Offset, static_cast<std::int32_t>(value.Integer()));
            continue;
        }
        PutValue(f, buffer.data(), value);
    }
    fields = static_cast<int>(key.size());
}

bool TTable::FindKey(std::span<const TKeyValue> key) {
    TStoreCheck check(store_);
    CheckBrowse();
    TCursor& c = *cursor_;
    int fields = 0;
    EncodeKey(key, c.Key, fields);
    const TStoreIndex& index = store_->Index(static_cast<std::size_t>(index_));
    SearchFromHint(c.Key, fields);
    const TOrderedIndex::TPos pos = c.Hint;
    if (index.Order.IsEnd(pos) ||
        !store_->SameKeyPrefix(index, store_->Row(index.Order.At(pos)), c.Key.data(), fields))
        return false;
    if (c.HasRange && (!AboveLow(*store_, index, index.Order.At(pos), c.Low, c.LowFields) ||
                       !BelowHigh(*store_, index, index.Order.At(pos), c.High, c.HighFields)))
        return false;
    c.Pos = pos;
    Settle();
    eof_ = bof_ = false;
    return true;
}

void TTable::FindNearest(std::span<const TKeyValue> key) {
    TStoreCheck check(store_);
    CheckBrowse();
    TCursor& c = *cursor_;
    int fields = 0;
    EncodeKey(key, c.Key, fields);
    const TStoreIndex& index = store_->Index(static_cast<std::size_t>(index_));
    SearchFromHint(c.Key, fields);
    c.Pos = c.Hint;
    if (c.HasRange && !index.Order.IsEnd(c.Pos) &&
        !AboveLow(*store_, index, index.Order.At(c.Pos), c.Low, c.LowFields)) {
        First();
        return;
    }
    Settle();
    bof_ = false;
    eof_ = !c.HasRecord;
    if (!c.HasRecord) {
        // Past the end: the last record stays current, as after Last.
        Last();
    }
}

void TTable::SetRange(const TKey& start, const TKey& end) {
    TStoreCheck check(store_);
    CheckBrowse();
    TCursor& c = *cursor_;
    EncodeKey(start, c.Low, c.LowFields);
    EncodeKey(end, c.High, c.HighFields);
    c.HasRange = true;
    First();
}

void TTable::CancelRange() {
    TStoreCheck check(store_);
    CheckBrowse();
    cursor_->HasRange = false;
    First();
}

bool TTable::HasRange() const {
    return cursor_->HasRange;
}

// ---- editing ---------------------------------------------------------------------------

[[noreturn]] static void RaiseDeletedMeanwhile(const std::string& table) {
    RaiseEngineError(errRecordNotFound, "The record was deleted by another session of " + table);
}

void TTable::Insert() {
    TStoreCheck check(store_);
    CheckBrowse();
    if (readOnly_)
        RaiseEngineError(0x2904, "Table is read-only: " + tableName_);
    // A new record starts blank, in the room the last one had: steps insert
    // many records one after another.
    buffer_.resize(store_->Header().RecordSize);
    std::memset(buffer_.data(), 0, buffer_.size());
    bufferBlobs_.clear();
    state_ = TTableState::Insert;
    ForgetRead();
}

void TTable::Append() {
    TStoreCheck check(store_);
    Insert();
}

void TTable::Edit() {
    TStoreCheck check(store_);
    CheckBrowse();
    if (readOnly_)
        RaiseEngineError(0x2904, "Table is read-only: " + tableName_);
    // A record that another process deleted since the table was read here is gone.
    if (store_->BeginChange() && cursor_->HasRecord) {
        Relocate();
        if (!cursor_->HasRecord || cursor_->Gap)
            RaiseDeletedMeanwhile(tableName_);
    }
    const std::uint8_t* row = CurrentData();
    buffer_.assign(row, row + store_->Header().RecordSize);
    bufferBlobs_.clear();
    editRow_ = cursor_->Row;
    state_ = TTableState::Edit;
    ForgetRead();
}

const TValidity& TTable::Validity() const {
    TStoreCheck check(store_);
    CheckActive();
    return store_->Validity();
}

const std::string& TTable::ValidityProblem() const {
    TStoreCheck check(store_);
    CheckActive();
    return store_->ValidityProblem();
}

void TTable::SetValidity(const TValidity& checks) {
    TStoreCheck check(store_);
    CheckBrowse();
    if (readOnly_)
        RaiseEngineError(0x2904, "Table is read-only: " + tableName_);
    TValidity all = checks;
    all.Fields.resize(store_->Header().Fields.size());
    store_->SetValidity(all);
}

void TTable::Post() {
    TStoreCheck check(store_);
    CheckEditing();
    // Edit took the table's turn; an edit whose turn another open of this
    // process ended by flushing has a record read before the table was read again.
    if (store_->BeginChange() && state_ == TTableState::Edit)
        RaiseEngineError(errRecordNotFound,
                         "The record was changed by another session of " + tableName_);
    const TTableHeader& h = store_->Header();
    // Required fields but auto-increment ones, which get their value below.
    if (const TFieldDesc* blank = store_->BlankRequiredField(buffer_.data()))
        RaiseEngineError(errRequiredField, "Field value required: " + blank->Name);
    std::uint32_t id;
    const bool blobsChanged = !bufferBlobs_.empty();
    if (state_ == TTableState::Insert) {
        for (const std::size_t i : store_->AutoIncFields()) {
            const TFieldDesc& f = h.Fields[i];
            if (IsBlank(buffer_.data() + f.Offset, f.Size))
                EncodeLong(buffer_.data() + f.Offset, store_->NextAutoInc());
        }
        id = store_->InsertRow(buffer_.data(), bufferBlobs_);
    } else {
        id = editRow_;
        if (!store_->IsLive(id))
            RaiseEngineError(errRecordNotFound,
                             "The record was deleted by another open of " + tableName_);
        store_->UpdateRow(id, buffer_.data(), bufferBlobs_);
    }
    state_ = TTableState::Browse;
    // The row stored is the record posted, byte for byte, unless a blob's
    // leader was stored with it.
    StandOnPosted(id, !blobsChanged);
}

void TTable::StandOnPosted(std::uint32_t id, bool rowIsBuffer) {
    // The cursor stands on the posted record (unless it lies outside the
    // range), its place in the index found when first needed.
    ForgetRead();
    TCursor& c = *cursor_;
    const TStoreIndex& index = store_->Index(static_cast<std::size_t>(index_));
    c.StepLeft = 0;
    c.Gap = false;
    c.Placed = false;
    c.Version = store_->Version();
    c.Row = id;
    c.HasRecord = !c.HasRange || (AboveLow(*store_, index, id, c.Low, c.LowFields) &&
                                  BelowHigh(*store_, index, id, c.High, c.HighFields));
    if (!c.HasRecord) {
        // The posted record lies outside the range: stay on the range's first.
        First();
        return;
    }
    c.Sequence = store_->Sequence(id);
    // The record posted becomes the cursor's copy, and the next Insert or
    // Edit fills the room the copy had.
    c.StopBorrowing(*store_);
    if (!rowIsBuffer) {
        c.TakeCopy(store_->Row(id), store_->Header().RecordSize);
    } else {
        c.Copy.swap(buffer_);
        c.Data = c.Copy.data();
    }
    eof_ = bof_ = false;
}

void TTable::Cancel() {
    TStoreCheck check(store_);
    CheckActive();
    if (state_ == TTableState::Edit || state_ == TTableState::Insert) {
        state_ = TTableState::Browse;
        buffer_.clear();
        bufferBlobs_.clear();
    }
}

void TTable::Delete() {
    TStoreCheck check(store_);
    CheckBrowse();
    if (readOnly_)
        RaiseEngineError(0x2904, "Table is read-only: " + tableName_);
    if (store_->BeginChange() && cursor_->HasRecord) {
        Relocate();
        if (!cursor_->HasRecord || cursor_->Gap)
            RaiseDeletedMeanwhile(tableName_);
    }
    CurrentData();
    TCursor& c = *cursor_;
    store_->DeleteRow(c.Row);
    Relocate();
    c.Gap = false; // the record after the deleted one is now current
    if (c.HasRecord && c.HasRange) {
        const TStoreIndex& index = store_->Index(static_cast<std::size_t>(index_));
        if (!BelowHigh(*store_, index, c.Row, c.High, c.HighFields)) {
            Last();
            return;
        }
    }
    if (!c.HasRecord) {
        eof_ = bof_ = true;
    }
}

void TTable::EmptyTable() {
    TStoreCheck check(store_);
    CheckBrowse();
    store_->BeginChange();
    store_->Empty();
    First();
}

void TTable::Refresh() {
    TStoreCheck check(store_);
    CheckBrowse();
    store_->Refresh();
    Relocate();
}

void TTable::FlushBuffers() {
    TStoreCheck check(store_);
    CheckActive();
    store_->Flush();
}

// ---- creating, deleting, renaming ---------------------------------------------------------

void TTable::DeleteTable() {
    TStoreCheck check;
    if (Active())
        RaiseEngineError(errInvalidRequest, "Close the table before deleting it: " + tableName_);
    const fs::path file = FileName();
    if (!Exists())
        RaiseMissing(file);
    const std::string key = TTableStore::KeyOf(file);
    const TTableFiles files = TTableStore::CheckRemovable(file, key);
    TTableStore::Forget(key);
    for (const std::string& name : files.TableFileNames()) {
        const fs::path f = files.Folder() / name;
        std::error_code ec;
        fs::remove(f, ec);
        if (ec)
            RaiseEngineError(errOSError, "Cannot delete " + f.string() + ": " + ec.message());
    }
}

void TTable::RenameTable(const std::string& newName) {
    TStoreCheck check;
    if (Active())
        RaiseEngineError(errInvalidRequest, "Close the table before renaming it: " + tableName_);
    const fs::path file = FileName();
    if (!Exists())
        RaiseMissing(file);
    std::string target = newName;
    for (char& c : target)
        if (c == '\\')
            c = '/';
    fs::path newStem = fs::path(target).stem();
    const std::string key = TTableStore::KeyOf(file);
    const TTableFiles files = TTableStore::CheckRemovable(file, key);
    const std::string stem = file.stem().string();
    // A store kept for the table goes along with its files; one kept for
    // files of the new name goes.
    const fs::path renamed = file.parent_path() / (newStem.string() + file.extension().string());
    const std::string renamedKey = TTableStore::SiblingKey(key, renamed.filename().string());
    std::shared_ptr<TTableStore> kept = TTableStore::TakeKept(key);
    TTableStore::Forget(renamedKey);
    for (const std::string& name : files.TableFileNames()) {
        std::error_code ec;
        plat::RenameOwnEntry(files.Folder(), name, RenamedFileName(name, stem, newStem.string()),
                             ec);
        if (ec)
            RaiseEngineError(errOSError, "Cannot rename " + (files.Folder() / name).string() +
                                             ": " + ec.message());
    }
    tableName_ = newName;
    if (kept)
        kept->KeepRenamed(renamed, renamedKey);
}

static std::uint16_t RecordBytes(const TFieldDef& d) {
    switch (d.Type) {
    case TFieldType::Alpha:
        if (d.Size < 1 || d.Size > 255)
            RaiseEngineError(0x2708, "Invalid field size: " + d.Name);
        return d.Size;
    case TFieldType::Bytes:
        if (d.Size < 1 || d.Size > 255)
            RaiseEngineError(0x2708, "Invalid field size: " + d.Name);
        return d.Size;
    case TFieldType::Memo:
    case TFieldType::FmtMemo:
        if (d.Size > 240)
            RaiseEngineError(0x2708, "Invalid field size: " + d.Name);
        return static_cast<std::uint16_t>(std::max<std::uint16_t>(d.Size, 1) + 10);
    case TFieldType::Blob:
    case TFieldType::OLE:
    case TFieldType::Graphic:
        if (d.Size > 240)
            RaiseEngineError(0x2708, "Invalid field size: " + d.Name);
        return static_cast<std::uint16_t>(d.Size + 10);
    default:
        return FixedFieldSize(d.Type);
    }
}

void TTable::SetSortOrder(std::uint16_t codePage, std::uint8_t sortOrder, const std::string& name) {
    codePage_ = codePage;
    sortOrder_ = sortOrder;
    sortOrderName_ = name;
}

void TTable::CreateTable() {
    TStoreCheck check;
    if (Active())
        RaiseEngineError(errInvalidRequest, "Close the table before creating it: " + tableName_);
    if (fieldDefs_.empty())
        RaiseEngineError(errInvalidRequest, "No fields to create " + tableName_ + " with");
    // Resolved once: the look that finds the file's name also says whether it is there.
    bool found = false;
    const fs::path file = plat::ResolveForCreate(AskedPath(), found);
    // One look at the folder tells that it is one, and keys the table's store.
    struct stat folder {};
    if (::stat(file.parent_path().c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        RaiseEngineError(errNoSuchPath, "Path not found: " + file.parent_path().string());

    TTableHeader h;
    h.FileVersionId = 12;
    h.BlockSize = 16384;
    h.CodePage = codePage_;
    h.SortOrder = sortOrder_;
    h.SortOrderName = sortOrderName_;
    h.StampTime = static_cast<std::uint32_t>(std::time(nullptr));
    std::uint32_t offset = 0;
    for (const TFieldDef& d : fieldDefs_) {
        if (d.Name.empty() || d.Name.size() > 25 || h.FieldIndex(d.Name) >= 0)
            RaiseEngineError(0x2708, "Invalid or repeated field name: " + d.Name);
        TFieldDesc f{d.Name, d.Type, RecordBytes(d), 0, offset};
        if (d.Type == TFieldType::BCD) {
            if (d.Size > 32)
                RaiseEngineError(0x2708, "Invalid field size: " + d.Name);
            f.Decimals = d.Size;
        }
        offset += f.Size;
        h.Fields.push_back(f);
    }
    if (offset > h.BlockSize - 6 || offset > 0xFFFF)
        RaiseEngineError(errTableFull, "Record too large for " + tableName_);
    h.RecordSize = static_cast<std::uint16_t>(offset);

    // The primary index: its key is the table's leading fields in order.
    std::vector<TIndexDef> secondaries;
    std::string primaryName;
    for (const TIndexDef& def : indexDefs_) {
        if (!(def.Options & ixPrimary)) {
            secondaries.push_back(def);
            continue;
        }
        if (h.KeyFieldCount)
            RaiseEngineError(errInvalidRequest, "Two primary indexes for " + tableName_);
        std::size_t start = 0;
        while (start <= def.Fields.size()) {
            std::size_t end = def.Fields.find(';', start);
            if (end == std::string::npos)
                end = def.Fields.size();
            const std::string name = def.Fields.substr(start, end - start);
            if (h.KeyFieldCount >= h.Fields.size() || h.Fields[h.KeyFieldCount].Name != name ||
                IsBlobType(h.Fields[h.KeyFieldCount].Type))
                RaiseEngineError(errInvalidRequest,
                                 "The primary key must be the leading fields of " + tableName_);
            ++h.KeyFieldCount;
            start = end + 1;
        }
        primaryName = def.Name;
    }

    std::error_code ec;
    if (found && fs::is_regular_file(file, ec))
        DeleteTable();
    // One listing of the folder, once the old table is gone, finds the files
    // of that name the create removes or writes over.
    const TTableFiles files(file);
    // A journal left beside files of that name deleted otherwise belongs to no table now,
    // nor does a store kept for them.
    std::error_code stale;
    if (const fs::path journal = files.Find(".JNL"); !journal.empty())
        fs::remove(journal, stale);
    std::string key = TTableStore::KeyIn(folder, file);
    TTableStore::Forget(key);
    h.FileType = h.KeyFieldCount ? TFileType::KeyedData : TFileType::UnkeyedData;
    h.TableName = file.filename().string();
    // Every file of the empty table in one write: the data file, the
    // primary index and each secondary index's two.
    TWholeWrite write(file);
    std::vector<TBlockRun> blocks = WriteDataFile(write, file, h, {}, {}, {});
    const TFileStamp dataStamp = write.StagedStamp(file);
    std::vector<std::uint8_t> pxFile;
    if (h.KeyFieldCount)
        pxFile = WriteIndexFile(write, file.parent_path() / (file.stem().string() + ".PX"), h,
                                TFileType::PrimaryIndex, h.KeyFieldCount, {}, blocks);
    std::vector<TStoreIndex> indexes =
        TTableStore::StageCreatedIndexes(write, files, file, h, secondaries);
    // The validity file goes with them (a file of that name left behind
    // goes when the fields ask for no checks).
    TValidity checks;
    for (const TFieldDef& d : fieldDefs_) {
        TFieldCheck check;
        check.Required = d.Required;
        checks.Fields.push_back(check);
    }
    fs::path validityFile = files.Find(".VAL");
    if (validityFile.empty())
        validityFile = file.parent_path() / (file.stem().string() + ".VAL");
    TFileStamp validityStamp;
    if (checks.Any()) {
        const std::vector<std::uint8_t> bytes = BuildValidityFile(h, checks);
        write.Stage(validityFile).WriteAt(0, bytes.data(), bytes.size());
        validityStamp = write.StagedStamp(validityFile);
    }
    write.Apply();
    if (!checks.Any())
        fs::remove(validityFile, stale);
    bool blobs = false;
    for (const TFieldDesc& f : h.Fields)
        blobs = blobs || IsBlobType(f.Type);
    if (blobs) {
        std::vector<TBlobWrite> none;
        StoreBlobs(file.parent_path() / (file.stem().string() + ".MB"), none);
    }
    // The data file of the empty table is its header alone.
    auto store =
        TTableStore::AcquireCreated(file, std::move(key), BuildHeader(h, {}, {}), dataStamp);
    try {
        store->Index(0).Def.Name = primaryName;
        store->TakeCreated(std::move(indexes), std::move(pxFile));
        store->NoteCreatedEmpty();
        store->TakeValidity(checks, checks.Any() ? validityFile : fs::path(), validityStamp);
    } catch (...) {
        store->Discard();
        store->Release(true);
        throw;
    }
    store->Release(true);
}

// ---- TField ---------------------------------------------------------------------------------

const std::string& TField::FieldName() const {
    return table_->Header().Fields[static_cast<std::size_t>(index_)].Name;
}

static const TFieldDesc& Desc(const TTable& t, int i) {
    return t.Header().Fields[static_cast<std::size_t>(i)];
}

bool TField::IsNull() const {
    return FieldIsNull(Desc(*table_, index_), table_->CurrentData());
}
std::string TField::AsString() const {
    const TFieldDesc& f = Desc(*table_, index_);
    if (IsBlobType(f.Type))
        return AsBlob();
    return FieldString(f, table_->CurrentData());
}
std::int32_t TField::AsInteger() const {
    return FieldInteger(Desc(*table_, index_), table_->CurrentData());
}
double TField::AsFloat() const {
    return FieldFloat(Desc(*table_, index_), table_->CurrentData());
}
double TField::AsDateTime() const {
    const TFieldDesc& f = Desc(*table_, index_);
    if (f.Type == TFieldType::Timestamp) {
        // A stored time stamp counts milliseconds from day 1 (0001-01-01); one
        // that is no number or lies outside days 1 to 9999-12-31 is no
        // date-time, and reading it fails as the original engine's does.
        double msecs = 0;
        if (DecodeDouble(table_->CurrentData() + f.Offset, msecs)) {
            const double days = std::floor(msecs / kMSecsPerDay);
            if (!std::isfinite(msecs) || days < 1 || days > kLastTimestampDay)
                RaiseConvert(f, "date-time");
        }
    }
    return FieldDateTime(f, table_->CurrentData());
}
bool TField::AsBoolean() const {
    return FieldBoolean(Desc(*table_, index_), table_->CurrentData());
}

// ---- record view ---------------------------------------------------------------------

void TRecordView::RaiseOtherTable() const {
    RaiseEngineError(errNoSuchField, "Field of another table read in " + table_.TableName());
}

void TField::Clear() {
    table_->CheckEditing();
    if (IsBlobType(DataType()))
        table_->ClearBlob(index_);
    else
        table_->SetFieldNull(index_);
}

void TField::SetAsString(std::string_view value) {
    table_->CheckEditing();
    if (IsBlobType(DataType())) {
        table_->SetBlob(index_, std::string(value));
        return;
    }
    const TFieldDesc& f = Desc(*table_, index_);
    // Text goes into an alpha field as it stands, not copied into a key
    // value first: steps set names in every row they write.
    if (f.Type == TFieldType::Alpha) {
        EncodeAlpha(table_->EditData() + f.Offset, f.Size, value);
        return;
    }
    PutValue(f, table_->EditData(), TKeyValue(std::string(value)));
}
void PutFieldInteger(const TFieldDesc& f, std::uint8_t* record, std::int32_t value) {
    // An integer field takes the value as PutValue would, without making a key value of it
    // first: steps set integers in every row they copy. A long takes every value but the
    // one it keeps for blank.
    switch (f.Type) {
    case TFieldType::Long:
    case TFieldType::AutoInc:
        if (value == std::numeric_limits<std::int32_t>::min()) [[unlikely]]
            RaiseConvert(f, "value");
        EncodeLong(record + f.Offset, value);
        return;
    case TFieldType::Short:
        PutInteger(f, record + f.Offset, value);
        return;
    default:
        PutValue(f, record, TKeyValue(static_cast<std::int64_t>(value)));
        return;
    }
}
void TField::SetAsInteger(std::int32_t value) {
    std::uint8_t* edited = table_->EditData();
    PutFieldInteger(Desc(*table_, index_), edited, value);
}
void TField::SetAsFloat(double value) {
    table_->CheckEditing();
    const TFieldDesc& f = Desc(*table_, index_);
    if (f.Type == TFieldType::Short || f.Type == TFieldType::Long ||
        f.Type == TFieldType::AutoInc) {
        PutValue(f, table_->EditData(), TKeyValue(value));
        return;
    }
    PutValue(f, table_->EditData(), TKeyValue(value));
}
void TField::SetAsDateTime(double value) {
    table_->CheckEditing();
    PutValue(Desc(*table_, index_), table_->EditData(), TKeyValue(value));
}
void TField::SetAsBoolean(bool value) {
    table_->CheckEditing();
    PutValue(Desc(*table_, index_), table_->EditData(), TKeyValue(value ? 1 : 0));
}

bool TField::AssignStored(const TField& source) {
    const TFieldDesc& to = Desc(*table_, index_);
    const TFieldDesc& from = Desc(*source.table_, source.index_);
    const TStoredCopy kind = StoredCopy(to, from);
    if (kind == TStoredCopy::None)
        return false;
    const std::uint8_t* value = source.table_->CurrentData() + from.Offset;
    CopyStored(kind, value, from.Size, table_->EditData() + to.Offset, to.Size);
    return true;
}

TStoredFieldCopy::TStoredFieldCopy(const TTable& source, TTable& destination, int count)
    : source_(source), destination_(destination), count_(count) {}

void TStoredFieldCopy::Plan() {
    const TTableHeader& from = source_.Header();
    const TTableHeader& to = destination_.Header();
    if (count_ > static_cast<int>(from.Fields.size()) ||
        count_ > static_cast<int>(to.Fields.size()))
        RaiseEngineError(errNoSuchField, "Field index out of range");
    spans_.clear();
    byValue_.clear();
    for (int i = 0; i < count_; ++i) {
        const TFieldDesc& f = from.Fields[static_cast<std::size_t>(i)];
        const TFieldDesc& t = to.Fields[static_cast<std::size_t>(i)];
        const TStoredCopy kind = StoredCopy(t, f);
        if (kind == TStoredCopy::None) {
            byValue_.push_back(i);
            continue;
        }
        AddStoredSpan(spans_, kind, f, t);
    }
    sourceLayout_ = source_.LayoutStamp();
    destinationLayout_ = destination_.LayoutStamp();
}

const std::vector<int>& TStoredFieldCopy::Copy() {
    if (sourceLayout_ != source_.LayoutStamp() || destinationLayout_ != destination_.LayoutStamp())
        Plan();
    const std::uint8_t* record = source_.CurrentData();
    std::uint8_t* edited = destination_.EditData();
    CopyStoredSpans(spans_, record, edited);
    return byValue_;
}

std::string TField::AsBlob() const {
    return table_->ReadBlob(index_);
}
void TField::SetAsBlob(std::string_view value) {
    table_->CheckEditing();
    table_->SetBlob(index_, std::string(value));
}

void TField::SaveToStream(plat::TStream& stream) const {
    std::string data = AsBlob();
    stream.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
}

void TField::LoadFromStream(plat::TStream& stream) {
    std::string data;
    char buffer[65536];
    for (;;) {
        std::int64_t n = stream.Read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    SetAsBlob(data);
}

std::vector<std::string> TField::MemoLines() const {
    std::vector<std::string> lines;
    const std::string text = AsBlob();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start =
            end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

void TField::SetMemoLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    SetAsBlob(text);
}

// ---- TTable: field storage ---------------------------------------------------------------

std::uint8_t* TTable::EditData() {
    CheckEditing();
    return buffer_.data();
}

std::string TTable::ReadBlob(int field) const {
    const TFieldDesc& f = Desc(*this, field);
    if (!IsBlobType(f.Type))
        RaiseEngineError(0x2712, "Field " + f.Name + " is not a blob field");
    if (state_ == TTableState::Edit || state_ == TTableState::Insert) {
        for (const auto& [index, data] : bufferBlobs_)
            if (index == field)
                return StoredBlobValue(f, data);
        if (state_ == TTableState::Insert)
            return {};
        return store_->ReadBlob(editRow_, field);
    }
    CurrentData();
    return store_->ReadBlob(cursor_->Row, field);
}

void TTable::SetBlob(int field, std::string value) {
    const TFieldDesc& f = Desc(*this, field);
    if (!IsBlobType(f.Type))
        RaiseEngineError(0x2712, "Field " + f.Name + " is not a blob field");
    // Graphic blobs are stored behind an 8-byte prefix: a mark and the picture's length.
    if (f.Type == TFieldType::Graphic && !value.empty()) {
        std::string prefix("\x01\x00\x00\x01\x00\x00\x00\x00", 8);
        PutU32(reinterpret_cast<std::uint8_t*>(prefix.data()) + 4,
               static_cast<std::uint32_t>(value.size()));
        value.insert(0, prefix);
    }
    SetInlineBlob(buffer_.data() + f.Offset, f.Size, value);
    for (auto& [index, data] : bufferBlobs_)
        if (index == field) {
            data = std::move(value);
            return;
        }
    // A new record's empty blob is its blank field alone: nothing waits to
    // be stored for it (steps copy many empty blobs).
    if (value.empty() && state_ == TTableState::Insert)
        return;
    bufferBlobs_.emplace_back(field, std::move(value));
}

void TTable::ClearBlob(int field) {
    // What SetBlob does with no bytes, without a value to move in: steps
    // clear the blobs of many new records. The field's bytes all become
    // zero, as SetInlineBlob leaves them for an empty value.
    const TFieldDesc& f = Desc(*this, field);
    std::memset(buffer_.data() + f.Offset, 0, f.Size);
    for (auto& [index, data] : bufferBlobs_)
        if (index == field) {
            data.clear();
            return;
        }
    if (state_ == TTableState::Insert)
        return;
    bufferBlobs_.emplace_back(field, std::string());
}

void TTable::SetFieldNull(int field) {
    const TFieldDesc& f = Desc(*this, field);
    std::memset(buffer_.data() + f.Offset, 0, f.Size);
}

} // namespace pdx
