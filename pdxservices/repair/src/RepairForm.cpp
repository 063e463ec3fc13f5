/*
 * Holds the repair dialog's state as plain data, along with a single process-wide presenter that
 * shows it. SetRepairMode fills the memo with an introduction, and FormActivate shows Start, both
 * only for a nonzero mode. StartClick clears the memo, disables the buttons, feeds the database's
 * log lines into Lines through AddStatusLine and runs the repair. OnLinesChanged tells the view
 * each time Lines changes.
 */
#include "repair/RepairForm.h"

#include <plat/ScopeExit.h>
#include <qarn/L_Busy.h>

namespace repair {

namespace {
// A function-local static, so the pointer is zero-initialised before any caller can reach it.
TRepairDialogPresenter*& Presenter() {
    static TRepairDialogPresenter* presenter = nullptr;
    return presenter;
}
} // namespace

TRepairDialogPresenter* SetRepairDialogPresenter(TRepairDialogPresenter* presenter) {
    TRepairDialogPresenter* previous = Presenter();
    Presenter() = presenter;
    return previous;
}

bool ShowRepairDialog(TRepairDatabase& database, int mode, const std::string& projectPath) {
    TRepairDialogPresenter* presenter = Presenter();
    return presenter && presenter->Execute(database, mode, projectPath);
}

TRepairFormModel::TRepairFormModel() {
    HelpContext = kRepairHelpContext;
    // Start shows once a mode is set and the form is activated.
    Start.Visible = false;
    Start.Default = true;
}

void TRepairFormModel::SetRepairMode(int mode) {
    repairMode_ = mode;
    if (mode == 0)
        return;
    // A nonzero mode resets the help context and replaces the memo with the introduction.
    HelpContext = kRepairHelpContext;
    Lines = {
        "The complete project will be verified and rebuild.",
        "Any errors found during this process will be automatically repaired and reported here.",
        "",
        "Every reported error is assigned a level indicating its severity, see below:",
        "  Level 0:  warning",
        "  Level 1:  slight damage, recoverable",
        "  Level 2:  moderate damage, recoverable",
        "  Level 3:  serious damage, possibly recoverable",
        "  Level 4:  irrecoverable damage, restore from backup",
        "",
        "Press [Start] to verify and repair the project now.",
        "",
        "NB: Verify and repair is a very lengthy process!",
    };
    if (OnLinesChanged)
        OnLinesChanged();
}

void TRepairFormModel::FormActivate() {
    if (repairMode_ == 0)
        return;
    Caption = "Verify and repair project";
    Start.Visible = true;
}

void TRepairFormModel::AddStatusLine(const std::string& text) {
    Lines.push_back(" " + text);
    if (OnLinesChanged)
        OnLinesChanged();
}

void TRepairFormModel::StartClick(TRepairDatabase& database, const std::function<void()>& repaint) {
    qarn::TBusyGuard busy;
    Lines.clear();
    if (OnLinesChanged)
        OnLinesChanged();
    // All three buttons stay disabled during the run, and repaint lets the view show that before
    // the long call blocks.
    Start.Enabled = Close.Enabled = Help.Enabled = false;
    if (repaint)
        repaint();
    {
        database.SetOnLog([this](const std::string& line) { AddStatusLine(line); });
        // Runs even when VerifyAndRepair throws: the database stops calling into this model, and
        // the buttons are enabled again.
        const auto restore = plat::OnScopeExit([this, &database] {
            database.SetOnLog({});
            Start.Enabled = Close.Enabled = Help.Enabled = true;
        });
        Succeeded = database.VerifyAndRepair(ProjectPath);
    }
    Start.Default = false;
    Close.Default = true;
    // After a normal end Start is disabled again, leaving Close as the default; after an exception
    // Start stays enabled.
    Start.Enabled = false;
    FocusClose = true;
}

} // namespace repair
