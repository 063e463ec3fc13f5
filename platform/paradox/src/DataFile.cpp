#include "BcdText.h"
#include "FileStamp.h"
#include "RunRead.h"
#include <pdx/DataFile.h>
#include <pdx/Errors.h>
#include <plat/DeferredSync.h>
#include <plat/FailedWrites.h>
#include <plat/FileFaults.h>
#include <plat/Files.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace pdx {

namespace fs = std::filesystem;

// ---- TRawFile -----------------------------------------------------------

static std::uint16_t MissingCode(const fs::path& fileName) {
    std::error_code ec;
    fs::path folder = fileName.parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec))
        return errNoSuchPath;
    return errNoSuchFile;
}

TRawFile::TRawFile(const fs::path& fileName, bool writable) : fileName_(fileName) {
    fd_ = ::open(fileName.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd_ < 0) {
        int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            RaiseEngineError(MissingCode(fileName), "File or path not found: " + fileName.string());
        if (err == EACCES || err == EROFS)
            RaiseEngineError(0x2904, "Access denied: " + fileName.string());
        RaiseEngineError(errOSError,
                         "Cannot open " + fileName.string() + ": " + std::strerror(err));
    }
}

TRawFile::~TRawFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Whether a read moved bytes: not when a signal cut it off before any came,
// to be asked again; an error, or the file's end before all was read, raises.
static bool ReadMoved(ssize_t n, const fs::path& file) {
    if (n < 0 && errno == EINTR)
        return false;
    if (n < 0)
        RaiseEngineError(0x2401, "Read error in " + file.string() + ": " + std::strerror(errno));
    if (n == 0)
        RaiseCorrupt(file.string(), "unexpected end of file");
    return true;
}

void TRawFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count) const {
    auto* out = static_cast<char*>(buffer);
    while (count > 0) {
        const ssize_t n = ::pread(fd_, out, count, offset);
        if (!ReadMoved(n, fileName_))
            continue;
        out += n;
        offset += n;
        count -= static_cast<std::size_t>(n);
    }
}

// Steps over the first bytes of parts, from parts[first] on, that a call
// moved: first ends at the first part with bytes left.
static void PassParts(std::vector<iovec>& parts, std::size_t& first, std::size_t bytes) {
    while (first < parts.size() && (bytes > 0 || parts[first].iov_len == 0)) {
        iovec& part = parts[first];
        const std::size_t taken = std::min(bytes, part.iov_len);
        part.iov_base = static_cast<std::uint8_t*>(part.iov_base) + taken;
        part.iov_len -= taken;
        bytes -= taken;
        if (part.iov_len == 0)
            ++first;
    }
}

void TRawFile::ReadAt(std::int64_t offset, std::span<const iovec> pieces) const {
    std::vector<iovec> rest(pieces.begin(), pieces.end());
    std::size_t first = 0;
    PassParts(rest, first, 0);
    while (first < rest.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(rest.size() - first, IOV_MAX));
        const ssize_t n = ::preadv(fd_, &rest[first], count, offset);
        if (!ReadMoved(n, fileName_))
            continue;
        offset += n;
        PassParts(rest, first, static_cast<std::size_t>(n));
    }
}

void TRawFile::WriteAt(std::int64_t offset, const void* buffer, std::size_t count) {
    const iovec piece{const_cast<void*>(buffer), count};
    WriteAt(offset, std::span<const iovec>(&piece, 1));
}

void TRawFile::WriteAt(std::int64_t offset, std::span<const iovec> pieces) {
    std::vector<iovec> rest(pieces.begin(), pieces.end());
    std::size_t first = 0;
    PassParts(rest, first, 0);
    while (first < rest.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(rest.size() - first, IOV_MAX));
        const ssize_t n = plat::InjectedFileFault(plat::TFileStep::Write, fileName_) != 0
                              ? -1
                              : ::pwritev(fd_, &rest[first], count, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            plat::NoteFailedWrite(fileName_, error);
            RaiseEngineError(0x2402,
                             "Write error in " + fileName_.string() + ": " + std::strerror(error));
        }
        offset += n;
        PassParts(rest, first, static_cast<std::size_t>(n));
    }
}

std::int64_t TRawFile::Size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        RaiseEngineError(errOSError, "Cannot stat " + fileName_.string());
    return st.st_size;
}

// Some FAT drivers refuse to resize a file but to make it shorter (EPERM):
// there a file already of the size is left so, and a longer one grows by
// writing the zeros a resize would put there.
void TRawFile::Truncate(std::int64_t size) {
    const bool faulted = plat::InjectedFileFault(plat::TFileStep::Write, fileName_) != 0;
    if (!faulted && ::ftruncate(fd_, size) == 0)
        return;
    const int error = errno;
    if (!faulted && error == EPERM && Size() <= size) {
        const std::vector<std::uint8_t> zeros(64 * 1024);
        for (std::int64_t at = Size(); at < size;) {
            const auto count = static_cast<std::size_t>(
                std::min<std::int64_t>(size - at, static_cast<std::int64_t>(zeros.size())));
            WriteAt(at, zeros.data(), count);
            at += static_cast<std::int64_t>(count);
        }
        return;
    }
    plat::NoteFailedWrite(fileName_, error);
    RaiseEngineError(0x2402, "Cannot resize " + fileName_.string() + ": " + std::strerror(error));
}

void TRawFile::Sync() {
    if (plat::DeferFileSync(fd_, fileName_))
        return;
    if (::fsync(fd_) != 0) {
        plat::NoteFailedWrite(fileName_, errno);
        RaiseEngineError(0x2402,
                         "Cannot flush " + fileName_.string() + ": " + std::strerror(errno));
    }
}

// ---- header -----------------------------------------------------------------

static bool HasExtendedHeader(TFileType type, std::uint8_t versionId) {
    if (versionId < 5)
        return false;
    return type != TFileType::PrimaryIndex && type != TFileType::SecondaryIndex &&
           type != TFileType::SecondaryIndexG;
}

static bool HasFieldNames(TFileType type) {
    return type != TFileType::PrimaryIndex && type != TFileType::SecondaryIndex &&
           type != TFileType::SecondaryIndexG;
}

TTableHeader ParseHeader(const std::uint8_t* d, std::size_t length, std::int64_t fileSize,
                         const std::string& fileName) {
    auto corrupt = [&](const std::string& what) { RaiseCorrupt(fileName, what, errHeaderCorrupt); };
    if (length < 0x58)
        corrupt("header too short");
    TTableHeader h;
    h.RecordSize = GetU16(d + 0x00);
    h.HeaderSize = GetU16(d + 0x02);
    std::uint8_t fileType = d[0x04];
    if (fileType > 8)
        corrupt("unknown file type");
    h.FileType = static_cast<TFileType>(fileType);
    std::uint8_t maxTableSize = d[0x05];
    if (maxTableSize < 1 || maxTableSize > 32)
        corrupt("invalid block size");
    h.BlockSize = maxTableSize * 1024u;
    h.RecordCount = GetU32(d + 0x06);
    h.UsedBlocks = GetU16(d + 0x0A);
    h.FileBlocks = GetU16(d + 0x0C);
    h.FirstBlock = GetU16(d + 0x0E);
    h.LastBlock = GetU16(d + 0x10);
    h.IndexFieldNumber = d[0x15];
    h.IndexFlags = d[0x55];
    h.IndexRoot = GetU16(d + 0x1E);
    h.IndexLevels = d[0x20];
    std::uint16_t numFields = GetU16(d + 0x21);
    h.KeyFieldCount = GetU16(d + 0x23);
    h.SortOrder = d[0x29];
    h.ChangeCount = d[0x2E];
    h.WriteProtected = d[0x38];
    h.FileVersionId = d[0x39];
    h.AutoInc = static_cast<std::int32_t>(GetU32(d + 0x49));
    if (h.FileVersionId < 3 || h.FileVersionId > 12)
        corrupt("unknown file version");
    if (h.HeaderSize < 0x58 || h.HeaderSize > length || h.HeaderSize > fileSize)
        corrupt("invalid header size");
    if (h.RecordSize == 0 || h.RecordSize > h.BlockSize - 6)
        corrupt("invalid record size");
    if (numFields == 0 || numFields > 1024)
        corrupt("invalid field count");
    if (h.KeyFieldCount > numFields)
        corrupt("invalid key field count");

    bool extended = HasExtendedHeader(h.FileType, h.FileVersionId);
    std::size_t pos = 0x58;
    if (extended) {
        if (h.HeaderSize < 0x78)
            corrupt("header too short");
        h.Encryption = GetU32(d + 0x5C);
        h.StampTime = GetU32(d + 0x60);
        h.NextFieldId = GetU16(d + 0x64);
        h.CodePage = GetU16(d + 0x6A);
        pos = 0x78;
    } else {
        h.Encryption = GetU32(d + 0x25);
    }
    // Field types and sizes.
    if (pos + 2u * numFields > h.HeaderSize)
        corrupt("field descriptors past the header");
    std::uint32_t offset = 0;
    h.Fields.resize(numFields);
    for (std::uint16_t i = 0; i < numFields; ++i) {
        std::uint8_t type = d[pos + 2 * i];
        std::uint8_t size = d[pos + 2 * i + 1];
        if (!IsKnownFieldType(type))
            corrupt("unknown field type " + std::to_string(type));
        TFieldDesc& f = h.Fields[i];
        f.Type = static_cast<TFieldType>(type);
        f.Decimals = 0;
        if (f.Type == TFieldType::BCD) {
            f.Decimals = size;
            f.Size = 17;
            if (size > 32)
                corrupt("invalid BCD field");
        } else {
            f.Size = size;
        }
        // Values are decoded by their type's width, so a number field of
        // another size would be read past its record.
        const std::uint16_t fixed = FixedFieldSize(f.Type);
        if (f.Size == 0 || (IsBlobType(f.Type) && f.Size < 10) || (fixed != 0 && f.Size != fixed))
            corrupt("invalid field size");
        f.Offset = offset;
        offset += f.Size;
    }
    // Index-tree files follow each key with block number, count and a spare word.
    const bool tree = !HasFieldNames(h.FileType);
    if (offset + (tree ? 6u : 0u) != h.RecordSize)
        corrupt("field sizes do not add up to the record size");
    pos += 2u * numFields;

    // The table name follows a pointer; data and secondary-index files then
    // hold one pointer per field and, after the name, the field names.
    pos += 4;
    if (HasFieldNames(h.FileType))
        pos += 4u * numFields;
    std::size_t nameLength = h.FileVersionId >= 12 ? 261 : 79;
    if (pos + nameLength > h.HeaderSize)
        corrupt("table name past the header");
    h.TableName.assign(reinterpret_cast<const char*>(d + pos),
                       strnlen(reinterpret_cast<const char*>(d + pos), nameLength));
    pos += nameLength;
    if (HasFieldNames(h.FileType)) {
        for (std::uint16_t i = 0; i < numFields; ++i) {
            const void* nul =
                pos < h.HeaderSize ? std::memchr(d + pos, 0, h.HeaderSize - pos) : nullptr;
            if (!nul)
                corrupt("field names past the header");
            std::size_t n =
                static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - (d + pos));
            h.Fields[i].Name.assign(reinterpret_cast<const char*>(d + pos), n);
            pos += n + 1;
        }
        // Field numbers, then the sort order's name (newer levels only).
        if (pos + 2u * numFields <= h.HeaderSize) {
            h.FieldNumbers.resize(numFields);
            for (std::uint16_t i = 0; i < numFields; ++i)
                h.FieldNumbers[i] = GetU16(d + pos + 2u * i);
        }
        pos += 2u * numFields;
        if (pos < h.HeaderSize) {
            std::size_t n = strnlen(reinterpret_cast<const char*>(d + pos), h.HeaderSize - pos);
            if (n < h.HeaderSize - pos) {
                h.SortOrderName.assign(reinterpret_cast<const char*>(d + pos), n);
                pos += n + 1;
                std::size_t m = pos < h.HeaderSize ? strnlen(reinterpret_cast<const char*>(d + pos),
                                                             h.HeaderSize - pos)
                                                   : 0;
                if (m > 0 && m < h.HeaderSize - pos)
                    h.IndexName.assign(reinterpret_cast<const char*>(d + pos), m);
            }
        }
    }
    return h;
}

int BlockRecordCount(const std::uint8_t* blockHeader, std::uint16_t recordSize,
                     std::uint32_t blockSize) {
    int addDataSize = GetI16(blockHeader + 4);
    if (addDataSize < 0)
        return addDataSize == -static_cast<int>(recordSize) ? 0 : -1;
    if (addDataSize % recordSize != 0)
        return -1;
    int count = addDataSize / recordSize + 1;
    if (6u + static_cast<std::uint32_t>(count) * recordSize > blockSize)
        return -1;
    return count;
}

// ---- TDataFile ----------------------------------------------------------------

static std::atomic<std::int64_t> stampRounding{0};

void RoundFileStamps(std::int64_t nanoseconds) {
    stampRounding = nanoseconds;
}

std::int64_t FileStampRounding() {
    return stampRounding.load(std::memory_order_relaxed);
}

static struct stat FileStatus(const TRawFile& file) {
    struct stat st {};
    if (::fstat(file.Handle(), &st) != 0)
        RaiseEngineError(errOSError, "Cannot stat " + file.FileName().string());
    return st;
}

// The header of the file name whose first held bytes are start, its size
// fileSize. Where they do not hold it, the file's first bytes are read
// from file with room for most headers, so that one read takes the header
// whole; a longer one is read again whole.
static TTableHeader HeaderOf(const std::string& name, const TRawFile* file, std::int64_t fileSize,
                             const std::uint8_t* start, std::size_t held) {
    if (fileSize < 0x58)
        RaiseCorrupt(name, "file too short for a header", errHeaderCorrupt);
    constexpr std::int64_t kHeadRead = 4096;
    std::vector<std::uint8_t> head;
    if (held < 4) {
        head.resize(static_cast<std::size_t>(std::min(fileSize, kHeadRead)));
        file->ReadAt(0, head.data(), head.size());
        start = head.data();
        held = head.size();
    }
    // The header size is only known after its first bytes.
    const std::size_t headerSize = GetU16(start + 2);
    if (headerSize < 0x58 || static_cast<std::int64_t>(headerSize) > fileSize)
        RaiseCorrupt(name, "invalid header size", errHeaderCorrupt);
    if (held >= headerSize)
        return ParseHeader(start, headerSize, fileSize, name);
    head.resize(headerSize);
    file->ReadAt(0, head.data(), head.size());
    return ParseHeader(head.data(), head.size(), fileSize, name);
}

static TTableHeader ReadHeaderOf(const TRawFile& file, std::int64_t fileSize,
                                 const std::uint8_t* start = nullptr, std::size_t held = 0) {
    return HeaderOf(file.FileName().native(), &file, fileSize, start, held);
}

TTableHeader ReadHeader(const fs::path& fileName) {
    TRawFile file(fileName, false);
    return ReadHeaderOf(file, file.Size());
}

TDataFile::TDataFile(const fs::path& fileName)
    : TDataFile(std::make_unique<TRawFile>(fileName, false)) {}

TDataFile::TDataFile(std::unique_ptr<TRawFile> file) : file_(std::move(file)) {
    ReadHead();
    WalkChain();
}

TDataFile::TDataFile(const fs::path& fileName, const std::vector<std::uint16_t>& writtenCounts)
    : file_(std::make_unique<TRawFile>(fileName, false)) {
    ReadHead();
    if (!TakeChainAsWritten(writtenCounts))
        WalkChain();
}

TDataFile::TDataFile(const fs::path& fileName, const std::vector<std::uint8_t>& bytes,
                     const TFileStamp& stamp)
    : path_(fileName), stamp_(stamp), fileSize_(static_cast<std::int64_t>(bytes.size())) {
    imageSize_ = bytes.size();
    image_ = std::make_unique_for_overwrite<std::uint8_t[]>(imageSize_);
    std::memcpy(image_.get(), bytes.data(), imageSize_);
    // The bytes hold the whole file: nothing is read.
    header_ = HeaderOf(fileName.native(), nullptr, fileSize_, image_.get(), imageSize_);
    RefuseEncrypted();
    WalkChain();
}

void TDataFile::ReadHead() {
    const fs::path& fileName = file_->FileName();
    const struct stat st = FileStatus(*file_);
    if (!S_ISREG(st.st_mode))
        RaiseEngineError(errNoSuchFile, "Not a file: " + fileName.string());
    stamp_ = FileStampOf(st);
    fileSize_ = st.st_size;
    if (fileSize_ <= kReadWholeMost) {
        imageSize_ = static_cast<std::size_t>(fileSize_);
        image_ = std::make_unique_for_overwrite<std::uint8_t[]>(imageSize_);
        file_->ReadAt(0, image_.get(), imageSize_);
    }
    header_ = ReadHeaderOf(*file_, fileSize_, image_.get(), imageSize_);
    RefuseEncrypted();
}

void TDataFile::RefuseEncrypted() const {
    if (header_.Encryption != 0)
        RaiseEngineError(errPassword, "Table is password protected: " + FileName().string());
}

// Blocks 1 to n, one after another, are the chain when the header and the
// file's size count just those blocks and their records.
bool TDataFile::TakeChainAsWritten(const std::vector<std::uint16_t>& counts) {
    const auto n = static_cast<std::uint16_t>(counts.size());
    const std::size_t perBlock = (header_.BlockSize - 6u) / header_.RecordSize;
    std::int64_t records = 0;
    for (const std::uint16_t count : counts) {
        if (count == 0 || count > perBlock)
            return false;
        records += count;
    }
    if (counts.size() > 65535 || header_.FirstBlock != (n ? 1 : 0) || header_.LastBlock != n ||
        header_.FileBlocks != n || header_.RecordCount != records ||
        fileSize_ != header_.HeaderSize + static_cast<std::int64_t>(n) * header_.BlockSize)
        return false;
    blocks_.clear();
    firstRecords_.assign(1, 0);
    for (std::uint16_t i = 0; i < n; ++i) {
        blocks_.push_back({static_cast<std::uint16_t>(i + 1), counts[i]});
        firstRecords_.push_back(firstRecords_.back() + counts[i]);
    }
    recordCount_ = records;
    return true;
}

const TRawFile& TDataFile::File() const {
    if (!file_)
        file_ = std::make_unique<TRawFile>(path_, false);
    return *file_;
}

void TDataFile::CloseFile(const fs::path& next) {
    path_ = next;
    file_.reset();
}

// The blocks a file holds: its last block may be cut short after the
// records it holds (the original engine's files are found so, and other
// readers take them), so a block counts as soon as its links are there.
static std::int64_t BlocksHeld(std::int64_t fileSize, const TTableHeader& h) {
    const std::int64_t body = fileSize - h.HeaderSize;
    if (body < 6)
        return 0;
    return (body - 6) / h.BlockSize + 1;
}

// Bytes of block number that the file holds.
static std::int64_t BlockBytesHeld(std::int64_t fileSize, const TTableHeader& h,
                                   std::uint16_t number) {
    const std::int64_t offset = h.HeaderSize + static_cast<std::int64_t>(number - 1) * h.BlockSize;
    return std::clamp<std::int64_t>(fileSize - offset, 0, h.BlockSize);
}

// Reads block number whole; a block cut short reads as zeros past the file's
// end, which its record count must not reach.
static void ReadHeldBlock(const TRawFile& file, std::int64_t fileSize, const TTableHeader& h,
                          std::uint16_t number, std::vector<std::uint8_t>& buffer) {
    buffer.assign(h.BlockSize, 0);
    const std::int64_t held = BlockBytesHeld(fileSize, h, number);
    file.ReadAt(h.HeaderSize + static_cast<std::int64_t>(number - 1) * h.BlockSize, buffer.data(),
                static_cast<std::size_t>(held));
}

bool TDataFile::IsShort() const {
    return fileSize_ <
           header_.HeaderSize + static_cast<std::int64_t>(header_.FileBlocks) * header_.BlockSize;
}

// The links of a file's blocks as its chain is walked. Small blocks come a
// window of them at a time, placed ahead in the direction the chain goes;
// the links of larger blocks are read one by one, which costs less than
// copying their blocks.
class TDataFile::TChainLinks {
public:
    TChainLinks(const TDataFile& data, std::int64_t blocks) : data_(data), blocks_(blocks) {
        constexpr std::uint32_t kWindowBlockMost = 4096;
        constexpr auto kWindowBytes = static_cast<std::size_t>(kReadWholeMost);
        if (!data.image_ && data.header_.BlockSize <= kWindowBlockMost) {
            windowMost_ = kWindowBytes / data.header_.BlockSize;
            window_ = std::make_unique_for_overwrite<std::uint8_t[]>(kWindowBytes);
        }
    }
    // The six bytes of links of block number, one of the blocks held.
    const std::uint8_t* Of(std::uint16_t number) {
        const auto offset = static_cast<std::size_t>(data_.BlockOffset(number));
        if (offset + sizeof link_ <= data_.imageSize_)
            return &data_.image_[offset];
        if (windowMost_ == 0) {
            data_.file_->ReadAt(static_cast<std::int64_t>(offset), link_, sizeof link_);
            return link_;
        }
        if (number < first_ || number >= first_ + count_)
            ReadWindow(number);
        return &window_[static_cast<std::size_t>(number - first_) * data_.header_.BlockSize];
    }

private:
    void ReadWindow(std::uint16_t number) {
        const std::int64_t back = number < first_ ? static_cast<std::int64_t>(windowMost_) - 1 : 0;
        first_ = std::max<std::int64_t>(1, number - back);
        count_ =
            std::min<std::int64_t>(static_cast<std::int64_t>(windowMost_), blocks_ - first_ + 1);
        const std::int64_t offset = data_.BlockOffset(static_cast<std::uint16_t>(first_));
        const std::int64_t bytes =
            std::min<std::int64_t>(count_ * data_.header_.BlockSize, data_.fileSize_ - offset);
        data_.file_->ReadAt(offset, window_.get(), static_cast<std::size_t>(bytes));
    }

    const TDataFile& data_;
    std::int64_t blocks_;
    std::size_t windowMost_ = 0;
    std::unique_ptr<std::uint8_t[]> window_;
    std::int64_t first_ = 0; // the blocks in the window
    std::int64_t count_ = 0;
    std::uint8_t link_[6];
};

void TDataFile::WalkChain() {
    const std::string& name = FileName().native();
    const std::int64_t limit = std::min<std::int64_t>(BlocksHeld(fileSize_, header_), 65535);
    blocks_.clear();
    // Room for the blocks the header counts, taken once.
    const auto counted =
        static_cast<std::size_t>(std::min<std::int64_t>(limit, header_.FileBlocks));
    blocks_.reserve(counted);
    firstRecords_.reserve(counted + 1);
    firstRecords_.assign(1, 0);
    recordCount_ = 0;
    if (header_.FirstBlock == 0) {
        if (header_.RecordCount != 0)
            RaiseCorrupt(name, "records without data blocks");
        return;
    }
    std::vector<bool> seen(static_cast<std::size_t>(limit) + 1, false);
    TChainLinks links(*this, limit);
    std::uint16_t number = header_.FirstBlock;
    std::uint16_t previous = 0;
    while (number != 0) {
        if (number > limit)
            RaiseCorrupt(name, "block pointer out of range");
        if (seen[number])
            RaiseCorrupt(name, "block chain loops");
        seen[number] = true;
        const std::uint8_t* link = links.Of(number);
        if (GetU16(link + 2) != previous)
            RaiseCorrupt(name, "block chain broken");
        int count = BlockRecordCount(link, header_.RecordSize, header_.BlockSize);
        if (count < 0)
            RaiseCorrupt(name, "invalid record count in block " + std::to_string(number));
        if (6 + static_cast<std::int64_t>(count) * header_.RecordSize >
            BlockBytesHeld(fileSize_, header_, number))
            RaiseCorrupt(name, "block " + std::to_string(number) + " cut short");
        blocks_.push_back({number, static_cast<std::uint16_t>(count)});
        recordCount_ += count;
        firstRecords_.push_back(static_cast<std::size_t>(recordCount_));
        previous = number;
        number = GetU16(link);
    }
    if (recordCount_ != header_.RecordCount)
        RaiseCorrupt(name, "record count does not match the data blocks");
}

void TDataFile::ReadBlock(std::uint16_t number, std::vector<std::uint8_t>& buffer) const {
    if (image_) {
        buffer.assign(header_.BlockSize, 0);
        const auto offset = static_cast<std::size_t>(BlockOffset(number));
        const std::size_t held = static_cast<std::size_t>(
            BlockBytesHeld(static_cast<std::int64_t>(imageSize_), header_, number));
        if (held > 0)
            std::memcpy(buffer.data(), &image_[offset], held);
        return;
    }
    ReadHeldBlock(File(), fileSize_, header_, number, buffer);
}

TRunRead::TRunRead(const TRawFile& file, std::size_t gapMost)
    : file_(file), gapMost_(gapMost),
      dropped_(std::make_unique_for_overwrite<std::uint8_t[]>(gapMost)) {}

void TRunRead::Add(std::int64_t offset, std::uint8_t* room, std::size_t bytes) {
    if (!parts_.empty() && (offset < end_ || static_cast<std::uint64_t>(offset - end_) > gapMost_ ||
                            parts_.size() + 2 > kPartsPerRead))
        Finish();
    if (parts_.empty()) {
        start_ = end_ = offset;
    } else if (offset > end_) {
        parts_.push_back({dropped_.get(), static_cast<std::size_t>(offset - end_)});
    } else if (static_cast<std::uint8_t*>(parts_.back().iov_base) + parts_.back().iov_len == room) {
        parts_.back().iov_len += bytes;
        end_ += static_cast<std::int64_t>(bytes);
        return;
    }
    parts_.push_back({room, bytes});
    end_ = offset + static_cast<std::int64_t>(bytes);
}

void TRunRead::Finish() {
    if (!parts_.empty())
        file_.ReadAt(start_, parts_);
    parts_.clear();
}

void TDataFile::ReadRecords(const TRecordPlace& place, std::size_t first, std::size_t count) const {
    if (count == 0)
        return;
    if (first > RowCount() || count > RowCount() - first)
        RaiseEngineError(errInvalidRequest, "Records beyond the end of " + FileName().string());
    if (image_) {
        ReadRecordsHeld(place, first, count);
        return;
    }
    const TRawFile& file = File();
    if (FileStampOf(FileStatus(file)) != stamp_)
        RaiseCorrupt(file.FileName().string(), "the file changed while it was read");
    const std::size_t rs = header_.RecordSize;
    // Each block's links, the room after its records and the records before
    // First are read with them and dropped: blocks that follow each other in
    // the file come in one read.
    TRunRead run(file, header_.BlockSize - 1u);
    std::size_t row = first;
    const std::size_t last = first + count;
    // The block holding record First.
    auto block = static_cast<std::size_t>(
        std::upper_bound(firstRecords_.begin(), firstRecords_.end(), first) -
        firstRecords_.begin() - 1);
    for (; row < last; ++block) {
        const TBlockInfo& b = blocks_[block];
        if (b.RecordCount == 0)
            continue;
        const std::size_t skip = row - firstRecords_[block];
        const std::size_t take = std::min<std::size_t>(b.RecordCount - skip, last - row);
        std::int64_t offset = BlockOffset(b.Number) + 6 + static_cast<std::int64_t>(skip * rs);
        for (std::size_t left = take; left > 0;) {
            const auto [at, fits] = place(row, left);
            const std::size_t n = std::min(fits, left);
            run.Add(offset, at, n * rs);
            offset += static_cast<std::int64_t>(n * rs);
            row += n;
            left -= n;
        }
    }
    run.Finish();
}

// The same from the file read whole: the chain walk checked that every
// block's records lie within it.
void TDataFile::ReadRecordsHeld(const TRecordPlace& place, std::size_t first,
                                std::size_t count) const {
    const std::size_t rs = header_.RecordSize;
    std::size_t row = first;
    const std::size_t last = first + count;
    auto block = static_cast<std::size_t>(
        std::upper_bound(firstRecords_.begin(), firstRecords_.end(), first) -
        firstRecords_.begin() - 1);
    for (; row < last; ++block) {
        const TBlockInfo& b = blocks_[block];
        const std::size_t skip = row - firstRecords_[block];
        const std::size_t take = std::min<std::size_t>(b.RecordCount - skip, last - row);
        const std::uint8_t* from =
            &image_[static_cast<std::size_t>(BlockOffset(b.Number)) + 6 + skip * rs];
        for (std::size_t left = take; left > 0;) {
            const auto [at, fits] = place(row, left);
            const std::size_t n = std::min(fits, left);
            std::memcpy(at, from, n * rs);
            from += n * rs;
            row += n;
            left -= n;
        }
    }
}

// ---- index trees ---------------------------------------------------------------

std::vector<TIndexEntry> ReadIndexEntries(const fs::path& fileName, TTableHeader* headerOut) {
    TRawFile file(fileName, false);
    const std::int64_t size = file.Size();
    const TTableHeader h = ReadHeaderOf(file, size);
    const std::string& name = fileName.native();
    if (h.FileType != TFileType::PrimaryIndex && h.FileType != TFileType::SecondaryIndex &&
        h.FileType != TFileType::SecondaryIndexG)
        RaiseCorrupt(name, "not an index file", errIndexCorrupt);
    const std::int64_t blocks = std::min<std::int64_t>(BlocksHeld(size, h), 65535);
    const std::size_t keySize = h.RecordSize - 6u;
    std::vector<TIndexEntry> result;
    if (h.IndexRoot == 0 || h.IndexLevels == 0)
        return result;
    if (h.IndexRoot > blocks || h.IndexLevels > 16)
        RaiseCorrupt(name, "invalid index root", errIndexCorrupt);
    std::vector<std::uint8_t> block(h.BlockSize);
    std::vector<bool> seen(static_cast<std::size_t>(blocks) + 1, false);
    // Depth first from the root; upper-level entries name blocks of this file.
    std::vector<std::pair<std::uint16_t, int>> stack{{h.IndexRoot, h.IndexLevels}};
    while (!stack.empty()) {
        auto [number, level] = stack.back();
        stack.pop_back();
        if (number == 0 || number > blocks || seen[number])
            RaiseCorrupt(name, "invalid index block pointer", errIndexCorrupt);
        seen[number] = true;
        ReadHeldBlock(file, size, h, number, block);
        const int count = BlockRecordCount(block.data(), h.RecordSize, h.BlockSize);
        if (count < 0 ||
            6 + static_cast<std::int64_t>(count) * h.RecordSize > BlockBytesHeld(size, h, number))
            RaiseCorrupt(name, "invalid index block", errIndexCorrupt);
        std::vector<std::pair<std::uint16_t, int>> children;
        for (int i = 0; i < count; ++i) {
            const std::uint8_t* e = block.data() + 6 + static_cast<std::size_t>(i) * h.RecordSize;
            std::int16_t target = 0, records = 0;
            DecodeShort(e + keySize, target);
            DecodeShort(e + keySize + 2, records);
            if (level > 1)
                children.emplace_back(static_cast<std::uint16_t>(target), level - 1);
            else
                result.push_back({std::string(reinterpret_cast<const char*>(e), keySize),
                                  static_cast<std::uint16_t>(target),
                                  static_cast<std::uint16_t>(records)});
        }
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    if (headerOut)
        *headerOut = h;
    return result;
}

// ---- blobs ---------------------------------------------------------------------

TBlobRef ReadBlobRef(const std::uint8_t* field, std::uint16_t fieldSize) {
    const std::uint8_t* p = field + fieldSize - 10;
    return {GetU32(p), GetU32(p + 4), GetU16(p + 8)};
}

static constexpr std::int64_t kBlobBlock = 4096;

TBlobFile::TBlobFile(const fs::path& fileName) : file_(fileName, false) {
    fileSize_ = file_.Size();
    std::uint8_t head[3];
    if (fileSize_ < kBlobBlock)
        RaiseCorrupt(fileName.string(), "blob file too short", errBlobCorrupt);
    file_.ReadAt(0, head, sizeof head);
    if (head[0] != 0)
        RaiseCorrupt(fileName.string(), "invalid blob file header", errBlobCorrupt);
}

std::string TBlobFile::Read(const TBlobRef& ref) const {
    const std::string& name = FileName().native();
    auto corrupt = [&](const std::string& what) { RaiseCorrupt(name, what, errBlobCorrupt); };
    const std::int64_t blockPos = ref.Offset & 0xFFFFFF00u;
    const unsigned slot = ref.Offset & 0xFFu;
    if (blockPos == 0 || blockPos % kBlobBlock != 0 || blockPos + kBlobBlock > fileSize_)
        corrupt("blob offset out of range");
    if (ref.Length > fileSize_)
        corrupt("blob length past the end of the file");
    std::uint8_t head[12];
    file_.ReadAt(blockPos, head, sizeof head);
    std::string result(ref.Length, '\0');
    if (slot == 0xFF) {
        // A blob with blocks of its own: type 2, block count, length, mod number.
        std::uint16_t blocks = GetU16(head + 1);
        if (head[0] != 2 || GetU32(head + 3) != ref.Length ||
            9 + static_cast<std::int64_t>(ref.Length) > blocks * kBlobBlock ||
            blockPos + 9 + static_cast<std::int64_t>(ref.Length) > fileSize_)
            corrupt("invalid blob block");
        file_.ReadAt(blockPos + 9, result.data(), result.size());
        return result;
    }
    // A block shared by up to 64 small blobs: type 3, then 5-byte slots of
    // (offset/16, ceil(length/16), mod number, bytes used of the last
    // 16-byte paragraph, 1 to 16).
    if (head[0] != 3 || slot >= 64)
        corrupt("invalid blob slot");
    std::uint8_t entry[5];
    file_.ReadAt(blockPos + 12 + slot * 5, entry, sizeof entry);
    const std::int64_t dataPos = entry[0] * 16;
    const std::uint32_t paragraphs = entry[1];
    const std::uint32_t expect = (ref.Length + 15) / 16;
    const std::uint32_t lastUsed = ref.Length % 16 == 0 ? 16 : ref.Length % 16;
    if (dataPos < 12 + 64 * 5 || paragraphs != expect || lastUsed != entry[4] ||
        dataPos + static_cast<std::int64_t>(ref.Length) > kBlobBlock)
        corrupt("invalid blob slot");
    file_.ReadAt(blockPos + dataPos, result.data(), result.size());
    return result;
}

fs::path FindFileNoCase(const fs::path& folder, const std::string& name) {
    const std::optional<std::string> entry = plat::FindEntryNoCase(folder, name);
    return entry ? folder / *entry : fs::path();
}

// ---- field values -----------------------------------------------------------

bool FieldIsNull(const TFieldDesc& f, const std::uint8_t* record) {
    const std::uint8_t* p = record + f.Offset;
    switch (f.Type) {
    case TFieldType::Alpha:
        return p[0] == 0;
    case TFieldType::BCD:
        return (p[0] & 0x80) == 0 && IsBlank(p + 1, 16);
    case TFieldType::Memo:
    case TFieldType::Blob:
    case TFieldType::FmtMemo:
    case TFieldType::OLE:
    case TFieldType::Graphic:
        return ReadBlobRef(p, f.Size).Length == 0;
    default:
        return IsBlank(p, f.Size);
    }
}

std::int32_t FieldIntegerOfOtherType(const TFieldDesc& f, const std::uint8_t* record) {
    const std::uint8_t* p = record + f.Offset;
    switch (f.Type) {
    case TFieldType::Short: {
        std::int16_t v = 0;
        DecodeShort(p, v);
        return v;
    }
    case TFieldType::Long:
    case TFieldType::AutoInc:
    case TFieldType::Date:
    case TFieldType::Time: {
        std::int32_t v = 0;
        DecodeLong(p, v);
        return v;
    }
    case TFieldType::Logical: {
        bool v = false;
        DecodeLogical(p, v);
        return v ? 1 : 0;
    }
    default: {
        double v = FieldFloat(f, record);
        if (!(v >= -2147483648.0 && v <= 2147483647.0))
            RaiseEngineError(0x2712, "Value out of range for an integer: field " + f.Name);
        return static_cast<std::int32_t>(v < 0 ? v - 0.5 : v + 0.5);
    }
    }
}

double FieldFloat(const TFieldDesc& f, const std::uint8_t* record) {
    const std::uint8_t* p = record + f.Offset;
    switch (f.Type) {
    case TFieldType::Number:
    case TFieldType::Money:
    case TFieldType::Timestamp: {
        double v = 0;
        DecodeDouble(p, v);
        return v;
    }
    case TFieldType::BCD:
        return BcdValue(p, f.Decimals);
    case TFieldType::Alpha:
    case TFieldType::Bytes:
    case TFieldType::Memo:
    case TFieldType::Blob:
    case TFieldType::FmtMemo:
    case TFieldType::OLE:
    case TFieldType::Graphic:
        RaiseEngineError(0x2712, "Field " + f.Name + " is not numeric");
    default:
        return FieldInteger(f, record);
    }
}

double FieldDateTime(const TFieldDesc& f, const std::uint8_t* record) {
    const std::uint8_t* p = record + f.Offset;
    switch (f.Type) {
    case TFieldType::Date: {
        std::int32_t v = 0;
        return DecodeLong(p, v) ? DateToDateTime(v) : 0.0;
    }
    case TFieldType::Time: {
        std::int32_t v = 0;
        return DecodeLong(p, v) ? TimeToDateTime(v) : 0.0;
    }
    case TFieldType::Timestamp: {
        double v = 0;
        return DecodeDouble(p, v) ? TimestampToDateTime(v) : 0.0;
    }
    default:
        return FieldFloat(f, record);
    }
}

bool FieldBoolean(const TFieldDesc& f, const std::uint8_t* record) {
    if (f.Type == TFieldType::Logical) {
        bool v = false;
        DecodeLogical(record + f.Offset, v);
        return v;
    }
    return FieldInteger(f, record) != 0;
}

static std::string FormatDouble(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    return buffer;
}

std::string FieldString(const TFieldDesc& f, const std::uint8_t* record) {
    const std::uint8_t* p = record + f.Offset;
    // Most fields read as text are alpha: made in one step from their bytes.
    if (f.Type == TFieldType::Alpha)
        return std::string(AlphaText(p, f.Size));
    std::string text;
    if (FieldIsNull(f, record))
        return text;
    switch (f.Type) {
    case TFieldType::BCD:
        DecodeBcd(p, f.Decimals, text);
        return text;
    case TFieldType::Bytes:
        return std::string(reinterpret_cast<const char*>(p), f.Size);
    case TFieldType::Logical:
        return FieldBoolean(f, record) ? "True" : "False";
    case TFieldType::Number:
    case TFieldType::Money:
    case TFieldType::Timestamp:
        return FormatDouble(FieldFloat(f, record));
    case TFieldType::Memo:
    case TFieldType::Blob:
    case TFieldType::FmtMemo:
    case TFieldType::OLE:
    case TFieldType::Graphic:
        RaiseEngineError(0x2712, "Blob field " + f.Name + " must be read as a blob");
    default:
        return std::to_string(FieldInteger(f, record));
    }
}

std::string FieldBlob(const TFieldDesc& f, const std::uint8_t* record, const TBlobFile* blobs,
                      const fs::path& table) {
    if (!IsBlobType(f.Type))
        RaiseEngineError(0x2712, "Field " + f.Name + " is not a blob field");
    const std::uint8_t* p = record + f.Offset;
    const TBlobRef ref = ReadBlobRef(p, f.Size);
    const std::uint32_t leader = f.Size - 10u;
    std::string data;
    if (ref.Length == 0)
        return data;
    if (ref.Offset == 0) {
        // Small enough to live whole in the record's leader.
        if (ref.Length > leader)
            RaiseCorrupt(table.string(), "blob pointer missing in field " + f.Name, errBlobCorrupt);
        data.assign(reinterpret_cast<const char*>(p), ref.Length);
    } else {
        if (!blobs)
            RaiseEngineError(errNoSuchFile, "Blob file missing for " + table.string());
        data = blobs->Read(ref);
    }
    return StoredBlobValue(f, std::move(data));
}

std::string StoredBlobValue(const TFieldDesc& f, std::string stored) {
    // Graphic blobs start with an 8-byte prefix (type and picture length).
    if (f.Type == TFieldType::Graphic && stored.size() >= 8 &&
        GetU32(reinterpret_cast<const std::uint8_t*>(stored.data()) + 4) == stored.size() - 8)
        stored.erase(0, 8);
    return stored;
}

// ---- TTableReader ---------------------------------------------------------------

TTableReader::TTableReader(const fs::path& dbFile) : data_(dbFile) {
    First();
}

TTableReader::~TTableReader() = default;

void TTableReader::LoadBlock(std::size_t chainIndex) {
    chainIndex_ = chainIndex;
    recordInBlock_ = 0;
    const auto& blocks = data_.Blocks();
    while (chainIndex_ < blocks.size() && blocks[chainIndex_].RecordCount == 0)
        ++chainIndex_;
    eof_ = chainIndex_ >= blocks.size();
    if (!eof_)
        data_.ReadBlock(blocks[chainIndex_].Number, block_);
}

void TTableReader::First() {
    LoadBlock(0);
}

void TTableReader::Next() {
    if (eof_)
        return;
    if (++recordInBlock_ >= data_.Blocks()[chainIndex_].RecordCount)
        LoadBlock(chainIndex_ + 1);
}

void TTableReader::MoveTo(std::int64_t recNo) {
    const auto& blocks = data_.Blocks();
    std::int64_t skipped = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (recNo < skipped + blocks[i].RecordCount) {
            LoadBlock(i);
            recordInBlock_ = static_cast<int>(recNo - skipped);
            return;
        }
        skipped += blocks[i].RecordCount;
    }
    eof_ = true;
}

const std::uint8_t* TTableReader::RecordData() const {
    if (eof_)
        RaiseEngineError(0x2202, "No current record");
    return block_.data() + 6 + static_cast<std::size_t>(recordInBlock_) * Header().RecordSize;
}

const std::uint8_t* TTableReader::FieldData(int field) const {
    if (field < 0 || field >= static_cast<int>(Header().Fields.size()))
        RaiseEngineError(errNoSuchField, "Field index out of range");
    return RecordData();
}

bool TTableReader::IsNull(int field) const {
    return FieldIsNull(Header().Fields[field], FieldData(field));
}
std::string TTableReader::GetString(int field) const {
    return FieldString(Header().Fields[field], FieldData(field));
}
std::int32_t TTableReader::GetInteger(int field) const {
    return FieldInteger(Header().Fields[field], FieldData(field));
}
double TTableReader::GetFloat(int field) const {
    return FieldFloat(Header().Fields[field], FieldData(field));
}
double TTableReader::GetDateTime(int field) const {
    return FieldDateTime(Header().Fields[field], FieldData(field));
}
bool TTableReader::GetBoolean(int field) const {
    return FieldBoolean(Header().Fields[field], FieldData(field));
}
std::string TTableReader::GetBytes(int field) const {
    const TFieldDesc& f = Header().Fields[field];
    return std::string(reinterpret_cast<const char*>(FieldData(field) + f.Offset), f.Size);
}

std::string TTableReader::GetBlob(int field) const {
    const std::uint8_t* record = FieldData(field);
    if (!blobsLooked_) {
        blobsLooked_ = true;
        fs::path db = data_.FileName();
        fs::path mb = FindFileNoCase(db.parent_path(), db.stem().string() + ".MB");
        if (!mb.empty())
            blobs_ = std::make_unique<TBlobFile>(mb);
    }
    return FieldBlob(Header().Fields[field], record, blobs_.get(), data_.FileName());
}

} // namespace pdx
