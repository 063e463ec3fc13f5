#include "morvane/RunLog.h"

#include <plat/Stream.h>

#include <algorithm>
#include <ctime>

namespace morvane {

namespace {

// Line ends as the project's other logs have them: the projects come from
// Windows and are read there too.
constexpr char kLineEnd[] = "\r\n";
constexpr char kLeftOutHeading[] = "Niet of niet geheel overgezet:";
constexpr char kNotesHeading[] = "Opmerkingen bij het bijwerken van het oude project:";
// How the version update's note of a model it did not carry over reads:
// "Variant 50 (Oost) not carried over: why".
constexpr char kNotCarriedOver[] = " not carried over: ";

std::string Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Text with every line ended as the log's lines are.
std::string WithLineEnds(const std::string& text) {
    std::string lines;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            lines += line + kLineEnd;
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty())
        lines += line + kLineEnd;
    return lines;
}

} // namespace

void TRunLog::AddLeftOut(const std::vector<std::string>& lines) {
    leftOut_.insert(leftOut_.end(), lines.begin(), lines.end());
}

void TRunLog::AddVersionUpdateNotes(const std::string& text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = std::min(text.find('\n', begin), text.size());
        const std::string line = text.substr(begin, end - begin);
        if (line.find(kNotCarriedOver) != std::string::npos) {
            std::string entry = line;
            if (!entry.empty() && entry.back() == '\r')
                entry.pop_back();
            leftOut_.push_back(entry);
        } else {
            versionUpdateNotes_ += text.substr(begin, std::min(end + 1, text.size()) - begin);
        }
        begin = end + 1;
    }
}

std::string TRunLog::Text(const std::filesystem::path& oldFolder,
                          const std::filesystem::path& newFolder) const {
    std::string text = "Update van " + oldFolder.string() + " naar " + newFolder.string() + ", " +
                       Now() + kLineEnd;
    if (!leftOut_.empty()) {
        text += std::string(kLineEnd) + kLeftOutHeading + kLineEnd;
        for (const std::string& line : leftOut_)
            text += line + kLineEnd;
    }
    if (!versionUpdateNotes_.empty())
        text +=
            std::string(kLineEnd) + kNotesHeading + kLineEnd + WithLineEnds(versionUpdateNotes_);
    return text;
}

void TRunLog::Write(const std::filesystem::path& file, const std::filesystem::path& oldFolder,
                    const std::filesystem::path& newFolder) const {
    const std::string text = Text(oldFolder, newFolder);
    plat::TFileStream stream(file, plat::fmCreate);
    stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    stream.Flush();
}

} // namespace morvane
