// The changes a store takes from its opens: records posted, edited and
// deleted, with the checks of their keys and their places in every index;
// emptying, and indexes added, deleted and regenerated.
#include "TableStore.h"

#include "Journal.h"
#include "TableWriter.h"
#include <pdx/Errors.h>

#include <cstring>

namespace pdx {

std::string TTableStore::ReadBlob(std::uint32_t id, int field) const {
    const TFieldDesc& f = image_.Header.Fields[static_cast<std::size_t>(field)];
    // Waiting for the next write as it will be stored.
    if (const std::string* waiting = image_.Blobs.Find(id, field))
        return StoredBlobValue(f, *waiting);
    return FieldBlob(f, Row(id), BlobFile(), dbFile_);
}

// Forced inline: every insert asks it once.
[[gnu::always_inline]] inline std::uint8_t* TTableStore::AllocateRow(std::uint32_t& id) {
    if (image_.TakeFreeRow(id))
        return image_.Pool.Row(id);
    if (image_.Sequence.Size() >= 0xFFFFFFF0u)
        RaiseEngineError(errTableFull, "Table is full: " + dbFile_.string());
    return AllocateLastRow(id);
}

// Forced inline: every row streamed asks it.
[[gnu::always_inline]] inline std::uint8_t* TTableStore::AllocateLastRow(std::uint32_t& id) {
    id = static_cast<std::uint32_t>(image_.Sequence.Size());
    image_.Sequence.Append();
    // Rows past the last are never free: the flags grow ahead of the rows.
    image_.MarkRowsUpTo(id + std::size_t{1});
    bool grew = false;
    std::uint8_t* row = image_.Pool.AppendRow(grew);
    if (grew)
        MakeRoomToGrow();
    return row;
}

// Alpha keys are kept in the order of the table's sort order; one the engine
// does not know cannot be reproduced, so such keys are not written at all
// rather than written in an order the original engine would misread. A
// case-insensitive index stores its alpha keys folded to capitals; where the
// sort order has no established capital for a small letter of a key (after
// the change), the index is not written (see TCollation::FoldsKnown).
void TTableStore::CheckKeyOrder(const TStoreIndex& index, const std::uint8_t* record,
                                std::uint32_t self) const {
    if (!index.HasAlpha)
        return;
    for (std::size_t i = 0; i < index.Fields.size(); ++i) {
        const int field = index.Fields[i];
        const TFieldDesc& f = image_.Header.Fields[static_cast<std::size_t>(field)];
        if (f.Type != TFieldType::Alpha)
            continue;
        if (!image_.Collation.Known())
            RaiseEngineError(errInvalidRequest,
                             "Sort order '" + image_.Collation.Name() + "' of " +
                                 dbFile_.filename().string() +
                                 " is not known: its alpha keys cannot be written in order");
        if (!index.CaseInsensitive || static_cast<int>(i) >= index.KeyFields)
            continue;
        CountStoredUnfolded();
        std::size_t count = image_.Unfolded[static_cast<std::size_t>(field)];
        if (self != kNoRow && !image_.Collation.FoldsKnown(Row(self) + f.Offset, f.Size))
            --count;
        if (record && !image_.Collation.FoldsKnown(record + f.Offset, f.Size))
            ++count;
        if (count > 0)
            RaiseEngineError(errInvalidRequest,
                             "Sort order '" + image_.Collation.Name() + "' of " +
                                 dbFile_.filename().string() +
                                 " has no established capital for some small letters from 0x80 "
                                 "on: case-insensitive index '" +
                                 (index.Def.Name.empty() ? index.Def.Fields : index.Def.Name) +
                                 "' cannot be written with these alpha keys");
    }
}

void TTableStore::CheckKeyOrders(const std::uint8_t* record, std::uint32_t self) const {
    // Only keys with alpha fields are checked: most indexes are left at once.
    for (const TStoreIndex& index : orders_.Indexes)
        if (index.HasAlpha && !index.Temporary && (&index != &orders_.Indexes[0] || Keyed()))
            CheckKeyOrder(index, record, self);
}

void TTableStore::CountUnfolded(const std::uint8_t* row, int delta) {
    if (!image_.UnfoldedCounted)
        return;
    for (const std::size_t i : image_.AlphaFields) {
        const TFieldDesc& f = image_.Header.Fields[i];
        if (!image_.Collation.FoldsKnown(row + f.Offset, f.Size)) {
            if (delta > 0)
                ++image_.Unfolded[i];
            else
                --image_.Unfolded[i];
        }
    }
}

void TTableStore::CountStoredUnfolded() const {
    if (image_.UnfoldedCounted)
        return;
    image_.Unfolded.assign(image_.Header.Fields.size(), 0);
    const TOrderedIndex& rows = orders_.Indexes[0].Order;
    for (auto p = rows.Begin(); !rows.IsEnd(p); p = rows.Next(p)) {
        const std::uint8_t* row = Row(rows.At(p));
        for (const std::size_t i : image_.AlphaFields) {
            const TFieldDesc& f = image_.Header.Fields[i];
            if (!image_.Collation.FoldsKnown(row + f.Offset, f.Size))
                ++image_.Unfolded[i];
        }
    }
    image_.UnfoldedCounted = true;
}

void TTableStore::BuildUniqueOrders() {
    std::size_t i = 0;
    for (const TStoreIndex& index : orders_.Indexes) {
        const std::size_t n = i++;
        if (n > 0 && index.Unique)
            EnsureBuilt(n);
    }
}

namespace {

// Whether record's own key of index sorts after the last row's: a key of
// numbers by one compare of them. Forced inline: every row posted or
// appended asks it.
[[gnu::always_inline]] inline bool AfterLastKey(const TTableStore& store, const TStoreIndex& index,
                                                const std::uint8_t* record) {
    if (index.Order.Empty())
        return true;
    const std::uint8_t* last = store.Row(index.Order.Back());
    if (const unsigned bytes = index.KeyNumberBytes) {
        const std::uint32_t offset = index.Parts[0].Offset;
        return BigEndianBytes(last + offset, bytes) < BigEndianBytes(record + offset, bytes);
    }
    return store.Compare(index, last, record, index.KeyFields) < 0;
}

} // namespace

// Forced inline, as LinkRow: every post asks them once.
[[gnu::always_inline]] inline std::uint64_t TTableStore::CheckKeys(const std::uint8_t* record,
                                                                   std::uint32_t self,
                                                                   TOrderedIndex::TPos* primaryAt,
                                                                   bool primaryOnly) const {
    // Only keys with alpha fields are checked: a table without alpha fields has none.
    if (!image_.AlphaFields.empty())
        CheckKeyOrders(record, self);
    std::uint64_t afterLast = 0;
    std::size_t i = 0;
    for (const TStoreIndex& index : orders_.Indexes) {
        const std::size_t n = i++;
        if (n > 0 && primaryOnly)
            break;
        if (!(n == 0 ? Keyed() : index.Unique))
            continue;
        // A record whose key sorts after the last one's repeats none (the
        // common case, told by one compare); else the search ends on a row,
        // the first not below it.
        if (AfterLastKey(*this, index, record)) {
            if (n < 64)
                afterLast |= std::uint64_t{1} << n;
            continue;
        }
        const TOrderedIndex::TPos at = CheckKeyBySearch(index, record, self);
        if (n == 0 && primaryAt)
            *primaryAt = at;
    }
    return afterLast;
}

TOrderedIndex::TPos TTableStore::CheckKeyBySearch(const TStoreIndex& index,
                                                  const std::uint8_t* record,
                                                  std::uint32_t self) const {
    const auto first = SearchBelow(index, record, index.KeyFields,
                                   [&](auto below) { return index.Order.LowerBound(below); });
    for (auto pos = first; !index.Order.IsEnd(pos); pos = index.Order.Next(pos)) {
        std::uint32_t other = index.Order.At(pos);
        if (Compare(index, Row(other), record, index.KeyFields) != 0)
            break;
        if (other != self)
            RaiseEngineError(errKeyViolation, "Key violation in " + dbFile_.filename().string());
    }
    return first;
}

namespace {

// Less, told by loads of numbers while the parts Less compares are numbers
// of at most eight bytes (most keys of numbers; a secondary key of numbers
// and the primary key after it, as rows posted with the same first field
// compare); from the first other part on, Less tells it.
inline bool LessByNumbers(const TTableStore& store, const TStoreIndex& index, std::uint32_t a,
                          std::uint32_t b) {
    const std::uint8_t* x = store.Row(a);
    const std::uint8_t* y = store.Row(b);
    for (const TKeyPart& part : index.OrderParts) {
        if (part.Alpha || part.Size > 8)
            return store.Less(index, a, b);
        const std::uint64_t u = BigEndianBytes(x + part.Offset, part.Size);
        const std::uint64_t v = BigEndianBytes(y + part.Offset, part.Size);
        if (u != v)
            return (u < v) != part.Reversed;
    }
    return store.Sequence(a) < store.Sequence(b);
}

} // namespace

void TTableStore::LinkInto(std::size_t i, std::uint32_t id, bool afterLast) {
    TStoreIndex& index = orders_.Indexes[i];
    if (!index.Built)
        return;
    if (!index.Pending.empty()) {
        index.Pending.push_back(id);
        return;
    }
    // Records posted in key order go to the end without a search.
    if (afterLast || index.Order.Empty() || LessByNumbers(*this, index, index.Order.Back(), id)) {
        index.Order.PushBack(id);
        return;
    }
    // Posts check a unique index, and opens navigate in the order they read.
    if (i > 0 && !index.Unique && !orders_.HasReader(i)) {
        index.Pending.push_back(id);
        return;
    }
    auto pos =
        index.Order.LowerBound([&](std::uint32_t x) { return LessByNumbers(*this, index, x, id); });
    index.Order.InsertAt(pos, id);
}

void TTableStore::UnlinkFrom(TStoreIndex& index, std::uint32_t id) {
    if (!index.Built)
        return;
    if (!index.Pending.empty())
        TakePending(index);
    index.Order.EraseAt(Find(index, id));
}

[[gnu::always_inline]] inline void TTableStore::LinkRow(std::uint32_t id, std::uint64_t afterLast,
                                                        TOrderedIndex::TPos primaryAt) {
    std::size_t i = 0;
    for (TStoreIndex& index : orders_.Indexes) {
        const std::size_t n = i++;
        // The common cases here, without a call: an index not built, rows
        // waiting to join it, a row known to go last, a row of a keyed
        // table out of key order where the key check found its place (the
        // keys are unique: the first row whose key sorts after its own).
        if (!index.Built)
            continue;
        if (!index.Pending.empty())
            index.Pending.push_back(id);
        else if ((n < 64 && (afterLast >> n & 1) != 0) || index.Order.Empty())
            index.Order.PushBack(id);
        else if (n == 0 && Keyed())
            index.Order.InsertAt(primaryAt, id);
        else
            LinkInto(n, id);
    }
}

void TTableStore::UnlinkRow(std::uint32_t id) {
    for (TStoreIndex& index : orders_.Indexes)
        UnlinkFrom(index, id);
}

bool TTableStore::SameKey(const TStoreIndex& index, const std::uint8_t* a,
                          const std::uint8_t* b) const {
    for (int field : index.Fields) {
        const TFieldDesc& f = image_.Header.Fields[static_cast<std::size_t>(field)];
        if (std::memcmp(a + f.Offset, b + f.Offset, f.Size) != 0)
            return false;
    }
    return true;
}

// Contents that fit the field's leader are whole in the record; longer ones
// wait for the next write to go to the .MB file.
static void StoreBlobChanges(TBlobChanges& blobs, const TTableHeader& header, std::uint32_t id,
                             std::uint8_t* row, std::vector<std::pair<int, std::string>>& changes) {
    for (auto& [field, data] : changes) {
        const TFieldDesc& f = header.Fields[static_cast<std::size_t>(field)];
        SetInlineBlob(row + f.Offset, f.Size, data);
        if (data.size() <= static_cast<std::size_t>(f.Size - 10))
            blobs.Erase(id, field);
        else
            blobs.Set(id, field, std::move(data));
    }
    changes.clear();
}

void TTableStore::StartStream() {
    image_.CreatedEmpty = false;
    if (opens_ != 1 || exclusiveOpens_ != 1 || readOnly_ || image_.Sequence.Size() != 0 ||
        image_.Pool.Paged() || !image_.Blobs.Empty())
        return;
    for (std::size_t i = 1; i < orders_.Indexes.size(); ++i) {
        const TStoreIndex& index = orders_.Indexes[i];
        if (index.Unique || index.Temporary || orders_.HasReader(i))
            return;
    }
    std::vector<std::uint16_t> fieldIds;
    const TTableHeader dbHeader = DataFileHeader(fieldIds);
    std::size_t keyBytes = 0;
    if (Keyed()) {
        const TFieldDesc& lastKey = image_.Header.Fields[image_.Header.KeyFieldCount - 1u];
        keyBytes = lastKey.Offset + lastKey.Size;
    }
    TStoreStream stream;
    for (std::size_t i = 0; i < orders_.Indexes.size(); ++i) {
        const TStoreIndex& index = orders_.Indexes[i];
        if (index.HasAlpha && (i > 0 || Keyed()) &&
            (index.CaseInsensitive || !image_.Collation.Known()))
            stream.ChecksAlpha = true;
    }
    // The fields an appended row must have filled come with the validity.
    ReadValidity();
    const TStoreIndex& primary = orders_.Indexes[0];
    stream.KeyBytes = Keyed() ? primary.KeyNumberBytes : 0;
    stream.KeyOffset = stream.KeyBytes != 0 ? primary.Parts[0].Offset : 0;
    stream.PrimaryOnly = primary.Built && primary.Pending.empty();
    // A write that failed and could not be rolled back is completed before
    // anything is staged, as a whole write does.
    RecoverJournal(dbFile_);
    stream.Rows = std::make_unique<TRowStream>(dbFile_, dbHeader, fieldIds, keyBytes);
    stream_ = std::move(stream);
    // The secondary orders wait for the rows, kept as their entries.
    streamEntries_ = 0;
    for (std::size_t i = 1; i < orders_.Indexes.size(); ++i) {
        TStoreIndex& index = orders_.Indexes[i];
        index.Order.Clear();
        index.Pending.clear();
        index.StreamEntries.reset();
        index.StreamRoom = 0;
        index.Built = false;
    }
}

void TTableStore::StopStream() {
    if (!stream_)
        return;
    NoteStreamedChanges();
    image_.Pool.Unpage();
    stream_.reset();
    // An order not asked for yet is built from the rows when it is.
    streamEntries_ = 0;
    for (TStoreIndex& index : orders_.Indexes) {
        index.StreamEntries.reset();
        index.StreamRoom = 0;
    }
}

void TTableStore::NoteStreamedChanges() {
    const auto rows = static_cast<std::uint32_t>(image_.Sequence.Size());
    pending_.NoteRows(rows);
}

// Forced inline: every row streamed passes here, and most only join a block.
// The stream writes the row from where the pool holds it: the row stays
// there unchanged until its block is written, as every change but a post
// stops the stream first, and only rows of blocks written leave memory.
[[gnu::always_inline]] inline void TTableStore::StreamRow(const std::uint8_t* row) {
    if (!image_.Blobs.Empty())
        StopStream();
    else if (stream_->Rows->AddHeld(row))
        SpillStreamed();
}

void TTableStore::SpillStreamed() {
    MakeStreamEntries(stream_->Rows->RowsWritten());
    image_.Pool.Spill(
        stream_->Rows->RowsWritten(),
        [stream = stream_->Rows.get()](const TDataFile::TRecordPlace& place, std::size_t first,
                                       std::size_t count) {
            stream->ReadRows(place, first, count);
        },
        kHeldBlocks);
}

std::uint32_t TTableStore::InsertRow(const std::uint8_t* record,
                                     std::vector<std::pair<int, std::string>>& blobs) {
    ReadSecondaries();
    // While the table streams no secondary index is unique (StartStream; an
    // index added stops the stream), and the layouts were adopted before
    // its first row: only the primary key is checked.
    const bool streaming = stream_.has_value();
    if (!streaming) {
        // Only the first change since the files were read or written adopts
        // their layouts: the posts after it skip the call.
        if (pending_.Changed().empty())
            AdoptSecondaryLayouts();
        BuildUniqueOrders();
    }
    TOrderedIndex::TPos primaryAt{};
    const std::uint64_t afterLast = CheckKeys(record, kNoRow, &primaryAt, streaming);
    if (image_.CreatedEmpty)
        StartStream();
    else if (stream_ && ((Keyed() && (afterLast & 1) == 0) || !stream_->Rows->CanTake()))
        StopStream();
    std::uint32_t id = 0;
    std::uint8_t* row = AllocateRow(id);
    std::memcpy(row, record, image_.Header.RecordSize);
    CountUnfolded(row, 1);
    image_.Sequence.Set(id, image_.NextSequence++);
    if (!blobs.empty())
        StoreBlobChanges(image_.Blobs, image_.Header, id, row, blobs);
    LinkRow(id, afterLast, primaryAt);
    // A streamed row is noted among the changes when the stream stops.
    if (stream_)
        StreamRow(row);
    else
        pending_.NoteRow(id);
    ++version_;
    pending_.NoteDirty();
    return id;
}

bool TTableStore::OpenStreamRoom(TStreamRoom& room) {
    if (!stream_ || stream_->ChecksAlpha || !stream_->Rows->CanTake())
        return false;
    // While streaming no row is free (a delete stops the stream): the rows
    // go at the end of the pool, numbered next in record order.
    std::size_t rows = 0;
    bool grew = false;
    std::uint8_t* at = image_.Pool.Room(rows, grew);
    if (grew)
        MakeRoomToGrow();
    rows = std::min(rows, stream_->Rows->RowsLeft());
    room.Start = at;
    room.Next = at;
    room.End = at + rows * image_.Header.RecordSize;
    room.RecordSize = image_.Header.RecordSize;
    // The stream started with the validity read (StartStream): the fields
    // to find filled are known. Most tables have none.
    room.Filled = image_.FilledFields.data();
    room.FilledEnd = image_.FilledFields.data() + image_.FilledFields.size();
    room.Keyed = Keyed();
    room.KeyOffset = stream_->KeyOffset;
    room.KeyBytes = stream_->KeyBytes;
    const TOrderedIndex& order = orders_.Indexes[0].Order;
    room.Last = room.Keyed && !order.Empty() ? Row(order.Back()) : nullptr;
    room.LastKey = room.Last != nullptr && room.KeyBytes != 0
                       ? BigEndianBytes(room.Last + room.KeyOffset, room.KeyBytes)
                       : 0;
    return true;
}

std::uint32_t TTableStore::TakeStreamRoom(TStreamRoom& room) {
    const std::size_t count =
        static_cast<std::size_t>(room.Next - room.Start) / image_.Header.RecordSize;
    const std::uint8_t* rows = room.Start;
    room.Start = room.Next;
    const auto first = static_cast<std::uint32_t>(image_.Sequence.Size());
    // Rows past the last are never free: the flags grow ahead of the rows.
    image_.MarkRowsUpTo(first + count);
    image_.Pool.Take(count);
    image_.Sequence.AppendRun(image_.NextSequence, count);
    image_.NextSequence += count;
    if (image_.UnfoldedCounted)
        for (std::size_t k = 0; k < count; ++k)
            CountUnfolded(rows + k * image_.Header.RecordSize, 1);
    // The keys sort after the last one: the rows go last in the primary
    // order, and join a secondary order sorted midway as a post does.
    if (stream_->PrimaryOnly)
        orders_.Indexes[0].Order.PushBackRun(first, count);
    else
        for (std::uint32_t id = first; id < first + count; ++id)
            LinkRow(id, 1, {});
    ++version_;
    pending_.NoteDirty();
    if (stream_->Rows->AddHeldRun(rows, count))
        SpillStreamed();
    return first + static_cast<std::uint32_t>(count) - 1;
}

bool TTableStore::KeyFollows(const std::uint8_t* last, const std::uint8_t* row) const {
    const TStoreIndex& primary = orders_.Indexes[0];
    return Compare(primary, last, row, primary.KeyFields) < 0;
}

void TTableStore::UpdateRow(std::uint32_t id, const std::uint8_t* record,
                            std::vector<std::pair<int, std::string>>& blobs) {
    StopStream();
    ReadSecondaries();
    AdoptSecondaryLayouts();
    BuildUniqueOrders();
    CheckKeys(record, id);
    std::uint8_t* row = image_.Pool.Row(id);
    // A record keeps its place in every index whose key fields it keeps.
    std::vector<bool> moves(orders_.Indexes.size());
    for (std::size_t i = 0; i < orders_.Indexes.size(); ++i) {
        moves[i] = !SameKey(orders_.Indexes[i], row, record);
        if (moves[i])
            UnlinkFrom(orders_.Indexes[i], id);
    }
    CountUnfolded(row, -1);
    std::memcpy(row, record, image_.Header.RecordSize);
    CountUnfolded(row, 1);
    StoreBlobChanges(image_.Blobs, image_.Header, id, row, blobs);
    for (std::size_t i = 0; i < orders_.Indexes.size(); ++i)
        if (moves[i])
            LinkInto(i, id);
    pending_.NoteRow(id);
    ++version_;
    pending_.NoteDirty();
}

void TTableStore::DeleteRow(std::uint32_t id) {
    StopStream();
    ReadSecondaries();
    AdoptSecondaryLayouts();
    CheckKeyOrders(nullptr, id);
    UnlinkRow(id);
    CountUnfolded(Row(id), -1);
    image_.Blobs.EraseRow(id);
    std::memset(image_.Pool.Row(id), 0, image_.Header.RecordSize);
    image_.FreeRow(id);
    pending_.NoteRow(id);
    ++version_;
    pending_.NoteDirty();
}

void TTableStore::Empty() {
    StopStream();
    ReadSecondaries();
    image_.Pool.Reset(image_.Header.RecordSize, 0);
    image_.Unfolded.assign(image_.Header.Fields.size(), 0);
    image_.DropRows();
    image_.Blobs.Clear();
    for (TStoreIndex& index : orders_.Indexes) {
        index.Order.Clear();
        index.Pending.clear();
        index.Built = true;
    }
    pending_.NoteWhole();
    ++version_;
    pending_.NoteDirty();
}

std::int32_t TTableStore::NextAutoInc() {
    pending_.NoteDirty();
    return ++image_.Header.AutoInc;
}

void TTableStore::AddIndex(const TIndexDef& def) {
    StopStream();
    if (FindIndex(def.Name) >= 0)
        RaiseEngineError(0x2707, "Index already exists: " + def.Name);
    TStoreIndex index = MakeIndex(def);
    CheckKeyOrder(index);
    std::vector<bool> used(16, false);
    for (std::size_t i = 1; i < orders_.Indexes.size(); ++i)
        if (orders_.Indexes[i].FileNumber < 16)
            used[static_cast<std::size_t>(orders_.Indexes[i].FileNumber)] = true;
    index.FileNumber = -1;
    for (int n = 0; n < 16 && index.FileNumber < 0; ++n)
        if (!used[static_cast<std::size_t>(n)])
            index.FileNumber = n;
    if (index.FileNumber < 0)
        RaiseEngineError(ecLimit << 8 | 0x0B, "Too many indexes on " + dbFile_.filename().string());
    BuildOrder(index);
    orders_.Indexes.push_back(std::move(index));
    if (orders_.Indexes.back().Unique) {
        // A unique index over data that repeats its key cannot be made.
        const TStoreIndex& added = orders_.Indexes.back();
        std::uint32_t previous = 0;
        bool first = true;
        for (auto p = added.Order.Begin(); !added.Order.IsEnd(p); p = added.Order.Next(p)) {
            std::uint32_t id = added.Order.At(p);
            if (!first && Compare(added, Row(previous), Row(id), added.KeyFields) == 0) {
                orders_.Indexes.pop_back();
                RaiseEngineError(errKeyViolation, "Key violation creating index " + def.Name);
            }
            previous = id;
            first = false;
        }
    }
    pending_.NoteWhole();
    ++version_;
    pending_.NoteDirty();
}

void TTableStore::DeleteIndex(const std::string& name) {
    StopStream();
    int i = FindIndex(name);
    if (i < 0)
        RaiseEngineError(errNoSuchIndex, "Index not found: " + name);
    orders_.DropIndex(static_cast<std::size_t>(i));
    pending_.NoteWhole();
    ++version_;
    pending_.NoteDirty();
}

void TTableStore::Regenerate(std::size_t i) {
    StopStream();
    CheckKeyOrder(orders_.Indexes[i]);
    BuildOrder(orders_.Indexes[i]);
    orders_.Indexes[i].OutOfDate = false;
    pending_.NoteWhole();
    ++version_;
    pending_.NoteDirty();
}

} // namespace pdx
