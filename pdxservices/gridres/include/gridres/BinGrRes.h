// Grid results of one model folder in binary files: the index "Index.BGR"
// lists every receiver with its point count and, per source group, the number
// of its data file; a data file (eight upper-case hexadecimal digits + ".BGR")
// holds one 12-byte record of six 16-bit levels per grid point.
//
// Both database formats share the files; they differ in the order of the six
// levels of a point, in how they treat a damaged index and in when they
// rewrite or remove it (TResultFormat). The index is replaced through
// "Index.$$$" (written, flushed, renamed over it), never deleted first, and
// only when its bytes change.
#pragma once

#include "plat/Stream.h"
#include "qarn/L_IdList.h"
#include "qarn/L_Level.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace gridres {

enum class TResultFormat {
    // Combined period first; a damaged index is read as far as it goes; the
    // index is always kept, written with no receivers when empty.
    Format50,
    // Combined period fifth; the index is dropped when no receiver is left.
    Format51,
};

// Position of a period's level in a point record: period 0 (combined) or 1..4,
// or 5 for the sixth level.
int LevelIndex(TResultFormat format, int period);

inline constexpr std::int64_t kPointRecordSize = 12;

// One receiver: its point count and its data file per source group (group
// id -> file number in the object slot), sorted by group id.
class TReceiverData {
public:
    explicit TReceiverData(std::int32_t pointCount);

    std::int32_t PointCount;
    // False for a count read from the index that no data file of that size
    // confirms: it may be damaged, so it never sizes a new data file.
    bool PointCountHeld = true;
    qarn::TLongIntListCom GroupFiles;
};

// Receivers by id, sorted; each object a TReceiverData owned by TBinResults.
class TReceiverDataList : public qarn::TLongIntListCom {
public:
    TReceiverDataList() { SetSorted(true); }
};

class TBinResults {
public:
    // Reads the index of folder (see IndexIntact for a damaged one).
    TBinResults(const std::filesystem::path& folder, TResultFormat format);
    ~TBinResults();
    TBinResults(const TBinResults&) = delete;
    TBinResults& operator=(const TBinResults&) = delete;

    bool HasReceiver(std::int32_t receiverId);
    // Lists the receiver with no group files; the index is saved with its
    // first group file. A receiver listed already starts again without files.
    void AddReceiver(std::int32_t receiverId, std::int32_t pointCount);
    // Gives the group a new data file of "no result" records and saves the
    // index. False when the receiver is absent or a file could not be written.
    bool AddGroupFile(std::int32_t receiverId, std::int32_t groupId);
    // False when receiver, group or point is missing; levels is then untouched.
    bool ReadPoint(std::int32_t receiverId, std::int32_t groupId, std::int32_t pointIndex,
                   qarn::TLevelSet& levels);
    // Makes the group's data file first when it has none. False when the
    // receiver is absent or the point lies beyond the file; files never grow.
    bool WritePoint(std::int32_t receiverId, std::int32_t groupId, std::int32_t pointIndex,
                    const qarn::TLevelSet& levels);
    // The whole data file, or null when receiver or group is absent. Raises the
    // stream error when a listed file cannot be read.
    std::unique_ptr<plat::TMemoryStream> LoadGroupFile(std::int32_t receiverId,
                                                       std::int32_t groupId);
    void DeleteAll();
    void DeleteGroup(std::int32_t groupId);
    void DeleteReceiver(std::int32_t receiverId);

    // False when an index exists but could not be read whole (unreadable,
    // truncated). Such an index and the files it lists are never written,
    // replaced or deleted by this object: every change answers False or does
    // nothing, so that no data file is reused under a number already taken.
    bool IndexIntact() const { return indexIntact_; }
    bool HasEntries() const { return hasEntries_; }
    std::int32_t NextFileNumber() const { return nextFileNumber_; }
    int ReceiverCount() { return receivers_.Count(); }
    std::filesystem::path DataFileName(std::int32_t fileNumber) const;
    const std::filesystem::path& IndexFileName() const { return indexFileName_; }

private:
    TReceiverData* Receiver(std::int32_t receiverId);
    // The data file number of the group, or 0 when it has none.
    std::int32_t GroupFile(TReceiverData& receiver, std::int32_t groupId);
    // Whether deletions and index writes may run: the 5.1 format acts only
    // while receivers are listed, and no format touches a damaged index.
    bool MayChange() const;

    bool LoadIndex();
    bool ReadIndex(plat::TStream& stream);
    bool SaveIndex();
    // Whether the index file on disk holds exactly these bytes.
    bool IndexHolds(const std::string& bytes) const;
    void CheckDataFiles();
    void DropMissingFiles();
    void ClearEntries();
    void UpdateNextFileNumber();
    void DeleteDataFile(std::int32_t fileNumber);
    bool CreateDataFile(std::int32_t fileNumber, std::int32_t pointCount);
    // The size of the file, found without regard to case; -1 when absent.
    std::int64_t FileSizeOf(const std::filesystem::path& fileName) const;
    // The file as it exists on disk (any case), else Name as given.
    std::filesystem::path Existing(const std::filesystem::path& fileName) const;

    TResultFormat format_;
    std::filesystem::path folder_;
    std::filesystem::path indexFileName_;
    std::int32_t nextFileNumber_ = 1;
    bool hasEntries_ = false;
    bool indexIntact_ = true;
    TReceiverDataList receivers_;
};

} // namespace gridres
