// The one-line input form on the Qt desktop and the presenter that shows it.
#pragma once

#include "qarn/L_Input.h"

#include <QDialog>

// Declares a modal dialog bound to a TInputFormModel with a framed question label, a one-line
// answer edit and OK, Cancel and Help buttons, whose accessors let callers reach the widgets, plus
// a presenter that implements the deliverable's input dialog by executing a form model.
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qarn {

class TInputForm : public QDialog {
public:
    TInputForm(TInputFormModel& model, QWidget* owner);

    QLineEdit* EditAnswer() const { return editAnswer_; }
    QPushButton* OkButton() const { return okBtn_; }
    QPushButton* CancelButton() const { return cancelBtn_; }
    QPushButton* HelpButton() const { return helpBtn_; }

private:
    void SetBtnEnabled();

    TInputFormModel& model_;
    QFrame* panel_;
    QLabel* question_;
    QLineEdit* editAnswer_;
    QPushButton* okBtn_;
    QPushButton* cancelBtn_;
    QPushButton* helpBtn_;
};

class TQtInputDialogPresenter : public TInputDialogPresenter {
public:
    bool Execute(TInputFormModel& form) override;
};

} // namespace qarn
