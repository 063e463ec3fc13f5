// Record ids kept in key order, in chunks so that an insert or delete moves
// at most one chunk's worth of ids: cost per operation stays flat as the table
// grows. The order of rows read in key order, 0 .. N - 1, is a run that takes
// no memory (in chunks of the same length) until an id is inserted or erased
// anywhere but as the next id at its end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pdx {

class TOrderedIndex {
public:
    struct TPos {
        std::size_t Chunk = 0;
        std::size_t Item = 0;
    };

    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    void Clear() {
        chunks_.clear();
        size_ = 0;
        run_ = false;
    }
    // The memory the ids take.
    std::size_t Bytes() const { return run_ ? 0 : size_ * sizeof(std::uint32_t); }
    // Fills from ids already in order.
    void Assign(const std::vector<std::uint32_t>& ids);
    // Fills with the ids 0 .. count - 1 in that order.
    void AssignCount(std::size_t count);
    // The ids in order, listed at once: a write lists every id of an order,
    // which costs a walk several steps an id.
    std::vector<std::uint32_t> Ids() const;
    // Whether it holds the ids 0 .. Size() - 1 as AssignCount left them.
    bool IsCount() const { return run_; }
    // Forced inline, as Next and IsEnd: a walk asks them once per row, and
    // the compiler's own limits leave them out of line.
    [[gnu::always_inline]] std::uint32_t At(TPos pos) const {
        return run_ ? static_cast<std::uint32_t>(pos.Chunk * kChunk + pos.Item)
                    : chunks_[pos.Chunk][pos.Item];
    }
    // The last id; the order is not empty. Inline: every post compares its
    // record with the last row of each index it keeps.
    std::uint32_t Back() const {
        return run_ ? static_cast<std::uint32_t>(size_ - 1) : chunks_.back().back();
    }
    // Id after every id held: the next id at the end of a run keeps it.
    void PushBack(std::uint32_t id) {
        if (ExtendsRun(id)) {
            run_ = true;
            ++size_;
            return;
        }
        InsertAt(End(), id);
    }
    // The ids first .. first + count - 1 after every id held.
    void PushBackRun(std::uint32_t first, std::size_t count) {
        if (ExtendsRun(first)) {
            run_ = true;
            size_ += count;
            return;
        }
        for (std::size_t k = 0; k < count; ++k)
            InsertAt(End(), first + static_cast<std::uint32_t>(k));
    }
    TPos Begin() const { return {0, 0}; }
    TPos End() const { return {ChunkCount(), 0}; }
    [[gnu::always_inline]] bool IsEnd(TPos pos) const { return pos.Chunk >= ChunkCount(); }
    // Whether pos stands on an id: one taken before ids were inserted or
    // erased may no longer.
    bool Holds(TPos pos) const {
        return pos.Chunk < ChunkCount() && pos.Item < ChunkSize(pos.Chunk);
    }
    // Inline: a walk takes one step per row. End stays End.
    [[gnu::always_inline]] TPos Next(TPos pos) const {
        if (run_) {
            const std::size_t next = pos.Chunk * kChunk + pos.Item + 1;
            if (next > size_)
                return pos;
            if (next == size_)
                return {pos.Chunk + 1, 0};
            return {next / kChunk, next % kChunk};
        }
        if (pos.Chunk >= chunks_.size())
            return pos;
        if (++pos.Item >= chunks_[pos.Chunk].size())
            return {pos.Chunk + 1, 0};
        return pos;
    }
    // Next, IsEnd and At in one, for a walk that steps once per row: moves
    // pos on and answers true with the id there, or answers false at the
    // end, leaving pos as it was. Chunks are never empty.
    [[gnu::always_inline]] bool Step(TPos& pos, std::uint32_t& id) const {
        if (run_) {
            const std::size_t next = pos.Chunk * kChunk + pos.Item + 1;
            if (next >= size_)
                return false;
            pos = {next / kChunk, next % kChunk};
            id = static_cast<std::uint32_t>(next);
            return true;
        }
        std::size_t chunk = pos.Chunk;
        std::size_t item = pos.Item + 1;
        if (chunk >= chunks_.size())
            return false;
        if (item >= chunks_[chunk].size()) {
            if (++chunk >= chunks_.size())
                return false;
            item = 0;
        }
        pos = {chunk, item};
        id = chunks_[chunk][item];
        return true;
    }
    // The ids from pos, which stands on one, to the end of its chunk, for a
    // walk that takes them one after another with no step through the order.
    struct TIdsFrom {
        const std::uint32_t* Ids; // null where they are pos's own places (a run)
        std::size_t Count;
    };
    TIdsFrom IdsFrom(TPos pos) const {
        if (run_)
            return {nullptr, std::min(kChunk - pos.Item, size_ - (pos.Chunk * kChunk + pos.Item))};
        const std::vector<std::uint32_t>& chunk = chunks_[pos.Chunk];
        return {chunk.data() + pos.Item, chunk.size() - pos.Item};
    }
    // Position before pos; Begin has none (answers End).
    TPos Prior(TPos pos) const;
    // First position whose id does not compare below the target: below(id)
    // answers true while id sorts before it.
    template <class Below> TPos LowerBound(Below below) const;
    void InsertAt(TPos pos, std::uint32_t id);
    void EraseAt(TPos pos);
    // Number of positions from a up to b (a <= b).
    std::size_t Distance(TPos a, TPos b) const;

private:
    static constexpr std::size_t kChunk = 512;
    std::size_t ChunkCount() const { return run_ ? (size_ + kChunk - 1) / kChunk : chunks_.size(); }
    std::size_t ChunkSize(std::size_t chunk) const {
        return run_ ? std::min(kChunk, size_ - chunk * kChunk) : chunks_[chunk].size();
    }
    // Whether id at the end keeps the ids a run (an empty order starts one).
    bool ExtendsRun(std::uint32_t id) const { return (run_ || size_ == 0) && id == size_; }
    // The run becomes chunks of ids, before one is inserted or erased.
    void WriteOutRun();
    std::vector<std::vector<std::uint32_t>> chunks_;
    std::size_t size_ = 0;
    bool run_ = false;
};

template <class Below> TOrderedIndex::TPos TOrderedIndex::LowerBound(Below below) const {
    if (run_) {
        // A run's ids are their own places: one search over them, with no
        // chunk to find first (a look-up in a table read in key order).
        std::size_t first = 0;
        for (std::size_t count = size_; count > 0;) {
            const std::size_t step = count / 2;
            if (below(static_cast<std::uint32_t>(first + step))) {
                first += step + 1;
                count -= step + 1;
            } else {
                count = step;
            }
        }
        return first == size_ ? End() : TPos{first / kChunk, first % kChunk};
    }
    // The first chunk whose last id is not below the target.
    std::size_t lo = 0, hi = ChunkCount();
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (below(At({mid, ChunkSize(mid) - 1})))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == ChunkCount())
        return End();
    // Then the first item of that chunk not below it.
    std::size_t first = 0;
    for (std::size_t count = ChunkSize(lo); count > 0;) {
        const std::size_t step = count / 2;
        if (below(At({lo, first + step}))) {
            first += step + 1;
            count -= step + 1;
        } else {
            count = step;
        }
    }
    return {lo, first};
}

} // namespace pdx
