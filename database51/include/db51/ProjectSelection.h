// The project selection dialog as the project object's exchanges ask for it:
// the user picks a project folder, which the caller's open callback tests
// (and opens) before the dialog closes. The dialog itself is installed by
// whoever shows windows (tests install a script).
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace db51 {

struct TProjectSelection {
    std::string Caption;
    int HelpContext = 0;
    // The folder the dialog starts in; the chosen folder once it closes with OK.
    std::filesystem::path StartFolder;
    // Called with the chosen project folder; the dialog closes with OK only
    // when it answers True.
    std::function<bool(const std::filesystem::path& folder)> OnOpen;
    // Creates a project in a new folder; unset: the dialog offers no creation.
    std::function<bool(const std::filesystem::path& folder, const std::string& description)>
        OnNewDatabase;
    // Compress or decompress a project folder; unset: the dialog offers neither.
    std::function<bool(const std::filesystem::path& folder)> OnCompress;
    std::function<bool(const std::filesystem::path& folder)> OnDecompress;
    // A project created in the dialog is taken as chosen at once.
    bool OpenAfterCreate = true;
};

// Shows the dialog for Selection; answers whether it closed with a project.
using TProjectSelectionDialog = std::function<bool(TProjectSelection& selection)>;

// Installs the dialog; empty removes it.
void SetProjectSelectionDialog(TProjectSelectionDialog dialog);

// Runs the installed dialog. Without one the user is told that project
// selection is not available, and the answer is False.
bool SelectProject(TProjectSelection& selection);

} // namespace db51
