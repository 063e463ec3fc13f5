#include "db51/BlobTable.h"

#include "plat/DateTime.h"
#include "plat/DeferredSync.h"
#include "plat/Files.h"
#include "plat/ScopeExit.h"
#include "plat/Text.h"
#include "plat/ui/MessagePresenter.h"
#include "qarn/L_BinStreamer.h"
#include "qarn/L_FileUtils.h"
#include "qarn/SafeClass.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace db51 {

namespace {

const char kTag[] = "BLOB_TABLE";
constexpr std::int32_t kVersion = 1;
// How many bytes of new records are held back before they are written.
constexpr std::size_t kAppendsHeldBack = 1 << 20;

const char kTableInUse[] = "File %s is read-only or locked";
const char kRecordRepaired[] = "Invalid record index repaired.";
const char kInvalidSize[] = "Data read error. Invalid file size.";
const char kNoBackup[] = "Unable to create backup file %s.";
const char kCopyExists[] = "File already exists. Unable to create copy";
const char kIndexing[] = "Indexing table (%s)...";
const char kPacking[] = "Packing table (%s)...";
const char kCopying[] = "Copying table contents...";
const char kHeaderTooLarge[] = "TBinTableHeader - Header to large";
const char kBadHeader[] = "File %s is not a valid blob table.";

std::string FormatName(const char* pattern, const std::string& name) {
    return plat::Format(pattern, {name});
}

// Integers are stored little-endian, the machine's own order (the streamer's
// header holds the build to it), so each is copied in one piece.
void PutInt32(char* out, std::int32_t value) {
    std::memcpy(out, &value, sizeof value);
}

std::int32_t GetInt32(const char* in) {
    std::int32_t value = 0;
    std::memcpy(&value, in, sizeof value);
    return value;
}

// The padding byte at the absolute file offset offset: the header reads as text
// lines of 255 characters.
char PaddingAt(std::int64_t offset) {
    if ((offset + 1) % 255 == 0)
        return '\r';
    if (offset % 255 == 0)
        return '\n';
    return '~';
}

// --- Date and time -----------------------------------------------------------

// A moment as the header's creation text writes it: dd-mm-yyyy hh:nn:ss.
std::string DateTimeText(const std::tm& t) {
    char text[80];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d:%02d", t.tm_mday, t.tm_mon + 1,
                  t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

// --- Files -------------------------------------------------------------------

// Opens fileName read-write and holds it exclusively (a lock that every other
// holder in this or another process respects); a file without write
// permission counts as locked. Creates the file when absent. A file that is
// there (each open of a table but its first) takes one open, held from then
// on, and so does a file expected absent (made). Sets size to the held
// file's size.
std::unique_ptr<plat::TFileStream> OpenExclusive(const fs::path& fileName, std::int64_t& size,
                                                 bool expectAbsent = false) {
    int fd = -1;
    if (expectAbsent) {
        fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            throw plat::EFCreateError("Cannot create file \"" + fileName.string() + "\". " +
                                      std::strerror(errno));
    }
    if (fd < 0)
        fd = ::open(fileName.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Made by another holder since the first look, or a link to nothing
        // (which is not followed to make a file): opened as it stands.
        if (fd < 0 && errno == EEXIST)
            fd = ::open(fileName.c_str(), O_RDWR | O_CLOEXEC);
        else if (fd < 0)
            throw plat::EFCreateError("Cannot create file \"" + fileName.string() + "\". " +
                                      std::strerror(errno));
    }
    const std::string inUse = FormatName(kTableInUse, fileName.string());
    if (fd < 0)
        throw ETableInUse(inUse);
    auto stream = std::make_unique<plat::TFileStream>(fileName, fd);
    if (!plat::TryLockRange(stream->Handle(), plat::TLockKind::Exclusive))
        throw ETableInUse(inUse);
    // The permissions are those of the file held, looked at once with its size.
    struct stat st {};
    if (::fstat(stream->Handle(), &st) != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        throw ETableInUse(inUse);
    size = st.st_size;
    return stream;
}

void WriteAt(plat::TStream& stream, std::int64_t position, const char* in, std::int64_t count) {
    stream.SetPosition(position);
    stream.WriteBuffer(in, count);
}

} // namespace

// --- Index -------------------------------------------------------------------

struct TBinaryTable::TRecordHeader {
    std::int32_t Id = 0;
    std::int32_t Capacity = 0;
    std::int32_t Size = 0;
    std::uint8_t Deleted = 0;

    // Puts the header's kBlobRecordHeaderSize bytes at out.
    void Encode(char* out) const {
        PutInt32(out, Id);
        PutInt32(out + 4, Capacity);
        PutInt32(out + 8, Size);
        out[12] = static_cast<char>(Deleted);
    }
    static TRecordHeader Decode(const char* in) {
        return {GetInt32(in), GetInt32(in + 4), GetInt32(in + 8),
                static_cast<std::uint8_t>(in[12])};
    }
};

// A read window over the file, so that walking the record chain costs one
// read per window rather than one per record.
class TBinaryTable::TFileWindow {
public:
    TFileWindow(plat::TFileStream& stream, std::int64_t fileSize)
        : stream_(stream), fileSize_(fileSize) {}

    // Copies count bytes at position; false when the file ends before.
    bool Read(std::int64_t position, char* out, std::int64_t count) {
        if (position < 0 || position + count > fileSize_)
            return false;
        if (position < start_ || position + count > start_ + length_) {
            start_ = position;
            length_ = std::min<std::int64_t>(kWindow, fileSize_ - position);
            buffer_.resize(static_cast<std::size_t>(length_));
            stream_.ReadBufferAt(start_, buffer_.data(), length_);
        }
        std::memcpy(out, buffer_.data() + (position - start_), static_cast<std::size_t>(count));
        return true;
    }
    void Invalidate(std::int64_t fileSize) {
        fileSize_ = fileSize;
        length_ = 0;
    }

private:
    static constexpr std::int64_t kWindow = 256 * 1024;
    plat::TFileStream& stream_;
    std::int64_t fileSize_;
    std::vector<char> buffer_;
    std::int64_t start_ = 0;
    std::int64_t length_ = 0;
};

// --- Header ------------------------------------------------------------------

// A table made in a folder that is built to be renamed (a new project in its
// staging folder) names the file it will be.
TBinTableHeader::TBinTableHeader(const fs::path& fileName) {
    const plat::TLocalDateTime now = plat::LocalNow();
    Date = now.Value;
    Text = plat::Utf8ToCp1252(plat::Format(
        "FILENAME : %s CREATED : %s",
        {plat::LowerCase(plat::PublishedPath(fileName).string()), DateTimeText(now.Fields)}));
}

void TBinTableHeader::Write(plat::TStream& stream) {
    // Put together in memory and written in one go, so that a header that
    // does not fit leaves the file as it was.
    plat::TMemoryStream bytes;
    qarn::TBinaryStreamer streamer;
    streamer.SetStream(&bytes);
    streamer.WriteString(kTag);
    streamer.WriteInteger(kVersion);
    streamer.WriteDouble(Date);
    streamer.WriteString(Text);
    streamer.WriteSeparator();
    // A text too long for the streamer cannot fit either.
    if (streamer.Error() || bytes.GetSize() + 4 + UserHeader->GetSize() > kBlobTableHeaderSize)
        throw plat::EInOutError(kHeaderTooLarge);
    streamer.WriteBlob(*UserHeader);
    // The whole header area is written, padding included: a shorter header
    // written over a longer one must not leave the old one's tail behind.
    std::string padding;
    for (std::int64_t o = bytes.GetSize(); o < kBlobTableHeaderSize; ++o)
        padding.push_back(PaddingAt(o));
    bytes.WriteBuffer(padding.data(), static_cast<std::int64_t>(padding.size()));
    Stream = &stream;
    stream.SetPosition(0);
    stream.WriteBuffer(bytes.Memory(), bytes.GetSize());
}

bool TBinTableHeader::Read(plat::TStream& stream) {
    Stream = &stream;
    // The header area is read in one go and taken apart in memory, where a
    // field of a few bytes costs no read of the file's own and a field that
    // would run past the area fails. A file shorter than the area gives what
    // it has.
    std::string area(static_cast<std::size_t>(kBlobTableHeaderSize), '\0');
    stream.SetPosition(0);
    area.resize(static_cast<std::size_t>(std::max<std::int64_t>(
        0, stream.Read(area.data(), static_cast<std::int64_t>(area.size())))));
    plat::TMemoryStream bytes(std::move(area));
    qarn::TBinaryStreamer streamer;
    streamer.SetStream(&bytes);
    std::string tag;
    streamer.ReadString(tag);
    if (tag != kTag || streamer.ReadInteger() != kVersion || streamer.Error())
        return false;
    const double date = streamer.ReadDouble();
    std::string text;
    streamer.ReadString(text);
    if (!streamer.ReadSeparator())
        return false;
    auto user = streamer.ReadBlob();
    if (streamer.Error())
        return false;
    Date = date;
    Text = std::move(text);
    user->SetPosition(0);
    UserHeader = std::move(user);
    stream.SetPosition(kBlobTableHeaderSize);
    return true;
}

// --- Table -------------------------------------------------------------------

TBinaryTable::TBinaryTable(fs::path name, bool ownsProgress, TProgressDisplay* progress)
    : name_(std::move(name)), header_(fs::path(name_.string() + ".BTB")), progress_(progress),
      ownsProgress_(ownsProgress || progress == nullptr) {
    if (!progress_)
        progress_ = new TProgressDisplay();
}

TBinaryTable::~TBinaryTable() {
    try {
        Close();
    } catch (...) {
        // Whoever needs the last blobs written closes the table itself.
    }
    if (ownsProgress_)
        delete progress_;
}

fs::path TBinaryTable::WithExtension(const char* extension) const {
    return fs::path(name_.string() + extension);
}

fs::path TBinaryTable::FileName() const {
    return WithExtension(".BTB");
}

bool TBinaryTable::Exists() const {
    return fs::exists(FileName());
}

void TBinaryTable::Open() {
    OpenHeld(false);
}

void TBinaryTable::Create() {
    OpenHeld(true);
}

void TBinaryTable::OpenHeld(bool expectAbsent) {
    if (isOpen_)
        return;
    stream_ = OpenExclusive(FileName(), fileSize_, expectAbsent);
    isOpen_ = true;
    try {
        RestoreBackup();
        ReadHeader();
        deletedCount_ = 0;
        repaired_ = false;
        BuildIndex();
        // A file just repaired is left as it is until the damage has been looked at.
        if (!repaired_ && DeletedPercent() > 50 && deletedCount_ > 100)
            Pack();
    } catch (...) {
        Close();
        throw;
    }
}

// A backup left by a pack that did not finish is the table's last good state.
void TBinaryTable::RestoreBackup() {
    const fs::path backup = WithExtension(".BAK");
    if (!fs::exists(backup))
        return;
    ReplaceContents(backup);
    fs::remove(backup);
}

// Overwrites the held file with source's bytes, keeping the hold on it.
void TBinaryTable::ReplaceContents(const fs::path& source) {
    plat::TFileStream in(source, plat::fmOpenRead);
    const std::int64_t size = in.GetSize();
    Stream().SetPosition(0);
    if (size > 0)
        Stream().CopyFrom(in, size);
    Stream().SetSize(size);
    Stream().Flush();
    fileSize_ = size;
}

void TBinaryTable::ReadHeader() {
    if (fileSize_ == 0) {
        WriteHeader();
        header_.Read(Stream());
        return;
    }
    // A file whose header does not verify is not ours to change.
    if (!header_.Read(Stream()))
        throw EBlobRead(FormatName(kBadHeader, FileName().string()));
    if (fileSize_ < kBlobTableHeaderSize) {
        std::string padding;
        for (std::int64_t o = fileSize_; o < kBlobTableHeaderSize; ++o)
            padding.push_back(PaddingAt(o));
        WriteAt(Stream(), fileSize_, padding.data(), static_cast<std::int64_t>(padding.size()));
        fileSize_ = kBlobTableHeaderSize;
    }
}

void TBinaryTable::WriteHeader() {
    if (!isOpen_)
        return;
    header_.Write(Stream());
    // The header area is written whole.
    fileSize_ = std::max(fileSize_, kBlobTableHeaderSize);
}

void TBinaryTable::Close() {
    if (!isOpen_)
        return;
    std::exception_ptr failed;
    try {
        WriteAppends();
    } catch (...) {
        failed = std::current_exception();
    }
    isOpen_ = false;
    index_.Clear();
    stream_.reset();
    if (failed)
        std::rethrow_exception(failed);
}

plat::TFileStream& TBinaryTable::Stream() {
    WriteAppends();
    return *stream_;
}

char* TBinaryTable::AppendRoom(std::size_t count) {
    const std::size_t held = appendsSize_;
    if (count > appendsRoom_ - held) {
        const std::size_t room = std::max(held + count, 2 * appendsRoom_);
        auto grown = std::make_unique_for_overwrite<char[]>(room);
        if (held > 0)
            std::memcpy(grown.get(), appends_.get(), held);
        appends_ = std::move(grown);
        appendsRoom_ = room;
    }
    appendsSize_ = held + count;
    return appends_.get() + held;
}

void TBinaryTable::WriteAppends() {
    if (appendsSize_ == 0)
        return;
    try {
        WriteAt(*stream_, appendsAt_, appends_.get(), static_cast<std::int64_t>(appendsSize_));
    } catch (...) {
        try {
            stream_->SetSize(appendsAt_);
        } catch (const plat::Exception&) {
        }
        fileSize_ = appendsAt_;
        for (const std::int32_t id : appendedIds_)
            index_.Remove(id);
        appendsSize_ = 0;
        appendedIds_.clear();
        throw;
    }
    appendsSize_ = 0;
    appendedIds_.clear();
}

void TBinaryTable::Flush() {
    if (isOpen_)
        Stream().Flush();
}

void TBinaryTable::DeleteTable() {
    if (!Exists())
        return;
    Close();
    // Held while deleting, so that a file another holder has open stays.
    std::int64_t size = 0;
    const auto held = OpenExclusive(FileName(), size);
    fs::remove(FileName());
    fs::remove(WithExtension(".BAK"));
}

// --- Index build and repair ----------------------------------------------------

void TBinaryTable::BuildIndex() {
    index_.Clear();
    progress_->Begin(100, FormatName(kIndexing, name_.filename().string()));
    const std::int64_t step = std::max<std::int64_t>(1, fileSize_ / 100);
    TFileWindow window(Stream(), fileSize_);
    std::int64_t position = kBlobTableHeaderSize;
    // The bar moves by whole percents: a record that leaves the percent as
    // it was does not step it again.
    int shown = -1;
    while (position < fileSize_) {
        TRecordHeader record;
        if (!ReadRecordHeader(window, position, record)) {
            RepairAt(position);
            window.Invalidate(fileSize_);
            ReadRecordHeader(window, position, record);
        }
        const std::int64_t next = position + kBlobRecordHeaderSize + record.Capacity;
        if (const auto percent = static_cast<int>((position + kBlobRecordHeaderSize) / step);
            percent != shown) {
            progress_->Step(percent);
            shown = percent;
        }
        if (record.Deleted) {
            ++deletedCount_;
        } else {
            const TBlobHeader entry{position, record.Size, record.Capacity};
            TBlobHeader* held = nullptr;
            if (!index_.Add(record.Id, entry, &held)) {
                // Two live records under one id: the later one was written
                // last (records are only ever appended), so it wins.
                MarkDeleted(*held);
                window.Invalidate(fileSize_);
                *held = entry;
            }
        }
        position = next;
    }
    progress_->End();
}

bool TBinaryTable::ReadRecordHeader(TFileWindow& window, std::int64_t position,
                                    TRecordHeader& record) {
    char bytes[kBlobRecordHeaderSize];
    if (!window.Read(position, bytes, kBlobRecordHeaderSize))
        return false;
    record = TRecordHeader::Decode(bytes);
    return record.Capacity >= 0 && record.Capacity <= fileSize_ - position - kBlobRecordHeaderSize;
}

// Frees the damaged record at position up to the next record that reads as
// part of a sound chain, so that the blobs after the damage stay.
void TBinaryTable::RepairAt(std::int64_t position) {
    if (!repaired_)
        KeepDamagedCopy();
    repaired_ = true;
    TFileWindow window(Stream(), fileSize_);
    const std::int64_t next = FindNextRecord(window, position + kBlobRecordHeaderSize);
    const std::int64_t end = next >= 0 ? next : fileSize_;
    const std::int64_t capacity = std::max<std::int64_t>(0, end - position - kBlobRecordHeaderSize);
    if (capacity > INT32_MAX)
        throw EBlobRead(kInvalidSize);
    TRecordHeader free;
    free.Capacity = free.Size = static_cast<std::int32_t>(capacity);
    free.Deleted = 1;
    WriteRecord(position, free, nullptr);
    plat::ui::MessagePresenter().ShowStandardMessage(plat::ui::TStandardKind::Information,
                                                     kRecordRepaired);
}

// The file as it was found, before the first repair changes it.
void TBinaryTable::KeepDamagedCopy() {
    plat::TFileStream copy(WithExtension(".DMG"), plat::fmCreate);
    Stream().SetPosition(0);
    if (fileSize_ > 0)
        copy.CopyFrom(Stream(), fileSize_);
    copy.Flush();
}

// The first offset at or after from where a record header starts a chain of
// sound records (up to four of them, or all up to the end of the file); -1
// when there is none.
std::int64_t TBinaryTable::FindNextRecord(TFileWindow& window, std::int64_t from) {
    const auto sound = [&](std::int64_t at, std::int64_t& next) {
        char bytes[kBlobRecordHeaderSize];
        if (!window.Read(at, bytes, kBlobRecordHeaderSize))
            return false;
        const TRecordHeader r = TRecordHeader::Decode(bytes);
        if (r.Capacity < 0 || r.Capacity > fileSize_ - at - kBlobRecordHeaderSize)
            return false;
        if (r.Size < 0 || r.Size > r.Capacity)
            return false;
        if (r.Deleted == 0 ? r.Id == 0 : (r.Deleted != 1 || r.Id != 0))
            return false;
        next = at + kBlobRecordHeaderSize + r.Capacity;
        return true;
    };
    for (std::int64_t at = from; at + kBlobRecordHeaderSize <= fileSize_; ++at) {
        std::int64_t next = at;
        int chained = 0;
        while (chained < 4 && next < fileSize_ && sound(next, next))
            ++chained;
        if (next == fileSize_ || chained == 4)
            return at;
    }
    return -1;
}

void TBinaryTable::WriteRecord(std::int64_t position, const TRecordHeader& record,
                               const TBlobFill* data) {
    std::string bytes(static_cast<std::size_t>(kBlobRecordHeaderSize) + (data ? data->Size() : 0),
                      '\0');
    record.Encode(bytes.data());
    if (data)
        data->Fill(bytes.data() + kBlobRecordHeaderSize);
    WriteAt(Stream(), position, bytes.data(), static_cast<std::int64_t>(bytes.size()));
    fileSize_ = std::max(fileSize_, position + static_cast<std::int64_t>(bytes.size()));
}

void TBinaryTable::MarkDeleted(const TBlobHeader& entry) {
    TRecordHeader record;
    record.Capacity = entry.Capacity;
    record.Size = entry.Size;
    record.Deleted = 1;
    WriteRecord(entry.Position, record, nullptr);
}

// --- Blobs -------------------------------------------------------------------

int TBinaryTable::Count() const {
    return static_cast<int>(index_.Count());
}

std::int32_t TBinaryTable::IdAt(int index) const {
    if (index < 0 || index >= Count())
        qarn::RaiseListIndexError(index);
    return index_.At(static_cast<std::size_t>(index)).Id;
}

std::int32_t TBinaryTable::LastId() const {
    return index_.Empty() ? 0 : index_.LastId();
}

bool TBinaryTable::BlobExists(std::int32_t id) const {
    return index_.Find(id) != nullptr;
}

std::unique_ptr<TBlobData> TBinaryTable::ReadBlob(std::int32_t id) {
    const TBlobHeader* found = index_.Find(id);
    if (!found)
        return nullptr;
    const TBlobHeader& entry = *found;
    const std::int64_t data = entry.Position + kBlobRecordHeaderSize;
    if (entry.Size < 0 || entry.Size > fileSize_ - data)
        throw EBlobRead(kInvalidSize);
    std::string bytes(static_cast<std::size_t>(kBlobRecordHeaderSize + entry.Size), '\0');
    Stream().ReadBufferAt(entry.Position, bytes.data(), static_cast<std::int64_t>(bytes.size()));
    const TRecordHeader record = TRecordHeader::Decode(bytes.data());
    // A size beyond the record's room would hand out the next record's bytes.
    if (entry.Size > record.Capacity)
        throw EBlobRead(kInvalidSize);
    auto blob = std::make_unique<TBlobData>();
    blob->Id = record.Id;
    blob->Stream = std::make_unique<plat::TMemoryStream>(bytes.substr(kBlobRecordHeaderSize));
    return blob;
}

std::int32_t TBinaryTable::WriteBlob(TBlobData& blob) {
    const std::int32_t id = WriteBlob(blob.Id, blob.Stream->Bytes());
    if (id != 0)
        blob.Id = id;
    return id;
}

std::int32_t TBinaryTable::WriteBlob(std::int32_t blobId, const std::string& bytes) {
    // The bytes as they are.
    class TCopy final : public TBlobFill {
    public:
        explicit TCopy(const std::string& bytes) : bytes_(bytes) {}
        std::size_t Size() const override { return bytes_.size(); }
        void Fill(char* out) const override { std::memcpy(out, bytes_.data(), bytes_.size()); }

    private:
        const std::string& bytes_;
    };
    return WriteBlob(blobId, TCopy(bytes));
}

std::int32_t TBinaryTable::WriteBlob(std::int32_t blobId, const TBlobFill& bytes) {
    if (!isOpen_)
        return 0;
    if (bytes.Size() > static_cast<std::size_t>(INT32_MAX))
        throw plat::EWriteError("Blob too large for a blob table");
    const auto size = static_cast<std::int32_t>(bytes.Size());

    TBlobHeader* held = index_.Find(blobId);
    const bool isNew = held == nullptr;
    const std::int32_t id = isNew && blobId == 0 ? LastId() + 1 : blobId;
    const TBlobHeader old = isNew ? TBlobHeader{} : *held;

    TRecordHeader record;
    record.Id = id;
    record.Size = size;
    TBlobHeader entry;
    const bool fits = !isNew && old.Position >= kBlobTableHeaderSize && size <= old.Capacity;
    if (fits) {
        entry = {old.Position, size, old.Capacity};
    } else {
        entry = {fileSize_, size, size};
    }
    record.Capacity = entry.Capacity;

    // A new blob is appended to the records held back; a blob that replaces
    // another is written at once, before its old record is freed.
    if (isNew) {
        if (appendsSize_ == 0)
            appendsAt_ = fileSize_;
        // Room for the record first (the one step that may fail), then its
        // header and blob laid out in it.
        char* out = AppendRoom(static_cast<std::size_t>(kBlobRecordHeaderSize + size));
        record.Encode(out);
        bytes.Fill(out + kBlobRecordHeaderSize);
        fileSize_ += kBlobRecordHeaderSize + size;
        index_.Add(id, entry);
        appendedIds_.push_back(id);
        if (appendsSize_ >= kAppendsHeldBack)
            WriteAppends();
        return id;
    }

    WriteAppends();
    const std::int64_t sizeBefore = fileSize_;
    try {
        WriteRecord(entry.Position, record, &bytes);
    } catch (...) {
        // Drop whatever part of an appended record reached the file.
        if (!fits)
            try {
                Stream().SetSize(sizeBefore);
                fileSize_ = sizeBefore;
            } catch (const plat::Exception&) {
            }
        throw;
    }
    if (isNew)
        index_.Add(id, entry);
    else
        *held = entry;
    // The old record is freed only once the new one is complete: until then
    // the old one holds the blob, and after a crash in between the later,
    // complete record wins when the file is indexed.
    if (!isNew && !fits && old.Position >= kBlobTableHeaderSize)
        MarkDeleted(old);
    return id;
}

void TBinaryTable::DeleteBlob(std::int32_t id) {
    if (!isOpen_)
        return;
    const TBlobHeader* held = index_.Find(id);
    if (!held)
        return;
    if (held->Position >= kBlobTableHeaderSize)
        MarkDeleted(*held);
    index_.Remove(id);
}

int TBinaryTable::DeletedPercent() const {
    const std::int64_t total = Count() + static_cast<std::int64_t>(deletedCount_);
    if (total == 0)
        return 0;
    // Rounded to the nearest, halves to even.
    const std::int64_t scaled = static_cast<std::int64_t>(deletedCount_) * 100;
    std::int64_t quotient = scaled / total;
    const std::int64_t twice = 2 * (scaled % total);
    if (twice > total || (twice == total && quotient % 2 != 0))
        ++quotient;
    return static_cast<int>(quotient);
}

// --- Pack and copy -------------------------------------------------------------

void TBinaryTable::Pack() {
    const bool wasOpen = isOpen_;
    Open();
    const auto closeAgain = plat::OnScopeExit([this, wasOpen] {
        if (!wasOpen)
            Close();
    });
    if (DeletedPercent() > 10)
        PackFile();
}

void TBinaryTable::PackFile() {
    // A complete backup first: it only takes the name ".BAK" once all of it
    // is on the disk, and the next open restores it if the pack is cut short.
    const fs::path backup = WithExtension(".BAK");
    const fs::path partial = WithExtension(".TMP");
    {
        plat::TFileStream copy(partial, plat::fmCreate);
        Stream().SetPosition(0);
        copy.CopyFrom(Stream(), fileSize_);
        copy.Flush();
    }
    std::error_code failed;
    fs::rename(partial, backup, failed);
    if (failed)
        throw plat::EInOutError(FormatName(kNoBackup, backup.string()));

    // The temporary name takes the first three characters of the prefix.
    const fs::path temp = qarn::NewTempFileName("B\xC3\xADn");
    if (temp.empty())
        throw plat::EInOutError("Unable to create a temporary file for packing " +
                                FileName().string() + ".");
    const fs::path packedFile = temp.string() + ".BTB";
    try {
        TBinaryTable packed(temp);
        packed.Open();
        plat::TMemoryStream header;
        header_.Write(header);
        packed.header_.Read(header);
        packed.WriteHeader();

        progress_->Begin(Count(), FormatName(kPacking, name_.filename().string()));
        int i = 0;
        index_.ForEach([&](const TBlobIndex::TEntry& entry) {
            progress_->Step(i++);
            if (auto blob = ReadBlob(entry.Id))
                packed.WriteBlob(*blob);
        });
        progress_->End();
        packed.Close();

        ReplaceContents(packedFile);
    } catch (...) {
        // The file may be half replaced: nothing more is done on it in this
        // open, and the next open restores the backup.
        Close();
        fs::remove(packedFile);
        fs::remove(temp);
        throw;
    }
    fs::remove(backup);
    fs::remove(packedFile);
    fs::remove(temp);

    header_.Read(Stream());
    deletedCount_ = 0;
    BuildIndex();
}

void TBinaryTable::CopyTo(const fs::path& destName) {
    auto target = std::make_unique<TBinaryTable>(destName);
    if (target->Exists())
        throw plat::EInOutError(kCopyExists);
    const bool wasOpen = isOpen_;
    Open();
    const auto closeAgain = plat::OnScopeExit([this, wasOpen] {
        if (!wasOpen)
            Close();
    });
    target->Open();
    target->header_.UserHeader = std::make_unique<plat::TMemoryStream>(header_.UserHeader->Bytes());
    target->WriteHeader();
    progress_->Begin(Count(), kCopying);
    int i = 0;
    index_.ForEach([&](const TBlobIndex::TEntry& entry) {
        progress_->Step(i++);
        if (auto blob = ReadBlob(entry.Id))
            target->WriteBlob(*blob);
    });
    progress_->End();
    target->Close();
}

} // namespace db51
