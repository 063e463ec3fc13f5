// The run's log: what a run set aside or noted on its way, written into the
// new project as "UPDATE.LOG" (a plain UTF-8 text file) so that the user can
// read it after the run, which names it in its last message. It holds the
// entries the conversion left out or converted in part, and the notes the
// version update of the old project made.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace morvane {

class TRunLog {
public:
    static constexpr char kFileName[] = "UPDATE.LOG";

    // Lines naming entries the conversion left out or converted in part.
    void AddLeftOut(const std::vector<std::string>& lines);
    // The version update's notes as it wrote them (lines of text); a note
    // of a model it did not carry over is one of the entries left out.
    void AddVersionUpdateNotes(const std::string& text);

    bool Empty() const { return leftOut_.empty() && versionUpdateNotes_.empty(); }
    const std::vector<std::string>& LeftOut() const { return leftOut_; }

    // The log's text for the run of oldFolder into newFolder.
    std::string Text(const std::filesystem::path& oldFolder,
                     const std::filesystem::path& newFolder) const;
    // Writes Text to file, replacing it; raises plat::Exception (with the
    // system's reason) when it cannot be written whole.
    void Write(const std::filesystem::path& file, const std::filesystem::path& oldFolder,
               const std::filesystem::path& newFolder) const;

private:
    std::vector<std::string> leftOut_;
    std::string versionUpdateNotes_;
};

} // namespace morvane
