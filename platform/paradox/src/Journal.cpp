#include "Journal.h"

#include <pdx/DataFile.h>
#include <pdx/Errors.h>
#include <pdx/Format.h>
#include <plat/DeferredSync.h>
#include <plat/FailedWrites.h>
#include <plat/FileFaults.h>
#include <plat/Files.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace pdx {

namespace fs = std::filesystem;

namespace {

constexpr char kJournalMagic[8] = {'P', 'X', 'J', 'R', 'N', 'L', '0', '1'};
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
    if (!SyncDeferred(dbFile) && ::fdatasync(raw.Handle()) != 0)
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

fs::path JournalPath(const fs::path& dbFile) {
    const std::string name = dbFile.stem().string() + ".JNL";
    fs::path found = FindFileNoCase(dbFile.parent_path(), name);
    return found.empty() ? dbFile.parent_path() / name : found;
}

std::vector<std::uint8_t> EncodeJournal(const TJournal& journal) {
    std::vector<std::uint8_t> out(std::begin(kJournalMagic), std::end(kJournalMagic));
    Append(out, journal.Files.size(), 4);
    for (const auto& [name, size] : journal.Files) {
        Append(out, name.size(), 2);
        out.insert(out.end(), name.begin(), name.end());
        Append(out, static_cast<std::uint64_t>(size), 8);
    }
    Append(out, journal.Ranges.size(), 4);
    for (const TJournal::TRange& r : journal.Ranges) {
        Append(out, r.File, 4);
        Append(out, static_cast<std::uint64_t>(r.Offset), 8);
        Append(out, r.Bytes.size(), 4);
        out.insert(out.end(), r.Bytes.begin(), r.Bytes.end());
    }
    Append(out, Checksum(out.data(), out.size()), 8);
    return out;
}

std::optional<TJournal> ParseJournal(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < sizeof kJournalMagic + 8 ||
        std::memcmp(bytes.data(), kJournalMagic, sizeof kJournalMagic) != 0)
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
        std::uint64_t length = 0, size = 0;
        const std::uint8_t* name = nullptr;
        if (!in.Read(length, 2) || !in.Take(length, name) || !in.Read(size, 8) ||
            size > kLargestFile)
            return std::nullopt;
        std::string fileName(reinterpret_cast<const char*>(name), length);
        if (!PlainFileName(fileName))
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
    if (!in.AtEnd())
        return std::nullopt;
    return journal;
}

bool RecoverJournal(const fs::path& dbFile) {
    const fs::path path = JournalPath(dbFile);
    std::error_code ec;
    if (!fs::exists(path, ec))
        return false;
    std::optional<TJournal> journal = ParseJournal(ReadWhole(path));
    // It restores only files of its own table.
    const std::string prefix = dbFile.stem().string() + ".";
    for (std::size_t f = 0; journal && f < journal->Files.size(); ++f) {
        const std::string& name = journal->Files[f].first;
        if (name.size() <= prefix.size() ||
            !plat::SameFileName(name.substr(0, prefix.size()), prefix))
            journal.reset();
    }
    if (journal) {
        const fs::path folder = dbFile.parent_path();
        for (std::size_t f = 0; f < journal->Files.size(); ++f) {
            const fs::path file = folder / journal->Files[f].first;
            TRawFile raw(file, true);
            for (const TJournal::TRange& r : journal->Ranges)
                if (r.File == f)
                    raw.WriteAt(r.Offset, r.Bytes.data(), r.Bytes.size());
            raw.Truncate(journal->Files[f].second);
            raw.Sync();
        }
    }
    fs::remove(path, ec);
    if (ec)
        RaiseEngineError(errOSError, "Cannot delete " + path.string() + ": " + ec.message());
    SyncFolder(dbFile);
    return true;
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

void TInPlaceWrite::Apply() {
    TJournal journal;
    for (const TFileChange& c : files_) {
        TRawFile raw(c.Path, false);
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
        for (const auto& [offset, bytes] : c.Writes)
            keep(offset, offset + static_cast<std::int64_t>(bytes.size()));
        if (c.NewSize >= 0)
            keep(c.NewSize, size);
    }
    const std::vector<std::uint8_t> encoded = EncodeJournal(journal);
    const fs::path path = JournalPath(dbFile_);
    {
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
        const bool synced = SyncDeferred(dbFile_) || ::fdatasync(fd) == 0;
        ::close(fd);
        if (!synced) {
            std::error_code ec;
            fs::remove(path, ec);
            RaiseEngineError(0x2402, "Cannot sync " + path.string());
        }
        SyncFolder(dbFile_);
        PassWriteStep();
    }
    try {
        WriteInPlace();
        std::error_code ec;
        fs::remove(path, ec);
        if (ec)
            RaiseEngineError(errOSError, "Cannot delete " + path.string() + ": " + ec.message());
    } catch (...) {
        // Every file back as it was, so that the error stands for no write.
        try {
            RecoverJournal(dbFile_);
        } catch (const EDBEngineError&) {
            // The journal stays and is rolled back at the next open.
        }
        throw;
    }
    PassWriteStep();
    SyncFolder(dbFile_);
}

void TInPlaceWrite::WriteInPlace() {
    for (const TFileChange& c : files_) {
        TRawFile raw(c.Path, true);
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
