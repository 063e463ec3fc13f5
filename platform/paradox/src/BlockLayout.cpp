/*
 * Maps record ids to blocks that are numbered from 1 and chained by Prev and Next, with 0 meaning
 * no block. Pack, Adopt or AdoptCount starts a layout. Pack and AdoptCount only record their
 * input, and LayOut builds blocks_ and blockOf_ from it later; that is why const methods write
 * members. Erase and InsertAfter keep each block at most perBlock_ ids, splitting and removing
 * blocks as needed. They collect the blocks whose contents or links changed, and the ids whose
 * block changed, for TakeDirty and TakeMoved.
 */
#include "BlockLayout.h"

#include <pdx/Errors.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <utility>

namespace pdx {

void TBlockLayout::Forget() {
    // One counter is shared by every layout, so each reset gets a generation that no layout has
    // had before.
    static std::atomic<std::uint64_t> generations{0};
    generation_ = ++generations;
    known_ = false;
    deferred_ = TDeferred::None;
    deferredIds_.clear();
    deferredNumbers_.clear();
    deferredCounts_.clear();
    blocks_.clear();
    blockOf_.clear();
    first_ = last_ = 0;
    dirty_.clear();
    moved_.clear();
}

void TBlockLayout::Pack(std::vector<std::uint32_t> ids, std::size_t perBlock, std::size_t idLimit) {
    Forget();
    perBlock_ = std::max<std::size_t>(perBlock, 1);
    deferredIds_ = std::move(ids);
    deferredLimit_ = idLimit;
    deferred_ = TDeferred::Packed;
    known_ = true;
}

// Links the blocks in the order numbers lists them; numbers must hold each of 1..numbers.size()
// once. For {3,1,2}: block 3 gets Prev 0 and Next 1, block 1 gets Prev 3 and Next 2, block 2 gets
// Prev 1 and Next 0; first_ is 3 and last_ is 2.
void TBlockLayout::Chain(const std::vector<std::uint16_t>& numbers, std::size_t perBlock,
                         std::size_t idLimit) const {
    perBlock_ = std::max<std::size_t>(perBlock, 1);
    blocks_.resize(numbers.size());
    blockOf_ = std::vector<std::uint16_t>(idLimit);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        TBlock& block = blocks_[numbers[i] - 1u];
        block.Prev = i > 0 ? numbers[i - 1] : 0;
        block.Next = i + 1 < numbers.size() ? numbers[i + 1] : 0;
    }
    first_ = numbers.empty() ? 0 : numbers.front();
    last_ = numbers.empty() ? 0 : numbers.back();
}

void TBlockLayout::Adopt(const std::vector<std::uint16_t>& numbers,
                         const std::vector<std::uint16_t>& counts,
                         const std::vector<std::uint32_t>& ids, std::size_t perBlock,
                         std::size_t idLimit) {
    Forget();
    Chain(numbers, perBlock, idLimit);
    known_ = true;
    // ids lists each block's ids in chain order, counts[i] of them for block numbers[i]. Every id
    // must be below idLimit.
    auto next = ids.begin();
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        TBlock& block = blocks_[numbers[i] - 1u];
        block.Ids.assign(next, next + counts[i]);
        next += counts[i];
        for (std::uint32_t id : block.Ids)
            blockOf_[id] = numbers[i];
    }
}

void TBlockLayout::AdoptCount(const std::vector<std::uint16_t>& numbers,
                              const std::vector<std::uint16_t>& counts, std::size_t perBlock) {
    Forget();
    perBlock_ = std::max<std::size_t>(perBlock, 1);
    deferredNumbers_ = numbers;
    deferredCounts_ = counts;
    deferred_ = TDeferred::Counted;
    known_ = true;
}

void TBlockLayout::LayOut() const {
    // The mode is taken and reset before the work, so the deferred layout is built once.
    const TDeferred deferred = std::exchange(deferred_, TDeferred::None);
    if (deferred == TDeferred::Packed) {
        const std::vector<std::uint32_t> ids = std::move(deferredIds_);
        deferredIds_.clear();
        // Room for every id at once: the ids are placed without a check each.
        blockOf_.assign(deferredLimit_, 0);
        // Blocks are numbered in id order: 5 ids at 2 per block give block 1 {0,1}, block 2 {2,3}
        // and block 3 {4}. Block 1's Prev and block 3's Next are 0.
        blocks_.reserve((ids.size() + perBlock_ - 1) / perBlock_);
        for (std::size_t i = 0; i < ids.size(); i += perBlock_) {
            TBlock block;
            block.Ids.assign(ids.begin() + static_cast<std::ptrdiff_t>(i),
                             ids.begin() +
                                 static_cast<std::ptrdiff_t>(std::min(ids.size(), i + perBlock_)));
            const auto number = static_cast<std::uint16_t>(blocks_.size() + 1);
            block.Prev = static_cast<std::uint16_t>(number - 1);
            block.Next = i + perBlock_ < ids.size() ? static_cast<std::uint16_t>(number + 1) : 0;
            for (std::uint32_t id : block.Ids)
                blockOf_[id] = number;
            blocks_.push_back(std::move(block));
        }
        first_ = blocks_.empty() ? 0 : 1;
        last_ = static_cast<std::uint16_t>(blocks_.size());
        return;
    }
    const std::vector<std::uint16_t> numbers = std::move(deferredNumbers_);
    const std::vector<std::uint16_t> counts = std::move(deferredCounts_);
    deferredNumbers_.clear();
    deferredCounts_.clear();
    // A counted layout carries no ids. They are 0 up to the sum of the counts, dealt out in chain
    // order: numbers {2,1} with counts {3,2} put 0,1,2 in block 2 and 3,4 in block 1.
    Chain(numbers, perBlock_, std::accumulate(counts.begin(), counts.end(), std::size_t{0}));
    std::uint32_t next = 0;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        TBlock& block = blocks_[numbers[i] - 1u];
        block.Ids.resize(counts[i]);
        std::iota(block.Ids.begin(), block.Ids.end(), next);
        std::fill_n(blockOf_.begin() + next, counts[i], numbers[i]);
        next += counts[i];
    }
}

void TBlockLayout::Place(std::uint32_t id, std::uint16_t number) {
    if (id >= blockOf_.size())
        blockOf_.resize(std::max<std::size_t>(id + 1, blockOf_.size() * 3 / 2), 0);
    blockOf_[id] = number;
}

void TBlockLayout::MarkDirty(std::uint16_t number) {
    // 0 is the missing neighbour of an end block. Repeated numbers are kept here and removed by
    // TakeDirty.
    if (number != 0)
        dirty_.push_back(number);
}

void TBlockLayout::Erase(std::uint32_t id) {
    Settle();
    // id must be in a block. A block left empty is removed, so no block stays empty.
    const std::uint16_t number = blockOf_[id];
    std::vector<std::uint32_t>& ids = blocks_[number - 1u].Ids;
    ids.erase(std::find(ids.begin(), ids.end(), id));
    blockOf_[id] = 0;
    MarkDirty(number);
    if (ids.empty())
        RemoveBlock(number);
}

void TBlockLayout::InsertAfter(std::uint32_t before, bool hasBefore, std::uint32_t id) {
    Settle();
    std::uint16_t number = 0;
    std::size_t at = 0;
    // Without a held predecessor, the id goes to the front of the first block, or into a new block
    // when there is none.
    if (hasBefore && Holds(before)) {
        number = blockOf_[before];
        const std::vector<std::uint32_t>& ids = blocks_[number - 1u].Ids;
        at = static_cast<std::size_t>(std::find(ids.begin(), ids.end(), before) - ids.begin()) + 1;
    } else if (first_ != 0) {
        number = first_;
    } else {
        blocks_.emplace_back();
        ++shape_;
        number = first_ = last_ = static_cast<std::uint16_t>(blocks_.size());
    }
    std::vector<std::uint32_t>& ids = blocks_[number - 1u].Ids;
    ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(at), id);
    Place(id, number);
    MarkDirty(number);
    if (ids.size() > perBlock_)
        Split(number, at);
}

// A record added at the end of the last block starts a new block (records
// added in order fill their blocks); elsewhere the block's upper half moves.
void TBlockLayout::Split(std::uint16_t number, std::size_t at) {
    // Block numbers are 16-bit and 0 means none, so 65535 is the most blocks.
    if (blocks_.size() >= 65535)
        RaiseEngineError(errTableFull, "Table is full");
    const auto added = static_cast<std::uint16_t>(blocks_.size() + 1);
    blocks_.emplace_back();
    ++shape_;
    // Both references are taken after emplace_back, which may move the blocks, so neither dangles.
    TBlock& block = blocks_[number - 1u];
    TBlock& fresh = blocks_.back();
    // With 4 per block, an append at index 4 of the last block cuts at 4 and moves only the new
    // id. An insert at index 1 cuts the 5 ids at 2, moving three.
    const std::size_t cut =
        number == last_ && at + 1 == block.Ids.size() ? block.Ids.size() - 1 : block.Ids.size() / 2;
    fresh.Ids.assign(block.Ids.begin() + static_cast<std::ptrdiff_t>(cut), block.Ids.end());
    block.Ids.resize(cut);
    fresh.Prev = number;
    fresh.Next = block.Next;
    if (block.Next != 0) {
        blocks_[block.Next - 1u].Prev = added;
        MarkDirty(block.Next);
    } else {
        last_ = added;
    }
    block.Next = added;
    for (std::uint32_t id : fresh.Ids) {
        blockOf_[id] = added;
        moved_.push_back(id);
    }
    MarkDirty(number);
    MarkDirty(added);
}

void TBlockLayout::RemoveBlock(std::uint16_t number) {
    ++shape_;
    TBlock& gone = blocks_[number - 1u];
    // The block is unlinked first, so the last block, if it is moved below, no longer points at
    // this number.
    if (gone.Prev != 0) {
        blocks_[gone.Prev - 1u].Next = gone.Next;
        MarkDirty(gone.Prev);
    } else {
        first_ = gone.Next;
    }
    if (gone.Next != 0) {
        blocks_[gone.Next - 1u].Prev = gone.Prev;
        MarkDirty(gone.Next);
    } else {
        last_ = gone.Prev;
    }
    const auto lastNumber = static_cast<std::uint16_t>(blocks_.size());
    // Blocks stay numbered 1..size with no gap: the last block moves into the freed number, and
    // its ids, its neighbours' links and first_ or last_ follow it.
    if (number != lastNumber) {
        // The file's last block takes the emptied block's place.
        TBlock& moved = blocks_[number - 1u];
        moved = std::move(blocks_.back());
        for (std::uint32_t id : moved.Ids) {
            blockOf_[id] = number;
            moved_.push_back(id);
        }
        if (moved.Prev != 0)
            blocks_[moved.Prev - 1u].Next = number;
        else
            first_ = number;
        if (moved.Next != 0)
            blocks_[moved.Next - 1u].Prev = number;
        else
            last_ = number;
        MarkDirty(moved.Prev);
        MarkDirty(moved.Next);
        MarkDirty(number);
    }
    blocks_.pop_back();
}

std::vector<std::uint16_t> TBlockLayout::TakeDirty() {
    Settle();
    std::vector<std::uint16_t> dirty;
    dirty.swap(dirty_);
    std::sort(dirty.begin(), dirty.end());
    dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
    // Numbers above the block count belong to blocks removed since they were marked: dirty {5,2,5}
    // with 4 blocks gives {2}.
    while (!dirty.empty() && dirty.back() > blocks_.size())
        dirty.pop_back();
    return dirty;
}

std::vector<std::uint32_t> TBlockLayout::TakeMoved() {
    Settle();
    // The ids are handed over and the list is emptied; an id moved twice appears twice.
    std::vector<std::uint32_t> moved;
    moved.swap(moved_);
    return moved;
}

} // namespace pdx
