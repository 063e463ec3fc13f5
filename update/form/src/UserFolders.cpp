#include "morvane/UserFolders.h"

#include "morvane/UpdateRun.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace morvane {

namespace {

constexpr char kNoWriteAccess[] =
    "Geen schrijfrechten in %s: kies een andere folder voor het nieuwe project";

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The folder without a trailing delimiter, so that it has a name and a parent.
fs::path WithoutDelimiter(const fs::path& folder) {
    return folder.has_filename() ? folder : folder.parent_path();
}

// The folder itself where it exists, else its nearest parent that does.
fs::path NearestExisting(fs::path folder) {
    std::error_code error;
    while (!folder.empty() && !fs::exists(folder, error) && folder != folder.parent_path())
        folder = folder.parent_path();
    return folder;
}

// Whether path is folder or lies inside it, links followed.
bool IsWithin(const fs::path& path, const fs::path& folder) {
    std::error_code pathError, folderError;
    const fs::path canonicalPath = fs::weakly_canonical(path, pathError);
    const fs::path canonicalFolder = fs::weakly_canonical(folder, folderError);
    if (pathError || folderError)
        return false;
    const fs::path relative = canonicalPath.lexically_relative(canonicalFolder);
    return !relative.empty() && *relative.begin() != "..";
}

// Copies the project folder whole to copy: into a name of its own beside it,
// renamed when complete, so that a copy cut short is never taken for one.
bool CopyWhole(const fs::path& project, const fs::path& copy) {
    std::error_code error;
    fs::create_directories(copy.parent_path(), error);
    const fs::path partial = copy.parent_path() / ("." + copy.filename().string() + ".~copy-" +
                                                   std::to_string(::getpid()));
    fs::remove_all(partial, error);
    fs::copy(project, partial, fs::copy_options::recursive, error);
    if (!error)
        fs::rename(partial, copy, error);
    if (error)
        fs::remove_all(partial, error);
    return fs::is_directory(copy, error);
}

} // namespace

fs::path UserDataFolder() {
    if (const std::string xdg = Env("XDG_DATA_HOME"); !xdg.empty())
        return fs::path(xdg) / "zantor";
    return fs::path(Env("HOME")) / ".local" / "share" / "zantor";
}

bool CanWriteIn(const fs::path& folder) {
    const fs::path existing = NearestExisting(folder);
    return !existing.empty() && ::access(existing.c_str(), W_OK | X_OK) == 0;
}

fs::path OfferedProject(const fs::path& start, const fs::path& dataFolder) {
    const fs::path project = WithoutDelimiter(start);
    if (!project.is_absolute() || dataFolder.empty() || !IsWithin(project, dataFolder) ||
        CanWriteIn(project.parent_path()))
        return start;
    const fs::path copy = UserDataFolder() / project.filename();
    std::error_code error;
    if (!fs::is_directory(copy, error) && !CopyWhole(project, copy))
        return start;
    return copy / "";
}

fs::path ProposedNewFolder(const fs::path& project) {
    const fs::path beside = TUpdateRunner::ProposeOutputFolder(project);
    const fs::path home = Env("HOME");
    if (CanWriteIn(WithoutDelimiter(beside).parent_path()) || home.empty())
        return beside;
    return home / WithoutDelimiter(beside).filename() / "";
}

std::string NewFolderWriteProblem(const fs::path& newFolder) {
    if (!newFolder.is_absolute() || CanWriteIn(WithoutDelimiter(newFolder).parent_path()))
        return {};
    std::string text = kNoWriteAccess;
    return text.replace(text.find("%s"), 2,
                        NearestExisting(WithoutDelimiter(newFolder).parent_path()).string());
}

} // namespace morvane
