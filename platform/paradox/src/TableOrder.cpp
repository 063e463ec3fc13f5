// The orders of a table's indexes: how keys compare, the orders built from
// the records, and the rows that wait to join an order.
#include "BigEndian.h"
#include "SortKeys.h"
#include "TableStore.h"
#include <pdx/Errors.h>
#include <plat/Files.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <utility>

namespace pdx {

TStoreIndex TTableStore::MakeIndexOver(const TTableHeader& header, const TIndexDef& def) {
    TStoreIndex index;
    index.Def = def;
    index.Descending = def.Options & ixDescending;
    index.CaseInsensitive = def.Options & ixCaseInsensitive;
    index.Unique = def.Options & ixUnique;
    // Its fields, then (a secondary index) the primary key's: room for all.
    const std::size_t named =
        1 + static_cast<std::size_t>(std::count(def.Fields.begin(), def.Fields.end(), ';'));
    index.Fields.reserve(
        named + (def.Options & ixPrimary ? 0u : static_cast<std::size_t>(header.KeyFieldCount)));
    std::size_t start = 0;
    while (start < def.Fields.size()) {
        std::size_t end = def.Fields.find(';', start);
        if (end == std::string::npos)
            end = def.Fields.size();
        const std::string_view name = std::string_view(def.Fields).substr(start, end - start);
        if (!name.empty()) {
            int f = header.FieldIndex(name);
            if (f < 0)
                RaiseEngineError(errNoSuchField,
                                 "Index " + def.Name + ": no field " + std::string(name));
            if (IsBlobType(header.Fields[static_cast<std::size_t>(f)].Type))
                RaiseEngineError(errInvalidRequest,
                                 "Index " + def.Name + ": blob field " + std::string(name));
            index.Fields.push_back(f);
        }
        start = end + 1;
    }
    index.KeyFields = static_cast<int>(index.Fields.size());
    if (!(def.Options & ixPrimary))
        for (int i = 0; i < header.KeyFieldCount; ++i)
            index.Fields.push_back(i);
    index.Parts.reserve(index.Fields.size());
    for (std::size_t i = 0; i < index.Fields.size(); ++i) {
        const TFieldDesc& f = header.Fields[static_cast<std::size_t>(index.Fields[i])];
        const bool own = static_cast<int>(i) < index.KeyFields;
        index.Parts.push_back({f.Offset, f.Size, f.Type == TFieldType::Alpha,
                               own && index.CaseInsensitive, own && index.Descending});
        const TKeyPart& part = index.Parts.back();
        index.HasAlpha = index.HasAlpha || part.Alpha;
        const bool bytewise = !part.Alpha && !part.Reversed;
        const bool joins = index.RunBytes.size() == i &&
                           (i == 0 || index.Parts[0].Offset + index.RunBytes.back() == part.Offset);
        if (bytewise && joins)
            index.RunBytes.push_back((i == 0 ? 0 : index.RunBytes.back()) + part.Size);
        const auto before = index.Fields.begin() + static_cast<std::ptrdiff_t>(i);
        if (!part.Alpha && std::find(index.Fields.begin(), before, index.Fields[i]) != before)
            continue;
        TKeyPart* prior = index.OrderParts.empty() ? nullptr : &index.OrderParts.back();
        if (prior && !prior->Alpha && !part.Alpha && prior->Reversed == part.Reversed &&
            prior->Offset + prior->Size == part.Offset)
            prior->Size = static_cast<std::uint16_t>(prior->Size + part.Size);
        else
            index.OrderParts.push_back(part);
    }
    index.KeyNumberBytes = NumberKeyBytes(index, index.KeyFields);
    return index;
}

namespace {

// Whether index's keys compare as one span of bytes (RunBytes): those
// compare fast as they are; others are sorted by their keys read once per
// row (alpha ones encoded, others by their leading bytes).
bool ComparesAsOneSpan(const TStoreIndex& index) {
    return index.RunBytes.size() == index.Parts.size();
}

// What a sort into an index's order reads: the bytes of row id, where its
// key lies as the index's parts lay it out; the full order of two rows; and
// their record order, which breaks ties of equal keys.
// The rows of the store.
struct TStoreRows {
    const TTableStore& Store;
    const TStoreIndex& Index;
    const std::uint8_t* Row(std::uint32_t id) const { return Store.Row(id); }
    bool Less(std::uint32_t a, std::uint32_t b) const { return Store.Less(Index, a, b); }
    bool Before(std::uint32_t a, std::uint32_t b) const {
        return Store.Sequence(a) < Store.Sequence(b);
    }
};

// Entries of Size bytes back to back, the one of row id at id: rows whose
// ids follow their record order, as the rows streamed to a table are. Shape
// holds the parts of the index as the entries lay them out. A sort asks
// Less of two entries only when it knew no order of their keys' bytes up
// to part From: their parts before it are equal.
struct TEntryRows {
    const TTableStore& Store;
    const TStoreIndex& Shape;
    const std::uint8_t* Entries;
    std::size_t Size;
    std::size_t From;
    const std::uint8_t* Row(std::uint32_t id) const { return Entries + std::size_t{id} * Size; }
    bool Less(std::uint32_t a, std::uint32_t b) const {
        const int c = From < Shape.Parts.size()
                          ? Store.ComparePartsFrom(Shape, Row(a), Row(b), From, Shape.Parts.size())
                          : 0;
        return c != 0 ? c < 0 : a < b;
    }
    bool Before(std::uint32_t a, std::uint32_t b) const { return a < b; }
};

// Sorts ids into index's order by their keys' bytes: a key with alpha
// fields costs a walk of collation weights at every comparison, its bytes
// one walk per row.
template <class TRows>
void SortByKeys(const TStoreIndex& index, const TCollation& collation, const TRows& rows,
                std::vector<std::uint32_t>& ids);

// Sorts ids into the order of index, whose key has no alpha fields, by the
// leading bytes of their keys, read once per row.
template <class TRows>
void SortByWideKeys(const TStoreIndex& index, const TRows& rows, std::vector<std::uint32_t>& ids);

} // namespace

void TTableStore::BuildOrder(TStoreIndex& index) {
    const bool primary = orders_.Indexes.empty() || &index == &orders_.Indexes[0];
    // Another order is walked out of the records' order: they are all held.
    if (!primary)
        image_.Pool.Unpage();
    // Every record live and read in key order (the primary index of a keyed
    // table as its blocks hold it): the order is the records' own.
    if (primary && image_.FreeRows.empty()) {
        const auto rows = static_cast<std::uint32_t>(image_.Sequence.Size());
        std::uint32_t sorted = 1;
        while (sorted < rows && !Less(index, sorted, sorted - 1))
            ++sorted;
        if (sorted >= rows) {
            index.Order.AssignCount(rows);
            index.Built = true;
            return;
        }
    }
    std::vector<std::uint32_t> ids;
    if (primary) {
        ids.reserve(image_.Sequence.Size());
        for (std::uint32_t i = 0; i < image_.Sequence.Size(); ++i)
            if (!image_.IsFree[i])
                ids.push_back(i);
    } else {
        ids = orders_.Indexes[0].Order.Ids();
    }
    // Records read in key order (the primary index of a keyed table as its
    // blocks hold it) need no sorting.
    auto less = [&](std::uint32_t a, std::uint32_t b) { return Less(index, a, b); };
    if (!std::is_sorted(ids.begin(), ids.end(), less)) {
        if (ComparesAsOneSpan(index))
            std::stable_sort(ids.begin(), ids.end(), less);
        else if (index.HasAlpha)
            SortByKeys(index, image_.Collation, TStoreRows{*this, index}, ids);
        else
            SortByWideKeys(index, TStoreRows{*this, index}, ids);
    }
    index.Order.Assign(ids);
    index.Pending.clear();
    index.Built = true;
}

std::size_t TTableStore::SingleFieldIndex(int field) {
    const std::string& name = image_.Header.Fields[static_cast<std::size_t>(field)].Name;
    for (std::size_t i = 0; i < orders_.Indexes.size(); ++i) {
        const TStoreIndex& index = orders_.Indexes[i];
        if (index.KeyFields >= 1 && index.Fields[0] == field && !index.Descending &&
            !index.CaseInsensitive && !index.OutOfDate && (i > 0 || Keyed()))
            return i;
    }
    TIndexDef def{"#" + name, name, 0};
    TStoreIndex index = MakeIndex(def);
    index.Temporary = true;
    BuildOrder(index);
    orders_.Indexes.push_back(std::move(index));
    return orders_.Indexes.size() - 1;
}

void TTableStore::EnsureBuilt(std::size_t i) {
    // A secondary order of a table that streams is sorted from its entries:
    // the rows written out stay out of memory.
    if (!orders_.Indexes[i].Built && stream_ && i > 0) {
        TStoreIndex& index = orders_.Indexes[i];
        MakeStreamEntries(image_.Sequence.Size());
        index.Order.Assign(StreamedOrder(index));
        index.Built = true;
        // The rows appended from now on join it too.
        stream_->PrimaryOnly = false;
    } else if (!orders_.Indexes[i].Built) {
        BuildOrder(orders_.Indexes[i]);
    } else if (!orders_.Indexes[i].Pending.empty()) {
        TakePending(orders_.Indexes[i]);
    }
}

namespace {

// Runs merged at once: a merge of this many runs costs at most about five
// comparisons a row and one move, where pairwise merges of as many runs
// cost as many comparisons and a move a pass.
constexpr std::size_t kMergeWay = 32;

// Merges the k (2 < k <= kMergeWay) runs of items in order that bounds[0]
// .. bounds[k] delimit into out. The runs are kept in a row by their heads,
// least first: the head taken is the front one's, and its run goes back in
// where its next head belongs, looked for at the back first, then at the
// front, then by a binary search. Runs that interleave evenly (the elements
// of each model, say) put it at the back and a run that keeps its lead at
// the front, one or two comparisons a row; others cost about log2(k). A run
// that runs out leaves the row. The orders sorted by are total (rows of
// equal keys compare by their record order).
template <class TItem, class TLess>
void MergeRuns(const TItem* items, const std::size_t* bounds, std::size_t k, TItem* out,
               TLess less) {
    std::array<const TItem*, kMergeWay> head{}, end{};
    // The row is ring[first .. last); a run goes in at the back, or where it
    // belongs by moving the runs before that one place to the front, into
    // the place the run taken left. At the end of the room the row moves back
    // to its start.
    constexpr std::size_t kRoom = 4 * kMergeWay;
    std::array<std::uint8_t, kRoom> ring{};
    std::size_t first = kMergeWay, last = kMergeWay;
    const auto pushBack = [&](std::size_t run) {
        if (last == kRoom) {
            std::copy(ring.begin() + static_cast<std::ptrdiff_t>(first),
                      ring.begin() + static_cast<std::ptrdiff_t>(last), ring.begin() + 1);
            last = last - first + 1;
            first = 1;
        }
        ring[last++] = static_cast<std::uint8_t>(run);
    };
    // A run whose head sorts before the back one's.
    const auto insert = [&](std::size_t run) {
        const TItem& next = *head[run];
        std::size_t at = first;
        if (less(*head[ring[first]], next)) {
            std::size_t high = last - 1;
            while (at < high) {
                const std::size_t middle = at + (high - at) / 2;
                if (less(next, *head[ring[middle]]))
                    high = middle;
                else
                    at = middle + 1;
            }
        }
        std::copy(ring.begin() + static_cast<std::ptrdiff_t>(first),
                  ring.begin() + static_cast<std::ptrdiff_t>(at),
                  ring.begin() + static_cast<std::ptrdiff_t>(first - 1));
        --first;
        ring[at - 1] = static_cast<std::uint8_t>(run);
    };
    for (std::size_t r = 0; r < k; ++r) {
        head[r] = items + bounds[r];
        end[r] = items + bounds[r + 1];
        if (first != last && less(*head[r], *head[ring[last - 1]]))
            insert(r);
        else
            pushBack(r);
    }
    while (first != last) {
        const std::size_t run = ring[first++];
        *out++ = *head[run]++;
        if (head[run] == end[run])
            continue;
        if (first != last && less(*head[run], *head[ring[last - 1]]))
            insert(run);
        else
            pushBack(run);
    }
}

// Sorts items by merging the runs they hold already in order, up to
// kMergeWay at a time: rows that come in a few interleaved runs (the
// elements of each model, say) cost a few comparisons each and one move,
// rows in no order as many as any merge sort. Two runs that do not overlap
// (rows in order by group, out of order within each) are joined without
// comparing their rows, and a run merged that follows the one before it
// joins it.
template <class TItem, class TLess> void SortByRuns(std::vector<TItem>& items, TLess less) {
    std::vector<std::size_t> bounds{0};
    for (std::size_t i = 1; i < items.size(); ++i)
        if (less(items[i], items[i - 1]))
            bounds.push_back(i);
    bounds.push_back(items.size());
    std::vector<TItem> merged;
    if (bounds.size() > 2)
        merged.resize(items.size());
    const auto at = [](std::vector<TItem>& in, std::size_t n) {
        return in.begin() + static_cast<std::ptrdiff_t>(n);
    };
    while (bounds.size() > 2) {
        std::vector<std::size_t> mergedBounds{0};
        for (std::size_t r = 0; r + 1 < bounds.size(); r += kMergeWay) {
            const std::size_t k = std::min(kMergeWay, bounds.size() - 1 - r);
            const std::size_t first = bounds[r];
            const std::size_t last = bounds[r + k];
            if (k == 1 || (k == 2 && !less(items[bounds[r + 1]], items[bounds[r + 1] - 1])))
                std::copy(at(items, first), at(items, last), at(merged, first));
            else if (k == 2)
                std::merge(at(items, first), at(items, bounds[r + 1]), at(items, bounds[r + 1]),
                           at(items, last), at(merged, first), less);
            else
                MergeRuns(items.data(), &bounds[r], k, merged.data() + first, less);
            if (mergedBounds.size() > 1 && !less(merged[first], merged[first - 1]))
                mergedBounds.back() = last;
            else
                mergedBounds.push_back(last);
        }
        items.swap(merged);
        bounds.swap(mergedBounds);
    }
}

// A row with the leading sixteen bytes of its key as they order it, for a
// key without alpha fields: its fields' bytes (a descending one's
// inverted), big-endian, zeros after. Rows whose leading bytes differ are
// ordered by them as Less orders them; the others, when the key has no
// more bytes, by their record order, else by Less. A sort of many rows so
// reads each row's key once rather than at each comparison.
__extension__ using TWideKey = unsigned __int128;

struct TWideKeyed {
    TWideKey Key = 0;
    std::uint32_t Id = 0;
};

// The wide keys of an index's rows: its parts as spans of the row copied
// into the key's sixteen bytes (parts back to back in the row and in the key,
// not descending, as one span), set out once for all the rows of a sort. A
// part that repeats a field of an earlier one (a secondary index's own key
// followed by the primary key, which share fields) is left out: its bytes
// are the same whenever the earlier part's are, so it orders no rows, and
// the key's sixteen bytes then hold more of the parts that do.
class TWideKeys {
public:
    explicit TWideKeys(const TStoreIndex& index) {
        std::vector<TSpan> spans;
        unsigned at = 0;
        for (std::size_t i = 0; i < index.Parts.size(); ++i) {
            const TKeyPart& part = index.Parts[i];
            if (Repeats(index, i))
                continue;
            whole_ = whole_ && at + part.Size <= 16;
            const unsigned size = std::min<unsigned>(part.Size, 16 - at);
            if (size == 0)
                break;
            if (!spans.empty() && !part.Reversed && !spans.back().Reversed &&
                spans.back().Offset + spans.back().Size == part.Offset)
                spans.back().Size += size;
            else
                spans.push_back({part.Offset, at, size, part.Reversed});
            at += size;
        }
        // Each span read as big-endian numbers of up to eight bytes, one
        // for each half of the key it falls in, shifted to its place there.
        for (const TSpan& span : spans) {
            for (unsigned done = 0; done < span.Size;) {
                const unsigned in = (span.At + done) % 8;
                const unsigned size = std::min(span.Size - done, 8 - in);
                const std::uint64_t ones =
                    size == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << 8 * size) - 1;
                pieces_.push_back({span.Offset + done, size, 8 * (8 - in - size),
                                   (span.At + done) / 8, span.Reversed ? ones : 0});
                done += size;
            }
        }
    }
    // Whether the wide keys hold the whole keys.
    bool Whole() const { return whole_; }
    TWideKey Of(const std::uint8_t* row) const {
        std::uint64_t halves[2] = {0, 0};
        for (const TPiece& piece : pieces_)
            halves[piece.Low] |= (BigEndianBytes(row + piece.Offset, piece.Size) ^ piece.Flip)
                                 << piece.Shift;
        return TWideKey{halves[0]} << 64 | halves[1];
    }

private:
    // Whether part i of index is a field an earlier part holds: the key
    // has no alpha fields, so equal values are equal bytes.
    static bool Repeats(const TStoreIndex& index, std::size_t i) {
        for (std::size_t k = 0; k < i; ++k)
            if (index.Fields[k] == index.Fields[i])
                return true;
        return false;
    }
    struct TSpan {
        std::uint32_t Offset; // in the row
        unsigned At;          // in the key
        unsigned Size;
        bool Reversed;
    };
    // A piece of a span within one half of the key: its bytes are inverted
    // (Flip) for a descending part.
    struct TPiece {
        std::uint32_t Offset; // in the row
        unsigned Size;
        unsigned Shift; // in its half
        unsigned Low;   // the half: 0 high, 1 low
        std::uint64_t Flip;
    };
    std::vector<TPiece> pieces_;
    bool whole_ = true;
};

// Orders rows by their wide keys, then as Less does: rows whose whole keys
// the wide keys hold by their record order.
template <class TRows, class TKeys> auto WideOrder(const TRows& rows, const TKeys& keys) {
    return [&rows, whole = keys.Whole()](const TWideKeyed& a, const TWideKeyed& b) {
        // By the high halves first, which most keys that differ differ in.
        const auto high = [](TWideKey key) { return static_cast<std::uint64_t>(key >> 64); };
        if (high(a.Key) != high(b.Key))
            return high(a.Key) < high(b.Key);
        if (a.Key != b.Key)
            return static_cast<std::uint64_t>(a.Key) < static_cast<std::uint64_t>(b.Key);
        return whole ? rows.Before(a.Id, b.Id) : rows.Less(a.Id, b.Id);
    };
}

template <class TRows>
void SortByWideKeys(const TStoreIndex& index, const TRows& rows, std::vector<std::uint32_t>& ids) {
    const TWideKeys keys(index);
    std::vector<TWideKeyed> items;
    items.reserve(ids.size());
    for (std::uint32_t id : ids)
        items.push_back({keys.Of(rows.Row(id)), id});
    SortByRuns(items, WideOrder(rows, keys));
    for (std::size_t i = 0; i < items.size(); ++i)
        ids[i] = items[i].Id;
}

// The leading sixteen bytes of an index entry whose key has no alpha
// fields, as its key orders them: the entry's bytes big-endian (its parts
// lie back to back, each compared bytewise), a descending part's inverted,
// zeros from the key's end on. Read in two loads: sixteen bytes of the
// entry are read, past its end too.
class TEntryLeads {
public:
    TEntryLeads(const std::vector<TKeyPart>& parts, std::size_t keyBytes) : whole_(keyBytes <= 16) {
        std::array<std::uint8_t, 16> flip{}, keep{};
        for (const TKeyPart& part : parts)
            for (std::size_t at = part.Offset; at < part.Offset + part.Size && at < 16; ++at)
                flip[at] = part.Reversed ? 0xFF : 0;
        for (std::size_t at = 0; at < std::min<std::size_t>(keyBytes, 16); ++at)
            keep[at] = 0xFF;
        flip_[0] = LoadBigEndian<std::uint64_t>(flip.data());
        flip_[1] = LoadBigEndian<std::uint64_t>(flip.data() + 8);
        keep_[0] = LoadBigEndian<std::uint64_t>(keep.data());
        keep_[1] = LoadBigEndian<std::uint64_t>(keep.data() + 8);
    }
    // Whether the sixteen bytes hold the whole keys.
    bool Whole() const { return whole_; }
    TWideKey Of(const std::uint8_t* entry) const {
        const std::uint64_t high = (LoadBigEndian<std::uint64_t>(entry) ^ flip_[0]) & keep_[0];
        const std::uint64_t low = (LoadBigEndian<std::uint64_t>(entry + 8) ^ flip_[1]) & keep_[1];
        return TWideKey{high} << 64 | low;
    }

private:
    std::uint64_t flip_[2] = {0, 0};
    std::uint64_t keep_[2] = {0, 0};
    bool whole_;
};

// An entry's own key as a number that orders as its bytes do, and its id.
template <class TKey> struct TOwnKeyed {
    TKey Key = 0;
    std::uint32_t Id = 0;
};

// The ids 0 .. count - 1 in that order.
std::vector<std::uint32_t> CountIds(std::size_t count) {
    std::vector<std::uint32_t> ids(count);
    std::iota(ids.begin(), ids.end(), std::uint32_t{0});
    return ids;
}

// The ids of items in their order.
template <class TItem> std::vector<std::uint32_t> IdsOf(const std::vector<TItem>& items) {
    std::vector<std::uint32_t> ids(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        ids[i] = items[i].Id;
    return ids;
}

// Sorts items by their keys, those of equal keys kept in the order they
// are in: a pass of a counting sort for each byte in which some keys
// differ (the bits of differ), the least significant first. A key of a few
// values (a model's number, say) costs one pass, whatever the order of the
// rows.
template <class TKey> void SortByKeyBytes(std::vector<TOwnKeyed<TKey>>& items, TKey differ) {
    std::vector<TOwnKeyed<TKey>> other(items.size());
    for (unsigned shift = 0; shift < 8 * sizeof(TKey); shift += 8) {
        if ((differ >> shift & 0xFF) == 0)
            continue;
        std::array<std::size_t, 256> at{};
        for (const TOwnKeyed<TKey>& item : items)
            ++at[static_cast<std::size_t>(item.Key >> shift & 0xFF)];
        std::size_t sum = 0;
        for (std::size_t& slot : at)
            sum += std::exchange(slot, sum);
        for (const TOwnKeyed<TKey>& item : items)
            other[at[static_cast<std::size_t>(item.Key >> shift & 0xFF)]++] = item;
        items.swap(other);
    }
}

// The ids of the count entries of size bytes back to back in the order of
// their own keys, as leads read them (TKey of eight bytes: their high half,
// else all sixteen), entries of equal own keys in id order: as they are
// when in order, which a first pass that only compares finds; else sorted
// by the bytes of their keys where the keys differ in at most two bytes
// (two passes cost less than a merge), or merged by their runs.
template <class TKey>
std::vector<std::uint32_t> SortByOwnKeys(const TEntryLeads& leads, const std::uint8_t* entries,
                                         std::size_t size, std::size_t count) {
    const auto keyOf = [&](std::size_t i) {
        const TWideKey lead = leads.Of(entries + i * size);
        return static_cast<TKey>(sizeof(TKey) == 8 ? lead >> 64 : lead);
    };
    std::size_t sorted = 1;
    for (TKey last = keyOf(0); sorted < count; ++sorted) {
        const TKey next = keyOf(sorted);
        if (next < last)
            break;
        last = next;
    }
    if (sorted >= count)
        return CountIds(count);
    std::vector<TOwnKeyed<TKey>> items;
    items.reserve(count);
    const TKey first = keyOf(0);
    TKey differ = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const TKey key = keyOf(i);
        differ |= key ^ first;
        items.push_back({key, static_cast<std::uint32_t>(i)});
    }
    unsigned bytes = 0;
    for (unsigned shift = 0; shift < 8 * sizeof(TKey); shift += 8)
        bytes += (differ >> shift & 0xFF) != 0;
    if (bytes <= 2)
        SortByKeyBytes(items, differ);
    else
        SortByRuns(items, [](const TOwnKeyed<TKey>& a, const TOwnKeyed<TKey>& b) {
            return a.Key != b.Key ? a.Key < b.Key : a.Id < b.Id;
        });
    return IdsOf(items);
}

// Orders rows by their keys' bytes, and rows whose keys compare equal by
// Less (in record order).
template <class TRows> auto KeyOrder(const TSortKeys& keys, const TRows& rows) {
    return [&keys, &rows](const TSortKeys::TItem& a, const TSortKeys::TItem& b) {
        const int c = keys.Compare(a, b);
        return c != 0 ? c < 0 : rows.Less(a.Id, b.Id);
    };
}

template <class TRows>
void SortByKeys(const TStoreIndex& index, const TCollation& collation, const TRows& rows,
                std::vector<std::uint32_t>& ids) {
    TSortKeys keys(index.Parts, collation);
    std::vector<TSortKeys::TItem> items;
    items.reserve(ids.size());
    for (std::uint32_t id : ids)
        items.push_back(keys.Add(id, rows.Row(id)));
    SortByRuns(items, KeyOrder(keys, rows));
    for (std::size_t i = 0; i < items.size(); ++i)
        ids[i] = items[i].Id;
}

// The ids of order with the pending ones merged in: those sorted by before,
// as kept makes their items, and each id of order compared as held makes
// its item.
template <class TItem, class TKept, class THeld, class TBefore>
std::vector<std::uint32_t> MergeIn(const TOrderedIndex& order, std::vector<std::uint32_t>& pending,
                                   TKept kept, THeld held, TBefore before) {
    std::vector<TItem> sorted;
    sorted.reserve(pending.size());
    for (std::uint32_t id : pending)
        sorted.push_back(kept(id));
    std::vector<std::uint32_t>().swap(pending);
    SortByRuns(sorted, before);
    std::vector<std::uint32_t> ids;
    ids.reserve(order.Size() + sorted.size());
    auto next = sorted.begin();
    for (auto p = order.Begin(); !order.IsEnd(p); p = order.Next(p)) {
        const TItem item = held(order.At(p));
        while (next != sorted.end() && before(*next, item))
            ids.push_back((next++)->Id);
        ids.push_back(item.Id);
    }
    for (; next != sorted.end(); ++next)
        ids.push_back(next->Id);
    return ids;
}

} // namespace

void TTableStore::TakePending(TStoreIndex& index) {
    std::vector<std::uint32_t> pending;
    pending.swap(index.Pending);
    const auto less = [&](std::uint32_t a, std::uint32_t b) { return Less(index, a, b); };
    // A few rows are placed by a search each; many by one sort and one merge.
    if (pending.size() * 16 < index.Order.Size()) {
        for (std::uint32_t id : pending)
            index.Order.InsertAt(
                index.Order.LowerBound([&](std::uint32_t x) { return less(x, id); }), id);
        return;
    }
    // Keys with alpha fields are sorted by their bytes encoded once per row,
    // others by their leading bytes.
    const TStoreRows rows{*this, index};
    if (index.HasAlpha) {
        TSortKeys keys(index.Parts, image_.Collation);
        index.Order.Assign(MergeIn<TSortKeys::TItem>(
            index.Order, pending, [&](std::uint32_t id) { return keys.Add(id, Row(id)); },
            [&](std::uint32_t id) { return keys.Scratch(id, Row(id)); }, KeyOrder(keys, rows)));
        return;
    }
    const TWideKeys keys(index);
    const auto keyed = [&](std::uint32_t id) { return TWideKeyed{keys.Of(Row(id)), id}; };
    index.Order.Assign(
        MergeIn<TWideKeyed>(index.Order, pending, keyed, keyed, WideOrder(rows, keys)));
}

std::vector<std::uint32_t> TTableStore::SortEntries(const TStoreIndex& index,
                                                    std::vector<TKeyPart> parts,
                                                    std::size_t keyBytes,
                                                    const std::uint8_t* entries, std::size_t size,
                                                    std::size_t count) const {
    TStoreIndex shape;
    shape.Fields = index.Fields;
    shape.Parts = std::move(parts);
    shape.HasAlpha = index.HasAlpha;
    if (count == 0)
        return {};
    const auto sort = [&](auto& items, auto make, auto less) {
        for (std::size_t i = 0; i < count; ++i)
            items[i] = make(static_cast<std::uint32_t>(i));
        SortByRuns(items, less);
        return IdsOf(items);
    };
    // Keys with alpha fields are sorted by their bytes encoded once per
    // row, whole: entries whose bytes compare equal are in record order.
    if (shape.HasAlpha) {
        const TEntryRows rows{*this, shape, entries, size, shape.Parts.size()};
        TSortKeys keys(shape.Parts, image_.Collation);
        std::vector<TSortKeys::TItem> items(count);
        return sort(
            items, [&](std::uint32_t id) { return keys.Add(id, rows.Row(id)); },
            KeyOrder(keys, rows));
    }
    // The rows came in primary key order (a streamed table takes no row
    // out of it): entries whose own keys are equal are in id order, which
    // the primary key after the own key in each entry repeats. An own key
    // of numbers in at most sixteen bytes is so sorted alone, by its bytes.
    std::size_t ownBytes = 0;
    bool ownNumbers = true;
    for (std::size_t k = 0; k < static_cast<std::size_t>(index.KeyFields); ++k) {
        ownNumbers = ownNumbers && !shape.Parts[k].Alpha;
        ownBytes += shape.Parts[k].Size;
    }
    if (ownNumbers && ownBytes <= sizeof(TWideKey)) {
        const std::vector<TKeyPart> own(shape.Parts.begin(),
                                        shape.Parts.begin() +
                                            static_cast<std::ptrdiff_t>(index.KeyFields));
        const TEntryLeads leads(own, ownBytes);
        return ownBytes <= sizeof(std::uint64_t)
                   ? SortByOwnKeys<std::uint64_t>(leads, entries, size, count)
                   : SortByOwnKeys<TWideKey>(leads, entries, size, count);
    }
    // Others by their leading bytes, and from the first part past them on.
    std::size_t from = 0;
    while (from < shape.Parts.size() && shape.Parts[from].Offset + shape.Parts[from].Size <= 16)
        ++from;
    const TEntryRows rows{*this, shape, entries, size, from};
    const TEntryLeads leads(shape.Parts, keyBytes);
    const auto less = WideOrder(rows, leads);
    const auto item = [&](std::uint32_t id) { return TWideKeyed{leads.Of(rows.Row(id)), id}; };
    // Entries in order already (a key that grows with the row's) are left
    // as they are.
    std::size_t sorted = 1;
    for (TWideKeyed last = item(0); sorted < count; ++sorted) {
        const TWideKeyed next = item(static_cast<std::uint32_t>(sorted));
        if (less(next, last))
            break;
        last = next;
    }
    if (sorted >= count)
        return CountIds(count);
    std::vector<TWideKeyed> items(count);
    return sort(items, item, less);
}

int TTableStore::FindIndex(const std::string& name) {
    ReadSecondaries();
    for (std::size_t i = 1; i < orders_.Indexes.size(); ++i)
        if (plat::SameFileName(orders_.Indexes[i].Def.Name, name))
            return static_cast<int>(i);
    return -1;
}

namespace {

template <typename T> int CompareBigEndian(const std::uint8_t* x, const std::uint8_t* y) {
    const T a = LoadBigEndian<T>(x);
    const T b = LoadBigEndian<T>(y);
    return (a > b) - (a < b);
}

// Stored values other than alpha sort bytewise (numbers are big-endian with
// the sign bit flipped); the usual widths of key fields, and of two or three
// of them back to back, compare as one or two unsigned numbers, which is what
// a byte compare answers, without a call.
inline int CompareStored(const std::uint8_t* x, const std::uint8_t* y, std::size_t size) {
    switch (size) {
    case 2:
        return CompareBigEndian<std::uint16_t>(x, y);
    case 4:
        return CompareBigEndian<std::uint32_t>(x, y);
    case 8:
        return CompareBigEndian<std::uint64_t>(x, y);
    case 12:
        if (const int c = CompareBigEndian<std::uint64_t>(x, y))
            return c;
        return CompareBigEndian<std::uint32_t>(x + 8, y + 8);
    case 16:
        if (const int c = CompareBigEndian<std::uint64_t>(x, y))
            return c;
        return CompareBigEndian<std::uint64_t>(x + 8, y + 8);
    default:
        return std::memcmp(x, y, size);
    }
}

} // namespace

int TTableStore::Compare(const TStoreIndex& index, const std::uint8_t* a, const std::uint8_t* b,
                         int fields) const {
    const std::size_t count =
        std::min(static_cast<std::size_t>(std::max(fields, 0)), index.Parts.size());
    // Fixed-width bytewise fields back to back order their concatenation as
    // they order one by one.
    const std::size_t run = std::min(count, index.RunBytes.size());
    if (run > 0) {
        const std::uint32_t offset = index.Parts[0].Offset;
        if (const int c = CompareStored(a + offset, b + offset, index.RunBytes[run - 1]))
            return c < 0 ? -1 : 1;
    }
    return run == count ? 0 : ComparePartsFrom(index, a, b, run, count);
}

// Kept apart from Compare, whose common case (keys of bytewise fields only)
// then needs no registers saved.
int TTableStore::ComparePartsFrom(const TStoreIndex& index, const std::uint8_t* a,
                                  const std::uint8_t* b, std::size_t first,
                                  std::size_t count) const {
    for (std::size_t i = first; i < count; ++i) {
        const TKeyPart& part = index.Parts[i];
        const std::uint8_t* x = a + part.Offset;
        const std::uint8_t* y = b + part.Offset;
        int c = part.Alpha ? image_.Collation.Compare(x, y, part.Size, part.Folded)
                           : CompareStored(x, y, part.Size);
        if (c != 0) {
            c = c < 0 ? -1 : 1;
            return part.Reversed ? -c : c;
        }
    }
    return 0;
}

bool TTableStore::Less(const TStoreIndex& index, std::uint32_t a, std::uint32_t b) const {
    const std::uint8_t* x = Row(a);
    const std::uint8_t* y = Row(b);
    for (const TKeyPart& part : index.OrderParts) {
        const int c = part.Alpha ? image_.Collation.Compare(x + part.Offset, y + part.Offset,
                                                            part.Size, part.Folded)
                                 : CompareStored(x + part.Offset, y + part.Offset, part.Size);
        if (c != 0)
            return (c < 0) != part.Reversed;
    }
    return image_.Sequence[a] < image_.Sequence[b];
}

TOrderedIndex::TPos TTableStore::Find(const TStoreIndex& index, std::uint32_t id) const {
    // The record just posted in key order is the last one.
    if (!index.Order.Empty() && index.Order.Back() == id)
        return index.Order.Prior(index.Order.End());
    auto pos = index.Order.LowerBound([&](std::uint32_t x) { return Less(index, x, id); });
    if (index.Order.IsEnd(pos) || index.Order.At(pos) != id)
        RaiseCorrupt(dbFile_.string(), "index lost a record", errIndexCorrupt);
    return pos;
}

} // namespace pdx
