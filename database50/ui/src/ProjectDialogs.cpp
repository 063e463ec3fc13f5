#include "db50/ui/ProjectDialogs.h"

#include "db50/ProjectDialogs.h"
#include "qarn/ui/L_dbsele.h"

#include <QApplication>

namespace db50 {

namespace {

// Shows the selection dialog for selection over the active window; a project
// made in it is not taken as chosen.
bool RunSelectionDialog(TProjectSelection& selection) {
    qarn::TL_DatabaseForm form(ProjectDialogRules(), QApplication::activeWindow());
    form.SetCaption(selection.Caption);
    qarn::TL_DatabaseFormModel& model = form.Model();
    model.Caption = selection.Caption;
    model.ActionCaption = selection.ActionCaption;
    model.HelpContext = selection.HelpContext;
    model.StartFolder = selection.StartFolder;
    model.OnOpen = selection.OnOpen;
    model.OnNewDatabase = selection.OnNewDatabase;
    model.OnCompress = selection.OnCompress;
    model.OnDecompress = selection.OnDecompress;
    if (!form.Execute(false))
        return false;
    selection.StartFolder = model.StartFolder;
    return true;
}

} // namespace

void InstallProjectSelectionDialog() {
    SetProjectSelectionDialog(&RunSelectionDialog);
}

} // namespace db50
