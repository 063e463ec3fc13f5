// Paths compared by their text: absolute and normal, without a trailing
// delimiter, so that a file's path starts with the path of every folder of
// its tree. Links are not followed: the paths name files as their callers do.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace plat {

inline std::string CanonicalText(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        absolute = path;
    std::string text = absolute.lexically_normal().string();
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
