// Read access to the files of a Paradox table as the original engine wrote
// them: the header and linked blocks of a .DB file (the same layout serves the
// .PX and secondary index files), blob contents from the .MB file, and a
// sequential reader over a table's records.
//
// Nothing read from a file is trusted: a header, block chain, blob pointer or
// blob block that does not make sense raises EDBEngineError with category
// ecDataCorrupt; sizes are checked against the file before anything is
// allocated.
#pragma once

#include <pdx/Format.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <sys/uio.h>
#include <vector>

namespace pdx {

// A file opened for positioned reads (and writes when asked).
class TRawFile {
public:
    TRawFile(const std::filesystem::path& fileName, bool writable);
    // Takes over fd, open on fileName.
    TRawFile(const std::filesystem::path& fileName, int fd) : fileName_(fileName), fd_(fd) {}
    ~TRawFile();
    TRawFile(const TRawFile&) = delete;
    TRawFile& operator=(const TRawFile&) = delete;

    // Reads exactly count bytes at offset; raises the data-corrupt error when
    // the file ends before.
    void ReadAt(std::int64_t offset, void* buffer, std::size_t count) const;
    // The same into pieces one after another, in as few calls as the system
    // takes (at most IOV_MAX pieces a call).
    void ReadAt(std::int64_t offset, std::span<const iovec> pieces) const;
    void WriteAt(std::int64_t offset, const void* buffer, std::size_t count);
    // Writes pieces one after another from offset, in as few calls as the
    // system takes (at most IOV_MAX pieces a call).
    void WriteAt(std::int64_t offset, std::span<const iovec> pieces);
    std::int64_t Size() const;
    void Truncate(std::int64_t size);
    void Sync();
    int Handle() const { return fd_; }
    const std::filesystem::path& FileName() const { return fileName_; }

private:
    std::filesystem::path fileName_;
    int fd_ = -1;
};

// Parses a header from the first bytes of a file. Every size the header claims
// must lie within fileSize. Raises the data-corrupt error.
TTableHeader ParseHeader(const std::uint8_t* data, std::size_t length, std::int64_t fileSize,
                         const std::string& fileName);

// Reads and parses only the header of a table or index file.
TTableHeader ReadHeader(const std::filesystem::path& fileName);

struct TBlockInfo {
    std::uint16_t Number;      // 1-based block number in the file
    std::uint16_t RecordCount; // records held by the block
};

// Number of records a data block holds according to its 6-byte block header
// (next, previous, offset of the last record).
int BlockRecordCount(const std::uint8_t* blockHeader, std::uint16_t recordSize,
                     std::uint32_t blockSize);

// What tells one state of a file from another: its device and inode, size
// and modification time. Every write changes its size or time, and a file
// put in its place has another inode. Empty for a file that is not there.
struct TFileStamp {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t Seconds = 0;
    std::int64_t Nanoseconds = 0;

    bool operator==(const TFileStamp&) const = default;
    bool Empty() const { return *this == TFileStamp{}; }
};

// A data file of at most this many bytes is read whole at once, its header,
// block links and records then taken from memory: one read where a larger
// file takes its header, windows of block links and runs of records apart.
// As large as one such window, so that no file between costs more reads.
inline constexpr std::int64_t kReadWholeMost = 256 * 1024;

class TDataFile {
public:
    // Opens the file read-only, parses its header and walks its block chain.
    // Password-protected tables are refused (ecSecurity).
    explicit TDataFile(const std::filesystem::path& fileName);
    // The same for a file already open for reading.
    explicit TDataFile(std::unique_ptr<TRawFile> file);
    // The same for a file this process has just written and still holds
    // for writing, its blocks 1, 2, ... in file order holding writtenCounts
    // records each: that chain is taken without reading the blocks' links
    // where the header and the file's size count those blocks and records;
    // else the chain is walked.
    TDataFile(const std::filesystem::path& fileName,
              const std::vector<std::uint16_t>& writtenCounts);
    // The same for a file this process has just written whole: bytes are
    // its contents and stamp its stamp then, taken as the file's without
    // opening it (a read past them opens it by its name).
    TDataFile(const std::filesystem::path& fileName, const std::vector<std::uint8_t>& bytes,
              const TFileStamp& stamp);

    const TTableHeader& Header() const { return header_; }
    const std::filesystem::path& FileName() const { return file_ ? file_->FileName() : path_; }
    std::int64_t FileSize() const { return fileSize_; }
    // The file is shorter than the blocks its header counts (its last block
    // cut after the records it holds): readable, but to be rebuilt.
    bool IsShort() const;
    // The data blocks in their linked order (key order in a keyed table).
    const std::vector<TBlockInfo>& Blocks() const { return blocks_; }
    // Records counted in the blocks; equals Header().RecordCount.
    std::int64_t RecordCount() const { return recordCount_; }
    // Reads block number (1-based) whole into buffer.
    void ReadBlock(std::uint16_t number, std::vector<std::uint8_t>& buffer) const;
    // Where records go: Place(Row, Count) answers room for records Row,
    // Row + 1, ... one after another, and how many of the Count asked for
    // (at least one) fit there.
    using TRecordPlace =
        std::function<std::pair<std::uint8_t*, std::size_t>(std::size_t row, std::size_t count)>;
    // Reads the records of every block, in linked order, straight to where
    // place puts them (numbered from 0): blocks that follow each other in
    // the file come in one read.
    void ReadRecords(const TRecordPlace& place) const { ReadRecords(place, 0, RowCount()); }
    // The same for the count records from record first on (numbered in
    // linked order), which must lie within the file's records. A read after
    // CloseFile opens the file again first, and every read checks
    // that the file is still the one read (same file, size and time): a
    // changed file raises the data-corrupt error instead of mixing records
    // of two versions.
    void ReadRecords(const TRecordPlace& place, std::size_t first, std::size_t count) const;
    // Lets go of the file; the next read opens next (the same file, perhaps
    // renamed since).
    void CloseFile(const std::filesystem::path& next);
    // Device, inode, size and modification time of the file when opened.
    const TFileStamp& Stamp() const { return stamp_; }
    std::int64_t BlockOffset(std::uint16_t number) const {
        return header_.HeaderSize + static_cast<std::int64_t>(number - 1) * header_.BlockSize;
    }

private:
    class TChainLinks;
    void ReadHead();
    // Password-protected tables are refused (ecSecurity).
    void RefuseEncrypted() const;
    void WalkChain();
    bool TakeChainAsWritten(const std::vector<std::uint16_t>& counts);
    std::size_t RowCount() const { return static_cast<std::size_t>(recordCount_); }
    const TRawFile& File() const;
    void ReadRecordsHeld(const TRecordPlace& place, std::size_t first, std::size_t count) const;

    mutable std::unique_ptr<TRawFile> file_;
    // The whole file, when small enough to be read at once; else none.
    std::unique_ptr<std::uint8_t[]> image_;
    std::size_t imageSize_ = 0;
    std::filesystem::path path_; // opened again after CloseFile; named by file_ until then
    TFileStamp stamp_;           // the file as first opened
    std::int64_t fileSize_ = 0;
    TTableHeader header_;
    std::vector<TBlockInfo> blocks_;
    // Per block and one past the last: the number of the block's first record.
    std::vector<std::size_t> firstRecords_;
    std::int64_t recordCount_ = 0;
};

// One entry of an index tree (.PX, .YGn): the key of the first record of a
// block of the indexed file, that block's number and its record count.
struct TIndexEntry {
    std::string Key;
    std::uint16_t Block;
    std::uint16_t Count;
};

// Reads an index-tree file from its root down and answers its lowest-level
// entries in key order. Raises the data-corrupt error for a damaged tree.
std::vector<TIndexEntry> ReadIndexEntries(const std::filesystem::path& fileName,
                                          TTableHeader* header = nullptr);

// What a blob field's last ten bytes say.
struct TBlobRef {
    std::uint32_t Offset; // position of the .MB block, low byte the slot (0xFF: whole block)
    std::uint32_t Length; // bytes of the blob, 0 for an empty blob
    std::uint16_t ModNumber;
};
TBlobRef ReadBlobRef(const std::uint8_t* field, std::uint16_t fieldSize);

// The .MB file of a table.
class TBlobFile {
public:
    explicit TBlobFile(const std::filesystem::path& fileName);
    // Reads the blob that ref points to; Length must match the blob block.
    std::string Read(const TBlobRef& ref) const;
    const std::filesystem::path& FileName() const { return file_.FileName(); }

private:
    TRawFile file_;
    std::int64_t fileSize_;
};

// Answers the existing file in folder whose name equals name ignoring case
// (as the platform's resolver chooses among several), or an empty path.
std::filesystem::path FindFileNoCase(const std::filesystem::path& folder, const std::string& name);

// Sequential reader over the records of a table (.DB with its .MB), in the
// blocks' linked order: key order for a keyed table, record order otherwise.
class TTableReader {
public:
    explicit TTableReader(const std::filesystem::path& dbFile);
    ~TTableReader();

    const TTableHeader& Header() const { return data_.Header(); }
    const TDataFile& Data() const { return data_; }
    std::int64_t RecordCount() const { return data_.RecordCount(); }

    void First();
    bool Eof() const { return eof_; }
    void Next();
    // Positions on record recNo (0-based, in linked order).
    void MoveTo(std::int64_t recNo);
    // The current record's bytes (RecordSize of them).
    const std::uint8_t* RecordData() const;

    bool IsNull(int field) const;
    // Values of the current record; a blank field answers 0, false or "".
    std::string GetString(int field) const; // alpha, or any field as text
    std::int32_t GetInteger(int field) const;
    double GetFloat(int field) const;
    double GetDateTime(int field) const;
    bool GetBoolean(int field) const;
    // Bytes fields and the raw record bytes of any field.
    std::string GetBytes(int field) const;
    // Blob fields: the whole blob; graphic blobs without their 8-byte prefix.
    std::string GetBlob(int field) const;

private:
    void LoadBlock(std::size_t chainIndex);
    const std::uint8_t* FieldData(int field) const;

    TDataFile data_;
    mutable std::unique_ptr<TBlobFile> blobs_;
    mutable bool blobsLooked_ = false;
    std::vector<std::uint8_t> block_;
    std::size_t chainIndex_ = 0;
    int recordInBlock_ = 0;
    bool eof_ = true;
};

// Field value helpers over a record's bytes, shared by the reader and tables.
bool FieldIsNull(const TFieldDesc& field, const std::uint8_t* record);
// FieldInteger of a field of any type: FieldInteger asks it for those it does not decode itself.
std::int32_t FieldIntegerOfOtherType(const TFieldDesc& field, const std::uint8_t* record);
// Most integers read are long or short integers: those are decoded here, inline.
inline std::int32_t FieldInteger(const TFieldDesc& field, const std::uint8_t* record) {
    if (field.Type == TFieldType::Long) {
        std::int32_t value = 0;
        DecodeLong(record + field.Offset, value);
        return value;
    }
    if (field.Type == TFieldType::Short) {
        std::int16_t value = 0;
        DecodeShort(record + field.Offset, value);
        return value;
    }
    return FieldIntegerOfOtherType(field, record);
}
double FieldFloat(const TFieldDesc& field, const std::uint8_t* record);
double FieldDateTime(const TFieldDesc& field, const std::uint8_t* record);
bool FieldBoolean(const TFieldDesc& field, const std::uint8_t* record);
std::string FieldString(const TFieldDesc& field, const std::uint8_t* record);
// Reads a blob field's contents; blobs may be null when the table has no .MB
// (then only blobs held whole in the record can be read). Table names the
// data file in an error.
std::string FieldBlob(const TFieldDesc& field, const std::uint8_t* record, const TBlobFile* blobs,
                      const std::filesystem::path& table);
// A blob field's contents from the bytes stored for it: a graphic blob's
// picture without the 8-byte prefix it is stored behind.
std::string StoredBlobValue(const TFieldDesc& field, std::string stored);

} // namespace pdx
