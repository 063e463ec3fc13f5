#include "db51/BlobIndex.h"

#include <algorithm>

namespace db51 {

namespace {

auto LowerBound(std::vector<TBlobIndex::TEntry>& block, std::int32_t id) {
    return std::lower_bound(block.begin(), block.end(), id,
                            [](const TBlobIndex::TEntry& e, std::int32_t v) { return e.Id < v; });
}

} // namespace

void TBlobIndex::Clear() {
    blocks_.clear();
    firstIds_.clear();
    count_ = 0;
    ForgetRank();
}

void TBlobIndex::ForgetRank() const {
    rankBlock_ = 0;
    rankBase_ = 0;
}

std::size_t TBlobIndex::BlockFor(std::int32_t id) const {
    const auto after = std::upper_bound(firstIds_.begin(), firstIds_.end(), id);
    return after == firstIds_.begin() ? 0 : static_cast<std::size_t>(after - firstIds_.begin()) - 1;
}

TBlobHeader* TBlobIndex::Find(std::int32_t id) {
    // A new blob's id lies above the last: answered without a search.
    if (count_ == 0 || id > LastId())
        return nullptr;
    auto& block = blocks_[BlockFor(id)];
    const auto at = LowerBound(block, id);
    return at != block.end() && at->Id == id ? &at->Header : nullptr;
}

const TBlobHeader* TBlobIndex::Find(std::int32_t id) const {
    return const_cast<TBlobIndex*>(this)->Find(id);
}

bool TBlobIndex::Add(std::int32_t id, const TBlobHeader& header, TBlobHeader** existing) {
    if (count_ == 0) {
        blocks_.push_back({{id, header}});
        firstIds_.push_back(id);
        count_ = 1;
        return true;
    }
    // Ascending ids (a file written in id order, read back) are appended
    // without a search, and fill blocks to the brim instead of splitting them.
    if (id > LastId()) {
        if (blocks_.back().size() >= kBlockSize) {
            blocks_.emplace_back().reserve(kBlockSize);
            firstIds_.push_back(id);
        }
        blocks_.back().push_back({id, header});
        ++count_;
        return true;
    }
    const std::size_t b = BlockFor(id);
    auto& block = blocks_[b];
    const auto at = LowerBound(block, id);
    if (at != block.end() && at->Id == id) {
        if (existing)
            *existing = &at->Header;
        return false;
    }
    block.insert(at, {id, header});
    firstIds_[b] = block.front().Id;
    ++count_;
    if (b < rankBlock_)
        ++rankBase_;
    if (block.size() > 2 * kBlockSize) {
        std::vector<TEntry> upper(block.begin() + kBlockSize, block.end());
        block.resize(kBlockSize);
        firstIds_.insert(firstIds_.begin() + static_cast<std::ptrdiff_t>(b) + 1, upper.front().Id);
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(upper));
        if (b <= rankBlock_)
            ForgetRank();
    }
    return true;
}

bool TBlobIndex::Remove(std::int32_t id) {
    if (count_ == 0)
        return false;
    const std::size_t b = BlockFor(id);
    auto& block = blocks_[b];
    const auto at = LowerBound(block, id);
    if (at == block.end() || at->Id != id)
        return false;
    block.erase(at);
    --count_;
    if (b < rankBlock_)
        --rankBase_;
    if (block.empty()) {
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
        firstIds_.erase(firstIds_.begin() + static_cast<std::ptrdiff_t>(b));
        if (b <= rankBlock_)
            ForgetRank();
    } else {
        firstIds_[b] = block.front().Id;
    }
    return true;
}

const TBlobIndex::TEntry& TBlobIndex::At(std::size_t index) const {
    // Walks from the block found last: ranks taken in order cost O(1) each.
    if (index < rankBase_)
        ForgetRank();
    while (index >= rankBase_ + blocks_[rankBlock_].size()) {
        rankBase_ += blocks_[rankBlock_].size();
        ++rankBlock_;
    }
    return blocks_[rankBlock_][index - rankBase_];
}

} // namespace db51
