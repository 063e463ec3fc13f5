// The in-memory state of one open table, shared by every TTable of this
// copy of the engine (each deliverable links its own, pdx/Table.h) that has
// the table open: records, blobs, indexes, locks, and the
// writer of its files. Its parts: the registry of open and kept stores and
// the lock bytes (StoreRegistry.cpp), reading the files (TableLoad.cpp),
// the orders of its indexes (TableOrder.cpp), changes (TableStore.cpp) and
// writing the files (TableStoreWrite.cpp).
//
// Writers of one table in several processes never lose each other's
// changes: they are serialised (ChangeLock.cpp). A shared open's first
// change (Edit, Post, Delete, EmptyTable, index changes, Pack) takes the
// table's change byte in PDXENGINE.LCK, held until the flush that writes the
// change (FlushBuffers, or the last close); a store that finds the table
// written by another process since it read it reads it again before that
// change, so edits and deletes apply to the records as they now are (a
// record gone meanwhile raises errRecordNotFound). Another writer waits, in
// turn, up to 5 s for the byte, then fails with a lock conflict
// (errTableLocked, "Table is being changed by another session"); readers
// never wait for it. A flush therefore never writes over a file changed
// since it was read.
//
// A whole write of the table's files (restructures, changes to much of it)
// is atomic across its files: every file is staged under a temporary name,
// a journal naming the renames is synced, then the files are renamed into
// place; the next open rolls a journal left behind forward (Journal.h). No
// file of a table is ever newer than the others, so no index of ours is
// found out of date after a kill.
//
// Life of a store (TStoreLife, Life()): one of six states, each entered by
// one function.
//
//            Acquire (read)              TakeChangeByte / first post
//   none ─────────────────────► Reading ─────────────────────────► Changing
//                                ▲  ▲ │                              │  ▲ │
//   Kept ── LoadUnlessWriting ───┘  │ │ StartStream        StopStream│  │ │
//    ▲       (FilesAsLeft, or       │ ▼                              ▼  │ │
//    │        Load anew)            │ Streaming ───── StopStream ───────┘ │
//    │                              │                                     │
//    │ Keep (last close,            └──── Flush: WriteFiles ◄─────────────┘
//    │  nothing unwritten)                 (Writing, under the write latch)
//    └── Release ◄── Reading
//   any ── Discard (files deleted) ──► Discarded;   Kept ── TrimKept, Forget ──► none
//
// Reading: the files as read, held by one or more opens; Changing: posted
// changes unwritten, or the change byte held; Streaming: rows going to a
// staged data file (TRowStream); Writing: inside Flush, the files being
// written; Kept: no open, no lock, no open file, waiting for the next open;
// Discarded: its files deleted, never written nor kept.
//
// The parts of a store and what they own, each with the facts of its own
// state it can check (BrokenFact), every one asked by CheckInvariants: the
// table's image (TStoreImage image_: the header, the rows and their record
// order, the free rows, the blob contents waiting, and what is derived from
// the records alone: the counts of the alpha fields, the blob file they are
// read through, the validity checks); the orders of its indexes
// (TStoreOrders orders_: the indexes, the opens navigating in each, the
// blocks of the data file as read or laid out, the first record of each,
// the .PX bytes), whose facts are told against the image's live rows; its
// locks (TStoreLocks locks_: the table's byte, the change byte); what it
// knows of its files (TStoreFiles files_: the listing, the data file's
// identity and digest, the stamps seen, the header as written); streaming
// (std::optional<TStoreStream> stream_), present only while Streaming; the
// pending write (TPendingWrite pending_: dirty, the records changed,
// whole). Life() is derived from them and from the store's own kept_,
// discarded_ and writing_; the store itself keeps only what ties them
// together (its file and key, its opens, the version its opens compare,
// the rows whose index entries a stream made).
//
// The caches the engine keeps, what each holds, its key, what voids it:
//   kept stores (StoreRegistry.cpp)   a closed table's image; folder device
//       and inode + data file name; FilesAsLeft false, TrimKept, Forget
//   open stores (StoreRegistry.cpp)   the image shared by a copy's opens;
//       the same key; the last close
//   created-empty stamps (StoreRegistry.cpp)   that this process made the
//       table empty; the key; a load of another stamp
//   folder listings, private folders (plat/FolderNames.h)   a folder's
//       names; its path; inotify notices, ForgetFolderTree
//   standing listings (plat/FolderNames.h)   a folder's names on a local
//       disk; path + the folder's stat; another stat
//   held lock files (LockFiles.cpp)   one descriptor of PDXENGINE.LCK; the
//       folder; the folder let go, the file replaced
//   rows on demand (RowPool.h)   blocks of a large data file; block number;
//       a stamp that differs (raises), a change (all read in)
//   a store's orders (orders_: orders, layouts, tree bytes) and its
//       image's validity checks and blob file   derived from its files;
//       the store; Unload (read again), a write
//
// Words the notes use:
//   kept      a store that outlived its last close, waiting for the next open
//   held      a folder this process holds alone (its syncs deferred); of a
//             lock byte, taken
//   standing  a listing still true while the folder's stat stays as it was
//   as left   the files as the store last read or wrote them (FilesAsLeft)
//   deferred  syncs left to the folder's owner (plat/DeferredSync.h)
//   on demand rows read from the data file when asked for, not held
//   image     the table's header and rows, and what derives from them alone
//   orders    the indexes' orders of the rows, and the blocks of the files
//             that hold them
//
// The invariants (told at length at the head of TableStoreWrite.cpp):
//   1. No file is overwritten before a journal of what it held is synced.
//   2. A kept store is taken again, and a first change trusts what was read,
//      only when the files' stamps stand and tell every write (a local disk
//      of fine times); else the table is read anew, save that a first change
//      keeps a store whose data file holds the bytes it last read or wrote
//      (files_.Digest).
//   3. A store with unwritten changes holds the change byte; a kept store
//      holds no byte and no descriptor.
//   4. A row read on demand comes from a data file whose stamp stands.
// CheckInvariants() checks what a store's own members can show of these,
// and of its life. Debug builds call it after each transition; and where
// CheckStoresAfterEachCall is on (debug builds, and the engine's tests in
// every build) each call of the engine's interface checks, as it returns,
// the stores it touched (TStoreCheck, StoreCheck.h).
#pragma once

#include "BigEndian.h"
#include "BlobChanges.h"
#include "BlockLayout.h"
#include "FileLatch.h"
#include "OrderedIndex.h"
#include "RowPool.h"
#include "TableFiles.h"
#include "TableStream.h"
#include "TableWriter.h"
#include <pdx/Collation.h>
#include <pdx/DataFile.h>
#include <pdx/Format.h>
#include <pdx/RowAppend.h>
#include <pdx/Table.h>
#include <pdx/Validity.h>
#include <plat/FolderNames.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace pdx {

// A field of an index's key as compares walk it, taken from the table's
// header when the index is made: every post, search and step compares keys.
struct TKeyPart {
    std::uint32_t Offset = 0;
    std::uint16_t Size = 0;
    bool Alpha = false;
    bool Folded = false;   // alpha compared by capitals (a case-insensitive index's own key)
    bool Reversed = false; // compared the other way round (a descending index's own key)
};

// The first record (or entry) of each block of a layout, by block number,
// kept between writes for the index over the blocks (.PX, .YGn): a write
// makes again only those of the blocks it writes.
struct TFirstRecords {
    std::uint64_t Generation = 0;    // of the layout they were taken from
    std::vector<std::uint8_t> Bytes; // a record's worth for each block
};

struct TStoreIndex {
    TIndexDef Def;
    std::vector<int> Fields;     // key fields; secondaries are followed by the primary key
    std::vector<TKeyPart> Parts; // one for each of Fields
    bool HasAlpha = false;       // some part is alpha
    // RunBytes[k]: the bytes of Parts 0..k when they lie back to back in the
    // record and each compares bytewise (not alpha, not reversed): such a
    // run compares as one span. Ends at the first part that does not.
    std::vector<std::uint32_t> RunBytes;
    int KeyFields = 0; // fields of the index's own key
    // The bytes of the own key when it compares as one number
    // (NumberKeyBytes over KeyFields), else 0: every post compares a
    // record's key with the last row's.
    unsigned KeyNumberBytes = 0;
    // The parts Less walks: Parts without those that repeat the field of an
    // earlier part and are not alpha (equal bytes there follow from equal
    // bytes before; a secondary index shares the primary key's fields), parts
    // back to back in the record that compare the same way joined into one.
    std::vector<TKeyPart> OrderParts;
    bool Descending = false;
    bool CaseInsensitive = false;
    bool Unique = false;
    bool OutOfDate = false; // its files do not match the data
    int FileNumber = -1;    // n of .XGn; 100 + nn for the older .Xnn form
    bool Built = false;     // Order holds every record (built when first needed)
    bool Temporary = false; // made for a query; kept in memory only, never written
    TOrderedIndex Order;
    // Rows posted out of the order of a secondary index that is not unique
    // and that no open navigates in, in posting order: they join Order all
    // at once when it is next read (EnsureBuilt), not by a search each.
    std::vector<std::uint32_t> Pending;
    // While the table streams: the .XGn entries of its rows, ids 0 on, back
    // to back, and sixteen bytes of room after them that a sort reads
    // (TTableStore::MakeStreamEntries). The order is sorted from them when
    // first asked for and at the close, which writes the .XGn file from
    // them, so that rows written out need not be read back.
    std::unique_ptr<std::uint8_t[]> StreamEntries;
    std::size_t StreamRoom = 0;         // bytes StreamEntries holds
    TBlockLayout Layout;                // the blocks of its .XGn file
    TFirstRecords Firsts;               // the first entry of each of them
    std::vector<std::uint8_t> TreeFile; // the bytes of its .YGn file, when read or written
    TIndexLevels TreeLevels;            // what a write in place keeps of them
};

// A store's locks (StoreRegistry.cpp, ChangeLock.cpp): its byte of the
// table in the folder's lock file PDXENGINE.LCK, taken shared or exclusive
// as the store is opened and kept until the store is kept or goes, and the
// change byte a shared open's writer holds from its first change to the
// flush that writes it. Beside the table's byte lie the bytes of the same
// table for a write of its files (WriteByte) and for writers waiting their
// turn for the change byte (TurnByte).
class TStoreLocks {
public:
    // The folder's lock file; invalid where there is none, or the folder
    // cannot be written: nobody can change the table then.
    const TLockFile& File() const { return file_; }
    bool Exclusive() const { return exclusive_; }
    bool ChangeHeld() const { return changeHeld_; }
    // A change needs the change byte taken first: the store holds it
    // already, or is opened exclusively, or has no lock file.
    bool ChangeByteNeeded() const { return !changeHeld_ && !exclusive_ && file_.Valid(); }
    std::int64_t WriteByte() const { return byte_ + kWriteByteOffset; }
    std::int64_t ChangeByte() const { return byte_ + (std::int64_t{1} << 30); }
    // Queued for before the change byte, so that writers take turns.
    std::int64_t TurnByte() const { return byte_ + 3 * (std::int64_t{1} << 30); }
    // Takes byte, the table's, in file, which is kept from now on; false
    // when another open holds it against this one.
    bool Take(TLockFile file, std::int64_t byte, bool exclusive);
    // The change byte was taken (ChangeLock.cpp).
    void NoteChangeHeld() { changeHeld_ = true; }
    // Lets the change byte go, when held.
    void LetChangeGo();
    // Closes the lock file, letting every byte go: the store is kept or goes.
    void Close() {
        file_.Close();
        exclusive_ = false;
    }
    // The first fact of the locks that does not hold; null when all do.
    const char* BrokenFact() const {
        return changeHeld_ && !file_.Valid() ? "the change byte is held through a lock file"
                                             : nullptr;
    }

private:
    TLockFile file_;
    std::int64_t byte_ = 0;
    bool exclusive_ = false;
    bool changeHeld_ = false;
};

// A store's pending write: whether anything waits to be written (Dirty),
// and what changed since the files were written: the records posted or
// deleted (Changed), or more than records (Restructured), so that the
// files are written whole. A flush that writes them clears it.
class TPendingWrite {
public:
    bool Dirty() const { return dirty_; }
    bool Restructured() const { return restructured_; }
    // Nothing changed since the files were read or written but, it may be,
    // what Dirty alone tells (an auto-increment value taken).
    bool NoChangeNoted() const { return !restructured_ && changed_.empty(); }
    // The records changed, in the order noted (SortChanged: by id, once each).
    const std::vector<std::uint32_t>& Changed() const { return changed_; }
    void SortChanged() {
        std::sort(changed_.begin(), changed_.end());
        changed_.erase(std::unique(changed_.begin(), changed_.end()), changed_.end());
    }
    // Something waits to be written.
    void NoteDirty() { dirty_ = true; }
    // Record id changed; noted as waiting with NoteDirty.
    void NoteRow(std::uint32_t id) { changed_.push_back(id); }
    // Records 0 to rows - 1 changed (a stream stopped).
    void NoteRows(std::uint32_t rows) {
        changed_.reserve(changed_.size() + rows);
        for (std::uint32_t id = 0; id < rows; ++id)
            changed_.push_back(id);
    }
    // More than records changed: the files are written whole.
    void NoteWhole() { restructured_ = true; }
    // The files were just read: what changed before is theirs.
    void ForgetChanges() {
        changed_.clear();
        restructured_ = false;
    }
    // The files were written, or the table is gone: nothing waits.
    void Clear() {
        dirty_ = false;
        ForgetChanges();
    }
    // The first fact of the pending write that does not hold; null when all
    // do. A forced write that failed leaves the files to be written whole
    // with nothing else waiting: that is no lost change.
    const char* BrokenFact() const {
        return dirty_ || changed_.empty() ? nullptr : "a record changed waits to be written";
    }

private:
    bool dirty_ = false;
    std::vector<std::uint32_t> changed_;
    bool restructured_ = false;
};

// What a store knows of its files (TableLoad.cpp, TableStoreWrite.cpp).
struct TStoreFiles {
    // The table's files beside the data file last read, listed when first
    // asked for: every other file is read through it, so that while it is
    // not listed the store holds what the data file alone says.
    TTableFiles Listed;
    // Which data file was read or written last (device, inode, size, time):
    // where times are fine (StampTellsChanges) every write changes its size
    // or time, so another process's write shows here.
    TFileStamp Identity;
    // Where the data file's stamp cannot tell every write (StampTellsChanges
    // false), a digest of its bytes as read or written last: a first change
    // that finds the same bytes keeps the store, and with it the place of
    // every open's record, rather than reading the table again.
    std::optional<std::uint64_t> Digest;
    // What the store knows of the files: not Known when written since.
    // Stamps: those of the files read, as last read (their names are those
    // Listed lists), or of every file after a write.
    // Mark: in a folder that keeps its listing, where the notices of the
    // folder's changes stood when the files were read or written: while no
    // notice names one of them since, they are as the store left them, and
    // once one does they are not; the stamps tell only where those notices
    // are gone (the folder forgotten, notices lost).
    struct TSeen {
        bool Known = false;
        mutable plat::TFolderMark Mark;
        mutable std::vector<std::pair<std::string, TFileStamp>> Stamps;
    } Seen;
    // The data file is as the last read of it found it (no flush wrote it
    // since): the header held is the file's, and a close need not read it.
    bool DataFileAsRead = false;
    // The bytes of the data file's header as the last flush wrote them, and
    // the file's size then; empty when it wrote no data file.
    std::vector<std::uint8_t> HeadWritten;
    std::int64_t SizeWritten = 0;

    // The first fact of what the store knows of its files that does not
    // hold; null when all do.
    const char* BrokenFact() const {
        return Seen.Known && Identity.Empty() ? "a store that knows its files knows its data file"
                                              : nullptr;
    }
};

// A store's stream (StartStream, TableStore.cpp): present only while
// posted rows go to a staged data file, with what the stream started with.
struct TStoreStream {
    std::unique_ptr<TRowStream> Rows; // rows streaming to the staged data file
    // Some key of the table checks its alpha fields row by row
    // (CheckKeyOrders): a case-insensitive one, or any under a sort order
    // not known. For OpenStreamRoom.
    bool ChecksAlpha = false;
    // No secondary order has been sorted since the stream started: a
    // streamed append links its row into the primary order alone.
    bool PrimaryOnly = false;
    // Where the primary key lies when it compares as one number
    // (KeyNumberBytes; 0 bytes otherwise, or unkeyed), for the rooms of
    // appended rows.
    std::uint32_t KeyOffset = 0;
    unsigned KeyBytes = 0;
};

// The table's image (read by TableLoad.cpp, changed by TableStore.cpp):
// its header, its records and what describes them. Rows are numbered by id
// from 0: the pool holds their bytes and Sequence their record order; a
// deleted row's id waits in FreeRows, marked in IsFree, for a post to take
// it again. The image owns what is read with the records or derived from
// them alone, so that a load or an emptying sets it whole: the stamp of the
// header's field layout, the sort order, the counts of the alpha fields,
// the blob contents waiting and the blob file they are read through, the
// validity checks of the fields, and whether the store made the table
// empty (its rows may then stream).
struct TStoreImage {
    TTableHeader Header;
    // Taken anew with every header read: an open that finds the value it
    // had before finds the same fields in the same places.
    std::uint64_t LayoutStamp = 0;
    TCollation Collation; // of the table's sort order
    TRowPool Pool;
    TRowSequence Sequence;
    std::uint64_t NextSequence = 0;
    std::vector<std::uint32_t> FreeRows;
    // Per row: deleted and waiting for reuse. The marks grow ahead of the
    // rows: rows past the last are never free.
    std::vector<bool> IsFree;
    bool CreatedEmpty = false; // made empty by this store, nothing posted since
    // Blob contents too long for their field's leader, waiting for the
    // next write to go to the blob file.
    TBlobChanges Blobs;
    // The table's blob file, opened when first needed (TTableStore::BlobFile).
    mutable std::unique_ptr<TBlobFile> BlobFile;
    mutable bool BlobFileOpened = false;
    // Per field: live rows whose alpha value has a small letter without an
    // established capital in the sort order. Counted over the rows when a
    // case-insensitive index is first checked (a table only read never
    // needs it), and kept up to date by every change from then on.
    mutable std::vector<std::size_t> Unfolded;
    mutable bool UnfoldedCounted = false;
    std::vector<std::size_t> AlphaFields; // the alpha fields, the only ones counted above
    std::vector<std::size_t> AutoIncFields;
    // The checks of the validity file, one per field, read when first asked
    // for (ValidityRead); ValidityProblem says why a file was set aside.
    mutable TValidity Validity;
    mutable std::string ValidityProblem;
    mutable std::vector<std::size_t> RequiredFields; // of Validity
    // A field a streamed append must find filled: each of RequiredFields
    // and each auto-increment field, by its place in the record, so that
    // the check of a row reads no field description. Taken with
    // RequiredFields.
    using TFilledField = TFieldPlace;
    mutable std::vector<TFilledField> FilledFields;
    mutable bool ValidityRead = false;

    bool IsLive(std::uint32_t id) const { return id < Sequence.Size() && !IsFree[id]; }
    // The rows not deleted, once BrokenFact finds the free rows in order.
    std::size_t LiveRowCount() const { return Sequence.Size() - FreeRows.size(); }
    // Takes a deleted row's id for a new row, into id; false when none is free.
    bool TakeFreeRow(std::uint32_t& id) {
        if (FreeRows.empty())
            return false;
        id = FreeRows.back();
        FreeRows.pop_back();
        IsFree[id] = false;
        return true;
    }
    // Row id was deleted: it waits for reuse.
    void FreeRow(std::uint32_t id) {
        FreeRows.push_back(id);
        IsFree[id] = true;
    }
    // Rows up to rows are about to be held: their marks are made, at least
    // twice as many as before, so that rows appended one by one seldom
    // grow them.
    void MarkRowsUpTo(std::size_t rows) {
        if (rows > IsFree.size())
            IsFree.resize(std::max<std::size_t>({2 * IsFree.size(), rows, 1024}), false);
    }
    // Drops every row's id (the pool's rows are dropped apart): the next
    // row numbered takes the next place in the record order.
    void DropRows() {
        Sequence.Reset(NextSequence, 0);
        FreeRows.clear();
        IsFree.clear();
    }
    // The first fact of the image that does not hold; null when all do.
    // Each is told without a walk over the rows: the engine's tests ask
    // after every call.
    const char* BrokenFact() const {
        const std::size_t rows = Sequence.Size();
        if (IsFree.size() < rows)
            return "every row has its free mark";
        if (Pool.Size() < rows)
            return "the pool has room for every row";
        if (FreeRows.size() > rows)
            return "no more rows are free than there are rows";
        for (const std::uint32_t id : FreeRows)
            if (id >= rows || !IsFree[id])
                return "a free row is marked free";
        if (CreatedEmpty && rows != 0)
            return "a table made empty holds no row";
        const std::size_t fields = Header.Fields.size();
        if (UnfoldedCounted && Unfolded.size() != fields)
            return "the letters without a capital are counted per field";
        const auto ofType = [&](const std::vector<std::size_t>& found, TFieldType type) {
            return std::all_of(found.begin(), found.end(), [&](std::size_t i) {
                return i < fields && Header.Fields[i].Type == type;
            });
        };
        if (!ofType(AlphaFields, TFieldType::Alpha) || !ofType(AutoIncFields, TFieldType::AutoInc))
            return "the alpha and auto-increment fields named are the header's";
        if (ValidityRead && Validity.Fields.size() != fields)
            return "the validity checks are one per field";
        for (const std::size_t i : RequiredFields)
            if (i >= Validity.Fields.size() || !Validity.Fields[i].Required)
                return "a field noted as required is required by the checks";
        return nullptr;
    }
};

// The orders of the table's indexes (TableOrder.cpp) and the blocks of its
// files as read or written (TableStoreWrite.cpp): index 0 is the primary
// (or record) order, 1.. the secondaries. A layout places an order's rows
// in blocks, so the orders own the layouts, and the opens navigating in
// each index, which decide whether a row posted joins it at once. Layout:
// the blocks of the data file; TreeFile: the bytes of its .PX file, when
// read or written.
struct TStoreOrders {
    std::vector<TStoreIndex> Indexes;
    // The secondary index files (TStoreFiles::Listed) are not read yet since
    // the last read of the data file (TTableStore::ReadSecondaries).
    bool SecondariesUnread = false;
    std::vector<int> Readers; // per index, as far as any is counted: the opens navigating in it
    TBlockLayout Layout;
    TFirstRecords Firsts;               // the first record of each block of Layout
    std::vector<TBlockInfo> ReadBlocks; // the data file's blocks as read, not laid out yet
    std::vector<std::uint8_t> TreeFile;
    TIndexLevels TreeLevels; // what a write in place keeps of TreeFile

    // Whether an open navigates in index i (never counted for 0, the
    // primary or record order, which is always complete).
    bool HasReader(std::size_t i) const { return i < Readers.size() && Readers[i] > 0; }
    // An open now navigates in index to instead of from.
    void MoveReader(std::size_t from, std::size_t to) {
        if (from > 0 && from < Readers.size() && Readers[from] > 0)
            --Readers[from];
        if (to > 0) {
            if (to >= Readers.size())
                Readers.resize(to + 1, 0);
            ++Readers[to];
        }
    }
    // Index i goes, with the count of its readers.
    void DropIndex(std::size_t i) {
        Indexes.erase(Indexes.begin() + static_cast<std::ptrdiff_t>(i));
        if (i < Readers.size())
            Readers.erase(Readers.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // The blocks of every file as read or written are not the files' any
    // more (a write failed, or wrote them whole).
    void ForgetLayouts() {
        ReadBlocks.clear();
        Layout.Forget();
        TreeFile.clear();
        TreeLevels = {};
        for (TStoreIndex& index : Indexes) {
            index.Layout.Forget();
            index.TreeFile.clear();
            index.TreeLevels = {};
        }
    }

    // The first fact of the orders that does not hold, where the table
    // holds liveRows rows; null when all do. Told without a walk over the
    // rows. Orders dropped to be read again (none held) tell nothing.
    const char* BrokenFact(std::size_t liveRows) const {
        if (!ReadBlocks.empty() && Layout.Known())
            return "blocks as read wait to be laid out only while no layout is known";
        if (Indexes.empty())
            return nullptr;
        if (!Indexes[0].Built)
            return "the record order is built";
        for (std::size_t i = 0; i < Indexes.size(); ++i) {
            const TStoreIndex& index = Indexes[i];
            if (!index.Built && !index.Pending.empty())
                return "rows wait to join only a built order";
            if (index.Built && index.Order.Size() + index.Pending.size() != liveRows)
                return "a built order holds every live row";
            if (SecondariesUnread && i > 0 && !index.Temporary)
                return "no secondary index is held before its files are read";
        }
        if (!Readers.empty() && Readers[0] != 0)
            return "the record order counts no reader";
        for (std::size_t i = Indexes.size(); i < Readers.size(); ++i)
            if (Readers[i] != 0)
                return "an open navigates in an index held";
        // Taken from the layout as it stands (its generation): one key's
        // worth for each of its blocks.
        if (Firsts.Generation == Layout.Generation()) {
            const std::vector<TKeyPart>& key = Indexes[0].Parts;
            const std::size_t keyBytes = key.empty() ? 0 : key.back().Offset + key.back().Size;
            if (Firsts.Bytes.size() != Layout.BlockCount() * keyBytes)
                return "the first records are one for each block of their layout";
        }
        return nullptr;
    }
};

// An open costs what it reads: the table's folder is listed once, under the
// read latch (TTableFiles), and the data file's name on disk (AcquireAsked)
// and every companion file are found in that listing; the lock file is
// opened before it, so that a writable open of a table that is not there
// leaves the folder's lock file behind. The data file is read (a small one
// in one read), and the headers of the secondary index files, the validity
// file and the blob file only when first needed (ReadSecondaries,
// ReadValidity, BlobFile), a damaged one raising then. A store is
// registered by its folder's device and inode and its data file's name.
//
// A store outlives its last close in this process when it holds no unwritten
// change: the next open of the file takes it again, without reading the
// files, when they are as it left them (FilesAsLeft: the same files listed,
// the same stamps of those read, or no notice of a change to them where the
// folder keeps its listing, no journal beside them). A kept store holds
// no lock and no open file, and the kept stores together never hold more
// than the open stores held at once (the least recently closed go first),
// but for a small allowance for those of folders this process holds alone:
// small tables there, opened and closed in turn, each alone, are not all
// read again at their next open.
// The states of a store's life (see the head of this file).
enum class TStoreLife { Reading, Changing, Streaming, Writing, Kept, Discarded };

class TTableStore : public std::enable_shared_from_this<TTableStore> {
public:
    // Where the store stands in its life.
    TStoreLife Life() const;
    // Raises EDBEngineError (errInvalidRequest) naming the first fact of
    // its state that does not hold.
    void CheckInvariants() const;
    // CheckInvariants for every store of this copy of the engine, open or kept.
    static void CheckEveryStore();
    // Debug builds check the store after each transition of its life.
    void AfterTransition() const {
#ifndef NDEBUG
        CheckInvariants();
#endif
    }
    // Opens (or shares) the store of dbFile. Raises the engine's errors. With
    // join an existing open of this process is shared even when it is
    // exclusive.
    static std::shared_ptr<TTableStore> Acquire(const std::filesystem::path& dbFile, bool exclusive,
                                                bool readOnly, bool join = false);
    // The store of a table this process has just written, empty, to dbFile
    // (whose key is key): made from what the write wrote, its data file's
    // bytes dataFile, stamped dataStamp, without reading the files back.
    // Opened exclusively, as Acquire opens it.
    static std::shared_ptr<TTableStore> AcquireCreated(const std::filesystem::path& dbFile,
                                                       std::string key,
                                                       const std::vector<std::uint8_t>& dataFile,
                                                       const TFileStamp& dataStamp);
    // The same for the data file that asked names without regard to case
    // (as plat::ResolveExisting finds it); null when there is none. Asked
    // is taken, so that a store made for the file by that name keeps it
    // rather than a copy.
    static std::shared_ptr<TTableStore> AcquireAsked(std::filesystem::path asked, bool exclusive,
                                                     bool readOnly, bool join);
    // The key of dbFile's store in the registry: its folder's device and
    // inode, and its name. Found by a look at the folder, which a delete or
    // rename takes once for everything it asks of the registry.
    static std::string KeyOf(const std::filesystem::path& dbFile);
    // The same where the caller looked at the folder already (folder, as
    // stat found it).
    static std::string KeyIn(const struct stat& folder, const std::filesystem::path& dbFile);
    // The key of the file named name beside the file of key.
    static std::string SiblingKey(const std::string& key, const std::string& name);
    // The files of the store of key are about to be deleted or replaced: no
    // kept store stands for them any more.
    static void Forget(const std::string& key);
    // Takes out the store kept for key, if any: the table is about to be
    // renamed (KeepRenamed).
    static std::shared_ptr<TTableStore> TakeKept(const std::string& key);
    // A store taken out: its files were renamed after to (the data file,
    // whose key is key), and it is kept for them under that name, to be
    // taken by the next open when they are still as it left them.
    void KeepRenamed(const std::filesystem::path& to, const std::string& key);
    // Raises as Acquire(exclusive) would when an open here or in another
    // process holds the table dbFile (whose key is key), and when its header
    // cannot be read; reads no rows: the table is about to be deleted or
    // renamed.
    // Answers the table's files as listed once that check is done: the
    // ones a delete or rename then takes.
    static TTableFiles CheckRemovable(const std::filesystem::path& dbFile, const std::string& key);
    bool IsLive(std::uint32_t id) const {
        return image_.IsLive(id);
    }
    ~TTableStore();
    // The memory the store holds, about.
    std::size_t MemoryBytes() const;

    void Release(bool exclusive); // one TTable closes

    const std::filesystem::path& FileName() const {
        return dbFile_;
    }
    const TTableHeader& Header() const {
        return image_.Header;
    }
    // A reference: an open table reads it where it stands.
    const std::uint64_t& LayoutStamp() const {
        return image_.LayoutStamp;
    }
    bool Keyed() const {
        return image_.Header.KeyFieldCount > 0;
    }
    std::uint64_t Version() const {
        return version_;
    }
    // The counter Version answers, for an open that compares it inline.
    const std::uint64_t& VersionCounter() const {
        return version_;
    }
    bool ReadOnly() const {
        return readOnly_;
    }

    // The checks of the table's validity file, one per field, read when
    // first asked for. A file that cannot be read is set aside (no checks)
    // with the reason in ValidityProblem, so that the table's data stays
    // readable.
    const TValidity& Validity() const {
        ReadValidity();
        return image_.Validity;
    }
    const std::string& ValidityProblem() const {
        ReadValidity();
        return image_.ValidityProblem;
    }
    // Writes (or removes) the validity file for checks and keeps them.
    void SetValidity(const TValidity& checks);
    // Keeps checks as the table's, written with its other files as file,
    // stamped stamp (file empty when they hold none and no file stands for
    // them): a table just created does not read back the file it wrote.
    void TakeValidity(const TValidity& checks, const std::filesystem::path& file,
                      const TFileStamp& stamp);
    // What a post fills in and checks, found once rather than by a look at
    // every field per post: the fields the validity file makes required
    // (auto-increment ones aside, which a post fills), and the
    // auto-increment fields, each in field order.
    const std::vector<std::size_t>& RequiredFields() const {
        ReadValidity();
        return image_.RequiredFields;
    }
    const std::vector<std::size_t>& AutoIncFields() const {
        return image_.AutoIncFields;
    }
    // The first of RequiredFields that record leaves blank; null when none.
    // A field whose first byte is set is not blank: most are told so.
    const TFieldDesc* BlankRequiredField(const std::uint8_t* record) const {
        for (const std::size_t i : RequiredFields()) {
            const TFieldDesc& f = image_.Header.Fields[i];
            const std::uint8_t* value = record + f.Offset;
            if ((f.Size == 0 || *value == 0) && IsBlank(value, f.Size))
                return &f;
        }
        return nullptr;
    }

    // Index 0 is the primary (or record) order, 1.. the secondaries, whose
    // files are read when the table's indexes are first asked for
    // (IndexCount, FindIndex) or a change needs them.
    std::size_t IndexCount() {
        ReadSecondaries();
        return orders_.Indexes.size();
    }
    TStoreIndex& Index(std::size_t i) {
        return orders_.Indexes[i];
    }
    const TStoreIndex& Index(std::size_t i) const {
        return orders_.Indexes[i];
    }
    int FindIndex(const std::string& name);
    // Builds index i's order if it has not been needed before, and takes in
    // the rows that wait to join it.
    void EnsureBuilt(std::size_t i);
    // An open now navigates in index to instead of from (0, the primary or
    // record order, is always complete): rows posted join an index that has
    // a reader at once.
    void MoveReader(std::size_t from, std::size_t to) {
        orders_.MoveReader(from, to);
    }
    // The number of an index whose key is field alone, made in memory when the
    // table has none.
    std::size_t SingleFieldIndex(int field);

    // Forced inline: a scan asks it once per row.
    [[gnu::always_inline]] const std::uint8_t* Row(std::uint32_t id) const {
        return image_.Pool.Row(id);
    }
    // The addresses of rows that lie where they are together (TRowPool::Rows).
    [[gnu::always_inline]] std::size_t Rows(const std::uint32_t* ids, std::uint32_t first,
                                            std::size_t count, const std::uint8_t** rows) const {
        return image_.Pool.Rows(ids, first, count, rows);
    }
    // An open reads a row where it lies until the store calls it in, before
    // that row may change, move or go (TRowPool::Lend).
    void Lend(TRowBorrower& borrower) const {
        image_.Pool.Lend(borrower);
    }
    void Unlend(TRowBorrower& borrower) const {
        image_.Pool.Unlend(borrower);
    }
    std::int64_t LiveRows() const {
        return static_cast<std::int64_t>(orders_.Indexes[0].Order.Size());
    }

    // Compares record a with b over index I's first fields key fields.
    int Compare(const TStoreIndex& index, const std::uint8_t* a, const std::uint8_t* b,
                int fields) const;
    // The bytes index's first fields key fields span when they compare as
    // one number: fields back to back, each compared bytewise, in at most
    // eight bytes (most keys of numbers), read in one load from
    // Parts[0].Offset; 0 for other keys.
    static unsigned NumberKeyBytes(const TStoreIndex& index, int fields) {
        const auto count = static_cast<std::size_t>(std::max(fields, 0));
        return count > 0 && count <= index.RunBytes.size() && index.RunBytes[count - 1] <= 8
                   ? index.RunBytes[count - 1]
                   : 0;
    }
    // Calls search with below(id): whether row id sorts below record over
    // index's first fields key fields, and answers what search answers. A
    // key that compares as one number (NumberKeyBytes) is compared so: a
    // search out of key order compares many rows.
    template <class TSearch>
    auto SearchBelow(const TStoreIndex& index, const std::uint8_t* record, int fields,
                     TSearch search) const {
        if (const unsigned bytes = NumberKeyBytes(index, fields)) {
            const std::uint32_t offset = index.Parts[0].Offset;
            const std::uint64_t target = BigEndianBytes(record + offset, bytes);
            // One long, or two, in one load: most keys. Inlined into the
            // search, which compares a row at every step.
            if (bytes == 4)
                return search(
                    [ this, offset, target ](std::uint32_t id) __attribute__((always_inline)) {
                        return LoadBigEndian<std::uint32_t>(Row(id) + offset) < target;
                    });
            if (bytes == 8)
                return search(
                    [ this, offset, target ](std::uint32_t id) __attribute__((always_inline)) {
                        return LoadBigEndian<std::uint64_t>(Row(id) + offset) < target;
                    });
            return search([this, offset, bytes, target](std::uint32_t id) {
                return BigEndianBytes(Row(id) + offset, bytes) < target;
            });
        }
        return search([this, &index, record, fields](std::uint32_t id) {
            return Compare(index, Row(id), record, fields) < 0;
        });
    }
    // Whether records a and b hold the same values in index's first fields
    // key fields (Compare answers 0): a key that compares as one number is
    // compared in one load.
    bool SameKeyPrefix(const TStoreIndex& index, const std::uint8_t* a, const std::uint8_t* b,
                       int fields) const {
        if (const unsigned bytes = NumberKeyBytes(index, fields)) {
            const std::uint32_t offset = index.Parts[0].Offset;
            return BigEndianBytes(a + offset, bytes) == BigEndianBytes(b + offset, bytes);
        }
        return Compare(index, a, b, fields) == 0;
    }
    // Compare from key part first on, up to count.
    int ComparePartsFrom(const TStoreIndex& index, const std::uint8_t* a, const std::uint8_t* b,
                         std::size_t first, std::size_t count) const;
    // The ids of count entries of size bytes back to back (those of rows 0
    // on, in record order and, in a keyed table, in primary key order) in
    // index's order, its keys laid out in the
    // entries as parts (index's parts) say, in their first keyBytes bytes;
    // sixteen bytes after the last entry may be read.
    std::vector<std::uint32_t> SortEntries(const TStoreIndex& index, std::vector<TKeyPart> parts,
                                           std::size_t keyBytes, const std::uint8_t* entries,
                                           std::size_t size, std::size_t count) const;
    // Full order of index I, ties broken by record order.
    bool Less(const TStoreIndex& index, std::uint32_t a, std::uint32_t b) const;
    // Position of record id in index I.
    TOrderedIndex::TPos Find(const TStoreIndex& index, std::uint32_t id) const;

    std::string ReadBlob(std::uint32_t id, int field) const;
    std::uint64_t Sequence(std::uint32_t id) const {
        return image_.Sequence[id];
    }
    // Drops every unwritten change and writes nothing more (the table is deleted).
    void Discard() {
        StopStream();
        pending_.Clear();
        readOnly_ = true;
        discarded_ = true;
    }
    // The store has just made the table's files, empty: the rows posted
    // next, by this store or by one that reads the files as they are now,
    // may stream to its data file (StartStream).
    void NoteCreatedEmpty();
    // The index files of a table made empty (CreateTable), staged in write
    // with its data and primary index files, so that the table's files are
    // written once, together: for each of secondaries in order its .XGn and
    // .YGn, numbered 0 on, over a data file dbFile whose header is header;
    // other index files of the table's name (as files lists them) go.
    // Raises, having staged nothing, what AddIndex raises for them. Answers
    // the indexes as the store holds them, for TakeCreated.
    static std::vector<TStoreIndex> StageCreatedIndexes(TWholeWrite& write,
                                                        const TTableFiles& files,
                                                        const std::filesystem::path& dbFile,
                                                        const TTableHeader& header,
                                                        const std::vector<TIndexDef>& secondaries);
    // The store has just read the files CreateTable wrote: it takes the
    // secondary indexes StageCreatedIndexes answered, as AddIndex makes
    // them, and the blocks of the files as written (pxFile: the bytes of
    // the .PX file), instead of reading them.
    void TakeCreated(std::vector<TStoreIndex> secondaries, std::vector<std::uint8_t> pxFile);

    // Changes, as TTable posts them; blobs holds (field, contents) pairs.
    std::uint32_t InsertRow(const std::uint8_t* record,
                            std::vector<std::pair<int, std::string>>& blobs);
    // No row.
    static constexpr std::uint32_t kNoRow = 0xFFFFFFFFu;
    // Rows an open appends (TRowAppend) to a table that streams are laid
    // out where the pool will hold them (room, TStreamRoom) and join it a
    // room at a time, with none of a post's other checks: while a table
    // streams no secondary index is unique and its layouts were adopted,
    // and the rows are noted among the changes when the stream stops. The
    // appending open checks each row as the room says (its fields to find
    // filled, its key after the last one's) and posts any other row as any
    // row (InsertRow raises, or the stream stops, there). Answers false,
    // with no room, where rows are posted: the table does not stream, a
    // key's alpha fields are checked row by row, or the stream is full.
    bool OpenStreamRoom(TStreamRoom& room);
    // The rows laid out in room from room.Start to room.Next join the table
    // after its last row, in its record order and in its indexes, and go to
    // the stream; room.Start moves on to room.Next. Answers the last one's
    // id; there is at least one.
    std::uint32_t TakeStreamRoom(TStreamRoom& room);
    // Whether row's primary key sorts after last's, for a key that does not
    // compare as one number.
    bool KeyFollows(const std::uint8_t* last, const std::uint8_t* row) const;
    void UpdateRow(std::uint32_t id, const std::uint8_t* record,
                   std::vector<std::pair<int, std::string>>& blobs);
    void DeleteRow(std::uint32_t id);
    void Empty();
    // Next auto-increment value (and counts it as used).
    std::int32_t NextAutoInc();

    void AddIndex(const TIndexDef& def);
    void DeleteIndex(const std::string& name);
    void Regenerate(std::size_t index);

    // Before a change by one of its opens (ChangeLock.cpp): from here to the
    // flush that writes it the store holds the table's change byte, which
    // writers in other processes wait for; the table is read again first
    // when another process wrote it since it was read here. Answers whether
    // it was read again. Raises a lock conflict when another process's
    // changes stay unwritten past a bounded wait. Inline: every post asks,
    // and a store that holds the byte, or needs none, answers at once.
    bool BeginChange() {
        if (readOnly_ || !locks_.ChangeByteNeeded())
            return false;
        return TakeChangeByte();
    }
    // Writes every file of the table when anything changed (or when force),
    // then lets the change byte go.
    void Flush(bool force = false);
    // Reads the table again when another process has rewritten its files
    // since they were read here, unless this process has changes to write.
    // Where the data file's stamp cannot tell every write
    // (StampTellsChanges), it is read again in any case.
    void Refresh();
    // See TTable::ReleaseReadRows.
    void ReleaseReadRows() {
        image_.Pool.ReleaseHeld();
    }

private:
    // The blocks of rows a table read on demand (or streamed) holds at most.
    static constexpr std::size_t kHeldBlocks = 16;

    TTableStore(std::filesystem::path dbFile, bool readOnly);
    // After the last close: kept for the next open when it may be.
    void Keep();
    // The table's files as a listing of the folder shows them now, each with
    // its stamp, after the store wrote them or they were renamed; the data
    // file's stamp is files_.Identity, looked at once.
    void SeeAllFiles();
    // Whether the table's files are as the store read or wrote them: the
    // same names beside the data file, and the same stamps of the data file
    // and of every other file the store read. The folder's notices are
    // taken in first, unless the caller has just listed the folder (files)
    // and has since neither changed it nor taken a lock (takeNotices false).
    bool FilesAsLeft(const TTableFiles& files, bool takeNotices = true) const;
    // Whether stamp, one of the table's files, changes with every write of
    // the file: the file lies on a local disk whose times are kept to the
    // nanosecond (plat::OnLocalDisk) and the stamp shows a part of a second.
    // Where times are coarser (ext4 with small inodes, FAT, exFAT, network
    // shares) two writes within one tick of the same size leave one stamp,
    // and the engine's own later time (StampWritten) is rounded away: there
    // a stamp that stands tells nothing, and the files are read afresh.
    bool StampTellsChanges(const TFileStamp& stamp) const;
    // Notes the stamp of a file of the table about to be read.
    void SeeFileRead(const std::filesystem::path& file) const;
    // The data file's header as the last write wrote it (files_.HeadWritten), or
    // read when that write left the data file alone, when it describes the
    // records held.
    bool TakeHeaderAsWritten();
    // The write just made wrote the data file with header dbHeader (as
    // BuildHeader lays it out with fieldIds): kept for TakeHeaderAsWritten.
    void NoteDataFileWritten(const TTableHeader& dbHeader,
                             const std::vector<std::uint16_t>& fieldIds);
    // Drops the records and indexes read, to read them again.
    void Unload();
    // The pool took another block.
    static void MakeRoomToGrow();
    // A table of about bytes is about to be read: kept stores give way.
    static void MakeRoomToRead(std::size_t bytes);
    // Reads the data file, opened (when not given) by its name.
    void Load(std::unique_ptr<TRawFile> opened);
    // Marks where the notices of the folder's changes stand before the
    // table's files are read (files_.Listed names the folder).
    void MarkFilesSeen();
    // Takes the table from its data file as read.
    void LoadData(std::unique_ptr<TDataFile> data);
    // Whether rows of rowBytes in all stay in the data file until asked for.
    bool ReadOnDemand(std::int64_t rowBytes) const;
    // Reads the headers of the secondary index files listed at the last
    // read, when not read yet; a file that does not read raises.
    void ReadSecondaries();
    void ReadValidity() const;
    // Takes the required fields from image_.Validity.
    void NoteRequiredFields() const;
    // The table's blob file, opened when first needed; null when it has none.
    const TBlobFile* BlobFile() const;
    TStoreIndex MakeIndex(const TIndexDef& def) const {
        return MakeIndexOver(image_.Header, def);
    }
    // The index def makes over a table of header; raises for a def that
    // names no field of it or a blob field.
    static TStoreIndex MakeIndexOver(const TTableHeader& header, const TIndexDef& def);
    void BuildOrder(TStoreIndex& index);
    // Room for a new row, a deleted row's or one more at the end: answers
    // where it lies, its id in id.
    std::uint8_t* AllocateRow(std::uint32_t& id);
    // AllocateRow where no row is free and the ids have room: one more at the end.
    std::uint8_t* AllocateLastRow(std::uint32_t& id);
    // Checks the keys as the change leaves them: record (when given) joins the
    // index's rows and row self (when not kNoRow) leaves them.
    void CheckKeyOrder(const TStoreIndex& index, const std::uint8_t* record = nullptr,
                       std::uint32_t self = kNoRow) const;
    void CheckKeyOrders(const std::uint8_t* record = nullptr,
                        std::uint32_t self = kNoRow) const; // every index written to a file
    void CountUnfolded(const std::uint8_t* row, int delta);
    // Counts the live rows into image_.Unfolded when not counted yet.
    void CountStoredUnfolded() const;
    // The orders every post checks: those of the unique indexes (each
    // secondary order is built when first needed).
    void BuildUniqueOrders();
    // Raises a key violation; answers, as bit I for each of the first 64
    // indexes that must stay unique, whether record's key sorts after the
    // last one there, which the check finds on the way. Where the primary
    // key does not sort after the last one, primaryAt (when given) is set to
    // the place the search found for it: the first row whose key sorts after
    // record's. With primaryOnly only the primary key is checked.
    std::uint64_t CheckKeys(const std::uint8_t* record, std::uint32_t self,
                            TOrderedIndex::TPos* primaryAt = nullptr,
                            bool primaryOnly = false) const;
    // CheckKeys for a unique index where record's key does not sort after
    // the last one's: raises when a row but self holds the same key; answers
    // the first row not below record's key.
    TOrderedIndex::TPos CheckKeyBySearch(const TStoreIndex& index, const std::uint8_t* record,
                                         std::uint32_t self) const;
    // The bits CheckKeys answered for the row's record are afterLast, and
    // primaryAt the place it found in the primary order when that bit is
    // not set.
    void LinkRow(std::uint32_t id, std::uint64_t afterLast, TOrderedIndex::TPos primaryAt);
    void UnlinkRow(std::uint32_t id);
    // With afterLast the row is known to sort after the index's last row.
    void LinkInto(std::size_t i, std::uint32_t id, bool afterLast = false);
    void UnlinkFrom(TStoreIndex& index, std::uint32_t id);
    void TakePending(TStoreIndex& index);
    // True when records a and b hold the same bytes in every field of index.
    bool SameKey(const TStoreIndex& index, const std::uint8_t* a, const std::uint8_t* b) const;
    void Lock(bool exclusive);
    // Takes the table's byte in lockFile, the folder's lock file (invalid:
    // none), which the store keeps from now on.
    void TakeLockByte(TLockFile lockFile, bool exclusive);
    // The open store of key shared by one more open; null when none is open.
    static std::shared_ptr<TTableStore> ShareOpen(const std::filesystem::path& dbFile,
                                                  const std::string& key, bool exclusive,
                                                  bool readOnly, bool join);
    // The store kept for key, else a new one, to be locked and loaded; it
    // takes dbFile and key.
    static std::shared_ptr<TTableStore> TakeOrMake(std::filesystem::path dbFile, std::string key,
                                                   bool readOnly);
    // The first open of a loaded store joins the open stores.
    void Register(bool exclusive);
    // Whether this process made the table of key empty and the data file
    // stamp is as it made it; answers once.
    static bool TakeCreatedEmpty(const std::string& key, const TFileStamp& stamp);
    // BeginChange for a shared open without the byte: takes it unless the
    // lock file is only readable.
    bool TakeChangeByte();
    void EndChange();
    void RemoveStrayTempFiles(const TTableFiles& files) const;
    // Load, after rolling back what an interrupted write left, while no write
    // runs; a kept store is taken as it is when its files are as it left them.
    // Listed: the table's files as found under a read latch the caller
    // holds now, taken for the first look instead of its own; opened: the
    // data file as the caller opened it under that latch.
    void LoadUnlessWriting(TTableFiles* listed = nullptr,
                           std::unique_ptr<TRawFile> opened = nullptr);
    void AdoptLayout(const TDataFile& data);
    // Lays out the blocks read (when any are waiting) before the first change.
    void AdoptReadLayout();
    // Before the first change since the files were read or written: the
    // blocks of the secondary index files, which then still match the data.
    void AdoptSecondaryLayouts();
    // Takes a secondary index's order, and the blocks of its .XGn file,
    // from file as read, when the file holds one entry for each row, each
    // as the row makes it, in the index's order; answers false, having
    // changed nothing, otherwise.
    bool AdoptStoredOrder(TStoreIndex& index, const TDataFile& file, const std::string& xgName);
    TTableHeader DataFileHeader(std::vector<std::uint16_t>& fieldIds) const;
    // Rows posted to a table this store created empty, held by one exclusive
    // open, go to a staged data file as they come while each follows the
    // one before in key order, and leave memory once written (TRowStream);
    // a key violation is found, as always, at the row's post, by the last
    // row. The secondary orders are not kept row by row: each index keeps
    // the entries of its .XGn file (StreamEntries), made from the rows as
    // their blocks are written, and its order is sorted from them when an
    // open first asks for it (from then on the rows posted join it as in
    // memory) and at the write that puts the staged file in place with
    // every index file. A table with a unique secondary index, or a blob
    // too long for its field, does not stream.
    // Starts the stream at the first row when the table may stream.
    void StartStream();
    // Any other change, a row out of key order, or another open: the rows
    // come back into memory and the staged file goes; the table is written
    // whole at the next flush, as when it never streamed.
    void StopStream();
    // The row just posted goes to the stream.
    void StreamRow(const std::uint8_t* row);
    // The rows streamed, ids 0 on, are not among the pending write's Changed while they
    // stream: they join it when the stream stops (a streamed write writes
    // the files whole).
    void NoteStreamedChanges();
    // The stream wrote blocks: the rows written leave memory, their entries
    // made first.
    void SpillStreamed();
    // Makes the entries of every secondary index (not one made for a
    // query) for the rows from streamEntries_ up to rows, all held.
    void MakeStreamEntries(std::size_t rows);
    // The ids of the rows streamed in index's order, sorted from its entries.
    std::vector<std::uint32_t> StreamedOrder(const TStoreIndex& index) const;
    // A streamed write failed: the rows written only to the staged data file
    // come back into memory, for the next flush to write whole. Rows that
    // cannot be read back leave the table empty and dropped as a deleted one
    // is (it raised), never written without them.
    void TakeBackStreamedRows();
    void WriteFiles();
    bool WriteChanges();
    void WriteAllFiles();
    // Puts the streamed data file in place with the table's index files.
    void WriteStreamedFiles();
    // Stages the secondary index files in write, and the removal of those
    // of indexes that are gone; with streamed, from the entries the indexes
    // kept while the table streamed (their orders sorted from them).
    void WriteSecondaryFiles(TWholeWrite& write, bool streamed);
    void PlaceChanges(TBlockLayout& layout, const TStoreIndex& index,
                      const std::vector<std::uint32_t>& changed) const;

    std::filesystem::path dbFile_;
    std::string key_; // in the registry of stores
    bool readOnly_;
    TStoreImage image_;
    std::optional<TStoreStream> stream_; // present while the store streams
    // Rows streamed whose StreamEntries are made: the indexes keep them
    // until the write that puts the staged data file in place.
    std::size_t streamEntries_ = 0;
    TStoreOrders orders_;
    std::uint64_t version_ = 0;
    TPendingWrite pending_;
    int opens_ = 0;
    int exclusiveOpens_ = 0;
    TStoreLocks locks_;
    TStoreFiles files_;
    TFileStamp FileIdentity() const;
    // The digest of the data file where its stamp cannot tell, else none.
    std::optional<std::uint64_t> ContentDigest(const TFileStamp& stamp) const;
    bool forChange_ = false; // opened exclusively for writing when last read
    bool kept_ = false;      // kept after its last close, not read again since
    bool discarded_ = false; // its files are deleted: never kept
    bool writing_ = false;   // inside Flush, writing the files
};

// Whether name is one of the files of the table stem (its data, index, blob,
// validity and family files).
bool IsTableFileName(const std::string& name, const std::string& stem);

// The value of hexadecimal digit c, or -1: index files are numbered so
// (.XGn, .Xnn).
int HexDigit(char c);

} // namespace pdx
