#include "gridres/BinGrRes.h"

#include "plat/Exceptions.h"
#include "plat/Files.h"
#include "plat/KeptText.h"
#include "plat/Text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

namespace gridres {

namespace fs = std::filesystem;

namespace {

static_assert(std::endian::native == std::endian::little,
              "the stored byte format is little-endian");

const char kSignature[] = "\x08IBGR0001"; // length byte, then the signature
constexpr std::size_t kSignatureSize = 9;
// Receiver id, point count, group count; then per group its id and file number.
constexpr std::int64_t kReceiverEntrySize = 12;
constexpr std::int64_t kGroupEntrySize = 8;
const char* const kIndexName = "Index.BGR";
const char* const kTempIndexName = "Index.$$$";

std::int64_t DataFileSize(std::int32_t pointCount) {
    return static_cast<std::int64_t>(pointCount) * kPointRecordSize;
}

void AppendInt(std::string& bytes, std::int32_t value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

bool ReadInt(plat::TStream& stream, std::int32_t& value) {
    return stream.Read(&value, sizeof value) == sizeof value;
}

} // namespace

int LevelIndex(TResultFormat format, int period) {
    if (period == 0)
        return format == TResultFormat::Format50 ? 0 : 4;
    if (period >= 1 && period <= 4)
        return format == TResultFormat::Format50 ? period : period - 1;
    return 5;
}

TReceiverData::TReceiverData(std::int32_t pointCount) : PointCount(pointCount) {
    GroupFiles.SetSorted(true);
}

// ---------------------------------------------------------------------------
// Set-up and look-ups

TBinResults::TBinResults(const fs::path& folder, TResultFormat format)
    : format_(format), folder_(folder), indexFileName_(folder / kIndexName) {
    LoadIndex();
}

TBinResults::~TBinResults() {
    ClearEntries();
}

fs::path TBinResults::DataFileName(std::int32_t fileNumber) const {
    return folder_ / (plat::IntToHex(static_cast<std::uint32_t>(fileNumber), 8) + ".BGR");
}

fs::path TBinResults::Existing(const fs::path& fileName) const {
    return plat::ResolveExisting(fileName).value_or(fileName);
}

std::int64_t TBinResults::FileSizeOf(const fs::path& fileName) const {
    const auto found = plat::ResolveExisting(fileName);
    std::error_code ec;
    if (!found || !fs::is_regular_file(*found, ec))
        return -1;
    const auto size = fs::file_size(*found, ec);
    return ec ? -1 : static_cast<std::int64_t>(size);
}

TReceiverData* TBinResults::Receiver(std::int32_t receiverId) {
    int index = 0;
    return receivers_.Find(receiverId, index)
               ? static_cast<TReceiverData*>(receivers_.GetObject(index))
               : nullptr;
}

std::int32_t TBinResults::GroupFile(TReceiverData& receiver, std::int32_t groupId) {
    int index = 0;
    return receiver.GroupFiles.Find(groupId, index) ? receiver.GroupFiles.PairedId(index) : 0;
}

// A receiver whose point count no data file confirms counts as absent, so
// that the caller lists it again with the count it knows; a count taken from
// a damaged index never sizes a new data file.
bool TBinResults::HasReceiver(std::int32_t receiverId) {
    const TReceiverData* receiver = Receiver(receiverId);
    return receiver && receiver->PointCountHeld;
}

bool TBinResults::MayChange() const {
    return indexIntact_ && (format_ == TResultFormat::Format50 || hasEntries_);
}

// ---------------------------------------------------------------------------
// Index

bool TBinResults::LoadIndex() {
    ClearEntries();
    hasEntries_ = false;
    indexIntact_ = true;
    const auto index = plat::ResolveExisting(indexFileName_);
    if (!index)
        return false;
    bool complete = false;
    try {
        plat::TFileStream stream(*index, plat::fmOpenRead | plat::fmShareExclusive);
        complete = ReadIndex(stream);
    } catch (const plat::Exception&) {
        complete = false;
    }
    if (!complete) {
        // The index exists but did not read whole: it and every file it may
        // list stay as they are.
        indexIntact_ = false;
        if (format_ == TResultFormat::Format51) {
            ClearEntries();
            return false;
        }
    }
    CheckDataFiles();
    UpdateNextFileNumber();
    return true;
}

// Reads the entries; False when the data ends early or a count is negative.
// An index with a foreign signature reads as empty.
bool TBinResults::ReadIndex(plat::TStream& stream) {
    char signature[kSignatureSize];
    if (stream.Read(signature, kSignatureSize) != static_cast<std::int64_t>(kSignatureSize))
        return false;
    if (std::memcmp(signature, kSignature, kSignatureSize) != 0)
        return true;
    // Every count is held to what the rest of the index can hold.
    const auto fits = [&stream](std::int64_t count, std::int64_t entrySize) {
        return count >= 0 && count * entrySize <= stream.GetSize() - stream.GetPosition();
    };
    std::int32_t receiverCount = 0;
    if (!ReadInt(stream, receiverCount) || !fits(receiverCount, kReceiverEntrySize))
        return false;
    for (std::int32_t r = 0; r < receiverCount; ++r) {
        std::int32_t receiverId = 0;
        std::int32_t pointCount = 0;
        std::int32_t groupCount = 0;
        if (!ReadInt(stream, receiverId) || !ReadInt(stream, pointCount) || pointCount < 0 ||
            !ReadInt(stream, groupCount) || !fits(groupCount, kGroupEntrySize))
            return false;
        TReceiverData* receiver = Receiver(receiverId);
        if (!receiver) {
            // The point count stays unconfirmed until a data file of its
            // size is found (CheckDataFiles).
            receiver = new TReceiverData(pointCount);
            receiver->PointCountHeld = false;
            receivers_.AddObject(receiverId, receiver);
        }
        for (std::int32_t g = 0; g < groupCount; ++g) {
            std::int32_t groupId = 0;
            std::int32_t fileNumber = 0;
            if (!ReadInt(stream, groupId) || !ReadInt(stream, fileNumber))
                return false;
            receiver->GroupFiles.AddPair(groupId, fileNumber);
        }
    }
    return true;
}

// Writes the index to a temporary file that then replaces the index in one
// step, so that a failed write never costs the old index.
bool TBinResults::SaveIndex() {
    if (!indexIntact_)
        return false;
    if (format_ == TResultFormat::Format51) {
        DropMissingFiles();
        hasEntries_ = receivers_.Count() > 0;
        if (!hasEntries_) {
            std::error_code ignored;
            fs::remove(Existing(indexFileName_), ignored);
            return true;
        }
    }
    std::string bytes(kSignature, kSignatureSize);
    AppendInt(bytes, receivers_.Count());
    for (int r = 0; r < receivers_.Count(); ++r) {
        auto* receiver = static_cast<TReceiverData*>(receivers_.GetObject(r));
        AppendInt(bytes, receivers_.Get(r));
        AppendInt(bytes, receiver->PointCount);
        AppendInt(bytes, receiver->GroupFiles.Count());
        for (int g = 0; g < receiver->GroupFiles.Count(); ++g) {
            AppendInt(bytes, receiver->GroupFiles.Get(g));
            AppendInt(bytes, receiver->GroupFiles.PairedId(g));
        }
    }
    if (IndexHolds(bytes))
        return true;
    const fs::path temp = folder_ / kTempIndexName;
    std::error_code ec;
    try {
        plat::TFileStream stream(temp, plat::fmCreate);
        stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        stream.Flush();
    } catch (const plat::Exception&) {
        fs::remove(temp, ec);
        return false;
    }
    fs::rename(temp, Existing(indexFileName_), ec);
    if (ec) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

// Saving an element saves the index whether or not a group changed; an index
// that already holds the bytes is left as it is, so that such a save costs a
// look at the file, not a new file renamed over the old. Another process may
// have written the index since this object last did: its text is read again
// whenever its stamp differs from the one it was read at, or it changed too
// recently for a stamp to tell. An index spelt as this object names it is
// the one the look-up without regard to case finds, so that look-up (and
// its look at the folder's notices) is needed only when there is none.
bool TBinResults::IndexHolds(const std::string& bytes) const {
    const std::string held = plat::KeptFileText(indexFileName_);
    if (!held.empty())
        return held == bytes;
    const auto existing = plat::ResolveExisting(indexFileName_);
    return existing && plat::KeptFileText(*existing) == bytes;
}

void TBinResults::CheckDataFiles() {
    bool removed = false;
    for (int r = 0; r < receivers_.Count(); ++r) {
        auto* receiver = static_cast<TReceiverData*>(receivers_.GetObject(r));
        for (int g = receiver->GroupFiles.Count() - 1; g >= 0; --g) {
            const std::int32_t fileNumber = receiver->GroupFiles.PairedId(g);
            const std::int64_t size = FileSizeOf(DataFileName(fileNumber));
            if (size == DataFileSize(receiver->PointCount)) {
                receiver->PointCountHeld = true;
                continue;
            }
            if (size >= 0 && indexIntact_)
                DeleteDataFile(fileNumber);
            receiver->GroupFiles.Delete(g);
            removed = true;
        }
    }
    hasEntries_ = receivers_.Count() > 0;
    if (removed && format_ == TResultFormat::Format51)
        SaveIndex();
}

void TBinResults::DropMissingFiles() {
    for (int r = receivers_.Count() - 1; r >= 0; --r) {
        auto* receiver = static_cast<TReceiverData*>(receivers_.GetObject(r));
        for (int g = receiver->GroupFiles.Count() - 1; g >= 0; --g)
            if (FileSizeOf(DataFileName(receiver->GroupFiles.PairedId(g))) < 0)
                receiver->GroupFiles.Delete(g);
        if (receiver->GroupFiles.Count() == 0) {
            receivers_.Delete(r);
            delete receiver;
        }
    }
}

void TBinResults::ClearEntries() {
    for (int r = 0; r < receivers_.Count(); ++r)
        delete static_cast<TReceiverData*>(receivers_.GetObject(r));
    receivers_.Clear();
    nextFileNumber_ = 1;
}

void TBinResults::UpdateNextFileNumber() {
    std::int32_t highest = 0;
    for (int r = 0; r < receivers_.Count(); ++r) {
        auto* receiver = static_cast<TReceiverData*>(receivers_.GetObject(r));
        for (int g = 0; g < receiver->GroupFiles.Count(); ++g)
            highest = std::max(highest, receiver->GroupFiles.PairedId(g));
    }
    nextFileNumber_ = static_cast<std::int32_t>(static_cast<std::int64_t>(highest) + 1);
}

// ---------------------------------------------------------------------------
// Data files

void TBinResults::DeleteDataFile(std::int32_t fileNumber) {
    if (const auto found = plat::ResolveExisting(DataFileName(fileNumber))) {
        std::error_code ignored;
        fs::remove(*found, ignored);
    }
}

// A file that could not be written whole is removed, so that no entry ever
// refers to a short file.
bool TBinResults::CreateDataFile(std::int32_t fileNumber, std::int32_t pointCount) {
    DeleteDataFile(fileNumber);
    const fs::path fileName = DataFileName(fileNumber);
    try {
        plat::TFileStream stream(fileName, plat::fmCreate);
        qarn::TLevelSet noResult;
        qarn::FillLevelSet(noResult, qarn::kLevelNoResult);
        constexpr std::int32_t kChunkPoints = 4096;
        std::vector<qarn::TLevelSet> chunk(kChunkPoints, noResult);
        for (std::int32_t done = 0; done < pointCount;) {
            const std::int32_t points = std::min(kChunkPoints, pointCount - done);
            stream.WriteBuffer(chunk.data(), points * kPointRecordSize);
            done += points;
        }
        return true;
    } catch (const plat::Exception&) {
        std::error_code ignored;
        fs::remove(fileName, ignored);
        return false;
    }
}

// ---------------------------------------------------------------------------
// Operations

void TBinResults::AddReceiver(std::int32_t receiverId, std::int32_t pointCount) {
    if (TReceiverData* present = Receiver(receiverId)) {
        // Starting again: the old data files would be orphans.
        for (int g = 0; indexIntact_ && g < present->GroupFiles.Count(); ++g)
            DeleteDataFile(present->GroupFiles.PairedId(g));
        present->GroupFiles.Clear();
        present->PointCount = pointCount;
        present->PointCountHeld = true;
        return;
    }
    receivers_.AddObject(receiverId, new TReceiverData(pointCount));
}

bool TBinResults::AddGroupFile(std::int32_t receiverId, std::int32_t groupId) {
    TReceiverData* receiver = Receiver(receiverId);
    if (!receiver || !receiver->PointCountHeld || !indexIntact_)
        return false;
    if (const std::int32_t old = GroupFile(*receiver, groupId))
        DeleteDataFile(old);
    const std::int32_t fileNumber = nextFileNumber_;
    receiver->GroupFiles.AddPair(groupId, fileNumber);
    const bool created = CreateDataFile(fileNumber, receiver->PointCount);
    ++nextFileNumber_;
    const bool saved = SaveIndex();
    return created && saved;
}

bool TBinResults::ReadPoint(std::int32_t receiverId, std::int32_t groupId, std::int32_t pointIndex,
                            qarn::TLevelSet& levels) {
    TReceiverData* receiver = Receiver(receiverId);
    const std::int32_t fileNumber = receiver ? GroupFile(*receiver, groupId) : 0;
    if (!fileNumber || pointIndex < 0)
        return false;
    try {
        plat::TFileStream stream(Existing(DataFileName(fileNumber)), plat::fmOpenRead);
        const std::int64_t offset = pointIndex * kPointRecordSize;
        if (stream.GetSize() < offset + kPointRecordSize)
            return false;
        stream.Seek(offset, plat::SeekOrigin::Beginning);
        qarn::TLevelSet read;
        stream.ReadBuffer(read.data(), kPointRecordSize);
        levels = read;
        return true;
    } catch (const plat::Exception&) {
        return false;
    }
}

bool TBinResults::WritePoint(std::int32_t receiverId, std::int32_t groupId, std::int32_t pointIndex,
                             const qarn::TLevelSet& levels) {
    TReceiverData* receiver = Receiver(receiverId);
    if (!receiver || pointIndex < 0 || !indexIntact_)
        return false;
    if (!GroupFile(*receiver, groupId) && !AddGroupFile(receiverId, groupId))
        return false;
    const std::int32_t fileNumber = GroupFile(*receiver, groupId);
    if (!fileNumber)
        return false;
    try {
        plat::TFileStream stream(Existing(DataFileName(fileNumber)), plat::fmOpenReadWrite);
        const std::int64_t offset = pointIndex * kPointRecordSize;
        if (stream.GetSize() < offset + kPointRecordSize)
            return false;
        stream.Seek(offset, plat::SeekOrigin::Beginning);
        stream.WriteBuffer(levels.data(), kPointRecordSize);
        return true;
    } catch (const plat::Exception&) {
        return false;
    }
}

std::unique_ptr<plat::TMemoryStream> TBinResults::LoadGroupFile(std::int32_t receiverId,
                                                                std::int32_t groupId) {
    TReceiverData* receiver = Receiver(receiverId);
    const std::int32_t fileNumber = receiver ? GroupFile(*receiver, groupId) : 0;
    if (!fileNumber)
        return nullptr;
    auto data = std::make_unique<plat::TMemoryStream>();
    data->LoadFromFile(Existing(DataFileName(fileNumber)));
    return data;
}

void TBinResults::DeleteAll() {
    if (!MayChange())
        return;
    for (int r = 0; r < receivers_.Count(); ++r) {
        auto* receiver = static_cast<TReceiverData*>(receivers_.GetObject(r));
        for (int g = 0; g < receiver->GroupFiles.Count(); ++g)
            DeleteDataFile(receiver->GroupFiles.PairedId(g));
    }
    ClearEntries();
    SaveIndex();
    hasEntries_ = false;
}

void TBinResults::DeleteGroup(std::int32_t groupId) {
    if (!MayChange())
        return;
    bool removed = false;
    for (int r = 0; r < receivers_.Count(); ++r) {
        auto* receiver = static_cast<TReceiverData*>(receivers_.GetObject(r));
        int index = 0;
        if (!receiver->GroupFiles.Find(groupId, index))
            continue;
        DeleteDataFile(receiver->GroupFiles.PairedId(index));
        receiver->GroupFiles.Delete(index);
        removed = true;
    }
    if (removed || format_ == TResultFormat::Format50)
        SaveIndex();
}

void TBinResults::DeleteReceiver(std::int32_t receiverId) {
    TReceiverData* receiver = Receiver(receiverId);
    if (!MayChange() || !receiver)
        return;
    for (int g = 0; g < receiver->GroupFiles.Count(); ++g)
        DeleteDataFile(receiver->GroupFiles.PairedId(g));
    receivers_.Delete(receivers_.IndexOf(receiverId));
    delete receiver;
    SaveIndex();
}

} // namespace gridres
