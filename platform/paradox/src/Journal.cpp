#include "Journal.h"

#include "FileStamp.h"
#include <pdx/DataFile.h>
#include <pdx/Errors.h>
#include <pdx/Format.h>
#include <plat/DeferredSync.h>
#include <plat/FailedWrites.h>
#include <plat/FileFaults.h>
#include <plat/Files.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace pdx {

namespace fs = std::filesystem;

namespace {

constexpr char kJournalMagic[8] = {'P', 'X', 'J', 'R', 'N', 'L', '0', '1'};
// A journal that also names renames and removals (a whole write).
constexpr char kWholeJournalMagic[8] = {'P', 'X', 'J', 'R', 'N', 'L', '0', '2'};
// No file of a table is longer: a blob file ends below 4 GB.
constexpr std::uint64_t kLargestFile = std::uint64_t{1} << 32;

struct TWriteSteps {
    int RaiseAt = 0;
    int Signal = 0;
    int Passed = 0;
};

TWriteSteps& WriteSteps() {
    static TWriteSteps steps;
    return steps;
}

void PassWriteStep() {
    TWriteSteps& steps = WriteSteps();
    if (steps.RaiseAt > 0 && ++steps.Passed == steps.RaiseAt)
        ::raise(steps.Signal);
}

std::uint64_t Checksum(const std::uint8_t* data, std::size_t size) {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 1099511628211ull;
    return hash;
}

void Append(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Reads little-endian numbers from a byte string, failing past its end.
class TJournalReader {
public:
    TJournalReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Read(std::uint64_t& value, int bytes) {
        if (size_ - pos_ < static_cast<std::size_t>(bytes))
            return false;
        value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<std::uint64_t>(data_[pos_ + static_cast<std::size_t>(i)])
                     << (8 * i);
        pos_ += static_cast<std::size_t>(bytes);
        return true;
    }
    bool Take(std::size_t count, const std::uint8_t*& at) {
        if (size_ - pos_ < count)
            return false;
        at = data_ + pos_;
        pos_ += count;
        return true;
    }
    bool AtEnd() const { return pos_ == size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

bool PlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

bool SyncDeferred(const fs::path& dbFile) {
    return plat::IsSyncDeferred(dbFile);
}

void SyncFolder(const fs::path& dbFile) {
    if (!SyncDeferred(dbFile))
        plat::SyncFolderEntries(dbFile.parent_path());
}

// A file's bytes (and its size) reach the disk; its times need not.
void SyncData(const fs::path& dbFile, const TRawFile& raw) {
    if (!plat::DeferFileSync(raw.Handle(), dbFile) && ::fdatasync(raw.Handle()) != 0)
        RaiseEngineError(0x2402, "Cannot sync " + raw.FileName().string());
}

std::vector<std::uint8_t> ReadWhole(const fs::path& file) {
    TRawFile raw(file, false);
    const std::int64_t size = raw.Size();
    if (size > (std::int64_t{1} << 34))
        RaiseEngineError(errFileCorrupt, "Journal too large: " + file.string());
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    raw.ReadAt(0, bytes.data(), bytes.size());
    return bytes;
}

} // namespace

void RaiseAtWriteStep(int step, int signal) {
    WriteSteps() = {step, signal, 0};
}

static std::string JournalName(const fs::path& dbFile) {
    return dbFile.stem().string() + ".JNL";
}

fs::path FindJournal(const fs::path& dbFile) {
    return FindFileNoCase(dbFile.parent_path(), JournalName(dbFile));
}

fs::path JournalPath(const fs::path& dbFile) {
    fs::path found = FindJournal(dbFile);
    return found.empty() ? dbFile.parent_path() / JournalName(dbFile) : found;
}

static void AppendName(std::vector<std::uint8_t>& out, const std::string& name) {
    Append(out, name.size(), 2);
    out.insert(out.end(), name.begin(), name.end());
}

std::vector<std::uint8_t> EncodeJournal(const TJournal& journal) {
    const bool whole = !journal.Renames.empty() || !journal.Removes.empty();
    std::vector<std::uint8_t> out(std::begin(whole ? kWholeJournalMagic : kJournalMagic),
                                  std::end(whole ? kWholeJournalMagic : kJournalMagic));
    std::size_t bytes = 0;
    for (const TJournal::TRange& r : journal.Ranges)
        bytes += r.Bytes.size() + 16;
    out.reserve(bytes + 64 * (journal.Files.size() + journal.Renames.size() + 1));
    Append(out, journal.Files.size(), 4);
    for (const auto& [name, size] : journal.Files) {
        AppendName(out, name);
        Append(out, static_cast<std::uint64_t>(size), 8);
    }
    Append(out, journal.Ranges.size(), 4);
    for (const TJournal::TRange& r : journal.Ranges) {
        Append(out, r.File, 4);
        Append(out, static_cast<std::uint64_t>(r.Offset), 8);
        Append(out, r.Bytes.size(), 4);
        out.insert(out.end(), r.Bytes.begin(), r.Bytes.end());
    }
    if (whole) {
        Append(out, journal.Renames.size(), 4);
        for (const auto& [staged, name] : journal.Renames) {
            AppendName(out, staged);
            AppendName(out, name);
        }
        Append(out, journal.Removes.size(), 4);
        for (const std::string& name : journal.Removes)
            AppendName(out, name);
    }
    Append(out, Checksum(out.data(), out.size()), 8);
    return out;
}

// A plain file name of at most 64 KB.
static bool ReadName(TJournalReader& in, std::string& name) {
    std::uint64_t length = 0;
    const std::uint8_t* at = nullptr;
    if (!in.Read(length, 2) || !in.Take(length, at))
        return false;
    name.assign(reinterpret_cast<const char*>(at), length);
    return PlainFileName(name);
}

std::optional<TJournal> ParseJournal(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < sizeof kJournalMagic + 8)
        return std::nullopt;
    const bool whole =
        std::memcmp(bytes.data(), kWholeJournalMagic, sizeof kWholeJournalMagic) == 0;
    if (!whole && std::memcmp(bytes.data(), kJournalMagic, sizeof kJournalMagic) != 0)
        return std::nullopt;
    const std::size_t body = bytes.size() - 8;
    TJournalReader tail(bytes.data() + body, 8);
    std::uint64_t sum = 0;
    if (!tail.Read(sum, 8) || sum != Checksum(bytes.data(), body))
        return std::nullopt;
    TJournalReader in(bytes.data() + sizeof kJournalMagic, body - sizeof kJournalMagic);
    TJournal journal;
    std::uint64_t count = 0;
    if (!in.Read(count, 4))
        return std::nullopt;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t size = 0;
        std::string fileName;
        if (!ReadName(in, fileName) || !in.Read(size, 8) || size > kLargestFile)
            return std::nullopt;
        journal.Files.emplace_back(std::move(fileName), static_cast<std::int64_t>(size));
    }
    if (!in.Read(count, 4))
        return std::nullopt;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t file = 0, offset = 0, length = 0;
        const std::uint8_t* data = nullptr;
        if (!in.Read(file, 4) || !in.Read(offset, 8) || !in.Read(length, 4) ||
            !in.Take(length, data) || file >= journal.Files.size() || offset > kLargestFile ||
            offset + length > kLargestFile)
            return std::nullopt;
        journal.Ranges.push_back({static_cast<std::size_t>(file), static_cast<std::int64_t>(offset),
                                  std::vector<std::uint8_t>(data, data + length)});
    }
    if (whole) {
        if (!in.Read(count, 4))
            return std::nullopt;
        for (std::uint64_t i = 0; i < count; ++i) {
            std::string staged, name;
            if (!ReadName(in, staged) || !ReadName(in, name))
                return std::nullopt;
            journal.Renames.emplace_back(std::move(staged), std::move(name));
        }
        if (!in.Read(count, 4))
            return std::nullopt;
        for (std::uint64_t i = 0; i < count; ++i) {
            std::string name;
            if (!ReadName(in, name))
                return std::nullopt;
            journal.Removes.push_back(std::move(name));
        }
    }
    if (!in.AtEnd())
        return std::nullopt;
    return journal;
}

// Whether every file the journal names is a file of the table dbFile.
static bool OwnFilesOnly(const TJournal& journal, const fs::path& dbFile) {
    const std::string prefix = dbFile.stem().string() + ".";
    auto own = [&](const std::string& name) {
        return name.size() > prefix.size() &&
               plat::SameFileName(name.substr(0, prefix.size()), prefix);
    };
    for (const auto& [name, size] : journal.Files)
        if (!own(name))
            return false;
    for (const auto& [staged, name] : journal.Renames)
        if (!own(staged) || !own(name))
            return false;
    return std::all_of(journal.Removes.begin(), journal.Removes.end(), own);
}

// The files the journal removes go.
static void RemoveFiles(const TJournal& journal, const fs::path& folder) {
    std::error_code ec;
    for (const std::string& name : journal.Removes) {
        fs::remove(folder / name, ec);
        if (ec)
            RaiseEngineError(errOSError,
                             "Cannot delete " + (folder / name).string() + ": " + ec.message());
    }
}

// The staged files not renamed yet take their names (the others were), and
// the files removed go.
static void RollForward(const TJournal& journal, const fs::path& folder) {
    std::error_code ec;
    for (const auto& [staged, name] : journal.Renames) {
        if (!fs::exists(folder / staged, ec))
            continue;
        if (!plat::RenameFile(folder / staged, folder / name))
            RaiseEngineError(errOSError, "Cannot rename " + (folder / staged).string() + ": " +
                                             std::strerror(errno));
    }
    RemoveFiles(journal, folder);
}

// Rolls the journal's ranges back and its renames and removals forward.
static void ApplyJournal(const TJournal& journal, const fs::path& dbFile) {
    const fs::path folder = dbFile.parent_path();
    for (std::size_t f = 0; f < journal.Files.size(); ++f) {
        const fs::path file = folder / journal.Files[f].first;
        TRawFile raw(file, true);
        for (const TJournal::TRange& r : journal.Ranges)
            if (r.File == f)
                raw.WriteAt(r.Offset, r.Bytes.data(), r.Bytes.size());
        raw.Truncate(journal.Files[f].second);
        raw.Sync();
    }
    RollForward(journal, folder);
    if (!journal.Renames.empty() || !journal.Removes.empty())
        SyncFolder(dbFile);
}

bool RecoverJournal(const fs::path& dbFile) {
    // No entry of the journal's name, most opens: nothing more to look at.
    const fs::path path = FindFileNoCase(dbFile.parent_path(), JournalName(dbFile));
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec))
        return false;
    std::optional<TJournal> journal = ParseJournal(ReadWhole(path));
    // It touches only files of its own table.
    if (journal && !OwnFilesOnly(*journal, dbFile))
        journal.reset();
    if (journal)
        ApplyJournal(*journal, dbFile);
    fs::remove(path, ec);
    if (ec)
        RaiseEngineError(errOSError, "Cannot delete " + path.string() + ": " + ec.message());
    SyncFolder(dbFile);
    return true;
}

// Writes the journal of dbFile as path and syncs it with its folder; on a
// failure nothing of it stays.
static void WriteJournal(const fs::path& dbFile, const fs::path& path, const TJournal& journal) {
    const std::vector<std::uint8_t> encoded = EncodeJournal(journal);
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        RaiseEngineError(errNoSuchPath, "Cannot create " + path.string());
    std::size_t done = 0;
    while (done < encoded.size()) {
        const ssize_t n = plat::InjectedFileFault(plat::TFileStep::Write, path) != 0
                              ? -1
                              : ::write(fd, encoded.data() + done, encoded.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            plat::NoteFailedWrite(path, n < 0 ? errno : ENOSPC);
            ::close(fd);
            std::error_code ec;
            fs::remove(path, ec);
            RaiseEngineError(0x2402, "Write error in " + path.string());
        }
        done += static_cast<std::size_t>(n);
    }
    PassWriteStep();
    const bool synced = SyncDeferred(dbFile) || ::fdatasync(fd) == 0;
    ::close(fd);
    if (!synced) {
        std::error_code ec;
        fs::remove(path, ec);
        RaiseEngineError(0x2402, "Cannot sync " + path.string());
    }
    SyncFolder(dbFile);
    PassWriteStep();
}

// In a folder synced whole by its maker, which is thrown away when the
// process dies, only this process ever applies a write's journal: it stays
// in memory and reaches the disk only when applying it fails.
static bool JournalInMemory(const fs::path& dbFile) {
    return SyncDeferred(dbFile);
}

// Applies a write's journal after the write failed: the one on the disk, or
// the one in memory, which goes to the disk for the next open when it cannot
// be applied now. Answers whether it was applied now.
static bool ApplyAfterFailure(const fs::path& dbFile, const TJournal& journal) {
    try {
        if (!JournalInMemory(dbFile)) {
            RecoverJournal(dbFile);
            return true;
        }
        try {
            ApplyJournal(journal, dbFile);
            return true;
        } catch (const EDBEngineError&) {
            WriteJournal(dbFile, JournalPath(dbFile), journal);
            throw;
        }
    } catch (const EDBEngineError&) {
        // The journal stays and is applied at the next open.
        return false;
    }
}

TInPlaceWrite::TFileChange& TInPlaceWrite::Change(const fs::path& file) {
    for (TFileChange& c : files_)
        if (c.Path == file)
            return c;
    files_.push_back({file, -1, {}});
    return files_.back();
}

void TInPlaceWrite::Write(const fs::path& file, std::int64_t offset,
                          std::vector<std::uint8_t> bytes) {
    Change(file).Writes.emplace_back(offset, std::move(bytes));
}

void TInPlaceWrite::SetSize(const fs::path& file, std::int64_t size) {
    Change(file).NewSize = size;
}

// Whether no two of writes cover the same byte.
static bool Disjoint(std::vector<std::pair<std::int64_t, std::int64_t>> spans) {
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second)
            return false;
    return true;
}

void TInPlaceWrite::TrimToChanges(TFileChange& change, const TRawFile& raw, std::int64_t size,
                                  std::size_t file, TJournal& journal) {
    // Bytes are compared in pieces; equal pieces fewer than kGap between
    // two that differ are written again rather than cost a write of their own.
    constexpr std::size_t kPiece = 64;
    constexpr std::size_t kGap = 8;
    std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> writes;
    std::vector<std::uint8_t> old;
    for (const auto& write : change.Writes) {
        const std::int64_t offset = write.first;
        const std::vector<std::uint8_t>& bytes = write.second;
        const auto held = static_cast<std::size_t>(
            std::clamp<std::int64_t>(size - offset, 0, static_cast<std::int64_t>(bytes.size())));
        old.resize(held);
        raw.ReadAt(offset, old.data(), held);
        const auto differs = [&](std::size_t piece) {
            const std::size_t at = piece * kPiece;
            return at < held && std::memcmp(&old[at], &bytes[at], std::min(kPiece, held - at)) != 0;
        };
        const std::size_t pieces = (held + kPiece - 1) / kPiece;
        for (std::size_t piece = 0; piece < pieces;) {
            if (!differs(piece)) {
                ++piece;
                continue;
            }
            std::size_t last = piece;
            for (std::size_t next = piece + 1; next < pieces && next <= last + kGap; ++next)
                if (differs(next))
                    last = next;
            const auto from = static_cast<std::ptrdiff_t>(piece * kPiece);
            const auto to = static_cast<std::ptrdiff_t>(std::min(held, (last + 1) * kPiece));
            journal.Ranges.push_back({file, offset + from, {old.begin() + from, old.begin() + to}});
            writes.emplace_back(
                offset + from, std::vector<std::uint8_t>(bytes.begin() + from, bytes.begin() + to));
            piece = last + 1;
        }
        // Past the file's end: undone by cutting the file back to its size.
        if (held < bytes.size())
            writes.emplace_back(
                offset + static_cast<std::int64_t>(held),
                std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(held),
                                          bytes.end()));
    }
    change.Writes = std::move(writes);
}

void TInPlaceWrite::Apply() {
    // Each file is opened once, for writing, before anything is journalled:
    // the bytes journalled are read through the descriptor that writes
    // them, and a file that cannot be written raises before the journal is.
    std::vector<std::unique_ptr<TRawFile>> raws;
    raws.reserve(files_.size());
    for (const TFileChange& c : files_)
        raws.push_back(std::make_unique<TRawFile>(c.Path, true));
    TJournal journal;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        TFileChange& c = files_[i];
        const TRawFile& raw = *raws[i];
        const std::int64_t size = raw.Size();
        const std::size_t file = journal.Files.size();
        journal.Files.emplace_back(c.Path.filename().string(), size);
        auto keep = [&](std::int64_t offset, std::int64_t end) {
            end = std::min(end, size);
            if (offset >= end)
                return;
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end - offset));
            raw.ReadAt(offset, bytes.data(), bytes.size());
            journal.Ranges.push_back({file, offset, std::move(bytes)});
        };
        // Only the bytes that change are journalled and written, where no
        // two writes overlap (each compares with the file as it stands).
        std::vector<std::pair<std::int64_t, std::int64_t>> spans;
        for (const auto& [offset, bytes] : c.Writes)
            spans.emplace_back(offset, offset + static_cast<std::int64_t>(bytes.size()));
        if (Disjoint(std::move(spans)))
            TrimToChanges(c, raw, size, file, journal);
        else
            for (const auto& [offset, bytes] : c.Writes)
                keep(offset, offset + static_cast<std::int64_t>(bytes.size()));
        if (c.NewSize >= 0)
            keep(c.NewSize, size);
    }
    const bool inMemory = JournalInMemory(dbFile_);
    const fs::path path = inMemory ? fs::path() : JournalPath(dbFile_);
    if (!inMemory)
        WriteJournal(dbFile_, path, journal);
    try {
        WriteInPlace(raws);
        std::error_code ec;
        if (!inMemory && !fs::remove(path, ec) && ec)
            RaiseEngineError(errOSError, "Cannot delete " + path.string() + ": " + ec.message());
    } catch (...) {
        // Every file back as it was, so that the error stands for no write;
        // the roll-back opens the files itself.
        raws.clear();
        ApplyAfterFailure(dbFile_, journal);
        throw;
    }
    PassWriteStep();
    SyncFolder(dbFile_);
}

void TInPlaceWrite::WriteInPlace(const std::vector<std::unique_ptr<TRawFile>>& raws) {
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const TFileChange& c = files_[i];
        TRawFile& raw = *raws[i];
        for (const auto& [offset, bytes] : c.Writes) {
            raw.WriteAt(offset, bytes.data(), bytes.size());
            PassWriteStep();
        }
        if (c.NewSize >= 0)
            raw.Truncate(c.NewSize);
        SyncData(dbFile_, raw);
        PassWriteStep();
    }
}

} // namespace pdx

namespace pdx {

TWholeWrite::~TWholeWrite() {
    if (applied_)
        return;
    PutBack();
    for (TStaged& s : staged_) {
        s.Raw.reset();
        std::error_code ec;
        if (!s.Kept)
            fs::remove(s.Temp, ec);
    }
}

// Whether raw, open on a file written in place, still holds what kept
// says it held: the same size, time and bytes.
static bool StillAsKept(const TRawFile& raw, const std::vector<std::uint8_t>& bytes,
                        const timespec& modified) {
    struct stat st {};
    if (::fstat(raw.Handle(), &st) != 0 || st.st_size != static_cast<off_t>(bytes.size()) ||
        st.st_mtim.tv_sec != modified.tv_sec || st.st_mtim.tv_nsec != modified.tv_nsec)
        return false;
    std::vector<std::uint8_t> now(bytes.size());
    try {
        raw.ReadAt(0, now.data(), now.size());
    } catch (const EDBEngineError&) {
        return false;
    }
    return now == bytes;
}

void TWholeWrite::PutBack() {
    // The bytes and sizes go back as a journal rolls them back, the journal
    // reaching the disk for the next open when that fails; the times then
    // go back too, so that each file's stamp is the one it had. A file
    // found as it was (a write that stopped before its first byte) costs a
    // look only.
    TJournal journal;
    std::vector<const TStaged*> changed;
    for (TStaged& s : staged_) {
        if (!s.Kept || (s.Raw && StillAsKept(*s.Raw, s.Kept->Bytes, s.Kept->Modified)))
            continue;
        s.Raw.reset();
        journal.Ranges.push_back({journal.Files.size(), 0, s.Kept->Bytes});
        journal.Files.emplace_back(s.File.filename().string(),
                                   static_cast<std::int64_t>(s.Kept->Bytes.size()));
        changed.push_back(&s);
    }
    if (changed.empty() || !ApplyAfterFailure(dbFile_, journal))
        return;
    for (const TStaged* s : changed) {
        const timespec times[2] = {{0, UTIME_OMIT}, s->Kept->Modified};
        // Left a later time, the file is only taken as written since.
        ::utimensat(AT_FDCWD, s->File.c_str(), times, 0);
    }
}

TRawFile& TWholeWrite::Stage(const fs::path& file, std::int64_t rewritten) {
    // Where the folder is synced whole by the one who made it (and thrown
    // away if the process dies first), a file that does not exist yet is
    // written under its own name: no other name, rename or journal entry
    // makes it whole, and a failed write removes it as it would a staged one.
    if (plat::IsSyncDeferred(dbFile_)) {
        if (held_ == TFilesHeld::Alone && rewritten > 0)
            if (TRawFile* raw = StageInPlace(file, rewritten))
                return *raw;
        const int fd = ::open(file.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0644);
        if (fd >= 0) {
            staged_.push_back({file, file, std::make_unique<TRawFile>(file, fd), std::nullopt});
            return *staged_.back().Raw;
        }
    }
    return StageOver(file);
}

TRawFile* TWholeWrite::StageInPlace(const fs::path& file, std::int64_t most) {
    // There a crash needs nothing of a file that is there either, and
    // nothing else reads it meanwhile; only a write that does not complete
    // does, and what the file held before is small enough to be kept for it.
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    auto raw = std::make_unique<TRawFile>(file, fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > most)
        return nullptr;
    TKept kept{std::vector<std::uint8_t>(static_cast<std::size_t>(st.st_size)), st.st_mtim};
    raw->ReadAt(0, kept.Bytes.data(), kept.Bytes.size());
    staged_.push_back({file, file, std::move(raw), std::move(kept)});
    return staged_.back().Raw.get();
}

TRawFile& TWholeWrite::StageOver(const fs::path& file) {
    static std::mt19937 numbers{std::random_device{}()};
    for (int attempt = 0;; ++attempt) {
        fs::path temp = file;
        temp += ".~" + std::to_string(numbers() % 100000);
        const int fd = ::open(temp.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 100)
                continue;
            RaiseEngineError(errNoSuchPath,
                             "Cannot create " + temp.string() + ": " + std::strerror(errno));
        }
        staged_.push_back({file, temp, std::make_unique<TRawFile>(temp, fd), std::nullopt});
        return *staged_.back().Raw;
    }
}

TFileStamp TWholeWrite::StagedStamp(const fs::path& file) const {
    struct stat st {};
    for (const TStaged& s : staged_)
        if (s.File == file && s.Raw && ::fstat(s.Raw->Handle(), &st) == 0)
            return FileStampOf(st);
    return {};
}

void TWholeWrite::Remove(const fs::path& file) {
    removes_.push_back(file);
}

void TWholeWrite::Apply() {
    TJournal journal;
    for (TStaged& s : staged_) {
        s.Raw->Sync();
        s.Raw.reset();
        if (s.Temp != s.File)
            journal.Renames.emplace_back(s.Temp.filename().string(), s.File.filename().string());
    }
    for (const fs::path& file : removes_)
        journal.Removes.push_back(file.filename().string());
    PassWriteStep();
    if (journal.Renames.empty() && journal.Removes.empty()) {
        // Every file stands under its own name already: new, or written in place.
        applied_ = true;
        return;
    }
    const bool inMemory = JournalInMemory(dbFile_);
    const fs::path path = inMemory ? fs::path() : JournalPath(dbFile_);
    if (!inMemory)
        WriteJournal(dbFile_, path, journal);
    const fs::path folder = dbFile_.parent_path();
    try {
        for (const auto& [staged, name] : journal.Renames) {
            if (!plat::RenameFile(folder / staged, folder / name))
                RaiseEngineError(0x2402, "Cannot replace " + (folder / name).string() + ": " +
                                             std::strerror(errno));
            // From the first rename on the write is done, now or at the next open.
            applied_ = true;
            PassWriteStep();
        }
        applied_ = true;
        RemoveFiles(journal, folder);
        SyncFolder(dbFile_);
        std::error_code ec;
        if (!inMemory && !fs::remove(path, ec) && ec)
            RaiseEngineError(errOSError, "Cannot delete " + path.string() + ": " + ec.message());
    } catch (...) {
        if (!applied_) {
            // Nothing renamed: the files are as they were, and the staged ones
            // go with this object; a journal that stays names none of them.
            std::error_code ec;
            if (!inMemory)
                fs::remove(path, ec);
            throw;
        }
        ApplyAfterFailure(dbFile_, journal);
        throw;
    }
    PassWriteStep();
    SyncFolder(dbFile_);
}

} // namespace pdx
