#include "StoredCopy.h"
#include "TableStore.h"
#include "TableWriter.h"
#include <pdx/DataFile.h>
#include <pdx/Errors.h>
#include <pdx/RowAppend.h>

#include <cstring>
#include <string>
#include <utility>

namespace pdx {

void TRowEdit::RaiseNoField() const {
    RaiseEngineError(errNoSuchField, "Field index out of range");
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
}

void TRowAppend::AppendRecord(const std::uint8_t* record, TChangeRow change) {
    TTable& d = destination_;
    std::uint8_t* assembled = record_.data();
    try {
        // The fields no pair sets are blank in every row: a change may have
        // set some of them in the row before.
        if (change.Row)
            std::memset(assembled, 0, record_.size());
        CopyStoredSpans(spans_, record, assembled);
        // A null or empty blob leaves the new record's field blank, as
        // clearing it does; contents that fit the field's leader are put
        // there as a post puts them; others (and pictures, which setting
        // marks) wait for the post.
        waiting_.clear();
        for (const TPair& pair : blobs_) {
            const TFieldDesc& f = source_.Header().Fields[static_cast<std::size_t>(pair.From)];
            const TFieldDesc& t = d.Header().Fields[static_cast<std::size_t>(pair.To)];
            std::memset(assembled + t.Offset, 0, t.Size);
            if (FieldIsNull(f, record))
                continue;
            std::string value = source_.ReadBlob(pair.From);
            if (value.empty())
                continue;
            if (t.Type != TFieldType::Graphic && value.size() <= t.Size - 10u)
                SetInlineBlob(assembled + t.Offset, t.Size, value);
            else
                waiting_.emplace_back(pair.To, std::move(value));
        }
        if (change.Row) {
            TRowEdit row(d.Header(), assembled);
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
        // Post leaves it.
        InsertAssembled();
        throw;
    }
    InsertAssembled();
    for (auto& [field, value] : waiting_)
        d.SetBlob(field, std::move(value));
    d.Post();
}

void TRowAppend::InsertAssembled() {
    StandOnAppended();
    TTable& d = destination_;
    d.Insert();
    std::memcpy(d.buffer_.data(), record_.data(), d.buffer_.size());
}

void TRowAppend::StandOnAppended() {
    if (appended_ && destination_.Active())
        destination_.StandOnPosted(*appended_, false);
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
        // A blob is read through the source's cursor: rows with blobs are
        // walked one step at a time; others are scanned where they lie.
        if (blobs_.empty())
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
