#include "TableStore.h"

#include <pdx/Errors.h>
#include <plat/Files.h>

#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace pdx {

namespace fs = std::filesystem;

// ---- TOrderedIndex -------------------------------------------------------------

void TOrderedIndex::Assign(const std::vector<std::uint32_t>& ids) {
    chunks_.clear();
    for (std::size_t i = 0; i < ids.size(); i += kChunk)
        chunks_.emplace_back(ids.begin() + static_cast<std::ptrdiff_t>(i),
                             ids.begin() +
                                 static_cast<std::ptrdiff_t>(std::min(ids.size(), i + kChunk)));
    size_ = ids.size();
}

TOrderedIndex::TPos TOrderedIndex::Next(TPos pos) const {
    if (IsEnd(pos))
        return pos;
    if (++pos.Item >= chunks_[pos.Chunk].size())
        return {pos.Chunk + 1, 0};
    return pos;
}

TOrderedIndex::TPos TOrderedIndex::Prior(TPos pos) const {
    if (pos.Chunk >= chunks_.size()) {
        if (chunks_.empty())
            return End();
        return {chunks_.size() - 1, chunks_.back().size() - 1};
    }
    if (pos.Item > 0)
        return {pos.Chunk, pos.Item - 1};
    if (pos.Chunk == 0)
        return End();
    return {pos.Chunk - 1, chunks_[pos.Chunk - 1].size() - 1};
}

void TOrderedIndex::InsertAt(TPos pos, std::uint32_t id) {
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
    auto& chunk = chunks_[pos.Chunk];
    chunk.erase(chunk.begin() + static_cast<std::ptrdiff_t>(pos.Item));
    --size_;
    if (chunk.empty())
        chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(pos.Chunk));
}

std::size_t TOrderedIndex::Distance(TPos a, TPos b) const {
    if (a.Chunk == b.Chunk)
        return b.Item - a.Item;
    std::size_t n = chunks_[a.Chunk].size() - a.Item;
    for (std::size_t c = a.Chunk + 1; c < b.Chunk && c < chunks_.size(); ++c)
        n += chunks_[c].size();
    return n + (b.Chunk < chunks_.size() ? b.Item : 0);
}

// ---- registry of open tables ------------------------------------------------------

namespace {

std::map<std::string, std::weak_ptr<TTableStore>>& Registry() {
    static std::map<std::string, std::weak_ptr<TTableStore>> registry;
    return registry;
}

std::string RegistryKey(const fs::path& file) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(file, ec);
    return (ec ? file : canonical).string();
}

[[noreturn]] void RaiseLocked(const fs::path& file) {
    RaiseEngineError(errTableLocked, "Table is busy or locked: " + file.string());
}

} // namespace

std::shared_ptr<TTableStore> TTableStore::Acquire(const fs::path& dbFile, bool exclusive,
                                                  bool readOnly, bool join) {
    auto& registry = Registry();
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
    std::shared_ptr<TTableStore> store(new TTableStore(dbFile, readOnly));
    store->Lock(exclusive);
    if (exclusive && !readOnly)
        store->RemoveStrayTempFiles();
    store->Load();
    store->opens_ = 1;
    store->exclusiveOpens_ = exclusive ? 1 : 0;
    registry[key] = store;
    return store;
}

bool TTableStore::IsLive(std::uint32_t id) const {
    if (id >= sequence_.size())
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
// are replaced whole when written, so a lock on them would not last.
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
    Registry().erase(RegistryKey(dbFile_));
    Flush();
}

// A writer killed between writing a file under its temporary name and the
// rename leaves that file behind; only an exclusive open may be sure that no
// other process is writing one now.
void TTableStore::RemoveStrayTempFiles() {
    const std::string prefix = dbFile_.stem().string() + ".";
    std::error_code ec;
    for (fs::directory_iterator it(dbFile_.parent_path(), ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > prefix.size() &&
            plat::SameFileName(name.substr(0, prefix.size()), prefix) &&
            name.find(".~", prefix.size()) != std::string::npos) {
            std::error_code rc;
            fs::remove(it->path(), rc);
        }
    }
}

// ---- loading ---------------------------------------------------------------------------

std::string TTableStore::FileIdentity() const {
    struct stat st {};
    if (::stat(dbFile_.c_str(), &st) != 0)
        return {};
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
           std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

void TTableStore::Refresh() {
    if (dirty_ || !blobs_.empty())
        return;
    const std::string identity = FileIdentity();
    if (identity.empty() || identity == fileIdentity_)
        return;
    pool_.clear();
    sequence_.clear();
    freeRows_.clear();
    isFree_.clear();
    blobFile_.reset();
    indexes_.clear();
    Load();
    ++version_;
}

void TTableStore::Load() {
    fileIdentity_ = FileIdentity();
    TDataFile data(dbFile_);
    header_ = data.Header();
    collation_ = TCollation::ForSortOrder(header_.SortOrderName);
    const std::size_t rs = header_.RecordSize;
    pool_.resize(static_cast<std::size_t>(data.RecordCount()) * rs);
    sequence_.resize(static_cast<std::size_t>(data.RecordCount()));
    isFree_.assign(sequence_.size(), false);
    std::vector<std::uint8_t> block;
    std::size_t row = 0;
    unplaced_.assign(header_.Fields.size(), 0);
    for (const TBlockInfo& b : data.Blocks()) {
        // A block in the chain may hold no record (a table emptied in place);
        // there is nothing to copy, and the pool may have no room at all.
        if (b.RecordCount == 0)
            continue;
        data.ReadBlock(b.Number, block);
        std::memcpy(&pool_[row * rs], block.data() + 6, b.RecordCount * rs);
        for (int i = 0; i < b.RecordCount; ++i, ++row) {
            sequence_[row] = nextSequence_++;
            CountUnplaced(&pool_[row * rs], 1);
        }
    }
    fs::path mb = FindFileNoCase(dbFile_.parent_path(), dbFile_.stem().string() + ".MB");
    if (!mb.empty())
        blobFile_ = std::make_unique<TBlobFile>(mb);

    TIndexDef primary;
    primary.Options = ixPrimary | ixUnique;
    for (int i = 0; i < header_.KeyFieldCount; ++i)
        primary.Fields += (i ? ";" : "") + header_.Fields[static_cast<std::size_t>(i)].Name;
    indexes_.push_back(MakeIndex(primary));
    BuildOrder(indexes_[0]);
    LoadIndexFiles();
    LoadValidity();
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
    std::error_code ec;
    for (fs::directory_iterator it(dbFile_.parent_path(), ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != stem.size() + 4 ||
            !plat::SameFileName(name.substr(0, stem.size()), stem) || name[stem.size()] != '.')
            continue;
        const std::string ext = name.substr(stem.size() + 1);
        if ((ext[0] == 'X' || ext[0] == 'x') && (ext[1] == 'G' || ext[1] == 'g') &&
            HexDigit(ext[2]) >= 0)
            files.emplace_back(HexDigit(ext[2]), it->path());
        else if ((ext[0] == 'X' || ext[0] == 'x') && HexDigit(ext[1]) >= 0 && HexDigit(ext[2]) >= 0)
            files.emplace_back(100 + HexDigit(ext[1]) * 16 + HexDigit(ext[2]), it->path());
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
    return index;
}

void TTableStore::BuildOrder(TStoreIndex& index) {
    std::vector<std::uint32_t> ids;
    if (&index == &indexes_[0] || indexes_.empty()) {
        ids.reserve(sequence_.size());
    } else {
        ids.reserve(indexes_[0].Order.Size());
    }
    if (!indexes_.empty() && &index != &indexes_[0]) {
        for (auto p = indexes_[0].Order.Begin(); !indexes_[0].Order.IsEnd(p);
             p = indexes_[0].Order.Next(p))
            ids.push_back(indexes_[0].Order.At(p));
    } else {
        for (std::uint32_t i = 0; i < sequence_.size(); ++i)
            if (!isFree_[i])
                ids.push_back(i);
    }
    // Records read in key order (the primary index of a keyed table as its
    // blocks hold it) need no sorting.
    auto less = [&](std::uint32_t a, std::uint32_t b) { return Less(index, a, b); };
    if (!std::is_sorted(ids.begin(), ids.end(), less))
        std::stable_sort(ids.begin(), ids.end(), less);
    index.Order.Assign(ids);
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
}

int TTableStore::FindIndex(const std::string& name) const {
    for (std::size_t i = 1; i < indexes_.size(); ++i)
        if (plat::SameFileName(indexes_[i].Def.Name, name))
            return static_cast<int>(i);
    return -1;
}

// ---- ordering -----------------------------------------------------------------------

int TTableStore::Compare(const TStoreIndex& index, const std::uint8_t* a, const std::uint8_t* b,
                         int fields) const {
    for (int i = 0; i < fields && i < static_cast<int>(index.Fields.size()); ++i) {
        const TFieldDesc& f =
            header_.Fields[static_cast<std::size_t>(index.Fields[static_cast<std::size_t>(i)])];
        const std::uint8_t* x = a + f.Offset;
        const std::uint8_t* y = b + f.Offset;
        int c = 0;
        if (f.Type == TFieldType::Alpha)
            c = collation_.Compare(x, y, f.Size, index.CaseInsensitive && i < index.KeyFields);
        else
            c = std::memcmp(x, y, f.Size);
        if (c != 0) {
            c = c < 0 ? -1 : 1;
            return index.Descending && i < index.KeyFields ? -c : c;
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
    auto pos = index.Order.LowerBound([&](std::uint32_t x) { return Less(index, x, id); });
    if (index.Order.IsEnd(pos) || index.Order.At(pos) != id)
        RaiseCorrupt(dbFile_.string(), "index lost a record", errIndexCorrupt);
    return pos;
}

// ---- changes -----------------------------------------------------------------------

std::string TTableStore::ReadBlob(std::uint32_t id, int field) const {
    auto it =
        blobs_.find((static_cast<std::uint64_t>(id) << 16) | static_cast<std::uint64_t>(field));
    if (it != blobs_.end())
        return it->second;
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
    if (sequence_.size() >= 0xFFFFFFF0u)
        RaiseEngineError(errTableFull, "Table is full: " + dbFile_.string());
    auto id = static_cast<std::uint32_t>(sequence_.size());
    sequence_.push_back(0);
    isFree_.push_back(false);
    pool_.resize(pool_.size() + header_.RecordSize);
    return id;
}

// Alpha keys are kept in the order of the table's sort order; one the engine
// does not know cannot be reproduced, so such keys are not written at all
// rather than written in an order the original engine would misread. An
// index whose alpha keys (after the change) hold values the known order has
// no established place for is written only where the keys around them are
// settled (see TCollation::Settles).
void TTableStore::CheckKeyOrder(const TStoreIndex& index, const std::uint8_t* record,
                                std::uint32_t self) const {
    bool unplaced = false;
    for (int field : index.Fields) {
        const TFieldDesc& f = header_.Fields[static_cast<std::size_t>(field)];
        if (f.Type != TFieldType::Alpha)
            continue;
        if (!collation_.Known())
            RaiseEngineError(errInvalidRequest,
                             "Sort order '" + collation_.Name() + "' of " +
                                 dbFile_.filename().string() +
                                 " is not known: its alpha keys cannot be written in order");
        std::size_t count = unplaced_[static_cast<std::size_t>(field)];
        if (self != kNoRow && !collation_.Places(Row(self) + f.Offset, f.Size))
            --count;
        if (record && !collation_.Places(record + f.Offset, f.Size))
            ++count;
        unplaced = unplaced || count > 0;
    }
    if (unplaced && !KeysSettled(index, record, self))
        RaiseEngineError(errInvalidRequest,
                         "Sort order '" + collation_.Name() + "' of " +
                             dbFile_.filename().string() +
                             " has no established place for characters from 0x80 on: index '" +
                             (index.Def.Name.empty() ? index.Def.Fields : index.Def.Name) +
                             "' cannot be written with these alpha keys in order");
}

// Whether the keys of Index, with Record joining them and row Self leaving
// them, are all in an established order: each neighbouring pair settled and
// each key stored as the engine stores it.
bool TTableStore::KeysSettled(const TStoreIndex& index, const std::uint8_t* record,
                              std::uint32_t self) const {
    const TStoreIndex& source = index.Built ? index : indexes_[0];
    std::vector<std::uint32_t> ids;
    ids.reserve(source.Order.Size());
    for (auto p = source.Order.Begin(); !source.Order.IsEnd(p); p = source.Order.Next(p))
        if (source.Order.At(p) != self)
            ids.push_back(source.Order.At(p));
    if (!index.Built)
        std::stable_sort(ids.begin(), ids.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return Less(index, a, b); });
    const std::uint8_t* previous = nullptr;
    auto settled = [&](const std::uint8_t* row) {
        if (index.CaseInsensitive)
            for (int i = 0; i < index.KeyFields; ++i) {
                const TFieldDesc& f = header_.Fields[static_cast<std::size_t>(
                    index.Fields[static_cast<std::size_t>(i)])];
                if (f.Type == TFieldType::Alpha && !collation_.FoldsKnown(row + f.Offset, f.Size))
                    return false;
            }
        const bool ok = !previous || PairSettled(index, previous, row);
        previous = row;
        return ok;
    };
    const int fields = static_cast<int>(index.Fields.size());
    for (std::uint32_t id : ids) {
        if (record && Compare(index, record, Row(id), fields) < 0) {
            if (!settled(record))
                return false;
            record = nullptr;
        }
        if (!settled(Row(id)))
            return false;
    }
    return !record || settled(record);
}

// Whether rows A and B compare in an established order under Index: each
// field up to the one that decides them settled.
bool TTableStore::PairSettled(const TStoreIndex& index, const std::uint8_t* a,
                              const std::uint8_t* b) const {
    for (std::size_t i = 0; i < index.Fields.size(); ++i) {
        const TFieldDesc& f = header_.Fields[static_cast<std::size_t>(index.Fields[i])];
        const std::uint8_t* x = a + f.Offset;
        const std::uint8_t* y = b + f.Offset;
        if (f.Type != TFieldType::Alpha) {
            if (std::memcmp(x, y, f.Size) != 0)
                return true;
            continue;
        }
        if (!collation_.Settles(x, y, f.Size))
            return false;
        const bool caseInsensitive = index.CaseInsensitive && static_cast<int>(i) < index.KeyFields;
        if (collation_.Compare(x, y, f.Size, caseInsensitive) != 0)
            return true;
    }
    return true;
}

void TTableStore::CheckKeyOrders(const std::uint8_t* record, std::uint32_t self) const {
    for (const TStoreIndex& index : indexes_)
        if (!index.Temporary && (&index != &indexes_[0] || Keyed()))
            CheckKeyOrder(index, record, self);
}

void TTableStore::CountUnplaced(const std::uint8_t* row, int delta) {
    for (std::size_t i = 0; i < header_.Fields.size(); ++i) {
        const TFieldDesc& f = header_.Fields[i];
        if (f.Type == TFieldType::Alpha && !collation_.Places(row + f.Offset, f.Size)) {
            if (delta > 0)
                ++unplaced_[i];
            else
                --unplaced_[i];
        }
    }
}

void TTableStore::CheckKeys(const std::uint8_t* record, std::uint32_t self) const {
    CheckKeyOrders(record, self);
    for (std::size_t i = 0; i < indexes_.size(); ++i) {
        const TStoreIndex& index = indexes_[i];
        const bool unique = i == 0 ? Keyed() : index.Unique;
        if (!unique)
            continue;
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
}

void TTableStore::LinkRow(std::uint32_t id) {
    for (TStoreIndex& index : indexes_) {
        if (!index.Built)
            continue;
        auto pos = index.Order.LowerBound([&](std::uint32_t x) { return Less(index, x, id); });
        index.Order.InsertAt(pos, id);
    }
}

void TTableStore::UnlinkRow(std::uint32_t id) {
    for (TStoreIndex& index : indexes_)
        if (index.Built)
            index.Order.EraseAt(Find(index, id));
}

static void StoreBlobChanges(std::unordered_map<std::uint64_t, std::string>& blobs,
                             const TTableHeader& header, std::uint32_t id, std::uint8_t* row,
                             std::vector<std::pair<int, std::string>>& changes) {
    for (auto& [field, data] : changes) {
        const TFieldDesc& f = header.Fields[static_cast<std::size_t>(field)];
        SetInlineBlob(row + f.Offset, f.Size, data);
        blobs[(static_cast<std::uint64_t>(id) << 16) | static_cast<std::uint64_t>(field)] =
            std::move(data);
    }
    changes.clear();
}

std::uint32_t TTableStore::InsertRow(const std::uint8_t* record,
                                     std::vector<std::pair<int, std::string>>& blobs) {
    CheckKeys(record, kNoRow);
    std::uint32_t id = AllocateRow();
    std::uint8_t* row = pool_.data() + static_cast<std::size_t>(id) * header_.RecordSize;
    std::memcpy(row, record, header_.RecordSize);
    CountUnplaced(row, 1);
    sequence_[id] = nextSequence_++;
    StoreBlobChanges(blobs_, header_, id, row, blobs);
    LinkRow(id);
    ++version_;
    dirty_ = true;
    return id;
}

void TTableStore::UpdateRow(std::uint32_t id, const std::uint8_t* record,
                            std::vector<std::pair<int, std::string>>& blobs) {
    CheckKeys(record, id);
    UnlinkRow(id);
    std::uint8_t* row = pool_.data() + static_cast<std::size_t>(id) * header_.RecordSize;
    CountUnplaced(row, -1);
    std::memcpy(row, record, header_.RecordSize);
    CountUnplaced(row, 1);
    StoreBlobChanges(blobs_, header_, id, row, blobs);
    LinkRow(id);
    ++version_;
    dirty_ = true;
}

void TTableStore::DeleteRow(std::uint32_t id) {
    CheckKeyOrders(nullptr, id);
    UnlinkRow(id);
    CountUnplaced(Row(id), -1);
    for (std::size_t f = 0; f < header_.Fields.size(); ++f)
        blobs_.erase((static_cast<std::uint64_t>(id) << 16) | f);
    std::memset(pool_.data() + static_cast<std::size_t>(id) * header_.RecordSize, 0,
                header_.RecordSize);
    freeRows_.push_back(id);
    isFree_[id] = true;
    ++version_;
    dirty_ = true;
}

void TTableStore::Empty() {
    pool_.clear();
    unplaced_.assign(header_.Fields.size(), 0);
    sequence_.clear();
    freeRows_.clear();
    isFree_.clear();
    blobs_.clear();
    for (TStoreIndex& index : indexes_) {
        index.Order.Clear();
        index.Built = true;
    }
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
    ++version_;
    dirty_ = true;
}

void TTableStore::DeleteIndex(const std::string& name) {
    int i = FindIndex(name);
    if (i < 0)
        RaiseEngineError(errNoSuchIndex, "Index not found: " + name);
    indexes_.erase(indexes_.begin() + i);
    ++version_;
    dirty_ = true;
}

void TTableStore::Regenerate(std::size_t i) {
    CheckKeyOrder(indexes_[i]);
    BuildOrder(indexes_[i]);
    indexes_[i].OutOfDate = false;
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

void TTableStore::Flush(bool force) {
    if (readOnly_ || (!dirty_ && !force))
        return;
    WriteFiles();
    fileIdentity_ = FileIdentity();
    dirty_ = false;
}

void TTableStore::WriteFiles() {
    if (LiveRows() > 0)
        CheckKeyOrders();
    for (std::size_t i = 0; i < indexes_.size(); ++i)
        EnsureBuilt(i);
    const fs::path folder = dbFile_.parent_path();
    const std::string stem = dbFile_.stem().string();
    auto companion = [&](const std::string& name) {
        fs::path found = FindFileNoCase(folder, name);
        return found.empty() ? folder / name : found;
    };

    // Blobs changed since the last write go to the end of the .MB file first:
    // the data file written next is the first to point at them.
    bool hasBlobs = false;
    for (const TFieldDesc& f : header_.Fields)
        hasBlobs = hasBlobs || IsBlobType(f.Type);
    if (hasBlobs && (!blobs_.empty() || !blobFile_)) {
        std::vector<TBlobWrite> writes;
        std::vector<std::pair<std::uint32_t, std::uint64_t>> order;
        for (const auto& [key, data] : blobs_)
            order.emplace_back(static_cast<std::uint32_t>(key >> 16), key);
        std::sort(order.begin(), order.end());
        for (const auto& [id, key] : order) {
            const TFieldDesc& f = header_.Fields[key & 0xFFFF];
            writes.push_back(
                {pool_.data() + static_cast<std::size_t>(id) * header_.RecordSize + f.Offset,
                 f.Size, &blobs_[key]});
        }
        const fs::path mb = companion(stem + ".MB");
        StoreBlobs(mb, writes);
        blobs_.clear();
        blobFile_ = std::make_unique<TBlobFile>(mb);
    }

    // Records in primary-key (or record) order.
    const TStoreIndex& primary = indexes_[0];
    std::vector<const std::uint8_t*> records;
    records.reserve(primary.Order.Size());
    std::vector<std::uint32_t> ordinal(sequence_.size(), 0);
    for (auto p = primary.Order.Begin(); !primary.Order.IsEnd(p); p = primary.Order.Next(p)) {
        ordinal[primary.Order.At(p)] = static_cast<std::uint32_t>(records.size());
        records.push_back(Row(primary.Order.At(p)));
    }
    TTableHeader dbHeader = header_;
    dbHeader.FileType = Keyed() ? TFileType::KeyedData : TFileType::UnkeyedData;
    dbHeader.TableName = dbFile_.filename().string();
    // The fields keep their ids (a field added by a restructure has a later
    // one), where the header holds a plausible set of them.
    std::vector<std::uint16_t> fieldIds = header_.FieldNumbers;
    {
        std::vector<std::uint16_t> sorted = fieldIds;
        std::sort(sorted.begin(), sorted.end());
        const bool plausible = sorted.size() == header_.Fields.size() && !sorted.empty() &&
                               sorted.front() > 0 &&
                               std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end() &&
                               (header_.NextFieldId == 0 || sorted.back() < header_.NextFieldId);
        if (!plausible)
            fieldIds.clear();
    }
    std::vector<TBlockRun> blocks = WriteDataFile(dbFile_, dbHeader, records, fieldIds, {});
    header_.HeaderSize = dbHeader.HeaderSize;
    header_.RecordCount = dbHeader.RecordCount;
    std::vector<std::uint16_t> blockOf(records.size());
    for (std::size_t b = 0; b < blocks.size(); ++b)
        for (std::size_t r = 0; r < blocks[b].Count; ++r)
            blockOf[blocks[b].First + r] = static_cast<std::uint16_t>(b + 1);

    if (Keyed())
        WriteIndexFile(companion(stem + ".PX"), dbHeader, TFileType::PrimaryIndex,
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
        TTableHeader xh;
        xh.FileType = (index.Def.Options & ixNonMaintained) ? TFileType::NonIncSecondaryG
                                                            : TFileType::IncSecondaryG;
        xh.BlockSize = header_.BlockSize;
        xh.FileVersionId = header_.FileVersionId;
        xh.SortOrder = header_.SortOrder;
        xh.SortOrderName = header_.SortOrderName;
        xh.CodePage = header_.CodePage;
        xh.ChangeCount = header_.ChangeCount;
        xh.StampTime = header_.StampTime;
        const std::string xgName = IndexFileName(stem, 'X', index.FileNumber);
        xh.TableName = xgName;
        std::vector<int> fields;
        for (int k = 0; k < index.KeyFields; ++k)
            fields.push_back(index.Fields[static_cast<std::size_t>(k)]);
        for (int k = 0; k < header_.KeyFieldCount; ++k)
            fields.push_back(k);
        std::vector<std::uint16_t> numbers;
        std::uint32_t offset = 0;
        for (std::size_t k = 0; k < fields.size(); ++k) {
            TFieldDesc f = header_.Fields[static_cast<std::size_t>(fields[k])];
            f.Offset = offset;
            offset += f.Size;
            xh.Fields.push_back(f);
            std::uint16_t number = static_cast<std::uint16_t>(
                static_cast<int>(k) < index.KeyFields ? fields[k] + 1 : static_cast<int>(k) + 1);
            if (k == 0 && index.Descending)
                number |= 0x8000;
            numbers.push_back(number);
        }
        xh.Fields.push_back({"Blk Num", TFieldType::Short, 2, 0, offset});
        numbers.push_back(static_cast<std::uint16_t>(xh.Fields.size()));
        xh.RecordSize = static_cast<std::uint16_t>(offset + 2);
        xh.KeyFieldCount = static_cast<std::uint16_t>(xh.Fields.size() - 1);
        xh.IndexFieldNumber = static_cast<std::uint8_t>(fields[0] + 1);
        xh.IndexFlags =
            static_cast<std::uint8_t>((index.CaseInsensitive ? kIndexCaseInsensitive : 0) |
                                      (index.Descending ? kIndexDescending : 0));

        std::vector<std::uint8_t> xrecords(index.Order.Size() * xh.RecordSize);
        std::vector<const std::uint8_t*> xptrs;
        xptrs.reserve(index.Order.Size());
        std::size_t n = 0;
        for (auto p = index.Order.Begin(); !index.Order.IsEnd(p); p = index.Order.Next(p), ++n) {
            std::uint32_t id = index.Order.At(p);
            std::uint8_t* out = &xrecords[n * xh.RecordSize];
            for (std::size_t k = 0; k < fields.size(); ++k) {
                const TFieldDesc& f = header_.Fields[static_cast<std::size_t>(fields[k])];
                std::uint8_t* to = out + xh.Fields[k].Offset;
                std::memcpy(to, Row(id) + f.Offset, f.Size);
                // A case-insensitive index stores its alpha keys folded to capitals.
                if (index.CaseInsensitive && static_cast<int>(k) < index.KeyFields &&
                    f.Type == TFieldType::Alpha)
                    for (std::size_t c = 0; c < f.Size; ++c)
                        to[c] = collation_.Fold(to[c]);
            }
            EncodeShort(out + offset, static_cast<std::int16_t>(blockOf[ordinal[id]]));
            xptrs.push_back(out);
        }
        std::vector<TBlockRun> xblocks =
            WriteDataFile(companion(xgName), xh, xptrs, numbers, index.Def.Name);
        WriteIndexFile(companion(IndexFileName(stem, 'Y', index.FileNumber)), xh,
                       TFileType::SecondaryIndexG, xh.KeyFieldCount, xptrs, xblocks);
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
