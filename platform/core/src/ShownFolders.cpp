#include "plat/ShownFolders.h"

#include "ProcessStamp.h"

#include <cctype>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace fs = std::filesystem;

namespace plat {

namespace {

// "<folder>\t<user's folder>\n" per folder, in the order they were named.
constexpr char kVariable[] = "ZT_SHOWN_AS";

std::string WithoutDelimiter(const fs::path& folder) {
    std::string text = folder.string();
    while (text.size() > 1 && text.back() == fs::path::preferred_separator)
        text.pop_back();
    return text;
}

} // namespace

TShownAs::TShownAs(const fs::path& folder, const fs::path& usersFolder)
    : entry_(WithoutDelimiter(folder) + '\t' + WithoutDelimiter(usersFolder) + '\n') {
    SetProcessValue(kVariable, ProcessValue(kVariable).value_or("") + entry_);
}

TShownAs::~TShownAs() {
    std::string list = ProcessValue(kVariable).value_or("");
    const std::size_t at = list.find(entry_);
    if (at == std::string::npos)
        return;
    list.erase(at, entry_.size());
    if (list.empty())
        ::unsetenv(kVariable);
    else
        SetProcessValue(kVariable, list);
}

std::string InUsersFolders(std::string text) {
    const std::optional<std::string> list = ProcessValue(kVariable);
    if (!list)
        return text;
    // A name ends where no character of a file name follows.
    const auto ends = [&](std::size_t at) {
        return at == text.size() ||
               (!std::isalnum(static_cast<unsigned char>(text[at])) &&
                std::string_view("-._~").find(text[at]) == std::string_view::npos);
    };
    std::string_view entries = *list;
    while (!entries.empty()) {
        const std::size_t tab = entries.find('\t');
        const std::size_t end = entries.find('\n');
        if (tab == std::string_view::npos || end == std::string_view::npos || tab > end)
            break;
        const std::string folder(entries.substr(0, tab));
        const std::string users(entries.substr(tab + 1, end - tab - 1));
        entries.remove_prefix(end + 1);
        if (folder.empty())
            continue;
        for (std::size_t at = text.find(folder); at != std::string::npos;
             at = text.find(folder, at)) {
            if (!ends(at + folder.size())) {
                at += folder.size();
                continue;
            }
            text.replace(at, folder.size(), users);
            at += users.size();
        }
    }
    return text;
}

} // namespace plat
