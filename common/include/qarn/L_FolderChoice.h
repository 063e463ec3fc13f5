// What the project-folder dialogs have in common without their windows: the
// history that Back walks, the hand-over of a chosen project folder to the
// caller, refused while any file or folder of it is read-only, and what they
// say when they cannot tell whether a project is open elsewhere.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qarn {

// Shown when a project's open-project register cannot be read, so that it is
// not known whether the project is open somewhere.
inline constexpr const char* SRegisterUnreadable =
    "3|Project in use|OK||The list of open sessions of this project cannot be read. The project "
    "may be open at another workstation and is left as it is.";

class TFolderHistory {
public:
    void Push(const std::filesystem::path& folder) { folders_.push_back(folder); }
    // The last folder pushed, taken off the history; none when it is empty.
    std::optional<std::filesystem::path> Pop();
    bool Empty() const { return folders_.empty(); }
    // The folder Back returns to, empty when there is none.
    std::string Hint() const;

private:
    std::vector<std::filesystem::path> folders_;
};

// Hands folder to take with the dialog's input disabled (setInputEnabled
// false, then true again however take ends) and answers take's answer. When
// an entry below folder is read-only, readOnlyMessage (a message string) is
// shown instead and the answer is False.
bool OfferProjectFolder(const std::filesystem::path& folder, const char* readOnlyMessage,
                        const std::function<void(bool enabled)>& setInputEnabled,
                        const std::function<bool(const std::filesystem::path&)>& take);

} // namespace qarn
