// The 5.0 library's project dialogs: what they are made with (the release
// labels of the data versions, the recent list in the user's ini, the
// ShowProjectInfo setting, the in-use veto of the open-project register) and
// the seam through which the project object shows the selection dialog.
// The dialog itself is installed by whoever shows windows (tests install a
// script): InstallProjectSelectionDialog (db50_ui) makes it the common Qt
// TL_DatabaseForm with the library's Qt desktop; without one the user is
// told selection is not available. The rules given to the common dialogs
// (qarn/L_dbsele.h): no version check on OK, the ShowProjectInfo listing by
// marker files, the 15-character location head, no description change,
// apostrophes in folder names, and the list's veto on a project whose
// OPENDB holds a session.
#pragma once

#include "qarn/L_dbsele.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace db50 {

// "Zantor 5.05" for 1031; another version from 1000 to 2000 gives
// "Zantor U1024", any other "Error".
std::string GetVersionLabel(std::int32_t version);
const qarn::TProjectDialogRules& ProjectDialogRules();

struct TProjectSelection {
    std::string Caption;
    // The text of the action button.
    std::string ActionCaption;
    int HelpContext = 0;
    // The folder the dialog starts in; the chosen folder once it closes with OK.
    std::filesystem::path StartFolder;
    // Called with the chosen project folder; the dialog closes with OK only
    // when it answers True.
    std::function<bool(const std::filesystem::path& folder)> OnOpen;
    // Unset callbacks: the dialog offers no creation, compression or decompression.
    std::function<bool(const std::filesystem::path& folder, const std::string& description)>
        OnNewDatabase;
    std::function<bool(const std::filesystem::path& folder)> OnCompress;
    std::function<bool(const std::filesystem::path& folder)> OnDecompress;
};

// Shows the dialog for Selection; answers whether it closed with a project.
using TProjectSelectionDialog = std::function<bool(TProjectSelection& selection)>;

// Installs the dialog; empty removes it.
void SetProjectSelectionDialog(TProjectSelectionDialog dialog);

// Runs the installed dialog. Without one the user is told that project
// selection is not available, and the answer is False.
bool SelectProject(TProjectSelection& selection);

} // namespace db50
