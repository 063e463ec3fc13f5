// The run log of an update: what the steps set aside, skip or repair without
// failing the run, one line each, kept for the user in "DBUPDATE.LOG" beside
// the project's tables.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

namespace dbup50 {

class TRunLog {
public:
    // Adds line unless it was noted already (a step that meets the same
    // thing as an earlier step says nothing new).
    void Note(const std::string& line);
    const std::vector<std::string>& Lines() const { return lines_; }
    // Forgets every line after the first count: the notes of a step that
    // failed describe work that did not stay.
    void Truncate(std::size_t count);

private:
    std::vector<std::string> lines_;
    std::unordered_set<std::string> noted_;
};

// Adds a line to the running update's log. A line that names a model the
// update does not carry over says "<model> not carried over: <why>": the
// program lists those among what its run left out.
void NoteInRunLog(const std::string& line);

// Appends to "DBUPDATE.LOG" in folder (in whatever letter case it exists) a
// line with started and the data versions from and to, then one line per
// note, each ended by CR LF as the product's other logs are; nothing when
// there is no note. A file that cannot be written raises.
void WriteRunLog(const std::filesystem::path& folder, const std::tm& started,
                 std::int32_t fromVersion, std::int32_t toVersion,
                 const std::vector<std::string>& notes);

} // namespace dbup50
