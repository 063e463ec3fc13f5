#include "TableStore.h"

#include "FileStamp.h"
#include "Journal.h"
#include <pdx/Errors.h>
#include <plat/DeferredSync.h>
#include <plat/Files.h>
#include <plat/FolderNames.h>

#include <atomic>
#include <bit>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

namespace pdx {

namespace fs = std::filesystem;

// ---- TOrderedIndex -------------------------------------------------------------

void TOrderedIndex::AssignCount(std::size_t count) {
    chunks_.clear();
    size_ = count;
    run_ = count > 0;
}

void TOrderedIndex::WriteOutRun() {
    if (!run_)
        return;
    chunks_.reserve(ChunkCount());
    for (std::size_t i = 0; i < size_; i += kChunk) {
        auto& chunk = chunks_.emplace_back(std::min(kChunk, size_ - i));
        std::iota(chunk.begin(), chunk.end(), static_cast<std::uint32_t>(i));
    }
    run_ = false;
}

void TOrderedIndex::Assign(const std::vector<std::uint32_t>& ids) {
    chunks_.clear();
    run_ = false;
    for (std::size_t i = 0; i < ids.size(); i += kChunk)
        chunks_.emplace_back(ids.begin() + static_cast<std::ptrdiff_t>(i),
                             ids.begin() +
                                 static_cast<std::ptrdiff_t>(std::min(ids.size(), i + kChunk)));
    size_ = ids.size();
}

TOrderedIndex::TPos TOrderedIndex::Next(TPos pos) const {
    if (IsEnd(pos))
        return pos;
    if (++pos.Item >= ChunkSize(pos.Chunk))
        return {pos.Chunk + 1, 0};
    return pos;
}

TOrderedIndex::TPos TOrderedIndex::Prior(TPos pos) const {
    const std::size_t chunks = ChunkCount();
    if (pos.Chunk >= chunks) {
        if (chunks == 0)
            return End();
        return {chunks - 1, ChunkSize(chunks - 1) - 1};
    }
    if (pos.Item > 0)
        return {pos.Chunk, pos.Item - 1};
    if (pos.Chunk == 0)
        return End();
    return {pos.Chunk - 1, ChunkSize(pos.Chunk - 1) - 1};
}

void TOrderedIndex::InsertAt(TPos pos, std::uint32_t id) {
    WriteOutRun();
    if (chunks_.empty()) {
        chunks_.push_back({id});
        size_ = 1;
        return;
    }
    if (pos.Chunk >= chunks_.size())
        pos = {chunks_.size() - 1, chunks_.back().size()};
    auto& chunk = chunks_[pos.Chunk];
    chunk.insert(chunk.begin() + static_cast<std::ptrdiff_t>(pos.Item), id);
    ++size_;
    if (chunk.size() >= 2 * kChunk) {
        std::vector<std::uint32_t> tail(chunk.begin() + static_cast<std::ptrdiff_t>(kChunk),
                                        chunk.end());
        chunk.resize(kChunk);
        chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(pos.Chunk) + 1,
                       std::move(tail));
    }
}

void TOrderedIndex::EraseAt(TPos pos) {
    WriteOutRun();
    auto& chunk = chunks_[pos.Chunk];
    chunk.erase(chunk.begin() + static_cast<std::ptrdiff_t>(pos.Item));
    --size_;
    if (chunk.empty())
        chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(pos.Chunk));
}

std::size_t TOrderedIndex::Distance(TPos a, TPos b) const {
    if (a.Chunk == b.Chunk)
        return b.Item - a.Item;
    const std::size_t chunks = ChunkCount();
    std::size_t n = ChunkSize(a.Chunk) - a.Item;
    for (std::size_t c = a.Chunk + 1; c < b.Chunk && c < chunks; ++c)
        n += ChunkSize(c);
    return n + (b.Chunk < chunks ? b.Item : 0);
}

// ---- TRowPool ----------------------------------------------------------------------

void TRowPool::Shape(std::size_t recordSize, std::size_t rows) {
    recordSize_ = std::max<std::size_t>(recordSize, 1);
    blockShift_ = 0;
    while ((std::size_t{2} << blockShift_) * recordSize_ <= kBlockBytes)
        ++blockShift_;
    blockMask_ = (std::uint32_t{1} << blockShift_) - 1;
    blocks_.clear();
    file_.reset();
    held_.clear();
    used_.clear();
    reads_ = 0;
    rows_ = rows;
}

void TRowPool::Reset(std::size_t recordSize, std::size_t rows) {
    Shape(recordSize, rows);
    const std::size_t blocks = (rows + blockMask_) >> blockShift_;
    blocks_.reserve(blocks);
    for (std::size_t i = 0; i < blocks; ++i)
        blocks_.push_back(
            std::make_unique_for_overwrite<std::uint8_t[]>(recordSize_ << blockShift_));
}

void TRowPool::Page(std::size_t recordSize, std::unique_ptr<TDataFile> file, std::size_t held) {
    Shape(recordSize, static_cast<std::size_t>(file->RecordCount()));
    const std::size_t blocks = (rows_ + blockMask_) >> blockShift_;
    blocks_.resize(blocks);
    used_.assign(blocks, 0);
    // Two at least: a row compared with another stays where it is.
    heldMost_ = std::max<std::size_t>(held, kHeldLeast);
    heldLimit_ = kHeldLeast;
    file_ = std::move(file);
}

const std::uint8_t* TRowPool::PagedRow(std::uint32_t id) const {
    const std::size_t n = id >> blockShift_;
    if (!blocks_[n])
        ReadBlock(n);
    if (file_) // not when that read took the whole table in
        used_[n] = ++clock_;
    return blocks_[n].get() + (id & blockMask_) * recordSize_;
}

void TRowPool::ReadBlock(std::size_t n) const {
    // Rows asked for out of key order would read the file again and again:
    // past a few reads of the whole table it is held whole instead.
    if (++reads_ > 4 * blocks_.size() + 64) {
        HoldAll();
        return;
    }
    // A walk in file order never comes back to a block it gave up; a block
    // asked for again means rows are looked up here and there, and more
    // blocks are held for them, up to the most allowed.
    if (used_[n] != 0)
        heldLimit_ = std::min(heldMost_, 2 * heldLimit_);
    std::unique_ptr<std::uint8_t[]> room;
    if (held_.size() < heldLimit_) {
        room = std::make_unique_for_overwrite<std::uint8_t[]>(recordSize_ << blockShift_);
    } else {
        const auto oldest =
            std::min_element(held_.begin(), held_.end(),
                             [&](std::uint32_t a, std::uint32_t b) { return used_[a] < used_[b]; });
        room = std::move(blocks_[*oldest]);
        held_.erase(oldest);
    }
    ReadRows(room.get(), n);
    blocks_[n] = std::move(room);
    held_.push_back(static_cast<std::uint32_t>(n));
}

void TRowPool::ReadRows(std::uint8_t* room, std::size_t n) const {
    const std::size_t first = n << blockShift_;
    const std::size_t count = std::min<std::size_t>(rows_ - first, blockMask_ + 1u);
    file_->ReadRecords(
        [&](std::size_t row, std::size_t) {
            return std::pair{room + (row - first) * recordSize_, first + count - row};
        },
        first, count);
}

void TRowPool::HoldAll() const {
    if (!file_)
        return;
    for (std::size_t n = 0; n < blocks_.size(); ++n) {
        if (blocks_[n])
            continue;
        auto room = std::make_unique_for_overwrite<std::uint8_t[]>(recordSize_ << blockShift_);
        ReadRows(room.get(), n);
        blocks_[n] = std::move(room);
    }
    file_.reset();
    held_.clear();
    used_.clear();
}

bool TRowPool::Append() {
    HoldAll();
    const bool block = (rows_ & blockMask_) == 0;
    if (block)
        blocks_.push_back(
            std::make_unique_for_overwrite<std::uint8_t[]>(recordSize_ << blockShift_));
    ++rows_;
    return block;
}

void TRowSequence::WriteOut() {
    if (!run_)
        return;
    values_.resize(rows_);
    std::iota(values_.begin(), values_.end(), first_);
    run_ = false;
}

// ---- registry of open tables ------------------------------------------------------

namespace {

struct TKeptStore {
    std::string Key;
    std::shared_ptr<TTableStore> Store;
    std::size_t Bytes = 0;
};

struct TRegistry {
    std::map<std::string, std::weak_ptr<TTableStore>> Open;
    std::vector<TKeptStore> Kept; // least recently closed first
    std::size_t KeptBytes = 0;
    // The most memory the open stores were seen to hold at once.
    std::size_t OpenPeak = 0;
};

TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

std::string RegistryKey(const fs::path& file) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(file, ec);
    return (ec ? file : canonical).string();
}

std::shared_ptr<TTableStore> TakeKeptStore(const std::string& key) {
    TRegistry& registry = Registry();
    for (auto it = registry.Kept.begin(); it != registry.Kept.end(); ++it)
        if (it->Key == key) {
            std::shared_ptr<TTableStore> store = std::move(it->Store);
            registry.KeptBytes -= it->Bytes;
            registry.Kept.erase(it);
            return store;
        }
    return nullptr;
}

// The memory of the open stores, noted as the peak when it is the most yet.
std::size_t OpenBytes() {
    TRegistry& registry = Registry();
    std::size_t bytes = 0;
    for (const auto& [key, open] : registry.Open)
        if (const auto store = open.lock())
            bytes += store->MemoryBytes();
    registry.OpenPeak = std::max(registry.OpenPeak, bytes);
    return bytes;
}

// Drops the least recently closed kept stores until they hold no more than
// the open stores' peak leaves beside busy bytes (open, or about to be read).
void TrimKept(std::size_t busy) {
    TRegistry& registry = Registry();
    const std::size_t room = registry.OpenPeak > busy ? registry.OpenPeak - busy : 0;
    std::size_t drop = 0;
    std::size_t bytes = registry.KeptBytes;
    while (drop < registry.Kept.size() && bytes > room)
        bytes -= registry.Kept[drop++].Bytes;
    registry.KeptBytes = bytes;
    registry.Kept.erase(registry.Kept.begin(),
                        registry.Kept.begin() + static_cast<std::ptrdiff_t>(drop));
}

[[noreturn]] void RaiseLocked(const fs::path& file) {
    RaiseEngineError(errTableLocked, "Table is busy or locked: " + file.string());
}

// Holds one byte of the lock file while it lives, waiting (a bounded time)
// while another open holds it the other way: exclusively while the table's
// files are written, shared while they are read. Without a lock file no
// other open writes the table.
class TFileLatch {
public:
    TFileLatch(int fd, std::int64_t byte, plat::TLockKind kind, const fs::path& table) {
        if (fd < 0)
            return;
        // A lock file opened only for reading carries no exclusive lock: it
        // waits until nobody else holds the byte.
        const bool hold =
            kind == plat::TLockKind::Shared || (::fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY;
        constexpr int kWaits = 30000; // milliseconds
        for (int waited = 0; hold ? !plat::TryLockRange(fd, kind, byte, 1)
                                  : plat::RangeLockedByOther(fd, kind, byte, 1);
             ++waited) {
            if (waited >= kWaits)
                RaiseLocked(table);
            ::usleep(1000);
        }
        if (hold) {
            fd_ = fd;
            byte_ = byte;
        }
    }
    ~TFileLatch() {
        if (fd_ >= 0)
            plat::UnlockRange(fd_, byte_, 1);
    }
    TFileLatch(const TFileLatch&) = delete;
    TFileLatch& operator=(const TFileLatch&) = delete;

private:
    int fd_ = -1;
    std::int64_t byte_ = 0;
};

} // namespace

std::shared_ptr<TTableStore> TTableStore::Acquire(const fs::path& dbFile, bool exclusive,
                                                  bool readOnly, bool join) {
    auto& registry = Registry().Open;
    const std::string key = RegistryKey(dbFile);
    auto it = registry.find(key);
    if (it != registry.end()) {
        if (auto store = it->second.lock()) {
            if (!join && (exclusive || store->exclusiveOpens_ > 0))
                RaiseLocked(dbFile);
            store->Refresh();
            ++store->opens_;
            // Written when any of its opens may write.
            store->readOnly_ = store->readOnly_ && readOnly;
            return store;
        }
    }
    std::shared_ptr<TTableStore> store = TakeKeptStore(key);
    if (store) {
        store->dbFile_ = dbFile;
        store->readOnly_ = readOnly;
    } else {
        store.reset(new TTableStore(dbFile, readOnly));
        // Room for the table about to be read, as big as its data file.
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(dbFile, ec);
        TrimKept(OpenBytes() + (ec ? 0 : static_cast<std::size_t>(size)));
    }
    store->Lock(exclusive);
    if (exclusive && !readOnly)
        store->RemoveStrayTempFiles();
    store->forChange_ = exclusive && !readOnly;
    store->LoadUnlessWriting();
    store->opens_ = 1;
    store->exclusiveOpens_ = exclusive ? 1 : 0;
    registry[key] = store;
    TrimKept(OpenBytes());
    return store;
}

void TTableStore::Forget(const fs::path& dbFile) {
    TakeKeptStore(RegistryKey(dbFile));
}

std::shared_ptr<TTableStore> TTableStore::TakeKept(const fs::path& dbFile) {
    std::shared_ptr<TTableStore> store = TakeKeptStore(RegistryKey(dbFile));
    if (store && !store->FilesAsLeft())
        store.reset();
    return store;
}

void TTableStore::CheckRemovable(const fs::path& dbFile) {
    const auto& registry = Registry().Open;
    const auto it = registry.find(RegistryKey(dbFile));
    if (it != registry.end() && !it->second.expired())
        RaiseLocked(dbFile);
    TTableStore probe(dbFile, true);
    probe.Lock(true);
    // A write left unfinished is rolled back first: the files deleted or
    // renamed are then whole, and no journal stays behind under the old name.
    RecoverJournal(dbFile);
    ReadHeader(dbFile);
}

bool TTableStore::IsLive(std::uint32_t id) const {
    if (id >= sequence_.Size())
        return false;
    return !isFree_[id];
}

TTableStore::TTableStore(const fs::path& dbFile, bool readOnly)
    : dbFile_(dbFile), readOnly_(readOnly) {}

TTableStore::~TTableStore() {
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

// Opens of a table are told apart by a lock on one byte of a lock file in the
// table's folder, the byte chosen by the table's name: the table's own files
// are replaced whole when restructured, so a lock on them would not last. A
// second byte (WriteLockByte) is held while the table's files are written.
// A shared read-only open never creates the lock file: looking at a folder (a
// project dialog listing project versions) must not write into it. Without the
// file no other open holds a lock there.
void TTableStore::Lock(bool exclusive) {
    const fs::path lockFile = dbFile_.parent_path() / kEngineLockFile;
    const int create = readOnly_ && !exclusive ? 0 : O_CREAT;
    lockFd_ = ::open(lockFile.c_str(), O_RDWR | create | O_CLOEXEC, 0666);
    if (lockFd_ < 0)
        lockFd_ = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (lockFd_ < 0)
        return; // no lock file, or a folder that cannot be written: nobody can change the table
    std::string key = dbFile_.filename().string();
    for (char& c : key)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::uint32_t hash = 2166136261u;
    for (char c : key)
        hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
    const std::int64_t byte = 1 + static_cast<std::int64_t>(hash % (1u << 30));
    lockByte_ = byte;
    if (!plat::TryLockRange(
            lockFd_, exclusive ? plat::TLockKind::Exclusive : plat::TLockKind::Shared, byte, 1))
        RaiseLocked(dbFile_);
    lockExclusive_ = exclusive;
}

void TTableStore::Release(bool exclusive) {
    --opens_;
    if (exclusive)
        --exclusiveOpens_;
    if (opens_ > 0)
        return;
    const std::string key = RegistryKey(dbFile_);
    OpenBytes();
    Registry().Open.erase(key);
    Flush();
    Keep(key);
}

// An open store grew: the kept stores make room for it as for a table read.
void TTableStore::MakeRoomToGrow() {
    if (Registry().KeptBytes > 0)
        TrimKept(OpenBytes());
}

void TTableStore::Keep(const std::string& key) {
    if (discarded_ || dirty_ || !blobs_.Empty() || fileIdentity_.empty() ||
        FileIdentity() != fileIdentity_)
        return;
    if (!filesIdentity_.empty()) {
        // None of the files changed since they were read.
        if (FilesIdentity() != filesIdentity_)
            return;
    } else {
        // Written here since read: the files as written, with the data
        // file's header as an open reads it (its block counts among it).
        if (!TakeHeaderAsWritten())
            return;
        filesIdentity_ = FilesIdentity();
    }
    // Indexes made for a query last only while the table is open.
    std::erase_if(indexes_, [](const TStoreIndex& index) { return index.Temporary; });
    if (lockFd_ >= 0)
        ::close(lockFd_);
    lockFd_ = -1;
    lockExclusive_ = false;
    blobFile_.reset();
    pool_.CloseFile(dbFile_);
    kept_ = true;
    TRegistry& registry = Registry();
    registry.Kept.push_back({key, shared_from_this(), MemoryBytes()});
    registry.KeptBytes += registry.Kept.back().Bytes;
    TrimKept(OpenBytes());
}

void TTableStore::KeepRenamed(const fs::path& to) {
    const std::string key = RegistryKey(to);
    TakeKeptStore(key);
    dbFile_ = to;
    pool_.CloseFile(to);
    filesIdentity_ = FilesIdentity();
    TRegistry& registry = Registry();
    registry.Kept.push_back({key, shared_from_this(), MemoryBytes()});
    registry.KeptBytes += registry.Kept.back().Bytes;
}

std::size_t TTableStore::MemoryBytes() const {
    // Per row: its sequence (when not a run), its place in the data file's
    // blocks and the free-row mark; per index and row: its order and its
    // file's blocks.
    const std::size_t rows = sequence_.Size();
    std::size_t bytes = pool_.Bytes() + sequence_.Bytes() + rows * 6 + treeFile_.size() +
                        freeRows_.size() * sizeof(std::uint32_t);
    for (const TStoreIndex& index : indexes_)
        bytes +=
            index.Order.Bytes() + (index.Layout.Known() ? rows * 6 : 0) + index.TreeFile.size();
    return bytes;
}

// A writer killed between writing a file under its temporary name and the
// rename leaves that file behind; only an exclusive open may be sure that no
// other process is writing one now.
void TTableStore::RemoveStrayTempFiles() {
    const std::string prefix = dbFile_.stem().string() + ".";
    const fs::path folder = dbFile_.parent_path();
    const plat::TFolderNames names = plat::FolderNames(folder);
    for (const std::string& name : *names) {
        if (name.size() > prefix.size() &&
            plat::SameFileName(name.substr(0, prefix.size()), prefix) &&
            name.find(".~", prefix.size()) != std::string::npos) {
            std::error_code rc;
            fs::remove(folder / name, rc);
        }
    }
}

// ---- loading ---------------------------------------------------------------------------

// The stamp of file (FileStampOf); empty for a file that is not there.
static std::string FileStamp(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return {};
    return FileStampOf(st);
}

std::string TTableStore::FileIdentity() const {
    return FileStamp(dbFile_);
}

bool IsTableFileName(const std::string& name, const std::string& stem) {
    if (name.size() <= stem.size() + 1 ||
        !plat::SameFileName(name.substr(0, stem.size() + 1), stem + "."))
        return false;
    const std::string ext = name.substr(stem.size() + 1);
    for (const char* mask : {"DB", "PX", "MB", "VAL", "TV", "FAM", "X??", "Y??"})
        if (plat::MatchesMask(ext, mask))
            return true;
    return false;
}

std::string TTableStore::FilesIdentity() const {
    const fs::path folder = dbFile_.parent_path();
    const std::string stem = dbFile_.stem().string();
    std::vector<std::string> files;
    const plat::TFolderNames names = plat::FolderNames(folder);
    for (const std::string& name : *names)
        if (IsTableFileName(name, stem))
            files.push_back(name);
    std::sort(files.begin(), files.end());
    std::string identity;
    for (const std::string& name : files)
        identity += name + "=" + FileStamp(folder / name) + ";";
    return identity;
}

bool TTableStore::FilesAsLeft() const {
    return !fileIdentity_.empty() && FileIdentity() == fileIdentity_ &&
           FilesIdentity() == filesIdentity_;
}

void TTableStore::Refresh() {
    if (dirty_ || !blobs_.Empty())
        return;
    const std::string identity = FileIdentity();
    if (identity.empty() || identity == fileIdentity_)
        return;
    Unload();
    LoadUnlessWriting();
    ++version_;
}

void TTableStore::Unload() {
    sequence_.Reset(nextSequence_, 0);
    freeRows_.clear();
    isFree_.clear();
    blobFile_.reset();
    indexes_.clear();
}

// A journal beside the table is left by a write that did not end: rolled
// back once no writer holds the table, before the files are read.
void TTableStore::LoadUnlessWriting() {
    bool journal = false;
    for (int attempt = 0;; ++attempt) {
        std::error_code ec;
        if (fs::exists(JournalPath(dbFile_), ec)) {
            journal = true;
            const TFileLatch writing(lockFd_, WriteLockByte(), plat::TLockKind::Exclusive, dbFile_);
            RecoverJournal(dbFile_);
        }
        const TFileLatch reading(lockFd_, WriteLockByte(), plat::TLockKind::Shared, dbFile_);
        if (attempt < 100 && fs::exists(JournalPath(dbFile_), ec))
            continue; // another write was interrupted meanwhile
        const bool reuse = kept_ && !journal && Reopen();
        kept_ = false;
        if (!reuse) {
            Unload();
            Load();
        }
        return;
    }
}

bool TTableStore::Reopen() {
    if (!FilesAsLeft())
        return false;
    try {
        const fs::path mb = FindFileNoCase(dbFile_.parent_path(), dbFile_.stem().string() + ".MB");
        if (!mb.empty())
            blobFile_ = std::make_unique<TBlobFile>(mb);
    } catch (const EDBEngineError&) {
        return false; // read again, which raises what is wrong
    }
    return true;
}

// A stamp no header read in this process had before.
static std::uint64_t NextLayoutStamp() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

// The indexes' key parts hold the offsets, sizes and types of the fields.
static bool SameLayout(const TFieldDesc& a, const TFieldDesc& b) {
    return a.Type == b.Type && a.Size == b.Size && a.Offset == b.Offset;
}

bool TTableStore::TakeHeaderAsWritten() {
    try {
        TTableHeader h = ReadHeader(dbFile_);
        if (h.RecordSize != header_.RecordSize || h.HeaderSize != header_.HeaderSize ||
            h.BlockSize != header_.BlockSize || h.KeyFieldCount != header_.KeyFieldCount ||
            !std::equal(h.Fields.begin(), h.Fields.end(), header_.Fields.begin(),
                        header_.Fields.end(), SameLayout) ||
            static_cast<std::int64_t>(h.RecordCount) != LiveRows() ||
            h.SortOrderName != header_.SortOrderName)
            return false;
        header_ = std::move(h);
        layoutStamp_ = NextLayoutStamp();
    } catch (const EDBEngineError&) {
        return false;
    }
    return true;
}

// A large table in a folder that only this process changes stays in its data
// file while it is only read: its rows are read as they are asked for (see
// TRowPool). Elsewhere another process may write the file in place at any
// time, and the table is read whole, as it is when small. A table opened
// exclusively for writing is opened to be changed (the version update's
// steps rewrite their tables so): it is read whole at once.
bool TTableStore::ReadOnDemand(const TDataFile& data) const {
    constexpr std::int64_t kSmallTable = 1 << 20;
    return !forChange_ && data.RecordCount() * data.Header().RecordSize >= kSmallTable &&
           plat::IsSyncDeferred(data.FileName());
}

void TTableStore::Load() {
    fileIdentity_ = FileIdentity();
    auto data = std::make_unique<TDataFile>(dbFile_);
    header_ = data->Header();
    layoutStamp_ = NextLayoutStamp();
    collation_ = TCollation::ForSortOrder(header_.SortOrderName);
    const auto rows = static_cast<std::size_t>(data->RecordCount());
    AdoptLayout(*data);
    if (ReadOnDemand(*data)) {
        constexpr std::size_t kHeldBlocks = 16;
        pool_.Page(header_.RecordSize, std::move(data), kHeldBlocks);
    } else {
        pool_.Reset(header_.RecordSize, rows);
        data->ReadRecords([&](std::size_t row, std::size_t) {
            const auto id = static_cast<std::uint32_t>(row);
            return std::pair{pool_.Row(id), pool_.RowsInBlockFrom(id)};
        });
    }
    sequence_.Reset(nextSequence_, rows);
    nextSequence_ += rows;
    isFree_.assign(rows, false);
    unfolded_.assign(header_.Fields.size(), 0);
    alphaFields_.clear();
    for (std::size_t i = 0; i < header_.Fields.size(); ++i)
        if (header_.Fields[i].Type == TFieldType::Alpha)
            alphaFields_.push_back(i);
    fs::path mb = FindFileNoCase(dbFile_.parent_path(), dbFile_.stem().string() + ".MB");
    if (!mb.empty())
        blobFile_ = std::make_unique<TBlobFile>(mb);

    TIndexDef primary;
    primary.Options = ixPrimary | ixUnique;
    for (int i = 0; i < header_.KeyFieldCount; ++i)
        primary.Fields += (i ? ";" : "") + header_.Fields[static_cast<std::size_t>(i)].Name;
    TStoreIndex& index = indexes_.emplace_back(MakeIndex(primary));
    // One pass over the rows (a table read on demand reads its file for
    // it): the letters of alpha fields counted, and whether the rows came in
    // key order (the blocks of a keyed table hold them so), which makes the
    // primary order the rows' own.
    const bool alpha = !alphaFields_.empty();
    // Rows are taken a block's run at a time; the last row of a run is kept
    // to compare the next run's first with. Equal keys stay in order: the
    // rows' sequence follows their place in the file.
    const std::size_t recordSize = header_.RecordSize;
    const int keyFields = static_cast<int>(index.Fields.size());
    std::vector<std::uint8_t> lastOfRun(recordSize);
    bool inOrder = true;
    for (std::uint32_t first = 0; first < rows && (alpha || inOrder);) {
        const std::uint8_t* run = Row(first);
        const std::size_t count = std::min<std::size_t>(pool_.RowsInBlockFrom(first), rows - first);
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint8_t* row = run + k * recordSize;
            if (alpha)
                CountUnfolded(row, 1);
            const std::uint8_t* prior = k > 0 ? row - recordSize : lastOfRun.data();
            if (inOrder && (first > 0 || k > 0) && Compare(index, row, prior, keyFields) < 0)
                inOrder = false;
        }
        std::memcpy(lastOfRun.data(), run + (count - 1) * recordSize, recordSize);
        first += static_cast<std::uint32_t>(count);
    }
    if (inOrder) {
        index.Order.AssignCount(rows);
        index.Built = true;
    } else {
        BuildOrder(index);
    }
    LoadIndexFiles();
    LoadValidity();
    filesIdentity_ = FilesIdentity();
}

// The blocks of the data file as read are kept for writing changes in place
// when the file holds every block once, in key order, with no unused block.
// Which record each block holds is laid out only before the first change
// (AdoptReadLayout): a table that is only read never needs it.
void TTableStore::AdoptLayout(const TDataFile& data) {
    changed_.clear();
    restructured_ = false;
    treeFile_.clear();
    layout_.Forget();
    readBlocks_.clear();
    const TTableHeader& h = data.Header();
    if (data.Blocks().size() != h.FileBlocks ||
        data.FileSize() != h.HeaderSize + static_cast<std::int64_t>(h.FileBlocks) * h.BlockSize)
        return;
    for (const TBlockInfo& b : data.Blocks())
        if (b.RecordCount == 0)
            return;
    readBlocks_ = data.Blocks();
}

void TTableStore::AdoptReadLayout() {
    if (readBlocks_.empty())
        return;
    std::vector<std::uint16_t> numbers, counts;
    numbers.reserve(readBlocks_.size());
    counts.reserve(readBlocks_.size());
    for (const TBlockInfo& b : readBlocks_) {
        numbers.push_back(b.Number);
        counts.push_back(b.RecordCount);
    }
    readBlocks_.clear();
    // Only the files as read: the records in them in the order they were read.
    if (restructured_ || !changed_.empty())
        return;
    std::vector<std::uint32_t> ids;
    ids.reserve(indexes_[0].Order.Size());
    const TOrderedIndex& order = indexes_[0].Order;
    for (auto p = order.Begin(); !order.IsEnd(p); p = order.Next(p)) {
        if (order.At(p) != ids.size())
            return;
        ids.push_back(order.At(p));
    }
    layout_.Adopt(numbers, counts, ids, (header_.BlockSize - 6u) / header_.RecordSize);
}

void TTableStore::LoadValidity() {
    validity_ = {};
    validityProblem_.clear();
    try {
        validity_ = ReadValidityFile(dbFile_, header_);
    } catch (const EDBEngineError& e) {
        validityProblem_ = e.what();
    }
    validity_.Fields.resize(header_.Fields.size());
}

void TTableStore::SetValidity(const TValidity& checks) {
    WriteValidityFile(dbFile_, header_, checks);
    filesIdentity_.clear();
    validity_ = checks;
    validity_.Fields.resize(header_.Fields.size());
    validityProblem_.clear();
}

static int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

void TTableStore::LoadIndexFiles() {
    const std::string stem = dbFile_.stem().string();
    std::vector<std::pair<int, fs::path>> files;
    const fs::path folder = dbFile_.parent_path();
    const plat::TFolderNames names = plat::FolderNames(folder);
    for (const std::string& name : *names) {
        if (name.size() != stem.size() + 4 ||
            !plat::SameFileName(name.substr(0, stem.size()), stem) || name[stem.size()] != '.')
            continue;
        const std::string ext = name.substr(stem.size() + 1);
        if ((ext[0] == 'X' || ext[0] == 'x') && (ext[1] == 'G' || ext[1] == 'g') &&
            HexDigit(ext[2]) >= 0)
            files.emplace_back(HexDigit(ext[2]), folder / name);
        else if ((ext[0] == 'X' || ext[0] == 'x') && HexDigit(ext[1]) >= 0 && HexDigit(ext[2]) >= 0)
            files.emplace_back(100 + HexDigit(ext[1]) * 16 + HexDigit(ext[2]), folder / name);
    }
    std::sort(files.begin(), files.end());
    for (const auto& [number, path] : files) {
        TTableHeader h = ReadHeader(path);
        TIndexDef def;
        const int pk = header_.KeyFieldCount;
        int own = static_cast<int>(h.Fields.size());
        if (number >= 100) {
            // The older single-field form, named after its field (".X02": field 2).
            const int field = number - 100 - 1;
            if (field < 0 || field >= static_cast<int>(header_.Fields.size()))
                continue;
            def.Name = header_.Fields[static_cast<std::size_t>(field)].Name;
            def.Fields = def.Name;
        } else {
            // Named composite form: its own key fields, then every primary
            // key field (again even where the key holds it), then "Blk Num".
            // An index of an unkeyed table ends instead in a hidden column
            // of record numbers, which names no field of the table.
            own -= 1;
            if (pk == 0) {
                while (own > 1 &&
                       header_.FieldIndex(h.Fields[static_cast<std::size_t>(own - 1)].Name) < 0)
                    --own;
            } else if (own > pk) {
                own -= pk;
            }
            if ((!h.FieldNumbers.empty() && (h.FieldNumbers[0] & 0x8000)) ||
                (h.IndexFlags & kIndexDescending))
                def.Options |= ixDescending;
            if (h.IndexFlags & kIndexCaseInsensitive)
                def.Options |= ixCaseInsensitive;
            def.Name = h.IndexName.empty() ? h.Fields[0].Name : h.IndexName;
            // Its fields are named by the names the index file holds: the
            // field numbers beside them go stale when the table's structure
            // changes under an index that is out of date. A name the table
            // lacks falls back to the number.
            for (int i = 0; i < own; ++i) {
                std::string name = h.Fields[static_cast<std::size_t>(i)].Name;
                if (header_.FieldIndex(name) < 0 &&
                    static_cast<std::size_t>(i) < h.FieldNumbers.size()) {
                    const int number = (h.FieldNumbers[static_cast<std::size_t>(i)] & 0x7FFF) - 1;
                    if (number >= 0 && number < static_cast<int>(header_.Fields.size()))
                        name = header_.Fields[static_cast<std::size_t>(number)].Name;
                }
                def.Fields += (i ? ";" : "") + name;
            }
            if (h.FileType == TFileType::NonIncSecondaryG)
                def.Options |= ixNonMaintained;
        }
        TStoreIndex index = MakeIndex(def);
        index.FileNumber = number;
        index.OutOfDate = !(def.Options & ixNonMaintained) && h.RecordCount != header_.RecordCount;
        // A secondary order is built when first used; a unique one at once,
        // since every post checks it.
        if (index.Unique)
            BuildOrder(index);
        indexes_.push_back(std::move(index));
    }
}

TStoreIndex TTableStore::MakeIndex(const TIndexDef& def) const {
    TStoreIndex index;
    index.Def = def;
    index.Descending = def.Options & ixDescending;
    index.CaseInsensitive = def.Options & ixCaseInsensitive;
    index.Unique = def.Options & ixUnique;
    std::size_t start = 0;
    while (start < def.Fields.size()) {
        std::size_t end = def.Fields.find(';', start);
        if (end == std::string::npos)
            end = def.Fields.size();
        std::string name = def.Fields.substr(start, end - start);
        if (!name.empty()) {
            int f = header_.FieldIndex(name);
            if (f < 0)
                RaiseEngineError(errNoSuchField, "Index " + def.Name + ": no field " + name);
            if (IsBlobType(header_.Fields[static_cast<std::size_t>(f)].Type))
                RaiseEngineError(errInvalidRequest, "Index " + def.Name + ": blob field " + name);
            index.Fields.push_back(f);
        }
        start = end + 1;
    }
    index.KeyFields = static_cast<int>(index.Fields.size());
    if (!(def.Options & ixPrimary))
        for (int i = 0; i < header_.KeyFieldCount; ++i)
            index.Fields.push_back(i);
    for (std::size_t i = 0; i < index.Fields.size(); ++i) {
        const TFieldDesc& f = header_.Fields[static_cast<std::size_t>(index.Fields[i])];
        const bool own = static_cast<int>(i) < index.KeyFields;
        index.Parts.push_back({f.Offset, f.Size, f.Type == TFieldType::Alpha,
                               own && index.CaseInsensitive, own && index.Descending});
        const TKeyPart& part = index.Parts.back();
        index.HasAlpha = index.HasAlpha || part.Alpha;
        const bool bytewise = !part.Alpha && !part.Reversed;
        const bool joins = index.RunBytes.size() == i &&
                           (i == 0 || index.Parts[0].Offset + index.RunBytes.back() == part.Offset);
        if (bytewise && joins)
            index.RunBytes.push_back((i == 0 ? 0 : index.RunBytes.back()) + part.Size);
    }
    return index;
}

void TTableStore::BuildOrder(TStoreIndex& index) {
    const bool primary = indexes_.empty() || &index == &indexes_[0];
    // Another order is walked out of the records' order: they are all held.
    if (!primary)
        pool_.Unpage();
    // Every record live and read in key order (the primary index of a keyed
    // table as its blocks hold it): the order is the records' own.
    if (primary && freeRows_.empty()) {
        const auto rows = static_cast<std::uint32_t>(sequence_.Size());
        std::uint32_t sorted = 1;
        while (sorted < rows && !Less(index, sorted, sorted - 1))
            ++sorted;
        if (sorted >= rows) {
            index.Order.AssignCount(rows);
            index.Built = true;
            return;
        }
    }
    std::vector<std::uint32_t> ids;
    if (primary) {
        ids.reserve(sequence_.Size());
        for (std::uint32_t i = 0; i < sequence_.Size(); ++i)
            if (!isFree_[i])
                ids.push_back(i);
    } else {
        ids.reserve(indexes_[0].Order.Size());
        for (auto p = indexes_[0].Order.Begin(); !indexes_[0].Order.IsEnd(p);
             p = indexes_[0].Order.Next(p))
            ids.push_back(indexes_[0].Order.At(p));
    }
    // Records read in key order (the primary index of a keyed table as its
    // blocks hold it) need no sorting.
    auto less = [&](std::uint32_t a, std::uint32_t b) { return Less(index, a, b); };
    if (!std::is_sorted(ids.begin(), ids.end(), less))
        std::stable_sort(ids.begin(), ids.end(), less);
    index.Order.Assign(ids);
    index.Pending.clear();
    index.Built = true;
}

std::size_t TTableStore::SingleFieldIndex(int field) {
    const std::string& name = header_.Fields[static_cast<std::size_t>(field)].Name;
    for (std::size_t i = 0; i < indexes_.size(); ++i) {
        const TStoreIndex& index = indexes_[i];
        if (index.KeyFields >= 1 && index.Fields[0] == field && !index.Descending &&
            !index.CaseInsensitive && !index.OutOfDate && (i > 0 || Keyed()))
            return i;
    }
    TIndexDef def{"#" + name, name, 0};
    TStoreIndex index = MakeIndex(def);
    index.Temporary = true;
    BuildOrder(index);
    indexes_.push_back(std::move(index));
    return indexes_.size() - 1;
}

void TTableStore::EnsureBuilt(std::size_t i) {
    if (!indexes_[i].Built)
        BuildOrder(indexes_[i]);
    else if (!indexes_[i].Pending.empty())
        TakePending(indexes_[i]);
}

void TTableStore::MoveReader(std::size_t from, std::size_t to) {
    if (from > 0 && from < readers_.size() && readers_[from] > 0)
        --readers_[from];
    if (to > 0) {
        if (to >= readers_.size())
            readers_.resize(to + 1, 0);
        ++readers_[to];
    }
}

namespace {

// Sorts ids by merging the runs they hold already in order, pairwise: rows
// that come in a few interleaved runs (the elements of each model, say) cost
// a few comparisons each, rows in no order as many as any merge sort.
template <class TLess> void SortByRuns(std::vector<std::uint32_t>& ids, TLess less) {
    std::vector<std::size_t> bounds{0};
    for (std::size_t i = 1; i < ids.size(); ++i)
        if (less(ids[i], ids[i - 1]))
            bounds.push_back(i);
    bounds.push_back(ids.size());
    std::vector<std::uint32_t> merged(ids.size());
    while (bounds.size() > 2) {
        std::vector<std::size_t> mergedBounds{0};
        for (std::size_t r = 0; r + 1 < bounds.size(); r += 2) {
            const std::size_t mid = bounds[r + 1];
            const std::size_t last = r + 2 < bounds.size() ? bounds[r + 2] : mid;
            const auto at = [&](std::size_t n) {
                return ids.begin() + static_cast<std::ptrdiff_t>(n);
            };
            std::merge(at(bounds[r]), at(mid), at(mid), at(last),
                       merged.begin() + static_cast<std::ptrdiff_t>(bounds[r]), less);
            mergedBounds.push_back(last);
        }
        ids.swap(merged);
        bounds.swap(mergedBounds);
    }
}

} // namespace

void TTableStore::TakePending(TStoreIndex& index) {
    std::vector<std::uint32_t> pending;
    pending.swap(index.Pending);
    const auto less = [&](std::uint32_t a, std::uint32_t b) { return Less(index, a, b); };
    // A few rows are placed by a search each; many by one sort and one merge.
    if (pending.size() * 16 < index.Order.Size()) {
        for (std::uint32_t id : pending)
            index.Order.InsertAt(
                index.Order.LowerBound([&](std::uint32_t x) { return less(x, id); }), id);
        return;
    }
    SortByRuns(pending, less);
    std::vector<std::uint32_t> ids;
    ids.reserve(index.Order.Size() + pending.size());
    auto next = pending.begin();
    for (auto p = index.Order.Begin(); !index.Order.IsEnd(p); p = index.Order.Next(p)) {
        const std::uint32_t id = index.Order.At(p);
        while (next != pending.end() && less(*next, id))
            ids.push_back(*next++);
        ids.push_back(id);
    }
    ids.insert(ids.end(), next, pending.end());
    index.Order.Assign(ids);
}

int TTableStore::FindIndex(const std::string& name) const {
    for (std::size_t i = 1; i < indexes_.size(); ++i)
        if (plat::SameFileName(indexes_[i].Def.Name, name))
            return static_cast<int>(i);
    return -1;
}

// ---- ordering -----------------------------------------------------------------------

namespace {

template <typename T> T LoadBigEndian(const std::uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    if constexpr (std::endian::native == std::endian::big)
        return value;
    else if constexpr (sizeof value == 2)
        return __builtin_bswap16(value);
    else if constexpr (sizeof value == 4)
        return __builtin_bswap32(value);
    else
        return __builtin_bswap64(value);
}

template <typename T> int CompareBigEndian(const std::uint8_t* x, const std::uint8_t* y) {
    const T a = LoadBigEndian<T>(x);
    const T b = LoadBigEndian<T>(y);
    return (a > b) - (a < b);
}

// Stored values other than alpha sort bytewise (numbers are big-endian with
// the sign bit flipped); the usual widths of key fields, and of two or three
// of them back to back, compare as one or two unsigned numbers, which is what
// a byte compare answers, without a call.
inline int CompareStored(const std::uint8_t* x, const std::uint8_t* y, std::size_t size) {
    switch (size) {
    case 2:
        return CompareBigEndian<std::uint16_t>(x, y);
    case 4:
        return CompareBigEndian<std::uint32_t>(x, y);
    case 8:
        return CompareBigEndian<std::uint64_t>(x, y);
    case 12:
        if (const int c = CompareBigEndian<std::uint64_t>(x, y))
            return c;
        return CompareBigEndian<std::uint32_t>(x + 8, y + 8);
    case 16:
        if (const int c = CompareBigEndian<std::uint64_t>(x, y))
            return c;
        return CompareBigEndian<std::uint64_t>(x + 8, y + 8);
    default:
        return std::memcmp(x, y, size);
    }
}

} // namespace

int TTableStore::Compare(const TStoreIndex& index, const std::uint8_t* a, const std::uint8_t* b,
                         int fields) const {
    const std::size_t count =
        std::min(static_cast<std::size_t>(std::max(fields, 0)), index.Parts.size());
    // Fixed-width bytewise fields back to back order their concatenation as
    // they order one by one.
    const std::size_t run = std::min(count, index.RunBytes.size());
    if (run > 0) {
        const std::uint32_t offset = index.Parts[0].Offset;
        if (const int c = CompareStored(a + offset, b + offset, index.RunBytes[run - 1]))
            return c < 0 ? -1 : 1;
    }
    return run == count ? 0 : ComparePartsFrom(index, a, b, run, count);
}

// Kept apart from Compare, whose common case (keys of bytewise fields only)
// then needs no registers saved.
int TTableStore::ComparePartsFrom(const TStoreIndex& index, const std::uint8_t* a,
                                  const std::uint8_t* b, std::size_t first,
                                  std::size_t count) const {
    for (std::size_t i = first; i < count; ++i) {
        const TKeyPart& part = index.Parts[i];
        const std::uint8_t* x = a + part.Offset;
        const std::uint8_t* y = b + part.Offset;
        int c = part.Alpha ? collation_.Compare(x, y, part.Size, part.Folded)
                           : CompareStored(x, y, part.Size);
        if (c != 0) {
            c = c < 0 ? -1 : 1;
            return part.Reversed ? -c : c;
        }
    }
    return 0;
}

bool TTableStore::Less(const TStoreIndex& index, std::uint32_t a, std::uint32_t b) const {
    int c = Compare(index, Row(a), Row(b), static_cast<int>(index.Fields.size()));
    if (c != 0)
        return c < 0;
    return sequence_[a] < sequence_[b];
}

TOrderedIndex::TPos TTableStore::Find(const TStoreIndex& index, std::uint32_t id) const {
    // The record just posted in key order is the last one.
    const auto last = index.Order.Prior(index.Order.End());
    if (!index.Order.IsEnd(last) && index.Order.At(last) == id)
        return last;
    auto pos = index.Order.LowerBound([&](std::uint32_t x) { return Less(index, x, id); });
    if (index.Order.IsEnd(pos) || index.Order.At(pos) != id)
        RaiseCorrupt(dbFile_.string(), "index lost a record", errIndexCorrupt);
    return pos;
}

// ---- changes -----------------------------------------------------------------------

std::string TTableStore::ReadBlob(std::uint32_t id, int field) const {
    if (const std::string* waiting = blobs_.Find(id, field))
        return *waiting;
    return FieldBlob(header_.Fields[static_cast<std::size_t>(field)], Row(id), blobFile_.get(),
                     dbFile_.string());
}

std::uint32_t TTableStore::AllocateRow() {
    if (!freeRows_.empty()) {
        std::uint32_t id = freeRows_.back();
        freeRows_.pop_back();
        isFree_[id] = false;
        return id;
    }
    if (sequence_.Size() >= 0xFFFFFFF0u)
        RaiseEngineError(errTableFull, "Table is full: " + dbFile_.string());
    auto id = static_cast<std::uint32_t>(sequence_.Size());
    sequence_.Append();
    isFree_.push_back(false);
    if (pool_.Append())
        MakeRoomToGrow();
    return id;
}

// Alpha keys are kept in the order of the table's sort order; one the engine
// does not know cannot be reproduced, so such keys are not written at all
// rather than written in an order the original engine would misread. A
// case-insensitive index stores its alpha keys folded to capitals; where the
// sort order has no established capital for a small letter of a key (after
// the change), the index is not written (see TCollation::FoldsKnown).
void TTableStore::CheckKeyOrder(const TStoreIndex& index, const std::uint8_t* record,
                                std::uint32_t self) const {
    if (!index.HasAlpha)
        return;
    for (std::size_t i = 0; i < index.Fields.size(); ++i) {
        const int field = index.Fields[i];
        const TFieldDesc& f = header_.Fields[static_cast<std::size_t>(field)];
        if (f.Type != TFieldType::Alpha)
            continue;
        if (!collation_.Known())
            RaiseEngineError(errInvalidRequest,
                             "Sort order '" + collation_.Name() + "' of " +
                                 dbFile_.filename().string() +
                                 " is not known: its alpha keys cannot be written in order");
        if (!index.CaseInsensitive || static_cast<int>(i) >= index.KeyFields)
            continue;
        std::size_t count = unfolded_[static_cast<std::size_t>(field)];
        if (self != kNoRow && !collation_.FoldsKnown(Row(self) + f.Offset, f.Size))
            --count;
        if (record && !collation_.FoldsKnown(record + f.Offset, f.Size))
            ++count;
        if (count > 0)
            RaiseEngineError(errInvalidRequest,
                             "Sort order '" + collation_.Name() + "' of " +
                                 dbFile_.filename().string() +
                                 " has no established capital for some small letters from 0x80 "
                                 "on: case-insensitive index '" +
                                 (index.Def.Name.empty() ? index.Def.Fields : index.Def.Name) +
                                 "' cannot be written with these alpha keys");
    }
}

void TTableStore::CheckKeyOrders(const std::uint8_t* record, std::uint32_t self) const {
    for (const TStoreIndex& index : indexes_)
        if (!index.Temporary && (&index != &indexes_[0] || Keyed()))
            CheckKeyOrder(index, record, self);
}

void TTableStore::CountUnfolded(const std::uint8_t* row, int delta) {
    for (const std::size_t i : alphaFields_) {
        const TFieldDesc& f = header_.Fields[i];
        if (!collation_.FoldsKnown(row + f.Offset, f.Size)) {
            if (delta > 0)
                ++unfolded_[i];
            else
                --unfolded_[i];
        }
    }
}

std::uint64_t TTableStore::CheckKeys(const std::uint8_t* record, std::uint32_t self) const {
    CheckKeyOrders(record, self);
    std::uint64_t afterLast = 0;
    for (std::size_t i = 0; i < indexes_.size(); ++i) {
        const TStoreIndex& index = indexes_[i];
        const bool unique = i == 0 ? Keyed() : index.Unique;
        if (!unique)
            continue;
        // A record whose key sorts after the last one's repeats none.
        const auto last = index.Order.Prior(index.Order.End());
        if (index.Order.IsEnd(last) ||
            Compare(index, Row(index.Order.At(last)), record, index.KeyFields) < 0) {
            if (i < 64)
                afterLast |= std::uint64_t{1} << i;
            continue;
        }
        auto pos = index.Order.LowerBound(
            [&](std::uint32_t x) { return Compare(index, Row(x), record, index.KeyFields) < 0; });
        for (; !index.Order.IsEnd(pos); pos = index.Order.Next(pos)) {
            std::uint32_t other = index.Order.At(pos);
            if (Compare(index, Row(other), record, index.KeyFields) != 0)
                break;
            if (other != self)
                RaiseEngineError(errKeyViolation,
                                 "Key violation in " + dbFile_.filename().string());
        }
    }
    return afterLast;
}

void TTableStore::LinkInto(std::size_t i, std::uint32_t id, bool afterLast) {
    TStoreIndex& index = indexes_[i];
    if (!index.Built)
        return;
    if (!index.Pending.empty()) {
        index.Pending.push_back(id);
        return;
    }
    // Records posted in key order go to the end without a search.
    const auto last = index.Order.Prior(index.Order.End());
    if (afterLast || index.Order.IsEnd(last) || Less(index, index.Order.At(last), id)) {
        index.Order.InsertAt(index.Order.End(), id);
        return;
    }
    // Posts check a unique index, and opens navigate in the order they read.
    if (i > 0 && !index.Unique && (i >= readers_.size() || readers_[i] == 0)) {
        index.Pending.push_back(id);
        return;
    }
    auto pos = index.Order.LowerBound([&](std::uint32_t x) { return Less(index, x, id); });
    index.Order.InsertAt(pos, id);
}

void TTableStore::UnlinkFrom(TStoreIndex& index, std::uint32_t id) {
    if (!index.Built)
        return;
    if (!index.Pending.empty())
        TakePending(index);
    index.Order.EraseAt(Find(index, id));
}

void TTableStore::LinkRow(std::uint32_t id, std::uint64_t afterLast) {
    for (std::size_t i = 0; i < indexes_.size(); ++i)
        LinkInto(i, id, i < 64 && (afterLast >> i & 1) != 0);
}

void TTableStore::UnlinkRow(std::uint32_t id) {
    for (TStoreIndex& index : indexes_)
        UnlinkFrom(index, id);
}

bool TTableStore::SameKey(const TStoreIndex& index, const std::uint8_t* a,
                          const std::uint8_t* b) const {
    for (int field : index.Fields) {
        const TFieldDesc& f = header_.Fields[static_cast<std::size_t>(field)];
        if (std::memcmp(a + f.Offset, b + f.Offset, f.Size) != 0)
            return false;
    }
    return true;
}

// Contents that fit the field's leader are whole in the record; longer ones
// wait for the next write to go to the .MB file.
static void StoreBlobChanges(TBlobChanges& blobs, const TTableHeader& header, std::uint32_t id,
                             std::uint8_t* row, std::vector<std::pair<int, std::string>>& changes) {
    for (auto& [field, data] : changes) {
        const TFieldDesc& f = header.Fields[static_cast<std::size_t>(field)];
        SetInlineBlob(row + f.Offset, f.Size, data);
        if (data.size() <= static_cast<std::size_t>(f.Size - 10))
            blobs.Erase(id, field);
        else
            blobs.Set(id, field, std::move(data));
    }
    changes.clear();
}

std::uint32_t TTableStore::InsertRow(const std::uint8_t* record,
                                     std::vector<std::pair<int, std::string>>& blobs) {
    AdoptSecondaryLayouts();
    const std::uint64_t afterLast = CheckKeys(record, kNoRow);
    std::uint32_t id = AllocateRow();
    std::uint8_t* row = pool_.Row(id);
    std::memcpy(row, record, header_.RecordSize);
    CountUnfolded(row, 1);
    sequence_.Set(id, nextSequence_++);
    StoreBlobChanges(blobs_, header_, id, row, blobs);
    LinkRow(id, afterLast);
    changed_.push_back(id);
    ++version_;
    dirty_ = true;
    return id;
}

void TTableStore::UpdateRow(std::uint32_t id, const std::uint8_t* record,
                            std::vector<std::pair<int, std::string>>& blobs) {
    AdoptSecondaryLayouts();
    CheckKeys(record, id);
    std::uint8_t* row = pool_.Row(id);
    // A record keeps its place in every index whose key fields it keeps.
    std::vector<bool> moves(indexes_.size());
    for (std::size_t i = 0; i < indexes_.size(); ++i) {
        moves[i] = !SameKey(indexes_[i], row, record);
        if (moves[i])
            UnlinkFrom(indexes_[i], id);
    }
    CountUnfolded(row, -1);
    std::memcpy(row, record, header_.RecordSize);
    CountUnfolded(row, 1);
    StoreBlobChanges(blobs_, header_, id, row, blobs);
    for (std::size_t i = 0; i < indexes_.size(); ++i)
        if (moves[i])
            LinkInto(i, id);
    changed_.push_back(id);
    ++version_;
    dirty_ = true;
}

void TTableStore::DeleteRow(std::uint32_t id) {
    AdoptSecondaryLayouts();
    CheckKeyOrders(nullptr, id);
    UnlinkRow(id);
    CountUnfolded(Row(id), -1);
    blobs_.EraseRow(id);
    std::memset(pool_.Row(id), 0, header_.RecordSize);
    freeRows_.push_back(id);
    isFree_[id] = true;
    changed_.push_back(id);
    ++version_;
    dirty_ = true;
}

void TTableStore::Empty() {
    pool_.Reset(header_.RecordSize, 0);
    unfolded_.assign(header_.Fields.size(), 0);
    sequence_.Reset(nextSequence_, 0);
    freeRows_.clear();
    isFree_.clear();
    blobs_.Clear();
    for (TStoreIndex& index : indexes_) {
        index.Order.Clear();
        index.Pending.clear();
        index.Built = true;
    }
    restructured_ = true;
    ++version_;
    dirty_ = true;
}

std::int32_t TTableStore::NextAutoInc() {
    dirty_ = true;
    return ++header_.AutoInc;
}

void TTableStore::AddIndex(const TIndexDef& def) {
    if (FindIndex(def.Name) >= 0)
        RaiseEngineError(0x2707, "Index already exists: " + def.Name);
    TStoreIndex index = MakeIndex(def);
    CheckKeyOrder(index);
    std::vector<bool> used(16, false);
    for (std::size_t i = 1; i < indexes_.size(); ++i)
        if (indexes_[i].FileNumber < 16)
            used[static_cast<std::size_t>(indexes_[i].FileNumber)] = true;
    index.FileNumber = -1;
    for (int n = 0; n < 16 && index.FileNumber < 0; ++n)
        if (!used[static_cast<std::size_t>(n)])
            index.FileNumber = n;
    if (index.FileNumber < 0)
        RaiseEngineError(ecLimit << 8 | 0x0B, "Too many indexes on " + dbFile_.filename().string());
    BuildOrder(index);
    indexes_.push_back(std::move(index));
    if (indexes_.back().Unique) {
        // A unique index over data that repeats its key cannot be made.
        const TStoreIndex& added = indexes_.back();
        std::uint32_t previous = 0;
        bool first = true;
        for (auto p = added.Order.Begin(); !added.Order.IsEnd(p); p = added.Order.Next(p)) {
            std::uint32_t id = added.Order.At(p);
            if (!first && Compare(added, Row(previous), Row(id), added.KeyFields) == 0) {
                indexes_.pop_back();
                RaiseEngineError(errKeyViolation, "Key violation creating index " + def.Name);
            }
            previous = id;
            first = false;
        }
    }
    restructured_ = true;
    ++version_;
    dirty_ = true;
}

void TTableStore::DeleteIndex(const std::string& name) {
    int i = FindIndex(name);
    if (i < 0)
        RaiseEngineError(errNoSuchIndex, "Index not found: " + name);
    indexes_.erase(indexes_.begin() + i);
    if (static_cast<std::size_t>(i) < readers_.size())
        readers_.erase(readers_.begin() + i);
    restructured_ = true;
    ++version_;
    dirty_ = true;
}

void TTableStore::Regenerate(std::size_t i) {
    CheckKeyOrder(indexes_[i]);
    BuildOrder(indexes_[i]);
    indexes_[i].OutOfDate = false;
    restructured_ = true;
    ++version_;
    dirty_ = true;
}

// ---- writing ---------------------------------------------------------------------------

static std::string IndexFileName(const std::string& stem, char kind, int number) {
    const char* digits = "0123456789ABCDEF";
    return stem + "." + kind +
           (number >= 100 ? std::string{digits[(number - 100) / 16], digits[(number - 100) % 16]}
                          : std::string{'G', digits[number]});
}

namespace {

// The form of a secondary index's .XGn file: per record its own key fields,
// the primary key fields, then the number of the data block holding it.
struct TSecondaryForm {
    TTableHeader Header;
    std::vector<int> Fields; // the table's field of each column but the last
    std::vector<std::uint16_t> Numbers;
    std::uint32_t BlockColumn = 0; // offset of "Blk Num"
};

TSecondaryForm SecondaryForm(const TTableHeader& table, const TStoreIndex& index,
                             const std::string& xgName) {
    TSecondaryForm form;
    TTableHeader& xh = form.Header;
    xh.FileType = (index.Def.Options & ixNonMaintained) ? TFileType::NonIncSecondaryG
                                                        : TFileType::IncSecondaryG;
    xh.BlockSize = table.BlockSize;
    xh.FileVersionId = table.FileVersionId;
    xh.SortOrder = table.SortOrder;
    xh.SortOrderName = table.SortOrderName;
    xh.CodePage = table.CodePage;
    xh.ChangeCount = table.ChangeCount;
    xh.StampTime = table.StampTime;
    xh.TableName = xgName;
    for (int k = 0; k < index.KeyFields; ++k)
        form.Fields.push_back(index.Fields[static_cast<std::size_t>(k)]);
    for (int k = 0; k < table.KeyFieldCount; ++k)
        form.Fields.push_back(k);
    std::uint32_t offset = 0;
    for (std::size_t k = 0; k < form.Fields.size(); ++k) {
        TFieldDesc f = table.Fields[static_cast<std::size_t>(form.Fields[k])];
        f.Offset = offset;
        offset += f.Size;
        xh.Fields.push_back(f);
        std::uint16_t number = static_cast<std::uint16_t>(
            static_cast<int>(k) < index.KeyFields ? form.Fields[k] + 1 : static_cast<int>(k) + 1);
        if (k == 0 && index.Descending)
            number |= 0x8000;
        form.Numbers.push_back(number);
    }
    xh.Fields.push_back({"Blk Num", TFieldType::Short, 2, 0, offset});
    form.Numbers.push_back(static_cast<std::uint16_t>(xh.Fields.size()));
    form.BlockColumn = offset;
    xh.RecordSize = static_cast<std::uint16_t>(offset + 2);
    xh.KeyFieldCount = static_cast<std::uint16_t>(xh.Fields.size() - 1);
    xh.IndexFieldNumber = static_cast<std::uint8_t>(form.Fields[0] + 1);
    xh.IndexFlags = static_cast<std::uint8_t>((index.CaseInsensitive ? kIndexCaseInsensitive : 0) |
                                              (index.Descending ? kIndexDescending : 0));
    return form;
}

// Writes the .XGn entry of row, which the data block numbered block holds, to out.
void FillSecondaryEntry(const TSecondaryForm& form, const TTableHeader& table,
                        const TCollation& collation, const TStoreIndex& index,
                        const std::uint8_t* row, std::uint16_t block, std::uint8_t* out) {
    for (std::size_t k = 0; k < form.Fields.size(); ++k) {
        const TFieldDesc& f = table.Fields[static_cast<std::size_t>(form.Fields[k])];
        std::uint8_t* to = out + form.Header.Fields[k].Offset;
        std::memcpy(to, row + f.Offset, f.Size);
        // A case-insensitive index stores its alpha keys folded to capitals.
        if (index.CaseInsensitive && static_cast<int>(k) < index.KeyFields &&
            f.Type == TFieldType::Alpha)
            for (std::size_t c = 0; c < f.Size; ++c)
                to[c] = collation.Fold(to[c]);
    }
    EncodeShort(out + form.BlockColumn, static_cast<std::int16_t>(block));
}

// Leaves file a later modification time than it had, even within one tick
// of the file system's clock: how other processes see that it was written.
void StampWritten(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    timespec stamp = st.st_mtim;
    if (now.tv_sec > stamp.tv_sec || (now.tv_sec == stamp.tv_sec && now.tv_nsec > stamp.tv_nsec))
        stamp = now;
    else if (++stamp.tv_nsec == 1000000000) {
        stamp.tv_nsec = 0;
        ++stamp.tv_sec;
    }
    const timespec times[2] = {{0, UTIME_OMIT}, stamp};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

std::vector<std::uint8_t> ReadWholeFile(const fs::path& file) {
    TRawFile raw(file, false);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(raw.Size()));
    raw.ReadAt(0, bytes.data(), bytes.size());
    return bytes;
}

// Writes the blocks of an index file whose bytes differ from what it holds
// (old, read when not known).
void WriteTreeChanges(TInPlaceWrite& write, const fs::path& file, std::vector<std::uint8_t>& old,
                      const std::vector<std::uint8_t>& bytes, std::size_t blockSize) {
    if (old.empty())
        old = ReadWholeFile(file);
    const std::size_t headerSize = GetU16(&bytes[2]);
    auto writeChanged = [&](std::size_t from, std::size_t size) {
        if (from + size > old.size() || std::memcmp(&old[from], &bytes[from], size) != 0)
            write.Write(file, static_cast<std::int64_t>(from),
                        std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                                  bytes.begin() +
                                                      static_cast<std::ptrdiff_t>(from + size)));
    };
    writeChanged(0, headerSize);
    for (std::size_t at = headerSize; at < bytes.size(); at += blockSize)
        writeChanged(at, blockSize);
    if (old.size() != bytes.size())
        write.SetSize(file, static_cast<std::int64_t>(bytes.size()));
}

} // namespace

void TTableStore::Flush(bool force) {
    if (readOnly_ || (!dirty_ && !force))
        return;
    if (force)
        restructured_ = true;
    {
        const TFileLatch writing(lockFd_, WriteLockByte(), plat::TLockKind::Exclusive, dbFile_);
        WriteFiles();
    }
    fileIdentity_ = FileIdentity();
    filesIdentity_.clear();
    dirty_ = false;
    restructured_ = false;
    changed_.clear();
}

TTableHeader TTableStore::DataFileHeader(std::vector<std::uint16_t>& fieldIds) const {
    TTableHeader dbHeader = header_;
    dbHeader.FileType = Keyed() ? TFileType::KeyedData : TFileType::UnkeyedData;
    dbHeader.TableName = dbFile_.filename().string();
    // The fields keep their ids (a field added by a restructure has a later
    // one), where the header holds a plausible set of them.
    fieldIds = header_.FieldNumbers;
    std::vector<std::uint16_t> sorted = fieldIds;
    std::sort(sorted.begin(), sorted.end());
    const bool plausible = sorted.size() == header_.Fields.size() && !sorted.empty() &&
                           sorted.front() > 0 &&
                           std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end() &&
                           (header_.NextFieldId == 0 || sorted.back() < header_.NextFieldId);
    if (!plausible)
        fieldIds.clear();
    return dbHeader;
}

void TTableStore::ForgetLayouts() {
    readBlocks_.clear();
    layout_.Forget();
    treeFile_.clear();
    for (TStoreIndex& index : indexes_) {
        index.Layout.Forget();
        index.TreeFile.clear();
    }
}

void TTableStore::AdoptSecondaryLayouts() {
    if (restructured_ || !changed_.empty())
        return;
    AdoptReadLayout();
    if (readOnly_ || !layout_.Known())
        return;
    const fs::path folder = dbFile_.parent_path();
    const std::string stem = dbFile_.stem().string();
    for (std::size_t i = 1; i < indexes_.size(); ++i) {
        TStoreIndex& index = indexes_[i];
        if (index.Temporary || index.Layout.Known() || index.FileNumber < 0 ||
            index.FileNumber >= 100 || index.OutOfDate)
            continue;
        const std::string xgName = IndexFileName(stem, 'X', index.FileNumber);
        const fs::path xg = FindFileNoCase(folder, xgName);
        if (xg.empty())
            continue;
        EnsureBuilt(i);
        const TSecondaryForm form = SecondaryForm(header_, index, xgName);
        try {
            const TDataFile file(xg);
            const TTableHeader& h = file.Header();
            if (h.RecordSize != form.Header.RecordSize || h.BlockSize != header_.BlockSize ||
                h.HeaderSize != BuildHeader(form.Header, form.Numbers, index.Def.Name).size() ||
                file.Blocks().size() != h.FileBlocks ||
                file.FileSize() !=
                    h.HeaderSize + static_cast<std::int64_t>(h.FileBlocks) * h.BlockSize ||
                file.RecordCount() != static_cast<std::int64_t>(index.Order.Size()))
                continue;
            // Every entry as this table's records make it, in the index's order.
            std::vector<std::uint16_t> numbers, counts;
            std::vector<std::uint32_t> ids;
            ids.reserve(index.Order.Size());
            std::vector<std::uint8_t> block, entry(h.RecordSize);
            auto p = index.Order.Begin();
            bool same = true;
            for (const TBlockInfo& b : file.Blocks()) {
                if (b.RecordCount == 0) {
                    same = false;
                    break;
                }
                file.ReadBlock(b.Number, block);
                for (int r = 0; r < b.RecordCount && same; ++r, p = index.Order.Next(p)) {
                    const std::uint32_t id = index.Order.At(p);
                    FillSecondaryEntry(form, header_, collation_, index, Row(id),
                                       layout_.BlockOf(id), entry.data());
                    same = std::memcmp(entry.data(),
                                       &block[6 + static_cast<std::size_t>(r) * h.RecordSize],
                                       h.RecordSize) == 0;
                    ids.push_back(id);
                }
                if (!same)
                    break;
                numbers.push_back(b.Number);
                counts.push_back(b.RecordCount);
            }
            if (same)
                index.Layout.Adopt(numbers, counts, ids, (h.BlockSize - 6u) / h.RecordSize);
        } catch (const EDBEngineError&) {
            // A file that does not read is written anew.
        }
    }
}

void TTableStore::WriteFiles() {
    if (LiveRows() > 0)
        CheckKeyOrders();
    for (std::size_t i = 0; i < indexes_.size(); ++i)
        EnsureBuilt(i);

    // Blobs changed since the last write go to the end of the .MB file first:
    // the data file written next is the first to point at them, and blocks
    // already in the file are never written again.
    bool hasBlobs = false;
    for (const TFieldDesc& f : header_.Fields)
        hasBlobs = hasBlobs || IsBlobType(f.Type);
    if (hasBlobs && (!blobs_.Empty() || !blobFile_)) {
        std::vector<TBlobWrite> writes;
        for (const TBlobChanges::TChange& change : blobs_.InOrder()) {
            const TFieldDesc& f = header_.Fields[static_cast<std::size_t>(change.Field)];
            writes.push_back({pool_.Row(change.Row) + f.Offset, f.Size, change.Data});
        }
        const fs::path folder = dbFile_.parent_path();
        const std::string name = dbFile_.stem().string() + ".MB";
        fs::path mb = FindFileNoCase(folder, name);
        if (mb.empty())
            mb = folder / name;
        StoreBlobs(mb, writes);
        blobs_.Clear();
        blobFile_ = std::make_unique<TBlobFile>(mb);
    }
    try {
        if (WriteChanges())
            return;
    } catch (...) {
        ForgetLayouts();
        throw;
    }
    WriteAllFiles();
}

// Takes the changed records out of their blocks and places those still
// there after the record before them in index's order.
void TTableStore::PlaceChanges(TBlockLayout& layout, const TStoreIndex& index,
                               const std::vector<std::uint32_t>& changed) const {
    std::vector<std::uint32_t> live;
    for (std::uint32_t id : changed) {
        if (layout.Holds(id))
            layout.Erase(id);
        if (IsLive(id))
            live.push_back(id);
    }
    std::sort(live.begin(), live.end(),
              [&](std::uint32_t a, std::uint32_t b) { return Less(index, a, b); });
    for (std::uint32_t id : live) {
        const auto before = index.Order.Prior(Find(index, id));
        const bool hasBefore = !index.Order.IsEnd(before);
        layout.InsertAfter(hasBefore ? index.Order.At(before) : 0, hasBefore, id);
    }
}

// Writes only the blocks that changed since the files were last read or
// written, under a rollback journal. Answers false, having written nothing,
// when the files are to be written whole: after a restructure, for files
// whose blocks are not known or that another process wrote (or left a
// journal beside), or for changes to much of the table.
bool TTableStore::WriteChanges() {
    AdoptReadLayout();
    std::error_code ec;
    if (restructured_ || !layout_.Known() || FileIdentity() != fileIdentity_ ||
        changed_.size() > 64 + static_cast<std::size_t>(LiveRows()) / 8 ||
        fs::exists(JournalPath(dbFile_), ec))
        return false;
    const fs::path folder = dbFile_.parent_path();
    const std::string stem = dbFile_.stem().string();
    auto existing = [&](const std::string& name) { return FindFileNoCase(folder, name); };
    std::vector<std::uint16_t> fieldIds;
    TTableHeader dbHeader = DataFileHeader(fieldIds);
    if (BuildHeader(dbHeader, fieldIds, {}).size() != header_.HeaderSize)
        return false;
    const fs::path px = Keyed() ? existing(stem + ".PX") : fs::path();
    if (Keyed() && px.empty())
        return false;
    std::vector<std::pair<fs::path, fs::path>> secondaryFiles(indexes_.size());
    for (std::size_t i = 1; i < indexes_.size(); ++i) {
        const TStoreIndex& index = indexes_[i];
        if (index.Temporary)
            continue;
        if (index.FileNumber < 0 || index.FileNumber >= 100 || index.OutOfDate)
            return false;
        secondaryFiles[i] = {existing(IndexFileName(stem, 'X', index.FileNumber)),
                             existing(IndexFileName(stem, 'Y', index.FileNumber))};
        if (secondaryFiles[i].first.empty() || secondaryFiles[i].second.empty())
            return false;
    }

    std::sort(changed_.begin(), changed_.end());
    changed_.erase(std::unique(changed_.begin(), changed_.end()), changed_.end());
    TInPlaceWrite write(dbFile_);

    // The data file: its header, then the blocks whose records changed.
    const std::uint16_t rs = header_.RecordSize;
    PlaceChanges(layout_, indexes_[0], changed_);
    const std::vector<std::uint32_t> moved = layout_.TakeMoved();
    dbHeader.RecordCount = static_cast<std::uint32_t>(LiveRows());
    dbHeader.UsedBlocks = static_cast<std::uint16_t>(layout_.BlockCount());
    dbHeader.FileBlocks = dbHeader.UsedBlocks;
    dbHeader.FirstBlock = layout_.First();
    dbHeader.LastBlock = layout_.Last();
    write.Write(dbFile_, 0, BuildHeader(dbHeader, fieldIds, {}));
    std::vector<std::uint8_t> block(header_.BlockSize);
    for (std::uint16_t n : layout_.TakeDirty()) {
        const TBlockLayout::TBlock& b = layout_.Block(n);
        StartDataBlock(block, b.Next, b.Prev, b.Ids.size(), rs);
        for (std::size_t r = 0; r < b.Ids.size(); ++r)
            std::memcpy(&block[6 + r * rs], Row(b.Ids[r]), rs);
        write.Write(dbFile_,
                    header_.HeaderSize + (n - 1) * static_cast<std::int64_t>(header_.BlockSize),
                    block);
    }
    write.SetSize(dbFile_, header_.HeaderSize +
                               static_cast<std::int64_t>(layout_.BlockCount()) * header_.BlockSize);
    std::vector<std::uint8_t> pxFile;
    if (Keyed()) {
        std::vector<TIndexLeaf> leaves;
        leaves.reserve(layout_.BlockCount());
        for (std::uint16_t n = layout_.First(); n != 0; n = layout_.Block(n).Next)
            leaves.push_back({Row(layout_.Block(n).Ids.front()), n,
                              static_cast<std::uint32_t>(layout_.Block(n).Ids.size())});
        pxFile = BuildIndexImage(px.filename().string(), dbHeader, TFileType::PrimaryIndex,
                                 header_.KeyFieldCount, leaves);
        WriteTreeChanges(write, px, treeFile_, pxFile, header_.BlockSize);
    }

    // Each secondary index: the blocks of its changed records and of records
    // that moved to another data block (their entries name it).
    std::vector<std::vector<std::uint8_t>> treeFiles(indexes_.size());
    for (std::size_t i = 1; i < indexes_.size(); ++i) {
        TStoreIndex& index = indexes_[i];
        if (index.Temporary)
            continue;
        const auto& [xg, yg] = secondaryFiles[i];
        TSecondaryForm form =
            SecondaryForm(header_, index, IndexFileName(stem, 'X', index.FileNumber));
        TTableHeader& xh = form.Header;
        const std::uint16_t xrs = xh.RecordSize;
        std::vector<std::uint16_t> dirty;
        if (index.Layout.Known()) {
            PlaceChanges(index.Layout, index, changed_);
            for (std::uint32_t id : moved)
                if (index.Layout.Holds(id))
                    index.Layout.Touch(id);
            dirty = index.Layout.TakeDirty();
        } else {
            // Blocks not known since the table was read: the file is laid out anew.
            std::vector<std::uint32_t> ids;
            ids.reserve(index.Order.Size());
            for (auto p = index.Order.Begin(); !index.Order.IsEnd(p); p = index.Order.Next(p))
                ids.push_back(index.Order.At(p));
            index.Layout.Pack(ids, (xh.BlockSize - 6u) / xrs);
            for (std::size_t n = 1; n <= index.Layout.BlockCount(); ++n)
                dirty.push_back(static_cast<std::uint16_t>(n));
        }
        index.Layout.TakeMoved();
        const TBlockLayout& layout = index.Layout;
        xh.RecordCount = static_cast<std::uint32_t>(index.Order.Size());
        xh.UsedBlocks = static_cast<std::uint16_t>(layout.BlockCount());
        xh.FileBlocks = xh.UsedBlocks;
        xh.FirstBlock = layout.First();
        xh.LastBlock = layout.Last();
        const std::vector<std::uint8_t> head = BuildHeader(xh, form.Numbers, index.Def.Name);
        write.Write(xg, 0, head);
        for (std::uint16_t n : dirty) {
            const TBlockLayout::TBlock& b = layout.Block(n);
            StartDataBlock(block, b.Next, b.Prev, b.Ids.size(), xrs);
            for (std::size_t r = 0; r < b.Ids.size(); ++r)
                FillSecondaryEntry(form, header_, collation_, index, Row(b.Ids[r]),
                                   layout_.BlockOf(b.Ids[r]), &block[6 + r * xrs]);
            write.Write(xg,
                        static_cast<std::int64_t>(head.size()) +
                            (n - 1) * static_cast<std::int64_t>(xh.BlockSize),
                        block);
        }
        write.SetSize(xg, static_cast<std::int64_t>(head.size()) +
                              static_cast<std::int64_t>(layout.BlockCount()) * xh.BlockSize);
        // Its index: over the first entry of each block.
        std::vector<std::uint8_t> firsts(layout.BlockCount() * xrs);
        std::vector<TIndexLeaf> leaves;
        leaves.reserve(layout.BlockCount());
        for (std::uint16_t n = layout.First(); n != 0; n = layout.Block(n).Next) {
            const TBlockLayout::TBlock& b = layout.Block(n);
            std::uint8_t* first = &firsts[leaves.size() * xrs];
            FillSecondaryEntry(form, header_, collation_, index, Row(b.Ids.front()),
                               layout_.BlockOf(b.Ids.front()), first);
            leaves.push_back({first, n, static_cast<std::uint32_t>(b.Ids.size())});
        }
        treeFiles[i] = BuildIndexImage(yg.filename().string(), xh, TFileType::SecondaryIndexG,
                                       xh.KeyFieldCount, leaves);
        WriteTreeChanges(write, yg, index.TreeFile, treeFiles[i], xh.BlockSize);
    }

    write.Apply();
    StampWritten(dbFile_);
    header_.RecordCount = dbHeader.RecordCount;
    treeFile_ = std::move(pxFile);
    for (std::size_t i = 1; i < indexes_.size(); ++i)
        indexes_[i].TreeFile = std::move(treeFiles[i]);
    return true;
}

// Writes every file of the table whole, each under a temporary name renamed
// over it, and keeps their blocks for the writes that follow.
void TTableStore::WriteAllFiles() {
    ForgetLayouts();
    RecoverJournal(dbFile_); // a write that failed and could not be rolled back
    const fs::path folder = dbFile_.parent_path();
    const std::string stem = dbFile_.stem().string();
    auto companion = [&](const std::string& name) {
        fs::path found = FindFileNoCase(folder, name);
        return found.empty() ? folder / name : found;
    };

    // Records in primary-key (or record) order.
    const TStoreIndex& primary = indexes_[0];
    std::vector<const std::uint8_t*> records;
    std::vector<std::uint32_t> ids;
    records.reserve(primary.Order.Size());
    ids.reserve(primary.Order.Size());
    for (auto p = primary.Order.Begin(); !primary.Order.IsEnd(p); p = primary.Order.Next(p)) {
        ids.push_back(primary.Order.At(p));
        records.push_back(Row(primary.Order.At(p)));
    }
    std::vector<std::uint16_t> fieldIds;
    TTableHeader dbHeader = DataFileHeader(fieldIds);
    std::vector<TBlockRun> blocks = WriteDataFile(dbFile_, dbHeader, records, fieldIds, {});
    header_.HeaderSize = dbHeader.HeaderSize;
    header_.RecordCount = dbHeader.RecordCount;
    layout_.Pack(ids, (header_.BlockSize - 6u) / header_.RecordSize);

    if (Keyed())
        treeFile_ = WriteIndexFile(companion(stem + ".PX"), dbHeader, TFileType::PrimaryIndex,
                                   header_.KeyFieldCount, records, blocks);

    // Secondary indexes: a table of (own key, primary key, block number) in
    // index order, and its index.
    std::vector<std::string> written;
    for (std::size_t i = 1; i < indexes_.size(); ++i) {
        TStoreIndex& index = indexes_[i];
        if (index.Temporary)
            continue;
        if (index.FileNumber >= 100) {
            // The older single-field form is written again in the named form.
            std::error_code ec;
            fs::remove(companion(IndexFileName(stem, 'X', index.FileNumber)), ec);
            fs::remove(companion(IndexFileName(stem, 'Y', index.FileNumber)), ec);
            index.FileNumber = -1;
            std::vector<bool> used(16, false);
            for (const TStoreIndex& other : indexes_)
                if (other.FileNumber >= 0 && other.FileNumber < 16)
                    used[static_cast<std::size_t>(other.FileNumber)] = true;
            for (int n = 0; n < 16 && index.FileNumber < 0; ++n)
                if (!used[static_cast<std::size_t>(n)])
                    index.FileNumber = n;
        }
        const std::string xgName = IndexFileName(stem, 'X', index.FileNumber);
        TSecondaryForm form = SecondaryForm(header_, index, xgName);
        TTableHeader& xh = form.Header;
        std::vector<std::uint8_t> xrecords(index.Order.Size() * xh.RecordSize);
        std::vector<const std::uint8_t*> xptrs;
        std::vector<std::uint32_t> xids;
        xptrs.reserve(index.Order.Size());
        xids.reserve(index.Order.Size());
        std::size_t n = 0;
        for (auto p = index.Order.Begin(); !index.Order.IsEnd(p); p = index.Order.Next(p), ++n) {
            std::uint32_t id = index.Order.At(p);
            std::uint8_t* out = &xrecords[n * xh.RecordSize];
            FillSecondaryEntry(form, header_, collation_, index, Row(id), layout_.BlockOf(id), out);
            xptrs.push_back(out);
            xids.push_back(id);
        }
        std::vector<TBlockRun> xblocks =
            WriteDataFile(companion(xgName), xh, xptrs, form.Numbers, index.Def.Name);
        index.TreeFile =
            WriteIndexFile(companion(IndexFileName(stem, 'Y', index.FileNumber)), xh,
                           TFileType::SecondaryIndexG, xh.KeyFieldCount, xptrs, xblocks);
        index.Layout.Pack(xids, (xh.BlockSize - 6u) / xh.RecordSize);
        index.OutOfDate = false;
        written.push_back(xgName);
    }
    // Index files of indexes that are gone.
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != stem.size() + 4 ||
            !plat::SameFileName(name.substr(0, stem.size() + 1), stem + "."))
            continue;
        std::string ext = name.substr(stem.size() + 1);
        for (char& c : ext)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if ((ext[0] != 'X' && ext[0] != 'Y') || ext[1] != 'G' || HexDigit(ext[2]) < 0)
            continue;
        bool keep = false;
        for (const std::string& w : written)
            keep = keep || plat::SameFileName(w.substr(stem.size() + 3), ext.substr(2));
        if (!keep) {
            std::error_code rc;
            fs::remove(it->path(), rc);
        }
    }
}

} // namespace pdx
