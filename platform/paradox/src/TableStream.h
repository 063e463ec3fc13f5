// The data file of a table being filled with rows in its key order, written
// a run of blocks at a time as the rows come, staged beside the table until
// the whole write that puts it in place with the table's index files.
#pragma once

#include "Journal.h"
#include "TableWriter.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

namespace pdx {

class TRowStream {
public:
    // The data file of dbFile, whose header (as header and fieldIds make
    // it) holds records of header.RecordSize bytes in blocks of
    // header.BlockSize; keyBytes of each block's first record are kept for
    // its index.
    TRowStream(const std::filesystem::path& dbFile, const TTableHeader& header,
               const std::vector<std::uint16_t>& fieldIds, std::size_t keyBytes);
    // One more record, after every one before in the file; the blocks filled
    // are written a run at a time, when the next record starts a block the
    // run has no room for. Answers whether blocks were written.
    // Inline where the record joins the block being filled.
    bool Add(const std::uint8_t* record) {
        if (inBlock_ == 0 || inBlock_ == perBlock_)
            return AddStartingBlock(record);
        std::memcpy(block_ + 6 + inBlock_ * recordSize_, record, recordSize_);
        ++inBlock_;
        ++rows_;
        return false;
    }
    // Whether one more record fits in the blocks a data file may have.
    bool CanTake() const { return rows_ < kMostBlocks * perBlock_; }
    std::size_t Rows() const { return rows_; }
    // The records written to the file so far: the first ones.
    std::size_t RowsWritten() const { return blocks_.Written() * perBlock_; }
    // Reads count records from record first on, all of them written, to
    // where place puts them, in one read where the system takes it.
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
    // Add, for a record that starts a block.
    bool AddStartingBlock(const std::uint8_t* record);
    // The block being filled is whole: its links, and the room after its records cleared.
    void CloseBlock(std::uint16_t next);

    TWholeWrite write_;
    TRawFile& out_;
    std::size_t headerSize_;
    std::size_t recordSize_;
    std::size_t blockSize_;
    std::size_t perBlock_;
    std::size_t keyBytes_;
    TBlockWriter blocks_;
    std::uint8_t* block_ = nullptr; // the block being filled, in blocks_' room
    std::size_t inBlock_ = 0;
    std::size_t rows_ = 0;
    std::vector<std::uint8_t> firstKeys_; // keyBytes_ for each block, the one filling too
    std::vector<std::uint16_t> counts_;   // records of each block closed
};

} // namespace pdx
