// Writing changed blocks of a table's files in place, kept atomic by a
// rollback journal beside the table: the original bytes of every range about
// to be written (and each file's original size) go to the journal, which is
// synced before any file is touched and deleted once every file is synced.
// A journal left behind by an interrupted write is rolled back before the
// table is read again; a journal cut short in its own write is dropped, for
// no file was touched yet.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pdx {

// The journal of the table whose data file is dbFile ("NAME.JNL").
std::filesystem::path JournalPath(const std::filesystem::path& dbFile);

// What a journal holds: per file (a name in the table's folder) its size
// before the write and the original bytes of the ranges written.
struct TJournal {
    struct TRange {
        std::size_t File;
        std::int64_t Offset;
        std::vector<std::uint8_t> Bytes;
    };
    std::vector<std::pair<std::string, std::int64_t>> Files;
    std::vector<TRange> Ranges;
};

std::vector<std::uint8_t> EncodeJournal(const TJournal& journal);
// Answers nothing for bytes that are not a whole journal (cut short, damaged,
// or naming a file outside the folder).
std::optional<TJournal> ParseJournal(const std::vector<std::uint8_t>& bytes);

// Rolls back the leftover journal of dbFile, or deletes it when it is not
// whole. Answers whether there was one. The caller makes sure no writer of
// the table is alive.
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
    void WriteInPlace();

    std::filesystem::path dbFile_;
    std::vector<TFileChange> files_;
};

// For the kill tests: the process raises signal (SIGKILL: is killed,
// SIGSTOP: stops) at the step-th point between the steps of its journalled
// writes (0: never).
void RaiseAtWriteStep(int step, int signal);

} // namespace pdx
