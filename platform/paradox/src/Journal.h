// The journal beside a table (NAME.JNL) that makes a write of its files
// whole. Writing changed blocks in place: the original bytes of every range
// about to be written (and each file's original size) go to the journal,
// which is synced before any file is touched and deleted once every file is
// synced; a journal left behind is rolled back. Writing files whole: every
// new file is written and synced under a temporary name beside the one it
// replaces ("NAME.PX.~12345"), then the journal naming each such pair (and
// the files the write removes) is synced, the files are renamed into place
// and the removed ones go, and the journal is deleted; a journal left
// behind is rolled forward: the renames not done yet are done (a staged
// file that is gone was renamed already), the removals too. Either way a
// journal found when the table is read is applied before anything else
// reads the table, and a journal cut short in its own write is dropped, for
// no file was touched yet; the staged files it would have named are strays
// that an exclusive open removes. In a folder whose syncs are deferred (one
// its maker syncs whole, or throws away should the process die) the journal
// is kept in memory for this process's own roll-back, and written only when
// that roll-back fails, for the next open; there a file written whole that
// is not there yet is written under its own name, and a small one that is,
// of a table made empty here and held alone, in place, its bytes kept to be
// put back should the write not complete.
#pragma once

#include <pdx/DataFile.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pdx {

// The journal of the table whose data file is dbFile ("NAME.JNL").
std::filesystem::path JournalPath(const std::filesystem::path& dbFile);
// The journal beside dbFile, found without regard to case; empty when there is none.
std::filesystem::path FindJournal(const std::filesystem::path& dbFile);

// What a journal holds: per file (a name in the table's folder) its size
// before the write and the original bytes of the ranges written, rolled
// back; the staged files and the names they take, and the files removed,
// rolled forward.
struct TJournal {
    struct TRange {
        std::size_t File;
        std::int64_t Offset;
        std::vector<std::uint8_t> Bytes;
    };
    std::vector<std::pair<std::string, std::int64_t>> Files;
    std::vector<TRange> Ranges;
    std::vector<std::pair<std::string, std::string>> Renames; // staged name, its own name
    std::vector<std::string> Removes;
};

std::vector<std::uint8_t> EncodeJournal(const TJournal& journal);
// Answers nothing for bytes that are not a whole journal (cut short, damaged,
// or naming a file outside the folder).
std::optional<TJournal> ParseJournal(const std::vector<std::uint8_t>& bytes);

// Applies the leftover journal of dbFile (its ranges rolled back, its
// renames and removals rolled forward), or deletes it when it is not whole.
// Answers whether there was one. The caller makes sure no writer of the
// table is alive.
bool RecoverJournal(const std::filesystem::path& dbFile);

// The writes of one flush, applied under a journal.
class TInPlaceWrite {
public:
    explicit TInPlaceWrite(const std::filesystem::path& dbFile) : dbFile_(dbFile) {}
    void Write(const std::filesystem::path& file, std::int64_t offset,
               std::vector<std::uint8_t> bytes);
    // The file's size once written (longer or shorter than it is).
    void SetSize(const std::filesystem::path& file, std::int64_t size);
    // Journals, writes and syncs every file, then deletes the journal. On a
    // failure the files are rolled back before the error is raised.
    void Apply();

private:
    struct TFileChange {
        std::filesystem::path Path;
        std::int64_t NewSize = -1;
        std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> Writes;
    };
    TFileChange& Change(const std::filesystem::path& file);
    // Narrows change's writes, which overlap nowhere, to the runs of bytes
    // that differ from what raw (size bytes, the journal's file number
    // file) holds, and journals what those runs hold now.
    static void TrimToChanges(TFileChange& change, const TRawFile& raw, std::int64_t size,
                              std::size_t file, TJournal& journal);
    // Writes and syncs each file through raws, its descriptor (by place in files_).
    void WriteInPlace(const std::vector<std::unique_ptr<TRawFile>>& raws);

    std::filesystem::path dbFile_;
    std::vector<TFileChange> files_;
};

// Whether the files a write replaces are held by its maker alone: those of
// a table made empty by this process and open to it only, which nothing
// else reads until the write is applied.
enum class TFilesHeld { Shared, Alone };

// The files of one write of a table's files whole, each staged under a
// temporary name and put in place together under the table's journal.
class TWholeWrite {
public:
    explicit TWholeWrite(const std::filesystem::path& dbFile, TFilesHeld held = TFilesHeld::Shared)
        : dbFile_(dbFile), held_(held) {}
    // Unless applied: removes the staged files, and puts back those written in place.
    ~TWholeWrite();
    TWholeWrite(const TWholeWrite&) = delete;
    TWholeWrite& operator=(const TWholeWrite&) = delete;
    // A new empty file, open for writing, that takes file's place; the
    // caller writes its first rewritten bytes whole (its header or its
    // image), 0 when it does not say. In a folder whose syncs are deferred,
    // a file that is not there yet is written under its own name; a write
    // of new files only needs no journal. There too, a write of files held
    // alone writes one that is there and holds no more than rewritten bytes
    // in place: no other name or rename makes it whole, and its bytes, size
    // and time are put back unless the write is applied.
    TRawFile& Stage(const std::filesystem::path& file, std::int64_t rewritten = 0);
    // The same for a file that is there: staged under a temporary name at once.
    TRawFile& StageOver(const std::filesystem::path& file);
    // The stamp file, staged and written, has once in place: a rename
    // keeps a file's device, inode, size and time. Empty for a file not staged.
    TFileStamp StagedStamp(const std::filesystem::path& file) const;
    // File goes once the staged files are in place.
    void Remove(const std::filesystem::path& file);
    // Syncs the staged files, journals the renames, renames and removes,
    // then deletes the journal. A failure before the first rename leaves
    // every file as it was; one after it completes the write, now or at the
    // next open.
    void Apply();

private:
    // What a file written in place held before.
    struct TKept {
        std::vector<std::uint8_t> Bytes; // the whole file
        timespec Modified;
    };
    struct TStaged {
        std::filesystem::path File;
        std::filesystem::path Temp;
        std::unique_ptr<TRawFile> Raw;
        std::optional<TKept> Kept; // for a file written in place
    };
    // Stage's file that is there, held alone and no longer than most
    // bytes, open in place with what it holds kept; null for another.
    TRawFile* StageInPlace(const std::filesystem::path& file, std::int64_t most);
    // Puts the files written in place back as they were.
    void PutBack();
    std::filesystem::path dbFile_;
    TFilesHeld held_;
    std::vector<TStaged> staged_;
    std::vector<std::filesystem::path> removes_;
    bool applied_ = false;
};

// For the kill tests: the process raises signal (SIGKILL: is killed,
// SIGSTOP: stops) at the step-th point between the steps of its journalled
// writes (0: never).
void RaiseAtWriteStep(int step, int signal);

} // namespace pdx
