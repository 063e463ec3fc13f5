#include "StoreCheck.h"
#include "StoredCopy.h"
#include "TableStore.h"
#include "TableWriter.h"
#include <pdx/DataFile.h>
#include <pdx/Errors.h>
#include <pdx/RowAppend.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace pdx {

namespace {

// Puts a blob's contents into field f (numbered field) of record as a post
// stores them: no bytes leave the field blank, contents that fit its leader
// are put there, others (and pictures, which setting marks) wait for the
// post in place of what waited for the field.
void PlaceBlob(const TFieldDesc& f, int field, std::uint8_t* record, std::string_view value,
               TRowEdit::TWaiting& waiting) {
    if (!waiting.empty())
        std::erase_if(waiting, [field](const auto& blob) { return blob.first == field; });
    if (!value.empty() && f.Type != TFieldType::Graphic && value.size() <= f.Size - 10u) {
        SetInlineBlob(record + f.Offset, f.Size, value);
        return;
    }
    std::memset(record + f.Offset, 0, f.Size);
    if (!value.empty())
        waiting.emplace_back(field, value);
}

} // namespace

void TRowEdit::RaiseNoField() const {
    RaiseEngineError(errNoSuchField, "Field index out of range");
}

void TRowEdit::SetBlob(int field, std::string_view value) {
    const TFieldDesc& f = Desc(field);
    if (!IsBlobType(f.Type))
        RaiseEngineError(0x2712, "Field " + f.Name + " is not a blob field");
    PlaceBlob(f, field, record_, value, waiting_);
}

std::vector<TRowAppend::TPair> TRowAppend::ByPosition(int count) {
    std::vector<TPair> pairs;
    for (int i = 0; i < count; ++i)
        pairs.push_back({i, i});
    return pairs;
}

TRowAppend::TRowAppend(TTable& source, TTable& destination, std::vector<TPair> pairs)
    : source_(source), destination_(destination), pairs_(std::move(pairs)) {
    Plan();
}

void TRowAppend::Plan() {
    spans_.clear();
    gaps_.clear();
    blobs_.clear();
    covers_ = false;
    // Rows appended to the table walked would join the walk.
    if (!source_.Active() || !destination_.Active() || source_.store_ == destination_.store_)
        return;
    const TTableHeader& from = source_.Header();
    const TTableHeader& to = destination_.Header();
    sourceLayout_ = source_.LayoutStamp();
    destinationLayout_ = destination_.LayoutStamp();
    for (const TPair& pair : pairs_) {
        if (pair.From < 0 || pair.To < 0 ||
            static_cast<std::size_t>(pair.From) >= from.Fields.size() ||
            static_cast<std::size_t>(pair.To) >= to.Fields.size())
            return;
        const TFieldDesc& f = from.Fields[static_cast<std::size_t>(pair.From)];
        const TFieldDesc& t = to.Fields[static_cast<std::size_t>(pair.To)];
        const TStoredCopy kind = StoredCopy(t, f);
        if (kind == TStoredCopy::None) {
            if (!IsBlobType(f.Type) || f.Type != t.Type)
                return;
            blobs_.push_back(pair);
            continue;
        }
        AddStoredSpan(spans_, kind, f, t);
    }
    // Every byte of a row is a span's or a gap's: a row is laid out whole
    // over whatever its room held.
    std::vector<TFieldPlace> set;
    for (const TStoredSpan& span : spans_)
        set.push_back({span.To, span.ToSize});
    std::sort(set.begin(), set.end(),
              [](const TFieldPlace& a, const TFieldPlace& b) { return a.Offset < b.Offset; });
    std::uint32_t at = 0;
    for (const TFieldPlace& place : set) {
        if (place.Offset > at)
            gaps_.push_back({at, place.Offset - at});
        at = std::max(at, place.Offset + place.Size);
    }
    if (at < to.RecordSize)
        gaps_.push_back({at, to.RecordSize - at});
    covers_ = true;
}

void TRowAppend::Begin() {
    source_.CheckBrowse();
    if (sourceLayout_ != source_.LayoutStamp() || destinationLayout_ != destination_.LayoutStamp())
        Plan();
    if (!covers_)
        RaiseEngineError(errInvalidRequest,
                         "Rows of " + source_.tableName_ + " cannot be appended to " +
                             destination_.tableName_ + " as stored: copy them field by field");
    record_.assign(destination_.Header().RecordSize, 0);
    waiting_.clear();
    appended_.reset();
    room_ = {};
}

void TRowAppend::End() {
    TStoreCheck check(destination_.store_);
    try {
        TakeRoom();
    } catch (...) {
        room_ = {};
        StandOnAppended();
        throw;
    }
    room_ = {};
    StandOnAppended();
}

// Forced inline, as StoreRow and Takes: every row appended runs them.
[[gnu::always_inline]] inline std::uint8_t* TRowAppend::LayOutRow(const std::uint8_t* record) {
    std::uint8_t* row = room_.Next != room_.End ? room_.Next : NextRoom();
    for (const TFieldPlace& gap : gaps_)
        ClearBytes(row + gap.Offset, gap.Size);
    CopyStoredSpans(spans_, record, row);
    if (blobs_.empty())
        return row;
    // A null or empty blob leaves the new record's field blank, as
    // clearing it does.
    try {
        for (const TPair& pair : blobs_) {
            const TFieldDesc& f = source_.Header().Fields[static_cast<std::size_t>(pair.From)];
            if (!FieldIsNull(f, record))
                PlaceBlob(destination_.Header().Fields[static_cast<std::size_t>(pair.To)], pair.To,
                          row, source_.ReadBlob(pair.From), waiting_);
        }
    } catch (...) {
        Abandon(row);
        throw;
    }
    return row;
}

[[gnu::always_inline]] inline bool TRowAppend::Takes(const std::uint8_t* row) {
    for (const TFieldPlace* f = room_.Filled; f != room_.FilledEnd; ++f) {
        const std::uint8_t* value = row + f->Offset;
        if ((f->Size == 0 || *value == 0) && IsBlank(value, f->Size))
            return false;
    }
    if (!room_.Keyed)
        return true;
    // A key of numbers is one compare with the last key.
    if (room_.KeyBytes != 0) {
        const std::uint64_t key = BigEndianBytes(row + room_.KeyOffset, room_.KeyBytes);
        if (room_.Last != nullptr && key <= room_.LastKey)
            return false;
        room_.LastKey = key;
    } else if (room_.Last != nullptr && !destination_.store_->KeyFollows(room_.Last, row)) {
        return false;
    }
    room_.Last = row;
    return true;
}

[[gnu::always_inline]] inline void TRowAppend::StoreRow(std::uint8_t* row) {
    if (row == room_.Next && waiting_.empty() && Takes(row)) [[likely]]
        room_.Next += room_.RecordSize;
    else
        PostRow(row);
}

std::uint8_t* TRowAppend::LayOut(const std::uint8_t* record) {
    return LayOutRow(record);
}

void TRowAppend::Store(std::uint8_t* row) {
    StoreRow(row);
}

void TRowAppend::AppendRecord(const std::uint8_t* record) {
    StoreRow(LayOutRow(record));
}

void TRowAppend::PostRow(std::uint8_t* row) {
    // The rows before it join first.
    if (row != record_.data())
        std::memcpy(record_.data(), row, record_.size());
    TakeRoom();
    room_ = {};
    InsertAssembled(record_.data());
    // A raise here leaves the cursor to AppendRows, on the last row
    // appended; a post stands on its own row.
    destination_.Post();
    appended_.reset();
}

std::uint8_t* TRowAppend::NextRoom() {
    TakeRoom();
    room_ = {};
    if (destination_.state_ == TTableState::Browse && destination_.store_->OpenStreamRoom(room_))
        return room_.Next;
    room_ = {};
    return record_.data();
}

void TRowAppend::TakeRoom() {
    if (room_.Next != room_.Start)
        appended_ = destination_.store_->TakeStreamRoom(room_);
}

void TRowAppend::Abandon(const std::uint8_t* row) {
    // A raise while making the row leaves destination inserting it, as
    // Post leaves it (AppendRows then stands it on the last row appended).
    if (row != record_.data())
        std::memcpy(record_.data(), row, record_.size());
    TakeRoom();
    room_ = {};
    InsertAssembled(record_.data());
}

void TRowAppend::InsertAssembled(const std::uint8_t* assembled) {
    TTable& d = destination_;
    d.Insert();
    std::memcpy(d.buffer_.data(), assembled, d.buffer_.size());
    for (auto& [field, value] : waiting_)
        d.SetBlob(field, std::move(value));
    waiting_.clear();
}

void TRowAppend::StandOnAppended() {
    TTable& d = destination_;
    if (appended_ && d.Active()) {
        // The cursor moves as in browsing; an insert under way goes on.
        const TTableState state = std::exchange(d.state_, TTableState::Browse);
        try {
            d.StandOnPosted(*appended_, false);
        } catch (...) {
            d.state_ = state;
            throw;
        }
        d.state_ = state;
    }
    appended_.reset();
}

} // namespace pdx
