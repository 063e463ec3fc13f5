// The Qt desktop of one deliverable: while this object lives, the UI host,
// the message presenter, the input dialogs and the clipboard of the deliverable
// are those of Qt, and the maker's colours and screen scaling follow the
// desktop's palette and the primary screen's logical resolution.
#pragma once

#include "plat/ui/QtClipboard.h"
#include "plat/ui/QtUiHost.h"
#include "qarn/ui/F_Input.h"
#include "qarn/ui/F_MsgDlg.h"

namespace qarn {

class TQtUi {
public:
    // A QApplication must exist; mainWindow may be null.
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
    plat::ui::TQtClipboard clipboard_;
    plat::ui::TClipboard* previousClipboard_;
};

// Whether this process runs a Qt application with widgets: only then does a
// deliverable make its Qt desktop.
bool QtDesktopRuns();

} // namespace qarn
