// The data file of a table being filled with rows in its key order, written
// a run of blocks at a time as the rows come, staged beside the table until
// the whole write that puts it in place with the table's index files (or,
// in a folder whose syncs are deferred, written in place with them, and
// put back as it was unless that write is applied).
#pragma once

#include "Journal.h"
#include "TableWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sys/uio.h>
#include <vector>

namespace pdx {

class TRowStream {
public:
    // The data file of dbFile (which is there, made empty by this process
    // and held by it alone, and is replaced), whose header (as header and
    // fieldIds make it) holds records of header.RecordSize bytes in blocks
    // of header.BlockSize; keyBytes of each block's first record are kept
    // for its index.
    TRowStream(const std::filesystem::path& dbFile, const TTableHeader& header,
               const std::vector<std::uint16_t>& fieldIds, std::size_t keyBytes);
    // One more record, after every one before in the file, held at row
    // until the blocks it joins are written: the file is written from where
    // the records lie, a run of records one after another in memory (the
    // rows of a store are such runs) taken whole, so that a record posted is
    // not copied again. The blocks closed are written a run at a time, when
    // the next record starts a block the run has no room for. Answers
    // whether blocks were written: the records held before them are free.
    // Inline where the record follows the one before in memory and in the
    // block being filled.
    bool AddHeld(const std::uint8_t* row) {
        if (row != runEnd_ || inBlock_ == perBlock_)
            return AddStartingRun(row);
        runEnd_ += recordSize_;
        ++inBlock_;
        ++rows_;
        return false;
    }
    // AddHeld of count records lying one after another from rows on, the
    // records of the block being filled that follow the one before taken
    // together. Answers whether blocks were written.
    bool AddHeldRun(const std::uint8_t* rows, std::size_t count) {
        bool wrote = false;
        while (count > 0) {
            if (rows != runEnd_ || inBlock_ == perBlock_) {
                wrote = AddStartingRun(rows) || wrote;
                rows += recordSize_;
                --count;
                continue;
            }
            const std::size_t n = std::min(count, perBlock_ - inBlock_);
            runEnd_ += n * recordSize_;
            inBlock_ += n;
            rows_ += n;
            rows += n * recordSize_;
            count -= n;
        }
        return wrote;
    }
    // Whether one more record fits in the blocks a data file may have.
    bool CanTake() const { return rows_ < mostRows_; }
    // How many more records fit in the blocks a data file may have.
    std::size_t RowsLeft() const { return mostRows_ - rows_; }
    std::size_t Rows() const { return rows_; }
    // The records written to the file so far: the first ones.
    std::size_t RowsWritten() const { return written_ * perBlock_; }
    // Reads count records from record first on, all of them written, to
    // where place puts them, in one read where the system takes it. Reads
    // while the stream lives, through a handle of its own: also once the
    // write has closed the staged file, renamed it or removed it.
    void ReadRows(const TDataFile::TRecordPlace& place, std::size_t first, std::size_t count) const;
    // Writes the last block and the header (header's counts filled, as a
    // whole write fills them); answers the write, to stage the index files
    // in and apply.
    TWholeWrite& Finish(TTableHeader& header, const std::vector<std::uint16_t>& fieldIds);
    // One entry per block written, keyed by the block's first record's key.
    std::vector<TIndexLeaf> Leaves() const;
    // The records of each block written, in file order.
    const std::vector<std::uint16_t>& BlockCounts() const { return counts_; }

private:
    static constexpr std::size_t kMostBlocks = 65535;
    // AddHeld, for a record that starts a block or does not follow the
    // record before it in memory.
    bool AddStartingRun(const std::uint8_t* row);
    // The records from runStart_ to runEnd_ are the next piece of the block
    // being filled.
    void EndRun();
    // The block being filled is whole: its links, and the room after its
    // records cleared.
    void CloseBlock(std::uint16_t next);
    // Writes the blocks closed, after those written, with head before them
    // when given (it is then the file's start).
    void WriteBlocks(const std::vector<std::uint8_t>* head);

    TWholeWrite write_;
    std::size_t headerSize_;
    TRawFile& out_;
    // The staged file for ReadRows, opened as blocks are first written
    // before Finish: only the rows those hold leave memory.
    std::unique_ptr<TRawFile> in_;
    std::size_t recordSize_;
    std::size_t blockSize_;
    std::size_t perBlock_;
    std::size_t mostRows_; // in the blocks a data file may have
    std::size_t keyBytes_;
    std::size_t roomBlocks_; // blocks closed before they are written
    // The blocks closed and the one being filled as the pieces written:
    // each block's links (in heads_), its runs of records, and the zeros
    // after them (in zeros_).
    std::vector<iovec> pieces_;
    std::vector<std::uint8_t> heads_; // six bytes for each block of pieces_, never moved
    std::vector<std::uint8_t> zeros_; // a block's worth
    std::size_t closed_ = 0;          // blocks closed, not written
    std::size_t written_ = 0;         // blocks in the file
    std::size_t inBlock_ = 0;
    std::size_t rows_ = 0;
    // The records of the block being filled not among pieces_ yet lie from
    // runStart_ to runEnd_; runEnd_ is null when no block is being filled.
    const std::uint8_t* runStart_ = nullptr;
    const std::uint8_t* runEnd_ = nullptr;
    std::vector<std::uint8_t> firstKeys_; // keyBytes_ for each block, the one filling too
    std::vector<std::uint16_t> counts_;   // records of each block closed
};

} // namespace pdx
