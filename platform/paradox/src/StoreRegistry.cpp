// The registry of the stores of this process: the open ones by file, and
// those kept after their last close for the next open of their file; and
// the lock bytes that tell opens apart.
#include "FileLatch.h"
#include "Journal.h"
#include "StoreCheck.h"
#include "TableStore.h"
#include <pdx/StoreChecks.h>
#include <plat/DeferredSync.h>
#include <plat/Files.h>
#include <plat/FolderNames.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pdx {

namespace fs = std::filesystem;

namespace {

struct TKeptStore {
    std::string Key;
    // The key's hash: an open looking for its kept store compares the keys
    // of those alone whose hash is its own.
    std::size_t Hash = 0;
    std::shared_ptr<TTableStore> Store;
    std::size_t Bytes = 0;
    bool Held = false; // its files lie in a folder this process holds alone
};

struct TRegistry {
    std::map<std::string, std::weak_ptr<TTableStore>> Open;
    std::vector<TKeptStore> Kept; // least recently closed first
    std::size_t KeptBytes = 0;
    std::size_t HeldBytes = 0; // of those Held
    // The most memory the open stores were seen to hold at once.
    std::size_t OpenPeak = 0;
    // The data file stamps of the tables this process made empty, by key.
    std::map<std::string, TFileStamp> CreatedEmpty;
};

TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

// A table's file by its folder's device and inode (folder, as stat found
// it) and its own name, the same for every path that leads there (links,
// relative paths).
std::string RegistryKeyIn(const struct stat& folder, std::string_view name) {
    std::string key = std::to_string(folder.st_dev);
    key += ':';
    key += std::to_string(folder.st_ino);
    key += '/';
    key += name;
    return key;
}

// Folder is the text of the folder's path.
bool StatFolder(const std::string& folder, struct stat& st) {
    return ::stat(folder.empty() ? "." : folder.c_str(), &st) == 0;
}

// The name of file as path::filename takes it (the text after the last
// delimiter), read in place.
std::string_view NameOf(const fs::path& file) {
    const std::string& text = file.native();
    return std::string_view(text).substr(text.rfind('/') + 1);
}

std::string RegistryKey(const fs::path& file) {
    struct stat st {};
    if (!StatFolder(file.parent_path().native(), st))
        return file.lexically_normal().string();
    return RegistryKeyIn(st, NameOf(file));
}

// Closes the lock file opened here unless a store took it.
class TLockFileHandle {
public:
    explicit TLockFileHandle(TLockFile file) : file_(file) {}
    ~TLockFileHandle() { file_.Close(); }
    TLockFileHandle(const TLockFileHandle&) = delete;
    TLockFileHandle& operator=(const TLockFileHandle&) = delete;
    const TLockFile& Get() const { return file_; }
    TLockFile Release() { return std::exchange(file_, TLockFile()); }

private:
    TLockFile file_;
};

// The file spelled exactly as file is, opened for reading; none when there
// is no such file (or it cannot be read: the load then says why).
std::unique_ptr<TRawFile> OpenExactly(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    return fd >= 0 ? std::make_unique<TRawFile>(file, fd) : nullptr;
}

bool IsAscii(std::string_view name) {
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The store kept for key, whose hash (std::hash) is hash; Kept's end when none.
std::vector<TKeptStore>::iterator FindKeptStore(const std::string& key, std::size_t hash) {
    std::vector<TKeptStore>& kept = Registry().Kept;
    return std::find_if(kept.begin(), kept.end(), [&](const TKeptStore& store) {
        return store.Hash == hash && store.Key == key;
    });
}

// Hash is key's (std::hash), where the caller has it.
std::shared_ptr<TTableStore> TakeKeptStore(const std::string& key, std::size_t hash) {
    TRegistry& registry = Registry();
    const auto it = FindKeptStore(key, hash);
    if (it == registry.Kept.end())
        return nullptr;
    std::shared_ptr<TTableStore> store = std::move(it->Store);
    registry.KeptBytes -= it->Bytes;
    if (it->Held)
        registry.HeldBytes -= it->Bytes;
    registry.Kept.erase(it);
    return store;
}

std::shared_ptr<TTableStore> TakeKeptStore(const std::string& key) {
    return TakeKeptStore(key, std::hash<std::string>{}(key));
}

// Keeps store (closed by its last open) under key as the most recently
// closed; a store kept under key before is dropped.
void KeepStore(const std::string& key, std::shared_ptr<TTableStore> store) {
    const std::size_t hash = std::hash<std::string>{}(key);
    TakeKeptStore(key, hash);
    TRegistry& registry = Registry();
    const std::size_t bytes = store->MemoryBytes();
    // Only a folder whose syncs are deferred is held: elsewhere no path is made.
    const bool held =
        plat::AnySyncDeferred() && plat::FolderNamesKept(store->FileName().parent_path());
    registry.Kept.push_back({key, hash, std::move(store), bytes, held});
    registry.KeptBytes += bytes;
    if (held)
        registry.HeldBytes += bytes;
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

// What the kept stores of folders this process holds alone may hold beside
// the open stores' peak: the stores of a few dozen small tables, which a run
// there opens and closes one at a time.
constexpr std::size_t kHeldAllowance = std::size_t{256} << 10;

// Drops the least recently closed kept stores until they hold no more than
// the open stores' peak leaves beside busy bytes (open, or about to be
// read), and the allowance of those Held.
void TrimKept(std::size_t busy) {
    TRegistry& registry = Registry();
    const std::size_t room = registry.OpenPeak > busy ? registry.OpenPeak - busy : 0;
    std::size_t drop = 0;
    std::size_t bytes = registry.KeptBytes;
    std::size_t held = registry.HeldBytes;
    while (drop < registry.Kept.size() && bytes > room + std::min(held, kHeldAllowance)) {
        const TKeptStore& dropped = registry.Kept[drop++];
        bytes -= dropped.Bytes;
        if (dropped.Held)
            held -= dropped.Bytes;
    }
    registry.KeptBytes = bytes;
    registry.HeldBytes = held;
    registry.Kept.erase(registry.Kept.begin(),
                        registry.Kept.begin() + static_cast<std::ptrdiff_t>(drop));
}

} // namespace

std::shared_ptr<TTableStore> TTableStore::Acquire(const fs::path& dbFile, bool exclusive,
                                                  bool readOnly, bool join) {
    std::string key = RegistryKey(dbFile);
    if (auto store = ShareOpen(dbFile, key, exclusive, readOnly, join))
        return store;
    std::shared_ptr<TTableStore> store = TakeOrMake(dbFile, std::move(key), readOnly);
    store->Lock(exclusive);
    store->forChange_ = exclusive && !readOnly;
    store->LoadUnlessWriting();
    store->Register(exclusive);
    return store;
}

// Nothing is read: no journal lies beside files just written whole, and
// the listing taken now names the files the write left.
std::shared_ptr<TTableStore> TTableStore::AcquireCreated(const fs::path& dbFile, std::string key,
                                                         const std::vector<std::uint8_t>& dataFile,
                                                         const TFileStamp& dataStamp) {
    // An open of the table here raises, as for Acquire's exclusive open.
    ShareOpen(dbFile, key, true, false, false);
    std::shared_ptr<TTableStore> store = TakeOrMake(dbFile, std::move(key), false);
    store->Lock(true);
    store->forChange_ = true;
    TTableFiles files(dbFile);
    store->RemoveStrayTempFiles(files);
    store->kept_ = false;
    store->files_.Listed = std::move(files);
    store->Unload();
    store->MarkFilesSeen();
    store->LoadData(std::make_unique<TDataFile>(dbFile, dataFile, dataStamp));
    store->Register(true);
    return store;
}

// The data file is looked for under the read latch of the byte the asked
// name locks: a name of ASCII letters locks the byte its file's name on
// disk locks, whatever their case. A file there by the asked name is the
// table's, as the case-insensitive resolver would choose it too, and is read
// as opened here; only otherwise is the folder listed, once, to find its
// name on disk, and the listing serves the load as the listing of the
// table's files. A folder that keeps its listing is looked up there, and
// so is one whose listing an earlier open kept while the folder's times
// show its entries as they were then (plat::StandingFolderNames).
std::shared_ptr<TTableStore> TTableStore::AcquireAsked(fs::path asked, bool exclusive,
                                                       bool readOnly, bool join) {
    // The folder is taken apart from the asked path once, for the listing
    // and every look at the folder below.
    TTableFiles listed(asked);
    const std::string& folder = listed.FolderText();
    const std::string_view name = NameOf(asked);
    // An extension as path::extension finds one: a dot after the first
    // character of a name other than "..".
    const std::size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string_view::npos && dot > 0 && name != "..";
    const auto resolved = [&] {
        const std::optional<fs::path> file = plat::ResolveExisting(asked);
        return file ? Acquire(*file, exclusive, readOnly, join) : nullptr;
    };
    if (!IsAscii(name) || !hasExtension)
        return resolved();
    // A folder this process holds keeps its listing, and its lock file.
    const bool kept = listed.FolderKept();
    std::optional<TLockFileHandle> lockFile;
    lockFile.emplace(TLockFile::OpenToCheck(folder, !readOnly || exclusive, kept));
    std::shared_ptr<TTableStore> store;
    std::optional<TFileLatch> reading;
    reading.emplace(lockFile->Get(), LockByteOf(asked) + kWriteByteOffset, plat::TLockKind::Shared,
                    asked);
    // The folder is looked at under the latch: a journal a writer left
    // before it was taken has changed the folder's times.
    struct stat folderStat {};
    if (!StatFolder(folder, folderStat)) {
        reading.reset();
        lockFile.reset();
        return resolved();
    }
    listed.NoteFolderKept(kept);
    // Elsewhere a listing an earlier open kept answers while the folder's
    // entries stand as then: no name is looked up on disk.
    const plat::TFolderState folderState = plat::TFolderState::Of(folderStat);
    listed.NoteFolderState(folderState);
    if (!kept)
        listed.TakeListing(plat::StandingFolderNames(folder, folderState));
    std::unique_ptr<TRawFile> opened = kept || listed.Listed() ? nullptr : OpenExactly(asked);
    fs::path found = opened ? fs::path() : listed.Find(std::string(name.substr(dot)));
    // A lock file kept in a folder this process holds is looked at once the
    // listing has taken the folder's notices in: one that no longer stands
    // there locked nothing, and the open starts again on the file there now.
    if (!lockFile->Get().StandsAsOpened()) {
        reading.reset();
        lockFile.reset();
        return AcquireAsked(std::move(asked), exclusive, readOnly, join);
    }
    fs::path dbFile = opened ? std::move(asked) : std::move(found);
    if (dbFile.empty())
        return nullptr;
    std::string key = RegistryKeyIn(folderStat, NameOf(dbFile));
    const auto open = Registry().Open.find(key);
    if (open != Registry().Open.end() && !open->second.expired()) {
        // Shared as Acquire shares it: read again, under the store's own
        // latch, when another process wrote it.
        reading.reset();
        return ShareOpen(dbFile, key, exclusive, readOnly, join);
    }
    store = TakeOrMake(std::move(dbFile), std::move(key), readOnly);
    store->TakeLockByte(lockFile->Release(), exclusive);
    store->forChange_ = exclusive && !readOnly;
    TTableFiles files = std::move(listed).WithDataFile(store->dbFile_);
    store->LoadUnlessWriting(&files, std::move(opened));
    reading.reset();
    store->Register(exclusive);
    return store;
}

std::shared_ptr<TTableStore> TTableStore::ShareOpen(const fs::path& dbFile, const std::string& key,
                                                    bool exclusive, bool readOnly, bool join) {
    auto& registry = Registry().Open;
    auto it = registry.find(key);
    if (it == registry.end())
        return nullptr;
    auto store = it->second.lock();
    if (!store)
        return nullptr;
    if (!join && (exclusive || store->exclusiveOpens_ > 0))
        RaiseLocked(dbFile);
    store->StopStream();
    store->Refresh();
    ++store->opens_;
    // Written when any of its opens may write.
    store->readOnly_ = store->readOnly_ && readOnly;
    store->AfterTransition();
    return store;
}

std::shared_ptr<TTableStore> TTableStore::TakeOrMake(fs::path dbFile, std::string key,
                                                     bool readOnly) {
    std::shared_ptr<TTableStore> store = TakeKeptStore(key);
    if (store) {
        store->dbFile_ = std::move(dbFile);
        store->readOnly_ = readOnly;
    } else {
        store.reset(new TTableStore(std::move(dbFile), readOnly));
    }
    store->key_ = std::move(key);
    return store;
}

void TTableStore::Register(bool exclusive) {
    opens_ = 1;
    exclusiveOpens_ = exclusive ? 1 : 0;
    Registry().Open[key_] = shared_from_this();
    TrimKept(OpenBytes());
    AfterTransition();
}

void TTableStore::NoteCreatedEmpty() {
    image_.CreatedEmpty = true;
    Registry().CreatedEmpty[key_] = files_.Identity;
}

bool TTableStore::TakeCreatedEmpty(const std::string& key, const TFileStamp& stamp) {
    auto& created = Registry().CreatedEmpty;
    const auto it = created.find(key);
    if (it == created.end())
        return false;
    const bool same = it->second == stamp;
    created.erase(it);
    return same;
}

std::string TTableStore::KeyOf(const fs::path& dbFile) {
    return RegistryKey(dbFile);
}

std::string TTableStore::KeyIn(const struct stat& folder, const fs::path& dbFile) {
    return RegistryKeyIn(folder, NameOf(dbFile));
}

std::string TTableStore::SiblingKey(const std::string& key, const std::string& name) {
    return (fs::path(key).parent_path() / name).string();
}

void TTableStore::Forget(const std::string& key) {
    TakeKeptStore(key);
}

std::shared_ptr<TTableStore> TTableStore::TakeKept(const std::string& key) {
    return TakeKeptStore(key);
}

TTableFiles TTableStore::CheckRemovable(const fs::path& dbFile, const std::string& key) {
    const auto& registry = Registry().Open;
    const auto it = registry.find(key);
    if (it != registry.end() && !it->second.expired())
        RaiseLocked(dbFile);
    TTableStore probe(dbFile, true);
    probe.Lock(true);
    // A write left unfinished is rolled back first: the files deleted or
    // renamed are then whole, and no journal stays behind under the old name.
    // One listing, taken under the lock, finds the journal (in any case)
    // and the files; a roll-back changes them, and they are listed again.
    TTableFiles files(dbFile);
    const bool journal = !files.Find(".JNL").empty();
    if (journal) {
        RecoverJournal(dbFile);
        files = TTableFiles(dbFile);
    }
    // A store kept for files still as it left them holds their header, as
    // read or written: only otherwise is it read. The listing just taken
    // took the folder's notices in, and nothing was changed or locked since.
    const auto kept = FindKeptStore(key, std::hash<std::string>{}(key));
    if (journal || kept == Registry().Kept.end() || !kept->Store->FilesAsLeft(files, false))
        ReadHeader(dbFile);
    return files;
}

TStoreLife TTableStore::Life() const {
    if (discarded_)
        return TStoreLife::Discarded;
    if (kept_)
        return TStoreLife::Kept;
    if (writing_)
        return TStoreLife::Writing;
    if (stream_)
        return TStoreLife::Streaming;
    return pending_.Dirty() || locks_.ChangeHeld() ? TStoreLife::Changing : TStoreLife::Reading;
}

void TTableStore::CheckInvariants() const {
    const auto check = [&](bool holds, const char* fact) {
        if (!holds)
            RaiseEngineError(errInvalidRequest,
                             "Table store of " + dbFile_.string() + " breaks: " + fact);
    };
    switch (Life()) {
    case TStoreLife::Kept:
        check(opens_ == 0, "a kept store has no open");
        check(!pending_.Dirty() && image_.Blobs.Empty(), "a kept store holds no unwritten change");
        check(!locks_.ChangeHeld() && !locks_.File().Valid(), "a kept store holds no lock");
        check(!stream_, "a kept store does not stream");
        check(files_.Seen.Known && !files_.Identity.Empty(), "a kept store knows its files");
        break;
    case TStoreLife::Discarded:
        check(!pending_.Dirty() && readOnly_ && !stream_, "a discarded store writes nothing");
        break;
    case TStoreLife::Streaming:
        check(opens_ <= 1, "a streaming store has one open");
        check(stream_->Rows != nullptr, "a streaming store has its staged data file");
        break;
    default:
        break;
    }
    for (const char* fact :
         {locks_.BrokenFact(), files_.BrokenFact(), pending_.BrokenFact(), image_.BrokenFact()})
        check(fact == nullptr, fact);
    // The image's facts hold: its live rows are counted.
    const char* ordersFact = orders_.BrokenFact(image_.LiveRowCount());
    check(ordersFact == nullptr, ordersFact);
    check(!pending_.Dirty() || !locks_.ChangeByteNeeded(),
          "a store with unwritten changes holds the change byte");
}

void TTableStore::CheckEveryStore() {
    for (const auto& [key, open] : Registry().Open)
        if (const auto store = open.lock())
            store->CheckInvariants();
    for (const TKeptStore& kept : Registry().Kept)
        kept.Store->CheckInvariants();
}

void CheckStoresAfterEachCall(bool check) {
    TStoreCheck::SetOn(check);
}

namespace {
// Whether a checked call of this thread is under way: the calls it makes
// of the interface in turn are part of it, checked only as it returns.
thread_local bool storeCallUnderWay = false;
} // namespace

void TStoreCheck::Enter(const std::shared_ptr<TTableStore>* store) {
    if (storeCallUnderWay)
        return;
    storeCallUnderWay = true;
    entered_ = true;
    store_ = store;
    raisesBefore_ = std::uncaught_exceptions();
}

void TStoreCheck::Leave() {
    storeCallUnderWay = false;
    const auto check = [this] {
        if (store_ == nullptr)
            TTableStore::CheckEveryStore();
        else if (*store_)
            (*store_)->CheckInvariants();
    };
    if (std::uncaught_exceptions() == raisesBefore_) {
        check();
        return;
    }
    try {
        check();
    } catch (const std::exception& broken) {
        std::fprintf(stderr, "%s\n", broken.what());
        std::abort();
    }
}

TTableStore::TTableStore(fs::path dbFile, bool readOnly)
    : dbFile_(std::move(dbFile)), readOnly_(readOnly) {}

TTableStore::~TTableStore() {
    locks_.Close();
}

// Opens of a table are told apart by a lock on one byte of a lock file in the
// table's folder, the byte chosen by the table's name: the table's own files
// are replaced whole when restructured, so a lock on them would not last. A
// second byte (TStoreLocks::WriteByte) is held while the table's files are written.
// A shared read-only open never creates the lock file: looking at a folder (a
// project dialog listing project versions) must not write into it. Without the
// file no other open holds a lock there.
void TTableStore::Lock(bool exclusive) {
    TakeLockByte(TLockFile::Open(dbFile_.parent_path(), !readOnly_ || exclusive), exclusive);
}

void TTableStore::TakeLockByte(TLockFile lockFile, bool exclusive) {
    if (!locks_.Take(lockFile, LockByteOf(dbFile_), exclusive))
        RaiseLocked(dbFile_);
}

bool TStoreLocks::Take(TLockFile file, std::int64_t byte, bool exclusive) {
    file_ = file;
    if (!file_.Valid())
        return true; // no lock file, or a folder that cannot be written: nobody can change the
                     // table
    byte_ = byte;
    if (!file_.TryLock(exclusive ? plat::TLockKind::Exclusive : plat::TLockKind::Shared, byte))
        return false;
    exclusive_ = exclusive;
    return true;
}

void TTableStore::Release(bool exclusive) {
    --opens_;
    if (exclusive)
        --exclusiveOpens_;
    if (opens_ > 0)
        return;
    OpenBytes();
    Registry().Open.erase(key_);
    Flush();
    Keep();
    AfterTransition();
}

// An open store grew: the kept stores make room for it as for a table read.
void TTableStore::MakeRoomToGrow() {
    if (Registry().KeptBytes > 0)
        TrimKept(OpenBytes());
}

void TTableStore::MakeRoomToRead(std::size_t bytes) {
    if (Registry().KeptBytes > 0)
        TrimKept(OpenBytes() + bytes);
}

// Whether the files are still as the store read them is asked when the
// store is taken again (FilesAsLeft), not here.
void TTableStore::Keep() {
    if (discarded_ || pending_.Dirty() || !image_.Blobs.Empty() || files_.Identity.Empty())
        return;
    if (!files_.Seen.Known) {
        // Written here since read: the files as written, with the data
        // file's header as an open reads it (its block counts among it),
        // read again unless only other files were written.
        if (!files_.DataFileAsRead && !TakeHeaderAsWritten())
            return;
        SeeAllFiles();
    }
    // Indexes made for a query last only while the table is open.
    std::erase_if(orders_.Indexes, [](const TStoreIndex& index) { return index.Temporary; });
    locks_.Close();
    image_.BlobFile.reset();
    image_.BlobFileOpened = false;
    image_.Pool.CloseFile(dbFile_);
    kept_ = true;
    KeepStore(key_, shared_from_this());
    TrimKept(OpenBytes());
}

// A rename leaves each file's stamp as it was: the stamps and the listing
// taken before go by the new names, and the next open compares them with
// the files as they are then, as for any kept store. A file another
// process changed before the rename, or one that was already there under
// the new name, is thus still seen.
void TTableStore::KeepRenamed(const fs::path& to, const std::string& key) {
    key_ = key;
    const std::string stem = dbFile_.stem().string();
    const std::string newStem = to.stem().string();
    for (auto& [name, stamp] : files_.Seen.Stamps)
        name = RenamedFileName(name, stem, newStem);
    // The index files not read yet go by their new names.
    files_.Listed = files_.Listed.Renamed(to);
    dbFile_ = to;
    image_.Pool.CloseFile(to);
    KeepStore(key_, shared_from_this());
}

std::size_t TTableStore::MemoryBytes() const {
    // The store itself with its fields and indexes, so that a kept store of
    // an empty table is not free; per row: its sequence (when not a run),
    // its place in the data file's blocks and the free-row mark; per index
    // and row: its order and its file's blocks.
    const std::size_t rows = image_.Sequence.Size();
    std::size_t bytes = sizeof(TTableStore) + image_.Header.Fields.size() * sizeof(TFieldDesc) +
                        image_.Pool.Bytes() + image_.Sequence.Bytes() + rows * 6 +
                        orders_.TreeFile.size() + image_.FreeRows.size() * sizeof(std::uint32_t);
    for (const TStoreIndex& index : orders_.Indexes)
        bytes += sizeof(TStoreIndex) + index.Order.Bytes() + (index.Layout.Known() ? rows * 6 : 0) +
                 index.TreeFile.size() + index.StreamRoom;
    return bytes;
}

// A writer killed while it stages the files of a whole write leaves them
// behind; only an exclusive open may be sure that no other process is
// staging one now, and only once no journal names them (files lists none).
void TTableStore::RemoveStrayTempFiles(const TTableFiles& files) const {
    for (const fs::path& file : files.TemporaryFiles()) {
        std::error_code rc;
        fs::remove(file, rc);
    }
}

} // namespace pdx
