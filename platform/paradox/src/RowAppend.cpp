#include "StoredCopy.h"
#include "TableStore.h"
#include <pdx/DataFile.h>
#include <pdx/Errors.h>
#include <pdx/RowAppend.h>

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
    d.Insert();
    std::uint8_t* edited = d.buffer_.data();
    CopyStoredSpans(spans_, record, edited);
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
    if (change.Row)
        change.Row(change.Callable, record);
    d.Post();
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
    std::size_t rows = 0;
    auto take = [&](const std::uint8_t* record) {
        if (keep(keepCallable, record)) {
            AppendRecord(record, change);
            ++rows;
        }
        after(afterCallable);
        return true;
    };
    if (fromFirst)
        source_.First();
    // A blob is read through the source's cursor: rows with blobs are
    // walked one step at a time; others are scanned where they lie.
    if (blobs_.empty())
        source_.Scan(take);
    else
        for (; !source_.Eof(); source_.Next())
            take(source_.CurrentData());
    return rows;
}

} // namespace pdx
