// Paths compared by their text: absolute and normal, without a trailing
// delimiter, so that a file's path starts with the path of every folder of
// its tree. Links are not followed: the paths name files as their callers do.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

namespace plat {

// Whether text is an absolute path that is normal already: no empty part
// (but for a trailing delimiter), no "." and no "..". Most paths asked about
// are, and are taken as they stand without being taken apart.
inline bool IsNormalAbsolute(std::string_view text) {
    if (text.empty() || text.front() != '/')
        return false;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t next = std::min(text.find('/', at + 1), text.size());
        const std::string_view part = text.substr(at + 1, next - at - 1);
        if ((part.empty() && next < text.size()) || part == "." || part == "..")
            return false;
        at = next;
    }
    return true;
}

inline std::string CanonicalText(const std::filesystem::path& path) {
    std::string text;
    if (IsNormalAbsolute(path.native())) {
        text = path.native();
    } else {
        std::error_code error;
        std::filesystem::path absolute = std::filesystem::absolute(path, error);
        if (error)
            absolute = path;
        text = absolute.lexically_normal().string();
    }
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// Whether path lies in folder's tree (both canonical texts), not folder itself.
inline bool LiesInTree(std::string_view path, std::string_view folder) {
    return !folder.empty() && path.size() > folder.size() && path.starts_with(folder) &&
           (folder.back() == '/' || path[folder.size()] == '/');
}

} // namespace plat
