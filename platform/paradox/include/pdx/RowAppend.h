// Every row of one open table appended to another in one call: the copy a
// rebuild makes of an old table's rows into its new table. Each row ends as
// if inserted and posted (TTable::Insert and Post: the same key checks,
// required fields, auto-increment values, blobs and streaming, the same
// raise at the same row), while the fields are mapped once rather than set
// one call at a time: fields whose stored bytes are their value go over as
// those bytes, runs of neighbours in one span, and blobs as their contents;
// the source's rows are scanned where they lie. A caller's change to a row
// is made on the row's bytes before it is stored. Into a table that
// streams, rows are laid out where the table will hold them (TStreamRoom),
// and a row whose key follows the last one's joins the stream's rows with
// no post, a room of rows at a time; any other row is inserted and posted
// on the same bytes. The loop over the rows is compiled with the caller's
// calls in it.
#pragma once

#include <pdx/Table.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace pdx {

// Where a field lies in a record.
struct TFieldPlace {
    std::uint32_t Offset;
    std::uint32_t Size;
};

// Room at the end of a table's rows that streams (TTableStore::
// OpenStreamRoom), where rows appended one after another are laid out
// before the table takes them (TTableStore::TakeStreamRoom), and what each
// must pass to be taken: its fields Filled to FilledEnd not blank, and its
// primary key after the last row's.
struct TStreamRoom {
    std::uint8_t* Start = nullptr; // the first row not taken yet
    std::uint8_t* Next = nullptr;  // where the next row goes
    std::uint8_t* End = nullptr;
    std::size_t RecordSize = 0;
    const TFieldPlace* Filled = nullptr;
    const TFieldPlace* FilledEnd = nullptr;
    bool Keyed = false;
    // A key that compares as one number of KeyBytes at KeyOffset; 0 bytes
    // when it does not (the table compares it).
    unsigned KeyBytes = 0;
    std::uint32_t KeyOffset = 0;
    // The last row in key order, taken or laid out, none in a table empty
    // (or unkeyed); LastKey is its key as one number.
    const std::uint8_t* Last = nullptr;
    std::uint64_t LastKey = 0;
};

// The row a TRowAppend is about to store, as the destination lays it out,
// for a change to set fields of before it is stored.
class TRowEdit {
public:
    // Blobs of the row too long for their fields' leaders, by field: a post
    // stores them.
    using TWaiting = std::vector<std::pair<int, std::string>>;

    TRowEdit(const TTableHeader& header, std::uint8_t* record, TWaiting& waiting)
        : header_(header), record_(record), waiting_(waiting) {}
    // As destination.Fields(field).SetAsInteger(value) while inserting the
    // row: the same bytes and the same raises.
    void SetInteger(int field, std::int32_t value) {
        const TFieldDesc& f = Desc(field);
        // Most fields set are long or short integers: a long takes every
        // value but the one it keeps for blank, a short every value from
        // -32767 to 32767, here inline; the others raise as a field does.
        if (f.Type == TFieldType::Long && value != std::numeric_limits<std::int32_t>::min())
            EncodeLong(record_ + f.Offset, value);
        else if (f.Type == TFieldType::Short && value >= -32767 && value <= 32767)
            EncodeShort(record_ + f.Offset, static_cast<std::int16_t>(value));
        else
            PutFieldInteger(f, record_, value);
    }
    // As destination.Fields(field).SetAsBlob(value) while inserting the row
    // (no bytes: as Clear): the same bytes once stored and the same raises.
    // Contents that fit the field's leader are put there; others wait for
    // the row's post, which keeps the row from the stream.
    void SetBlob(int field, std::string_view value);

private:
    const TFieldDesc& Desc(int field) const {
        if (field < 0 || static_cast<std::size_t>(field) >= header_.Fields.size()) [[unlikely]]
            RaiseNoField();
        return header_.Fields[static_cast<std::size_t>(field)];
    }
    [[noreturn]] void RaiseNoField() const;

    const TTableHeader& header_;
    std::uint8_t* record_;
    TWaiting& waiting_;
};

class TRowAppend {
public:
    // A destination field and the source field it takes its value from.
    struct TPair {
        int To;
        int From;
    };
    // The first count fields, each into the field of its position.
    static std::vector<TPair> ByPosition(int count);

    // Both tables open. The pairs are mapped now, and again when either
    // table's fields may have changed (TTable::LayoutStamp).
    TRowAppend(TTable& source, TTable& destination, std::vector<TPair> pairs);

    // Whether AppendAll takes these pairs: the tables are open on different
    // files, every pair names fields both tables have, and each goes over
    // as TField::AssignStored sets it or is a blob of the same type on both
    // sides (null or empty: left blank; else its contents). Otherwise the
    // caller copies field by field as before.
    bool Covers() const { return covers_; }
    // Source stands on each of its records while keep, change and after
    // run for it, so that they may read the record through source's fields
    // (blobs among them); it does so anyway when a pair is a blob. Else the
    // records are scanned where they lie, and source's fields are not to be
    // read meanwhile.
    void StandOnEachRecord() { standOnRows_ = true; }

    // Appends each record of source, from its first on in its current order
    // (within its range), to destination as described at the head, and
    // calls after() once each row is stored (progress, cancelling); after()
    // reads neither table: destination stands on the last row appended only
    // once this returns or raises. Answers
    // the rows appended. Raises errInvalidRequest when the pairs are not
    // covered. A raise while storing a row (a key violation, a required
    // field left blank) leaves destination inserting that row, as Post
    // leaves it when it raises, and the source on that row; the rows before
    // it stay appended. Source ends at its end (Eof), destination on the
    // last row appended, as a walk of Next, Append and Post leaves them.
    template <class TAfter> std::size_t AppendAll(TAfter&& after) {
        auto keep = [](const std::uint8_t*) { return true; };
        TNoChange none;
        return AppendRows(keep, none, after, true);
    }
    // As AppendAll, for the records of source that keep answers true for,
    // given the record's bytes as TRecordView::Bytes lays them out; after()
    // follows each record of source, appended or not.
    template <class TKeep, class TAfter> std::size_t AppendWhere(TKeep&& keep, TAfter&& after) {
        TNoChange none;
        return AppendRows(keep, none, after, true);
    }
    // As AppendWhere, from source's current record on (First for all of
    // them), and with change(record, row) called for each row kept once its
    // mapped fields went over and before it is stored: change sets the
    // fields it changes in row (TRowEdit), as a copy field by field sets
    // them with destination's TField setters. A raise in change leaves
    // destination inserting the row as far as change set it. A caller that
    // handles a raise at one row (Cancel on destination) can go on from
    // source's next record.
    template <class TKeep, class TChange, class TAfter>
    std::size_t AppendChanged(TKeep&& keep, TChange&& change, TAfter&& after) {
        return AppendRows(keep, change, after, false);
    }

private:
    // What AppendAll and AppendWhere change in a row: nothing.
    struct TNoChange {};

    template <class TKeep, class TChange, class TAfter>
    std::size_t AppendRows(TKeep& keep, TChange& change, TAfter& after, bool fromFirst) {
        Begin();
        std::size_t rows = 0;
        auto take = [&](const std::uint8_t* record) {
            if (keep(record)) {
                if constexpr (std::is_same_v<std::remove_const_t<TChange>, TNoChange>) {
                    AppendRecord(record);
                } else {
                    std::uint8_t* row = LayOut(record);
                    try {
                        TRowEdit edit(destination_.Header(), row, waiting_);
                        change(record, edit);
                    } catch (...) {
                        Abandon(row);
                        throw;
                    }
                    Store(row);
                }
                ++rows;
            }
            after();
            return true;
        };
        try {
            if (fromFirst)
                source_.First();
            // A blob is read through the source's cursor: rows with blobs,
            // or read through it by the caller, are walked one step at a
            // time; others are scanned where they lie.
            if (blobs_.empty() && !standOnRows_)
                source_.Scan(take);
            else
                for (; !source_.Eof(); source_.Next())
                    take(source_.CurrentData());
        } catch (...) {
            End();
            throw;
        }
        End();
        return rows;
    }
    void Plan();
    // Checks the tables and the pairs before the rows go.
    void Begin();
    // The rows laid out in the room join destination, which stands on the
    // last row appended.
    void End();
    // Lays out the row made from record, source's current one: in the
    // stream's room when destination has one, else in record_. A raise
    // leaves destination inserting the row as far as it was made.
    std::uint8_t* LayOut(const std::uint8_t* record);
    // Stores the row laid out at row: taken into the stream where it
    // passes the room's checks, else inserted and posted (PostRow).
    void Store(std::uint8_t* row);
    // Store(LayOut(record)), in one call.
    void AppendRecord(const std::uint8_t* record);
    // The bodies of LayOut and Store, inlined into them and AppendRecord.
    std::uint8_t* LayOutRow(const std::uint8_t* record);
    void StoreRow(std::uint8_t* row);
    void PostRow(std::uint8_t* row);
    // Where the next row goes once the room is full or none is open: a new
    // room, or record_ when destination has none.
    std::uint8_t* NextRoom();
    // Whether the row laid out at row passes the room's checks; the room
    // then keeps its key as the last one.
    bool Takes(const std::uint8_t* row);
    // The rows laid out in the room before its next row join destination.
    void TakeRoom();
    // Destination takes the rows laid out before row and then inserts row,
    // as far as it was made, out of the stream: a raise while making it.
    void Abandon(const std::uint8_t* row);
    // Destination inserts the row assembled, its bytes at assembled, and
    // the blobs waiting for it. Its cursor stays where it stood: on the last
    // row posted, not on the rows appended since (StandOnAppended, before a
    // post or once a raise leaves the row).
    void InsertAssembled(const std::uint8_t* assembled);
    // Destination stands on the last row appended without a post, if any,
    // inserting or not: a row being inserted stays as it is.
    void StandOnAppended();

    TTable& source_;
    TTable& destination_;
    std::vector<TPair> pairs_;
    std::uint64_t sourceLayout_ = 0;
    std::uint64_t destinationLayout_ = 0;
    bool covers_ = false;
    std::vector<TStoredSpan> spans_;
    // The bytes of destination's record no span sets, blank in every row
    // until a blob or a change sets them.
    std::vector<TFieldPlace> gaps_;
    std::vector<TPair> blobs_;
    bool standOnRows_ = false;
    // The rows being laid out in destination's stream, none when Next is End.
    TStreamRoom room_;
    // The row being stored, as destination lays it out, where no room is
    // open or a row leaves it.
    std::vector<std::uint8_t> record_;
    // Blobs of the row being stored too long for their fields' leaders,
    // which a post stores.
    TRowEdit::TWaiting waiting_;
    // The last row the stream took, which destination does not stand on yet.
    std::optional<std::uint32_t> appended_;
};

} // namespace pdx
