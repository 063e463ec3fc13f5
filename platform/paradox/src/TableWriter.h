// Writing the files of a table in the structure the original engine writes:
// headers, data and index files, blobs, and files replaced whole.
#pragma once

#include <pdx/DataFile.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pdx {

// Builds a file header from header (its record and block counts included).
// Data and secondary-index files carry field names, fieldNumbers, the sort
// order name and, for secondary indexes, indexName.
std::vector<std::uint8_t> BuildHeader(const TTableHeader& header,
                                      const std::vector<std::uint16_t>& fieldNumbers,
                                      const std::string& indexName);

struct TBlockRun {
    std::size_t First;   // index of the block's first record
    std::uint16_t Count; // records in the block
};

class TWholeWrite;

// The blocks of a file, laid out one after another from where its header
// ends, gathered in memory as they are filled and written a run of about a
// megabyte at a time; the header goes out last, with the blocks gathered
// then in one call when none were written before.
class TBlockWriter {
public:
    // Blocks of blockSize bytes from offset headerSize of out; room for at
    // most mostBlocks of them is made.
    TBlockWriter(TRawFile& out, std::size_t headerSize, std::size_t blockSize,
                 std::size_t mostBlocks);
    // Room for the next block, its bytes unset (the caller fills all of
    // them); the run gathered before is written first when it fills the room.
    std::uint8_t* Next();
    // Whether the next block written starts another run.
    bool Full() const { return gathered_ == roomBlocks_; }
    // Blocks in the file, not counting those gathered.
    std::size_t Written() const { return written_; }
    // Writes the blocks gathered, and head (headerSize bytes) at the start.
    void Finish(const std::vector<std::uint8_t>& head);

private:
    void WriteRun();

    TRawFile& out_;
    std::size_t headerSize_;
    std::size_t blockSize_;
    std::size_t roomBlocks_;
    std::unique_ptr<std::uint8_t[]> room_;
    std::size_t gathered_ = 0;
    std::size_t written_ = 0;
};

// Lays out count records, from the file's record first on (counted from
// 0), back to back at out: the records of one block.
using TRecordFill = std::function<void(std::size_t first, std::size_t count, std::uint8_t* out)>;

// Writes records records as a data or secondary-index file, staged in
// write, each block's made by fill straight into the room it is written
// from; fills header's counts. Answers the blocks written, numbered from 1.
std::vector<TBlockRun> WriteDataFile(TWholeWrite& write, const std::filesystem::path& file,
                                     TTableHeader& header, std::size_t records,
                                     const TRecordFill& fill,
                                     const std::vector<std::uint16_t>& fieldNumbers,
                                     const std::string& indexName);

// Writes records (each RecordSize bytes, in order) as a data or
// secondary-index file, staged in write, blocks filled in order; fills
// header's counts. Answers the blocks written, numbered from 1.
std::vector<TBlockRun> WriteDataFile(TWholeWrite& write, const std::filesystem::path& file,
                                     TTableHeader& header,
                                     const std::vector<const std::uint8_t*>& records,
                                     const std::vector<std::uint16_t>& fieldNumbers,
                                     const std::string& indexName);

// A data block's six leading bytes: its links and where its last record starts.
void PutBlockHead(std::uint8_t* block, std::uint16_t next, std::uint16_t prev, std::size_t count,
                  std::uint16_t recordSize);
// Clears block and writes its links and the count of records it will hold.
void StartDataBlock(std::vector<std::uint8_t>& block, std::uint16_t next, std::uint16_t prev,
                    std::size_t count, std::uint16_t recordSize);

// One entry of an index's lowest level: a data block of the indexed file.
struct TIndexLeaf {
    const std::uint8_t* Key; // the block's first record
    std::uint16_t Block;
    std::uint32_t Count;
};

// What a write in place of an index file (.PX, .YGn) keeps besides the
// file's bytes, so that a later write sets the entries of the data blocks
// that changed without building the file again: where each block's entry
// lies among the leaves, and the records under every entry of every level.
// Valid while the data file's blocks stay the same blocks in the same
// chain: the layout's Generation and Shape, which the writer keeps here.
struct TIndexLevels {
    bool Known = false;
    std::uint64_t Generation = 0;
    std::uint64_t Shape = 0;
    std::uint16_t RecordSize = 0;
    std::uint32_t BlockSize = 0;
    std::size_t HeadSize = 0;
    std::vector<std::size_t> LevelStart;            // per level: its first block, from 0
    std::vector<std::vector<std::uint32_t>> Counts; // per level, from the leaves up, per entry
    std::vector<std::uint32_t> LeafOf;              // by data block number - 1: its leaf
};

// The bytes of an index file (.PX or .YGn) over a data file's blocks: one
// entry per block holding the key (the KeySize leading bytes) of its first
// record, the block number and its record count; upper levels the same over
// index blocks, the root first in the file and in the chain of every block.
// With kept, what SetIndexLeaves needs is kept there.
std::vector<std::uint8_t> BuildIndexImage(const std::string& fileName,
                                          const TTableHeader& dataHeader, TFileType type,
                                          int keyFieldCount, const std::vector<TIndexLeaf>& leaves,
                                          TIndexLevels* kept = nullptr);
// Sets in image, made by BuildIndexImage with kept (as set since), the
// entries of leaves, data blocks among those it was made from, each with
// its first record's key and its count now, and the entries above them, so
// that image holds what BuildIndexImage makes of every block now. Answers
// in changed the numbers of the index blocks whose bytes changed,
// ascending. Answers false, having changed nothing, when the file is to be
// built whole: its header would change (its name, its key), or kept is not
// known.
bool SetIndexLeaves(std::vector<std::uint8_t>& image, TIndexLevels& kept,
                    const std::string& fileName, const TTableHeader& dataHeader, TFileType type,
                    int keyFieldCount, const std::vector<TIndexLeaf>& leaves,
                    std::vector<std::uint16_t>& changed);

// Writes the index over the blocks a data file was written in, staged in
// write; answers its bytes.
std::vector<std::uint8_t> WriteIndexFile(TWholeWrite& write, const std::filesystem::path& file,
                                         const TTableHeader& dataHeader, TFileType type,
                                         int keyFieldCount,
                                         const std::vector<const std::uint8_t*>& records,
                                         const std::vector<TBlockRun>& blocks);
// The same over the blocks leaves name.
std::vector<std::uint8_t> WriteIndexFile(TWholeWrite& write, const std::filesystem::path& file,
                                         const TTableHeader& dataHeader, TFileType type,
                                         int keyFieldCount, const std::vector<TIndexLeaf>& leaves);

// A blob to store: its contents and where its field sits in a record.
struct TBlobWrite {
    std::uint8_t* Field; // the field's bytes in the record to update
    std::uint16_t FieldSize;
    const std::string* Data;
};
// Stores blobs: those longer than their field's leader are appended to the
// .MB file (made when absent) and their fields pointed at them; the others
// are kept whole in the leader. Blocks already in the file are never touched,
// so a data file written before still finds its blobs after a crash.
void StoreBlobs(const std::filesystem::path& file, std::vector<TBlobWrite>& blobs);
// Sets a blob field whose contents fit in its leader (or are empty).
void SetInlineBlob(std::uint8_t* field, std::uint16_t fieldSize, std::string_view data);

// Writes File's bytes to a temporary name beside it, then renames it over File;
// in a folder whose syncs are deferred, a File not there yet is written as itself.
class TAtomicFile {
public:
    explicit TAtomicFile(const std::filesystem::path& file);
    ~TAtomicFile(); // removes the temporary file unless committed
    TRawFile& Raw() { return *raw_; }
    void Commit(); // syncs and renames

private:
    std::filesystem::path file_, temp_;
    std::unique_ptr<TRawFile> raw_;
    bool committed_ = false;
};

} // namespace pdx
