#include <pdx/RowAppend.h>

#include "StoredCopy.h"
#include "TableStore.h"
#include <pdx/DataFile.h>
#include <pdx/Errors.h>

#include <cstring>
#include <string>
#include <utility>

namespace pdx {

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
        if (pair.From < 0 || pair.To < 0 || static_cast<std::size_t>(pair.From) >= from.Fields.size() ||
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
        if (kind == TStoredCopy::Bytes && !spans_.empty() &&
            spans_.back().Kind == TStoredCopy::Bytes &&
            spans_.back().From + spans_.back().FromSize == f.Offset &&
            spans_.back().To + spans_.back().ToSize == t.Offset) {
            spans_.back().FromSize += f.Size;
            spans_.back().ToSize += t.Size;
            continue;
        }
        spans_.push_back({kind, f.Offset, t.Offset, f.Size, t.Size});
    }
    covers_ = true;
}

void TRowAppend::AppendRecord(const std::uint8_t* record) {
    TTable& d = destination_;
    // Insert: a blank record in the room the last one had.
    d.state_ = TTableState::Insert;
    d.buffer_.resize(d.store_->Header().RecordSize);
    std::uint8_t* edited = d.buffer_.data();
    std::memset(edited, 0, d.buffer_.size());
    d.bufferBlobs_.clear();
    for (const TSpan& span : spans_)
        CopyStored(span.Kind, record + span.From, span.FromSize, edited + span.To, span.ToSize);
    // A null or empty blob leaves the new record's field blank, as clearing
    // it does; others go over whole.
    for (const TPair& pair : blobs_) {
        const TFieldDesc& f = source_.Header().Fields[static_cast<std::size_t>(pair.From)];
        if (FieldIsNull(f, record))
            continue;
        std::string value = source_.ReadBlob(pair.From);
        if (!value.empty())
            d.SetBlob(pair.To, std::move(value));
    }
    // Post, for a new record.
    d.store_->BeginChange();
    d.CheckRequired();
    const bool blobsChanged = !d.bufferBlobs_.empty();
    d.StandOnPosted(d.StoreInserted(), blobsChanged);
}

std::size_t TRowAppend::AppendRows(TAfterRow after, void* callable) {
    source_.CheckBrowse();
    destination_.CheckBrowse();
    if (destination_.readOnly_)
        RaiseEngineError(0x2904, "Table is read-only: " + destination_.tableName_);
    if (sourceLayout_ != source_.LayoutStamp() || destinationLayout_ != destination_.LayoutStamp())
        Plan();
    if (!covers_)
        RaiseEngineError(errInvalidRequest,
                         "Rows of " + source_.tableName_ + " cannot be appended to " +
                             destination_.tableName_ + " as stored: copy them field by field");
    destination_.ForgetRead();
    source_.First();
    // A blob is read through the source's cursor: rows with blobs are
    // walked one step at a time; others are scanned where they lie.
    if (!blobs_.empty()) {
        std::size_t rows = 0;
        for (; !source_.Eof(); source_.Next()) {
            AppendRecord(source_.CurrentData());
            after(callable);
            ++rows;
        }
        return rows;
    }
    return source_.Scan([this, after, callable](const std::uint8_t* record) {
        AppendRecord(record);
        after(callable);
        return true;
    });
}

} // namespace pdx
