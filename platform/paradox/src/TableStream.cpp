/*
 * Packs fixed-size rows into a table file's chained blocks, collecting each block as a list of
 * scatter pieces (a 6-byte head, row runs taken in place from the caller's memory, and zero fill)
 * and flushing them once `roomBlocks_` blocks are closed. `AddStartingRun` opens runs and blocks,
 * `CloseBlock` seals them, and `WriteBlocks` writes them after the header's space. `Finish` must
 * come last: it fills in the header and writes it at offset zero. `ReadRows` reads written rows
 * back through a second handle, and `Leaves` gives each block's first key, number and row count.
 */
#include "TableStream.h"

#include "RunRead.h"
#include <pdx/Errors.h>
#include <pdx/Format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <vector>

namespace pdx {

// Another handle of file, open on the same file whatever becomes of its name.
static int SecondHandle(const TRawFile& file) {
    const int fd = ::fcntl(file.Handle(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        RaiseEngineError(errOSError,
                         "Cannot open " + file.FileName().string() + ": " + std::strerror(errno));
    return fd;
}

// Rows per block are the block less its 6-byte head over the record size, so a 2048-byte block of
// 100-byte records holds 20. The batch aims at 1 MiB but is kept between 1 and `kMostBlocks`
// blocks, giving 512 blocks at that size. The header space comes from a header built before any
// counts are known.
TRowStream::TRowStream(const std::filesystem::path& dbFile, const TTableHeader& header,
                       const std::vector<std::uint16_t>& fieldIds, std::size_t keyBytes)
    : write_(dbFile, TFilesHeld::Alone), headerSize_(BuildHeader(header, fieldIds, {}).size()),
      out_(write_.Stage(dbFile, static_cast<std::int64_t>(headerSize_))),
      recordSize_(header.RecordSize), blockSize_(header.BlockSize),
      perBlock_((header.BlockSize - 6u) / header.RecordSize), mostRows_(kMostBlocks * perBlock_),
      keyBytes_(keyBytes),
      roomBlocks_(
          std::min(std::max<std::size_t>((std::size_t{1} << 20) / blockSize_, 1), kMostBlocks)),
      heads_(roomBlocks_ * 6), zeros_(blockSize_, 0) {}

// A full block is closed with a link to the following one: the current block is `counts_.size() +
// 1` in 1-based numbering, so the next is `+ 2`. Returns whether buffered blocks were written to
// make room.
bool TRowStream::AddStartingRun(const std::uint8_t* row) {
    bool wrote = false;
    if (inBlock_ == perBlock_) {
        CloseBlock(static_cast<std::uint16_t>(counts_.size() + 2));
        inBlock_ = 0;
    } else if (inBlock_ > 0) {
        EndRun();
    }
    if (inBlock_ == 0) {
        wrote = closed_ == roomBlocks_;
        if (wrote)
            WriteBlocks(nullptr);
        // The head piece points at a slot filled only when the block closes, and `heads_` slots
        // are reused after each flush.
        pieces_.push_back({&heads_[closed_ * 6], 6});
        firstKeys_.insert(firstKeys_.end(), row, row + keyBytes_);
    }
    runStart_ = row;
    runEnd_ = row + recordSize_;
    ++inBlock_;
    ++rows_;
    return wrote;
}

void TRowStream::EndRun() {
    pieces_.push_back(
        {const_cast<std::uint8_t*>(runStart_), static_cast<std::size_t>(runEnd_ - runStart_)});
}

// The blocks follow one another, each linked to its neighbours; only the
// room after a block's records is cleared, as a whole write clears it.
void TRowStream::CloseBlock(std::uint16_t next) {
    EndRun();
    runStart_ = runEnd_ = nullptr;
    PutBlockHead(&heads_[closed_ * 6], next, static_cast<std::uint16_t>(counts_.size()), inBlock_,
                 static_cast<std::uint16_t>(recordSize_));
    // For 20 rows of 100 bytes in a 2048-byte block, `used` is 2006, leaving 42 bytes of zero
    // fill.
    const std::size_t used = 6 + inBlock_ * recordSize_;
    if (used < blockSize_)
        pieces_.push_back({zeros_.data(), blockSize_ - used});
    counts_.push_back(static_cast<std::uint16_t>(inBlock_));
    ++closed_;
}

void TRowStream::WriteBlocks(const std::vector<std::uint8_t>* head) {
    if (!head && !in_)
        in_ = std::make_unique<TRawFile>(out_.FileName(), SecondHandle(out_));
    if (head)
        pieces_.insert(pieces_.begin(), {const_cast<std::uint8_t*>(head->data()), head->size()});
    // Block `b` begins at `headerSize_ + b * blockSize_`, so a flush continues after the
    // `written_` blocks already on disk.
    out_.WriteAt(static_cast<std::int64_t>(head ? 0 : headerSize_ + written_ * blockSize_),
                 pieces_);
    pieces_.clear();
    written_ += closed_;
    closed_ = 0;
}

void TRowStream::ReadRows(const TDataFile::TRecordPlace& place, std::size_t first,
                          std::size_t count) const {
    if (count == 0)
        return;
    // The blocks lie one after another: only their links and the room after
    // their records part one block's records from the next.
    TRunRead run(*in_, blockSize_ - perBlock_ * recordSize_);
    for (const std::size_t last = first + count; first < last;) {
        // `place` gives where the next rows go and how many fit there, and `n` is also kept within
        // the current block. For example, row 45 with 20 rows per block is slot 5 of block 2.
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
    // Blocks are numbered from 1, and 0 is used when there are none.
    const std::vector<std::uint8_t> head = BuildHeader(header, fieldIds, {});
    header.HeaderSize = static_cast<std::uint16_t>(head.size());
    // A file written in one run takes its header with its blocks, in one write.
    if (written_ > 0 || closed_ == 0) {
        if (closed_ > 0)
            WriteBlocks(nullptr);
        out_.WriteAt(0, head.data(), head.size());
    } else {
        WriteBlocks(&head);
    }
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
