// The Qt desktop of one deliverable: while this object lives, the UI host,
// the message presenter and the input dialogs of the deliverable are those of
// Qt, and the maker's colours follow the desktop's palette.
#pragma once

#include "plat/ui/QtUiHost.h"
#include "qarn/controls/F_Input.h"
#include "qarn/controls/F_MsgDlg.h"

namespace qarn {

class TQtUi {
public:
    // A QApplication must exist; MainWindow may be null.
    explicit TQtUi(QWidget* mainWindow = nullptr);
    ~TQtUi();
    TQtUi(const TQtUi&) = delete;
    TQtUi& operator=(const TQtUi&) = delete;

    plat::ui::TQtUiHost& Host() { return host_; }

private:
    plat::ui::TQtUiHost host_;
    TQtMessagePresenter messages_;
    TQtInputDialogPresenter inputs_;
    plat::ui::TUiHost* previousHost_;
    plat::ui::TMessagePresenter* previousMessages_;
    TInputDialogPresenter* previousInputs_;
};

} // namespace qarn
