// The blob table: the library's own file of opaque byte strings (blobs), each
// stored under a 32-bit id. One file with the extension ".BTB": a 4096-byte
// header, then a chain of records, each a 13-byte record header (id, capacity,
// size, deleted flag) followed by `capacity` bytes of which the first `size`
// hold the blob. The table holds its file exclusively while open and keeps an
// in-memory index of the live blobs sorted by id.
//
// The exclusive hold is an open-file-description lock kept for as long as the
// table is open; packing, restoring a backup and copying back all happen
// under it. A header that does not verify makes Open refuse the file without
// writing to it. A damaged record chain is repaired after a copy of the file
// is kept as NAME.DMG, and only the damaged record is freed. Of two live
// records with one id the later wins, because a blob that outgrows its room
// is appended before its old record is freed. New records are held back and
// appended in large writes, before any other access to the file and on
// close; a failure there is raised and the held blobs leave the index. A
// table built in a staging folder names in its header the file it will be
// once the folder is published (plat::PublishedPath).
#pragma once

#include "db51/BlobData.h"
#include "db51/BlobIndex.h"
#include "db51/L_ProgBar.h"
#include "plat/Exceptions.h"
#include "plat/Stream.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace db51 {

class EBlobRead : public plat::Exception {
public:
    using plat::Exception::Exception;
};

class ETableInUse : public plat::Exception {
public:
    using plat::Exception::Exception;
};

// Where the record chain starts; everything before it is the file header.
constexpr std::int64_t kBlobTableHeaderSize = 4096;
constexpr std::int64_t kBlobRecordHeaderSize = 13;

// The file header in memory.
class TBinTableHeader {
public:
    // Dated now, with the header text for fileName (the table's file name,
    // as it will be named once the folder it is built in is published).
    explicit TBinTableHeader(const std::filesystem::path& fileName);

    // Writes the header at offset 0 of stream; a stream shorter than the
    // header size is padded up to it. Raises plat::EInOutError when the
    // header would not fit, before anything is written.
    void Write(plat::TStream& stream);
    // Reads the header from offset 0. Answers true, positioned at the record
    // chain, when tag, version and layout verify; false otherwise.
    bool Read(plat::TStream& stream);

    std::string Text;  // stored bytes
    double Date = 0.0; // days since 30 December 1899, time of day as fraction
    std::unique_ptr<plat::TMemoryStream> UserHeader = std::make_unique<plat::TMemoryStream>();
    plat::TStream* Stream = nullptr; // the stream last written or read, borrowed
};

class TBinaryTable {
public:
    // The file's full path without the ".BTB" extension is name. Without a
    // progress display the table makes its own and owns it.
    explicit TBinaryTable(std::filesystem::path name, bool ownsProgress = true,
                          TProgressDisplay* progress = nullptr);
    virtual ~TBinaryTable();
    TBinaryTable(const TBinaryTable&) = delete;
    TBinaryTable& operator=(const TBinaryTable&) = delete;

    virtual void Release() { delete this; }

    bool Exists() const;
    void Open();
    // Opens the table as Open does, for a file expected absent (a new model's
    // table): it is made at the first try, and opened as it stands if it is
    // there after all.
    void Create();
    void Close();
    // Makes what was written reach the disk.
    void Flush();
    // Deletes the file (and a leftover backup of it); raises ETableInUse when
    // another holder has it open.
    void DeleteTable();

    int Count() const;
    std::int32_t IdAt(int index) const;
    std::int32_t LastId() const;
    bool BlobExists(std::int32_t id) const;

    // The blob stored under id, positioned at 0; null when there is none.
    std::unique_ptr<TBlobData> ReadBlob(std::int32_t id);
    // Stores blob under its Id (a new id, LastId + 1, when it is 0, written
    // back into blob) and answers the id; 0 when the table is not open.
    std::int32_t WriteBlob(TBlobData& blob);
    // Stores bytes under id as WriteBlob stores a blob, a new id when id is 0.
    std::int32_t WriteBlob(std::int32_t id, const std::string& bytes);
    // The same for the bytes bytes fills in, which a new blob puts straight
    // into the records held back.
    std::int32_t WriteBlob(std::int32_t id, const TBlobFill& bytes);
    void DeleteBlob(std::int32_t id);

    // Rewrites the file without its free records when more than a tenth of
    // them are free.
    void Pack();
    // Makes a new table file destName (without extension) holding the same blobs.
    void CopyTo(const std::filesystem::path& destName);

    int DeletedPercent() const;
    void WriteHeader();

    bool IsOpen() const { return isOpen_; }
    int DeletedCount() const { return deletedCount_; }
    const std::filesystem::path& Name() const { return name_; }
    std::filesystem::path FileName() const;
    TBinTableHeader& Header() { return header_; }
    TProgressDisplay& Progress() { return *progress_; }

private:
    struct TRecordHeader;
    class TFileWindow;

    std::filesystem::path WithExtension(const char* extension) const;
    void OpenHeld(bool expectAbsent);
    void OpenFile();
    void RestoreBackup();
    void ReadHeader();
    void BuildIndex();
    bool ReadRecordHeader(TFileWindow& window, std::int64_t position, TRecordHeader& record);
    void RepairAt(std::int64_t position);
    void KeepDamagedCopy();
    std::int64_t FindNextRecord(TFileWindow& window, std::int64_t from);
    void WriteRecord(std::int64_t position, const TRecordHeader& record, const TBlobFill* data);
    // The held file, with the appended records held back written first.
    plat::TFileStream& Stream();
    // Writes the appended records held back; when that fails, the file ends
    // before them again and the index forgets their blobs.
    void WriteAppends();
    void MarkDeleted(const TBlobHeader& entry);
    void PackFile();
    void ReplaceContents(const std::filesystem::path& source);

    std::filesystem::path name_;
    std::unique_ptr<plat::TFileStream> stream_;
    TBlobIndex index_;
    TBinTableHeader header_;
    int deletedCount_ = 0;
    bool isOpen_ = false;
    TProgressDisplay* progress_;
    bool ownsProgress_;
    // The file's size, kept here while the file is held exclusively.
    std::int64_t fileSize_ = 0;
    // A damaged record chain was repaired during this open.
    bool repaired_ = false;
    // Room for count more bytes of the records held back, which it counts as
    // held; raises (holding no more) when that room cannot be made.
    char* AppendRoom(std::size_t count);

    // New records appended at the end of the file, held back so that a run
    // of new blobs reaches the file in a few large writes: the first
    // AppendsSize bytes of Appends, whose room is kept from one run to the
    // next and never cleared, as every byte held is written before it is
    // counted. AppendsAt is where they start, AppendedIds their blobs.
    std::unique_ptr<char[]> appends_;
    std::size_t appendsSize_ = 0;
    std::size_t appendsRoom_ = 0;
    std::int64_t appendsAt_ = 0;
    std::vector<std::int32_t> appendedIds_;
};

} // namespace db51
