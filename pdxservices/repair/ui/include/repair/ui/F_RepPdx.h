// The "Verify and repair" dialog on the Qt desktop, over TRepairFormModel.
#pragma once

#include "repair/RepairForm.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace qarn {
class TQarnMemo;
}

namespace repair {

class TRepairForm : public QDialog {
public:
    // The form repairs database; it is neither owned nor released here.
    TRepairForm(TRepairDatabase& database, QWidget* owner = nullptr);

    TRepairFormModel& Model() { return model_; }
    void SetRepairMode(int mode) { model_.SetRepairMode(mode); }
    // Shows the form modally; answers the dialog's result.
    int Execute();

    qarn::TQarnMemo* Memo() const { return memo_; }
    QPushButton* StartButton() const { return start_; }
    QPushButton* CloseButton() const { return close_; }
    QPushButton* HelpButton() const { return help_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void StartClick();
    void ShowLines();
    // Lines up the values that follow tabs: one tab after a long label and
    // two after a short one ("reduction:\t\t") meet at the second tab stop.
    void AlignTabs(const QString& line);
    void ShowButtons();

    TRepairDatabase& database_;
    TRepairFormModel model_;
    QLabel* label_;
    qarn::TQarnMemo* memo_;
    QPushButton* start_;
    QPushButton* close_;
    QPushButton* help_;
    std::size_t shownLines_ = 0;
    // The widest labels before one tab and before two tabs, in pixels.
    int oneTabLabel_ = 0;
    int twoTabLabel_ = 0;
};

// Shows TRepairForm modally over the active window.
class TQtRepairDialogPresenter : public TRepairDialogPresenter {
public:
    bool Execute(TRepairDatabase& database, int mode, const std::string& projectPath) override;
};

} // namespace repair
