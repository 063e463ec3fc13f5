/*
 * Keeps the distinct lines an update notes, in the order they were first noted, and appends given
 * notes to the update log file of a folder. NoteInRunLog routes a line to the running update's
 * log. WriteRunLog writes a header with the start time and version change, then the notes.
 */
#include "dbup/RunLog.h"

#include "dbup/Db_upd.h"
#include <contracts/db50/Exports.h>
#include <plat/Exceptions.h>
#include <plat/Files.h>

#include <fstream>

namespace dbup50 {

namespace fs = std::filesystem;

void TRunLog::Note(const std::string& line) {
    // A line that was already noted is dropped, so a repeated line keeps its first position.
    if (noted_.insert(line).second)
        lines_.push_back(line);
}

void TRunLog::Truncate(std::size_t count) {
    while (lines_.size() > count) {
        // Forgetting the line lets a later Note add it again.
        noted_.erase(lines_.back());
        lines_.pop_back();
    }
}

void NoteInRunLog(const std::string& line) {
    TZantorDatabase* running = RunningUpdate();
    if (!running)
        throw plat::Exception("No project update is running");
    running->RunLog.Note(line);
}

void WriteRunLog(const fs::path& folder, const std::tm& started, std::int32_t fromVersion,
                 std::int32_t toVersion, const std::vector<std::string>& notes) {
    if (notes.empty())
        return;
    const fs::path file = plat::ResolveForCreate(folder / db50::kUpdateLogName);
    std::ofstream out(file, std::ios::binary | std::ios::app);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &started);
    out << when << "  data version " << fromVersion << " -> " << toVersion << "\r\n";
    for (const std::string& note : notes)
        out << note << "\r\n";
    out.close();
    if (!out)
        throw plat::EWriteError("Cannot write " + file.string());
}

} // namespace dbup50
