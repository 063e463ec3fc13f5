#include "StoredCopy.h"
#include "TableStore.h"
#include "TableWriter.h"
#include <pdx/DataFile.h>
#include <pdx/Errors.h>
#include <pdx/RowAppend.h>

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
    blobs_.clear();
    covers_ = false;
    whole_ = false;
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
    covers_ = true;
    whole_ = blobs_.empty() && spans_.size() == 1 && spans_[0].Kind == TStoredCopy::Bytes &&
             spans_[0].From == 0 && spans_[0].To == 0 && spans_[0].ToSize == to.RecordSize;
}

void TRowAppend::AppendRecord(const std::uint8_t* record, TChangeRow change) {
    TTable& d = destination_;
    // A row the destination stores as the source holds it, unchanged, is
    // stored straight from the source; any other is assembled first.
    const bool direct = whole_ && !change.Row;
    const std::uint8_t* assembled = direct ? record : record_.data();
    try {
        if (!direct) {
            // The fields no pair sets are blank in every row: a change may
            // have set some of them in the row before.
            if (change.Row)
                std::memset(record_.data(), 0, record_.size());
            CopyStoredSpans(spans_, record, record_.data());
        }
        // A null or empty blob leaves the new record's field blank, as
        // clearing it does.
        waiting_.clear();
        for (const TPair& pair : blobs_) {
            const TFieldDesc& f = source_.Header().Fields[static_cast<std::size_t>(pair.From)];
            const TFieldDesc& t = d.Header().Fields[static_cast<std::size_t>(pair.To)];
            if (FieldIsNull(f, record))
                std::memset(record_.data() + t.Offset, 0, t.Size);
            else
                PlaceBlob(t, pair.To, record_.data(), source_.ReadBlob(pair.From), waiting_);
        }
        if (change.Row) {
            TRowEdit row(d.Header(), record_.data(), waiting_);
            change.Row(change.Callable, record, row);
        }
        if (waiting_.empty() && d.state_ == TTableState::Browse) {
            const std::uint32_t id = d.store_->AppendStreamed(assembled);
            if (id != TTableStore::kNoRow) {
                appended_ = id;
                return;
            }
        }
    } catch (...) {
        // A raise while storing the row leaves destination inserting it, as
        // Post leaves it (AppendRows then stands it on the last row appended).
        InsertAssembled(assembled);
        throw;
    }
    InsertAssembled(assembled);
    // A raise here leaves the cursor to AppendRows, on the last row
    // appended; a post stands on its own row.
    d.Post();
    appended_.reset();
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

std::size_t TRowAppend::AppendRows(TKeepRow keep, void* keepCallable, TChangeRow change,
                                   TAfterRow after, void* afterCallable, bool fromFirst) {
    source_.CheckBrowse();
    if (sourceLayout_ != source_.LayoutStamp() || destinationLayout_ != destination_.LayoutStamp())
        Plan();
    if (!covers_)
        RaiseEngineError(errInvalidRequest,
                         "Rows of " + source_.tableName_ + " cannot be appended to " +
                             destination_.tableName_ + " as stored: copy them field by field");
    record_.assign(destination_.Header().RecordSize, 0);
    appended_.reset();
    std::size_t rows = 0;
    auto take = [&](const std::uint8_t* record) {
        if (keep(keepCallable, record)) {
            AppendRecord(record, change);
            ++rows;
        }
        after(afterCallable);
        return true;
    };
    try {
        if (fromFirst)
            source_.First();
        // A blob is read through the source's cursor: rows with blobs, or
        // read through it by the caller, are walked one step at a time;
        // others are scanned where they lie.
        if (blobs_.empty() && !standOnRows_)
            source_.Scan(take);
        else
            for (; !source_.Eof(); source_.Next())
                take(source_.CurrentData());
    } catch (...) {
        StandOnAppended();
        throw;
    }
    StandOnAppended();
    return rows;
}

} // namespace pdx
