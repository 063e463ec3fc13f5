/*
 * Supplies this database's project-dialog settings and its project selection dialog.
 * GetVersionLabel turns a stored version number into display text. ProjectDialogRules builds one
 * rules record on first use, and that record points back at GetVersionLabel. The selection dialog
 * sits in a function-local static. Until SetProjectSelectionDialog stores a non-empty dialog,
 * SelectProject only reports that selection is unavailable.
 */
#include "db50/ProjectDialogs.h"

#include "plat/Text.h"
#include "plat/ui/MessagePresenter.h"

#include <map>

namespace db50 {

namespace {

TProjectSelectionDialog& SelectionDialog() {
    static TProjectSelectionDialog dialog;
    return dialog;
}

} // namespace

// Numbers in the table get their fixed label. Other numbers from 1000 to 2000 get a label built
// from the number itself, so 1025 gives the U-prefixed form with 1025. Numbers outside that span,
// such as 999 or 2001, give "Error".
std::string GetVersionLabel(std::int32_t version) {
    static const std::map<std::int32_t, const char*> labels = {
        {1011, "Zantor 1.1"},  {1012, "Zantor 2.0"}, {1015, "Zantor 2.2"},  {1016, "Zantor 2.3"},
        {1018, "Zantor 3.0"},  {1019, "Zantor 3.1"}, {1020, "Zantor 3.2"},  {1022, "Zantor 4.00"},
        {1023, "Zantor 4.0x"}, {1029, "Zantor 5.0"}, {1030, "Zantor 5.04"}, {1031, "Zantor 5.05"},
        {1032, "Zantor 5.1"},
    };
    if (const auto found = labels.find(version); found != labels.end())
        return found->second;
    if (version < 1000 || version > 2000)
        return "Error";
    return plat::Format("Zantor U%d", {version});
}

const qarn::TProjectDialogRules& ProjectDialogRules() {
    // The lambda runs once, on the first call. Every later call returns the same record.
    static const qarn::TProjectDialogRules rules = [] {
        qarn::TProjectDialogRules made;
        made.VersionLabel = &GetVersionLabel;
        made.RecentIniMode = qarn::imUser;
        // Every project goes to the caller: there is no version check.
        made.NewestRefusedVersion = 0;
        made.UnreadVersionLabel = "(unknown)";
        made.LocationHead = 15;
        made.InfoShowsVersion = true;
        made.DescriptionEditable = false;
        made.ViewStyleButtons = false;
        made.ApostropheInFolderName = true;
        made.ListingByShowProjectInfo = true;
        made.CompressedMarker = "DBID.ZAN";
        made.InUseRegister = "OPENDB.DB";
        return made;
    }();
    return rules;
}

void SetProjectSelectionDialog(TProjectSelectionDialog dialog) {
    SelectionDialog() = std::move(dialog);
}

bool SelectProject(TProjectSelection& selection) {
    // An empty dialog object tests false here. Then the user gets an error message and the caller
    // gets false. Otherwise the caller gets whatever the dialog returns.
    if (!SelectionDialog()) {
        plat::ui::MessagePresenter().ShowStandardMessage(
            plat::ui::TStandardKind::Error, "Project selection - not available in this version");
        return false;
    }
    return SelectionDialog()(selection);
}

} // namespace db50
