// The maker's message dialog on the Qt desktop, and the message presenter
// that shows every message of a deliverable with it.
#pragma once

#include "plat/ui/MessagePresenter.h"
#include "qarn/L_MsgDlg.h"

#include <QDialog>

#include <vector>

class QFrame;
class QLabel;
class QPushButton;

namespace qarn {

class TfrmMessageDialog : public QDialog {
public:
    explicit TfrmMessageDialog(QWidget* owner);

    void SetCaption(const std::string& caption) { model_.SetCaption(caption); }
    void SetKind(int kind);
    void SetText(const std::string& text);
    void SetHelpContext(int helpContext) { model_.SetHelpContext(helpContext); }
    void SetButtons(const std::vector<std::string>& captions);
    void SetDefaultButton(int index);
    void SetCancelButton(int index) { model_.SetCancelButton(index); }
    // Shows the dialog modally; answers the index of the pressed button or -1.
    int Execute();

    const std::vector<QPushButton*>& Buttons() const { return buttons_; }
    const TMessageDialogModel& Model() const { return model_; }

private:
    void MakeButtons();
    void Place();

    QFrame* panel_;
    QLabel* icon_;
    QLabel* body_;
    std::vector<QPushButton*> buttons_;
    TMessageDialogModel model_;
};

// Shows messages in TfrmMessageDialog with the arrow cursor, and standard
// messages in the desktop's message box.
class TQtMessagePresenter : public plat::ui::TMessagePresenter {
public:
    int ShowMessage(const plat::ui::TMessageRequest& request) override;
    void ShowStandardMessage(plat::ui::TStandardKind kind, const std::string& text) override;
};

} // namespace qarn
