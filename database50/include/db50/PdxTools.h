// The table toolkit of the 5.0 library: creating a Paradox table from its
// schema records, testing whether a table's file is there and opens, and
// selecting an index, regenerating it when the engine reports it out of date.
#pragma once

#include "schemas50/Schemas.h"
#include <pdx/Table.h>
#include <plat/Exceptions.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace repair {
class TParadoxRepair;
}

namespace db50 {

// A table that another session kept locked for longer than the retries last.
class ETableInUse : public plat::Exception {
public:
    using plat::Exception::Exception;
};

// How often, and how far apart, an open is tried again while another session
// holds the table.
struct TLockRetry {
    int Attempts = 50;
    std::chrono::milliseconds Delay{100};
};

// Opens table, trying again while the engine reports a lock conflict; raises
// ETableInUse when the last attempt is refused too. Other engine errors are
// raised at once.
void OpenRetryingWhileLocked(pdx::TTable& table, const TLockRetry& retry);

// Creates the table (name and folder already set) from its schema. Engine
// errors are raised unchanged.
void CreateTableFromSchema(pdx::TTable& table, const TTableSchema& schema);

// True when folder holds the table's ".DB" file and the table opens; the
// table is closed again. A missing file answers False without asking the
// engine; a missing file or path reported by the engine answers False; every
// other engine error is raised.
bool TableFileExists(const std::filesystem::path& folder, pdx::TTable& table);

// Selects the index indexName ("" = primary) of the open table. An index that
// is out of date is regenerated first, under the busy cursor with the status
// text "Regenerating Index..."; when that fails the user is told to verify
// and repair the project and plat::EAbort ends the operation. Every other engine
// error is raised: the previous index never stays selected unnoticed.
void SelectIndex(pdx::TTable& table, const std::string& indexName);

// Finds key in the primary index, as SelectIndex (table, "") and FindKey one
// after the other do. A table on the primary index already, without a range,
// is only moved to its first record when key is missing: a look-up per record
// of a model would otherwise step to the first record before every search.
bool FindPrimaryKey(pdx::TTable& table, const pdx::TKey& key);

using pdx::TFieldRef;

// A search key filled anew for every search rather than made: reading row
// after row by key allocates nothing for its keys.
class TSearchKey {
public:
    template <class... TValues> const pdx::TKey& Of(TValues... values) {
        key_.resize(sizeof...(values));
        std::size_t i = 0;
        ((key_[i++] = pdx::TKeyValue(values)), ...);
        return key_;
    }

private:
    pdx::TKey key_;
};

// Where an integer field lies in a table's records: found once per layout
// of the table (pdx::TTable::LayoutStamp), then read from a record's bytes
// with no look-up. Long and short integers are decoded inline; a field of
// any other type reads as AsInteger reads it.
struct TIntegerPlace {
    std::uint32_t Offset = 0;
    std::size_t Field = 0;
    bool Long = false;
    bool Short = false;

    static TIntegerPlace Of(const pdx::TTable& table, const pdx::TField& field);
    // The value in record of table; false (and 0) when the field is blank.
    [[gnu::always_inline]] bool Read(const pdx::TTable& table, const std::uint8_t* record,
                                     std::int32_t& value) const {
        value = 0;
        if (Long) [[likely]]
            return pdx::DecodeLong(record + Offset, value);
        if (Short) {
            std::int16_t shortValue = 0;
            const bool stored = pdx::DecodeShort(record + Offset, shortValue);
            value = shortValue;
            return stored;
        }
        return ReadOther(table, record, value);
    }
    bool ReadOther(const pdx::TTable& table, const std::uint8_t* record, std::int32_t& value) const;
};

// N named integer fields of one table read from its current record's bytes,
// their places found once per table and layout, so that a walk reading the
// same few numbers from every row looks up and checks no field per read. A
// blank field reads as 0, as AsInteger reads it. Raises as a field read
// does: a closed table, no current record, no such field.
template <std::size_t N> class TIntegerFields {
public:
    template <class... TNames>
    explicit TIntegerFields(TNames... names) : names_{std::string_view(names)...} {
        static_assert(sizeof...(TNames) == N);
    }

    // The fields of table's current record, in the order named. Inline: a
    // walk reads every row through it.
    [[gnu::always_inline]] void Read(pdx::TTable& table, std::array<std::int32_t, N>& values) {
        Prepare(table);
        const pdx::TRecordView record(table);
        Read(table, record.Bytes(), values);
    }
    // Finds the places for table when its layout is new to this object.
    [[gnu::always_inline]] void Prepare(pdx::TTable& table) {
        if (&table != table_ || table.LayoutStamp() != layout_) [[unlikely]]
            Resolve(table);
    }
    // The fields of record, a record of table (as TTable::Scan hands them),
    // after Prepare (table): a scan prepares once and reads every record.
    [[gnu::always_inline]] void Read(const pdx::TTable& table, const std::uint8_t* record,
                                     std::array<std::int32_t, N>& values) const {
        if (allLong_) [[likely]] {
            // Each field spelled out: a scan reads them from every record.
            [&]<std::size_t... I>(std::index_sequence<I...>) __attribute__((always_inline)) {
                ((values[I] = LongOrZero(record + places_[I].Offset)), ...);
            }
            (std::make_index_sequence<N>{});
            return;
        }
        // Each field spelled out too, long and short integers decoded inline
        // (a row of MAPELM or GEO mixes both).
        [&]<std::size_t... I>(std::index_sequence<I...>) __attribute__((always_inline)) {
            ((places_[I].Read(table, record, values[I])), ...);
        }
        (std::make_index_sequence<N>{});
    }

private:
    // A long integer's stored bytes; blank reads as 0.
    [[gnu::always_inline]] static std::int32_t LongOrZero(const std::uint8_t* data) {
        std::int32_t value = 0;
        pdx::DecodeLong(data, value);
        return value;
    }
    void Resolve(pdx::TTable& table) {
        allLong_ = true;
        for (std::size_t i = 0; i < N; ++i) {
            places_[i] = TIntegerPlace::Of(table, table.FieldByName(names_[i]));
            allLong_ = allLong_ && places_[i].Long;
        }
        table_ = &table;
        layout_ = table.LayoutStamp();
    }

    std::array<std::string_view, N> names_;
    std::array<TIntegerPlace, N> places_{};
    bool allLong_ = false; // every field a long integer
    const pdx::TTable* table_ = nullptr;
    std::uint64_t layout_ = 0;
};

// A cursor of its own on a table's primary index, for reading the records
// of ascending keys one after the other, as a walk of several tables side by
// side in key order does. Each search answers the record FindKey finds (the
// first of its key); a key after the current record's is reached by
// stepping forward a few records, any other by a search: a record not below
// the key is the one a search would find only when the walk stepped to it
// from below, in the scan that reads it (nothing is assumed of what lies
// before the cursor between two reads, as another open may change the
// table). Callers read the current record through Table(), never move it.
// The key fields are the table's leading integer fields (a blank one before
// every number, as the index orders them). The cursor joins the process's
// open of the table, exclusive or not, on first use, and closes with the
// object.
class TKeyWalk {
public:
    explicit TKeyWalk(pdx::TTable& source) : source_(source) {}
    // A walk reads its table once through: the rows it read into memory go
    // with it, also while other opens keep the table open.
    ~TKeyWalk();
    TKeyWalk(const TKeyWalk&) = delete;
    TKeyWalk& operator=(const TKeyWalk&) = delete;

    // Positions on the first record whose leading key fields are key and
    // answers true; false when there is none.
    bool Seek(std::initializer_list<std::int32_t> key) {
        bool found = false;
        ReadRun(key, [&found](const std::uint8_t*) {
            found = true;
            return false;
        });
        return found;
    }
    // Hands visit the bytes of the records whose leading key fields are key,
    // from the first of them on in key order, in the scan that finds them,
    // until visit answers false or the records of key end. The cursor then
    // stands on the last record visit was given, or, when it was given none
    // or all of key's, on the first record after key (Eof when none). visit
    // reads the bytes while it runs (as TTable::Scan hands them); the places
    // of the fields it reads are found once per layout of Table().
    template <class TVisit> void ReadRun(std::initializer_list<std::int32_t> key, TVisit&& visit);
    // Hands visit (i, bytes) the first record of each key prefix + lasts[i],
    // for ascending lasts without repeats, as Seek would find it, in as few
    // scans as the records between the keys allow: one for keys near each
    // other, a search for a key far ahead. A key without records is not
    // handed. A visit of the form visit(i, records, count) is handed the
    // records of each key instead, as ReadRun would hand them, a run of
    // them at a time: records[0] ... records[count - 1], those of the run
    // that lie in one batch of the scan (TTable::ScanBatches), the first the
    // key's first or the one after those it took before. It answers how
    // many of them it takes from the first on: all of them, and it is
    // handed the key's next records too, when there are more; fewer, and
    // the key is done. The cursor then stands on the last record handed
    // (or, when a visit took none of a run, on that run's first record), or
    // on the first one after the last key (Eof when none). prefix holds
    // fewer than kMaxKey values.
    template <class TVisit>
    void ReadEach(std::initializer_list<std::int32_t> prefix, std::span<const std::int32_t> lasts,
                  TVisit&& visit);
    // Inline: a walk asks for its table at every read.
    pdx::TTable& Table() {
        if (!cursor_.Active()) [[unlikely]]
            Open();
        return cursor_;
    }

private:
    static constexpr std::size_t kMaxKey = 4;
    // How far a walk steps towards the next key before it searches instead:
    // the next key of a walk in key order is most often the next record.
    static constexpr int kWalkSteps = 8;

    // What a scan towards a key does with a record not in the key's run:
    // step over one below the key (up to kWalkSteps of them), take one not
    // below it as the key's place when it stepped there from below, and
    // search otherwise (far ahead, or nothing known of what lies before).
    enum class TApproach { Step, Search, Arrived };
    [[gnu::always_inline]] static TApproach Approach(int order, bool& first, int& stepped) {
        if (order < 0) {
            first = true;
            return ++stepped <= kWalkSteps ? TApproach::Step : TApproach::Search;
        }
        return first ? TApproach::Arrived : TApproach::Search;
    }

    // Opens the cursor, standing on the table's first record.
    void Open();
    // The places of the cursor's first count fields, found when the layout
    // is new or fewer were found.
    void PrepareKey(std::size_t count) {
        if (keyPlaces_.size() < count || cursor_.LayoutStamp() != keyLayout_) [[unlikely]]
            ResolveKey(count);
    }
    void ResolveKey(std::size_t count);
    // Compare for a key whose fields are all long integers (as many as
    // longKeys_ says), read straight from their places (keyOffsets_, or a
    // copy of them a loop keeps at hand). Inline, the first field spelled
    // out: a run's records are compared one by one.
    [[gnu::always_inline]] static int CompareLong(const std::uint8_t* record,
                                                  const std::array<std::uint32_t, kMaxKey>& offsets,
                                                  const std::int32_t* key, std::size_t size) {
        std::int32_t stored = 0;
        // A blank field lies below every number.
        if (!pdx::DecodeLong(record + offsets[0], stored))
            return -1;
        if (stored != key[0])
            return stored < key[0] ? -1 : 1;
        for (std::size_t i = 1; i < size; ++i) {
            if (!pdx::DecodeLong(record + offsets[i], stored))
                return -1;
            if (stored != key[i])
                return stored < key[i] ? -1 : 1;
        }
        return 0;
    }
    // The leading key fields of record, a record of the cursor, against key
    // (after PrepareKey): -1, 0 or 1. Inline: a seek compares each record
    // it steps over.
    int Compare(const std::uint8_t* record, std::span<const std::int32_t> key) const {
        auto place = keyPlaces_.begin();
        for (const std::int32_t value : key) {
            std::int32_t stored = 0;
            // A blank field lies below every number.
            if (!place->Read(cursor_, record, stored))
                return -1;
            if (stored != value)
                return stored < value ? -1 : 1;
            ++place;
        }
        return 0;
    }
    // Positions on the first record not below key, by a search.
    void Search(std::span<const std::int32_t> key);

    pdx::TTable& source_;
    pdx::TTable cursor_;
    pdx::TKey search_;
    // The places of the cursor's leading fields, as many as the longest key
    // asked for, in the layout keyLayout_.
    std::vector<TIntegerPlace> keyPlaces_;
    std::uint64_t keyLayout_ = 0;
    // How many of the leading fields are long integers, and where the first
    // kMaxKey of those lie.
    std::size_t longKeys_ = 0;
    std::array<std::uint32_t, kMaxKey> keyOffsets_{};
};

template <class TVisit>
void TKeyWalk::ReadEach(std::initializer_list<std::int32_t> prefix,
                        std::span<const std::int32_t> lasts, TVisit&& visit) {
    if (lasts.empty())
        return;
    pdx::TTable& table = Table();
    const std::size_t size = prefix.size() + 1;
    if (size > kMaxKey)
        throw plat::Exception("TKeyWalk.ReadEach: a key of more than " + std::to_string(kMaxKey) +
                              " fields");
    std::array<std::int32_t, kMaxKey> key{};
    std::copy(prefix.begin(), prefix.end(), key.begin());
    std::size_t next = 0; // the key looked for
    key[size - 1] = lasts[0];
    // Whether the record the cursor stands on, when not below the key, is
    // the first one that is not: the scan stepped to it from below.
    bool first = false;
    PrepareKey(size);
    const bool longKey = size <= longKeys_;
    // A visit of runs, or of the first record of each key.
    constexpr bool kRuns =
        std::is_invocable_v<TVisit&, std::size_t, const std::uint8_t* const*, std::size_t>;
    while (next < lasts.size()) {
        if (table.Eof()) {
            // From a record below the key, the records ran out below it too.
            if (first)
                break;
        } else {
            int stepped = 0;    // records below the key handed over
            bool inRun = false; // the key's records are being handed
            bool search = false;
            // A batch of records at a time, the walk's state, the key and
            // the places of its fields in locals while the batch is read:
            // visit, inlined, writes where they may lie.
            table.ScanBatches([&](const std::uint8_t* const* records, std::size_t count) {
                std::size_t at = next;
                int steps = stepped;
                bool run = inRun;
                bool from = first;
                std::array<std::int32_t, kMaxKey> wanted = key;
                const std::array<std::uint32_t, kMaxKey> offsets = keyOffsets_;
                const auto compare = [&](const std::uint8_t* record)
                    __attribute__((always_inline)) {
                    if (longKey)
                        return CompareLong(record, offsets, wanted.data(), size);
                    return Compare(record, std::span(wanted.data(), size));
                };
                const auto leave = [&](std::size_t place) {
                    next = at;
                    stepped = steps;
                    inRun = run;
                    first = from;
                    key = wanted;
                    return place;
                };
                for (std::size_t k = 0; k < count; ++k) {
                    for (;;) {
                        int order = compare(records[k]);
                        if (!run) {
                            const TApproach approach = Approach(order, from, steps);
                            if (approach == TApproach::Step)
                                break;
                            if (approach == TApproach::Search) {
                                search = true;
                                return leave(k);
                            }
                        }
                        // The record is the key's own, or above it: the
                        // first not below the key, or one after the key's
                        // records.
                        if (order == 0) {
                            if constexpr (kRuns) {
                                // The key's records in this batch, handed
                                // together.
                                std::size_t end = k + 1;
                                while (end < count && compare(records[end]) == 0)
                                    ++end;
                                const std::size_t taken = visit(at, records + k, end - k);
                                run = taken == end - k && end == count;
                                if (run)
                                    return leave(count);
                                // The key is done: after the last record
                                // taken, or, none taken, at this one.
                                if (taken == 0)
                                    order = -1;
                                else
                                    k += (taken < end - k ? taken : end - k) - 1;
                            } else {
                                static_assert(std::is_void_v<decltype(visit(at, records[k]))>,
                                              "a visit of single records takes the first");
                                visit(at, records[k]);
                            }
                        }
                        // The key's records end here, or visit has what it
                        // wants of them, or the key has none: the record
                        // before this one lies below the next key.
                        run = false;
                        if (++at >= lasts.size())
                            return leave(k);
                        wanted[size - 1] = lasts[at];
                        steps = 0;
                        if (order == 0)
                            break;
                    }
                }
                return leave(count);
            });
            if (!search)
                break;
        }
        // Far ahead, or no telling what lies before the cursor: the search
        // lands on the first record not below the key, and the scan reads on
        // from there.
        Search(std::span(key.data(), size));
        first = true;
    }
}

template <class TVisit>
void TKeyWalk::ReadRun(std::initializer_list<std::int32_t> keyValues, TVisit&& visit) {
    const std::span<const std::int32_t> key(keyValues.begin(), keyValues.size());
    pdx::TTable& table = Table();
    // Whether the record the cursor stands on, when not below key, is the
    // first one that is not: the scan stepped to it from below.
    bool first = false;
    PrepareKey(key.size());
    const bool longKey = !key.empty() && key.size() <= longKeys_;
    const auto compare = [&](const std::uint8_t* record) {
        return longKey ? CompareLong(record, keyOffsets_, key.data(), key.size())
                       : Compare(record, key);
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (table.Eof()) {
            // From a record below key, the records ran out below it too.
            if (first)
                break;
            Search(key);
            first = true;
            continue;
        }
        int stepped = 0; // records below key handed over
        bool inRun = false;
        bool search = false;
        // A batch of records at a time, as ReadEach reads them.
        table.ScanBatches([&](const std::uint8_t* const* records, std::size_t count) {
            std::size_t k = 0;
            if (!inRun) {
                for (;; ++k) {
                    if (k == count)
                        return count;
                    const int order = compare(records[k]);
                    const TApproach approach = Approach(order, first, stepped);
                    if (approach == TApproach::Step)
                        continue;
                    if (approach == TApproach::Search) {
                        search = true;
                        return k;
                    }
                    if (order > 0)
                        return k;
                    break;
                }
                inRun = true;
            } else if (compare(records[k]) != 0) {
                return k;
            }
            // records[k] is key's: it and those after it while they are.
            for (;;) {
                if (!static_cast<bool>(visit(records[k])))
                    return k;
                if (++k == count)
                    return count;
                if (compare(records[k]) != 0)
                    return k;
            }
        });
        if (!search)
            break;
        // Far ahead, or no telling what lies before the cursor: the search
        // lands on the first record not below key, and the scan reads on from
        // there.
        Search(key);
        first = true;
    }
}

// Rereads an open table from its files: closed and opened again with the
// same index. What other processes wrote since is then seen, unless another
// table object of this process keeps the table open.
void RereadTable(pdx::TTable& table);

// Verifies the table (closed first) with the repair engine against a
// reference made from schema, and answers the engine's verdict. With
// restoreIndexes, a usable table that has lost every index definition gets
// those of schema again (see RestoreSchemaIndexes).
bool VerifyWithSchema(repair::TParadoxRepair& repairer, pdx::TTable& table,
                      const TTableSchema& schema, bool restoreIndexes);

// Gives the closed table the indexes of schema when it has no index at all: its
// records are copied into a new table of the schema beside it, which then
// takes its place. False, with the table left as it was, when the records do
// not fit the keys (two records with one key).
bool RestoreSchemaIndexes(pdx::TTable& table, const TTableSchema& schema);

} // namespace db50
