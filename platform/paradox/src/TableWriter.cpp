// Writing the files of a table in the structure the original engine writes.
#include "TableWriter.h"

#include "Journal.h"
#include <pdx/Errors.h>
#include <plat/DeferredSync.h>

#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <sys/uio.h>
#include <unistd.h>

namespace pdx {

namespace fs = std::filesystem;

static bool IsIndexTreeFile(TFileType type) {
    return type == TFileType::PrimaryIndex || type == TFileType::SecondaryIndex ||
           type == TFileType::SecondaryIndexG;
}

std::vector<std::uint8_t> BuildHeader(const TTableHeader& h,
                                      const std::vector<std::uint16_t>& fieldNumbers,
                                      const std::string& indexName) {
    const bool tree = IsIndexTreeFile(h.FileType);
    const bool extended = h.FileVersionId >= 5 && !tree;
    const std::size_t n = h.Fields.size();
    const std::size_t nameLength = h.FileVersionId >= 12 ? 261 : 79;
    std::size_t size = (extended ? 0x78 : 0x58) + 2 * n + 4 + (tree ? 0 : 4 * n) + nameLength;
    if (!tree) {
        for (const TFieldDesc& f : h.Fields)
            size += f.Name.size() + 1;
        size += 2 * n + h.SortOrderName.size() + 1 + (indexName.empty() ? 0 : indexName.size() + 1);
    }
    const std::size_t headerSize = (size + 0x7FF) / 0x800 * 0x800;
    if (headerSize > 0xF800)
        RaiseEngineError(errTableFull, "Table header too large: " + h.TableName);
    std::vector<std::uint8_t> d(headerSize, 0);
    PutU16(&d[0x00], h.RecordSize);
    PutU16(&d[0x02], static_cast<std::uint16_t>(headerSize));
    d[0x04] = static_cast<std::uint8_t>(h.FileType);
    d[0x05] = static_cast<std::uint8_t>(h.BlockSize / 1024);
    PutU32(&d[0x06], h.RecordCount);
    PutU16(&d[0x0A], h.UsedBlocks);
    PutU16(&d[0x0C], h.FileBlocks);
    PutU16(&d[0x0E], h.FirstBlock);
    PutU16(&d[0x10], h.LastBlock);
    d[0x15] = h.IndexFieldNumber;
    PutU16(&d[0x1E], h.IndexRoot);
    d[0x20] = h.IndexLevels;
    PutU16(&d[0x21], static_cast<std::uint16_t>(n));
    PutU16(&d[0x23], h.KeyFieldCount);
    d[0x29] = h.SortOrder;
    d[0x2E] = h.ChangeCount;
    d[0x39] = h.FileVersionId;
    PutU16(&d[0x3A], h.FileBlocks);
    PutU32(&d[0x49], static_cast<std::uint32_t>(h.AutoInc));
    d[0x55] = h.IndexFlags;
    if (!tree) {
        // A constant mark the original engine writes in every data and .XGn
        // file, level 3 included.
        d[0x3E] = 0x1F;
        d[0x3F] = 0x0F;
    }
    std::size_t pos = 0x58;
    if (extended) {
        // Constant marks the original engine writes in files of level 4 and up.
        d[0x26] = 0xFF;
        d[0x28] = 0xFF;
        d[0x56] = 0x20;
        d[0x58] = h.FileVersionId;
        d[0x59] = 1;
        d[0x5A] = h.FileVersionId;
        d[0x5B] = 1;
        PutU32(&d[0x60], h.StampTime);
        PutU16(&d[0x64], std::max(h.NextFieldId, static_cast<std::uint16_t>(n + 1)));
        PutU16(&d[0x6A], h.CodePage);
        d[0x6C] = 1;
        d[0x6D] = 1;
        pos = 0x78;
    }
    for (const TFieldDesc& f : h.Fields) {
        d[pos++] = static_cast<std::uint8_t>(f.Type);
        d[pos++] = static_cast<std::uint8_t>(f.Type == TFieldType::BCD ? f.Decimals : f.Size);
    }
    pos += 4; // table name pointer
    if (!tree)
        pos += 4 * n; // field name pointers
    std::memcpy(&d[pos], h.TableName.data(), std::min(h.TableName.size(), nameLength - 1));
    pos += nameLength;
    if (!tree) {
        for (const TFieldDesc& f : h.Fields) {
            std::memcpy(&d[pos], f.Name.data(), f.Name.size());
            pos += f.Name.size() + 1;
        }
        for (std::size_t i = 0; i < n; ++i) {
            PutU16(&d[pos],
                   i < fieldNumbers.size() ? fieldNumbers[i] : static_cast<std::uint16_t>(i + 1));
            pos += 2;
        }
        std::memcpy(&d[pos], h.SortOrderName.data(), h.SortOrderName.size());
        pos += h.SortOrderName.size() + 1;
        std::memcpy(&d[pos], indexName.data(), indexName.size());
    }
    return d;
}

// ---- atomic files ------------------------------------------------------------

TAtomicFile::TAtomicFile(const fs::path& file) : file_(file) {
    // In a folder synced whole by its maker, a file not there yet is written
    // under its own name, as a table's new files are (TWholeWrite::Stage).
    if (plat::IsSyncDeferred(file)) {
        const int fd = ::open(file.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0644);
        if (fd >= 0) {
            temp_ = file;
            raw_ = std::make_unique<TRawFile>(file, fd);
            return;
        }
    }
    std::random_device rd;
    temp_ = file;
    temp_ += ".~" + std::to_string(rd() % 100000);
    const int fd = ::open(temp_.c_str(), O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, 0644);
    if (fd < 0)
        RaiseEngineError(errNoSuchPath, "Cannot create " + temp_.string());
    raw_ = std::make_unique<TRawFile>(temp_, fd);
}

TAtomicFile::~TAtomicFile() {
    raw_.reset();
    if (!committed_) {
        std::error_code ec;
        fs::remove(temp_, ec);
    }
}

void TAtomicFile::Commit() {
    raw_->Sync();
    raw_.reset();
    std::error_code ec;
    if (temp_ != file_)
        fs::rename(temp_, file_, ec);
    if (ec)
        RaiseEngineError(0x2402, "Cannot replace " + file_.string() + ": " + ec.message());
    committed_ = true;
}

// ---- data and index files ------------------------------------------------------

void PutBlockHead(std::uint8_t* block, std::uint16_t next, std::uint16_t prev, std::size_t count,
                  std::uint16_t recordSize) {
    PutU16(block, next);
    PutU16(block + 2, prev);
    PutU16(block + 4, static_cast<std::uint16_t>((static_cast<int>(count) - 1) * recordSize));
}

void StartDataBlock(std::vector<std::uint8_t>& block, std::uint16_t next, std::uint16_t prev,
                    std::size_t count, std::uint16_t recordSize) {
    std::fill(block.begin(), block.end(), 0);
    PutBlockHead(block.data(), next, prev, count, recordSize);
}

TBlockWriter::TBlockWriter(TRawFile& out, std::size_t headerSize, std::size_t blockSize,
                           std::size_t mostBlocks)
    : out_(out), headerSize_(headerSize), blockSize_(blockSize),
      roomBlocks_(
          std::min(std::max<std::size_t>((std::size_t{1} << 20) / blockSize, 1), mostBlocks)),
      room_(std::make_unique_for_overwrite<std::uint8_t[]>(roomBlocks_ * blockSize)) {}

std::uint8_t* TBlockWriter::Next() {
    if (Full())
        WriteRun();
    return room_.get() + gathered_++ * blockSize_;
}

void TBlockWriter::WriteRun() {
    out_.WriteAt(static_cast<std::int64_t>(headerSize_ + written_ * blockSize_), room_.get(),
                 gathered_ * blockSize_);
    written_ += gathered_;
    gathered_ = 0;
}

void TBlockWriter::Finish(const std::vector<std::uint8_t>& head) {
    if (written_ > 0 || gathered_ == 0) {
        if (gathered_ > 0)
            WriteRun();
        out_.WriteAt(0, head.data(), head.size());
        return;
    }
    const iovec pieces[] = {{const_cast<std::uint8_t*>(head.data()), head.size()},
                            {room_.get(), gathered_ * blockSize_}};
    out_.WriteAt(0, pieces);
    written_ = gathered_;
    gathered_ = 0;
}

std::vector<TBlockRun> WriteDataFile(TWholeWrite& write, const fs::path& file, TTableHeader& h,
                                     std::size_t records, const TRecordFill& fill,
                                     const std::vector<std::uint16_t>& fieldNumbers,
                                     const std::string& indexName) {
    const std::size_t perBlock = (h.BlockSize - 6) / h.RecordSize;
    const std::size_t blockCount = (records + perBlock - 1) / perBlock;
    if (blockCount > 65535)
        RaiseEngineError(errTableFull, "Table is full: " + file.string());
    std::vector<TBlockRun> blocks;
    blocks.reserve(blockCount);
    for (std::size_t b = 0; b < blockCount; ++b)
        blocks.push_back(
            {b * perBlock, static_cast<std::uint16_t>(std::min(perBlock, records - b * perBlock))});
    h.RecordCount = static_cast<std::uint32_t>(records);
    h.UsedBlocks = static_cast<std::uint16_t>(blockCount);
    h.FileBlocks = static_cast<std::uint16_t>(blockCount);
    h.FirstBlock = blockCount ? 1 : 0;
    h.LastBlock = static_cast<std::uint16_t>(blockCount);

    std::vector<std::uint8_t> head = BuildHeader(h, fieldNumbers, indexName);
    h.HeaderSize = static_cast<std::uint16_t>(head.size());
    // Only the room after a block's records is cleared; the records fill the rest.
    TBlockWriter out(write.Stage(file, static_cast<std::int64_t>(head.size())), head.size(),
                     h.BlockSize, blockCount);
    for (std::size_t b = 0; b < blockCount; ++b) {
        std::uint8_t* block = out.Next();
        const std::size_t count = blocks[b].Count;
        PutBlockHead(block, b + 1 < blockCount ? static_cast<std::uint16_t>(b + 2) : 0,
                     static_cast<std::uint16_t>(b), count, h.RecordSize);
        fill(blocks[b].First, count, block + 6);
        const std::size_t used = 6 + count * h.RecordSize;
        std::memset(block + used, 0, h.BlockSize - used);
    }
    out.Finish(head);
    return blocks;
}

std::vector<TBlockRun> WriteDataFile(TWholeWrite& write, const fs::path& file, TTableHeader& h,
                                     const std::vector<const std::uint8_t*>& records,
                                     const std::vector<std::uint16_t>& fieldNumbers,
                                     const std::string& indexName) {
    const std::size_t size = h.RecordSize;
    return WriteDataFile(
        write, file, h, records.size(),
        [&](std::size_t first, std::size_t count, std::uint8_t* out) {
            for (std::size_t r = 0; r < count; ++r)
                std::memcpy(out + r * size, records[first + r], size);
        },
        fieldNumbers, indexName);
}

std::vector<std::uint8_t> WriteIndexFile(TWholeWrite& write, const fs::path& file,
                                         const TTableHeader& dataHeader, TFileType type,
                                         int keyFieldCount,
                                         const std::vector<const std::uint8_t*>& records,
                                         const std::vector<TBlockRun>& blocks) {
    std::vector<TIndexLeaf> leaves;
    leaves.reserve(blocks.size());
    for (std::size_t b = 0; b < blocks.size(); ++b)
        leaves.push_back(
            {records[blocks[b].First], static_cast<std::uint16_t>(b + 1), blocks[b].Count});
    return WriteIndexFile(write, file, dataHeader, type, keyFieldCount, leaves);
}

std::vector<std::uint8_t> WriteIndexFile(TWholeWrite& write, const fs::path& file,
                                         const TTableHeader& dataHeader, TFileType type,
                                         int keyFieldCount, const std::vector<TIndexLeaf>& leaves) {
    std::vector<std::uint8_t> image =
        BuildIndexImage(file.filename().string(), dataHeader, type, keyFieldCount, leaves);
    write.Stage(file, static_cast<std::int64_t>(image.size()))
        .WriteAt(0, image.data(), image.size());
    return image;
}

namespace {

// The header of an index file (.PX, .YGn) named fileName over the blocks of
// a data file whose header is dataHeader, its counts not set.
TTableHeader IndexFileHeader(const std::string& fileName, const TTableHeader& dataHeader,
                             TFileType type, int keyFieldCount) {
    TTableHeader h;
    h.FileType = type;
    h.BlockSize = dataHeader.BlockSize;
    h.FileVersionId = dataHeader.FileVersionId;
    h.SortOrder = dataHeader.SortOrder;
    h.TableName = fileName;
    std::uint16_t keySize = 0;
    for (int i = 0; i < keyFieldCount; ++i) {
        TFieldDesc f = dataHeader.Fields[static_cast<std::size_t>(i)];
        f.Name.clear();
        keySize = static_cast<std::uint16_t>(keySize + f.Size);
        h.Fields.push_back(f);
    }
    h.RecordSize = static_cast<std::uint16_t>(keySize + 6);
    return h;
}

// The blocks of each level of an index over leaves entries, perBlock to a
// block, from the leaves up to the root, which holds the level below it
// whole; none for no entries.
std::vector<std::size_t> IndexLevelBlocks(std::size_t leaves, std::size_t perBlock) {
    std::vector<std::size_t> blocks;
    for (std::size_t entries = leaves; entries > 0;) {
        blocks.push_back((entries + perBlock - 1) / perBlock);
        if (blocks.back() == 1)
            break;
        entries = blocks.back();
    }
    return blocks;
}

// Sets the counts of h for an index file of entries entries (of every
// level) in blocks blocks over levels levels. The root is the file's first
// block and heads the chain of every block: the root, then each level below
// it in key order, the leaves last. An index of no entries has no block and
// no level.
void SetIndexCounts(TTableHeader& h, std::size_t entries, std::size_t blocks, std::uint8_t levels) {
    h.RecordCount = static_cast<std::uint32_t>(entries);
    h.UsedBlocks = static_cast<std::uint16_t>(blocks);
    h.FileBlocks = h.UsedBlocks;
    h.FirstBlock = blocks ? 1 : 0;
    h.LastBlock = h.UsedBlocks;
    h.IndexRoot = 1;
    h.IndexLevels = levels;
}

// The count an index entry holds of the records under it.
std::int16_t StoredCount(std::uint32_t count) {
    return static_cast<std::int16_t>(std::min<std::uint32_t>(count, 32767));
}

} // namespace

std::vector<std::uint8_t> BuildIndexImage(const std::string& fileName,
                                          const TTableHeader& dataHeader, TFileType type,
                                          int keyFieldCount, const std::vector<TIndexLeaf>& leaves,
                                          TIndexLevels* kept) {
    using TEntry = TIndexLeaf;
    TTableHeader h = IndexFileHeader(fileName, dataHeader, type, keyFieldCount);
    const std::size_t keySize = h.RecordSize - 6u;
    const std::size_t perBlock = (h.BlockSize - 6) / h.RecordSize;

    // Level 1: one entry per data block; each further level one entry per
    // block of the level below, until one block holds them all. The blocks
    // go in file order from the root down, level by level, each level's in
    // key order, and are chained in that order: levelStart[l] is the first
    // block (from 0) of level l (0: the leaves, n: uppers[n - 1]).
    const std::vector<std::size_t> levelBlocks = IndexLevelBlocks(leaves.size(), perBlock);
    const std::size_t levels = levelBlocks.size();
    std::vector<std::size_t> levelStart(levels, 0);
    std::size_t blockCount = 0;
    for (std::size_t l = levels; l-- > 0;) {
        levelStart[l] = blockCount;
        blockCount += levelBlocks[l];
    }
    if (blockCount > 65535)
        RaiseEngineError(errTableFull, "Index is full: " + fileName);
    std::vector<std::vector<TEntry>> uppers;
    const auto levelOf = [&](std::size_t l) -> const std::vector<TEntry>& {
        return l == 0 ? leaves : uppers[l - 1];
    };
    std::size_t entries = leaves.size();
    for (std::size_t l = 0; l + 1 < levels; ++l) {
        const std::vector<TEntry>& level = levelOf(l);
        std::vector<TEntry> upper;
        upper.reserve(levelBlocks[l]);
        for (std::size_t k = 0; k < levelBlocks[l]; ++k) {
            const std::size_t first = k * perBlock;
            const std::size_t last = std::min(level.size(), first + perBlock);
            std::uint32_t total = 0;
            for (std::size_t e = first; e < last; ++e)
                total += level[e].Count;
            upper.push_back(
                {level[first].Key, static_cast<std::uint16_t>(levelStart[l] + k + 1), total});
        }
        entries += upper.size();
        uppers.push_back(std::move(upper));
    }
    SetIndexCounts(h, entries, blockCount, static_cast<std::uint8_t>(levels));

    std::vector<std::uint8_t> image = BuildHeader(h, {}, {});
    const std::size_t headSize = image.size();
    image.resize(headSize + blockCount * h.BlockSize, 0);
    for (std::size_t l = 0; l < levels; ++l) {
        const std::vector<TEntry>& level = levelOf(l);
        for (std::size_t k = 0; k < levelBlocks[l]; ++k) {
            const std::size_t b = levelStart[l] + k;
            const std::size_t first = k * perBlock;
            const std::size_t count = std::min(level.size(), first + perBlock) - first;
            std::uint8_t* block = &image[headSize + b * h.BlockSize];
            PutBlockHead(block, b + 1 < blockCount ? static_cast<std::uint16_t>(b + 2) : 0,
                         static_cast<std::uint16_t>(b), count, h.RecordSize);
            for (std::size_t i = 0; i < count; ++i) {
                const TEntry& entry = level[first + i];
                std::uint8_t* e = &block[6 + i * h.RecordSize];
                std::memcpy(e, entry.Key, keySize);
                EncodeShort(e + keySize, static_cast<std::int16_t>(entry.Block));
                EncodeShort(e + keySize + 2, StoredCount(entry.Count));
                EncodeShort(e + keySize + 4, 0);
            }
        }
    }
    if (kept) {
        kept->Known = true;
        kept->RecordSize = h.RecordSize;
        kept->BlockSize = h.BlockSize;
        kept->HeadSize = headSize;
        kept->LevelStart = std::move(levelStart);
        kept->Counts.assign(levels, {});
        for (std::size_t l = 0; l < levels; ++l) {
            const std::vector<TEntry>& level = levelOf(l);
            std::vector<std::uint32_t>& counts = kept->Counts[l];
            counts.resize(level.size());
            for (std::size_t i = 0; i < level.size(); ++i)
                counts[i] = level[i].Count;
        }
        kept->LeafOf.clear();
        for (std::size_t i = 0; i < leaves.size(); ++i) {
            const std::size_t n = leaves[i].Block;
            if (kept->LeafOf.size() < n)
                kept->LeafOf.resize(std::max(n, leaves.size()), 0);
            kept->LeafOf[n - 1] = static_cast<std::uint32_t>(i);
        }
    }
    return image;
}

bool SetIndexLeaves(std::vector<std::uint8_t>& image, TIndexLevels& kept,
                    const std::string& fileName, const TTableHeader& dataHeader, TFileType type,
                    int keyFieldCount, const std::vector<TIndexLeaf>& leaves,
                    std::vector<std::uint16_t>& changed) {
    changed.clear();
    if (!kept.Known || kept.Counts.empty())
        return false;
    // The header as a whole build would make it now: the same leaves in the
    // same blocks leave it as it is, unless the file's name or the key did
    // change.
    TTableHeader h = IndexFileHeader(fileName, dataHeader, type, keyFieldCount);
    if (h.RecordSize != kept.RecordSize || h.BlockSize != kept.BlockSize)
        return false;
    const std::size_t perBlock = (kept.BlockSize - 6u) / kept.RecordSize;
    std::size_t blocks = 0;
    for (const std::size_t n : IndexLevelBlocks(kept.Counts[0].size(), perBlock))
        blocks += n;
    std::size_t entries = 0;
    for (const std::vector<std::uint32_t>& level : kept.Counts)
        entries += level.size();
    SetIndexCounts(h, entries, blocks, static_cast<std::uint8_t>(kept.Counts.size()));
    const std::vector<std::uint8_t> head = BuildHeader(h, {}, {});
    if (head.size() != kept.HeadSize || image.size() != kept.HeadSize + blocks * kept.BlockSize ||
        std::memcmp(head.data(), image.data(), head.size()) != 0)
        return false;
    for (const TIndexLeaf& leaf : leaves)
        if (leaf.Block == 0 || leaf.Block > kept.LeafOf.size())
            return false;

    const std::size_t keySize = kept.RecordSize - 6u;
    for (const TIndexLeaf& leaf : leaves) {
        std::size_t i = kept.LeafOf[leaf.Block - 1u];
        const std::int64_t delta =
            static_cast<std::int64_t>(leaf.Count) - static_cast<std::int64_t>(kept.Counts[0][i]);
        // The entry of the leaf, then each entry above it: one takes its
        // key from the first entry of the block it stands for.
        const std::uint8_t* key = leaf.Key;
        for (std::size_t l = 0; l < kept.Counts.size() && (key || delta != 0); ++l) {
            std::uint32_t& count = kept.Counts[l][i];
            count = static_cast<std::uint32_t>(count + delta);
            const std::size_t b = kept.LevelStart[l] + i / perBlock;
            std::uint8_t* e =
                &image[kept.HeadSize + b * kept.BlockSize + 6 + (i % perBlock) * kept.RecordSize];
            bool differs = false;
            if (key && std::memcmp(e, key, keySize) != 0) {
                std::memcpy(e, key, keySize);
                differs = true;
            }
            std::uint8_t stored[2];
            EncodeShort(stored, StoredCount(count));
            if (std::memcmp(e + keySize + 2, stored, 2) != 0) {
                std::memcpy(e + keySize + 2, stored, 2);
                differs = true;
            }
            if (differs)
                changed.push_back(static_cast<std::uint16_t>(b + 1));
            key = differs && i % perBlock == 0 ? e : nullptr;
            i /= perBlock;
        }
    }
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    return true;
}

// ---- blob file -------------------------------------------------------------------

void SetInlineBlob(std::uint8_t* field, std::uint16_t fieldSize, std::string_view data) {
    const std::uint16_t leader = static_cast<std::uint16_t>(fieldSize - 10);
    std::memset(field, 0, fieldSize);
    std::memcpy(field, data.data(), std::min<std::size_t>(leader, data.size()));
    PutU32(field + leader + 4, static_cast<std::uint32_t>(data.size()));
}

void StoreBlobs(const fs::path& file, std::vector<TBlobWrite>& blobs) {
    constexpr std::size_t kBlock = 4096;
    constexpr std::size_t kSlots = 64;
    constexpr std::size_t kFirstParagraph = (12 + kSlots * 5 + 15) / 16; // 21
    constexpr std::size_t kThreshold = 2048; // the sub-allocation threshold of the header
    bool external = false;
    for (const TBlobWrite& b : blobs)
        if (b.Data->size() > static_cast<std::size_t>(b.FieldSize - 10))
            external = true;
    std::error_code ec;
    const bool exists = fs::exists(file, ec);
    if (!external && exists) {
        for (TBlobWrite& b : blobs)
            SetInlineBlob(b.Field, b.FieldSize, *b.Data);
        return;
    }
    if (!exists) {
        int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            RaiseEngineError(errNoSuchPath, "Cannot create " + file.string());
        ::close(fd);
    }
    TRawFile out(file, true);
    std::int64_t next = out.Size();
    next = (next + static_cast<std::int64_t>(kBlock) - 1) / static_cast<std::int64_t>(kBlock) *
           static_cast<std::int64_t>(kBlock);
    std::vector<std::uint8_t> block(kBlock, 0);
    if (next == 0) {
        // Block 0: the file header, with the counts and marks the original
        // engine puts in every blob file it creates.
        PutU16(&block[1], 1);
        PutU16(&block[3], 1);
        PutU32(&block[5], 0x00027382);
        block[9] = 0x29;
        PutU16(&block[0x0B], 0x1000);
        PutU16(&block[0x0D], 0x1000);
        block[0x10] = 0x10;
        PutU16(&block[0x11], static_cast<std::uint16_t>(kSlots));
        PutU16(&block[0x13], static_cast<std::uint16_t>(kThreshold));
        // The room of the list of blocks with free space that follows from
        // 0x38, in entries of 6 bytes; ours lists none.
        PutU16(&block[0x29], static_cast<std::uint16_t>((kBlock - 0x38) / 6));
        out.WriteAt(0, block.data(), kBlock);
        next = kBlock;
    }

    std::vector<std::uint8_t> shared; // the shared block being filled
    std::size_t sharedSlots = 0, sharedParagraph = kFirstParagraph;
    std::int64_t sharedPos = 0;
    auto flushShared = [&] {
        if (sharedSlots) {
            out.WriteAt(sharedPos, shared.data(), kBlock);
            sharedSlots = 0;
        }
    };
    for (TBlobWrite& b : blobs) {
        const std::string& data = *b.Data;
        const std::uint16_t leader = static_cast<std::uint16_t>(b.FieldSize - 10);
        SetInlineBlob(b.Field, b.FieldSize, data);
        if (data.size() <= leader)
            continue;
        if (next > 0xFFFFFF00ll - 0x100000)
            RaiseEngineError(errTableFull, "Blob file is full: " + file.string());
        std::uint8_t* ref = b.Field + leader;
        PutU16(ref + 8, 1); // modification number
        // A blob shares a block when it takes fewer paragraphs than the
        // threshold: the original engine gives blobs of 2,046 bytes and more
        // blocks of their own, and shares none above 2,027 bytes.
        const std::size_t paragraphs = (data.size() + 15) / 16;
        if (paragraphs >= kThreshold / 16) {
            const std::size_t blocks = (9 + data.size() + kBlock - 1) / kBlock;
            if (blocks > 0xFFFF)
                RaiseEngineError(errTableFull, "Blob too large for " + file.string());
            std::vector<std::uint8_t> big(blocks * kBlock, 0);
            big[0] = 2;
            PutU16(&big[1], static_cast<std::uint16_t>(blocks));
            PutU32(&big[3], static_cast<std::uint32_t>(data.size()));
            PutU16(&big[7], 1);
            std::memcpy(&big[9], data.data(), data.size());
            out.WriteAt(next, big.data(), big.size());
            PutU32(ref, static_cast<std::uint32_t>(next) | 0xFF);
            next += static_cast<std::int64_t>(big.size());
            continue;
        }
        if (sharedSlots == kSlots || sharedParagraph + paragraphs > kBlock / 16)
            flushShared();
        if (sharedSlots == 0) {
            shared.assign(kBlock, 0);
            shared[0] = 3;
            PutU16(&shared[1], 1);
            sharedPos = next;
            next += kBlock;
            sharedParagraph = kFirstParagraph;
        }
        // Slots are handed out from the last one down, as the original engine does.
        const std::size_t slot = kSlots - 1 - sharedSlots;
        std::uint8_t* entry = &shared[12 + slot * 5];
        entry[0] = static_cast<std::uint8_t>(sharedParagraph);
        entry[1] = static_cast<std::uint8_t>(paragraphs);
        PutU16(entry + 2, 1);
        entry[4] = static_cast<std::uint8_t>(data.size() % 16 == 0 ? 16 : data.size() % 16);
        std::memcpy(&shared[sharedParagraph * 16], data.data(), data.size());
        PutU32(ref, static_cast<std::uint32_t>(sharedPos) | static_cast<std::uint32_t>(slot));
        sharedParagraph += paragraphs;
        ++sharedSlots;
    }
    flushShared();
    out.Sync();
}

} // namespace pdx
