#include "TableStream.h"

#include "RunRead.h"
#include <pdx/Format.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace pdx {

TRowStream::TRowStream(const std::filesystem::path& dbFile, const TTableHeader& header,
                       const std::vector<std::uint16_t>& fieldIds, std::size_t keyBytes)
    : write_(dbFile), out_(write_.Stage(dbFile)),
      headerSize_(BuildHeader(header, fieldIds, {}).size()), recordSize_(header.RecordSize),
      blockSize_(header.BlockSize), perBlock_((header.BlockSize - 6u) / header.RecordSize),
      keyBytes_(keyBytes), blocks_(out_, headerSize_, blockSize_, kMostBlocks) {}

bool TRowStream::AddStartingBlock(const std::uint8_t* record) {
    bool wrote = false;
    if (inBlock_ == perBlock_) {
        CloseBlock(static_cast<std::uint16_t>(counts_.size() + 2));
        inBlock_ = 0;
    }
    if (inBlock_ == 0) {
        wrote = blocks_.Full();
        block_ = blocks_.Next();
        firstKeys_.insert(firstKeys_.end(), record, record + keyBytes_);
    }
    std::memcpy(block_ + 6 + inBlock_ * recordSize_, record, recordSize_);
    ++inBlock_;
    ++rows_;
    return wrote;
}

// The blocks follow one another, each linked to its neighbours; only the
// room after a block's records is cleared, as a whole write clears it.
void TRowStream::CloseBlock(std::uint16_t next) {
    PutBlockHead(block_, next, static_cast<std::uint16_t>(counts_.size()), inBlock_,
                 static_cast<std::uint16_t>(recordSize_));
    const std::size_t used = 6 + inBlock_ * recordSize_;
    std::memset(block_ + used, 0, blockSize_ - used);
    counts_.push_back(static_cast<std::uint16_t>(inBlock_));
}

void TRowStream::ReadRows(const TDataFile::TRecordPlace& place, std::size_t first,
                          std::size_t count) const {
    // The blocks lie one after another: only their links and the room after
    // their records part one block's records from the next.
    TRunRead run(out_, blockSize_ - perBlock_ * recordSize_);
    for (const std::size_t last = first + count; first < last;) {
        const auto [room, fits] = place(first, last - first);
        const std::size_t slot = first % perBlock_;
        const std::size_t n = std::min({fits, last - first, perBlock_ - slot});
        run.Add(static_cast<std::int64_t>(headerSize_ + first / perBlock_ * blockSize_ + 6 +
                                          slot * recordSize_),
                room, n * recordSize_);
        first += n;
    }
    run.Finish();
}

TWholeWrite& TRowStream::Finish(TTableHeader& header, const std::vector<std::uint16_t>& fieldIds) {
    if (inBlock_ > 0)
        CloseBlock(0);
    inBlock_ = 0;
    const auto blocks = static_cast<std::uint16_t>(counts_.size());
    header.RecordCount = static_cast<std::uint32_t>(rows_);
    header.UsedBlocks = blocks;
    header.FileBlocks = blocks;
    header.FirstBlock = blocks ? 1 : 0;
    header.LastBlock = blocks;
    const std::vector<std::uint8_t> head = BuildHeader(header, fieldIds, {});
    header.HeaderSize = static_cast<std::uint16_t>(head.size());
    blocks_.Finish(head);
    return write_;
}

std::vector<TIndexLeaf> TRowStream::Leaves() const {
    std::vector<TIndexLeaf> leaves;
    leaves.reserve(counts_.size());
    for (std::size_t b = 0; b < counts_.size(); ++b)
        leaves.push_back(
            {&firstKeys_[b * keyBytes_], static_cast<std::uint16_t>(b + 1), counts_[b]});
    return leaves;
}

} // namespace pdx
