// The rows of a table by row id: their bytes, held in memory or read from
// the data file as they are asked for, and their record order.
#pragma once

#include <pdx/DataFile.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace pdx {

// Records by row id in blocks of a fixed number of rows: a growing table
// neither moves nor touches again the rows it holds. A row's bytes are not
// set when its room is made: every row is written whole (read from the file
// or posted) before it is read.
//
// The rows of a table that is only read may stay in its data file (Page):
// then only the blocks used last are held, and a row in another block is read
// again from the file, into the room of the block used longest ago. A walk in
// key order reads the file once through a few blocks of memory. The first
// change (any access to a row for writing, or a new row) or a walk that keeps
// coming back to rows read before (a search out of key order, a sort) reads
// every row back and holds them all from then on. A row's address stays
// valid until another row is asked for that is not held, and the block
// asked for last before it is never the one given up.
//
// A table being filled may spill the rows it has written out (Spill): those
// are paged as above, read back from where they were written, while rows are
// appended and written at the end; a row reached for writing among them
// reads every row back.
//
// A reader may keep the address of a row it stands on rather than a copy of
// the row (Lend): before the pool writes a row, reads a block on demand,
// gives up a block's room or starts again, it calls every such borrower in
// (TRowBorrower::Return), which then copies the row while it is still as it
// was, and forgets the borrowers. A borrower borrows again by Lend.
class TRowBorrower {
public:
    // The row borrowed is about to change, move or go: take a copy of it now.
    // It borrows nothing while it is called in.
    virtual void Return() = 0;

protected:
    ~TRowBorrower() = default;
};

class TRowPool {
public:
    // Reads count rows from row first on to where place puts them.
    using TRowSource = std::function<void(const TDataFile::TRecordPlace& place, std::size_t first,
                                          std::size_t count)>;

    // Room for rows records of recordSize bytes, all held.
    void Reset(std::size_t recordSize, std::size_t rows);
    // Rows records of recordSize bytes, read from file as asked for: record
    // N of file (in linked order) is row N. At most held blocks stay in
    // memory; a walk in file order keeps two.
    void Page(std::size_t recordSize, std::unique_ptr<TDataFile> file, std::size_t held);
    // The rows before row rows, which source reads back, leave memory
    // except for a few asked for again; rows after them, and rows appended,
    // stay held. Only rows already held may go (the pool is not paged over
    // a data file).
    void Spill(std::size_t rows, TRowSource source, std::size_t held);
    // Reads every row not held, and holds all of them from now on.
    void Unpage() { HoldAll(); }
    // The paged blocks held leave memory; their rows are read from the
    // source again when next asked for.
    void ReleaseHeld();
    bool Paged() const { return pagedBlocks_ > 0; }
    // Lets go of the paged file until a row is next read from it, then found
    // under next.
    void CloseFile(const std::filesystem::path& next) {
        if (file_)
            file_->CloseFile(next);
    }
    // Room for one more record at the end; answers whether a block was added
    // for it. Inline: a block's room serves many appends.
    bool Append() {
        if (file_ || (rows_ & blockMask_) == 0)
            return AppendBlock();
        ++rows_;
        return false;
    }
    // Append, answering where the new row lies: in a block held (rows
    // appended are never paged), and borrowed by no one. grew: whether a
    // block was added for it.
    std::uint8_t* AppendRow(bool& grew) {
        grew = Append();
        const std::size_t id = rows_ - 1;
        return blocks_[id >> blockShift_].get() + (id & blockMask_) * recordSize_;
    }
    // Room for rows appended at the end, laid out where the pool will hold
    // them before they join it: answers where the next row appended goes
    // and, in rows, how many fit from there to the end of its block (made when it
    // is not there yet: grew). Take then adds the rows laid out there; a
    // block made and not taken yet serves the next Append.
    std::uint8_t* Room(std::size_t& rows, bool& grew) {
        if (file_)
            HoldAll();
        const std::size_t n = rows_ >> blockShift_;
        grew = n == blocks_.size();
        if (grew)
            blocks_.push_back(
                std::make_unique_for_overwrite<std::uint8_t[]>(recordSize_ << blockShift_));
        rows = RowsInBlockFrom(static_cast<std::uint32_t>(rows_));
        return blocks_[n].get() + (rows_ & blockMask_) * recordSize_;
    }
    // Count rows laid out in the Room join the pool at its end.
    void Take(std::size_t count) { rows_ += count; }
    // A row to write: its borrowers are called in first.
    std::uint8_t* Row(std::uint32_t id) {
        CallIn();
        if ((id >> blockShift_) < pagedBlocks_) [[unlikely]]
            HoldAll();
        return blocks_[id >> blockShift_].get() + (id & blockMask_) * recordSize_;
    }
    // A paged row in the block asked for last is found here: that block is
    // already the one used last, so asking again changes no order. Forced
    // inline: every step and compare asks it, and the compiler's own limits
    // leave it out of line.
    [[gnu::always_inline]] const std::uint8_t* Row(std::uint32_t id) const {
        const std::size_t n = id >> blockShift_;
        if (n < pagedBlocks_) [[unlikely]]
            return n == lastPaged_ ? blocks_[n].get() + (id & blockMask_) * recordSize_
                                   : PagedRow(id);
        return blocks_[n].get() + (id & blockMask_) * recordSize_;
    }
    // The addresses of the rows ids[0], ids[1], ... (first, first + 1, ...
    // when ids is null), up to count of them, into rows: as many as lie where
    // they are together, which rows of blocks held whole do and, of paged
    // rows, those of one block. Answers how many; a paged block asked for is
    // read as Row reads it. Inline: a scan asks it for every row it hands.
    [[gnu::always_inline]] std::size_t Rows(const std::uint32_t* ids, std::uint32_t first,
                                            std::size_t count, const std::uint8_t** rows) const {
        std::size_t paged = kNoBlock;
        for (std::size_t k = 0; k < count;) {
            const std::uint32_t id =
                ids != nullptr ? ids[k] : first + static_cast<std::uint32_t>(k);
            const std::size_t n = id >> blockShift_;
            if (n < pagedBlocks_ && n != paged) [[unlikely]] {
                if (paged != kNoBlock)
                    return k;
                paged = n;
                Row(id); // reads the block when it is not held
            }
            // The rows after it in the same block lie at known places.
            const std::uint8_t* block = blocks_[n].get();
            if (ids == nullptr) {
                const std::size_t in = std::min<std::size_t>(count - k, RowsInBlockFrom(id));
                const std::uint8_t* row = block + (id & blockMask_) * recordSize_;
                for (const std::size_t stop = k + in; k < stop; ++k, row += recordSize_)
                    rows[k] = row;
                continue;
            }
            rows[k++] = block + (id & blockMask_) * recordSize_;
            for (; k < count && (ids[k] >> blockShift_) == n; ++k)
                rows[k] = block + (ids[k] & blockMask_) * recordSize_;
        }
        return count;
    }
    // The rows the pool has room for, held or paged.
    std::size_t Size() const { return rows_; }
    // Rows from id to the end of its block: they lie one after another.
    std::size_t RowsInBlockFrom(std::uint32_t id) const {
        return blockMask_ + 1u - (id & blockMask_);
    }
    // The memory the rows hold.
    std::size_t Bytes() const { return BlocksHeld() * (recordSize_ << blockShift_); }

    // Borrower reads a row of the pool where it lies until it is called in
    // (it is not among the borrowers now). A row of a paged block is lent
    // only while its block is held.
    void Lend(TRowBorrower& borrower) const { borrowers_.push_back(&borrower); }
    // Borrower no longer reads a row of the pool.
    void Unlend(TRowBorrower& borrower) const { std::erase(borrowers_, &borrower); }
    // Calls every borrower in, before a row changes, moves or goes. Inline:
    // every row written asks it, and most have no borrower.
    void CallIn() const {
        if (!borrowers_.empty()) [[unlikely]]
            CallInBorrowers();
    }

private:
    static constexpr std::size_t kBlockBytes = 64 * 1024;
    static constexpr std::size_t kHeldLeast = 2;
    static constexpr std::size_t kNoBlock = ~std::size_t{0};
    void Shape(std::size_t recordSize, std::size_t rows);
    std::size_t BlocksHeld() const { return blocks_.size() - pagedBlocks_ + held_.size(); }
    // Row id of a paged block, its block read from the source when not held.
    const std::uint8_t* PagedRow(std::uint32_t id) const;
    void ReadBlock(std::size_t n) const;
    // Reads the rows of blocks first to first + count - 1, their room made.
    void ReadRows(std::size_t first, std::size_t count) const;
    void HoldAll() const;
    // Append, where the rows are paged over a data file or the last block is full.
    bool AppendBlock();
    void CallInBorrowers() const;

    std::size_t recordSize_ = 0;
    std::size_t rows_ = 0;
    unsigned blockShift_ = 0;
    std::uint32_t blockMask_ = 0;
    // The blocks before pagedBlocks_ are paged: only those in held_ are set.
    mutable std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
    mutable std::size_t pagedBlocks_ = 0;
    mutable std::unique_ptr<TDataFile> file_; // paged over a data file: every block
    mutable TRowSource source_;               // reads the paged rows
    std::size_t heldMost_ = 0;
    mutable std::size_t heldLimit_ = 0;       // grows to HeldMost_ as blocks are read again
    mutable std::vector<std::uint32_t> held_; // the paged blocks held
    mutable std::vector<std::uint64_t> used_; // per paged block: when last asked for
    mutable std::uint64_t clock_ = 0;
    mutable std::size_t lastPaged_ = kNoBlock; // the paged block asked for last
    mutable std::size_t reads_ = 0;            // blocks read from the source
    mutable std::vector<TRowBorrower*> borrowers_;
};

// The record order of each row. Rows read from the files, and rows added
// after them one by one, come in record order: their numbers are a run
// (First + row) that takes no memory. The first row numbered otherwise (a
// deleted row's room reused) writes the run out.
class TRowSequence {
public:
    void Reset(std::uint64_t first, std::size_t rows) {
        values_.clear();
        first_ = first;
        rows_ = rows;
        run_ = true;
    }
    std::size_t Size() const { return rows_; }
    std::size_t Bytes() const { return values_.size() * sizeof(std::uint64_t); }
    std::uint64_t operator[](std::uint32_t id) const { return run_ ? first_ + id : values_[id]; }
    // One more row, its number not given yet. Forced inline: every row
    // inserted asks it, and rows added in record order stay a run.
    [[gnu::always_inline]] void Append() {
        if (!run_) [[unlikely]]
            AppendValue();
        ++rows_;
    }
    // Count more rows numbered first, first + 1, ...: a run stays one.
    void AppendRun(std::uint64_t first, std::size_t count) {
        if (run_ && first == first_ + rows_) {
            rows_ += count;
            return;
        }
        for (std::size_t k = 0; k < count; ++k) {
            Append();
            Set(static_cast<std::uint32_t>(rows_ - 1), first + k);
        }
    }
    void Set(std::uint32_t id, std::uint64_t value) {
        if (run_ && value == first_ + id)
            return;
        WriteOut();
        values_[id] = value;
    }

private:
    void WriteOut();
    // Append, where the numbers are written out.
    void AppendValue();
    std::vector<std::uint64_t> values_; // when not a run
    std::uint64_t first_ = 0;
    std::size_t rows_ = 0;
    bool run_ = true;
};

} // namespace pdx
