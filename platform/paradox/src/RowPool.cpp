#include "RowPool.h"

#include <numeric>

namespace pdx {

void TRowPool::Shape(std::size_t recordSize, std::size_t rows) {
    CallIn();
    recordSize_ = std::max<std::size_t>(recordSize, 1);
    blockShift_ = 0;
    while ((std::size_t{2} << blockShift_) * recordSize_ <= kBlockBytes)
        ++blockShift_;
    blockMask_ = (std::uint32_t{1} << blockShift_) - 1;
    blocks_.clear();
    pagedBlocks_ = 0;
    file_.reset();
    source_ = nullptr;
    held_.clear();
    used_.clear();
    lastPaged_ = kNoBlock;
    reads_ = 0;
    rows_ = rows;
}

void TRowPool::Reset(std::size_t recordSize, std::size_t rows) {
    Shape(recordSize, rows);
    const std::size_t blocks = (rows + blockMask_) >> blockShift_;
    blocks_.reserve(blocks);
    for (std::size_t i = 0; i < blocks; ++i)
        blocks_.push_back(
            std::make_unique_for_overwrite<std::uint8_t[]>(recordSize_ << blockShift_));
}

void TRowPool::Page(std::size_t recordSize, std::unique_ptr<TDataFile> file, std::size_t held) {
    Shape(recordSize, static_cast<std::size_t>(file->RecordCount()));
    const std::size_t blocks = (rows_ + blockMask_) >> blockShift_;
    blocks_.resize(blocks);
    used_.assign(blocks, 0);
    pagedBlocks_ = blocks;
    // Two at least: a row compared with another stays where it is.
    heldMost_ = std::max<std::size_t>(held, kHeldLeast);
    heldLimit_ = kHeldLeast;
    file_ = std::move(file);
    source_ = [data = file_.get()](const TDataFile::TRecordPlace& place, std::size_t first,
                                   std::size_t count) { data->ReadRecords(place, first, count); };
}

void TRowPool::Spill(std::size_t rows, TRowSource source, std::size_t held) {
    if (file_)
        return;
    const std::size_t blocks = std::min(rows >> blockShift_, blocks_.size());
    if (blocks <= pagedBlocks_)
        return;
    if (pagedBlocks_ == 0) {
        heldMost_ = std::max<std::size_t>(held, kHeldLeast);
        heldLimit_ = kHeldLeast;
        reads_ = 0;
    }
    CallIn();
    source_ = std::move(source);
    lastPaged_ = kNoBlock;
    used_.resize(blocks, 0);
    for (std::size_t n = pagedBlocks_; n < blocks; ++n)
        blocks_[n].reset();
    pagedBlocks_ = blocks;
}

const std::uint8_t* TRowPool::PagedRow(std::uint32_t id) const {
    const std::size_t n = id >> blockShift_;
    if (!blocks_[n])
        ReadBlock(n);
    if (pagedBlocks_ > n) { // not when that read took the whole table in
        used_[n] = ++clock_;
        lastPaged_ = n;
    }
    return blocks_[n].get() + (id & blockMask_) * recordSize_;
}

void TRowPool::ReadBlock(std::size_t n) const {
    // The read may take the room of a block whose rows are lent.
    CallIn();
    // Rows asked for out of key order would read the file again and again:
    // past a few reads of the whole table it is held whole instead.
    if (++reads_ > 4 * pagedBlocks_ + 64) {
        HoldAll();
        return;
    }
    // A walk in file order never comes back to a block it gave up; a block
    // asked for again means rows are looked up here and there, and more
    // blocks are held for them, up to the most allowed.
    if (used_[n] != 0)
        heldLimit_ = std::min(heldMost_, 2 * heldLimit_);
    std::unique_ptr<std::uint8_t[]> room;
    if (held_.size() < heldLimit_) {
        room = std::make_unique_for_overwrite<std::uint8_t[]>(recordSize_ << blockShift_);
    } else {
        const auto oldest =
            std::min_element(held_.begin(), held_.end(),
                             [&](std::uint32_t a, std::uint32_t b) { return used_[a] < used_[b]; });
        room = std::move(blocks_[*oldest]);
        held_.erase(oldest);
    }
    blocks_[n] = std::move(room);
    ReadRows(n, 1);
    held_.push_back(static_cast<std::uint32_t>(n));
}

void TRowPool::ReleaseHeld() {
    CallIn();
    for (const std::uint32_t n : held_)
        blocks_[n].reset();
    held_.clear();
    heldLimit_ = kHeldLeast;
    lastPaged_ = kNoBlock;
}

void TRowPool::ReadRows(std::size_t first, std::size_t count) const {
    const std::size_t row = first << blockShift_;
    try {
        source_(
            [&](std::size_t at, std::size_t) {
                return std::pair{blocks_[at >> blockShift_].get() + (at & blockMask_) * recordSize_,
                                 RowsInBlockFrom(static_cast<std::uint32_t>(at))};
            },
            row, std::min<std::size_t>(rows_ - row, count << blockShift_));
    } catch (...) {
        // Rooms left unread must not pass for held blocks.
        for (std::size_t n = first; n < first + count; ++n)
            blocks_[n].reset();
        throw;
    }
}

// The blocks not held are read a run of them at a time: every one is held
// from now on, so their room is all made first.
void TRowPool::HoldAll() const {
    if (pagedBlocks_ == 0)
        return;
    for (std::size_t n = 0; n < pagedBlocks_;) {
        std::size_t end = n;
        while (end < pagedBlocks_ && !blocks_[end])
            blocks_[end++] =
                std::make_unique_for_overwrite<std::uint8_t[]>(recordSize_ << blockShift_);
        if (end > n)
            ReadRows(n, end - n);
        n = end + 1;
    }
    pagedBlocks_ = 0;
    file_.reset();
    source_ = nullptr;
    held_.clear();
    used_.clear();
}

bool TRowPool::AppendBlock() {
    // Rows paged over a data file are all held before the table changes;
    // rows spilled stay where they are.
    if (file_)
        HoldAll();
    // The block may be there already, made by Room.
    const bool block = (rows_ >> blockShift_) == blocks_.size();
    if (block)
        blocks_.push_back(
            std::make_unique_for_overwrite<std::uint8_t[]>(recordSize_ << blockShift_));
    ++rows_;
    return block;
}

void TRowPool::CallInBorrowers() const {
    // Each leaves the list once it has its copy: one whose copy fails stays
    // a borrower, as do those after it.
    while (!borrowers_.empty()) {
        borrowers_.back()->Return();
        borrowers_.pop_back();
    }
}

void TRowSequence::AppendValue() {
    values_.push_back(first_ + rows_);
}

void TRowSequence::WriteOut() {
    if (!run_)
        return;
    values_.resize(rows_);
    std::iota(values_.begin(), values_.end(), first_);
    run_ = false;
}

} // namespace pdx
