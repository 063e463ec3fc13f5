#include "OrderedIndex.h"

#include <numeric>

namespace pdx {

void TOrderedIndex::AssignCount(std::size_t count) {
    chunks_.clear();
    size_ = count;
    run_ = count > 0;
}

void TOrderedIndex::WriteOutRun() {
    if (!run_)
        return;
    chunks_.reserve(ChunkCount());
    for (std::size_t i = 0; i < size_; i += kChunk) {
        auto& chunk = chunks_.emplace_back(std::min(kChunk, size_ - i));
        std::iota(chunk.begin(), chunk.end(), static_cast<std::uint32_t>(i));
    }
    run_ = false;
}

void TOrderedIndex::Assign(const std::vector<std::uint32_t>& ids) {
    chunks_.clear();
    run_ = false;
    for (std::size_t i = 0; i < ids.size(); i += kChunk)
        chunks_.emplace_back(ids.begin() + static_cast<std::ptrdiff_t>(i),
                             ids.begin() +
                                 static_cast<std::ptrdiff_t>(std::min(ids.size(), i + kChunk)));
    size_ = ids.size();
}

std::vector<std::uint32_t> TOrderedIndex::Ids() const {
    std::vector<std::uint32_t> ids;
    if (run_) {
        ids.resize(size_);
        std::iota(ids.begin(), ids.end(), std::uint32_t{0});
        return ids;
    }
    ids.reserve(size_);
    for (const std::vector<std::uint32_t>& chunk : chunks_)
        ids.insert(ids.end(), chunk.begin(), chunk.end());
    return ids;
}

TOrderedIndex::TPos TOrderedIndex::Prior(TPos pos) const {
    const std::size_t chunks = ChunkCount();
    if (pos.Chunk >= chunks) {
        if (chunks == 0)
            return End();
        return {chunks - 1, ChunkSize(chunks - 1) - 1};
    }
    if (pos.Item > 0)
        return {pos.Chunk, pos.Item - 1};
    if (pos.Chunk == 0)
        return End();
    return {pos.Chunk - 1, ChunkSize(pos.Chunk - 1) - 1};
}

void TOrderedIndex::InsertAt(TPos pos, std::uint32_t id) {
    // The next id at the end keeps the run (an empty order starts one): the
    // rows posted in key order to a new table take no memory here.
    if (ExtendsRun(id) && IsEnd(pos)) {
        run_ = true;
        ++size_;
        return;
    }
    WriteOutRun();
    if (chunks_.empty()) {
        chunks_.push_back({id});
        size_ = 1;
        return;
    }
    if (pos.Chunk >= chunks_.size())
        pos = {chunks_.size() - 1, chunks_.back().size()};
    auto& chunk = chunks_[pos.Chunk];
    chunk.insert(chunk.begin() + static_cast<std::ptrdiff_t>(pos.Item), id);
    ++size_;
    if (chunk.size() >= 2 * kChunk) {
        std::vector<std::uint32_t> tail(chunk.begin() + static_cast<std::ptrdiff_t>(kChunk),
                                        chunk.end());
        chunk.resize(kChunk);
        chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(pos.Chunk) + 1,
                       std::move(tail));
    }
}

void TOrderedIndex::EraseAt(TPos pos) {
    WriteOutRun();
    auto& chunk = chunks_[pos.Chunk];
    chunk.erase(chunk.begin() + static_cast<std::ptrdiff_t>(pos.Item));
    --size_;
    if (chunk.empty())
        chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(pos.Chunk));
}

std::size_t TOrderedIndex::Distance(TPos a, TPos b) const {
    if (a.Chunk == b.Chunk)
        return b.Item - a.Item;
    const std::size_t chunks = ChunkCount();
    std::size_t n = ChunkSize(a.Chunk) - a.Item;
    for (std::size_t c = a.Chunk + 1; c < b.Chunk && c < chunks; ++c)
        n += ChunkSize(c);
    return n + (b.Chunk < chunks ? b.Item : 0);
}

} // namespace pdx
